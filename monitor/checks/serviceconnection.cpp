/*
 * Carries one TCP connection from a host name to an open, optionally encrypted socket and reports
 * its turns as signals. A look-up yields an address, the attempt yields a connected descriptor,
 * and the socket adopts it; then the connection is open or a handshake follows. The stage is the
 * shared state: handlers read it to decide whether an event still counts and which signal it
 * becomes. Setting up TLS replaces the socket, so it has to come before opening. Failures go
 * through one function that closes everything before it reports.
 */
#include "monitor/checks/serviceconnection.h"

#include "monitor/checks/servicecheck.h"

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <utility>

#include <unistd.h>

ServiceConnection::ServiceConnection(QObject *parent) : QObject(parent)
{
    connect(&m_lookup, &ServiceLookup::found, this, &ServiceConnection::onFound);
    connect(&m_lookup, &ServiceLookup::failed, this, &ServiceConnection::failWith);
    connect(&m_attempt, &ConnectAttempt::connected, this, &ServiceConnection::onAttemptConnected);
    connect(&m_attempt, &ConnectAttempt::failed, this, &ServiceConnection::failWith);
    // A socket exists from construction on, so abort() and socket() can dereference it without a
    // check.
    useSocket(std::make_unique<QTcpSocket>());
}

ServiceConnection::~ServiceConnection()
{
    // Runs while the members still exist, so their own teardown has nothing left to signal.
    abort();
}

// Plain checks keep a plain socket: TLS (and the library behind it) only where asked for.
void ServiceConnection::useSocket(std::unique_ptr<QTcpSocket> socket)
{
    // The old socket's signals are cut before the assignment below destroys it, so its end is not
    // taken for the end of the new one.
    if (m_socket)
        disconnect(m_socket.get(), nullptr, this, nullptr);
    m_socket = std::move(socket);
    m_socket->setProxy(QNetworkProxy::NoProxy);   // the service itself is checked, not a proxy
    m_socket->setReadBufferSize(SocketBufferBytes);
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &ServiceConnection::readable);
    connect(m_socket.get(), &QTcpSocket::disconnected, this, &ServiceConnection::onSocketEnded);
    connect(m_socket.get(), &QTcpSocket::errorOccurred, this, &ServiceConnection::onSocketEnded);
}

void ServiceConnection::setTls(const CheckRequest &request)
{
    m_implicitTls = request.tls == CheckRequest::Tls::Implicit;
    m_trusted = request.trustedFingerprint;
    auto socket = std::make_unique<QSslSocket>();
    // Taken before the move at the end, which empties the local pointer; m_socket owns the object
    // from then on.
    m_tls = socket.get();
    connect(m_tls, &QSslSocket::sslErrors, this, &ServiceConnection::onSslErrors);
    connect(m_tls, &QSslSocket::encrypted, this, &ServiceConnection::onEncrypted);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!request.extraAuthorities.isEmpty())
        configuration.addCaCertificates(request.extraAuthorities);
    m_tls->setSslConfiguration(configuration);
    // Checked in the certificate and sent as SNI.
    m_tls->setPeerVerifyName(request.peerName.isEmpty() ? request.host : request.peerName);
    useSocket(std::move(socket));
}

void ServiceConnection::open(const QString &host, quint16 port)
{
    m_stage = Stage::Connecting;
    m_port = port;
    // A literal address comes back at once and goes straight on; a name gives nothing here and
    // arrives later through found().
    if (const auto address = m_lookup.start(host))
        onFound(*address);
}

void ServiceConnection::onFound(const QHostAddress &address)
{
    // An answer that arrives after abort() finds the stage Closed and starts nothing.
    if (m_stage == Stage::Connecting)
        m_attempt.start(address, m_port);
}

void ServiceConnection::onAttemptConnected()
{
    const qintptr descriptor = m_attempt.take();
    // Until the socket accepts the descriptor nothing here owns it, so a refusal has to close it
    // by hand or it would leak.
    if (!m_socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        return failWith(m_socket->errorString());
    }
    if (m_implicitTls) {
        startTls();
        return;
    }
    m_stage = Stage::Open;
    // Remembered so that a later handshake ends in secured() and not in a second established().
    m_establishedSaid = true;
    emit established();
}

// The handshake is a stage of its own; nothing of the plain talk before it is kept.
bool ServiceConnection::startTls()
{
    if (!m_tls)
        return false;
    // Set before the signal and the handshake, so an error during either counts as a failed
    // handshake and not as a dropped connection.
    m_stage = Stage::Securing;
    emit securing();
    m_tls->startClientEncryption();
    return true;
}

// Errors the pinned certificate answers are let pass; any other is the check's failure, which
// the socket says next (errorOccurred) as it drops the handshake.
void ServiceConnection::onSslErrors(const QList<QSslError> &errors)
{
    const QSslCertificate presented = m_tls->peerCertificate();
    m_presented = presented;
    // The pin is compared as raw digest bytes, not as hex, and an empty pin or a missing
    // certificate matches nothing.
    const bool pinned = !m_trusted.isEmpty() && !presented.isNull()
        && presented.digest(QCryptographicHash::Sha256) == m_trusted;
    if (pinned && onlyIssuerUnknown(errors)) {
        m_tls->ignoreSslErrors(errors);
        return;
    }
    // abort() leaves both values alone, so they can still be read when failed() arrives.
    m_certificateFault = certificateFaultOf(errors, pinned);
    m_faultPinned = certificateFaultOf(errors, true);
}

void ServiceConnection::onEncrypted()
{
    if (m_stage != Stage::Securing)
        return;
    m_certificate = m_tls->peerCertificate();
    m_presented = *m_certificate;
    m_stage = Stage::Open;
    // exchange() gives the old value: false with implicit TLS, where nothing was said yet, true
    // after a switch from plain talk.
    if (std::exchange(m_establishedSaid, true))
        emit secured();
    else
        emit established();   // the connection stands once it is secured
}

void ServiceConnection::onSocketEnded()
{
    switch (m_stage) {
    case Stage::Connecting:
    case Stage::Securing:
        // failWith() cuts the socket's signals, so a second event of the same ending is not
        // reported again.
        return failWith(m_socket->errorString());
    case Stage::Open:
        emit dropped();
        return;
    case Stage::Idle:
    case Stage::Closed:
        return;
    }
}

QString ServiceConnection::overdueText() const
{
    switch (m_stage) {
    case Stage::Connecting:
        return QStringLiteral("no connection in time");
    case Stage::Securing:
        return QStringLiteral("no TLS handshake in time");
    case Stage::Open:
        return QStringLiteral("no reply in time");
    case Stage::Idle:
    case Stage::Closed:
        break;
    }
    return QStringLiteral("not connected");
}

void ServiceConnection::failWith(const QString &reason)
{
    // Closed before it is said, so a slot on failed() already finds Stage::Closed.
    abort();
    emit failed(reason);
}

void ServiceConnection::abort()
{
    // The stage goes first, so whatever the steps below still trigger meets a closed connection.
    // The socket's signals are cut before its own abort(), which would otherwise come back as
    // disconnected().
    m_stage = Stage::Closed;
    m_lookup.abort();
    m_attempt.abort();
    disconnect(m_socket.get(), nullptr, this, nullptr);
    m_socket->abort();
}
