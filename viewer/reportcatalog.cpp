/*
 * Finds the monitor's day folders and their reports on disk, and deletes them. The root that
 * readReportRoot resolves goes to days, whose entries carry the paths that reports and deleteDay
 * take; a report's path in turn goes to deleteReports. Nothing is kept between calls, so a list
 * shows the disk as it was when read. Report captions go through NativeName::display, while the
 * paths keep the name as it was listed.
 */
#include "viewer/reportcatalog.h"

#include "common/datalocation.h"
#include "common/dayfolder.h"
#include "common/daynames.h"
#include "common/filenames.h"
#include "common/settingsstore.h"
#include "viewer/entrylist.h"
#include "viewer/nativename.h"
#include "viewer/shwin95.h"

#include <filesystem>
#include <system_error>

namespace ReportCatalog {

ReportRoot readReportRoot(const DataLocation &location)
{
    const QString dir = ReadSetting(setsSection(), QStringLiteral("Dir"), viewerStoreKey());
    return {location.reportRoot(dir), !dir.isEmpty()};
}

QList<CatalogEntry> days(const QString &root, const QDateTime &now)
{
    QList<CatalogEntry> days;
    if (root.isEmpty())
        return days;
    const DayNameReader dayNames(now);
    QStringList names;
    ListEntries(root + QStringLiteral("*.*"), EntryAttr::Directory, names);
    for (const QString &name : names) {
        // The name is tested first, so the entry on disk is looked at only when its name is a day.
        if (dayNames.dateOf(name) && DayFolder::kindOf(root, name) == DayFolder::Kind::Folder)
            days.append({FromFileName(name), root + name});
    }
    return days;
}

QList<CatalogEntry> reports(const QString &dayPath)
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

QString deleteDay(const QString &dayPath)
{
    // "/r/x" splits into the root "/r/" and the name "x"; the slash stays with the root, as in the
    // paths days builds.
    const QString root = dayPath.left(dayPath.lastIndexOf(u'/') + 1);
    const DayFolder::Contents contents = DayFolder::contentsOf(root, dayPath.mid(root.size()));
    // Nothing is deleted when the contents carry an error, since what the folder holds decides how
    // much may go.
    if (!contents.error.isEmpty())
        return {};
    if (contents.others.isEmpty()) {
        DeletePaths(dayPath, true);
        return {};
    }
    for (const QByteArray &report : contents.reports)
        DeletePaths(dayPath + u'/' + NativeName::decode(report), true);
    return DayFolder::quotedNames(contents.others);
}

QString stayedMessage(const QString &dayCaption, const QString &stayed)
{
    if (stayed.isEmpty())
        return {};
    return QStringLiteral("Deň %1 sa nevymazal celý: zostalo v ňom, čo monitor nezapisuje: %2").arg(dayCaption, stayed);
}

int deleteReports(const QStringList &paths)
{
    int deleted = 0;
    for (const QString &path : paths) {
        // Only files: a folder that happens to be listed as a report stays.
        const std::filesystem::path native = NativeName::path(path);
        // With an error code a failure comes back as false instead of an exception, so one bad
        // path does not stop the rest. A file already gone gives false too and is not counted.
        std::error_code ec;
        if (std::filesystem::is_directory(native, ec))
            continue;
        if (std::filesystem::remove(native, ec))
            ++deleted;
    }
    return deleted;
}

}   // namespace ReportCatalog
