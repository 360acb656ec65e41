/*
 * Looks up files in one folder, which starts as AppFolder::path(), and hands them to a detached
 * process, the shared sound player or the desktop. The sound and the manual are checked for first,
 * and a missing file ends the command after one message box. A sound failure reported after play()
 * has been handed its callback is shown in a box that is opened, not waited for.
 */
#include "monitor/shell/menucommands.h"

#include "common/appfolder.h"
#include "monitor/alerts/alertdispatch.h"
#include "monitor/alerts/alertsound.h"
#include "monitor/shell/messageboxes.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

MenuCommands::MenuCommands(QWidget *window, AlertSound &sound)
    : QObject(window)
    , m_window(window)
    , m_folder(AppFolder::path())
    , m_sound(sound)
{}

MenuCommands::~MenuCommands() = default;

QString MenuCommands::missingSoundMessage()
{
    return QStringLiteral("Chýba súbor \"warning.waw\" !!!");
}

QString MenuCommands::missingManualMessage()
{
    return QStringLiteral("Chýba uživateľská príručka (súbor sentinex.rtf).");
}

QString MenuCommands::manualNotOpenedMessage()
{
    return QStringLiteral("Príručku sa nepodarilo otvoriť: v systéme nie je program, ktorý by ju zobrazil.\n"
                          "Príručka je v súbore %1");
}

QString MenuCommands::viewerProgram() const
{
    const QString name = QStringLiteral("sentiview");
    const QFileInfo beside(QDir(m_folder).filePath(name));
    // isFile() rules out a folder of the same name, which can carry the execute permission too.
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    // findExecutable() gives an empty string when PATH has no such program, and startViewer() then
    // starts nothing.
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
    // Asked before play(), so that a fault the player already knows of is told at once and no
    // sound is attempted.
    if (const QString problem = m_sound.problem(); !problem.isEmpty()) {
        MessageBoxes::current().plain(m_window, AlertDispatch::noSoundNotice().arg(problem));
        return;
    }
    // The callback can run after the window is gone; the QPointer is null by then instead of
    // pointing at a destroyed widget.
    m_sound.play(path, [window = QPointer<QWidget>(m_window)](const QString &why) {
        MessageBoxes::current().openPlain(window, AlertDispatch::noSoundNotice().arg(why));
    });
}

void MenuCommands::openManual()
{
    const QString path = QDir(m_folder).filePath(QStringLiteral("sentinex.rtf"));
    if (!QFileInfo::exists(path)) {
        MessageBoxes::current().plain(m_window, missingManualMessage());
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        MessageBoxes::current().plain(m_window, manualNotOpenedMessage().arg(QDir::toNativeSeparators(path)));
}
