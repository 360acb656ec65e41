/*
 * Reads, tests and writes back a list of HTTP status codes. Parsing turns the text into inclusive
 * ranges, a single code being a range with equal ends, and the other methods work from those.
 * Ranges stay in the order given and are neither merged nor sorted.
 */
#include "monitor/checks/statuscodes.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr int Lowest = 100;
constexpr int Highest = 599;

std::optional<int> codeOf(const QString &text)
{
    // Exactly three digits, so a sign or a blank as in "+20" never reaches toInt().
    if (text.size() != 3 || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    const int code = text.toInt();
    if (code < Lowest || code > Highest)
        return std::nullopt;
    return code;
}

}   // namespace

std::optional<StatusCodes> StatusCodes::parse(const QString &text)
{
    StatusCodes codes;
    for (const QString &item : text.split(u',')) {
        const QStringList ends = item.trimmed().split(u'-');
        if (ends.size() > 2)
            return std::nullopt;
        // "404" splits into one piece, so both ends are 404; "200-399" gives two. "200-" fails on
        // its empty end, "399-200" on the order, and an empty text on its one empty item.
        const std::optional<int> first = codeOf(ends.first().trimmed());
        const std::optional<int> last = codeOf(ends.last().trimmed());
        if (!first || !last || *first > *last)
            return std::nullopt;
        codes.m_ranges.push_back({*first, *last});
    }
    return codes;
}

bool StatusCodes::contains(int code) const
{
    return std::any_of(m_ranges.begin(), m_ranges.end(),
                       [code](const Range &range) { return code >= range.first && code <= range.last; });
}

QString StatusCodes::text() const
{
    QStringList items;
    for (const Range &range : m_ranges)
        items << (range.first == range.last ? QString::number(range.first)
                                            : QStringLiteral("%1-%2").arg(range.first).arg(range.last));
    return items.join(u',');
}
