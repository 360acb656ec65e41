#include "monitorprogram.h"

#include "mainwindow.h"
#include "programicon.h"
#include "regionaltime.h"

#include <QApplication>
#include <QIcon>

MonitorProgram::MonitorProgram() = default;

MonitorProgram::~MonitorProgram() = default;

bool MonitorProgram::start()
{
    RegionalTime::useEnvironmentLocale();
    if (!m_instance.claim()) {
        SingleInstance::announce();
        return false;
    }
    QApplication::setWindowIcon(programIcon());
    // A window hidden in the tray is no reason to end, nor is a box closed while it is hidden:
    // the program ends when closing the main window was agreed to.
    QApplication::setQuitOnLastWindowClosed(false);
    m_window = std::make_unique<MainWindow>(m_table);
    QObject::connect(m_window.get(), &MainWindow::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&m_instance, &SingleInstance::anotherStartAttempted, m_window.get(), &MainWindow::bringToFront);
    m_window->FormCreate();
    m_window->showCentred();
    return true;
}
