// The monitor's start-up up to its shown, idle main window, then the end.
#include "monitorprogram.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MonitorProgram monitor;
    if (!monitor.start())
        return 1;
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}
