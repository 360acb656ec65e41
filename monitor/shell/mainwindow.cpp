#include "monitor/shell/mainwindow.h"

#include "common/datalocation.h"
#include "common/recipientsfile.h"
#include "common/regionaltime.h"
#include "common/settingsstore.h"
#include "common/storedvalues.h"
#include "common/widgets/wheelneedsfocus.h"
#include "monitor/alerts/alertcontrol.h"
#include "monitor/alerts/alertdispatch.h"
#include "monitor/alerts/alertgate.h"
#include "monitor/data/servertable.h"
#include "monitor/engine/monitor.h"
#include "monitor/engine/monitorengine.h"
#include "monitor/headless/singleinstance.h"
#include "monitor/metrics/metricsservice.h"
#include "monitor/shell/aboutbox.h"
#include "monitor/shell/addresslookup.h"
#include "monitor/shell/advancedpage.h"
#include "monitor/shell/amclock.h"
#include "monitor/shell/apptitle.h"
#include "monitor/shell/deferredpage.h"
#include "monitor/shell/menucommands.h"
#include "monitor/shell/menuentries.h"
#include "monitor/shell/messageboxes.h"
#include "monitor/shell/modulesound.h"
#include "monitor/shell/mutemenu.h"
#include "monitor/shell/programicon.h"
#include "monitor/shell/reportbox.h"
#include "monitor/shell/serverlistmenu.h"
#include "monitor/shell/serveroptionsdialog.h"
#include "monitor/shell/serverpage.h"
#include "monitor/shell/settingspage.h"
#include "monitor/shell/trayicon.h"
#include "monitor/walk/minutepulse.h"
#include "monitor/walk/networkcheckrunner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

MainWindow::MainWindow(ServerTable &table, QWidget *parent)
    : QMainWindow(parent)
    , m_table(table)
    , m_dataFolder(DataLocation::current().tableFolder())
{
    WheelNeedsFocus::install();   // before the pages' boxes are made
    buildPages();
    m_sound = std::make_unique<ModuleSound>();
    m_engine = std::make_unique<MonitorEngine>(
        m_table, m_shownSettings, m_sound.get(), [this] { return shownPolicy(); },
        QDir(m_dataFolder).filePath(QStringLiteral("alertstate.json")));
    m_monitor = &m_engine->monitor();

    m_commands = new MenuCommands(this, *m_sound);
    m_addressLookup = new AddressLookup(m_table, *m_serverPage, this);
    connect(m_serverPage->lookupButton, &QToolButton::clicked, m_addressLookup, &AddressLookup::lookUpAddress);
    m_metrics = new MetricsService(this);
    m_metrics->watch(*m_monitor);
    m_engine->setAlertCounter(
        [this](const QString &channel, const QString &outcome) { m_metrics->alertRaised(channel, outcome); });

    auto *central = new QWidget;
    auto *row = new QHBoxLayout(central);
    row->addWidget(m_pages, 1);
    row->addWidget(buildRightColumn());
    setCentralWidget(central);
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    buildMenus();
    buildTray();
    connectMonitor();
    fixFrameSize();

    connect(&m_table, &ServerTable::notice, this,
            [this](const QString &text) { MessageBoxes::current().plain(this, text); });
    // The end of the desktop session asks the same question; the table is closed only when
    // the program really ends, since another program may still cancel the session's end.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (!manager.allowsInteraction())
            return;   // nobody to ask: the session ends
        const bool end = FormCloseQuery();
        manager.release();
        if (!end)
            manager.cancel();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::FormClose);
}

MainWindow::~MainWindow() = default;

// The first page is shown at start; the other two are made when they are first shown. The
// report box is there from the start, for the lines that come before.
void MainWindow::buildPages()
{
    m_pages = new QTabWidget;
    m_serverPage = new ServerPage(m_table);
    m_pages->addTab(m_serverPage, QStringLiteral("IP adresy"));

    m_settingsHolder = new DeferredPage([this] {
        m_settingsPage = new SettingsPage(m_reportBox);
        m_settingsPage->showStored(m_shownSettings.stored());
        m_shownSettings.setPage(m_settingsPage);
        return m_settingsPage;
    });
    m_settingsHolder->setMinimumSize(SettingsPage::Size);
    m_reportBox = new ReportBox(m_settingsHolder);
    m_reportBox->hide();
    m_pages->addTab(m_settingsHolder, QStringLiteral("Nastavenia"));

    m_advancedHolder = new DeferredPage([this] {
        m_advancedPage = new AdvancedPage;
        if (m_advancedLoaded) {
            const SettingsStore::OneReading asLoaded(*m_advancedLoaded);
            m_advancedPage->LoadSettings();
        }
        return m_advancedPage;
    });
    m_pages->addTab(m_advancedHolder, QStringLiteral("Rozšírené"));
    for (DeferredPage *page : {m_settingsHolder, m_advancedHolder})
        connect(page, &DeferredPage::made, this, &MainWindow::placeMadePage);
}

