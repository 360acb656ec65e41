/*
 * Formats local times through strftime: the regional forms follow the process's LC_TIME, the fixed
 * one a separate C locale object. A program starts in the C locale, so LC_TIME must be set before
 * the regional forms differ from it.
 */
#include "common/regionaltime.h"

#include <clocale>
#include <ctime>

#include <langinfo.h>
#include <locale.h>

namespace {

std::tm localParts(const QDateTime &when)
{
    const std::time_t seconds = static_cast<std::time_t>(when.toSecsSinceEpoch());
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

QString format(const QDateTime &when, const char *pattern)
{
    const std::tm parts = localParts(when);
    char buffer[128];
    // The result is 0 when the text does not fit, which gives an empty string.
    const std::size_t n = std::strftime(buffer, sizeof buffer, pattern, &parts);
    return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(n));
}

locale_t cLocale()
{
    // Made once, at first use, and kept for the process; the global locale stays untouched.
    static const locale_t c = newlocale(LC_TIME_MASK, "C", locale_t(nullptr));
    return c;
}

}   // namespace

namespace RegionalTime {

void useEnvironmentLocale()
{
    std::setlocale(LC_TIME, "");
}

QString shortDate(const QDateTime &when)
{
    return format(when, "%x");
}
QString longTime(const QDateTime &when)
{
    return format(when, "%X");
}

QString fullYearDate(const QDateTime &when)
{
    QByteArray pattern(nl_langinfo(D_FMT));
    // A pattern "%d.%m.%y" becomes "%d.%m.%Y"; one without "%y" is used as it is.
    pattern.replace("%y", "%Y");
    return format(when, pattern.isEmpty() ? "%x" : pattern.constData());
}

QString cShortDate(const QDateTime &when)
{
    const std::tm parts = localParts(when);
    char buffer[32];
    const std::size_t n = strftime_l(buffer, sizeof buffer, "%x", &parts, cLocale());
    return QString::fromLatin1(buffer, static_cast<qsizetype>(n));
}

}   // namespace RegionalTime
