/*
 * Turns report bytes into text with "\n" line ends, and report lines into the rich text that is
 * saved, whether in one go or range by range.
 */
#include "viewer/reporttext.h"

#include "common/codepage.h"
#include "viewer/reportlines.h"
#include "viewer/rtfreader.h"
#include "viewer/rtfwriter.h"

#include <QStringTokenizer>

namespace ReportText {

QString linesFromAnsi(const QByteArray &bytes)
{
    QString text = CodePage::fromAnsi(bytes);
    // CR LF goes first: otherwise its two characters would each end a line and "a\r\nb" would gain
    // an empty one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString fromBytes(const QByteArray &bytes)
{
    if (RtfReader::isRichText(bytes))
        return RtfReader::read(bytes);
    return linesFromAnsi(bytes);
}

QString asTextEditGivesBack(QString line)
{
    for (QChar &c : line) {
        switch (c.unicode()) {
        case u'\r':
        case 0xfdd0:   // beginning of a frame
        case 0xfdd1:   // end of a frame
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
            c = u'\n';
            break;
        case QChar::Nbsp:
            c = u' ';
            break;
        default:
            break;
        }
    }
    return line;
}

QByteArray savedRichText(const ReportLines &lines, qsizetype sizeHint)
{
    RtfWriter::Lines rtf(sizeHint);
    addSavedLines(rtf, lines, 0, lines.count());
    return rtf.finish();
}

void addSavedLines(RtfWriter::Lines &rtf, const ReportLines &lines, qsizetype first, qsizetype last)
{
    lines.visit(first, last, [&](const QString &line) {
        // A line can hold several breaks after the replacement, and each part becomes a line of
        // its own; an empty line gives one empty part, so blank lines are kept.
        for (const QStringView part : QStringTokenizer(asTextEditGivesBack(line), u'\n'))
            rtf.add(part);
    });
}

}   // namespace ReportText
