#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// The names of the day folders under the report root: the short date of the day made into a
// file name (13_12_2026 under sk_SK, 12_13_26 under C).
namespace DayNames {

// The name the monitor gives the day's folder, in the current regional format.
QString of(const QDateTime &when);

}   // namespace DayNames

// Tells which day a folder name stands for, or that it is no day folder name at all. A name is a
// day in the current regional format or in the C locale's, since the monitor that wrote it may
// have run under another LC_TIME than the reader (a service under C, a desktop under sk_SK).
// A format without the century gives one name to several dates: the name stands for the one
// nearest to now.
class DayNameReader
{
public:
    explicit DayNameReader(const QDateTime &now);

    std::optional<QDate> dateOf(const QString &name) const;

private:
    QHash<QString, QDate> m_dates;
};
