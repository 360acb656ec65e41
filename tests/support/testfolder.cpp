#include "tests/support/testfolder.h"

#include <QFile>

#include <filesystem>
#include <system_error>

TestFolder::TestFolder()
{
    pointXdg("XDG_CONFIG_HOME", QStringLiteral("config"));
}

// By bytes: QTemporaryDir leaves names behind that are not text in the current locale (a file
// name in Windows-1250 under a UTF-8 locale).
TestFolder::~TestFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(m_dir.path()).toStdString()), ignored);
}

void TestFolder::pointXdg(const char *variable, const QString &name) const
{
    qputenv(variable, QFile::encodeName(filePath(name)));
}
