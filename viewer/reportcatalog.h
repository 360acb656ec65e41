#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

// The "Dir" value of the monitor's store (opened by the viewer's fixed key name), with a
// "/" appended; empty when no root is set.
QString ReadReportRoot();
QString NormalisedRoot(const QString &dir);

// Every folder of the root except hidden ones; path = root + name, no final "/".
QList<CatalogEntry> Days(const QString &root);
// Every "*.txt" entry of the day, any case, carrying any attribute bit; shown without
// its extension; path = day + "/" + name.
QList<CatalogEntry> Reports(const QString &dayPath);

// Deletes each file in turn; one that cannot be deleted is passed over. Returns how many
// were deleted.
int DeleteReports(const QStringList &paths);

} // namespace ReportCatalog
