#include "monitor/checks/servicecheck.h"
#include "monitor/data/serverrecord.h"

namespace {

constexpr CheckFields Fields{
    .placement = CheckFields::Placement::FirstTable,
    .onSwitch = {{"HTTP", 1}, "Protokol HTTP"},
    .tls = {{"HTTPTLS", 1}},
    .pin = {{"HTTPCERT", 64}},
};

}   // namespace

// Connect and close (with HTTPS, after the handshake): no request is sent.
const ServiceCheck &httpCheck()
{
    static constexpr ServiceCheck check{
        .label = QLatin1StringView("HTTP"),
        .alertName = QLatin1StringView("HTTP"),
        .port = 80,
        .wanted = &switchedOn<Fields>,
        .credentials = nullptr,
        .dialogue = [](const CheckRequest &) { return Dialogue{}; },
        .implicitTlsPort = 443,
        .tlsCodes = QLatin1StringView("I"),
        .tlsCommand = {},
        .fields = Fields,
    };
    return check;
}
