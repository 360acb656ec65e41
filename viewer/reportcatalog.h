#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class DataLocation;

// One line of a list: what it shows and the full path it stands for (a name that is not
// UTF-8 kept as nativename.h says, so that the path reaches the file).
struct CatalogEntry
{
    QString caption;
    QString path;
    bool operator==(const CatalogEntry &other) const = default;
};

// The days and reports below the report root that the monitor writes: one folder a day,
// one text file a server, names made file-safe by ToFileName and shown with FromFileName.
namespace ReportCatalog {

// The report root the monitor writes to, ending in "/": the "Dir" value of its store (opened
// by the viewer's fixed key name), or what an empty value means to the monitor.
struct ReportRoot
{
    QString path;
    bool set = false;   // "Dir" holds a value
};
ReportRoot readReportRoot(const DataLocation &location);

// Every real folder of the root (never a link) whose name is a day the monitor names, hidden
// ones left out, in the order the file system lists them; path = root + name, no final "/".
QList<CatalogEntry> days(const QString &root, const QDateTime &now);
// Every "*.txt" entry of the day, any case, carrying any attribute bit; shown without
// its extension; path = day + "/" + name.
QList<CatalogEntry> reports(const QString &dayPath);

// Moves the day to the trash when it holds only report files the monitor writes; else only
// those go, each on its own, and the folder stays with the rest. A report that cannot go to
// the trash stays. Returns the entries that stayed as not the monitor's, named for the user;
// empty when there were none.
QString deleteDay(const QString &dayPath);
// The box that names what stayed of a day; empty when nothing did.
QString stayedMessage(const QString &dayCaption, const QString &stayed);

// Deletes each file in turn; one that cannot be deleted is passed over. Returns how many
// were deleted.
int deleteReports(const QStringList &paths);

}   // namespace ReportCatalog
