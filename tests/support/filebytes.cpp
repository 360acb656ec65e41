/*
 * Reads a file whole; only a failed open yields the caller's fallback.
 */
#include "tests/support/filebytes.h"

#include <QFile>

QByteArray fileBytes(const QString &path, const QByteArray &whenUnreadable)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : whenUnreadable;
}
