#pragma once

#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The monitor's icon in the notification area with its popup menu PopupMenu1. The icon is
// there from start-up to the end; whether the desktop shows it at all is asked through
// available(), the one seam to the desktop's tray.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    explicit TrayIcon(QObject *parent = nullptr);
    ~TrayIcon() override;

    // Set once: later changes of the window's caption do not follow.
    void setToolTip(const QString &text);
    QString toolTip() const;

    QMenu *PopupMenu1() const { return m_menu; }
    QAction *Otvori1 = nullptr;  // "Otvoriť"
    QAction *Zatvori1 = nullptr; // "Zatvoriť"
    QAction *Reporty1 = nullptr; // "Reporty"
    QAction *Ukoni1 = nullptr;   // "Ukončiť"

    // Whether the desktop has a notification area that shows the icon (a status-notifier
    // host or an embedding tray). Tests decide it with overrideAvailable().
    static bool available();
    static void overrideAvailable(int available); // 1 yes, 0 no, -1 ask the desktop

signals:
    void doubleClicked();

private:
    QMenu *m_menu;
    QSystemTrayIcon *m_icon;
};
