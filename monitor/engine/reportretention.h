#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Keeps report days for a number of days: older day folders under the report root are
// removed. Only a folder whose name is the day folder name of a past date (as the monitor
// names them) is touched, and in it only the report files (*.TXT); a folder that holds
// anything else stays. 0 days: everything is kept.
class ReportRetention
{
public:
    // The store value "KeepDays": a whole number of days, 0 (keep all) when missing or not
    // a positive whole number.
    static int keepDaysFromStore(const QString &stored);
    static int storedKeepDays();

    // Runs once per day: the first call of a new day removes, later calls that day do nothing.
    // Returns the day folders removed.
    QStringList dayStarted(const QString &rootText, const QDateTime &now, int keepDays);

    // Removes day folders older than keepDays days before now (today is the first kept day).
    static QStringList removeOldDays(const QString &root, const QDateTime &now, int keepDays);

private:
    QString m_lastDay;
};
