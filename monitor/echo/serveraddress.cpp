#include "monitor/echo/serveraddress.h"

#include "monitor/echo/ipv4.h"
#include "monitor/echo/ipv6.h"

#include <QRegularExpression>

namespace ServerAddress {

namespace {

// A dotted IPv4 address in any form the resolver takes, or a host name. Nothing may follow
// the address: the resolver stops at a blank and takes "10.0.0.1 x" for 10.0.0.1.
bool isV4OrName(const QString &text)
{
    static const QRegularExpression blank(QStringLiteral("\\s"));
    if (text.contains(blank))
        return false;
    static const QRegularExpression hostName(
        QStringLiteral("^(?=.{1,253}\\.?$)([A-Za-z0-9_](?:[A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?)"
                       "(?:\\.[A-Za-z0-9_](?:[A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?)*\\.?$"));
    if (Ipv4::fromText(text))
        return true;
    static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9.]+$"));
    if (text.contains(digitsAndDots))
        return false;   // looks like an address but is none, e.g. 10.0.0.300
    return text.contains(hostName);
}

}   // namespace

QString problem(const QString &text, bool ipv6)
{
    const QString address = text.trimmed();
    if (address.isEmpty() || isV4OrName(address) || (ipv6 && Ipv6::fromText(address)))
        return {};
    if (!ipv6)
        return QStringLiteral("IP: „%1“ nie je adresa IPv4 ani názov počítača").arg(address);
    const QString refusal = Ipv6::refusal(address);
    return refusal.isEmpty() ? QStringLiteral("IP: „%1“ nie je adresa IPv4, IPv6 ani názov počítača").arg(address)
                             : QStringLiteral("IP: ") + refusal;
}

}   // namespace ServerAddress
