/*
 * Decodes a report strictly, giving up with a single marker line at the first fault, and masks
 * timings so that runs compare equal.
 */
#include "tests/support/reportfile.h"

#include "common/codepage.h"

#include <QFile>
#include <QRegularExpression>

QStringList reportFileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    const QByteArray raw = file.readAll();
    // An empty file passes and gives no lines.
    if (!raw.isEmpty() && !raw.endsWith("\r\n"))
        return {QStringLiteral("<last line without CR LF>")};
    QStringList lines;
    for (const QByteArray &line : raw.split('\n')) {
        // The piece after the final LF is empty; a blank line still holds its CR and is kept.
        if (line.isEmpty())
            continue;
        if (!line.endsWith('\r'))
            return {QStringLiteral("<line end other than CR LF>")};
        lines << CodePage::fromAnsi(line.chopped(1));
    }
    return lines;
}

QStringList maskedRoundTrips(QStringList lines)
{
    // Only the digits go: "za 12 ms" becomes "za <ms> ms".
    static const QRegularExpression time(QStringLiteral("^(Prijaté: \\d+ bytov z \\S+ za )\\d+( ms)$"));
    for (QString &line : lines)
        line.replace(time, QStringLiteral("\\1<ms>\\2"));
    return lines;
}
