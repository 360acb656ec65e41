#include "monitor/checks/connectattempt.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <utility>

#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// An IPv6 zone as Qt keeps it: an interface name or its number.
unsigned scopeIndex(const QString &scope)
{
    bool numeric = false;
    const unsigned index = scope.toUInt(&numeric);
    return numeric || scope.isEmpty() ? index : ::if_nametoindex(scope.toLocal8Bit().constData());
}

}   // namespace

ConnectAttempt::ConnectAttempt(QObject *parent) : QObject(parent)
{}

ConnectAttempt::~ConnectAttempt()
{
    abort();
}

// The notifier may be the one whose signal is being handled: it goes from the event loop.
void ConnectAttempt::dropNotifier()
{
    if (QSocketNotifier *notifier = std::exchange(m_writable, nullptr)) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
}

void ConnectAttempt::abort()
{
    ++m_generation;   // an outcome still queued is of no attempt any more
    dropNotifier();
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

void ConnectAttempt::start(const QHostAddress &address, quint16 port)
{
    abort();
    sockaddr_storage to{};
    socklen_t length = 0;
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (ok) {
        auto &in = reinterpret_cast<sockaddr_in &>(to);
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        in.sin_addr.s_addr = htonl(v4);
        length = sizeof in;
    } else {
        auto &in6 = reinterpret_cast<sockaddr_in6 &>(to);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6.sin6_addr, bytes.c, sizeof bytes.c);
        in6.sin6_scope_id = scopeIndex(address.scopeId());
        length = sizeof in6;
    }
    m_fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return finishLater(errno);
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&to), length) == 0)
        return finishLater(0);
    if (errno != EINPROGRESS)
        return finishLater(errno);
    m_writable = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Write, this);
    connect(m_writable, &QSocketNotifier::activated, this, &ConnectAttempt::onWritable);
}

// The handshake has ended one way or the other; the socket says which, once.
void ConnectAttempt::onWritable()
{
    dropNotifier();
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    finish(error);
}

// Outcomes are always told from the event loop, never from inside start().
void ConnectAttempt::finishLater(int error)
{
    QMetaObject::invokeMethod(
        this,
        [this, error, generation = m_generation] {
            if (generation == m_generation)
                finish(error);
        },
        Qt::QueuedConnection);
}

void ConnectAttempt::finish(int error)
{
    if (error == 0) {
        emit connected();
        return;
    }
    abort();
    emit failed(QString::fromLocal8Bit(std::strerror(error)));
}

qintptr ConnectAttempt::take()
{
    dropNotifier();
    return std::exchange(m_fd, -1);
}
