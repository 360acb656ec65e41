#include "monitorprogram.h"

#include "mainwindow.h"
#include "regionaltime.h"

MonitorProgram::MonitorProgram() = default;

MonitorProgram::~MonitorProgram() = default;

bool MonitorProgram::start()
{
    RegionalTime::useEnvironmentLocale();
    if (!m_instance.claim()) {
        SingleInstance::announce();
        return false;
    }
    m_window = std::make_unique<MainWindow>(m_table);
    QObject::connect(&m_instance, &SingleInstance::anotherStartAttempted, m_window.get(), &MainWindow::bringToFront);
    m_window->FormCreate();
    m_window->showCentred();
    return true;
}
