#include "monitorprogram.h"

#include "appfolder.h"
#include "mainwindow.h"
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
    QApplication::setWindowIcon(QIcon(AppFolder::beside(QStringLiteral("sentinex.svg"))));
    m_window = std::make_unique<MainWindow>(m_table);
    QObject::connect(&m_instance, &SingleInstance::anotherStartAttempted, m_window.get(), &MainWindow::bringToFront);
    m_window->FormCreate();
    m_window->showCentred();
    return true;
}
