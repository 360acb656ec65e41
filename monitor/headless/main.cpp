/*
 * Picks what the program does from its options and hands over to that part. Requests for help or
 * the version and wrong options are answered first, then come the server list commands, the muting
 * commands, the monitor without a window and, with none of these, the window. Each branch makes
 * its own application object, so none exists yet while main() chooses.
 */
#include "common/commandline.h"
#include "common/programmodule.h"
#include "common/xdgenvironment.h"
#include "monitor/checks/checktable.h"
#include "monitor/headless/alertcommand.h"
#include "monitor/headless/headlessmonitor.h"
#include "monitor/headless/serverlistcommand.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// The names of the service checks come from CheckTable, so the help follows the table when a check
// is added.
QString helpText()
{
    return QStringLiteral(
               "Použitie: sentinex [VOĽBA]\n"
               "Sleduje servery zo zoznamu: ping a skúšky služieb %1 v pravidelnom\n"
               "intervale, reporty po dňoch a výstrahy pri výpadku.\n"
               "\n"
               "Voľby:\n"
               "  --headless    beží bez okna a bez displeja; kontroluje hneď od štartu v uloženom\n"
               "                intervale, riadky reportu píše na štandardný výstup; SIGTERM a SIGINT\n"
               "                ho ukončia, SIGHUP znova načíta zoznam a nastavenia\n"
               "  --export-servers SÚBOR [--with-passwords]\n"
               "                zapíše zoznam serverov do súboru CSV, heslá len s --with-passwords\n"
               "  --import-servers SÚBOR\n"
               "                pridá do zoznamu servery zo súboru CSV (nie počas behu monitora)\n"
               "  --mute DĹŽKA|ČAS\n"
               "                stlmí výstrahy bežiaceho monitora na dĺžku (30m, 1h, 4h, 2d) alebo do času\n"
               "                dňa (22:30); kontroly a reporty idú ďalej\n"
               "  --unmute      zruší stlmenie výstrah bežiaceho monitora\n"
               "  -h, --help    vypíše túto pomoc\n"
               "  -v, --version vypíše verziu\n"
               "\n"
               "Bez volieb otvorí okno programu. Ako služba používateľa: systemctl --user enable --now sentinex\n")
        .arg(CheckTable::labelsListed());
}

// Without a display: no widget, no platform plugin.
int runHeadless(int argc, char *argv[])
{
    // Before QCoreApplication, as threads made from here on inherit the blocked signals. start()
    // unblocks them when its handlers are ready.
    HeadlessMonitor::holdSignals();
    QCoreApplication app(argc, argv);
    HeadlessMonitor monitor;
    // A status of 0 or more is the exit status of a start that failed; -1 means the monitor is
    // running and needs the event loop.
    const int status = monitor.start();
    if (status >= 0)
        return status;
    return app.exec();
}

// The window and all it needs are in a module beside the program, so that a machine without
// any display libraries runs everything else.
int runWindow(int argc, char *argv[])
{
    ProgramModule window(QStringLiteral("sentinex-window.so"));
    // The symbol comes without a type, so the compiler cannot check this cast: sentinexRunWindow
    // in the module must keep the signature int(int, char **).
    const auto run = reinterpret_cast<int (*)(int, char **)>(window.entry("sentinexRunWindow"));
    if (!run) {
        const QString text = QStringLiteral("Okno programu sa nedá otvoriť: %1.\nBez okna beží: sentinex --headless\n")
                                 .arg(window.problem());
        // Written with plain stdio in the encoding of the terminal, since no application object
        // exists here.
        std::fputs(text.toLocal8Bit().constData(), stderr);
        return 1;
    }
    return run(argc, argv);
}

}   // namespace

int main(int argc, char *argv[])
{
    // Done before anything below looks up a folder.
    XdgEnvironment::dropRelativePaths();
    const QStringList files = {QStringLiteral("--export-servers"), QStringLiteral("--import-servers")};
    const QStringList muting = {QStringLiteral("--mute"), QStringLiteral("--unmute")};
    // The first list holds the options that are known, the second those followed by a value: both
    // file options and --mute, but not --unmute. A new option belongs in the first and, if it
    // takes a value, in the second too.
    const CommandLine options(CommandLine::fromArgv(argc, argv),
                              QStringList{QStringLiteral("--headless"), QStringLiteral("--with-passwords")} + files
                                  + muting,
                              files + QStringList{muting[0]});
    const int answered = options.answer(QStringLiteral("sentinex"), helpText());
    if (answered >= 0)
        return answered;
    // --with-passwords alone is sent here too: run() finds no command in it, and runFromMain()
    // refuses it with status 2 instead of a window opening.
    if (options.has(files[0]) || options.has(files[1]) || options.has(QStringLiteral("--with-passwords")))
        return ServerListCommand::runFromMain(argc, argv);
    // Tested before --headless, so "--headless --mute 1h" mutes the monitor that runs and starts
    // no second one.
    if (options.has(muting[0]) || options.has(muting[1]))
        return AlertCommand::runFromMain(argc, argv);
    if (options.has(QStringLiteral("--headless")))
        return runHeadless(argc, argv);
    return runWindow(argc, argv);
}
