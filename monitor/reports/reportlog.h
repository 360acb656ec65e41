#pragma once

#include "monitor/reports/reporterror.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// Report folders and files: one folder per day under the report root, one file per server
// in it. Files are Windows-1250 text, every line ending in CR LF.
namespace ReportLog {

// The day folder's name: the regional short date made into a file name (daynames.h).
QString dayName(const QDateTime &when);

// The root from the folder field's text, ending in "/" (DataLocation::reportRoot).
QString rootFolder(const QString &rootText);

struct DayFolder
{
    QString ReportDay;   // e.g. 13_12_2026
    QString ReportFolder;   // root + ReportDay + "/"
};

// Works out the day folder and makes it with every missing folder above it. A folder that
// cannot be made is passed over here; the first load of a report in it fails instead.
DayFolder PrepareReportFolder(const QString &rootText, const QDateTime &when);

// ReportFolder + host made into a file name + ".TXT"; a "/" of the host becomes "_" too.
QString reportFileName(const QString &reportFolder, const QString &host);

// The file's lines; CR LF, a lone CR and a lone LF all end a line. Throws ReportError.
QStringList read(const QString &path);

// Lines from a report file's bytes, by the same rules as read().
QStringList parse(const QByteArray &bytes);

// The bytes of a report file holding these lines.
QByteArray encode(const QStringList &lines);

// Creates an empty file unless one is there. Throws ReportError.
void ensureExists(const QString &path);

// Replaces the file with the lines. The old file stays whole until the new one is complete:
// a save cut short (a killed process, a full disk) leaves the previous report. Throws ReportError.
void write(const QString &path, const QStringList &lines);

}   // namespace ReportLog
