#include "monitorprogram.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MonitorProgram monitor;
    if (!monitor.start())
        return 0;
    return app.exec();
}
