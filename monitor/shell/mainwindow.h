#pragma once

#include "common/settingsstore.h"
#include "common/widgets/busycursor.h"
#include "monitor/alerts/alertpolicy.h"
#include "monitor/shell/shownsettings.h"

#include <QMainWindow>

#include <memory>
#include <optional>

class AdvancedPage;
class AlertControl;
class AlertDispatch;
class AlertGate;
class AboutBox;
class AddressLookup;
class AnalogClock;
class MenuCommands;
class MetricsService;
class Monitor;
class MonitorEngine;
class QAction;
class QPushButton;
class QTabWidget;
class ServerPage;
class ServerTable;
class CheckRunner;
class DeferredPage;
class ReportBox;
class SettingsPage;
class ModuleSound;
class TrayIcon;

// The monitor's main window: the server page and the settings page, the start-up step
// that prepares the data folder, the settings and the server table, and the question
// asked before the program may end.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(ServerTable &table, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Creates the data folder and the settings, opens the table; an error is shown in the
    // standard error box and the steps after it are skipped.
    void FormCreate();
    bool FormCloseQuery();
    void FormClose();

    void bringToFront();
    // A line for the report box about something at start that the user should know.
    void tellStartProblem(const QString &line);

    static QString closeQuestion();
    // Said once in the report box when the desktop has no notification area.
    static QString noTrayNotice();
    // DATA where the data is (DataLocation) unless set otherwise before FormCreate.
    QString dataFolder() const { return m_dataFolder; }
    void setDataFolder(const QString &folder) { m_dataFolder = folder; }

    ServerPage *serverPage() const { return m_serverPage; }
    // The pages "Nastavenia" and "Rozšírené" are made when first shown; these make them now.
    SettingsPage *settingsPage() const;
    AdvancedPage *advancedPage() const;
    // On the page "Nastavenia", kept from the start whether the page is made or not.
    ReportBox *reportBox() const { return m_reportBox; }
    Monitor &monitor() const { return *m_monitor; }
    // The ping alert and the service alerts of the monitor.
    AlertDispatch &alerts() const;
    AlertControl &alertControl() const;
    const AlertGate &alertGate() const;
    MenuCommands &commands() const { return *m_commands; }
    AddressLookup &addressLookup() const { return *m_addressLookup; }
    // Null until "O programe" is first chosen.
    AboutBox *aboutBox() const { return m_aboutBox; }

    QAction *startAction = nullptr;   // "Štart !"
    QAction *stopAction = nullptr;   // "Stop !"
    AnalogClock *clock = nullptr;
    QWidget *clockPanel = nullptr;
    QPushButton *closeButton = nullptr;   // "Zatvoriť formulár"
    TrayIcon *trayIcon = nullptr;

public slots:
    void openFromTray();
    void trayDoubleClicked();
    void closeToTray();
    void closeWindow();
    void closeButtonClicked();
    void quitFromTray();
    void quit();
    void openReports();
    void openReportsFromTray();
    void playWarningSound();
    void openManual();
    void showAbout();

signals:
    // Closing was agreed to; the program ends.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildClockPanel();
    QWidget *buildRightColumn();
    void buildMenus();
    void buildTray();
    void buildPages();
    void fixFrameSize();
    void placeMadePage(QWidget *page);
    void loadSettings();
    AlertPolicySettings shownPolicy() const;
    void hideToTray();
    void showFromTray();
    void connectMonitor();
    void setBusy(bool busy);
    void tellSocketProblemOnce();
    void createSteps();
    void OpenServerTable();
    void askBeforeSessionEnds();
    void showMute(const QDateTime &until);

    ServerTable &m_table;
    QString m_dataFolder;
    QTabWidget *m_pages = nullptr;
    ServerPage *m_serverPage = nullptr;
    ReportBox *m_reportBox = nullptr;
    DeferredPage *m_settingsHolder = nullptr;
    SettingsPage *m_settingsPage = nullptr;   // once made
    ShownSettings m_shownSettings;   // the engine's, so before it
    std::unique_ptr<ModuleSound> m_sound;
    std::unique_ptr<CheckRunner> m_certificateRunner;   // the entry's TLS dialog asks servers through it
    DeferredPage *m_advancedHolder = nullptr;
    AdvancedPage *m_advancedPage = nullptr;   // once made
    std::optional<SettingsStore::Kept> m_advancedLoaded;   // the store as it was loaded, for it
    std::unique_ptr<MonitorEngine> m_engine;   // goes before the pages it reads
    Monitor *m_monitor = nullptr;   // the engine's
    MetricsService *m_metrics = nullptr;
    MenuCommands *m_commands = nullptr;
    AddressLookup *m_addressLookup = nullptr;
    AboutBox *m_aboutBox = nullptr;
    QString m_trayTip;   // without the mute
    bool m_noTrayTold = false;
    std::optional<BusyCursor> m_hourglass;   // while the monitor is busy
    bool m_shownOnce = false;
    bool m_closing = false;
};
