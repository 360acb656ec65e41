#include "icmpsocket.h"

#include "icmppacket.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = IcmpSocket::Clock;

constexpr quint32 NoResources = 11006;
constexpr quint32 PacketTooBig = 11009;
constexpr quint32 TimedOut = 11010;
constexpr quint32 NetUnreachable = 11002;
constexpr quint32 HostUnreachable = 11003;
constexpr quint32 GeneralFailure = 11050;
constexpr int IpFlagDontFragment = 0x02;
constexpr int MaxPacket = 65536;
// Packets read in one go before the event loop gets its turn again: a flood of foreign ICMP
// traffic neither freezes the window nor stretches the wait past its time-out.
constexpr int MaxBatch = 32;

quint32 statusForSendError(int error)
{
    switch (error) {
    case EMSGSIZE: return PacketTooBig;
    case ENETUNREACH: return NetUnreachable;
    case EHOSTUNREACH: return HostUnreachable;
    case ENOBUFS:
    case ENOMEM: return NoResources;
    default: return GeneralFailure;
    }
}

QString problemText(int error)
{
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                         : QStringLiteral("<program>");
    return QStringLiteral(
               "Ping nefunguje: systém programu nedovolil otvoriť ICMP socket (%1), preto nijaký server "
               "neodpovie na ping.\n"
               "Povoľte ho jedným z týchto príkazov (ako root):\n"
               "  sysctl -w net.ipv4.ping_group_range=\"%2 %2\"   (natrvalo v /etc/sysctl.d/)\n"
               "  setcap cap_net_raw+ep %3")
        .arg(QString::fromLocal8Bit(std::strerror(error)), QString::number(::getgid()), program);
}

quint32 roundTripMs(Clock::duration elapsed)
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    return quint32((us + 999) / 1000);  // a reply that took any time is never reported as 0 ms
}

} // namespace

struct IcmpSocket::Received
{
    QByteArray data;
    quint32 from = 0;         // sender; for the error queue, where our request went
    int ttl = 0;
    bool icmpError = false;   // from the error queue: an ICMP error about our request
    quint8 type = 0;
    quint8 code = 0;
    quint32 offender = 0;
    Clock::time_point at;
};

IcmpSocket::IcmpSocket()
    : m_received(std::make_unique<Received>())
{
    if (open(SOCK_DGRAM)) {
        m_kind = Icmp::SocketKind::Datagram;
    } else if (open(SOCK_RAW)) {
        m_kind = Icmp::SocketKind::Raw;
    } else {
        m_problem = problemText(errno);
    }
}

IcmpSocket::~IcmpSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool IcmpSocket::open(int type)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (fd < 0)
        return false;
    const int on = 1;
    if (type == SOCK_DGRAM) {
        // The kernel picks the identifier when the socket is bound; replies carry it.
        sockaddr_in any {};
        any.sin_family = AF_INET;
        socklen_t length = sizeof any;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&any), &length) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        m_id = ntohs(any.sin_port);
        ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    } else {
        m_id = quint16(QRandomGenerator::global()->bounded(1, 0x10000));
        // Only the answers an echo can get; a kernel without the filter just hands us more to skip.
        icmp_filter filter {};
        filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH)
                        | (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
        ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    }
    ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    const int tos = 0;
    ::setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
    m_fd = fd;
    return true;
}

void IcmpSocket::applyOptions(int ttl, int flags)
{
    const int timeToLive = ttl & 0xFF;
    const int discovery = (flags & IpFlagDontFragment) ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
    if (timeToLive != m_appliedTtl) {
        ::setsockopt(m_fd, IPPROTO_IP, IP_TTL, &timeToLive, sizeof timeToLive);
        m_appliedTtl = timeToLive;
    }
    if (discovery != m_appliedDiscovery) {
        ::setsockopt(m_fd, IPPROTO_IP, IP_MTU_DISCOVER, &discovery, sizeof discovery);
        m_appliedDiscovery = discovery;
    }
}

bool IcmpSocket::receive(Received &received, bool errorQueue)
{
    received.data.resize(MaxPacket);   // keeps its capacity from one read to the next
    received.ttl = 0;
    received.icmpError = false;
    sockaddr_in from {};
    alignas(cmsghdr) char control[512];
    iovec io { received.data.data(), size_t(received.data.size()) };
    msghdr message {};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length = ::recvmsg(m_fd, &message, MSG_DONTWAIT | (errorQueue ? MSG_ERRQUEUE : 0));
    if (length < 0)
        return false;
    received.at = Clock::now();
    received.data.resize(int(length));
    received.from = from.sin_addr.s_addr;
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != IPPROTO_IP)
            continue;
        if (c->cmsg_type == IP_TTL) {
            std::memcpy(&received.ttl, CMSG_DATA(c), sizeof received.ttl);
        } else if (c->cmsg_type == IP_RECVERR) {
            sock_extended_err error;
            std::memcpy(&error, CMSG_DATA(c), sizeof error);
            if (error.ee_origin != SO_EE_ORIGIN_ICMP)
                continue;
            sockaddr_in offender;
            std::memcpy(&offender, CMSG_DATA(c) + sizeof error, sizeof offender);
            received.icmpError = true;
            received.type = error.ee_type;
            received.code = error.ee_code;
            received.offender = offender.sin_addr.s_addr;
        }
    }
    return true;
}

