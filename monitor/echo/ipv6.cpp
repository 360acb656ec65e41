/*
 * Reads IPv6 texts with their zones, writes them back and words the reason when one cannot be
 * used. fromText and refusal both rest on parse, which asks the resolver first and withNamedZone
 * second. They apply the same link-local rule, so a numeric text that fromText turns down gets a
 * message from refusal. A text that is no IPv6 number gets none, which leaves it free to be a host
 * name.
 */
#include "monitor/echo/ipv6.h"

#include "monitor/echo/ipv4.h"

#include <cstring>

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace Ipv6 {

bool Address::isV4Mapped() const
{
    static constexpr std::array<quint8, 12> prefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

quint32 Address::mappedV4() const
{
    quint32 v4;
    std::memcpy(&v4, bytes.data() + 12, sizeof v4);
    return v4;
}

namespace {

// The resolver takes an interface's name as the zone of a link-local address only, and only a
// number with any other: the name of an interface this machine has is as good.
std::optional<Address> withNamedZone(const QString &text)
{
    const qsizetype percent = text.indexOf(QLatin1Char('%'));
    if (percent < 0)
        return std::nullopt;
    Address address;
    in6_addr bytes{};
    if (::inet_pton(AF_INET6, text.left(percent).toUtf8().constData(), &bytes) != 1)
        return std::nullopt;
    // if_nametoindex answers 0 for a name no interface has, so 0 can stand for failure here.
    address.scopeId = ::if_nametoindex(text.mid(percent + 1).toLocal8Bit().constData());
    if (address.scopeId == 0)
        return std::nullopt;
    std::memcpy(address.bytes.data(), &bytes, address.bytes.size());
    return address;
}

// The address and zone the resolver reads from a numeric text; it knows the interfaces' names.
std::optional<Address> parse(const QString &text)
{
    if (!text.contains(QLatin1Char(':')))
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    // AI_NUMERICHOST keeps this from ever asking a name server, so parsing does not wait for the
    // network.
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_RAW;
    addrinfo *found = nullptr;
    if (::getaddrinfo(text.toUtf8().constData(), nullptr, &hints, &found) != 0 || found == nullptr)
        return withNamedZone(text);
    const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(found->ai_addr);
    Address address;
    std::memcpy(address.bytes.data(), &in6->sin6_addr, address.bytes.size());
    address.scopeId = in6->sin6_scope_id;
    ::freeaddrinfo(found);
    return address;
}

// Tells a bad zone from a text that is no address: "fe80::1%nic9" passes here even if no interface
// is called nic9.
bool numericWithoutZone(const QString &text)
{
    in6_addr bytes{};
    return ::inet_pton(AF_INET6, text.section(QLatin1Char('%'), 0, 0).toUtf8().constData(), &bytes) == 1;
}

}   // namespace

std::optional<Address> fromText(const QString &text)
{
    std::optional<Address> address = parse(text);
    if (address && address->isLinkLocal() && address->scopeId == 0)
        return std::nullopt;   // nobody knows which link to send it on
    return address;
}

QString toText(const Address &address)
{
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, address.bytes.data(), text, sizeof text);
    QString result = QString::fromLatin1(text);
    // An index without an interface name is written as the number, so the zone is not lost from
    // the text.
    if (address.scopeId != 0) {
        char name[IF_NAMESIZE] = {};
        result += QLatin1Char('%')
            + (::if_indextoname(address.scopeId, name) ? QString::fromLocal8Bit(name)
                                                       : QString::number(address.scopeId));
    }
    return result;
}

// Three outcomes: "server" gives an empty text, "fe80::1%nic9" with no such interface the zone
// message, and plain "fe80::1" the one asking for an interface.
QString refusal(const QString &text)
{
    if (!numericWithoutZone(text))
        return {};
    const std::optional<Address> address = parse(text);
    if (!address)
        return QStringLiteral("Adresa '%1' má zónu, ktorú tento počítač nepozná: za % musí byť meno jeho sieťového "
                              "rozhrania (napr. fe80::1%eth0).")
            .arg(text);
    if (address->isLinkLocal() && address->scopeId == 0)
        return QStringLiteral("Adresa '%1' je lokálna pre linku: napíšte za ňu aj rozhranie, cez ktoré sa k nej ide "
                              "(napr. %1%eth0).")
            .arg(text);
    return {};
}

}   // namespace Ipv6

// A set v6 decides; v4 is read only without it.
QString EchoTarget::text() const
{
    return v6 ? Ipv6::toText(*v6) : Ipv4::toText(v4);
}
