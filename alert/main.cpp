#include "alertarguments.h"
#include "alertwindow.h"
#include "regionaltime.h"
#include "slovakqttexts.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // A Wayland window cannot place itself, and the bar has to slide: take XWayland when
    // the session offers it. Without it the bar shows where the compositor puts it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    RegionalTime::useEnvironmentLocale();
    QApplication app(argc, argv);
    SlovakQtTexts::install();
    AlertWindow window(AlertArguments::fromCommandLine(QCoreApplication::arguments()));
    window.show();
    return app.exec();
}
