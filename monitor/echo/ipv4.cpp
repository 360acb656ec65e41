/*
 * Turns IPv4 texts and host names into 32-bit addresses and back through the system's resolver
 * calls, keeping the value in network byte order all the way, so what fromText or lookup yields
 * goes into toText without a swap.
 */
#include "monitor/echo/ipv4.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace Ipv4 {

std::optional<quint32> fromText(const QString &text)
{
    in_addr address{};
    if (::inet_aton(text.toUtf8().constData(), &address) == 0)
        return std::nullopt;
    return address.s_addr;
}

QString toText(quint32 address)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr in{};
    in.s_addr = address;
    ::inet_ntop(AF_INET, &in, text, sizeof text);
    return QString::fromLatin1(text);
}

// Codes outside the two named groups end as NoRecovery. The guarded cases are left out where the C
// library does not define them.
static quint32 lookupCode(int gaiError)
{
    switch (gaiError) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return HostNotFound;
    case EAI_AGAIN:
        return TryAgain;
    default:
        return NoRecovery;
    }
}

HostEntry lookup(const QString &name)
{
    HostEntry entry;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_RAW;
    hints.ai_flags = AI_CANONNAME;
    addrinfo *found = nullptr;
    const int rc = ::getaddrinfo(name.toUtf8().constData(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        entry.error = rc != 0 ? lookupCode(rc) : quint32(NoData);
        return entry;
    }
    // Address and name are copied out before freeaddrinfo releases the list they lie in.
    entry.address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
    entry.officialName = found->ai_canonname ? QString::fromUtf8(found->ai_canonname) : name;
    ::freeaddrinfo(found);
    return entry;
}

}   // namespace Ipv4
