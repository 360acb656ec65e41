#include "lineexchange.h"

#include "codepage.h"

#include <QNetworkProxy>
#include <QSslConfiguration>

#include <algorithm>
#include <utility>

#include <unistd.h>

namespace {

// Qt's own buffer stops taking from the kernel at this size until we read.
constexpr qint64 SocketBufferBytes = 16 * 1024;

bool holdsControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

LineExchange::LineExchange(std::chrono::milliseconds waitEach, std::chrono::milliseconds wholeExchange, QObject *parent)
    : QObject(parent), m_waitEach(waitEach), m_wholeExchange(wholeExchange)
{
    for (QTimer *timer : {&m_stepTimer, &m_wholeTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, &LineExchange::onTimeout);
    }
    connect(&m_attempt, &ConnectAttempt::connected, this, &LineExchange::onAttemptConnected);
    connect(&m_attempt, &ConnectAttempt::failed, this, &LineExchange::fail);
    useSocket(std::make_unique<QTcpSocket>());
}

// Plain checks keep a plain socket: TLS (and the library behind it) only where asked for.
void LineExchange::useSocket(std::unique_ptr<QTcpSocket> socket)
{
    m_socket = std::move(socket);
    m_socket->setProxy(QNetworkProxy::NoProxy);   // the service itself is checked, not a proxy
    m_socket->setReadBufferSize(SocketBufferBytes);
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &LineExchange::onReadable);
    connect(m_socket.get(), &QTcpSocket::disconnected, this, &LineExchange::onDisconnected);
    connect(m_socket.get(), &QTcpSocket::errorOccurred, this, &LineExchange::onDisconnected);
}

LineExchange::~LineExchange()
{
    m_state = State::Finished;
    abortLookup();
    disconnect(m_socket.get(), nullptr, this, nullptr);
    m_socket->abort();
}

void LineExchange::setTls(const CheckRequest &request)
{
    m_implicitTls = request.tls == CheckRequest::Tls::Implicit;
    m_peerName = request.peerName.isEmpty() ? request.host : request.peerName;
    m_trusted = request.trustedFingerprint;
    auto socket = std::make_unique<QSslSocket>();
    m_tls = socket.get();
    connect(m_tls, &QSslSocket::sslErrors, this, &LineExchange::onSslErrors);
    connect(m_tls, &QSslSocket::encrypted, this, &LineExchange::onEncrypted);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!request.extraAuthorities.isEmpty())
        configuration.addCaCertificates(request.extraAuthorities);
    m_tls->setSslConfiguration(configuration);
    m_tls->setPeerVerifyName(m_peerName);   // checked in the certificate and sent as SNI
    disconnect(m_socket.get(), nullptr, this, nullptr);
    useSocket(std::move(socket));
}

void LineExchange::start(const QString &host, quint16 port, const Dialogue &dialogue)
{
    m_dialogue = dialogue;
    m_state = State::Connecting;
    m_wholeTimer.start(m_wholeExchange);
    armStep();
    m_port = port;
    const QHostAddress address(host);
    if (address.isNull())
        m_lookup = QHostInfo::lookupHost(host, this, SLOT(lookedUp(QHostInfo)));
    else
        m_attempt.start(address, port);
}

void LineExchange::lookedUp(const QHostInfo &info)
{
    m_lookup = -1;
    if (m_state != State::Connecting)
        return;
    const QList<QHostAddress> addresses = info.addresses();
    if (addresses.isEmpty())
        return fail(info.errorString());
    // The servers are pinged over IPv4: their services are checked there too where they can be.
    const auto v4 = std::find_if(addresses.cbegin(), addresses.cend(), [](const QHostAddress &address) {
        return address.protocol() == QAbstractSocket::IPv4Protocol;
    });
    m_attempt.start(v4 != addresses.cend() ? *v4 : addresses.constFirst(), m_port);
}