short IcmpSocket::pendingEvents() const
{
    pollfd watch { m_fd, POLLIN, 0 };
    return ::poll(&watch, 1, 0) > 0 ? watch.revents : 0;
}

IcmpPacket::Answer IcmpSocket::readAnswer(const Lookup &lookup, Received &received, const Sent **matched)
{
    IcmpPacket::Answer answer;
    const short events = pendingEvents();
    int budget = MaxBatch;
    // Looks a packet up by its sequence number and matches it in full against that request.
    const auto match = [&](std::optional<quint16> seq, const auto &judge) {
        const Sent *sent = seq ? lookup(*seq) : nullptr;
        if (!sent)
            return;
        answer = judge(sent->key);
        if (answer.kind != IcmpPacket::Answer::Unrelated)
            *matched = sent;
    };
    // Whatever is queued is read through: late replies and duplicates of earlier echoes, and on a
    // raw socket the host's other ICMP traffic, are skipped on the way to our answer.
    if ((events & POLLERR) && m_kind == Icmp::SocketKind::Datagram) {
        while (answer.kind == IcmpPacket::Answer::Unrelated && budget-- > 0 && receive(received, true)) {
            if (received.icmpError)
                match(IcmpPacket::requestSequence(received.data), [&](const IcmpPacket::EchoKey &key) {
                    return IcmpPacket::fromErrorQueue(received.type, received.code, received.offender,
                                                      received.from, received.data, key);
                });
        }
    }
    while (answer.kind == IcmpPacket::Answer::Unrelated && budget-- > 0 && receive(received, false)) {
        if (m_kind == Icmp::SocketKind::Raw)
            match(IcmpPacket::rawSequence(received.data),
                  [&](const IcmpPacket::EchoKey &key) { return IcmpPacket::fromRawPacket(received.data, key); });
        else
            match(IcmpPacket::datagramSequence(received.data), [&](const IcmpPacket::EchoKey &key) {
                return IcmpPacket::fromDatagram(received.data, received.from, key);
            });
    }
    return answer;
}

IcmpSocket::Outcome IcmpSocket::outcomeOf(const IcmpPacket::Answer &answer, const Sent &sent) const
{
    const Received &received = *m_received;
    Outcome outcome;
    // An ICMP error about our request (host unreachable, TTL expired, ...) means the target did
    // not answer: the echo ends at once without a reply, its status saying why.
    outcome.replies = answer.kind == IcmpPacket::Answer::Reply ? 1 : 0;
    outcome.code = answer.status;
    outcome.reply.Address = answer.from;
    outcome.reply.Status = answer.status;
    outcome.reply.RoundTripTime = roundTripMs(received.at - sent.at);
    outcome.reply.DataSize = answer.dataSize;
    outcome.reply.Ttl = quint8(received.ttl ? received.ttl : answer.ttl);
    return outcome;
}

IcmpSocket::Outcome IcmpSocket::timedOut()
{
    Outcome outcome;
    outcome.code = TimedOut;
    return outcome;
}

std::optional<IcmpSocket::Outcome> IcmpSocket::send(quint32 target, const QByteArray &data, int ttl, int flags,
                                                    int timeoutMs, Sent &sent)
{
    Outcome failed;
    if (m_fd < 0) {
        failed.code = GeneralFailure;
        return failed;
    }
    applyOptions(ttl, flags);
    sent.key = IcmpPacket::EchoKey { target, m_id, ++m_seq };
    const QByteArray packet = IcmpPacket::echoRequest(sent.key.id, sent.key.seq, data);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = target;

    sent.at = Clock::now();
    sent.deadline = sent.at + std::chrono::milliseconds(std::max(timeoutMs, 0));
    if (::sendto(m_fd, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<sockaddr *>(&to),
                 sizeof to) < 0) {
        failed.code = statusForSendError(errno);
        return failed;
    }
    return std::nullopt;
}

std::optional<IcmpSocket::Answered> IcmpSocket::collectAny(const Lookup &lookup)
{
    const Sent *matched = nullptr;
    const IcmpPacket::Answer answer = readAnswer(lookup, *m_received, &matched);
    if (answer.kind == IcmpPacket::Answer::Unrelated)
        return std::nullopt;
    return Answered{matched, outcomeOf(answer, *matched)};
}
