#pragma once

#include <QList>
#include <QString>

#include <optional>

// The HTTP status codes a check accepts, as a list of codes and inclusive ranges
// ("200-399,404"), each code from 100 to 599.
class StatusCodes
{
public:
    // nullopt: text is no such list. Blanks around the items are allowed.
    static std::optional<StatusCodes> parse(const QString &text);

    bool contains(int code) const;
    // The list in its stored form: no blanks ("200-399,404").
    QString text() const;

private:
    struct Range
    {
        int first;
        int last;
    };
    QList<Range> m_ranges;
};
