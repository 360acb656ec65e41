#pragma once

// Peers for the service checks on loopback: a scripted fake, and real servers from Debian's
// Python packages run by /usr/bin/python3.

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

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
// apart; a part "<close>" closes the connection.
class ScriptedPeer : public QObject
{
    Q_OBJECT

public:
    enum class Mode { Scripted, Silent, Drip, Flood };
    Q_ENUM(Mode)

    QByteArray greeting;
    QByteArrayList replies;
    Mode mode = Mode::Scripted;
    int replyDelayMs = 0;          // before each reply and the greeting
    QByteArrayList received;       // lines, without their line end
    int connections = 0;

    explicit ScriptedPeer(quint16 port = 0, const QHostAddress &address = QHostAddress(QHostAddress::LocalHost))
    {
        connect(&m_server, &QTcpServer::newConnection, this, &ScriptedPeer::accept);
        m_server.listen(address, port);
    }
    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++connections;
            m_socket = socket;
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, &ScriptedPeer::readLines);
            switch (mode) {
            case Mode::Scripted:
                if (!greeting.isEmpty())
                    later(replyDelayMs, [this] { send(greeting); });
                break;
            case Mode::Silent:
                break;
            case Mode::Drip:
                drip();
                break;
            case Mode::Flood:
                connect(socket, &QTcpSocket::bytesWritten, this, &ScriptedPeer::flood);
                flood();
                break;
            }
        }
    }

    void later(int ms, std::function<void()> step)
    {
        QTimer::singleShot(ms, this, [socket = m_socket, step] {
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                step();
        });
    }

    void send(const QByteArray &reply)
    {
        int delay = 0;
        for (const QByteArray &piece : splitMarks(reply)) {
            later(delay, [this, piece] {
                if (piece == "<close>") {
                    m_socket->disconnectFromHost();
                    return;
                }
                m_socket->write(piece);
                m_socket->flush();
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

    void readLines()
    {
        m_inbox += m_socket->readAll();
        for (qsizetype end; (end = m_inbox.indexOf('\n')) >= 0;) {
            QByteArray line = m_inbox.left(end);
            m_inbox.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            received << line;
            if (mode == Mode::Scripted && !replies.isEmpty()) {
                const QByteArray reply = replies.takeFirst();
                later(replyDelayMs, [this, reply] { send(reply); });
            }
        }
    }

    // A long greeting, one byte every 100 ms, never ending its line.
    void drip()
    {
        later(100, [this] {
            m_socket->write("2");
            m_socket->flush();
            drip();
        });
    }

    // Megabytes without a line end, as fast as the reader takes them.
    void flood()
    {
        constexpr qint64 Total = 8 * 1024 * 1024;
        if (!m_socket || m_flooded >= Total || m_socket->bytesToWrite() > 0)
            return;
        const QByteArray chunk(64 * 1024, 'x');
        m_flooded += m_socket->write(chunk);
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_inbox;
    qint64 m_flooded = 0;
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
