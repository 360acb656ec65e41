/*
 * Exports the server table to a CSV file or adds servers from one, and ends with an exit status.
 * run() has parse() check the arguments, then sets up the table and calls exportList() or
 * importList(). Their failures arrive as ProgramError and are printed in one place. An export
 * opens the table for reading; an import first takes the monitor's lock and holds it until the
 * table is closed.
 */
#include "monitor/headless/serverlistcommand.h"
#include "monitor/checks/checktable.h"
#include "monitor/settings/walksettings.h"

#include "common/datalocation.h"
#include "common/storedvalues.h"
#include "monitor/data/servercsv.h"
#include "monitor/data/servertable.h"
#include "monitor/headless/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace ServerListCommand {

namespace {

// One parsed command. With exportList false it is an import, as parse() returns nothing when
// neither option is given.
struct Request
{
    bool exportList = false;
    QString file;
    bool withPasswords = false;
};

// Has three outcomes: nothing when no list option is there, a request with problem empty when it
// can be carried out, and a request with problem filled when it must not be used.
std::optional<Request> parse(const QStringList &arguments, QString &problem)
{
    const QStringList args = arguments.mid(1);
    const bool exportList = args.contains(QLatin1String("--export-servers"));
    const bool importList = args.contains(QLatin1String("--import-servers"));
    if (!exportList && !importList)
        return std::nullopt;
    Request request;
    request.exportList = exportList;
    const QString option = exportList ? QStringLiteral("--export-servers") : QStringLiteral("--import-servers");
    const qsizetype at = args.indexOf(option);
    // Empty when the option is the last argument, which is then reported as a missing file name.
    request.file = at + 1 < args.size() ? args.at(at + 1) : QString();
    request.withPasswords = args.contains(QLatin1String("--with-passwords"));
    // The option and its file make 2, --with-passwords one more. "--export-servers a.csv b.csv"
    // has 3 arguments where 2 are expected, so it is refused as having an unknown one.
    const qsizetype expected = 2 + (request.withPasswords ? 1 : 0);
    // The first mistake found is the one reported. The count comes last, so that it does not hide
    // a more exact message.
    if (exportList && importList)
        problem = QStringLiteral("--export-servers a --import-servers sa nedajú použiť spolu");
    else if (request.file.isEmpty() || request.file.startsWith(QLatin1String("--")))
        problem = QStringLiteral("%1 potrebuje názov súboru").arg(option);
    else if (importList && request.withPasswords)
        problem = QStringLiteral("--with-passwords patrí len k --export-servers");
    else if (args.size() != expected)
        problem = QStringLiteral("neznámy argument");
    return request;
}

// Adds the table's path to the error and turns it into the ProgramError that run() catches.
void openTable(ServerTable &table, ServerTable::Access access)
{
    try {
        table.open(access);
    } catch (const TableError &error) {
        throw ProgramError(QStringLiteral("Tabuľku %1 nemožno otvoriť: %2")
                               .arg(QDir::toNativeSeparators(table.filePath()), error.message()));
    }
}

// Only read: the table is left byte for byte as it was, its header included. A header that
// disagrees with the file (said as it is read) leaves in doubt which records the table holds:
// no list is written from it.
int exportList(ServerTable &table, const Request &request, QTextStream &out, QTextStream &err)
{
    bool whole = true;
    // Any notice during the open counts as doubt. The connection ends right after it, so later
    // notices do not matter and the lambda does not outlive the local variable it refers to.
    const QMetaObject::Connection doubt = QObject::connect(&table, &ServerTable::notice,
                                                           [&whole](const QString &) { whole = false; });
    openTable(table, ServerTable::Access::ReadOnly);
    QObject::disconnect(doubt);
    if (!whole) {
        err << QStringLiteral(
                   "Tabuľka %1 nie je celá (jej hlavička nesúhlasí so súborom); zoznam serverov sa nezapísal. "
                   "Monitor s oknom ju pri ukončení opraví.")
                   .arg(QDir::toNativeSeparators(table.filePath()))
            << Qt::endl;
        table.close();
        return 1;
    }
    ServerCsv::exportFile(table, request.file, request.withPasswords);
    // Counted before the table is closed.
    out << QStringLiteral("Zoznam serverov (%1) je v súbore %2").arg(table.liveCount()).arg(request.file) << Qt::endl;
    table.close();
    return 0;
}

int importList(ServerTable &table, const QList<ServerRecord> &records, const QStringList &withoutPasswords,
               QTextStream &out, QTextStream &err)
{
    // The folder is taken from the table's own path, so the lock is the one a monitor of this
    // table would hold. This object keeps it until the function returns, and a monitor started
    // meanwhile is turned away.
    SingleInstance instance(QFileInfo(table.filePath()).path());
    if (!instance.claim()) {
        err << QStringLiteral("Monitor je spustený a má tabuľku serverov otvorenú: importujte z jeho ponuky Nástroje.")
            << Qt::endl;
        return 3;
    }
    openTable(table, ServerTable::Access::ReadWrite);
    // Declared outside the try block because the text is written after the table has been closed.
    ServerCsv::ImportSummary summary;
    try {
        summary = ServerCsv::append(table, records, withoutPasswords);
    } catch (const TableError &error) {
        table.abandon();   // not even the header's date changes
        throw ProgramError(QStringLiteral("Servery sa nepridali. %1").arg(error.message()));
    }
    table.close();
    out << ServerCsv::summaryText(summary) << Qt::endl;
    return 0;
}

}   // namespace

