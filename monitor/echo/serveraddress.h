#pragma once

#include <QString>

// What a server's entry may hold as its address, one rule for every way in: the page, the
// import of a list and the look-up button. The walk can use every entry this accepts.
namespace ServerAddress {

// Empty when text is an IPv4 address, a host name or (with IPv6 servers allowed) an IPv6
// address the walk can reach; otherwise why not, in Slovak, beginning with "IP: ". An empty
// text is no address and is left to the rules of the record.
QString problem(const QString &text, bool ipv6);

}   // namespace ServerAddress
