#include "monitorprogram.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MonitorProgram monitor;
    try {
        if (!monitor.start())
            return 0;
    } catch (const std::exception &error) {
        // A window that cannot be made at all ends the program.
        QMessageBox::critical(nullptr, QStringLiteral("Application Error"), QString::fromUtf8(error.what()));
        return 1;
    }
    return app.exec();
}
