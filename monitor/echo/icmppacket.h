#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// ICMP messages on the wire: building our echo request and reading what comes back.
// No system calls here, so every way a packet can look is testable with plain bytes.
namespace IcmpPacket {

// Which echo we are waiting for. Addresses are in network byte order.
struct EchoKey
{
    quint32 target = 0;
    quint16 id = 0;   // identifier: ours on a raw socket, the kernel's on a datagram socket
    quint16 seq = 0;
};

// What a received packet means for the echo we wait for.
struct Answer
{
    enum Kind {
        Unrelated,
        Reply,
        Error
    };
    Kind kind = Unrelated;
    quint32 from = 0;   // who answered (the target, or the router that reported an error)
    quint32 status = 0;   // IP status code of an Error answer
    quint16 dataSize = 0;   // echoed data bytes of a Reply
    quint8 ttl = 0;   // time-to-live of the answer when the packet shows it
};

enum Type : quint8 {
    EchoReply = 0,
    DestinationUnreachable = 3,
    SourceQuench = 4,
    EchoRequest = 8,
    TimeExceeded = 11,
    ParameterProblem = 12,
};

// Internet checksum (RFC 1071) of data.
quint16 checksum(const QByteArray &data);
// Echo request: 8-byte header with checksum, then data.
QByteArray echoRequest(quint16 id, quint16 seq, const QByteArray &data);

// IP status code for an ICMP error type and code; 0 for messages that report no failure.
quint32 statusFor(quint8 type, quint8 code);

// A whole IPv4 packet as a raw socket delivers it.
Answer fromRawPacket(const QByteArray &packet, const EchoKey &key);
// An ICMP message as a datagram socket delivers it (no IP header), sent by from.
Answer fromDatagram(const QByteArray &message, quint32 from, const EchoKey &key);
// An ICMP error from a datagram socket's error queue: its type and code, the router that sent
// it, where our request went and the request as it came back.
// The sequence number of the echo request a packet may be about: a reply's own, or that of the
// request an error quotes. Only a first sorting; the full match is left to the functions above.
std::optional<quint16> rawSequence(const QByteArray &packet);
std::optional<quint16> datagramSequence(const QByteArray &message);
std::optional<quint16> requestSequence(const QByteArray &request);

Answer fromErrorQueue(quint8 type, quint8 code, quint32 offender, quint32 destination, const QByteArray &request,
                      const EchoKey &key);

}   // namespace IcmpPacket
