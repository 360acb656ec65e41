/*
 * Finds the day folders under the report root and removes those past the keeping time.
 * dayStarted() is the gate for repeated calls: it remembers the last day name, runs
 * removeOldDays() when that changes, and filters out the leftovers already told. removeOldDays()
 * itself keeps no state, and removedLine() and leftLine() turn its result into text.
 */
#include "monitor/reports/reportretention.h"

#include "common/dayfolder.h"
#include "common/daynames.h"
#include "monitor/reports/reportlog.h"

#include <QDir>

#include <algorithm>

namespace {

struct DayFolderFound
{
    QString name;
    QDate date;
    bool link = false;   // named like a day, but not a folder of ours to enter
};

// The entries under root named like a day folder, newest first; plain files are passed over.
QList<DayFolderFound> dayFoldersIn(const QString &root, const QDateTime &now)
{
    const DayNameReader days(now);
    QList<DayFolderFound> found;
    const QStringList names = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                   | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const std::optional<QDate> date = days.dateOf(name);
        if (!date)
            continue;
        const DayFolder::Kind kind = DayFolder::kindOf(root, name);
        if (kind == DayFolder::Kind::Folder || kind == DayFolder::Kind::Link)
            found.append({name, *date, kind == DayFolder::Kind::Link});
    }
    // Newest first matters to removeOldDays(), which counts kept folders as it goes down the list.
    std::sort(found.begin(), found.end(),
              [](const DayFolderFound &a, const DayFolderFound &b) { return a.date > b.date; });
    return found;
}

}   // namespace

int ReportRetention::keepDaysFromStore(const QString &stored)
{
    bool whole = false;
    // Spaces around the number are accepted: " 7 " gives 7, while "7.5", "-3" and an empty text
    // give 0.
    const int days = stored.trimmed().toInt(&whole);
    return whole && days > 0 ? days : 0;
}

ReportRetention::Sweep ReportRetention::dayStarted(const QString &rootText, const QDateTime &now, int keepDays)
{
    const QString day = ReportLog::dayName(now);
    if (day == m_lastDay)
        return {};
    // Noted before the keepDays check, so a day that began with 0 counts as done: a number set
    // later that day takes effect on the next one.
    m_lastDay = day;
    if (keepDays <= 0)
        return {};
    Sweep sweep = removeOldDays(ReportLog::rootFolder(rootText), now, keepDays);
    // The test also records what it sees. The whole text "name (why)" is compared, so a folder
    // that stays for a new reason is told again.
    sweep.left.erase(std::remove_if(sweep.left.begin(), sweep.left.end(),
                                    [this](const QString &left) {
                                        const bool said = m_saidLeft.contains(left);
                                        m_saidLeft.insert(left);
                                        return said;
                                    }),
                     sweep.left.end());
    return sweep;
}

ReportRetention::Sweep ReportRetention::removeOldDays(const QString &root, const QDateTime &now, int keepDays)
{
    Sweep sweep;
    if (keepDays <= 0)
        return sweep;
    // Today counts as a kept day: with keepDays 3 on the 10th, the oldest day kept by date is the
    // 8th.
    const QDate oldest = now.date().addDays(-(keepDays - 1));
    int newerKept = 0;
    for (const DayFolderFound &folder : dayFoldersIn(root, now)) {
        // With keepDays 3 on the 10th and folders of the 10th, 9th, 4th and 3rd, the first two
        // stay by date, the 4th stays as the third newest, and the 3rd goes on to removal. Links
        // don't use up a place in that count.
        if (folder.date >= oldest || (!folder.link && newerKept < keepDays)) {
            newerKept += folder.link ? 0 : 1;   // the newest keepDays folders stay, however old
            continue;
        }
        const QString why = DayFolder::removeReports(root, folder.name);
        if (why.isEmpty())
            sweep.removed.append(folder.name);
        else
            sweep.left.append(QStringLiteral("%1 (%2)").arg(folder.name, why));
    }
    return sweep;
}

QString ReportRetention::removedLine(const Sweep &sweep)
{
    if (sweep.removed.isEmpty())
        return {};
    return QStringLiteral("Odstránené staré reporty: %1").arg(sweep.removed.join(QStringLiteral(", ")));
}

QString ReportRetention::leftLine(const Sweep &sweep)
{
    if (sweep.left.isEmpty())
        return {};
    return QStringLiteral("Ponechané staré priečinky reportov: %1").arg(sweep.left.join(QStringLiteral(", ")));
}
