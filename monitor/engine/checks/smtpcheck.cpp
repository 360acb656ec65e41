/*
 * Describes the SMTP check as constant data plus a dialogue of greeting, HELO and QUIT, where each
 * step sets its own limit for the reply code.
 */
#include "replykinds.h"
#include "serverrecord.h"
#include "servicecheck.h"

using namespace ReplyKinds;

namespace {

// Connected only once the greeting and HELO were accepted.
Dialogue smtpDialogue(const CheckRequest &request)
{
    DialogueStep helo = numbered(QStringLiteral("HELO ") + request.heloName, codeBelow(300));
    // The mark must sit on this step, since the greeting comes before it.
    helo.marksConnected = true;
    return {
        numbered({}, codeBelow(400)),
        helo,
        numbered(QStringLiteral("QUIT"), codeBelow(340)),
    };
}

} // namespace

const ServiceCheck &smtpCheck()
{
    // With null credentials, requestFor() fills in a default login, which this dialogue does not
    // read.
    static constexpr ServiceCheck check{
        .label = QLatin1StringView("SMTP"),
        .alertName = QLatin1StringView("SMTP"),
        .port = 25,
        .wanted = [](const ServerRecord &entry) { return ServerRecord::on(entry.SMTP); },
        .credentials = nullptr,
        .dialogue = &smtpDialogue,
    };
    return check;
}
