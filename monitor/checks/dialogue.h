#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// How the lines of one reply are read: each line received is handed over until the reply is
// whole (Passed, with its code) or refused. `state` is the reader's own, empty at the start of
// each reply. Each protocol names the reader its replies need (replykinds.h holds the common
// ones); a new kind of reply is a new function, not a change of the exchange.
struct ReplyVerdict
{
    enum Kind {
        More,
        Passed,
        Refused
    };
    Kind kind = More;
    int code = 0;   // Passed: the reply's code, if it has one
    QString why;   // Refused: what was wrong
};
using ReplyReader = ReplyVerdict (*)(const QByteArray &line, QByteArray &state);

// One step of a line dialogue: a command (none for the greeting), then the reply it waits for.
struct DialogueStep
{
    QString command;   // empty: nothing is sent
    ReplyReader reply = nullptr;   // nullptr: no reply is waited for
    std::function<bool(int code)> accepts;   // the codes that let the dialogue go on; empty: all
    int skipsNextOn = -1;   // a code that is accepted too and skips the next step
    bool marksConnected = false;   // the service counts as connected once this step passed
    // TLS starts once this step's reply was accepted: nothing received before may be read after,
    // so bytes already here beyond that reply fail the check.
    bool startsTls = false;
    // For a reply that lists what the server offers (EHLO, CAPA): each line is shown to it, and
    // the reply counts as accepted only when one of them offers what the next steps need.
    std::function<bool(const QByteArray &line)> offers = {};
    // Where the dialogue goes on when the reply lacks the offer (a step with `offers`) or, for a
    // step without, when it is refused or not accepted; -1: the check fails.
    int otherwise = -1;
};
// The steps in order. A dialogue without a step marksConnected counts as connected as soon as
// the connection stands.
using Dialogue = QList<DialogueStep>;
