#include "mainwindow.h"

#include "appfolder.h"
#include "apptitle.h"
#include "messageboxes.h"
#include "serverpage.h"
#include "servertable.h"
#include "settingspage.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSessionManager>
#include <QTabWidget>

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
    setCentralWidget(m_pages);
    resize(580, 420);

    connect(&m_table, &ServerTable::notice, this,
            [this](const QString &text) { MessageBoxes::current().plain(this, text); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (!manager.allowsInteraction() || !FormCloseQuery()) {
            manager.cancel();
            return;
        }
        manager.release();
        FormClose();
    });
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
