/*
 * Describes the POP3 check as constant data plus three small functions that decide whether an
 * entry wants it, fetch its login and build the dialogue from a filled-in request.
 */
#include "replykinds.h"
#include "serverrecord.h"
#include "servicecheck.h"

using namespace ReplyKinds;

namespace {

// Logs in; "Quit" is sent but not waited for.
Dialogue popDialogue(const CheckRequest &request)
{
    // The first step has no command because a POP3 server speaks first.
    return {
        status({}),
        status(QStringLiteral("USER ") + request.user),
        status(QStringLiteral("PASS ") + request.password),
        unanswered(QStringLiteral("Quit")),
    };
}

} // namespace

const ServiceCheck &popCheck()
{
    // Static, so the returned reference stays valid after the call.
    static constexpr ServiceCheck check{
        .label = QLatin1StringView("POP3"),
        .alertName = QLatin1StringView("POP"),
        .port = 110,
        .wanted = [](const ServerRecord &entry) { return ServerRecord::on(entry.POP); },
        .credentials = [](const ServerRecord &entry) { return CheckCredentials{entry.POPNAME, entry.POPPASS}; },
        .dialogue = &popDialogue,
    };
    return check;
}
