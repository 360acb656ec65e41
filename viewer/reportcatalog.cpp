#include "reportcatalog.h"

#include "entrylist.h"
#include "datalocation.h"
#include "globa.h"
#include "nativename.h"

#include <filesystem>
#include <system_error>

namespace ReportCatalog {

QString NormalisedRoot(const QString &dir)
{
    if (dir.isEmpty() || dir.endsWith(u'/'))
        return dir;
    return dir + u'/';
}

QString ReadReportRoot()
{
    const QString dir = ReadSetting(SetsSection(), QStringLiteral("Dir"), ViewerStoreKey());
    // Installed for all users, the monitor writes under an empty "Dir" into the user's data folder.
    if (dir.isEmpty() && !DataLocation::current().besideProgram())
        return NormalisedRoot(DataLocation::current().defaultReportRoot());
    return NormalisedRoot(dir);
}

QList<CatalogEntry> Days(const QString &root)
{
    QList<CatalogEntry> days;
    if (root.isEmpty())
        return days;
    QStringList names;
    ListEntries(root + QStringLiteral("*.*"), EntryAttr::Directory, names);
    for (const QString &name : names)
        days.append({NativeName::display(FromFileName(name)), root + name});
    return days;
}

QList<CatalogEntry> Reports(const QString &dayPath)
{
    QList<CatalogEntry> reports;
    if (dayPath.isEmpty())
        return reports;
    const QString folder = dayPath.endsWith(u'/') ? dayPath : dayPath + u'/';
    QStringList names;
    ListEntries(folder + QStringLiteral("*.txt"), EntryAttr::All, names);
    for (const QString &name : names) {
        QString caption = NativeName::display(FromFileName(name));
        caption.chop(4);   // ".txt" in any case: the pattern guarantees it
        reports.append({caption, dayPath + u'/' + name});
    }
    return reports;
}

int DeleteReports(const QStringList &paths)
{
    int deleted = 0;
    for (const QString &path : paths) {
        // Only files: a folder that happens to be listed as a report stays.
        const std::filesystem::path native = NativeName::path(path);
        std::error_code ec;
        if (std::filesystem::is_directory(native, ec))
            continue;
        if (std::filesystem::remove(native, ec))
            ++deleted;
    }
    return deleted;
}

} // namespace ReportCatalog