SettingsPage *MainWindow::settingsPage() const
{
    return static_cast<SettingsPage *>(m_settingsHolder->content());
}

AdvancedPage *MainWindow::advancedPage() const
{
    return static_cast<AdvancedPage *>(m_advancedHolder->content());
}

// The settings of both pages as the store holds them, into the pages made so far and, for
// those not made yet, what they will show; what was typed and not saved goes.
void MainWindow::loadSettings()
{
    if (m_settingsPage) {
        m_settingsPage->LoadSettings();
    } else {
        m_shownSettings.setStored(SettingsPage::readStored(RecipientsFile::defaultPath()));
        SettingsPage::tellFailure(this, m_shownSettings.stored());
    }
    if (m_advancedPage)
        m_advancedPage->LoadSettings();
    else
        m_advancedLoaded = SettingsStore::OneReading().kept();
}

AlertPolicySettings MainWindow::shownPolicy() const
{
    if (m_advancedPage)
        return m_advancedPage->policySettings();
    if (!m_advancedLoaded)
        return {};   // nothing loaded yet: what a new page shows
    const SettingsStore::OneReading asLoaded(*m_advancedLoaded);
    return AdvancedPage::fromStore();
}

AlertDispatch &MainWindow::alerts() const
{
    return m_engine->alerts();
}

AlertControl &MainWindow::alertControl() const
{
    return m_engine->alertControl();
}

const AlertGate &MainWindow::alertGate() const
{
    return m_engine->alertGate();
}

QWidget *MainWindow::buildClockPanel()
{
    auto *panel = new QWidget;
    panel->setFixedSize(110, 110);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(5, 5, 5, 5);
    clock = new AnalogClock;
    clock->setFixedSize(100, 100);
    layout->addWidget(clock);
    return panel;
}

