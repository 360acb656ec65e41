/*
 * Leads a literal, a name or a finished Qt look-up to one address of either family. All three ways
 * pass an IPv6 address through targetOf, so an IPv4-mapped one comes out as plain IPv4 whichever
 * way it came. In an EchoTarget made here v4 is 0 whenever v6 is set.
 */
#include "monitor/echo/namelookup.h"

#include <QHostAddress>

#include <cstring>

#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace NameLookup {

namespace {

EchoTarget targetOf(const Ipv6::Address &address)
{
    if (address.isV4Mapped())
        return {address.mappedV4(), std::nullopt};
    return {0, address};
}

}   // namespace

std::optional<EchoTarget> numericV6(const QString &text)
{
    const std::optional<Ipv6::Address> address = Ipv6::fromText(text);
    if (!address)
        return std::nullopt;
    return targetOf(*address);
}

Ipv4::HostEntry lookupEither(const QString &name, std::optional<Ipv6::Address> *v6)
{
    // Cleared first, so that a failed look-up leaves no address of an earlier call behind.
    v6->reset();
    Ipv4::HostEntry entry;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_RAW;
    // AI_ADDRCONFIG leaves out a family for which this machine has no address configured.
    hints.ai_flags = AI_CANONNAME | AI_ADDRCONFIG;
    addrinfo *found = nullptr;
    const int rc = ::getaddrinfo(name.toUtf8().constData(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        // Coarser than Ipv4::lookup: whatever is not a temporary failure counts as host not found.
        entry.error = rc == EAI_AGAIN ? quint32(Ipv4::TryAgain) : quint32(Ipv4::HostNotFound);
        return entry;
    }
    if (found->ai_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(found->ai_addr);
        Ipv6::Address address;
        std::memcpy(address.bytes.data(), &in6->sin6_addr, address.bytes.size());
        address.scopeId = in6->sin6_scope_id;
        if (address.isLinkLocal() && address.scopeId == 0) {
            ::freeaddrinfo(found);   // no link to send it on
            entry.error = Ipv4::HostNotFound;
            return entry;
        }
        // For a mapped address this fills entry.address and leaves *v6 empty; for a real IPv6 one
        // entry.address is 0.
        const EchoTarget target = targetOf(address);
        entry.address = target.v4;
        *v6 = target.v6;
    } else {
        entry.address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
    }
    entry.officialName = found->ai_canonname ? QString::fromUtf8(found->ai_canonname) : name;
    ::freeaddrinfo(found);
    return entry;
}

QString firstAddress(const QList<QHostAddress> &addresses, bool ipv6)
{
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
        if (!ipv6 || address.protocol() != QAbstractSocket::IPv6Protocol)
            continue;
        Ipv6::Address v6;
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(v6.bytes.data(), bytes.c, v6.bytes.size());
        const QString zone = address.scopeId();
        bool numeric = false;
        // Qt gives the zone as text: "3" is taken as index 3, "eth0" is looked up by name, and an
        // empty one leaves 0.
        v6.scopeId = zone.toUInt(&numeric);
        if (!numeric && !zone.isEmpty())
            v6.scopeId = ::if_nametoindex(zone.toLocal8Bit().constData());
        return targetOf(v6).text();
    }
    return {};
}

}   // namespace NameLookup
