#include "shwin95.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool DeletePaths(const QString &path, bool allowUndo)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return false;
    if (allowUndo)
        return QFile::moveToTrash(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}
