#include "common/daynames.h"

#include "common/filenames.h"
#include "common/regionaltime.h"

namespace {

// Day names are read for dates up to this far from now, both ways.
constexpr int FarthestDayRead = 20 * 366;

// A short date as a folder name: slashes and backslashes become "_" too, so that 12/13/26 stays
// one folder.
QString folderName(const QString &shortDate)
{
    QString day = ToFileName(shortDate);
    day.replace(QLatin1Char('/'), QLatin1Char('_'));
    day.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return day;
}

QString cName(const QDateTime &when)
{
    return folderName(RegionalTime::cShortDate(when));
}

}   // namespace

namespace DayNames {

QString of(const QDateTime &when)
{
    return folderName(RegionalTime::shortDate(when));
}

}   // namespace DayNames

DayNameReader::DayNameReader(const QDateTime &now)
{
    m_dates.reserve(2 * (2 * FarthestDayRead + 1));
    // The regional format first, so that its reading wins where both give one name.
    for (QString (*name)(const QDateTime &) : {&DayNames::of, &cName}) {
        for (int distance = 0; distance <= FarthestDayRead; ++distance) {
            for (int sign : {-1, 1}) {
                const QDateTime day = now.addDays(sign * distance);
                const QString dayName = name(day);
                if (!m_dates.contains(dayName))   // a nearer date came first
                    m_dates.insert(dayName, day.date());
                if (distance == 0)
                    break;
            }
        }
    }
}

std::optional<QDate> DayNameReader::dateOf(const QString &name) const
{
    const auto found = m_dates.constFind(name);
    if (found == m_dates.cend())
        return std::nullopt;
    return *found;
}
