/*
 * Builds the FTP, SMTP and POP3 exchanges as ordered lists of steps, each pairing a command with
 * the reply it needs. A step with an empty command sends nothing of its own and takes the server's
 * greeting. HTTP's list is empty.
 */
#include "servicedialogues.h"

namespace ServiceDialogues {

namespace {

using Reply = DialogueStep::Reply;

DialogueStep numbered(const QString &command, std::function<bool(int)> accepts)
{
    return {command, Reply::Numbered, std::move(accepts)};
}
std::function<bool(int)> is(std::initializer_list<int> codes)
{
    // Copied because the array behind an initializer_list is gone by the time the lambda runs.
    const QList<int> accepted(codes);
    return [accepted](int code) { return accepted.contains(code); };
}
std::function<bool(int)> below(int limit)
{
    return [limit](int code) { return code < limit; };
}
DialogueStep status(const QString &command)
{
    return {command, Reply::Status, {}};
}

} // namespace

Dialogue http()
{
    return {};
}

Dialogue ftp(const QString &user, const QString &password)
{
    DialogueStep userStep = numbered(QStringLiteral("user ") + user, is({331}));
    // Skips exactly one step, so the password step must come directly after this one.
    userStep.skipsNextOn = 230;   // logged in without a password
    return {
        numbered({}, is({220})),
        userStep,
        numbered(QStringLiteral("pass ") + password, is({230})),
        numbered(QStringLiteral("type I"), is({200})),
        numbered(QStringLiteral("syst"), is({200, 215, 500})),
    };
}

Dialogue smtp(const QString &heloName)
{
    // The limit itself is refused: 250 passes, 300 does not.
    DialogueStep helo = numbered(QStringLiteral("HELO ") + heloName, below(300));
    helo.marksConnected = true;
    return {
        numbered({}, below(400)),
        helo,
        numbered(QStringLiteral("QUIT"), below(340)),
    };
}

Dialogue pop(const QString &user, const QString &password)
{
    return {
        status({}),
        status(QStringLiteral("USER ") + user),
        status(QStringLiteral("PASS ") + password),
        {QStringLiteral("Quit"), Reply::None, {}},
    };
}

} // namespace ServiceDialogues
