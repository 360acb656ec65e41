/*
 * Judges replies line by line and builds the dialogue steps that use these judgements. A reader
 * gets one line and a state kept between calls, and answers passed, refused or, with an empty
 * verdict, that the reply goes on. The state must be empty when a reply begins, and a reader that
 * fills it empties it again on passing.
 */
#include "monitor/checks/replykinds.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace ReplyKinds {

namespace {

// The code of a numbered reply line ("220 ..." or "220-..."), or -1.
int replyCode(const QByteArray &line)
{
    // The length is tested first, as the digit test reads three characters. "220", "220 x" and
    // "220-x" give 220; "2200" and "22" give -1.
    if (line.size() < 3 || !std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-')
        return -1;
    return line.left(3).toInt();
}

ReplyVerdict passed(int code)
{
    return {ReplyVerdict::Passed, code, {}};
}
ReplyVerdict refused(const QString &why)
{
    return {ReplyVerdict::Refused, 0, why};
}

}   // namespace

// state: the code of the reply whose last line is still to come.
ReplyVerdict numberedReply(const QByteArray &line, QByteArray &state)
{
    if (!state.isEmpty()) {
        // After "250-a" the state is "250": "250-b" or any other text keeps waiting, "250 ok" or a
        // bare "250" ends the reply with 250. exchange() empties the state in the same move.
        if (line.startsWith(state) && (line.size() == 3 || line[3] == ' '))
            return passed(std::exchange(state, {}).toInt());
        return {};
    }
    const int code = replyCode(line);
    if (code < 0)
        return refused(QStringLiteral("not a numbered reply"));
    if (line.size() > 3 && line[3] == '-') {
        state = line.left(3);
        return {};
    }
    return passed(code);
}

ReplyVerdict statusReply(const QByteArray &line, QByteArray &)
{
    return line.startsWith("+OK") ? passed(0) : refused(QStringLiteral("refused: ") + QString::fromLatin1(line));
}

// state: empty until the "+OK" came.
ReplyVerdict statusListReply(const QByteArray &line, QByteArray &state)
{
    if (state.isEmpty()) {
        // A passed status line only opens the list, so it is turned into an empty verdict; a
        // refusal is handed on as it is.
        const ReplyVerdict status = statusReply(line, state);
        if (status.kind == ReplyVerdict::Passed)
            state = "+OK";
        return status.kind == ReplyVerdict::Passed ? ReplyVerdict{} : status;
    }
    if (line != ".")
        return {};
    state.clear();
    return passed(0);
}

std::function<bool(int)> codeIn(std::initializer_list<int> codes)
{
    // The codes are copied into a list because the initializer_list's array does not outlive the
    // call, while the returned function does.
    return [accepted = QList<int>(codes)](int code) { return accepted.contains(code); };
}

std::function<bool(int)> codeBelow(int limit)
{
    return [limit](int code) { return code < limit; };
}

DialogueStep numbered(const QString &command, std::function<bool(int)> accepts)
{
    return {command, &numberedReply, std::move(accepts)};
}

DialogueStep status(const QString &command)
{
    return {command, &statusReply, {}};
}

DialogueStep unanswered(const QString &command)
{
    return {command, nullptr, {}};
}

}   // namespace ReplyKinds
