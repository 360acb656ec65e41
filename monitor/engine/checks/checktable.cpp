/*
 * Holds the one ordered list of service checks, from which the field list, the label text and the
 * look-up are all derived, so a check added to all() reaches each of them.
 */
#include "checktable.h"

#include <QStringList>

#include <vector>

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

std::span<const CheckFields *const> fields()
{
    // Built on the first call and never changed afterwards, so the returned span stays valid.
    static const std::vector<const CheckFields *> list = [] {
        std::vector<const CheckFields *> made;
        for (const ServiceCheck *check : all())
            made.push_back(&check->fields);
        return made;
    }();
    return list;
}

QString labelsListed()
{
    QStringList labels;
    for (const ServiceCheck *check : all())
        labels << QString(check->label);
    // Taken out first so that the join covers only the others; takeLast() needs a list that is not
    // empty, which the fixed table ensures.
    const QString last = labels.takeLast();
    return labels.isEmpty() ? last : labels.join(QStringLiteral(", ")) + QStringLiteral(" a ") + last;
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
