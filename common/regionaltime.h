#pragma once

#include <QDateTime>
#include <QString>

// The user's regional short date and long time, as the C library formats them under
// LC_TIME (%x and %X): sk_SK gives 13.12.2026 and 22:05:07.
namespace RegionalTime {

// Takes LC_TIME from the environment once; call early in main().
void useEnvironmentLocale();

QString shortDate(const QDateTime &when);
// The short date of the C locale (12/13/26), whatever LC_TIME says: what a service run under C
// names its days with.
QString cShortDate(const QDateTime &when);
QString longTime(const QDateTime &when);
// The regional short date with the year in four digits (12/31/2099 where %x gives 12/31/99):
// for a day that may be years away, so that it never reads as one long past.
QString fullYearDate(const QDateTime &when);

}   // namespace RegionalTime
