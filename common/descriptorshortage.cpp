/*
 * Finds a shortage by trying: opens /dev/null up to eight times, closes what it got and names the
 * cause from the first failure.
 */
#include "common/descriptorshortage.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace DescriptorShortage {

namespace {

// A check or a start takes a few descriptors at once (a socket, a pipe pair, a certificate).
constexpr int Headroom = 8;

QString limitText()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return QStringLiteral("monitoru došli popisovače súborov");
    return QStringLiteral("monitoru došli popisovače súborov (najviac %1)").arg(qulonglong(limit.rlim_cur));
}

}   // namespace

QString cause()
{
    std::array<int, Headroom> opened{};
    // With -1 in the unused slots the closing loop skips them; the zeros from the initializer
    // would make it close descriptor 0.
    opened.fill(-1);
    int error = 0;
    for (int &descriptor : opened) {
        descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) {
            // Kept aside because the close calls below may change errno.
            error = errno;
            break;
        }
    }
    for (const int descriptor : opened)
        if (descriptor >= 0)
            ::close(descriptor);
    if (error == EMFILE)
        return limitText();
    if (error == ENFILE)
        return QStringLiteral("systému došli popisovače súborov");
    return {};
}

}   // namespace DescriptorShortage
