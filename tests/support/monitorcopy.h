#pragma once

#include <QDir>
#include <QFile>
#include <QString>

// A copy of the built monitor in folder, with the modules it loads from beside itself
// (sentinex-*.so: the window, the warning sound's player, the metrics endpoint), as an install
// lays them out. False when a file could not be copied.
inline bool copyMonitorProgram(const QString &folder)
{
    const QDir built(QStringLiteral(SENTINEX_BIN_DIR));
    const QStringList files = QStringList{QStringLiteral("sentinex")}
        + built.entryList({QStringLiteral("sentinex-*.so")}, QDir::Files);
    for (const QString &name : files) {
        if (!QFile::copy(built.filePath(name), folder + u'/' + name))
            return false;
    }
    return files.size() > 1;
}
