#include "mainwindow.h"

#include "amclock.h"
#include "appfolder.h"
#include "apptitle.h"
#include "fping.h"
#include "messageboxes.h"
#include "monitor.h"
#include "ping.h"
#include "serverpage.h"
#include "servertable.h"
#include "settingspage.h"
#include "tfndsrv.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSessionManager>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

MainWindow::MainWindow(ServerTable &table, QWidget *parent)
    : QMainWindow(parent)
    , m_table(table)
    , m_dataFolder(AppFolder::beside(QStringLiteral("DATA")))
{
    m_pages = new QTabWidget;
    m_serverPage = new ServerPage(m_table);
    m_settingsPage = new SettingsPage;
    m_pages->addTab(m_serverPage, QStringLiteral("IP adresy"));
    m_pages->addTab(m_settingsPage, QStringLiteral("Nastavenia"));
    m_monitor = std::make_unique<Monitor>(m_table, *m_settingsPage);
    m_monitor->setServiceChecks(new TFndSrv(m_monitor->pingWorker(), m_monitor.get()));

    auto *central = new QWidget;
    auto *row = new QHBoxLayout(central);
    row->addWidget(m_pages, 1);
    row->addWidget(buildClockPanel(), 0, Qt::AlignTop);
    setCentralWidget(central);
    buildMenus();
    connectMonitor();
    resize(700, 440);

    connect(&m_table, &ServerTable::notice, this,
            [this](const QString &text) { MessageBoxes::current().plain(this, text); });
    // The end of the desktop session asks the same question; the table is closed only when
    // the program really ends, since another program may still cancel the session's end.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (!manager.allowsInteraction())
            return; // nobody to ask: the session ends
        const bool end = FormCloseQuery();
        manager.release();
        if (!end)
            manager.cancel();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::FormClose);
}

MainWindow::~MainWindow() = default;

QWidget *MainWindow::buildClockPanel()
{
    auto *panel = new QWidget;
    panel->setFixedSize(110, 110);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(5, 5, 5, 5);
    AMClock1 = new AnalogClock;
    AMClock1->setFixedSize(100, 100);
    layout->addWidget(AMClock1);
    return panel;
}

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("Súbor"));
    tart1 = file->addAction(QStringLiteral("Štart !"), m_monitor.get(), &Monitor::tart1Click);
    Stop1 = file->addAction(QStringLiteral("Stop !"), m_monitor.get(), &Monitor::Stop1Click);
    tart1->setCheckable(true);
    Stop1->setCheckable(true);
    file->addSeparator();
    file->addAction(QStringLiteral("Ukončiť"), this, &QWidget::close);

    QMenu *tools = menuBar()->addMenu(QStringLiteral("Nástroje"));
    tools->addAction(QStringLiteral("Spúšťať pri štarte "), m_settingsPage, &SettingsPage::Spapritarte1Click);
    tools->addAction(QStringLiteral("Nespúšťať pri štarte "), m_settingsPage, &SettingsPage::Nespapritarte1Click);
}

void MainWindow::connectMonitor()
{
    Monitor *monitor = m_monitor.get();
    connect(AMClock1, &AnalogClock::minute, monitor, &Monitor::AMClock1Minute);
    connect(monitor, &Monitor::reportLine, m_settingsPage->Rpt, &QTextEdit::append);
    connect(monitor, &Monitor::reportCleared, m_settingsPage->Rpt, &QTextEdit::clear);
    connect(monitor, &Monitor::captionChanged, this, &QWidget::setWindowTitle);
    connect(monitor, &Monitor::busy, this, &MainWindow::setBusy);
    connect(monitor, &Monitor::errorRaised, this,
            [this](const QString &message) { MessageBoxes::current().error(this, message); });
    // A click toggles the mark by itself; the monitor decides what it shows.
    connect(monitor, &Monitor::checksChanged, this, [this](bool start, bool stop) {
        tart1->setChecked(start);
        Stop1->setChecked(stop);
    });
    for (QAction *action : {tart1, Stop1})
        connect(action, &QAction::triggered, this, [this] {
            tart1->setChecked(m_monitor->startChecked());
            Stop1->setChecked(m_monitor->stopChecked());
        });
}

void MainWindow::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Without an ICMP socket the monitor still runs, but every ping fails: say once what to change.
void MainWindow::tellSocketProblemOnce()
{
    const QString problem = m_monitor->pingWorker().Ping1().socketProblem();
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
    setWindowTitle(QLatin1Char(' ') + applicationTitle());
    const QString folder = m_dataFolder;
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("Cannot create directory %1").arg(folder).toStdString());
    m_table.setFolder(folder);
    m_table.setFileName(QStringLiteral("tabip.dbf"));
    m_settingsPage->LoadSettings();
    OpenServerTable();
}

void MainWindow::OpenServerTable() { m_table.open(); }

void MainWindow::showCentred()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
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
    } else {
        event->ignore();
    }
}
