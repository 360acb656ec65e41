#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

class QSocketNotifier;

// One TCP connection attempt that is never repeated: the socket's own outcome of a non-blocking
// connect decides. QTcpSocket calls connect() again on the same socket when a connection was
// reset before it looked, so a peer that resets every connection cost a new connection each
// time; here a reset is the attempt's failure.
class ConnectAttempt : public QObject
{
    Q_OBJECT

public:
    explicit ConnectAttempt(QObject *parent = nullptr);
    ~ConnectAttempt() override;   // closes a socket not taken

    // Starts connecting; the end comes from the event loop as connected() or failed().
    void start(const QHostAddress &address, quint16 port);
    // Drops the attempt under way and closes a socket not taken: no signal follows.
    void abort();
    // The connected socket, handed over once: the caller closes it.
    qintptr take();

signals:
    void connected();
    void failed(const QString &reason);

private:
    void onWritable();
    void finishLater(int error);
    void finish(int error);
    void dropNotifier();

    int m_fd = -1;
    quint64 m_generation = 0;
    QSocketNotifier *m_writable = nullptr;   // a child while the handshake runs
};
