/*
 * Describes the HTTP check as constant data: its settings fields, its ports and an empty dialogue.
 * With no steps to send, the exchange closes as soon as the connection or handshake stands, and
 * that close counts as answered.
 */
#include "serverrecord.h"
#include "servicecheck.h"

namespace {

constexpr CheckFields Fields{
    .onSwitch = {{"HTTP", 1, &ServerRecord::HTTP}, "Protokol HTTP"},
    .tls = {{"HTTPTLS", 1, &ServerRecord::HTTPTLS}},
    .pin = {{"HTTPCERT", 64, &ServerRecord::HTTPCERT}},
};

} // namespace

// Connect and close (with HTTPS, after the handshake): no request is sent.
const ServiceCheck &httpCheck()
{
    // Static, so the returned reference and the pointers to its fields stay valid for the whole
    // run.
    static constexpr ServiceCheck check{
        .label = QLatin1StringView("HTTP"),
        .alertName = QLatin1StringView("HTTP"),
        .port = 80,
        .wanted = &switchedOn<Fields>,
        .credentials = nullptr,
        .dialogue = [](const CheckRequest &) { return Dialogue{}; },
        .tlsField = Fields.tls.stored.member,
        .trustedField = Fields.pin.stored.member,
        .implicitTlsPort = 443,
        .tlsCodes = QLatin1StringView("I"),
        .tlsCommand = {},
        .fields = Fields,
    };
    return check;
}
