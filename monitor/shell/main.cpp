/*
 * Runs a server-list command if the arguments ask for one, otherwise starts the monitor and its
 * event loop.
 */
#include "messageboxes.h"
#include "monitorprogram.h"
#include "serverlistcommand.h"
#include "slovakqttexts.h"

#include <QApplication>

#include <exception>

int main(int argc, char *argv[])
{
    // Any code returned, even 0, ends the program before a QApplication is made.
    if (const auto exitCode = ServerListCommand::runFromMain(argc, argv))
        return *exitCode;
    QApplication app(argc, argv);
    SlovakQtTexts::install();
    // Declared after app, so it is destroyed first.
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
