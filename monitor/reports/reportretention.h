#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

// Keeps report days for a number of days: older day folders under the report root are
// removed. Only a real folder (no link) whose name is a day folder name the monitor makes is
// touched, and only when it holds nothing but report files: regular files named *.TXT that do
// not begin with a full stop. Anything else keeps the folder whole. The newest keepDays day
// folders stay whatever the clock says, so a clock that jumps ahead does not empty the root.
// 0 days: everything is kept.
class ReportRetention
{
public:
    struct Sweep
    {
        QStringList removed;   // day folder names
        QStringList left;   // "name (why)" of old day folders that stayed
    };

    // The store value "KeepDays": a whole number of days, 0 (keep all) when missing or not
    // a positive whole number.
    static int keepDaysFromStore(const QString &stored);

    // Runs once per day: the first call of a new day removes, later calls that day do nothing.
    // An old folder that stays is named once in the life of this object, not every day.
    Sweep dayStarted(const QString &rootText, const QDateTime &now, int keepDays);

    // Removes day folders older than keepDays days before now (today is the first kept day).
    static Sweep removeOldDays(const QString &root, const QDateTime &now, int keepDays);

    // The text for the report box, empty when there is nothing to say.
    static QString removedLine(const Sweep &sweep);
    static QString leftLine(const Sweep &sweep);

private:
    QString m_lastDay;
    QSet<QString> m_saidLeft;
};
