#pragma once

#include <QList>
#include <QLockFile>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// Keeps one writer per server table: the monitor (with or without its window) and an import
// from the command line. The first holds a lock file beside the table and listens on a local
// socket there; a later monitor announces itself on it and ends. Beside the table, not in the
// runtime folder, so that two processes with different runtime folders still see each other.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // tableFolder: the folder of "tabip.dbf"; made when missing, as the monitor would.
    explicit SingleInstance(const QString &tableFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True for the first copy. A lock left by a process that died is taken over.
    bool claim();
    // Why the first copy does not listen for others (empty when it does): to be said at start.
    QString problem() const { return m_problem; }

    // What the running copy answers an announcement with: which kind of monitor it is.
    static QByteArray windowReply() { return QByteArrayLiteral("window"); }
    static QByteArray headlessReply() { return QByteArrayLiteral("headless"); }
    void setReply(const QByteArray &reply) { m_reply = reply; }

    // Tells the running copy that another start was attempted and returns its answer (empty
    // from a copy that gives none). Waits at most a second for each step. A start without a
    // window (headless) does not bring the running copy's window to the front.
    // problem, when given, gets why nothing was sent although something may listen: the
    // socket has no place, or a process of another user answers on it.
    static QByteArray announce(const QString &tableFolder, bool headless = false, QString *problem = nullptr);

    // Other requests come as one line each (ended by a line feed); the handler's answer goes
    // back. Without a handler they get no answer.
    using RequestHandler = std::function<QByteArray(const QByteArray &line)>;
    void setRequestHandler(RequestHandler handler) { m_handler = std::move(handler); }
    // Sends one request line to the running copy and returns its answer (empty: none runs, or
    // it gave none), with the same bounded waits as announce(). Only this user's processes are
    // sent to or listened to, on either side.
    static QByteArray request(const QString &tableFolder, const QByteArray &line, QString *problem = nullptr);

    static QString lockPath(const QString &tableFolder);
    // Beside the table, or, when that path is too long for a local socket, in a private folder
    // of the user's own under a name of the table's folder. No path, and why, when neither can be.
    struct SocketPlace
    {
        QString path;
        QString problem;
    };
    static SocketPlace socketPlace(const QString &tableFolder);
    static QString socketPath(const QString &tableFolder);
    static QString otherUserText(const QString &socket);

signals:
    void anotherStartAttempted();

private:
    void listen();
    void takeConnections();
    void admit(QLocalSocket *peer);
    static void drop(QLocalSocket *peer);

    QString m_tableFolder;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
    QByteArray m_reply = windowReply();
    RequestHandler m_handler;
    QList<QPointer<QLocalSocket>> m_peers;   // oldest first
    QString m_problem;
};