void LineExchange::abortLookup()
{
    if (m_lookup >= 0)
        QHostInfo::abortHostLookup(std::exchange(m_lookup, -1));
}

void LineExchange::onAttemptConnected()
{
    const qintptr descriptor = m_attempt.take();
    if (!m_socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        return fail(m_socket->errorString());
    }
    if (m_implicitTls)
        return startTls();
    onConnected();
}

// The handshake is one wait of its own; nothing of the plain talk before it is kept.
void LineExchange::startTls()
{
    if (!m_tls)
        return fail(QStringLiteral("TLS was not asked for"));
    m_state = State::Securing;
    m_pending.clear();
    armStep();
    m_tls->startClientEncryption();
}

// Errors the pinned certificate answers are let pass; any other is the check's failure, which
// the socket says next (errorOccurred) as it drops the handshake.
void LineExchange::onSslErrors(const QList<QSslError> &errors)
{
    const QSslCertificate presented = m_tls->peerCertificate();
    m_presented = presented;
    const bool pinned =
        !m_trusted.isEmpty() && !presented.isNull() && presented.digest(QCryptographicHash::Sha256) == m_trusted;
    if (pinned && onlyIssuerUnknown(errors)) {
        m_tls->ignoreSslErrors(errors);
        return;
    }
    m_certificateFault = certificateFaultOf(errors, pinned);
    m_faultPinned = certificateFaultOf(errors, true);
}

void LineExchange::onEncrypted()
{
    if (m_state != State::Securing)
        return;
    m_certificate = m_tls->peerCertificate();
    m_presented = *m_certificate;
    if (m_step == 0 && m_implicitTls)
        return onConnected();   // the connection stands once it is secured
    // The step that asked for the switch was accepted before it.
    m_state = State::Talking;
    ++m_step;
    sendStep();
}

void LineExchange::armStep()
{
    m_stepTimer.start(m_waitEach);
}

void LineExchange::onConnected()
{
    if (m_state != State::Connecting && m_state != State::Securing)
        return;
    m_state = State::Talking;
    emit connected();
    sendStep();
}

// Sends the commands of the steps from m_step on up to one whose reply is to be waited for.
void LineExchange::sendStep()
{
    for (; m_step < m_dialogue.size(); ++m_step) {
        const DialogueStep &step = m_dialogue.at(m_step);
        if (!step.command.isEmpty()) {
            // A command holding a control character could smuggle a second one onto the wire.
            if (holdsControlCharacter(step.command))
                return fail(QStringLiteral("control character in a command"));
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                return fail(QStringLiteral("not connected"));
            const QByteArray bytes = CodePage::toAnsi(step.command) + "\r\n";
            if (m_socket->write(bytes) != bytes.size())
                return fail(m_socket->errorString());
            m_socket->flush();
        }
        if (step.reply) {
            m_replyState.clear();
            m_offered = false;
            armStep();
            takeLines();   // a reply may be here already
            return;
        }
    }
    closeConnection();
}

void LineExchange::onReadable()
{
    if (m_state == State::Talking)
        takeLines();
}

// Judges the lines received while a reply is awaited; a line longer than MaxLineBytes fails.
void LineExchange::takeLines()
{
    const qsizetype step = m_step;
    QByteArray line;
    while (m_state == State::Talking && m_step == step) {
        if (takeLine(line)) {
            armStep();   // every line gets the full bound of a reply
            readLine(line);
            continue;
        }
        if (m_pending.size() > MaxLineBytes)
            return fail(QStringLiteral("reply line too long"));
        if (m_socket->bytesAvailable() <= 0)
            return;
        // Only so much that a line one byte over the limit shows.
        m_pending += m_socket->read(MaxLineBytes + 2 - m_pending.size());
    }
    // The next step waits for a reply of its own and took what was here already.
}

