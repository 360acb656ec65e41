#include "testfolder.h"

#include <QFile>

TestFolder::TestFolder() { pointXdg("XDG_CONFIG_HOME", QStringLiteral("config")); }

void TestFolder::pointXdg(const char *variable, const QString &name) const
{
    qputenv(variable, QFile::encodeName(filePath(name)));
}
