#pragma once

#include "monitor/echo/icmppacket.h"
#include "monitor/echo/ipv6.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// ICMPv6 messages on the wire: our echo request and what comes back. Both kinds of ICMPv6
// socket deliver the message without its IPv6 header, and the kernel fills in the checksum.
namespace Icmp6Packet {

using Bytes = std::array<quint8, 16>;

struct EchoKey
{
    Bytes target{};
    quint16 id = 0;   // ours on a raw socket, the kernel's on a datagram socket
    quint16 seq = 0;
};

enum Type : quint8 {
    DestinationUnreachable = 1,
    PacketTooBig = 2,
    TimeExceeded = 3,
    ParameterProblem = 4,
    EchoRequest = 128,
    EchoReply = 129,
};

QByteArray echoRequest(quint16 id, quint16 seq, const QByteArray &data);

// The IP status code of an ICMPv6 error, the same code its IPv4 counterpart gets; 0 for
// messages that report no failure.
quint32 statusFor(quint8 type, quint8 code);

// The sequence number of the echo request a message may be about: a reply's own, or that of
// the request an error quotes.
std::optional<quint16> sequence(const QByteArray &message);

// A message from `from`: our reply, or (raw socket) an error quoting our request. The answer's
// `from` stays 0: the v6 sender is `from` itself.
IcmpPacket::Answer fromMessage(const QByteArray &message, const Bytes &from, const EchoKey &key, bool errorsToo);

// An error from a datagram socket's error queue: its type and code, where our request went and
// the request as it came back.
IcmpPacket::Answer fromErrorQueue(quint8 type, quint8 code, const Bytes &destination, const QByteArray &request,
                                  const EchoKey &key);

}   // namespace Icmp6Packet
