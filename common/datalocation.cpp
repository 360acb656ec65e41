/*
 * Decides where the program keeps its data: beside the executable when a file can be made there
 * and the folder is not under /usr/, else in the user's data folder. The constructor settles this,
 * and the table, recipient and default report paths are built from the chosen folder. current()
 * keeps one answer for the whole run, so a later change of permissions goes unnoticed.
 */
#include "common/datalocation.h"

#include "common/appfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

// The initialiser of m_folder reads m_beside, so m_beside has to be declared first in the class.
DataLocation::DataLocation(const QString &programFolder, bool programFolderWritable)
    : m_beside(programFolderWritable && !QDir::cleanPath(programFolder).startsWith(QStringLiteral("/usr/")))
    , m_folder(m_beside ? QDir::cleanPath(programFolder) : userDataFolder())
{}

const DataLocation &DataLocation::current()
{
    static const DataLocation location = forProgramFolder(AppFolder::path());
    return location;
}

DataLocation DataLocation::forProgramFolder(const QString &programFolder)
{
    return DataLocation(programFolder, isWritableFolder(programFolder));
}

// A file really made and removed: permission bits say nothing of a read-only mount.
bool DataLocation::isWritableFolder(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".sentinex-XXXXXX")));
    return probe.open();
}

QString DataLocation::userDataFolder()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                           + QStringLiteral("/sentinex"));
}

QString DataLocation::tableFolder() const
{
    return QDir(m_folder).filePath(QStringLiteral("DATA"));
}

bool DataLocation::makeTableFolder(const QString &folder)
{
    const QFileInfo info(QDir::cleanPath(folder));
    if (info.isDir())
        return true;
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner;
    // mkdir also fails when another process has made the folder since the check above, so a folder
    // that exists by now counts as success.
    return QDir().mkdir(info.absoluteFilePath(), OwnerOnly) || QFileInfo(info.absoluteFilePath()).isDir();
}

QString DataLocation::recipientsPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("sentimail.txt"));
}

QString DataLocation::defaultReportRoot() const
{
    return m_beside ? m_folder : QDir(m_folder).filePath(QStringLiteral("reports"));
}

QString DataLocation::reportRoot(const QString &dir) const
{
    const QString root = dir.isEmpty() ? defaultReportRoot() : dir;
    // Callers can append a name directly: "/srv/rep" becomes "/srv/rep/", while "/srv/rep/" stays
    // as it is.
    return root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
}

QString DataLocation::notice() const
{
    return QStringLiteral("Údaje programu sú v zložke %1").arg(m_folder);
}
