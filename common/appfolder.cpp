/*
 * Asks Qt's application object where the executable lies, so that object must exist before the
 * first call.
 */
#include "common/appfolder.h"

#include <QCoreApplication>
#include <QDir>

namespace AppFolder {

QString path()
{
    return QCoreApplication::applicationDirPath();
}

QString beside(const QString &fileName)
{
    return QDir(path()).filePath(fileName);
}

QString executable()
{
    return QCoreApplication::applicationFilePath();
}

}   // namespace AppFolder
