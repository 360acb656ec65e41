// The entry of the window module (sentinex-window.so): the monitor with its window, loaded by
// the sentinex program only when a window is wanted.
#include "common/slovakqttexts.h"
#include "monitor/shell/deferrediconstyle.h"
#include "monitor/shell/messageboxes.h"
#include "monitor/shell/monitorprogram.h"

#include <QApplication>

#include <exception>

extern "C" int sentinexRunWindow(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(new DeferredIconStyle);
    SlovakQtTexts::install();
    MonitorProgram monitor;
    try {
        if (!monitor.start())
            return 0;
    } catch (const std::exception &error) {
        // A window that cannot be made at all ends the program.
        MessageBoxes::current().applicationError(error);
        return 1;
    }
    return app.exec();
}
