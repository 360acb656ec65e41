/*
 * Makes a folder and then judges what really lies at its path, whether just made or found there,
 * so both cases pass the same checks.
 */
#include "common/privatefolder.h"

#include "common/systemerrortext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFolder {

namespace {

QString checked(const QString &folder)
{
    struct stat status
    {};
    // lstat() looks at a link itself; stat() would follow it and the link test below could not
    // succeed.
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        return QStringLiteral("%1: %2").arg(folder, SystemErrorText::of(errno));
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("%1 je odkaz, nie zložka").arg(folder);
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("%1 nie je zložka").arg(folder);
    if (status.st_uid != ::geteuid())
        return QStringLiteral("zložka %1 patrí inému používateľovi (uid %2)").arg(folder).arg(status.st_uid);
    // A mode of 0750 leaves 050 here and is reported as 750.
    if ((status.st_mode & 077) != 0)
        return QStringLiteral("do zložky %1 majú prístup aj iní (práva %2)")
            .arg(folder, QString::number(status.st_mode & 07777, 8));
    return {};
}

}   // namespace

QString make(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    QDir().mkpath(QFileInfo(folder).absolutePath());
    // Something already there is no failure yet: checked() decides whether it will do.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("%1: %2").arg(folder, SystemErrorText::of(errno));
    return checked(folder);
}

}   // namespace PrivateFolder
