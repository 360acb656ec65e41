#pragma once

// Peers for the service checks on loopback: a scripted fake, and real servers from Debian's
// Python packages run by /usr/bin/python3.

#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A port nobody listens on right now.
inline quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Answers each line it receives with the next canned reply and records the lines. Replies
// (and the greeting) may hold "<split>" marks: the parts go out as separate writes 30 ms
// apart; a part "<close>" closes the connection. Every connection gets the whole script.
// Strict about line ends as the protocols are: a line must end in CR LF. One that ends in a
// bare LF is recorded with the mark "<bare LF>", gets no reply and the connection is closed.
class ScriptedPeer : public QObject
{
    Q_OBJECT

public:
    // Drip: a greeting line that never ends, one byte every 100 ms. DripLines: whole
    // continuation lines ("220-") of a greeting that never ends, one every replyDelayMs.
    enum class Mode {
        Scripted,
        Silent,
        Drip,
        DripLines,
        Flood
    };
    Q_ENUM(Mode)

    QByteArray greeting;
    QByteArrayList replies;
    Mode mode = Mode::Scripted;
    int replyDelayMs = 0;   // before each reply and the greeting
    QByteArrayList received;   // lines of all connections, without their line end
    bool record = true;
    int connections = 0;

    explicit ScriptedPeer(quint16 port = 0, const QHostAddress &address = QHostAddress(QHostAddress::LocalHost))
    {
        connect(&m_server, &QTcpServer::newConnection, this, &ScriptedPeer::accept);
        m_server.listen(address, port);
    }
    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }

private:
    struct Connection
    {
        QByteArray inbox;
        qsizetype nextReply = 0;
        qint64 flooded = 0;
    };

    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++connections;
            socket->setParent(this);
            m_connections.insert(socket, {});
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readLines(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_connections.remove(socket);
                socket->deleteLater();
            });
            switch (mode) {
            case Mode::Scripted:
                if (!greeting.isEmpty())
                    later(socket, replyDelayMs, [this, socket] { send(socket, greeting); });
                break;
            case Mode::Silent:
                break;
            case Mode::Drip:
                drip(socket);
                break;
            case Mode::DripLines:
                dripLines(socket);
                break;
            case Mode::Flood:
                connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { flood(socket); });
                flood(socket);
                break;
            }
        }
    }

    // The step runs later if the connection is still there then.
    void later(QTcpSocket *socket, int ms, std::function<void()> step)
    {
        QTimer::singleShot(ms, socket, [socket, step] {
            if (socket->state() == QAbstractSocket::ConnectedState)
                step();
        });
    }

    void send(QTcpSocket *socket, const QByteArray &reply)
    {
        const QByteArrayList pieces = splitMarks(reply);
        if (pieces.size() == 1 && reply != "<close>") {
            socket->write(reply);
            socket->flush();
            return;
        }
        int delay = 0;
        for (const QByteArray &piece : pieces) {
            later(socket, delay, [socket, piece] {
                if (piece == "<close>") {
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(piece);
                socket->flush();
            });
            delay += 30;
        }
    }

    static QByteArrayList splitMarks(const QByteArray &text)
    {
        QByteArrayList pieces;
        qsizetype from = 0;
        for (qsizetype at; (at = text.indexOf("<split>", from)) >= 0; from = at + 7)
            pieces << text.mid(from, at - from);
        pieces << text.mid(from);
        return pieces;
    }

    void readLines(QTcpSocket *socket)
    {
        Connection &state = m_connections[socket];
        state.inbox += socket->readAll();
        for (qsizetype end; (end = state.inbox.indexOf('\n')) >= 0;) {
            QByteArray line = state.inbox.left(end);
            state.inbox.remove(0, end + 1);
            if (!line.endsWith('\r')) {
                if (record)
                    received << line + "<bare LF>";
                socket->disconnectFromHost();
                return;
            }
            line.chop(1);
            if (record)
                received << line;
            if (mode == Mode::Scripted && state.nextReply < replies.size()) {
                const QByteArray reply = replies.at(state.nextReply++);
                if (replyDelayMs > 0)
                    later(socket, replyDelayMs, [this, socket, reply] { send(socket, reply); });
                else
                    send(socket, reply);
            }
        }
    }

    // A long greeting, one byte every 100 ms, never ending its line.
    void drip(QTcpSocket *socket)
    {
        later(socket, 100, [this, socket] {
            socket->write("2");
            socket->flush();
            drip(socket);
        });
    }

    // A multi-line greeting that goes on for ever, each line well inside the bound of a reply.
    void dripLines(QTcpSocket *socket)
    {
        later(socket, replyDelayMs, [this, socket] {
            socket->write("220-still starting\r\n");
            socket->flush();
            dripLines(socket);
        });
    }

    // Megabytes without a line end, as fast as the reader takes them.
    void flood(QTcpSocket *socket)
    {
        constexpr qint64 Total = 8 * 1024 * 1024;
        Connection &state = m_connections[socket];
        if (state.flooded >= Total || socket->bytesToWrite() > 0)
            return;
        state.flooded += socket->write(QByteArray(64 * 1024, 'x'));
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, Connection> m_connections;
};

// A real server in a Python process of its own; stopped when this goes.
class PythonServer
{
public:
    // script gets the port as its first argument and prints "ready" once it listens.
    bool start(const QString &script, const QStringList &arguments = {})
    {
        m_port = freePort();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral("-c"), script, QString::number(m_port)} + arguments);
        if (!m_process.waitForStarted(10000))
            return false;
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (m_process.canReadLine())
                return m_process.readLine().trimmed() == "ready";
            if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
                return false;
        }
        return false;
    }
    quint16 port() const { return m_port; }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    ~PythonServer() { stop(); }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// Accepts every connection and resets it at once (SO_LINGER 0), on a thread of its own, so that
// it does so while the thread under test is busy and has not looked at its connection yet.
class ResettingPeer
{
public:
    ResettingPeer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_fd, 16) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~ResettingPeer()
    {
        stop();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    quint16 port() const { return m_port; }

    // Blocks the calling thread, its event loop too, until n connections were reset.
    bool waitForResets(int n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_resets >= n; });
    }
    // Stops after taking what is still queued; the connections it had in all.
    int stop()
    {
        if (m_thread.joinable()) {
            m_stopping = true;
            m_thread.join();
        }
        std::lock_guard lock(m_mutex);
        return m_resets;
    }

private:
    void run()
    {
        for (;;) {
            const bool last = m_stopping;
            pollfd watch{m_fd, POLLIN, 0};
            ::poll(&watch, 1, last ? 0 : 20);
            while ((watch.revents & POLLIN) != 0) {
                const int connection = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (connection < 0)
                    break;
                const linger reset{1, 0};
                ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                ::close(connection);
                std::lock_guard lock(m_mutex);
                ++m_resets;
                m_changed.notify_all();
            }
            if (last)
                return;
        }
    }

    int m_fd = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_resets = 0;
};
