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

} // namespace RegionalTime
