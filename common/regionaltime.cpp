#include "regionaltime.h"

#include <clocale>
#include <ctime>

namespace {

QString format(const QDateTime &when, const char *pattern)
{
    const std::time_t seconds = static_cast<std::time_t>(when.toSecsSinceEpoch());
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char buffer[128];
    const std::size_t n = std::strftime(buffer, sizeof buffer, pattern, &parts);
    return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(n));
}

} // namespace

namespace RegionalTime {

void useEnvironmentLocale() { std::setlocale(LC_TIME, ""); }

QString shortDate(const QDateTime &when) { return format(when, "%x"); }
QString longTime(const QDateTime &when) { return format(when, "%X"); }

} // namespace RegionalTime