// Gives 0 when done, 1 when a file, folder or table fails, 2 for wrong arguments and 3 when an
// import finds the monitor running.
std::optional<int> run(const QStringList &arguments, const QString &dataFolder, QTextStream &out, QTextStream &err)
{
    QString problem;
    const std::optional<Request> request = parse(arguments, problem);
    if (!request)
        return std::nullopt;
    if (!problem.isEmpty()) {
        err << problem << Qt::endl;
        return 2;
    }
    ServerTable table{CheckTable::layout()};
    table.setFolder(dataFolder);
    table.setFileName(QStringLiteral("tabip.dbf"));
    // Connected before the table is opened, as notices can come while it is read.
    QObject::connect(&table, &ServerTable::notice, [&err](const QString &text) { err << text << Qt::endl; });
    try {
        if (request->exportList && !QFile::exists(table.filePath())) {
            err << QStringLiteral("Tabuľka %1 neexistuje").arg(QDir::toNativeSeparators(table.filePath())) << Qt::endl;
            return 1;
        }
        if (request->exportList)
            return exportList(table, *request, out, err);
        // Read and checked before anything is made: a list that cannot be imported leaves no
        // table behind and changes none.
        QStringList withoutPasswords;
        const QList<ServerRecord> records = ServerCsv::parse(
            ServerCsv::readFile(request->file), {anonymousLoginPassword(), ipv6Setting()}, &withoutPasswords);
        // The folder must exist before importList(), which puts the lock file in it.
        if (!DataLocation::makeTableFolder(dataFolder)) {
            err << QStringLiteral("Zložku %1 nemožno vytvoriť.").arg(QDir::toNativeSeparators(dataFolder)) << Qt::endl;
            return 1;
        }
        return importList(table, records, withoutPasswords, out, err);
    } catch (const ProgramError &error) {
        err << error.message() << Qt::endl;
        return 1;
    }
}

int runFromMain(int argc, char *argv[])
{
    // No display is needed for this.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The program name stays in the list here, because parse() drops the first entry itself.
    const auto status = run(QCoreApplication::arguments(), DataLocation::current().tableFolder(), out, err);
    if (status)
        return *status;
    // Reached when neither list option was given; main() comes here in that case for
    // --with-passwords alone, hence the message.
    err << QStringLiteral("--with-passwords patrí len k --export-servers") << Qt::endl;
    return 2;
}

}   // namespace ServerListCommand
