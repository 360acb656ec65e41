#include "privatecopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace {

bool isWritableFolder(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

// Same file by device and inode: catches links and different spellings of one path.
bool sameFile(const QString &a, const QString &b)
{
    std::error_code ec;
    const bool same = std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(a).toStdString()),
                                                  std::filesystem::path(QFile::encodeName(b).toStdString()), ec);
    return !ec && same;
}

} // namespace

PrivateCopy::PrivateCopy(const QString &programFolder, const QString &fallbackFolder)
    : m_programFolder(programFolder), m_fallbackFolder(fallbackFolder)
{
}

PrivateCopy::~PrivateCopy() { remove(); }

QString PrivateCopy::defaultFallbackFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(cache).filePath(QStringLiteral("sentiview"));
}

QString PrivateCopy::folder() const
{
    return isWritableFolder(m_programFolder) ? m_programFolder : m_fallbackFolder;
}

bool PrivateCopy::make(const QString &report)
{
    remove();
    const QString target = folder();
    if (target.isEmpty() || !QDir().mkpath(target))
        return false;
    const QString copy = QDir(target).filePath(QFileInfo(report).fileName());

    if (sameFile(report, copy)) {
        m_path = copy;
        m_owned = false;
        return true;
    }
    if (QFileInfo::exists(copy) || QFileInfo(copy).isSymLink())
        QFile::remove(copy);
    // QFile::copy refuses an existing target, so a leftover that could not be removed
    // (a folder of that name) fails the copy here.
    if (!QFile::copy(report, copy))
        return false;
    m_path = copy;
    m_owned = true;
    return true;
}

void PrivateCopy::remove()
{
    if (m_owned && !m_path.isEmpty())
        QFile::remove(m_path);
    m_path.clear();
    m_owned = false;
}