QWidget *MainWindow::buildRightColumn()
{
    clockPanel = buildClockPanel();
    closeButton = new QPushButton(QStringLiteral("Zatvoriť formulár"));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setMinimumSize(111, 26);
    connect(closeButton, &QPushButton::clicked, this, &MainWindow::closeButtonClicked);

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(clockPanel, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    layout->addWidget(closeButton);
    return column;
}

void MainWindow::buildMenus()
{
    menuBar()->setObjectName(QStringLiteral("mainMenu"));
    QMenu *file = MenuEntries::addMenu(menuBar(), "fileMenu", "Súbor");
    startAction = MenuEntries::add(file, "startAction", "Štart !");
    stopAction = MenuEntries::add(file, "stopAction", "Stop !");
    connect(startAction, &QAction::triggered, m_monitor, &Monitor::start);
    connect(stopAction, &QAction::triggered, m_monitor, &Monitor::stop);
    startAction->setCheckable(true);
    stopAction->setCheckable(true);
    MenuEntries::addSeparator(file, "closeSeparator");
    connect(MenuEntries::add(file, "closeWindowAction", "Zatvoriť"), &QAction::triggered, this,
            &MainWindow::closeWindow);
    MenuEntries::addSeparator(file, "quitSeparator");
    connect(MenuEntries::add(file, "quitWindowAction", "Ukončiť"), &QAction::triggered, this, &MainWindow::quit);

    QMenu *view = MenuEntries::addMenu(menuBar(), "viewMenu", "Zobraziť");
    connect(MenuEntries::add(view, "reportsWindowAction", "Zonam reportov"), &QAction::triggered, this,
            &MainWindow::openReports);

    QMenu *tools = MenuEntries::addMenu(menuBar(), "toolsMenu", "Nástroje");
    connect(MenuEntries::add(tools, "startWithSessionAction", "Spúšťať pri štarte "), &QAction::triggered, this,
            &SettingsPage::startWithSession);
    connect(MenuEntries::add(tools, "stopStartingWithSessionAction", "Nespúšťať pri štarte "), &QAction::triggered,
            this, &SettingsPage::stopStartingWithSession);
    MenuEntries::addSeparator(tools, "soundSeparator");
    connect(MenuEntries::add(tools, "warningSoundAction", "Prehrať zvukovú výstrahu"), &QAction::triggered, this,
            &MainWindow::playWarningSound);
    ServerListMenu::addTo(tools, this, m_table);
    connect(MenuEntries::add(tools, "serverOptionsAction", "Nastavenia servera (TLS, odozva)..."), &QAction::triggered,
            this, [this] {
                if (!m_certificateRunner)
                    m_certificateRunner = std::make_unique<NetworkCheckRunner>();
                ServerOptionsDialog::editCurrent(this, m_table, *m_certificateRunner);
            });
    MenuEntries::addSeparator(tools, "muteSeparator");
    new MuteMenu(tools, alertControl(), this);

    QMenu *help = MenuEntries::addMenu(menuBar(), "helpMenu", "Pomoc");
    connect(MenuEntries::add(help, "manualAction", "Príručka"), &QAction::triggered, this, &MainWindow::openManual);
    connect(MenuEntries::add(help, "aboutAction", "O programe"), &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::buildTray()
{
    trayIcon = new TrayIcon(this);
    connect(trayIcon->openAction, &QAction::triggered, this, &MainWindow::openFromTray);
    connect(trayIcon->closeAction, &QAction::triggered, this, &MainWindow::closeToTray);
    connect(trayIcon->reportsAction, &QAction::triggered, this, &MainWindow::openReportsFromTray);
    connect(trayIcon->quitAction, &QAction::triggered, this, &MainWindow::quitFromTray);
    connect(trayIcon, &TrayIcon::openRequested, this, &MainWindow::trayDoubleClicked);
    QMenu *popup = trayIcon->menu();
    new MuteMenu(popup, alertControl(), this, popup->findChild<QAction *>(QStringLiteral("trayQuitSeparator")));
}

// The tray's tooltip and the metric say until when the alerts are muted; the report box has
// its line from the alert control.
void MainWindow::showMute(const QDateTime &until)
{
    m_metrics->alertsMutedUntil(until);
    if (m_trayTip.isNull())
        return;   // before start-up: the tooltip comes with it
    trayIcon->setToolTip(until.isValid() ? m_trayTip
                                 + QStringLiteral("\nUpozornenia stlmené do %1 %2")
                                       .arg(RegionalTime::fullYearDate(until), RegionalTime::longTime(until))
                                         : m_trayTip);
}

// The smallest size that clips nothing at the desktop's font, never below the classic one.
void MainWindow::fixFrameSize()
{
    const QSize classic(485, 368 + menuBar()->sizeHint().height());
    setFixedSize(minimumSizeHint().expandedTo(classic));
}

// A page made later joins the window as one made with it: the window widens or heightens when
// the page needs more room at the desktop's font than it has (the sizes kept by the layouts
// between them are out of date by now), and Tab still leaves the pages for the column beside
// them, where the page's controls were put at the end of the Tab order.
void MainWindow::placeMadePage(QWidget *page)
{
    for (QWidget *widget = page; widget && widget != this; widget = widget->parentWidget())
        widget->updateGeometry();
    fixFrameSize();
    QWidget *last = nullptr;   // Tab can stop there
    for (QWidget *widget = page->nextInFocusChain(); page->isAncestorOf(widget); widget = widget->nextInFocusChain()) {
        if (widget->focusPolicy() & Qt::TabFocus)
            last = widget;
    }
    if (last)
        QWidget::setTabOrder(last, closeButton);
}

void MainWindow::connectMonitor()
{
    Monitor *monitor = m_monitor;
    connect(clock, &AnalogClock::minute, monitor, &Monitor::minutePassed);
    clock->pulse().setHold([monitor] { return monitor->holdsMinutes(); });
    connect(monitor, &Monitor::reportLine, m_reportBox, &ReportBox::appendLine);
    connect(monitor, &Monitor::reportCleared, m_reportBox, &ReportBox::clear);
    connect(&alertControl(), &AlertControl::muteChanged, this, &MainWindow::showMute);
    connect(monitor, &Monitor::captionChanged, this, &QWidget::setWindowTitle);
    connect(monitor, &Monitor::busy, this, &MainWindow::setBusy);
    // Without a nested loop: the box may open while a network wait runs, which must end in time.
    connect(monitor, &Monitor::errorRaised, this,
            [this](const QString &message) { MessageBoxes::current().openError(this, message); });
    // A click toggles the mark by itself; the monitor decides what it shows.
    connect(monitor, &Monitor::checksChanged, this, [this](bool start, bool stop) {
        startAction->setChecked(start);
        stopAction->setChecked(stop);
    });
    for (QAction *action : {startAction, stopAction})
        connect(action, &QAction::triggered, this, [this] {
            startAction->setChecked(m_monitor->startChecked());
            stopAction->setChecked(m_monitor->stopChecked());
        });
}

void MainWindow::setBusy(bool busy)
{
    if (!busy)
        m_hourglass.reset();
    else if (!m_hourglass)
        m_hourglass.emplace();
}

// Without an ICMP socket the monitor still runs, but every ping fails: say once what to change.
void MainWindow::tellSocketProblemOnce()
{
    const QString problem = Monitor::echoSocketProblem();
    if (problem.isEmpty())
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, applicationTitle(), problem, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QString MainWindow::closeQuestion()
{
    return QStringLiteral("Po ukončení programu nebude možné vykonávať automatickú kontrolu (PING)!!!\r\n"
                          "                      Má sa ukončiť tento program aj napriek tomu ???");
}

void MainWindow::FormCreate()
{
    try {
        createSteps();
    } catch (const std::exception &error) {
        MessageBoxes::current().error(this, QString::fromUtf8(error.what()));
    }
}

void MainWindow::createSteps()
{
    const SettingsStore::OneReading once;   // what the pages and the endpoint load: one look at the file
    setWindowTitle(QLatin1Char(' ') + applicationTitle());
    m_trayTip = windowTitle();
    trayIcon->setToolTip(m_trayTip);
    const QString folder = m_dataFolder;
    m_engine->alerts().setAcknowledgeSocket(SingleInstance::socketPath(folder));
    m_engine->alertGate().setStateFile(QDir(folder).filePath(QStringLiteral("alertstate.json")));
    if (!DataLocation::makeTableFolder(folder))
        throw std::runtime_error(QStringLiteral("Zložku %1 nemožno vytvoriť.").arg(folder).toStdString());
    m_table.setFolder(folder);
    m_table.setFileName(QStringLiteral("tabip.dbf"));
    m_reportBox->appendLine(DataLocation::current().notice());
    loadSettings();
    m_metrics->start(metricsPort(), metricsAddress(), [this](const QString &line) { m_reportBox->append(line); });
    alertControl().resume();
    OpenServerTable();
}

void MainWindow::OpenServerTable()
{
    m_table.open();
}

void MainWindow::tellStartProblem(const QString &line)
{
    m_reportBox->appendLine(line);
}

void MainWindow::bringToFront()
{
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    m_serverPage->FormShow();
    QTimer::singleShot(0, this, &MainWindow::tellSocketProblemOnce);
}

bool MainWindow::FormCloseQuery()
{
    return MessageBoxes::current().yesNo(this, QStringLiteral("Sentinex"), closeQuestion());
}

void MainWindow::FormClose()
{
    if (m_closing)
        return;
    m_closing = true;
    m_monitor->stopWalk();
    try {
        if (m_table.isOpen())
            m_table.close();
    } catch (const std::exception &error) {
        MessageBoxes::current().error(this, QString::fromUtf8(error.what()));
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_closing || FormCloseQuery()) {
        FormClose();
        event->accept();
        emit closed();
    } else {
        event->ignore();
    }
}

QString MainWindow::noTrayNotice()
{
    return QStringLiteral("Pracovná plocha nemá oblasť oznámení: okno sa namiesto skrytia minimalizuje "
                          "na panel úloh, odkiaľ ho znova otvoríte.");
}

// Minimising with the title-bar button ends where hiding to the tray ends: only the tray icon
// is left, the task-bar button goes with the window.
void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayIcon::available())
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                hide();
        });
}

