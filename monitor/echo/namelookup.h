#pragma once

#include "monitor/echo/ipv4.h"
#include "monitor/echo/ipv6.h"

#include <QList>
#include <QString>

#include <optional>

class QHostAddress;

// Where a server's text leads once IPv6 is on: an address of either family. With IPv6 off
// nothing here is used, and names lead to IPv4 addresses only, as ever.
namespace NameLookup {

// An IPv6 literal as an echo target; an IPv4-mapped one is its IPv4 address.
std::optional<EchoTarget> numericV6(const QString &text);

// Blocking look-up of a name's first address of either family, in the order the system gives
// (RFC 6724 as getaddrinfo sorts). An IPv6 one goes to *v6, an IPv4 one to the entry's address.
Ipv4::HostEntry lookupEither(const QString &name, std::optional<Ipv6::Address> *v6);

// The text of the address a look-up leads to: the first IPv4 one when ipv6 is off, else the
// first of either family. Empty when there is none.
QString firstAddress(const QList<QHostAddress> &addresses, bool ipv6);

}   // namespace NameLookup
