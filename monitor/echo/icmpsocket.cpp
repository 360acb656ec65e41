/*
 * Sends echo requests over one non-blocking ICMP or ICMPv6 socket and pairs what arrives with the
 * requests under way. The constructor settles the socket kind; send then numbers a request and
 * fills in a Sent record, which the caller keeps and hands back through its Lookup. collectAny
 * reads packets into the shared m_received buffer, finds the candidate by sequence number, has the
 * packet functions match it in full and turns the answer into an Outcome. Errors come from the
 * error queue on a datagram socket and among the ordinary packets on a raw one.
 */
#include "monitor/echo/icmpsocket.h"

#include "monitor/echo/icmp6packet.h"
#include "monitor/echo/icmppacket.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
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
// One byte more than the largest IPv4 packet (65535), so a read does not cut one short.
constexpr int MaxPacket = 65536;
// Packets read in one go before the event loop gets its turn again: a flood of foreign ICMP
// traffic neither freezes the window nor stretches the wait past its time-out.
constexpr int MaxBatch = 32;

// Failures of the send call are given the same status codes that ICMP errors get, so callers deal
// with one set of numbers.
quint32 statusForSendError(int error)
{
    switch (error) {
    case EMSGSIZE:
        return PacketTooBig;
    case ENETUNREACH:
        return NetUnreachable;
    case EHOSTUNREACH:
        return HostUnreachable;
    case ENOBUFS:
    case ENOMEM:
        return NoResources;
    default:
        return GeneralFailure;
    }
}

QString problemText(int error, IcmpSocket::Family family)
{
    // The application path can only be asked for once a QCoreApplication exists; before that a
    // placeholder stands in the command.
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                         : QStringLiteral("<program>");
    // All four values go into a single arg() call, so a percent sign in the program's path is not
    // taken for another placeholder. %2, the group id, is used twice to form a range of one group.
    return QStringLiteral("Ping nefunguje: systém programu nedovolil otvoriť %4 socket (%1), preto nijaký server "
                          "neodpovie na ping.\n"
                          "Povoľte ho jedným z týchto príkazov (ako root):\n"
                          "  sysctl -w net.ipv4.ping_group_range=\"%2 %2\"   (natrvalo v /etc/sysctl.d/)\n"
                          "  setcap cap_net_raw+ep %3")
        .arg(QString::fromLocal8Bit(std::strerror(error)), QString::number(::getgid()), program,
             family == IcmpSocket::Family::V4 ? QStringLiteral("ICMP") : QStringLiteral("ICMPv6"));
}

quint32 roundTripMs(Clock::duration elapsed)
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    // Rounds up to whole milliseconds: 1 us gives 1000 / 1000 = 1, 1000 us still gives 1, and 1001
    // us gives 2.
    return quint32((us + 999) / 1000);   // a reply that took any time is never reported as 0 ms
}

// Binds a datagram socket to the family's any-address: the kernel picks the identifier then, and
// replies carry it. When that fails the socket is closed, errno kept.
bool bindForIdentifier(int fd, int family, quint16 &id)
{
    // Zeroed storage already means the any-address and port 0, so only the family has to be set.
    sockaddr_storage address{};
    address.ss_family = sa_family_t(family);
    socklen_t length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        // close() may overwrite errno, which the constructor still needs for its problem text.
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    // On a ping socket the port number is the echo identifier. It is turned into host order
    // because echoRequest and the matching functions work with host-order values.
    id = family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port)
                            : ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
    return true;
}

}   // namespace

// Result of one read, reused for the next. receive() resets just ttl and icmpError beforehand, so
// type, code and offender mean something only while icmpError is set, and offender only for IPv4.
// Of from and from6, the one for the socket's family is filled in.
struct IcmpSocket::Received
{
    QByteArray data;
    quint32 from = 0;   // sender; for the error queue, where our request went
    Icmp6Packet::Bytes from6{};   // the same for ICMPv6
    int ttl = 0;
    bool icmpError = false;   // from the error queue: an ICMP error about our request
    quint8 type = 0;
    quint8 code = 0;
    quint32 offender = 0;
    Clock::time_point at;
};

IcmpSocket::IcmpSocket(Family family) : m_family(family), m_received(std::make_unique<Received>())
{
    const auto openAs = [this](int type) { return m_family == Family::V4 ? open(type) : open6(type); };
    // The datagram socket is tried first, and a failed bind counts as failure too. If the raw
    // socket fails as well, errno is from that second attempt and ends up in the message.
    if (openAs(SOCK_DGRAM)) {
        m_kind = Icmp::SocketKind::Datagram;
    } else if (openAs(SOCK_RAW)) {
        m_kind = Icmp::SocketKind::Raw;
    } else {
        m_problem = problemText(errno, m_family);
    }
}

