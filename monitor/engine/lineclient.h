#pragma once

#include "localwait.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <chrono>
#include <stdexcept>

// An exchange that did not go as it must: refused, closed, no answer in time, a reply that
// is not the one wanted, a line that may not be sent.
class ExchangeError : public std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The program began to end while a step waited: no event loop runs any more, so the exchange
// has no outcome at all, neither good nor failed.
class ExchangeAbandoned : public std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// One connection speaking a line protocol (FTP, SMTP, POP3): commands out, reply lines in.
// Every wait is bounded twice: by its own bound (the connect, one reply line, the close), and
// by one deadline for the whole exchange, so a slow server gets the full bound at every step
// while a peer that answers drop by drop still cannot hold the exchange longer than the whole.
// While it waits the event loop runs, with keyboard and mouse input held or let through.
//
// Replies may arrive split over many packets or several in one; a line is at most
// MaxLineBytes long, so a peer that never ends its line costs no more memory than that.
class LineClient : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxLineBytes = 4096;

    // waitEach bounds the connect, each reply line and the close; the exchange as a whole
    // ends wholeExchange after construction at the latest.
    LineClient(std::chrono::milliseconds waitEach, std::chrono::milliseconds wholeExchange, LocalWait::Input input,
               QObject *parent = nullptr);
    ~LineClient() override;

    // All of these throw ExchangeError, or ExchangeAbandoned when the program ends meanwhile.
    void connectTo(const QString &host, quint16 port);
    QByteArray readLine();   // one line without its CR LF
    int readReply();         // a numbered reply, continuation lines ("220-...") read to its last line
    // The text and CR LF. A text holding a control character is refused before anything is
    // sent: it could smuggle a second command onto the wire.
    void sendLine(const QString &text);
    void close();

signals:
    // "Connecting to <host>.", "Connected.", "Disconnecting from <host>.", "Not connected."
    void status(const QString &text);

private:
    QDeadlineTimer stepDeadline() const;
    bool waitForSocket(QDeadlineTimer deadline, bool forConnect);
    bool takeLine(QByteArray &line);

    std::chrono::milliseconds m_waitEach;
    QDeadlineTimer m_exchangeDeadline;
    LocalWait::Input m_input;
    QString m_host;
    QTcpSocket m_socket;
    QByteArray m_pending;   // received, not yet taken; never holds a whole line when read into
};
