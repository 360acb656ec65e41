#pragma once

#include "connectattempt.h"

#include <QByteArray>
#include <QHostInfo>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <functional>

// One step of a line dialogue: a command (none for the greeting), then the reply it waits for.
struct DialogueStep
{
    enum class Reply {
        Numbered,   // "220 ...", continuation lines ("220-...") read to its last line
        Status,     // one line, accepted when it starts with "+OK"
        None,       // not waited for
    };

    QString command;                        // empty: nothing is sent
    Reply reply = Reply::Numbered;
    std::function<bool(int code)> accepts;  // Numbered: the codes that let the dialogue go on
    int skipsNextOn = -1;                   // a code that is accepted too and skips the next step
    bool marksConnected = false;            // the service counts as connected once this step passed
};
using Dialogue = QList<DialogueStep>;

// One connection that runs a dialogue of commands and replies as events and closes: a step
// is sent, its reply judged, the next one sent; after the last step the connection is closed.
// Every wait is bounded twice: by its own bound (the connect, one reply line, the close), and
// by one bound for the whole exchange, so a slow server gets the full bound at every step
// while a peer that answers drop by drop still cannot hold the exchange longer than the whole.
//
// Replies may arrive split over many packets or several in one; a line is at most
// MaxLineBytes long, so a peer that never ends its line costs no more memory than that.
// One connection per exchange: a connection refused or reset while it opens is the failure,
// never tried again (a host name goes to the first IPv4 address its look-up gives, if any).
class LineExchange : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxLineBytes = 4096;

    LineExchange(std::chrono::milliseconds waitEach, std::chrono::milliseconds wholeExchange, QObject *parent = nullptr);
    ~LineExchange() override;   // drops the connection; nothing is reported after it

    // Connects and returns at once; the end comes as finished(). The whole bound starts here.
    void start(const QString &host, quint16 port, const Dialogue &dialogue);
    // Why it failed, empty when it was answered.
    QString failure() const { return m_failure; }

signals:
    // "Connecting to <host>.", "Connected.", "Disconnecting from <host>.", "Not connected."
    void status(const QString &text);
    // A step that marksConnected was accepted.
    void dialogueConnected();
    // Once, from an event of the connection or a timer, never from inside start().
    void finished(bool answered);

private slots:
    void lookedUp(const QHostInfo &info);

private:
    enum class State { Idle, Connecting, Talking, Closing, Finished };

    void abortLookup();
    void onAttemptConnected();
    void onConnected();
    void onReadable();
    void onDisconnected();
    void onTimeout();
    void takeLines();
    bool takeLine(QByteArray &line);
    void judgeLine(const QByteArray &line);
    void stepPassed(int code);
    void sendStep();
    void closeConnection();
    void armStep();
    void succeed();
    void fail(const QString &why);

    std::chrono::milliseconds m_waitEach;
    std::chrono::milliseconds m_wholeExchange;
    ConnectAttempt m_attempt;
    QTcpSocket m_socket;
    QTimer m_stepTimer;
    QTimer m_wholeTimer;
    QString m_host;
    quint16 m_port = 0;
    int m_lookup = -1;           // the host name's look-up under way
    Dialogue m_dialogue;
    qsizetype m_step = 0;
    State m_state = State::Idle;
    QByteArray m_pending;        // received, not yet taken; never holds a whole line when read into
    QByteArray m_continuation;   // the code of a numbered reply whose last line is still to come
    QString m_failure;
};
