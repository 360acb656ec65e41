/*
 * Turns the recipients file into a list of lines and back, converting between the ANSI code page
 * and Unicode on the way. Both directions report failure by throwing StoreError with the path and
 * the reason.
 */
#include "common/recipientsfile.h"

#include "common/codepage.h"
#include "common/datalocation.h"
#include "common/safefilewrite.h"
#include "common/storeerror.h"

#include <QDir>
#include <QFile>

namespace RecipientsFile {

QString defaultPath()
{
    return DataLocation::current().recipientsPath();
}

QStringList load(const QString &path)
{
    QFile file(path);
    // A missing file fails to open and so throws too.
    if (!file.open(QIODevice::ReadOnly))
        throw StoreError(
            QStringLiteral("Súbor %1 sa nedá otvoriť: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    const QString text = CodePage::fromAnsi(file.readAll());
    // CR LF, a lone LF and a lone CR each end a line.
    QStringList lines;
    QString line;
    // Empty lines inside the text are kept: "a", CR LF, CR LF, "b" gives "a", "" and "b".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << line;
            line.clear();
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            line += c;
        }
    }
    // Text after the last line break is still a line of its own.
    if (!line.isEmpty())
        lines << line;
    return lines;
}

void save(const QString &path, const QStringList &lines)
{
    QByteArray bytes;
    // A line that itself holds a break would come back from load() as two.
    for (const QString &line : lines)
        bytes += CodePage::toAnsi(line) + "\r\n";
    SafeFileWrite file(path);
    if (!file.write(bytes))
        throw StoreError(
            QStringLiteral("Súbor %1 sa nedá zapísať: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

bool isAcceptable(const QString &recipient)
{
    // An empty recipient passes, as it holds no refused character.
    for (const QChar c : recipient) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

}   // namespace RecipientsFile
