#pragma once

#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/headless/singleinstance.h"

#include <memory>

class MainWindow;

// The monitor from start to the running message loop: one copy per user, the main window
// created, prepared and shown. Owns everything that lives until the program ends.
class MonitorProgram
{
public:
    MonitorProgram();
    ~MonitorProgram();

    // False for a second copy, which has told the running one and must end with code 0.
    bool start();

    MainWindow *mainWindow() const { return m_window.get(); }

    // Said by a window start while the monitor runs without a window.
    static QString headlessRunningMessage();

private:
    SingleInstance m_instance;
    ServerTable m_table{CheckTable::layout()};
    std::unique_ptr<MainWindow> m_window;
};
