/*
 * Keeps the mail password in a file whose place follows from the settings file's, so one key name
 * finds both. Reading refuses a file that others could read or change, and says so in a notice;
 * writing replaces the file whole, or removes it for an empty password.
 */
#include "common/mailpassword.h"

#include "common/safefilewrite.h"
#include "common/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace MailPassword {

QString path(const QString &keyName)
{
    const QFileInfo settings(SettingsStore(keyName).filePath());
    // Key "SENTINEX" has sentinex.ini, so this gives sentinex.mailpassword in the same folder.
    return settings.dir().filePath(settings.completeBaseName() + QStringLiteral(".mailpassword"));
}

Reading read(const QString &keyName)
{
    const QString file = path(keyName);
    const QFileInfo info(file);
    if (!info.exists())
        return {};
    // isFile() follows links, so a link to a regular file needs the second test.
    if (!info.isFile() || info.isSymLink())
        return {{}, QStringLiteral("%1 nie je obyčajný súbor; heslo k poštovému serveru sa nepoužije.").arg(file)};
    if (info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther))
        return {{},
                QStringLiteral("Súbor %1 môžu čítať aj iní používatelia; heslo k poštovému serveru sa nepoužije "
                               "(chmod 600 %1).")
                    .arg(file)};
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("Súbor %1 sa nedá čítať: %2").arg(file, in.errorString())};
    QByteArray bytes = in.read(4096);
    // Line ends left by an editor are not part of the password; blanks are kept.
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    return {QString::fromUtf8(bytes), {}};
}

QString write(const QString &password, const QString &keyName)
{
    const QString file = path(keyName);
    if (password.isEmpty()) {
        if (!QFileInfo::exists(file) || QFile::remove(file))
            return {};
        return QStringLiteral("Súbor %1 sa nedá zmazať.").arg(file);
    }
    SafeFileWrite out(file);
    // A link here would be refused by read(), so it is replaced, not followed.
    if (!out.ownerOnly().replacingLink().write(password.toUtf8()))
        return QStringLiteral("Súbor %1 sa nedá zapísať: %2").arg(file, out.errorString());
    return {};
}

}   // namespace MailPassword
