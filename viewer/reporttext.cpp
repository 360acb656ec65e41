#include "reporttext.h"

#include "codepage.h"
#include "rtfreader.h"
#include "viewererror.h"

#include <QDir>
#include <QFile>

namespace ReportText {

QString fromBytes(const QByteArray &bytes)
{
    if (RtfReader::isRichText(bytes))
        return RtfReader::read(bytes);
    QString text = CodePage::fromAnsi(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ViewerError(QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ViewerError(QStringLiteral("Cannot read file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return fromBytes(bytes);
}

} // namespace ReportText
