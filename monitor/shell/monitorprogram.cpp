#include "monitor/shell/monitorprogram.h"

#include "common/datalocation.h"
#include "common/regionaltime.h"
#include "common/widgets/centredwindow.h"
#include "monitor/alerts/alertcontrol.h"
#include "monitor/shell/mainwindow.h"
#include "monitor/shell/messageboxes.h"
#include "monitor/shell/programicon.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

MonitorProgram::MonitorProgram() : m_instance(DataLocation::current().tableFolder())
{}

MonitorProgram::~MonitorProgram() = default;

QString MonitorProgram::headlessRunningMessage()
{
    return QStringLiteral(
        "Sentinex už beží bez okna (služba). Zoznam serverov a nastavenia upravíte, "
        "keď službu zastavíte:\n    systemctl --user stop sentinex\na potom spustíte sentinex znova.");
}

bool MonitorProgram::start()
{
    RegionalTime::useEnvironmentLocale();
    if (!m_instance.claim()) {
        // A running window comes to the front; a monitor running as a service is named, with
        // how to stop it, since the list can be edited only in the window.
        QString problem;
        const QByteArray reply = SingleInstance::announce(DataLocation::current().tableFolder(), false, &problem);
        if (!problem.isEmpty()) {
            std::fputs(problem.toLocal8Bit().append('\n').constData(), stderr);
            MessageBoxes::current().plain(nullptr, problem);
        } else if (reply == SingleInstance::headlessReply()) {
            std::fputs(headlessRunningMessage().toLocal8Bit().append('\n').constData(), stderr);
            std::fflush(stderr);
            MessageBoxes::current().plain(nullptr, headlessRunningMessage());
        }
        return false;
    }
    QApplication::setWindowIcon(programIcon());
    // A window hidden in the tray is no reason to end, nor is a box closed while it is hidden:
    // the program ends when closing the main window was agreed to.
    QApplication::setQuitOnLastWindowClosed(false);
    m_window = std::make_unique<MainWindow>(m_table);
    QObject::connect(m_window.get(), &MainWindow::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&m_instance, &SingleInstance::anotherStartAttempted, m_window.get(), &MainWindow::bringToFront);
    m_instance.setRequestHandler(
        [window = m_window.get()](const QByteArray &line) { return window->alertControl().request(line); });
    m_window->FormCreate();
    if (const QString problem = m_instance.problem(); !problem.isEmpty()) {
        std::fputs(problem.toLocal8Bit().append('\n').constData(), stderr);
        m_window->tellStartProblem(problem);
    }
    showCentred(m_window.get());
    return true;
}