// A desktop without a notification area would lose a hidden window: it is minimised instead,
// so the task bar brings it back.
void MainWindow::hideToTray()
{
    if (TrayIcon::available()) {
        hide();
        return;
    }
    showMinimized();
    if (!m_noTrayTold) {
        m_noTrayTold = true;
        m_reportBox->append(noTrayNotice());
    }
}

// A window hidden after minimising keeps that state; it comes back restored, not as an icon.
void MainWindow::showFromTray()
{
    if (isMinimized())
        showNormal();
    else
        show();
}

void MainWindow::openFromTray()
{
    showFromTray();
}

void MainWindow::trayDoubleClicked()
{
    showFromTray();
    raise();
    activateWindow();
}

void MainWindow::closeToTray()
{
    hideToTray();
}

void MainWindow::closeWindow()
{
    loadSettings();
    hideToTray();
}

void MainWindow::closeButtonClicked()
{
    closeWindow();
}

void MainWindow::quitFromTray()
{
    close();
}

void MainWindow::quit()
{
    close();
}

void MainWindow::openReports()
{
    m_commands->startViewer();
}

void MainWindow::openReportsFromTray()
{
    openReports();
}

void MainWindow::playWarningSound()
{
    m_commands->playWarningSound();
}

void MainWindow::openManual()
{
    m_commands->openManual();
}

void MainWindow::showAbout()
{
    if (!m_aboutBox)
        m_aboutBox = new AboutBox(this);
    // Window-modal and without a nested loop: opened from the tray in the middle of a walk it
    // must not hold the walk's wait until the user closes it.
    m_aboutBox->open();
}
