#include "apptitle.h"
#include "mainwindow.h"
#include "regionaltime.h"
#include "servertable.h"
#include "singleinstance.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    RegionalTime::useEnvironmentLocale();

    SingleInstance instance;
    if (!instance.claim()) {
        SingleInstance::announce();
        return 0;
    }

    ServerTable table;
    MainWindow window(table);
    QObject::connect(&instance, &SingleInstance::anotherStartAttempted, &window, &MainWindow::bringToFront);
    window.FormCreate();
    window.showCentred();
    return app.exec();
}
