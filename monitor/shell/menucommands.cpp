#include "menucommands.h"

#include "alertdispatch.h"
#include "alertsound.h"
#include "appfolder.h"
#include "messageboxes.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

MenuCommands::MenuCommands(QWidget *window, AlertSound &sound)
    : QObject(window)
    , m_window(window)
    , m_folder(AppFolder::path())
    , m_sound(sound)
{
}

MenuCommands::~MenuCommands() = default;

QString MenuCommands::missingSoundMessage() { return QStringLiteral("Chýba súbor \"warning.waw\" !!!"); }

QString MenuCommands::missingManualMessage()
{
    return QStringLiteral("Chýba uživateľská príručka (súbor sentinex.rtf).");
}

QString MenuCommands::viewerProgram() const
{
    const QString name = QStringLiteral("sentiview");
    const QFileInfo beside(QDir(m_folder).filePath(name));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(name);
}

void MenuCommands::startViewer()
{
    const QString program = viewerProgram();
    if (!program.isEmpty())
        QProcess::startDetached(program, {});
}

void MenuCommands::playWarningSound()
{
    const QString path = QDir(m_folder).filePath(QStringLiteral("warning.wav"));
    if (!QFileInfo::exists(path)) {
        MessageBoxes::current().plain(m_window, missingSoundMessage());
        return;
    }
    if (const QString problem = m_sound.problem(); !problem.isEmpty()) {
        MessageBoxes::current().plain(m_window, AlertDispatch::noSoundNotice().arg(problem));
        return;
    }
    m_sound.play(path); // no sound device: nothing is heard, nothing is said
}

void MenuCommands::openManual()
{
    const QString path = QDir(m_folder).filePath(QStringLiteral("sentinex.rtf"));
    if (!QFileInfo::exists(path)) {
        MessageBoxes::current().plain(m_window, missingManualMessage());
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
