/*
 * Builds the script of an SMTP check and describes the check to the rest of the program. The
 * script is a list of steps, each a command with the reply codes it accepts; the TLS setting
 * chooses a plain HELO talk, a talk inside TLS from the start, or one that switches through
 * STARTTLS. The constant description points back to the function that builds the script.
 */
#include "monitor/checks/replykinds.h"
#include "monitor/checks/servicecheck.h"
#include "monitor/data/serverrecord.h"

using namespace ReplyKinds;

namespace {

// A line of the EHLO reply ("250-STARTTLS") that offers the switch.
bool offersStartTls(const QByteArray &line)
{
    // The first four characters are the code and its separator, so "250-STARTTLS" leaves
    // "STARTTLS"; a bare "250 " is too short to offer anything.
    return line.size() > 4 && line.mid(4).trimmed().compare("STARTTLS", Qt::CaseInsensitive) == 0;
}

// With TLS the greeting is EHLO, which STARTTLS needs; after the switch it is said again.
Dialogue smtpTlsDialogue(const CheckRequest &request)
{
    const QString ehloCommand = QStringLiteral("EHLO ") + request.heloName;
    DialogueStep ehlo = numbered(ehloCommand, codeBelow(300));
    ehlo.marksConnected = true;
    const DialogueStep quit = numbered(QStringLiteral("QUIT"), codeBelow(340));
    if (request.tls == CheckRequest::Tls::Implicit)
        return {numbered({}, codeBelow(400)), ehlo, quit};
    ehlo.offers = &offersStartTls;
    // Counted from zero in the list below: greeting 0, EHLO 1, STARTTLS 2, second EHLO 3, QUIT 4.
    // Adding or moving a step means changing this number.
    if (request.tls == CheckRequest::Tls::StartTlsOffered)
        ehlo.otherwise = 4;   // on in plain: QUIT
    DialogueStep startTls = numbered(QStringLiteral("STARTTLS"), codeIn({220}));
    startTls.startsTls = true;
    // The second EHLO is built afresh, because a copy of the first would carry over its offer test
    // and its jump.
    return {
        numbered({}, codeBelow(400)), ehlo, startTls, numbered(ehloCommand, codeBelow(300)), quit,
    };
}

// Connected only once the greeting and HELO were accepted.
Dialogue smtpDialogue(const CheckRequest &request)
{
    if (request.tls != CheckRequest::Tls::Plain)
        return smtpTlsDialogue(request);
    DialogueStep helo = numbered(QStringLiteral("HELO ") + request.heloName, codeBelow(300));
    helo.marksConnected = true;
    return {
        numbered({}, codeBelow(400)),
        helo,
        numbered(QStringLiteral("QUIT"), codeBelow(340)),
    };
}

constexpr CheckFields Fields{
    .placement = CheckFields::Placement::FirstTable,
    .onSwitch = {{"SMTP", 1}, "Protokol SMTP"},
    .tls = {{"SMTPTLS", 1}},
    .pin = {{"SMTPCERT", 64}},
};

}   // namespace

const ServiceCheck &smtpCheck()
{
    static constexpr ServiceCheck check{
        .label = QLatin1StringView("SMTP"),
        .alertName = QLatin1StringView("SMTP"),
        .port = 25,
        .wanted = &switchedOn<Fields>,
        .credentials = nullptr,
        .dialogue = &smtpDialogue,
        .implicitTlsPort = 465,
        .tlsCodes = QLatin1StringView("ORI"),
        .tlsCommand = QLatin1StringView("STARTTLS"),
        .fields = Fields,
    };
    return check;
}
