/*
 * Lets one process hold a lock file and answer later starts over a local socket. claim takes the
 * lock and then starts listening; announce is the other end, which sends its text and collects the
 * reply until the listener hangs up.
 */
#include "singleinstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

const QByteArray announcement = QByteArrayLiteral("Sentinex");
// Begins with the plain announcement on purpose: startsWith matches both, so both get a reply,
// while only an exact match emits anotherStartAttempted.
const QByteArray headlessAnnouncement = QByteArrayLiteral("Sentinex --headless");
constexpr int announceWaitMs = 1000;

QString socketPath() { return QDir(SingleInstance::runtimeFolder()).filePath(QStringLiteral("Sentinex")); }

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
    , m_lock(QDir(runtimeFolder()).filePath(QStringLiteral("sentinex.lock")))
{
    // Never stale by age: only a lock whose process is gone is taken over.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

bool SingleInstance::claim()
{
    // Zero means one try without waiting. LockFailedError says another process holds the lock;
    // after any other error this copy runs without listening.
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() != QLockFile::LockFailedError)
            return true; // a lock that cannot be made at all must not keep the monitor from starting
        return false;
    }
    listen();
    return true;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketPath()); // we hold the lock, so a socket left here is stale
    if (!m_server->listen(socketPath()))
        return;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::readAnnouncement);
}

void SingleInstance::readAnnouncement()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket *peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            const QByteArray said = peer->readAll();
            if (said.startsWith(announcement))
                peer->write(m_reply);
            if (said == announcement)
                emit anotherStartAttempted();
            // Closes only after the reply has been written out; the disconnect then frees the
            // socket through deleteLater.
            peer->disconnectFromServer();
        });
    }
}

QByteArray SingleInstance::announce(bool headless)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(announceWaitMs))
        return {};
    socket.write(headless ? headlessAnnouncement : announcement);
    socket.waitForBytesWritten(announceWaitMs);
    QByteArray reply;
    // Ends when the other side disconnects or stays silent for a second; the last readAll picks up
    // what arrived with the disconnect.
    while (socket.waitForReadyRead(announceWaitMs))
        reply += socket.readAll();
    reply += socket.readAll();
    socket.disconnectFromServer();
    return reply;
}
