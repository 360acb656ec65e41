#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh temporary folder that holds the test's store: XDG_CONFIG_HOME points at its
// config/, so nothing a test writes reaches the user's settings.
class TestFolder
{
public:
    TestFolder();
    ~TestFolder();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Points another XDG variable (XDG_DATA_HOME, XDG_CONFIG_DIRS, ...) at a folder inside.
    void pointXdg(const char *variable, const QString &name) const;

private:
    QTemporaryDir m_dir;
};
