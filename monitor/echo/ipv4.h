#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// IPv4 addresses as the system's resolver sees them. Addresses are 32 bits in network byte order.
namespace Ipv4 {

// Codes of a failed or cancelled look-up, as the socket layer numbers them.
enum LookupCode : quint16 {
    LookupCancelled = 10004,
    HostNotFound = 11001,
    TryAgain = 11002,
    NoRecovery = 11003,
    NoData = 11004,
};

// The address of a numeric text in any form inet_aton accepts ("10.1" is 10.0.0.1); none for a name.
std::optional<quint32> fromText(const QString &text);
// Dotted text of an address.
QString toText(quint32 address);

struct HostEntry
{
    quint32 error = 0;   // 0, or the socket layer's lookup code (11001 host not found, ...)
    quint32 address = 0;   // first IPv4 address
    QString officialName;   // canonical name, or the name asked for when the resolver gives none
};

// Blocking look-up of a host's first IPv4 address.
HostEntry lookup(const QString &name);

}   // namespace Ipv4
