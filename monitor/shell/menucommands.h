#pragma once

#include <QObject>
#include <QString>

class AlertSound;
class QWidget;

// The small commands of the menus that reach outside the window: the report viewer, the
// warning sound and the user manual. Files are found in the program's folder.
class MenuCommands : public QObject
{
    Q_OBJECT

public:
    // sound: the monitor's one player of the warning sound, shared with the alerts.
    MenuCommands(QWidget *window, AlertSound &sound);
    ~MenuCommands() override;

    // The folder of the running program unless set otherwise.
    void setFolder(const QString &folder) { m_folder = folder; }
    QString folder() const { return m_folder; }

    // sentiview beside the program, else on PATH; nothing is said when it cannot start.
    void startViewer();
    // warning.wav beside the program, played without waiting; its message when missing, and
    // a box when the sound cannot be heard (no sound device), which may come later.
    void playWarningSound();
    // sentinex.rtf beside the program, opened by the desktop's handler; its message when
    // missing, and a box with its path when the desktop has no program to open it.
    void openManual();

    static QString missingSoundMessage();
    static QString missingManualMessage();
    static QString manualNotOpenedMessage();   // %1 the manual's path
    QString viewerProgram() const;   // empty when none is found

private:
    QWidget *m_window;
    QString m_folder;
    AlertSound &m_sound;
};
