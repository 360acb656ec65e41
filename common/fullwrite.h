#pragma once

#include <QByteArray>

// Writes all bytes at an offset of an open file with the system's own call. A write that comes
// back short (the disk filled up meanwhile) is followed by one for the rest, which says why;
// the file classes report such a short write as "Unknown error".
namespace FullWrite {

// 0 when every byte was written, else the errno of the failure (ENOSPC for a write that took
// nothing and said nothing).
int at(int fd, qint64 offset, const QByteArray &bytes);

}   // namespace FullWrite
