/*
 * Builds ICMPv4 echo requests with their checksum and matches received bytes against the echo
 * being waited for. Raw packets and datagram messages both end up in the local fromMessage, which
 * takes the offset where the ICMP part starts; errors from the error queue are matched separately
 * because their type and code come from outside the bytes. The sequence functions find a candidate
 * request without matching it in full. Nothing is kept between calls, and lengths are checked
 * before the fields behind them are read.
 */
#include "monitor/echo/icmppacket.h"

#include "monitor/echo/packetbytes.h"

#include <QtEndian>

namespace IcmpPacket {

namespace {

constexpr int HeaderSize = 8;
constexpr int MinIpHeader = 20;
constexpr quint8 ProtocolIcmp = 1;

using PacketBytes::byteAt;
using PacketBytes::word;

// The caller must have checked that four bytes are there. Copying avoids an unaligned read, and
// the unchanged byte order lets the result be compared directly with EchoKey::target.
quint32 address(const QByteArray &data, int offset)
{
    quint32 value;
    memcpy(&value, data.constData() + offset, sizeof value);   // stays in network order
    return value;
}

// Length of the IPv4 header that starts at offset, 0 when there is none.
int ipHeaderLength(const QByteArray &data, int offset)
{
    if (data.size() < offset + MinIpHeader || (byteAt(data, offset) >> 4) != 4)
        return 0;
    // The low four bits count 32-bit words: a first byte of 0x45 gives 5 * 4 = 20 bytes, 0x46
    // gives 24, so options are covered.
    const int length = (byteAt(data, offset) & 0x0F) * 4;
    // A length field below the 20-byte minimum, or one that points past the data, counts as no
    // header.
    return length >= MinIpHeader && data.size() >= offset + length ? length : 0;
}

// Our echo request, at offset of data, as it came back inside an error.
bool isOurRequest(const QByteArray &data, int offset, const EchoKey &key)
{
    return data.size() >= offset + HeaderSize && byteAt(data, offset) == EchoRequest && word(data, offset + 4) == key.id
        && word(data, offset + 6) == key.seq;
}

// The ICMP message at offset, from the host `from`, delivered without an IP header of its own.
Answer fromMessage(const QByteArray &data, int offset, quint32 from, const EchoKey &key)
{
    Answer answer;
    if (data.size() < offset + HeaderSize)
        return answer;
    const quint8 type = byteAt(data, offset);
    if (type == EchoReply) {
        if (from == key.target && word(data, offset + 4) == key.id && word(data, offset + 6) == key.seq) {
            answer.kind = Answer::Reply;
            answer.from = from;
            answer.dataSize = quint16(data.size() - offset - HeaderSize);
        }
        return answer;
    }
    const quint32 status = statusFor(type, byteAt(data, offset + 1));
    const int inner = offset + HeaderSize;
    const int innerIp = ipHeaderLength(data, inner);
    // The innerIp test must stay ahead of the reads: it is what guarantees that the quoted
    // protocol (byte 9) and destination (bytes 16 to 19) exist. The destination is compared, not
    // the sender, since a router on the way may have sent the error.
    if (status == 0 || innerIp == 0 || byteAt(data, inner + 9) != ProtocolIcmp
        || address(data, inner + 16) != key.target || !isOurRequest(data, inner + innerIp, key))
        return answer;
    answer.kind = Answer::Error;
    answer.from = from;
    answer.status = status;
    return answer;
}

std::optional<quint16> messageSequence(const QByteArray &data, int offset)
{
    if (data.size() < offset + HeaderSize)
        return std::nullopt;
    if (byteAt(data, offset) == EchoReply)
        return word(data, offset + 6);
    const int inner = offset + HeaderSize;
    const int innerIp = ipHeaderLength(data, inner);
    // With a 20-byte quoted header an error needs 8 + 20 + 8 = 36 bytes, and the sequence number
    // is at byte 34.
    if (innerIp == 0 || data.size() < inner + innerIp + HeaderSize)
        return std::nullopt;
    return word(data, inner + innerIp + 6);
}

}   // namespace

std::optional<quint16> rawSequence(const QByteArray &packet)
{
    const int ipLength = ipHeaderLength(packet, 0);
    return ipLength == 0 ? std::nullopt : messageSequence(packet, ipLength);
}

std::optional<quint16> datagramSequence(const QByteArray &message)
{
    return messageSequence(message, 0);
}

std::optional<quint16> requestSequence(const QByteArray &request)
{
    // The request here starts at its own ICMP header, so no IP header is skipped.
    return request.size() < HeaderSize ? std::nullopt : std::optional<quint16>(word(request, 6));
}

quint16 checksum(const QByteArray &data)
{
    quint32 sum = 0;
    // Clearing the lowest bit leaves the part made of whole 16-bit words: 5 bytes give 4.
    const int even = data.size() & ~1;
    for (int i = 0; i < even; i += 2)
        sum += word(data, i);
    // An odd last byte is the high half of a word whose low half is zero.
    if (data.size() & 1)
        sum += quint32(byteAt(data, even)) << 8;
    // Carries are added back until the sum fits 16 bits. One round may not do: 0x1FFFF becomes
    // 0x10000, and only the second round gives 0x0001.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

QByteArray echoRequest(quint16 id, quint16 seq, const QByteArray &data)
{
    QByteArray packet(HeaderSize, '\0');
    packet[0] = char(EchoRequest);
    qToBigEndian(id, packet.data() + 4);
    qToBigEndian(seq, packet.data() + 6);
    packet += data;
    // This must come last: the checksum covers the data too, and its own field has to be zero
    // while it is computed. With id 1, sequence 2 and no data the words add up to 0x0803, so
    // 0xF7FC is stored.
    qToBigEndian(checksum(packet), packet.data() + 2);
    return packet;
}

quint32 statusFor(quint8 type, quint8 code)
{
    constexpr quint32 NetUnreachable = 11002, HostUnreachable = 11003, ProtocolUnreachable = 11004,
                      PortUnreachable = 11005, PacketTooBig = 11009, BadRoute = 11012, TtlExpiredTransit = 11013,
                      TtlExpiredReassembly = 11014, ParamProblem = 11015, Quench = 11016;
    switch (type) {
    case DestinationUnreachable:
        switch (code) {
        case 0:
        case 6:
        case 9:
        case 11:
            return NetUnreachable;
        case 2:
            return ProtocolUnreachable;
        case 3:
            return PortUnreachable;
        // Code 4 means fragmentation was needed but forbidden, which ICMPv6 reports as a message
        // type of its own.
        case 4:
            return PacketTooBig;
        case 5:
            return BadRoute;
        default:
            return HostUnreachable;
        }
    case TimeExceeded:
        return code == 1 ? TtlExpiredReassembly : TtlExpiredTransit;
    case ParameterProblem:
        return ParamProblem;
    case SourceQuench:
        return Quench;
    default:
        return 0;
    }
}

Answer fromRawPacket(const QByteArray &packet, const EchoKey &key)
{
    const int ipLength = ipHeaderLength(packet, 0);
    if (ipLength == 0 || byteAt(packet, 9) != ProtocolIcmp)
        return {};
    // The ICMP part starts behind the outer header, whose bytes 12 to 15 hold the sender.
    Answer answer = fromMessage(packet, ipLength, address(packet, 12), key);
    // The TTL is taken from the outer header, so for an error it is that of the router's packet
    // and not of the quoted request.
    if (answer.kind != Answer::Unrelated)
        answer.ttl = byteAt(packet, 8);
    return answer;
}

Answer fromDatagram(const QByteArray &message, quint32 from, const EchoKey &key)
{
    Answer answer = fromMessage(message, 0, from, key);
    return answer.kind == Answer::Reply ? answer : Answer{};   // errors arrive on the error queue
}

Answer fromErrorQueue(quint8 type, quint8 code, quint32 offender, quint32 destination, const QByteArray &request,
                      const EchoKey &key)
{
    Answer answer;
    const quint32 status = statusFor(type, code);
    if (status == 0 || destination != key.target || !isOurRequest(request, 0, key))
        return answer;
    answer.kind = Answer::Error;
    // The answer names the host that reported the error, while the match above was made on where
    // the request went.
    answer.from = offender;
    answer.status = status;
    return answer;
}

}   // namespace IcmpPacket
