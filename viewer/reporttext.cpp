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

} // namespace ReportText
