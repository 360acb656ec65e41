#pragma once

#include <QMainWindow>

#include <memory>

class AlertDispatch;
class AnalogClock;
class Monitor;
class QAction;
class QTabWidget;
class ServerPage;
class ServerTable;
class SettingsPage;
class WarningSound;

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

    void showCentred();
    void bringToFront();

    static QString closeQuestion();
    // DATA beside the program unless set otherwise before FormCreate.
    QString dataFolder() const { return m_dataFolder; }
    void setDataFolder(const QString &folder) { m_dataFolder = folder; }

    ServerPage *serverPage() const { return m_serverPage; }
    SettingsPage *settingsPage() const { return m_settingsPage; }
    Monitor &monitor() const { return *m_monitor; }
    // The ping alert and the service alerts of the monitor.
    AlertDispatch &alerts() const { return *m_alerts; }

    QAction *tart1 = nullptr;  // "Štart !"
    QAction *Stop1 = nullptr;  // "Stop !"
    AnalogClock *AMClock1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildClockPanel();
    void buildMenus();
    void connectMonitor();
    void setBusy(bool busy);
    void tellSocketProblemOnce();
    void createSteps();
    void OpenServerTable();
    void askBeforeSessionEnds();

    ServerTable &m_table;
    QString m_dataFolder;
    QTabWidget *m_pages = nullptr;
    ServerPage *m_serverPage = nullptr;
    SettingsPage *m_settingsPage = nullptr;
    std::unique_ptr<WarningSound> m_sound;
    std::unique_ptr<AlertDispatch> m_alerts;   // outlives the monitor that calls it
    std::unique_ptr<Monitor> m_monitor; // goes before the pages it reads
    bool m_busy = false;
    bool m_shownOnce = false;
    bool m_closing = false;
};
