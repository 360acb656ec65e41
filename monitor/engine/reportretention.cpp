/*
 * Works out which folder names past days would have had, and removes the folders under the report
 * root that bear one of them. Removal runs when the day name changes from the one remembered in
 * the object; a folder goes only if its name is not also that of a kept day and its content passes
 * a check first.
 */
#include "reportretention.h"

#include "globa.h"
#include "reportlog.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace {

// Dates further back than this are not looked for: folders that old are left alone.
constexpr int OldestDayLooked = 20 * 366;

// All entries are checked before the first is deleted, so a foreign file leaves the reports beside
// it in place too. If a deletion fails, rmdir fails on the folder that is not empty and the result
// is false.
bool removeDayFolder(const QString &path)
{
    QDir day(path);
    const QStringList entries = day.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : entries)
        if (!name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive) || !QFileInfo(day.filePath(name)).isFile())
            return false;   // not what the monitor writes: the folder stays whole
    for (const QString &name : entries)
        day.remove(name);
    return QDir().rmdir(path);
}

} // namespace

int ReportRetention::keepDaysFromStore(const QString &stored)
{
    bool whole = false;
    const int days = stored.trimmed().toInt(&whole);
    return whole && days > 0 ? days : 0;
}

int ReportRetention::storedKeepDays() { return keepDaysFromStore(ReadSetting(SetsSection(), QStringLiteral("KeepDays"))); }

QStringList ReportRetention::dayStarted(const QString &rootText, const QDateTime &now, int keepDays)
{
    const QString day = ReportLog::dayName(now);
    if (day == m_lastDay)
        return {};
    // Remembered even when keepDays is 0, so a limit switched on later the same day first takes
    // effect on the next day.
    m_lastDay = day;
    if (keepDays <= 0)
        return {};
    return removeOldDays(ReportLog::rootFolder(rootText), now, keepDays);
}

QStringList ReportRetention::removeOldDays(const QString &root, const QDateTime &now, int keepDays)
{
    QStringList removed;
    if (keepDays <= 0)
        return removed;
    // A date format without the year names the same folder every year: a kept day wins.
    QSet<QString> kept;
    // With keepDays 7 the kept days are 0 to 6 back and the search starts at 7. If the name has no
    // year, the folder from 365 days ago can share today's name, and this set protects it.
    for (int back = 0; back < keepDays; ++back)
        kept.insert(ReportLog::dayName(now.addDays(-back)));
    QSet<QString> old;
    for (int back = keepDays; back <= OldestDayLooked; ++back) {
        const QString name = ReportLog::dayName(now.addDays(-back));
        if (!kept.contains(name))
            old.insert(name);
    }
    const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : folders)
        if (old.contains(name) && removeDayFolder(QDir(root).filePath(name)))
            removed.append(name);
    return removed;
}
