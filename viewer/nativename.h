#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>

// File names are bytes; QFile::decodeName turns bytes that are not UTF-8 into U+FFFD, after
// which the file can no longer be reached. The viewer lists whatever the monitor (or anyone)
// left in the report folders, so it keeps such a name reachable: a byte that is not part of
// valid UTF-8 becomes a lone surrogate U+DC80..U+DCFF, which no valid name can hold, and
// encode() gives the exact bytes back. Such a path only ever goes to the file system through
// encode() / path(), never through QFile or QFileInfo.
namespace NativeName {

QString decode(const QByteArray &bytes);
QByteArray encode(const QString &name);
std::filesystem::path path(const QString &name);
// True when the name holds a byte kept as a surrogate: QFile cannot reach it.
bool hasRawBytes(const QString &name);
// What a list or a title shows: each kept byte as U+FFFD.
QString display(const QString &name);

}   // namespace NativeName