IcmpSocket::~IcmpSocket()
{
    // The descriptor is still -1 when neither kind of socket could be opened.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool IcmpSocket::open(int type)
{
    // Close-on-exec keeps child processes from inheriting the socket.
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (fd < 0)
        return false;
    const int on = 1;
    if (type == SOCK_DGRAM) {
        // No close is needed here, since bindForIdentifier has already closed the descriptor.
        if (!bindForIdentifier(fd, AF_INET, m_id))
            return false;
        ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    } else {
        // The kernel assigns no identifier on a raw socket, so a random one tells our replies from
        // those of other programs. The upper bound is exclusive, giving 1 to 65535.
        m_id = quint16(QRandomGenerator::global()->bounded(1, 0x10000));
        // Only the answers an echo can get; a kernel without the filter just hands us more to skip.
        icmp_filter filter{};
        // A set bit blocks that message type, hence the complement of the wanted ones.
        filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH)
                        | (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
        ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    }
    ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    const int tos = 0;
    ::setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
    // Stored only at the end, so a failed attempt leaves m_fd at -1 and the constructor can try
    // the other kind.
    m_fd = fd;
    return true;
}

// The IPv6 counterpart of open(), with the same contract: on success m_fd and m_id are set, on
// failure m_fd is untouched and errno tells why.
bool IcmpSocket::open6(int type)
{
    const int fd = ::socket(AF_INET6, type | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMPV6);
    if (fd < 0)
        return false;
    const int on = 1;
    if (type == SOCK_DGRAM) {
        if (!bindForIdentifier(fd, AF_INET6, m_id))
            return false;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
    } else {
        m_id = quint16(QRandomGenerator::global()->bounded(1, 0x10000));
        // Neighbour discovery and router adverts pass by otherwise; only what an echo can get.
        icmp6_filter filter;
        // The filter starts out uninitialised; blocking everything fills it in, and the wanted
        // types are then let through one by one. The order cannot be swapped.
        ICMP6_FILTER_SETBLOCKALL(&filter);
        for (int type :
             {ICMP6_ECHO_REPLY, ICMP6_DST_UNREACH, ICMP6_PACKET_TOO_BIG, ICMP6_TIME_EXCEEDED, ICMP6_PARAM_PROB})
            ICMP6_FILTER_SETPASS(type, &filter);
        ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
    }
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on);
    m_fd = fd;
    return true;
}

// Sets TTL and fragmentation behaviour for the packets that follow. Both belong to the socket and
// not to a request, so the last values are remembered and the system calls are skipped when
// nothing changed.
void IcmpSocket::applyOptions(int ttl, int flags)
{
    const bool v6 = m_family == Family::V6;
    // Only the low byte counts: 300 becomes 44. The result is never negative, so the initial
    // m_appliedTtl of -1 forces the first call.
    const int timeToLive = ttl & 0xFF;
    // With the flag set the kernel refuses to fragment and an oversized send fails with EMSGSIZE;
    // without it the packet may be fragmented.
    const int discovery = (flags & IpFlagDontFragment) ? (v6 ? IPV6_PMTUDISC_DO : IP_PMTUDISC_DO)
                                                       : (v6 ? IPV6_PMTUDISC_DONT : IP_PMTUDISC_DONT);
    if (timeToLive != m_appliedTtl) {
        if (v6)
            ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &timeToLive, sizeof timeToLive);
        else
            ::setsockopt(m_fd, IPPROTO_IP, IP_TTL, &timeToLive, sizeof timeToLive);
        m_appliedTtl = timeToLive;
    }
    if (discovery != m_appliedDiscovery) {
        if (v6)
            ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_MTU_DISCOVER, &discovery, sizeof discovery);
        else
            ::setsockopt(m_fd, IPPROTO_IP, IP_MTU_DISCOVER, &discovery, sizeof discovery);
        m_appliedDiscovery = discovery;
    }
}

