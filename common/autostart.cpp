#include "common/autostart.h"

#include "common/appfolder.h"
#include "common/safefilewrite.h"
#include "common/xdgenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <functional>
#include <limits>

#include <arpa/inet.h>

namespace {

// Quoting of one Exec argument, then the general escapes of a desktop-entry string value,
// so that a path with blanks, quotes, backslashes or "%" still runs as one program path.
QString execValue(const QString &programPath)
{
    QString quoted;
    for (const QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';

    QString value;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\':
            value += QStringLiteral("\\\\");
            break;
        case '\n':
            value += QStringLiteral("\\n");
            break;
        case '\r':
            value += QStringLiteral("\\r");
            break;
        case '\t':
            value += QStringLiteral("\\t");
            break;
        default:
            value += c;
        }
    }
    return value;
}

QString autostartFolder()
{
    const QByteArrayList dirs = XdgEnvironment::absoluteEntries(qgetenv("XDG_CONFIG_DIRS"));
    const QString first = dirs.isEmpty() ? QStringLiteral("/etc/xdg") : QFile::decodeName(dirs.first());
    return QDir(first).filePath(QStringLiteral("autostart"));
}

}   // namespace

QString autostartEntryPath()
{
    return QDir(autostartFolder()).filePath(QStringLiteral("SentinexMMS.desktop"));
}

void SetAutostart(bool enable, const QString &programPath)
{
    const QString path = autostartEntryPath();
    if (!enable) {
        QFile::remove(path);   // a missing entry is no error
        return;
    }
    if (!QDir().mkpath(autostartFolder()))
        return;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=SentinexMMS\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n")
                              .arg(execValue(programPath));
    // Not writable or full: the entry stays as it was, and nothing is reported.
    SafeFileWrite(path).write(entry.toUtf8());
}