bool LineExchange::takeLine(QByteArray &line)
{
    const qsizetype end = m_pending.indexOf('\n');
    if (end < 0)
        return false;
    line = m_pending.left(end);
    m_pending.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

void LineExchange::readLine(const QByteArray &line)
{
    const DialogueStep &step = m_dialogue.at(m_step);
    const ReplyVerdict verdict = step.reply(line, m_replyState);
    if (step.offers && verdict.kind != ReplyVerdict::Refused && step.offers(line))
        m_offered = true;
    switch (verdict.kind) {
    case ReplyVerdict::More:
        return;
    case ReplyVerdict::Passed:
        return stepPassed(verdict.code);
    case ReplyVerdict::Refused:
        return goOtherwise(verdict.why);
    }
}

// A step that was not accepted ends the check, unless the dialogue says where to go on. A
// reply that lists offers goes on there only when the offer is missing, never when refused.
void LineExchange::goOtherwise(const QString &why, bool offerMissing)
{
    const DialogueStep &step = m_dialogue.at(m_step);
    const int next = step.otherwise;
    if (next < 0 || (step.offers && !offerMissing))
        return fail(why);
    m_step = next;
    sendStep();
}

void LineExchange::stepPassed(int code)
{
    const DialogueStep &step = m_dialogue.at(m_step);
    const bool skip = code == step.skipsNextOn;
    if (!skip && step.accepts && !step.accepts(code))
        return goOtherwise(QStringLiteral("refused with %1").arg(code));
    if (step.marksConnected)
        emit dialogueConnected();
    if (step.offers && !m_offered)
        return goOtherwise(QStringLiteral("not offered"), true);
    if (step.startsTls && !skip) {
        // Whatever came after the reply was sent before the switch: it must not count after it.
        if (!m_pending.isEmpty() || m_socket->bytesAvailable() > 0)
            return fail(QStringLiteral("bytes received before TLS started"));
        return startTls();
    }
    m_step += skip ? 2 : 1;
    sendStep();
}

void LineExchange::closeConnection()
{
    m_state = State::Closing;
    armStep();
    m_socket->flush();
    m_socket->disconnectFromHost();   // closes at once unless something is still to be written
    if (m_state == State::Closing && m_socket->state() == QAbstractSocket::UnconnectedState)
        succeed();   // unless its disconnected() did already
}

void LineExchange::onDisconnected()
{
    switch (m_state) {
    case State::Connecting:
    case State::Securing:
        return fail(m_socket->errorString());
    case State::Talking:
        takeLines();   // what came before the close still counts
        if (m_state == State::Talking && m_socket->state() != QAbstractSocket::ConnectedState)
            fail(QStringLiteral("connection closed by the peer"));
        return;
    case State::Closing:
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            succeed();
        return;
    case State::Idle:
    case State::Finished:
        return;
    }
}

void LineExchange::onTimeout()
{
    switch (m_state) {
    case State::Connecting:
        return fail(QStringLiteral("no connection in time"));
    case State::Securing:
        return fail(QStringLiteral("no TLS handshake in time"));
    case State::Talking:
        return fail(QStringLiteral("no reply in time"));
    case State::Closing:
        return fail(QStringLiteral("connection not closed in time"));
    case State::Idle:
    case State::Finished:
        return;
    }
}

void LineExchange::succeed()
{
    m_state = State::Finished;
    m_stepTimer.stop();
    m_wholeTimer.stop();
    QMetaObject::invokeMethod(this, [this] { emit finished(true); }, Qt::QueuedConnection);
}

void LineExchange::fail(const QString &why)
{
    m_state = State::Finished;
    m_failure = why;
    abortLookup();
    m_attempt.abort();
    m_stepTimer.stop();
    m_wholeTimer.stop();
    disconnect(m_socket.get(), nullptr, this, nullptr);
    m_socket->abort();
    QMetaObject::invokeMethod(this, [this] { emit finished(false); }, Qt::QueuedConnection);
}
