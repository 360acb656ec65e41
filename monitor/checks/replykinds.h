#pragma once

#include "monitor/checks/dialogue.h"

#include <QString>

#include <functional>
#include <initializer_list>

// The kinds of reply the line protocols share, and the steps that wait for them.
namespace ReplyKinds {

// "220 ...": a three-digit code, then a blank or nothing; "220-..." opens continuation lines that
// run up to the one starting with the same code and a blank (or holding only the code).
ReplyVerdict numberedReply(const QByteArray &line, QByteArray &state);
// One line; passes when it starts with "+OK".
ReplyVerdict statusReply(const QByteArray &line, QByteArray &state);
// "+OK", then lines up to one holding only "." (a list such as CAPA's).
ReplyVerdict statusListReply(const QByteArray &line, QByteArray &state);

std::function<bool(int code)> codeIn(std::initializer_list<int> codes);
std::function<bool(int code)> codeBelow(int limit);

DialogueStep numbered(const QString &command, std::function<bool(int code)> accepts);
DialogueStep status(const QString &command);
DialogueStep unanswered(const QString &command);   // sent, its reply not waited for

}   // namespace ReplyKinds
