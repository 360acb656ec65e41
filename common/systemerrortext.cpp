/*
 * Maps an errno value to a short text for the user, with related causes sharing one text.
 */
#include "common/systemerrortext.h"

#include <cerrno>
#include <cstring>

namespace SystemErrorText {

QString of(int systemError)
{
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("disk je plný");
    case EROFS:
        return QStringLiteral("disk je len na čítanie");
    case EACCES:
    case EPERM:
        return QStringLiteral("prístup zamietnutý");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("priečinok neexistuje");
    case EFBIG:
        return QStringLiteral("súbor je príliš veľký");
    // strerror() answers in the encoding of the locale, hence the conversion from local 8-bit
    // text.
    default:
        return QString::fromLocal8Bit(std::strerror(systemError));
    }
}

}   // namespace SystemErrorText
