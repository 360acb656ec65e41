#pragma once

#include <QObject>
#include <QSystemTrayIcon>

class QAction;
class QMenu;

// The monitor's icon in the notification area with its popup menu menu. The icon is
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

    QMenu *menu() const { return m_menu; }
    QAction *openAction = nullptr;   // "Otvoriť"
    QAction *closeAction = nullptr;   // "Zatvoriť"
    QAction *reportsAction = nullptr;   // "Reporty"
    QAction *quitAction = nullptr;   // "Ukončiť"

    // Whether the desktop has a notification area that shows the icon (a status-notifier
    // host or an embedding tray). Tests decide it with overrideAvailable().
    static bool available();
    static void overrideAvailable(int available);   // 1 yes, 0 no, -1 ask the desktop

    enum class Action {
        None,
        Open
    };
    // What a click on the icon does. A status-notifier tray reports only a single activation
    // (Trigger); an embedding tray reports Trigger and then DoubleClick for a double click, so
    // opening on both must be harmless. The popup menu opens by itself on Context.
    static Action actionFor(QSystemTrayIcon::ActivationReason reason);

signals:
    // The icon was clicked or double-clicked: bring the window back to the front.
    void openRequested();

private:
    QMenu *m_menu;
    QSystemTrayIcon *m_icon;
};