// Reads one packet, or one error queue entry, with its control data. False means that nothing was
// read, and received then holds no usable packet.
bool IcmpSocket::receive(Received &received, bool errorQueue)
{
    received.data.resize(MaxPacket);   // keeps its capacity from one read to the next
    received.ttl = 0;
    received.icmpError = false;
    sockaddr_storage from{};
    // The control macros read cmsghdr structures straight out of this buffer, so it needs their
    // alignment.
    alignas(cmsghdr) char control[512];
    iovec io{received.data.data(), size_t(received.data.size())};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length = ::recvmsg(m_fd, &message, MSG_DONTWAIT | (errorQueue ? MSG_ERRQUEUE : 0));
    if (length < 0)
        return false;
    // The time is taken before any parsing, so that work does not add to the round trip.
    received.at = Clock::now();
    received.data.resize(int(length));
    if (from.ss_family == AF_INET6)
        std::memcpy(received.from6.data(), &reinterpret_cast<const sockaddr_in6 &>(from).sin6_addr,
                    received.from6.size());
    else
        received.from = reinterpret_cast<const sockaddr_in &>(from).sin_addr.s_addr;
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        const bool v4 = c->cmsg_level == IPPROTO_IP;
        // Option numbers have a meaning only within their level, so the level is settled before
        // the type is compared.
        if (!v4 && c->cmsg_level != IPPROTO_IPV6)
            continue;
        if (v4 ? c->cmsg_type == IP_TTL : c->cmsg_type == IPV6_HOPLIMIT) {
            std::memcpy(&received.ttl, CMSG_DATA(c), sizeof received.ttl);
        } else if (v4 ? c->cmsg_type == IP_RECVERR : c->cmsg_type == IPV6_RECVERR) {
            sock_extended_err error;
            std::memcpy(&error, CMSG_DATA(c), sizeof error);
            // The error queue also carries errors raised by the local host. Those leave icmpError
            // false, and readAnswer passes over them.
            if (error.ee_origin != (v4 ? SO_EE_ORIGIN_ICMP : SO_EE_ORIGIN_ICMP6))
                continue;
            received.icmpError = true;
            received.type = error.ee_type;
            received.code = error.ee_code;
            if (v4) {
                sockaddr_in offender;
                // The address of the host that reported the error follows directly behind the
                // fixed error structure.
                std::memcpy(&offender, CMSG_DATA(c) + sizeof error, sizeof offender);
                received.offender = offender.sin_addr.s_addr;
            }
        }
    }
    return true;
}

short IcmpSocket::pendingEvents() const
{
    // The zero time-out makes this a look without waiting. POLLERR is reported without being asked
    // for, so POLLIN is enough here.
    pollfd watch{m_fd, POLLIN, 0};
    return ::poll(&watch, 1, 0) > 0 ? watch.revents : 0;
}

// Gives just a candidate. Raw IPv4 packets still carry their IP header and need their own
// function; ICMPv6 messages arrive without one on both kinds of socket.
std::optional<quint16> IcmpSocket::sequenceOf(const Received &received) const
{
    if (m_family == Family::V6)
        return Icmp6Packet::sequence(received.data);
    return m_kind == Icmp::SocketKind::Raw ? IcmpPacket::rawSequence(received.data)
                                           : IcmpPacket::datagramSequence(received.data);
}

// Joins the IPv6 address with the id and sequence that both families keep in sent.key. The scope
// id is left out, so the match is made on address bytes alone.
static Icmp6Packet::EchoKey key6(const IcmpSocket::Sent &sent)
{
    return {sent.target6.bytes, sent.key.id, sent.key.seq};
}

IcmpPacket::Answer IcmpSocket::judgeQueuedError(const Received &received, const Sent &sent) const
{
    if (m_family == Family::V6)
        return Icmp6Packet::fromErrorQueue(received.type, received.code, received.from6, received.data, key6(sent));
    return IcmpPacket::fromErrorQueue(received.type, received.code, received.offender, received.from, received.data,
                                      sent.key);
}

// A raw socket gets the errors about our requests among its packets, a datagram socket only
// replies (its errors wait on the error queue).
IcmpPacket::Answer IcmpSocket::judgeMessage(const Received &received, const Sent &sent) const
{
    const bool raw = m_kind == Icmp::SocketKind::Raw;
    if (m_family == Family::V6)
        return Icmp6Packet::fromMessage(received.data, received.from6, key6(sent), raw);
    return raw ? IcmpPacket::fromRawPacket(received.data, sent.key)
               : IcmpPacket::fromDatagram(received.data, received.from, sent.key);
}

