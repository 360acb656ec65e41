/*
 * Starts the viewer: command line options are answered first, otherwise the two windows are built,
 * the report root is read and the event loop runs.
 */
#include "common/commandline.h"
#include "common/regionaltime.h"
#include "common/slovakqttexts.h"
#include "common/widgets/centredwindow.h"
#include "common/widgets/wheelneedsfocus.h"
#include "common/xdgenvironment.h"
#include "viewer/reportbrowser.h"
#include "viewer/reportwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    XdgEnvironment::dropRelativePaths();
    const CommandLine options(CommandLine::fromArgv(argc, argv), {});
    const int answered = options.answer(
        QStringLiteral("sentiview"),
        QStringLiteral("Použitie: sentiview [VOĽBA]\n"
                       "Prehliadač reportov programu sentinex: dni, reporty serverov, zobrazenie, tlač,\n"
                       "uloženie a mazanie. Zložku reportov berie z nastavení programu sentinex.\n"
                       "\n"
                       "Voľby:\n"
                       "  -h, --help    vypíše túto pomoc\n"
                       "  -v, --version vypíše verziu\n"));
    // A result of zero or more is the exit status; returning here comes before QApplication
    // exists, so these options need no display.
    if (answered >= 0)
        return answered;
    QApplication app(argc, argv);
    RegionalTime::useEnvironmentLocale();   // day folders are named in the regional date format
    SlovakQtTexts::install();
    WheelNeedsFocus::install();   // the boxes of its file dialogs
    // Declared before the browser, which keeps a reference to it, and so destroyed after it.
    ReportWindow reportWindow;
    ReportBrowser browser(reportWindow);
    // Must precede showing: the browser's show event fills the day list from this root.
    browser.readReportRoot();
    showCentred(&browser);
    return app.exec();
}
