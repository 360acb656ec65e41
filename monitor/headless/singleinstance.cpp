#include "monitor/headless/singleinstance.h"

#include "common/datalocation.h"
#include "common/localpeer.h"
#include "common/privatefolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace {

const QByteArray announcement = QByteArrayLiteral("Sentinex");
const QByteArray headlessAnnouncement = QByteArrayLiteral("Sentinex --headless");
constexpr int announceWaitMs = 1000;
constexpr int socketPathMax = 107;   // sun_path less its terminating zero
constexpr int requestMax = 4096;   // one request line at most
// A request is one short line: a few connections at once, each for a few seconds, are plenty.
// More, or longer, is someone holding the monitor's descriptors; the oldest goes first.
constexpr int peersAtOnce = 8;
constexpr int peerWaitMs = 3000;

bool fits(const QString &socket)
{
    return QFile::encodeName(socket).size() <= socketPathMax;
}

// Folders of this user's own for a socket whose place beside the table is too long: the
// session's runtime folder, then one in the user's cache. Never a folder that others can write.
QStringList privateFolders()
{
    QStringList folders;
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); !runtime.isEmpty())
        folders << runtime;
    folders << QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                   .filePath(QStringLiteral("sentinex"));
    return folders;
}

QString listenError(const QLocalServer &server)
{
    switch (server.serverError()) {
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("miesto už zabral iný proces");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("prístup odmietnutý");
    default:
        return QStringLiteral("soket sa tam nedá vytvoriť");
    }
}

}   // namespace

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

SingleInstance::SocketPlace SingleInstance::socketPlace(const QString &tableFolder)
{
    const QString beside = QDir(tableFolder).filePath(QStringLiteral("tabip.dbf.socket"));
    if (fits(beside))
        return {beside, {}};
    const QByteArray folder = QFile::encodeName(QDir(tableFolder).absolutePath());
    const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
    const QString name = QStringLiteral("Sentinex-") + QString::fromLatin1(hash);
    QStringList problems;
    for (const QString &candidate : privateFolders()) {
        const QString socket = QDir(candidate).filePath(name);
        QString problem = fits(socket) ? PrivateFolder::make(candidate)
                                       : QStringLiteral("cesta %1 je pridlhá").arg(socket);
        if (problem.isEmpty())
            return {socket, {}};
        problems << problem;
    }
    return {{},
            QStringLiteral("Miestny soket monitora nemá kde byť: cesta %1 je dlhšia, ako soket dovoľuje, a %2.")
                .arg(beside, problems.join(QStringLiteral("; ")))};
}

QString SingleInstance::socketPath(const QString &tableFolder)
{
    return socketPlace(tableFolder).path;
}

bool SingleInstance::claim()
{
    DataLocation::makeTableFolder(m_tableFolder);
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() != QLockFile::LockFailedError)
            return true;   // a lock that cannot be made at all must not keep the monitor from starting
        return false;
    }
    listen();
    return true;
}

void SingleInstance::listen()
{
    const SocketPlace place = socketPlace(m_tableFolder);
    if (place.path.isEmpty()) {
        m_problem = place.problem;
        return;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(place.path);   // we hold the lock, so a socket left here is stale
    if (!m_server->listen(place.path)) {
        m_problem = QStringLiteral("Monitor nemôže počúvať na miestnom sokete %1 (%2): druhé spustenie, "
                                   "„sentinex --mute“ ani potvrdenie výstrahy ho nezastihnú.")
                        .arg(place.path, listenError(*m_server));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::takeConnections);
}

void SingleInstance::takeConnections()
{
    while (QLocalSocket *peer = m_server->nextPendingConnection()) {
        if (LocalPeer::isThisUser(peer->socketDescriptor()))
            admit(peer);
        else
            drop(peer);   // another user's process: nothing is read from it or told to it
    }
}

void SingleInstance::admit(QLocalSocket *peer)
{
    m_peers.removeAll(nullptr);
    while (m_peers.size() >= peersAtOnce)
        drop(m_peers.takeFirst());
    m_peers << peer;
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    QTimer::singleShot(peerWaitMs, peer, [peer] { drop(peer); });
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

void SingleInstance::drop(QLocalSocket *peer)
{
    if (!peer)
        return;
    peer->abort();
    peer->deleteLater();
}

QByteArray SingleInstance::announce(const QString &tableFolder, bool headless, QString *problem)
{
    return request(tableFolder, headless ? headlessAnnouncement : announcement, problem);
}

QByteArray SingleInstance::request(const QString &tableFolder, const QByteArray &line, QString *problem)
{
    const SocketPlace place = socketPlace(tableFolder);
    if (place.path.isEmpty()) {
        if (problem)
            *problem = place.problem;
        return {};
    }
    QLocalSocket socket;
    socket.connectToServer(place.path);
    if (!socket.waitForConnected(announceWaitMs))
        return {};
    if (!LocalPeer::isThisUser(socket.socketDescriptor())) {
        if (problem)
            *problem = otherUserText(place.path);
        return {};
    }
    socket.write(line);
    socket.waitForBytesWritten(announceWaitMs);
    QByteArray reply;
    while (socket.waitForReadyRead(announceWaitMs))
        reply += socket.readAll();
    reply += socket.readAll();
    socket.disconnectFromServer();
    return reply;
}

QString SingleInstance::otherUserText(const QString &socket)
{
    return QStringLiteral("Na miestnom sokete %1 odpovedá proces iného používateľa, nie Sentinex; nič sa mu neposlalo.")
        .arg(socket);
}
