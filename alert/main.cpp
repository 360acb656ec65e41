#include "alert/alertarguments.h"
#include "alert/alertwindow.h"
#include "common/commandline.h"
#include "common/regionaltime.h"
#include "common/slovakqttexts.h"
#include "common/xdgenvironment.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    XdgEnvironment::dropRelativePaths();
    // Both arguments may start with anything: only an exact first --help or --version asks.
    const QStringList given = CommandLine::fromArgv(argc, argv);
    if (!given.isEmpty() && (given.first() == u"--help" || given.first() == u"--version")) {
        const CommandLine options({given.first()}, {});
        return options.answer(QStringLiteral("alarmbox"),
                              QStringLiteral("Použitie: alarmbox SERVER SPRÁVA [back]\n"
                                             "Výstražné okno programu sentinex: ukáže, ktorý server neodpovedá\n"
                                             "a prečo. Spúšťa ho sentinex pri výpadku.\n"
                                             "\n"
                                             "  back       tretí argument: zelený pruh, server je opäť dostupný\n"
                                             "  --help     vypíše túto pomoc (len ako prvý argument)\n"
                                             "  --version  vypíše verziu (len ako prvý argument)\n"));
    }
    // A Wayland window cannot place itself, and the bar has to slide: take XWayland when
    // the session offers it (the bar then goes around the window manager, see AlertWindow).
    // Without it the bar needs Qt's Wayland platform, which the package does not pull in:
    // the desktop notification stands in.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    RegionalTime::useEnvironmentLocale();
    QApplication app(argc, argv);
    SlovakQtTexts::install();
    AlertWindow window(AlertArguments::fromCommandLine(QCoreApplication::arguments()));
    window.setAcknowledgement(AlertAcknowledgement::fromEnvironment(QProcessEnvironment::systemEnvironment()));
    if (AlertWindow::underXWayland())
        window.bypassWindowManager();
    window.show();
    return app.exec();
}
