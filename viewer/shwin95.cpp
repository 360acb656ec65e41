#include "shwin95.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// QFile::moveToTrash of Qt 6.4 falls back to the working folder ("./files", "./info") and
// reports success when the home trash cannot be established, e.g. when the user's data
// folder does not exist yet. So the home trash is made here first, as the desktop
// trash rules want it (owner only), and nothing is moved when it cannot be had.
bool homeTrashReady()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data))
        return false;
    const QString trash = QDir(data).filePath(QStringLiteral("Trash"));
    if (!QFileInfo(trash).isDir()) {
        if (!QDir(data).mkdir(QStringLiteral("Trash")))
            return false;
        QFile::setPermissions(trash, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return QFileInfo(trash).isDir() && QFileInfo(trash).isWritable();
}

} // namespace

bool DeletePaths(const QString &path, bool allowUndo)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return false;
    if (allowUndo) {
        if (!homeTrashReady())
            return false;
        QString whereNow;
        if (!QFile::moveToTrash(path, &whereNow))
            return false;
        return QDir::isAbsolutePath(whereNow);
    }
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}
