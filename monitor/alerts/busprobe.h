#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QLocalSocket;

// Asks a bus daemon, over its socket and without QtDBus, whether it answers at all: a daemon
// that is stopped takes the connection (the kernel does) and never says a word, and QtDBus's
// first connection to it then waits with no bound at all, even when the program ends. The
// daemon answers the first line of its handshake at once when it runs.
class BusProbe final : public QObject
{
    Q_OBJECT

public:
    struct Socket
    {
        QString name;
        bool abstract = false;   // Linux's abstract namespace
    };

    // The local socket of a bus address ("unix:path=…" or "unix:abstract=…", the first of a
    // list); none for an address reached otherwise.
    static std::optional<Socket> socketOf(const QString &address);
    // The session bus as libdbus finds it: its address in the environment, else the bus of the
    // runtime folder; none when it would be found some other way.
    static std::optional<Socket> sessionSocket();

    explicit BusProbe(QObject *parent = nullptr);

    // One question at a time; finished() comes once for it, at most boundMs later.
    void start(const Socket &socket, int boundMs);
    bool running() const { return m_socket != nullptr; }

signals:
    void finished(bool answered);

private:
    void finish(bool answered);

    QLocalSocket *m_socket = nullptr;
};
