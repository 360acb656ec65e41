#include "serverrecord.h"
#include "servicecheck.h"

// Connect and close (with HTTPS, after the handshake): no request is sent.
const ServiceCheck &httpCheck()
{
    static constexpr ServiceCheck check{
        .label = QLatin1StringView("HTTP"),
        .alertName = QLatin1StringView("HTTP"),
        .port = 80,
        .wanted = [](const ServerRecord &entry) { return ServerRecord::on(entry.HTTP); },
        .credentials = nullptr,
        .dialogue = [](const CheckRequest &) { return Dialogue{}; },
        .tlsField = &ServerRecord::HTTPTLS,
        .trustedField = &ServerRecord::HTTPCERT,
        .implicitTlsPort = 443,
        .tlsCodes = QLatin1StringView("I"),
    };
    return check;
}
