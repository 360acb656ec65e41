#include "reporttext.h"

#include "codepage.h"
#include "rtfreader.h"

namespace ReportText {

QString linesFromAnsi(const QByteArray &bytes)
{
    QString text = CodePage::fromAnsi(bytes);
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

} // namespace ReportText
