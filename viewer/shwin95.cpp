#include "viewer/shwin95.h"

#include "viewer/nativename.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

// QFile::moveToTrash of Qt 6.4 falls back to the working folder ("./files", "./info") and
// reports success when the home trash cannot be established, e.g. when the user's data
// folder does not exist yet. So the home trash is made here first, as the desktop
// trash rules want it (owner only), and nothing is moved when it cannot be had.
// Returns the home trash folder, empty when it cannot be had.
QString homeTrashReady()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data))
        return {};
    const QString trash = QDir(data).filePath(QStringLiteral("Trash"));
    if (!QFileInfo(trash).isDir()) {
        if (!QDir(data).mkdir(QStringLiteral("Trash")))
            return {};
        QFile::setPermissions(trash, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return QFileInfo(trash).isDir() && QFileInfo(trash).isWritable() ? trash : QString();
}

// QFile::moveToTrash cannot reach a name that is not UTF-8, so such an entry is moved into
// the home trash here, by its bytes, with the info file the desktop trash wants. Another
// file system than the trash's: not moved.
bool moveToHomeTrash(const QString &trash, const QString &path)
{
    const QString files = trash + QStringLiteral("/files");
    const QString info = trash + QStringLiteral("/info");
    if (!QDir().mkpath(files) || !QDir().mkpath(info))
        return false;
    const QByteArray source = NativeName::encode(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    const QByteArray name = source.mid(source.lastIndexOf('/') + 1);
    const QByteArray infoText = "[Trash Info]\nPath=" + source.toPercentEncoding("/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-textView-ddThh:mm:ss")).toLatin1() + "\n";
    for (int n = 1; n <= 1000; ++n) {
        const QByteArray trashName = n == 1 ? name : name + ' ' + QByteArray::number(n);
        const QByteArray infoPath = QFile::encodeName(info) + '/' + trashName + ".trashinfo";
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = ::write(fd, infoText.constData(), size_t(infoText.size())) == infoText.size();
        ::close(fd);
        const QByteArray target = QFile::encodeName(files) + '/' + trashName;
        std::error_code ec;
        // rename() would replace an empty folder of that name: a name taken in files/ is passed over.
        const bool taken = std::filesystem::exists(std::filesystem::symlink_status(target.toStdString(), ec));
        if (written && !taken && std::rename(source.constData(), target.constData()) == 0)
            return true;
        ::unlink(infoPath.constData());
        if (!written || !taken)
            return false;
    }
    return false;
}

}   // namespace

bool DeletePaths(const QString &path, bool allowUndo)
{
    if (NativeName::hasRawBytes(path)) {
        std::error_code ec;
        const std::filesystem::path native = NativeName::path(path);
        if (!std::filesystem::exists(std::filesystem::symlink_status(native, ec)))
            return false;
        if (allowUndo) {
            const QString trash = homeTrashReady();
            return !trash.isEmpty() && moveToHomeTrash(trash, path);
        }
        return std::filesystem::remove_all(native, ec) > 0 && !ec;
    }
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return false;
    if (allowUndo) {
        if (homeTrashReady().isEmpty())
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
