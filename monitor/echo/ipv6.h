#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

// IPv6 addresses as the system's resolver sees them, and where an echo goes.
namespace Ipv6 {

struct Address
{
    std::array<quint8, 16> bytes{};
    quint32 scopeId = 0;   // the interface of a link-local address; 0 for none

    bool operator==(const Address &other) const = default;
    bool isLinkLocal() const { return bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80; }
    // ::ffff:a.b.c.d: an IPv4 address written the IPv6 way.
    bool isV4Mapped() const;
    quint32 mappedV4() const;   // network byte order
};

// A numeric IPv6 text; a link-local one needs its zone ("fe80::1%eth0") naming an interface
// this machine has. None for anything else, names included.
std::optional<Address> fromText(const QString &text);
// The shortest text of an address, its zone by the interface's name.
QString toText(const Address &address);

// Why a text is refused as an IPv6 address of a server; empty when it is none or is fine.
QString refusal(const QString &text);

}   // namespace Ipv6

// Where one echo goes: an IPv4 address (network byte order) or an IPv6 one.
struct EchoTarget
{
    quint32 v4 = 0;
    std::optional<Ipv6::Address> v6;

    bool isV6() const { return v6.has_value(); }
    QString text() const;
};
