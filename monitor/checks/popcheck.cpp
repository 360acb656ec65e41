/*
 * Describes the POP3 check as data: a list of dialogue steps made from a request, and one constant
 * record that ties that list to the entry's fields and the ports. The record's function pointers
 * read an entry, and popDialogue() turns the request made from it into the steps to send. The
 * reply readers are the shared ones, save for CAPA, where a refusal has to count as an answer too.
 */
#include "monitor/checks/replykinds.h"
#include "monitor/checks/servicecheck.h"
#include "monitor/data/serverrecord.h"

using namespace ReplyKinds;

namespace {

bool offersStls(const QByteArray &line)
{
    // The whole line must be the keyword: "stls" matches, a line with anything after it does not.
    return line.trimmed().compare("STLS", Qt::CaseInsensitive) == 0;
}

// A server that does not know CAPA says "-ERR": it offers nothing, STLS neither.
ReplyVerdict capaReply(const QByteArray &line, QByteArray &state)
{
    // An empty state means the status line is still awaited; once the list has begun, "-ERR" at
    // the start of a line is just list text.
    if (state.isEmpty() && line.startsWith("-ERR"))
        return {ReplyVerdict::Passed, 0, {}};
    return statusListReply(line, state);
}

// Logs in; "Quit" is sent but not waited for. STLS comes after the greeting when CAPA lists it;
// after the switch CAPA is asked again.
Dialogue popDialogue(const CheckRequest &request)
{
    // Implicit takes the short dialogue below along with Plain, as its TLS stands before the
    // greeting and needs no command.
    const bool startTls = request.tls == CheckRequest::Tls::StartTlsOffered
        || request.tls == CheckRequest::Tls::StartTlsRequired;
    if (startTls) {
        DialogueStep capa{QStringLiteral("CAPA"), &capaReply, {}};
        capa.offers = &offersStls;
        // Steps count from 0: greeting 0, CAPA 1, STLS 2, second CAPA 3, USER 4. A step put in
        // before USER must change this number as well.
        if (request.tls == CheckRequest::Tls::StartTlsOffered)
            capa.otherwise = 4;   // on in plain: USER
        DialogueStep stls = status(QStringLiteral("STLS"));
        stls.startsTls = true;
        return {
            status({}),
            capa,
            stls,
            DialogueStep{QStringLiteral("CAPA"), &capaReply, {}},
            status(QStringLiteral("USER ") + request.user),
            status(QStringLiteral("PASS ") + request.password),
            unanswered(QStringLiteral("Quit")),
        };
    }
    return {
        status({}),
        status(QStringLiteral("USER ") + request.user),
        status(QStringLiteral("PASS ") + request.password),
        unanswered(QStringLiteral("Quit")),
    };
}

constexpr CheckFields Fields{
    .placement = CheckFields::Placement::FirstTable,
    .onSwitch = {{"POP", 1}, "Protokol POP3"},
    .account = {{"POPNAME", 20}, "Konto POP3:", "Názov konta POP3 je povinná položka !!!"},
    .password = {{"POPPASS", 20}, "Heslo POP3", "Heslo POP3 je povinná položka !!!"},
    .tls = {{"POPTLS", 1}},
    .pin = {{"POPCERT", 64}},
};

}   // namespace

const ServiceCheck &popCheck()
{
    static constexpr ServiceCheck check{
        .label = QLatin1StringView("POP3"),
        .alertName = QLatin1StringView("POP"),
        .port = 110,
        .wanted = &switchedOn<Fields>,
        .credentials = &loginOf<Fields>,
        .dialogue = &popDialogue,
        .implicitTlsPort = 995,
        .tlsCodes = QLatin1StringView("ORI"),
        .tlsCommand = QLatin1StringView("STLS"),
        .fields = Fields,
    };
    return check;
}
