#include "checktable.h"

// Each defined in the protocol's own file.
const ServiceCheck &httpCheck();
const ServiceCheck &ftpCheck();
const ServiceCheck &smtpCheck();
const ServiceCheck &popCheck();

namespace CheckTable {

std::span<const ServiceCheck *const> all()
{
    static const ServiceCheck *const checks[] = {
        &httpCheck(),
        &ftpCheck(),
        &smtpCheck(),
        &popCheck(),
    };
    return checks;
}

const ServiceCheck *find(QLatin1StringView name)
{
    for (const ServiceCheck *check : all()) {
        if (check->label == name || check->alertName == name)
            return check;
    }
    return nullptr;
}

} // namespace CheckTable
