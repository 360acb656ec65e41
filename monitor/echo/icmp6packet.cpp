/*
 * Builds ICMPv6 echo requests and decides whether an incoming message or a queued error belongs to
 * one given request. The functions keep no state and work on bytes alone. fromMessage accepts a
 * reply by sender, id and sequence, and an error by the request packet it quotes; fromErrorQueue
 * gets type, code and request separately and checks them against the same key. sequence is a
 * cheaper first step that finds a candidate, which still has to pass one of those two.
 */
#include "monitor/echo/icmp6packet.h"

#include "monitor/echo/packetbytes.h"

#include <QtEndian>

#include <cstring>

namespace Icmp6Packet {

namespace {

constexpr int HeaderSize = 8;
constexpr int Ipv6HeaderSize = 40;
constexpr quint8 NextHeaderIcmpv6 = 58;

using PacketBytes::byteAt;
using PacketBytes::word;

bool isOurRequest(const QByteArray &data, int offset, const EchoKey &key)
{
    // The size test comes first because the reads after it reach up to byte offset + 7.
    return data.size() >= offset + HeaderSize && byteAt(data, offset) == EchoRequest && word(data, offset + 4) == key.id
        && word(data, offset + 6) == key.seq;
}

// The IPv6 packet an error quotes went to our target, and carried our request right behind its
// header (an echo request has no extension headers of ours).
bool quotesOurRequest(const QByteArray &message, const EchoKey &key)
{
    const int inner = HeaderSize;
    // At least 8 + 40 + 8 = 56 bytes are needed: the error's header, the quoted IPv6 header and
    // the quoted echo header. The upper four bits of the first quoted byte are the IP version.
    if (message.size() < inner + Ipv6HeaderSize + HeaderSize || (byteAt(message, inner) >> 4) != 6
        || byteAt(message, inner + 6) != NextHeaderIcmpv6)
        return false;
    // The destination address starts at byte 24 of an IPv6 header, behind 8 fixed bytes and the
    // 16-byte source address.
    return std::memcmp(message.constData() + inner + 24, key.target.data(), key.target.size()) == 0
        && isOurRequest(message, inner + Ipv6HeaderSize, key);
}

}   // namespace

QByteArray echoRequest(quint16 id, quint16 seq, const QByteArray &data)
{
    QByteArray packet(HeaderSize, '\0');
    packet[0] = char(EchoRequest);
    qToBigEndian(id, packet.data() + 4);
    qToBigEndian(seq, packet.data() + 6);
    return packet + data;
}

quint32 statusFor(quint8 type, quint8 code)
{
    // TooBig is not called PacketTooBig because a local of that name would hide the message type
    // used as a case label below.
    constexpr quint32 NetUnreachable = 11002, HostUnreachable = 11003, PortUnreachable = 11005, TooBig = 11009,
                      TtlExpiredTransit = 11013, TtlExpiredReassembly = 11014, ParamProblem = 11015;
    switch (type) {
    case DestinationUnreachable:
        switch (code) {
        case 0:   // no route
        case 2:   // beyond the scope of the source address
        case 6:   // reject route
            return NetUnreachable;
        case 4:
            return PortUnreachable;
        default:   // address unreachable (neighbour discovery failed), prohibited, policy
            return HostUnreachable;
        }
    case PacketTooBig:
        return TooBig;
    case TimeExceeded:
        return code == 1 ? TtlExpiredReassembly : TtlExpiredTransit;
    case ParameterProblem:
        return ParamProblem;
    default:
        return 0;
    }
}

std::optional<quint16> sequence(const QByteArray &message)
{
    if (message.size() < HeaderSize)
        return std::nullopt;
    if (byteAt(message, 0) == EchoReply)
        return word(message, 6);
    // The quoted request starts at 8 + 40 = 48, so its sequence number is read at byte 54. Neither
    // the type nor the quoted header is checked here.
    const int request = HeaderSize + Ipv6HeaderSize;
    if (message.size() < request + HeaderSize)
        return std::nullopt;
    return word(message, request + 6);
}

IcmpPacket::Answer fromMessage(const QByteArray &message, const Bytes &from, const EchoKey &key, bool errorsToo)
{
    IcmpPacket::Answer answer;
    if (message.size() < HeaderSize)
        return answer;
    const quint8 type = byteAt(message, 0);
    if (type == EchoReply) {
        if (from == key.target && word(message, 4) == key.id && word(message, 6) == key.seq) {
            answer.kind = IcmpPacket::Answer::Reply;
            answer.dataSize = quint16(message.size() - HeaderSize);
        }
        return answer;
    }
    const quint32 status = statusFor(type, byteAt(message, 1));
    // Without errorsToo a well-formed error is passed over as Unrelated, the kind a default Answer
    // has.
    if (!errorsToo || status == 0 || !quotesOurRequest(message, key))
        return answer;
    answer.kind = IcmpPacket::Answer::Error;
    answer.status = status;
    return answer;
}

IcmpPacket::Answer fromErrorQueue(quint8 type, quint8 code, const Bytes &destination, const QByteArray &request,
                                  const EchoKey &key)
{
    IcmpPacket::Answer answer;
    const quint32 status = statusFor(type, code);
    if (status == 0 || destination != key.target || !isOurRequest(request, 0, key))
        return answer;
    answer.kind = IcmpPacket::Answer::Error;
    answer.status = status;
    return answer;
}

}   // namespace Icmp6Packet
