/*
 * Finds a header's value by scanning the received lines in order.
 */
#include "monitor/checks/checktransport.h"

QByteArray BoundedAnswer::header(const QByteArray &name) const
{
    for (const QByteArray &line : headers) {
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or with nothing before it, is passed over.
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}
