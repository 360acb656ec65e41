#include "monitor/checks/replykinds.h"
#include "monitor/checks/servicecheck.h"
#include "monitor/data/serverrecord.h"

using namespace ReplyKinds;

namespace {

// Logs in, asks for the binary type and the system; no QUIT: the connection is closed.
// With TLS: AUTH TLS after the greeting (the control connection only), and QUIT at the end.
Dialogue ftpDialogue(const CheckRequest &request)
{
    DialogueStep user = numbered(QStringLiteral("user ") + request.user, codeIn({331}));
    user.skipsNextOn = 230;   // logged in without a password
    if (request.tls != CheckRequest::Tls::Plain) {
        Dialogue dialogue{numbered({}, codeIn({220}))};
        if (request.tls != CheckRequest::Tls::Implicit) {
            DialogueStep auth = numbered(QStringLiteral("AUTH TLS"), codeIn({234}));
            auth.startsTls = true;
            if (request.tls == CheckRequest::Tls::StartTlsOffered)
                auth.otherwise = 2;   // refused: on in plain with the login
            dialogue << auth;
        }
        return dialogue << user << numbered(QStringLiteral("pass ") + request.password, codeIn({230}))
                        << numbered(QStringLiteral("type I"), codeIn({200}))
                        << numbered(QStringLiteral("syst"), codeIn({200, 215, 500}))
                        << numbered(QStringLiteral("QUIT"), codeBelow(300));
    }
    return {
        numbered({}, codeIn({220})),
        user,
        numbered(QStringLiteral("pass ") + request.password, codeIn({230})),
        numbered(QStringLiteral("type I"), codeIn({200})),
        numbered(QStringLiteral("syst"), codeIn({200, 215, 500})),
    };
}

constexpr CheckFields Fields{
    .placement = CheckFields::Placement::FirstTable,
    .onSwitch = {{"FTP", 1}, "Protokol FTP"},
    .account = {{"FTPNAME", 20}, "Konto FTP:", "Prihlasovacie meno FTP je povinná položka !!!"},
    .password = {{"FTPPASS", 20}, "Heslo FTP:", "Prihlasovacie heslo FTP je povinná položka !!!"},
    .anonymousLogin = true,
    .tls = {{"FTPTLS", 1}},
    .pin = {{"FTPCERT", 64}},
};

}   // namespace

const ServiceCheck &ftpCheck()
{
    static constexpr ServiceCheck check{
        .label = QLatin1StringView("FTP"),
        .alertName = QLatin1StringView("FTP"),
        .port = 21,
        .wanted = &switchedOn<Fields>,
        .credentials = &loginOf<Fields>,
        .dialogue = &ftpDialogue,
        .implicitTlsPort = 0,
        .tlsCodes = QLatin1StringView("OR"),
        .tlsCommand = QLatin1StringView("AUTH TLS"),
        .fields = Fields,
    };
    return check;
}
