/*
 * Repeats pwrite until nothing is left: if 10 of 30 bytes were taken, the next call writes the
 * other 20 at offset + 10, and an interrupted call is repeated.
 */
#include "common/fullwrite.h"

#include <cerrno>
#include <unistd.h>

namespace FullWrite {

int at(int fd, qint64 offset, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(fd, bytes.constData() + done, std::size_t(bytes.size() - done),
                                         off_t(offset + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return ENOSPC;
        done += written;
    }
    return 0;
}

}   // namespace FullWrite
