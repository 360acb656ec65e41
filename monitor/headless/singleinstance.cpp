#include "singleinstance.h"

#include "datalocation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

const QByteArray announcement = QByteArrayLiteral("Sentinex");
const QByteArray headlessAnnouncement = QByteArrayLiteral("Sentinex --headless");
constexpr int announceWaitMs = 1000;
constexpr int socketPathMax = 107;   // sun_path less its terminating zero
constexpr int requestMax = 4096;     // one request line at most

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

} // namespace

SingleInstance::SingleInstance(const QString &tableFolder, QObject *parent)
    : QObject(parent)
    , m_tableFolder(tableFolder)
    , m_lock(lockPath(tableFolder))
{
    // Never stale by age: only a lock whose process is gone is taken over.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath(const QString &tableFolder)
{
    return QDir(tableFolder).filePath(QStringLiteral("tabip.dbf.lock"));
}

QString SingleInstance::socketPath(const QString &tableFolder)
{
    const QString beside = QDir(tableFolder).filePath(QStringLiteral("tabip.dbf.socket"));
    if (QFile::encodeName(beside).size() <= socketPathMax)
        return beside;
    const QByteArray folder = QFile::encodeName(QDir(tableFolder).absolutePath());
    const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
    return QDir(runtimeFolder()).filePath(QStringLiteral("Sentinex-") + QString::fromLatin1(hash));
}

bool SingleInstance::claim()
{
    DataLocation::makeTableFolder(m_tableFolder);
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
    const QString socket = socketPath(m_tableFolder);
    QLocalServer::removeServer(socket); // we hold the lock, so a socket left here is stale
    if (!m_server->listen(socket))
        return;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::readAnnouncement);
}

void SingleInstance::readAnnouncement()
{
    while (QLocalSocket *peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        auto said = std::make_shared<QByteArray>();
        connect(peer, &QLocalSocket::readyRead, this, [this, peer, said] {
            *said += peer->readAll();
            const qsizetype end = said->indexOf('\n');
            if (!said->startsWith(announcement) && end < 0 && said->size() < requestMax)
                return;   // a request line not complete yet
            if (said->startsWith(announcement))
                peer->write(m_reply);
            else if (end >= 0 && m_handler)
                peer->write(m_handler(said->left(end)));
            if (*said == announcement)
                emit anotherStartAttempted();
            peer->disconnectFromServer();
        });
    }
}

QByteArray SingleInstance::announce(const QString &tableFolder, bool headless)
{
    return request(tableFolder, headless ? headlessAnnouncement : announcement);
}

QByteArray SingleInstance::request(const QString &tableFolder, const QByteArray &line)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(tableFolder));
    if (!socket.waitForConnected(announceWaitMs))
        return {};
    socket.write(line);
    socket.waitForBytesWritten(announceWaitMs);
    QByteArray reply;
    while (socket.waitForReadyRead(announceWaitMs))
        reply += socket.readAll();
    reply += socket.readAll();
    socket.disconnectFromServer();
    return reply;
}
