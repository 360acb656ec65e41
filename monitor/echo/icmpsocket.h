#pragma once

#include "monitor/echo/icmp.h"
#include "monitor/echo/icmppacket.h"
#include "monitor/echo/ipv6.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The one ICMP socket of an ICMP part: a datagram ("ping") socket where net.ipv4.ping_group_range
// lets us have one, else a raw socket (CAP_NET_RAW), else none at all. The same for ICMPv6: the
// ping group and the capability govern both families.
class IcmpSocket
{
public:
    enum class Family {
        V4,
        V6
    };

    struct Outcome
    {
        int replies = 0;
        quint32 code = 0;   // IP status code: 0, the status of an error answer, 11010 time-out, ...
        EchoReply reply;
    };

    explicit IcmpSocket(Family family = Family::V4);
    ~IcmpSocket();
    IcmpSocket(const IcmpSocket &) = delete;
    IcmpSocket &operator=(const IcmpSocket &) = delete;

    Icmp::SocketKind kind() const { return m_kind; }
    QString problem() const { return m_problem; }
    Family family() const { return m_family; }

    using Clock = std::chrono::steady_clock;

    // An echo request on its way: what its answer must match, and how long it is waited for.
    struct Sent
    {
        IcmpPacket::EchoKey key;   // the target of an IPv4 echo, id and sequence of both
        Ipv6::Address target6;   // the target of an IPv6 echo
        Clock::time_point at;
        Clock::time_point deadline;
    };

    // Sends one echo request to target, of this socket's family: the outcome at once only when
    // the request could not leave; otherwise sent says what its answer must match and its
    // deadline, and collectAny() picks the answer up once the socket is readable.
    std::optional<Outcome> send(const EchoTarget &target, const QByteArray &data, int ttl, int flags, int timeoutMs,
                                Sent &sent);

    // For many echoes under way on this socket at once: which request a sequence number belongs
    // to (nullptr: none of ours any more).
    using Lookup = std::function<const Sent *(quint16 seq)>;
    struct Answered
    {
        const Sent *sent = nullptr;
        Outcome outcome;
    };
    // Reads what is queued up to the first answer to one of them; nullopt when none came in the
    // packets read (there may be more, and the socket stays readable then).
    std::optional<Answered> collectAny(const Lookup &lookup);
    // The outcome of an echo whose time is up without an answer.
    static Outcome timedOut();
    int descriptor() const { return m_fd; }

private:
    bool open(int type);
    bool open6(int type);
    void applyOptions(int ttl, int flags);
    struct Received;
    bool receive(Received &received, bool errorQueue);
    short pendingEvents() const;
    std::optional<quint16> sequenceOf(const Received &received) const;
    IcmpPacket::Answer judgeQueuedError(const Received &received, const Sent &sent) const;
    IcmpPacket::Answer judgeMessage(const Received &received, const Sent &sent) const;
    IcmpPacket::Answer readAnswer(const Lookup &lookup, Received &received, const Sent **matched);
    Outcome outcomeOf(const IcmpPacket::Answer &answer, const Sent &sent) const;

    Family m_family;
    int m_fd = -1;
    Icmp::SocketKind m_kind = Icmp::SocketKind::None;
    QString m_problem;
    quint16 m_id = 0;
    quint16 m_seq = 0;
    std::unique_ptr<Received> m_received;   // one read buffer for all echoes
    int m_appliedTtl = -1;
    int m_appliedDiscovery = -1;
};
