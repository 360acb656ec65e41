#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

// A copy of the built monitor in folder, with the modules it loads from beside itself (the
// window and the warning sound's player), as an install lays them out. False when a file
// could not be copied.
inline bool copyMonitorProgram(const QString &folder)
{
    for (const QString &name : {QStringLiteral("sentinex"), QStringLiteral("sentinex-window.so"),
                                QStringLiteral("sentinex-sound.so")}) {
        if (!QFile::copy(QStringLiteral(SENTINEX_BIN_DIR "/") + name, folder + u'/' + name))
            return false;
    }
    return true;
}