// Reads until one packet answers a known request, the queues are empty or the budget is spent. It
// stops right at the match, because outcomeOf still needs the time and TTL of that packet in
// received.
IcmpPacket::Answer IcmpSocket::readAnswer(const Lookup &lookup, Received &received, const Sent **matched)
{
    IcmpPacket::Answer answer;
    const short events = pendingEvents();
    // Shared by both loops. Ten queued errors without a match, plus the read that finds the queue
    // empty, use 11 of 32 and leave 21 for ordinary packets.
    int budget = MaxBatch;
    // Looks a packet up by its sequence number and matches it in full against that request.
    const auto match = [&](std::optional<quint16> seq, const auto &judge) {
        // A packet without a readable sequence number, or with one the caller no longer knows, is
        // dropped here.
        const Sent *sent = seq ? lookup(*seq) : nullptr;
        if (!sent)
            return;
        answer = judge(*sent);
        // Set together with a usable answer, so collectAny may dereference it whenever the kind is
        // not Unrelated.
        if (answer.kind != IcmpPacket::Answer::Unrelated)
            *matched = sent;
    };
    // Whatever is queued is read through: late replies and duplicates of earlier echoes, and on a
    // raw socket the host's other ICMP traffic, are skipped on the way to our answer.
    if ((events & POLLERR) && m_kind == Icmp::SocketKind::Datagram) {
        while (answer.kind == IcmpPacket::Answer::Unrelated && budget-- > 0 && receive(received, true)) {
            if (received.icmpError)
                match(IcmpPacket::requestSequence(received.data),
                      [&](const Sent &sent) { return judgeQueuedError(received, sent); });
        }
    }
    while (answer.kind == IcmpPacket::Answer::Unrelated && budget-- > 0 && receive(received, false))
        match(sequenceOf(received), [&](const Sent &sent) { return judgeMessage(received, sent); });
    return answer;
}

// Must run before the next receive(), as it takes arrival time and TTL from the shared buffer.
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
    // The TTL from the control data wins; otherwise the one fromRawPacket read from the IP header
    // is used. For IPv6 the second is 0.
    outcome.reply.Ttl = quint8(received.ttl ? received.ttl : answer.ttl);
    return outcome;
}

IcmpSocket::Outcome IcmpSocket::timedOut()
{
    Outcome outcome;
    outcome.code = TimedOut;
    return outcome;
}

// An Outcome comes back only for a failure on the spot; nullopt means that the request is out and
// sent describes it. The caller has to keep sent where its Lookup can find it.
std::optional<IcmpSocket::Outcome> IcmpSocket::send(const EchoTarget &target, const QByteArray &data, int ttl,
                                                    int flags, int timeoutMs, Sent &sent)
{
    Outcome failed;
    if (m_fd < 0) {
        failed.code = GeneralFailure;
        return failed;
    }
    applyOptions(ttl, flags);
    // The sequence number goes up before use, so the first is 1, and it wraps from 65535 to 0. A
    // failed send uses one up as well.
    sent.key = IcmpPacket::EchoKey{target.v4, m_id, ++m_seq};
    sent.target6 = target.v6.value_or(Ipv6::Address{});
    const QByteArray packet = m_family == Family::V6 ? Icmp6Packet::echoRequest(sent.key.id, sent.key.seq, data)
                                                     : IcmpPacket::echoRequest(sent.key.id, sent.key.seq, data);
    // Large enough for either family; toLength tells the kernel which address structure is in it.
    sockaddr_storage to{};
    socklen_t toLength = 0;
    if (m_family == Family::V6) {
        auto &in6 = reinterpret_cast<sockaddr_in6 &>(to);
        in6.sin6_family = AF_INET6;
        std::memcpy(&in6.sin6_addr, sent.target6.bytes.data(), sent.target6.bytes.size());
        // A link-local address is unique only on its link, so the scope id has to name the
        // interface.
        in6.sin6_scope_id = sent.target6.scopeId;
        toLength = sizeof in6;
    } else {
        auto &in = reinterpret_cast<sockaddr_in &>(to);
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = target.v4;
        toLength = sizeof in;
    }

    // Taken before sendto, so an answer cannot seem to arrive before its request left. A negative
    // time-out counts as 0, which makes the deadline equal to the send time.
    sent.at = Clock::now();
    sent.deadline = sent.at + std::chrono::milliseconds(std::max(timeoutMs, 0));
    if (::sendto(m_fd, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<sockaddr *>(&to), toLength) < 0) {
        failed.code = statusForSendError(errno);
        return failed;
    }
    return std::nullopt;
}

// Returns at most one answer per call, so a caller with several echoes under way calls it again
// for the rest. The sent pointer in the result is the one lookup returned and stays the caller's.
std::optional<IcmpSocket::Answered> IcmpSocket::collectAny(const Lookup &lookup)
{
    const Sent *matched = nullptr;
    const IcmpPacket::Answer answer = readAnswer(lookup, *m_received, &matched);
    if (answer.kind == IcmpPacket::Answer::Unrelated)
        return std::nullopt;
    return Answered{matched, outcomeOf(answer, *matched)};
}
