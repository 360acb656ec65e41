#include "viewer/privatecopy.h"

#include "viewer/nativename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// A new, empty folder below parent, made with mode 0700 under a name nobody else has.
QString makeUniqueFolder(const QString &parent)
{
    QByteArray pattern = QFile::encodeName(QDir(parent).filePath(QStringLiteral("sentiview-copy-XXXXXX")));
    if (!::mkdtemp(pattern.data()))
        return {};
    return QFile::decodeName(pattern);
}

}   // namespace

PrivateCopy::PrivateCopy(const QString &programFolder, const QString &fallbackFolder)
    : m_programFolder(programFolder)
    , m_fallbackFolder(fallbackFolder)
{}

PrivateCopy::~PrivateCopy()
{
    remove();
}

QString PrivateCopy::defaultFallbackFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(cache).filePath(QStringLiteral("sentiview"));
}

QString PrivateCopy::makeFolder() const
{
    if (!m_programFolder.isEmpty()) {
        const QString folder = makeUniqueFolder(m_programFolder);
        if (!folder.isEmpty())
            return folder;
    }
    // The cache folder is the viewer's own; it may be made when missing.
    if (m_fallbackFolder.isEmpty() || !QDir().mkpath(m_fallbackFolder))
        return {};
    return makeUniqueFolder(m_fallbackFolder);
}

bool PrivateCopy::make(const QString &report)
{
    remove();
    const QString folder = makeFolder();
    if (folder.isEmpty())
        return false;
    // The copy's own name is shown text: one the file system takes back as it is.
    const QString name = NativeName::display(report.mid(report.lastIndexOf(u'/') + 1));
    const QString copy = QDir(folder).filePath(name);
    std::error_code ec;
    if (!std::filesystem::copy_file(NativeName::path(report),
                                    std::filesystem::path(QFile::encodeName(copy).toStdString()),
                                    std::filesystem::copy_options::none, ec)) {
        QFile::remove(copy);   // a part written before the copy failed
        QDir().rmdir(folder);
        return false;
    }
    m_folder = folder;
    m_path = copy;
    return true;
}

void PrivateCopy::remove()
{
    if (!m_path.isEmpty())
        QFile::remove(m_path);
    if (!m_folder.isEmpty())
        QDir().rmdir(m_folder);   // only when empty: what others put there stays
    m_path.clear();
    m_folder.clear();
}
