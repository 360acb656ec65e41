#pragma once

#include <QObject>

class AlertControl;
class QAction;
class QMenu;
class QWidget;

// The submenu "Stlmiť upozornenia": for 1 hour, for 4 hours, until a time of day the user
// gives, and ending the mute. The same in the menu bar and in the tray menu.
class MuteMenu : public QObject
{
    Q_OBJECT

public:
    // Adds the submenu to menu, before the entry before (none: at the end); window: the parent
    // of the time dialog.
    MuteMenu(QMenu *menu, AlertControl &control, QWidget *window, QAction *before = nullptr);

    QMenu *menu() const { return m_menu; }
    // Opens the dialog that asks for the time of day (without waiting for it).
    void askForTime();

private:
    void showState();

    QMenu *m_menu;
    AlertControl &m_control;
    QWidget *m_window;
};
