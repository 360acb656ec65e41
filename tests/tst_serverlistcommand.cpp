/*
 * Checks exporting and importing the server list by command line arguments, at two levels. run()
 * calls the command inside this process with string streams, while runProgram() starts a copy of
 * the built executable and collects its exit status and output. Both hand back a Result and keep
 * their files below a temporary folder that is renewed for each test, so a test starts with no
 * table. The tests then compare exit codes, messages and the bytes of the files, above all to show
 * that a refused or failed command leaves the table unchanged.
 */
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/headless/serverlistcommand.h"
#include "monitor/headless/singleinstance.h"
#include "tests/support/filebytes.h"
#include "tests/support/monitorcopy.h"
#include "tests/support/servertables.h"

#include <QtTest>

#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

namespace {

// The column row of a full list, with both password columns. An export without passwords drops
// FTPPASS and POPPASS, so eight of these ten names remain.
const QByteArray Header = "IP,STAV,HTTP,FTP,FTPNAME,FTPPASS,SMTP,POP,POPNAME,POPPASS\r\n";

}   // namespace

// Qt Test calls initTestCase() once and init() before each test function, and again before each
// data row of it. A slot whose name ends in _data supplies the rows for the slot of the same name.
class TestServerListCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void otherArgumentsAreNotOurs();
    void wrongArguments_data();
    void wrongArguments();
    void exportThenImport();
    void importRefusedWhileAMonitorRuns();
    void exportLeavesTheTableAsItWas();
    void exportNeedsTheWholeTable_data();
    void exportNeedsTheWholeTable();
    void throughMain_data();
    void throughMain();
    void throughMainUsesTheMonitorsDataFolder_data();
    void throughMainUsesTheMonitorsDataFolder();
    void importOntoAFullDiskAddsNothing();
    void refusedListChangesNoTable_data();
    void refusedListChangesNoTable();

private:
    // An empty code means that run() did not take the arguments as its own, or that the started
    // program did not end normally. An empty optional equals no number, so a comparison with an
    // expected code then fails.
    struct Result
    {
        std::optional<int> code;
        QString out, err;
    };
    Result run(const QStringList &arguments);
    // The built program itself, copied into a program folder of the test's own; wrapper: a
    // shell command that gets the program and its arguments as "$0" "$@".
    Result runProgram(const QStringList &arguments, const QString &wrapper = {});
    QString programFolder() const { return m_dir->filePath("prog"); }
    // Follows the XDG_DATA_HOME that runProgram() gives the program; the two must change together.
    QString xdgData() const { return m_dir->filePath("xdg") + "/sentinex"; }

    // Lives as long as the test object because XDG_RUNTIME_DIR points to it throughout, unlike
    // m_dir, which init() replaces.
    QTemporaryDir m_runtime;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestServerListCommand::initTestCase()
{
    // The lock of the running monitor is looked for here, never in the user's own folder.
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Programs started by runProgram() see this folder as well, since their environment begins as
    // a copy of this process's own.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void TestServerListCommand::init()
{
    // The assignment destroys the previous folder with its contents, so no table or list passes
    // from one test or data row to the next.
    m_dir = std::make_unique<QTemporaryDir>();
}

// Puts the program in place on the first call of a test and uses the same copy afterwards, so an
// import and a later export share one program folder. Without a wrapper the program starts
// directly; with one, the shell runs the wrapper and must pass on the program's exit status
// itself.
TestServerListCommand::Result TestServerListCommand::runProgram(const QStringList &arguments, const QString &wrapper)
{
    Result result;
    const QString program = programFolder() + "/sentinex";
    if (!QFile::exists(program)) {
        QDir().mkpath(programFolder());
        copyMonitorProgram(programFolder());
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program gets no display to connect to, so the commands have to work in a plain terminal
    // session or a script.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert("XDG_DATA_HOME", m_dir->filePath("xdg"));
    env.insert("XDG_CONFIG_HOME", m_dir->filePath("config"));
    // In a build with AddressSanitizer, a leak report at exit would replace the exit status that
    // the tests compare.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    process.setProcessEnvironment(env);
    if (wrapper.isEmpty())
        process.start(program, arguments);
    else
        process.start("/bin/sh", QStringList{"-c", wrapper, program} + arguments);
    // A failed start, a crash or a run of more than 60 seconds leaves the code empty. A program
    // still running then is killed when process goes out of scope.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.code = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

TestServerListCommand::Result TestServerListCommand::run(const QStringList &arguments)
{
    Result result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    // The argument list begins with the program name, as it does in a real start. The DATA folder
    // is only named here, not made, so tests can check whether the command creates it.
    result.code = ServerListCommand::run(QStringList{"sentinex"} + arguments, m_dir->filePath("DATA"), out, err);
    return result;
}

void TestServerListCommand::otherArgumentsAreNotOurs()
{
    // No code means that the arguments are not for this command. A lone --with-passwords belongs
    // here too: run() leaves it alone, although the whole program ends with 2 for it, as
    // throughMain() expects.
    QVERIFY(!run({}).code);
    QVERIFY(!run({"--with-passwords"}).code);
    QVERIFY(!QFile::exists(m_dir->filePath("DATA")));
}

void TestServerListCommand::wrongArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no file") << QStringList{"--export-servers"};
    // An option standing where the file name belongs must not be taken as a file called
    // "--with-passwords".
    QTest::newRow("option for a file") << QStringList{"--import-servers", "--with-passwords"};
    QTest::newRow("both") << QStringList{"--export-servers", "a.csv", "--import-servers", "b.csv"};
    QTest::newRow("passwords on import") << QStringList{"--import-servers", "a.csv", "--with-passwords"};
    QTest::newRow("unknown") << QStringList{"--export-servers", "a.csv", "--everything"};
}

void TestServerListCommand::wrongArguments()
{
    QFETCH(QStringList, arguments);
    const Result result = run(arguments);
    // The codes used in these tests: 0 for done, 1 for a command that failed, 2 for wrong
    // arguments and 3 for an import refused because a monitor runs.
    QCOMPARE(result.code, 2);
    QVERIFY(!result.err.isEmpty());
    QVERIFY(!QFile::exists(m_dir->filePath("DATA")));
}

void TestServerListCommand::exportThenImport()
{
    const QString csv = m_dir->filePath("in.csv");
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The first server has FTP on with no name, and POP with a name and password; the second has
    // only HTTP on. The rows cover both the filling in of a missing FTP name and a server that
    // needs no password.
    file.write(Header + "10.0.0.1,Y,N,Y,,,N,Y,posta,heslo\r\nhost.example.sk,Y,Y,N,,,N,N,,\r\n");
    file.close();

    const Result missing = run({"--export-servers", m_dir->filePath("out.csv")});
    QCOMPARE(missing.code, 1);   // no table yet: none is made by an export

    // The first import also creates the table that the export above did not find.
    const Result imported = run({"--import-servers", csv});
    QCOMPARE(imported.code, 0);
    QVERIFY2(imported.out.contains("2"), qPrintable(imported.out));

    const QString plain = m_dir->filePath("plain.csv");
    QCOMPARE(run({"--export-servers", plain}).code, 0);
    QCOMPARE(fileBytes(plain),
             "IP,STAV,HTTP,FTP,FTPNAME,SMTP,POP,POPNAME\r\n"
             "10.0.0.1,Y,N,Y,anonymous,N,Y,posta\r\nhost.example.sk,Y,Y,N,,N,N,\r\n");
    const QString secret = m_dir->filePath("secret.csv");
    QCOMPARE(run({"--export-servers", secret, "--with-passwords"}).code, 0);
    QVERIFY(fileBytes(secret).contains(",posta,heslo\r\n"));
    // The User bits describe whoever runs the test, so they are masked out. What remains must be
    // reading and writing for the owner alone, because this file holds passwords in plain text.
    QCOMPARE(QFile::permissions(secret) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);

    // Without passwords the list goes back in, and the summary says which servers need one.
    const Result again = run({"--import-servers", plain});
    QCOMPARE(again.code, 0);
    QVERIFY2(again.out.contains(QStringLiteral("doplňte heslo FTP alebo POP3 serverom: 10.0.0.1\n")),
             qPrintable(again.out));
}

// An export only reads: a header left stale by a monitor that died stays as it is.
void TestServerListCommand::exportLeavesTheTableAsItWas()
{
    {
        ServerTable table{CheckTable::layout()};
        table.setFolder(m_dir->filePath("DATA"));
        table.setFileName("tabip.dbf");
        // A fixed past date makes a rewrite of the header visible: a date stamped today would
        // change the bytes compared at the end.
        table.setDateSource([] { return QDate(2001, 2, 3); });
        QDir().mkpath(m_dir->filePath("DATA"));
        table.open();
        table.insert();
        table.setValue("IP", "10.0.0.1");
        table.post();
        table.close();
    }
    QFile file(m_dir->filePath("DATA/tabip.dbf"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // In a DBF header the record count is a little-endian 32-bit number at offset 4. With one
    // record only its lowest byte is set, so writing a single zero byte turns the count from 1 to
    // 0. ReadWrite mode keeps the rest of the file.
    QVERIFY(file.seek(4));
    QVERIFY(file.putChar('\0'));   // count 0 in the header, as a monitor that died leaves it
    file.close();
    const QByteArray before = fileBytes(file.fileName());
    const Result exported = run({"--export-servers", m_dir->filePath("out.csv")});
    QCOMPARE(exported.code, 1);   // a header in doubt: no list
    QCOMPARE(fileBytes(file.fileName()), before);
}

void TestServerListCommand::exportNeedsTheWholeTable_data()
{
    // The file always holds two records, so 1 in the header is one too few and 3 is one too many.
    QTest::addColumn<int>("countInHeader");   // -1: as the monitor left it
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    QTest::newRow("a monitor's open table") << -1 << 0 << QString();
    QTest::newRow("header one record behind")
        << 1 << 1 << QStringLiteral("Invalid Record Count,\nRecordCount in Hdr : 1\nexpected : 2\n");
    QTest::newRow("header counting a record the file lacks")
        << 3 << 1 << QStringLiteral("Invalid Record Count,\nRecordCount in Hdr : 3\nexpected : 2\n");
}

// The table as a running monitor keeps it is exported whole; one whose header disagrees with
// the file ends with status 1 and writes no list, so that no script takes a part for the whole.
void TestServerListCommand::exportNeedsTheWholeTable()
{
    QFETCH(int, countInHeader);
    QFETCH(int, code);
    QFETCH(QString, said);
    // This table stays open until the test ends, so the export reads a file that another user of
    // the table still holds.
    ServerTable table{CheckTable::layout()};
    QDir().mkpath(m_dir->filePath("DATA"));
    openServerTable(table, m_dir->filePath("DATA"));
    for (const QString &ip : {"10.0.0.1", "10.0.0.2"}) {
        table.insert();
        table.setValue("IP", ip);
        table.post();
    }
    // Changes the count on disk through a second handle, after the last post(), so that no further
    // insert comes between the change and the export. The values are below 128 and fit in the
    // lowest byte of the count.
    if (countInHeader >= 0) {
        QFile file(table.filePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(4));
        QVERIFY(file.putChar(char(countInHeader)));
    }
    const QString csv = m_dir->filePath("out.csv");
    const Result exported = run({"--export-servers", csv});
    QCOMPARE(exported.code, code);
    QVERIFY2(exported.err.startsWith(said), qPrintable(exported.err));
    if (code != 0) {
        QVERIFY2(exported.err.contains(QStringLiteral("zoznam serverov sa nezapísal")), qPrintable(exported.err));
        // Not even an empty or partial file may remain, since a script might look only for the
        // file.
        QVERIFY(!QFile::exists(csv));
        return;
    }
    QCOMPARE(fileBytes(csv).count("\r\n"), 3);   // the header row and both servers
    QVERIFY(fileBytes(csv).contains("10.0.0.2,"));
}

void TestServerListCommand::importRefusedWhileAMonitorRuns()
{
    const QString csv = m_dir->filePath("in.csv");
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Header + "10.0.0.1,Y,N,N,,,N,N,,\r\n");
    file.close();
    {
        // Claims the same data folder that run() passes to the command, which therefore meets a
        // monitor already running. The claim ends with this block, and the same import after it
        // must succeed.
        SingleInstance running(m_dir->filePath("DATA"));
        QVERIFY(running.claim());
        const Result refused = run({"--import-servers", csv});
        QCOMPARE(refused.code, 3);
        QVERIFY2(refused.err.contains(QStringLiteral("Monitor je spustený")), qPrintable(refused.err));
        // The refusal has to come before a table is created.
        QVERIFY(!QFile::exists(m_dir->filePath("DATA/tabip.dbf")));
    }
    QCOMPARE(run({"--import-servers", csv}).code, 0);
    ServerTable table{CheckTable::layout()};
    openServerTable(table, m_dir->filePath("DATA"));
    // One server, not two: the refused attempt left nothing behind.
    QCOMPARE(table.liveCount(), 1);
}

void TestServerListCommand::throughMain_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    QTest::newRow("help names the commands")
        << QStringList{"--help"} << 0 << "--export-servers SÚBOR [--with-passwords]";
    // Help wins even where a file name is expected, so nothing is exported to a file named
    // "--help".
    QTest::newRow("help after the option")
        << QStringList{"--export-servers", "--help"} << 0 << "--import-servers SÚBOR";
    QTest::newRow("no file") << QStringList{"--import-servers"} << 2 << "--import-servers potrebuje názov súboru";
    QTest::newRow("passwords alone") << QStringList{"--with-passwords"} << 2
                                     << "--with-passwords patrí len k --export-servers";
    QTest::newRow("with headless") << QStringList{"--export-servers", "a.csv", "--headless"} << 2 << "neznámy argument";
    QTest::newRow("a second file") << QStringList{"--export-servers", "a.csv", "b.csv"} << 2
                                   << "nečakaný argument „b.csv“";
    QTest::newRow("no table yet") << QStringList{"--export-servers", "a.csv"} << 1 << "neexistuje";
    // Reading this device to its end would never finish, so it must be refused by its file type.
    // Otherwise the run would hit the time limit and give no code.
    QTest::newRow("endless device") << QStringList{"--import-servers", "/dev/zero"} << 1
                                    << "/dev/zero nie je obyčajný súbor";
}

void TestServerListCommand::throughMain()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, said);
    const Result result = runProgram(arguments);
    QCOMPARE(result.code, code);
    QVERIFY2((result.out + result.err).contains(said), qPrintable(result.out + result.err));
    // The program folder is writable in this test, so a table made by mistake would appear beside
    // the program.
    QVERIFY(!QFile::exists(programFolder() + "/DATA/tabip.dbf"));
}

void TestServerListCommand::throughMainUsesTheMonitorsDataFolder_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("writable program folder: beside the program") << false;
    QTest::newRow("read-only program folder: the user's data folder") << true;
}

// The program folder is made read-only by a read-only mount of it in a mount namespace of its
// own: permission bits would not stop root.
void TestServerListCommand::throughMainUsesTheMonitorsDataFolder()
{
    QFETCH(bool, readOnly);
    QString wrapper;
    if (readOnly) {
        // Making a mount namespace needs rights that many systems and containers withhold, so it
        // is tried first and the row is skipped without them.
        if (std::system("unshare -m true >/dev/null 2>&1") != 0)
            QSKIP("no mount namespace here");
        runProgram({"--version"});   // puts the program in place
        // The outer shell expands the last "$0" "$@" and hands them to the inner shell, whose
        // single-quoted text uses them again after the mount. Each step uses exec, so the exit
        // status is the program's own. The mount exists only in that namespace and is gone when
        // the program ends.
        wrapper =
            QStringLiteral(
                "exec unshare -m /bin/sh -c 'mount --bind -o ro \"%1\" \"%1\" && exec \"$0\" \"$@\"' \"$0\" \"$@\"")
                .arg(programFolder());
    }
    const QString csv = m_dir->filePath("in.csv");
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Header + "10.0.0.1,Y,N,N,,,N,N,,\r\nhost.example.sk,Y,Y,N,,,N,N,,\r\n");
    file.close();

    const Result imported = runProgram({"--import-servers", csv}, wrapper);
    QCOMPARE(imported.code, 0);
    QVERIFY2(imported.out.contains(QStringLiteral("Pridané záznamy: 2")), qPrintable(imported.out + imported.err));
    const QString table = (readOnly ? xdgData() : programFolder()) + "/DATA/tabip.dbf";
    QVERIFY(QFile::exists(table));
    // The other possible place must stay untouched, so the folder was chosen once and not tried in
    // both places.
    QVERIFY(!QFile::exists((readOnly ? programFolder() : xdgData()) + "/DATA"));

    const QString out = m_dir->filePath("out.csv");
    // The same wrapper is needed again: without the read-only mount the program would look beside
    // itself and not find the imported table.
    const Result exported = runProgram({"--export-servers", out, "--with-passwords"}, wrapper);
    QCOMPARE(exported.code, 0);
    // A full export gives the imported bytes back exactly. This holds because neither row has FTP
    // on without a name, which would come back as "anonymous".
    QCOMPARE(fileBytes(out), fileBytes(csv));
}

// The data folder is a small tmpfs, filled up, in a mount namespace of the program's own. The
// rows fit part-way into the table's last page: the write comes back short, then fails.
void TestServerListCommand::importOntoAFullDiskAddsNothing()
{
    if (std::system("unshare -m true >/dev/null 2>&1") != 0)
        QSKIP("no mount namespace here");
    const QString saved = m_dir->filePath("saved");
    {
        ServerTable table{CheckTable::layout()};
        table.setFolder(saved);
        table.setFileName("tabip.dbf");
        table.setDateSource([] { return QDate(2001, 2, 3); });   // a header written today would differ
        QDir().mkpath(saved);
        table.open();
        for (const char *address : {"10.0.0.1", "10.0.0.2"}) {
            table.insert();
            table.setValue("IP", address);
            table.post();
        }
    }
    const QByteArray before = fileBytes(saved + "/tabip.dbf");
    QByteArray rows = Header;
    for (int i = 0; i < 1000; ++i)
        rows += QStringLiteral("10.1.%1.%2,Y,N,N,,,N,N,,\r\n").arg(i / 256).arg(i % 256).toLatin1();
    const QString csv = m_dir->filePath("many.csv");
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(rows);
    file.close();

    QFile script(m_dir->filePath("fulldisk.sh"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // After shift 3, "$@" holds the program and its arguments. The table is copied in before dd
    // fills the rest, and dd is expected to fail when space runs out. The status is saved before
    // the last cp, which would overwrite it, and that cp is needed because the tmpfs vanishes with
    // the namespace. Codes 90 and 91 tell a failed setup from the program's own codes.
    script.write("data=$1 saved=$2 out=$3; shift 3\n"
                 "mount -t tmpfs -o size=64k tmpfs \"$data\" || exit 90\n"
                 "cp \"$saved\" \"$data/tabip.dbf\" || exit 91\n"
                 "dd if=/dev/zero of=\"$data/fill\" bs=1024 2>/dev/null\n"
                 "\"$@\"; status=$?\n"
                 "cp \"$data/tabip.dbf\" \"$out\"\n"
                 "exit $status\n");
    script.close();
    runProgram({"--version"});   // puts the program in place
    // The mount point must exist beforehand. Outside the namespace this folder stays empty, so the
    // result can be read only from the copy in after.dbf.
    QVERIFY(QDir().mkpath(programFolder() + "/DATA"));
    const QString after = m_dir->filePath("after.dbf");
    // One arg() call with four strings replaces all the markers in one pass, so a percent sign in
    // a path cannot be taken for a marker.
    const QString wrapper = QStringLiteral("exec unshare -m /bin/sh \"%1\" \"%2\" \"%3\" \"%4\" \"$0\" \"$@\"")
                                .arg(script.fileName(), programFolder() + "/DATA", saved + "/tabip.dbf", after);
    const Result imported = runProgram({"--import-servers", csv}, wrapper);
    QCOMPARE(imported.code, 1);
    QVERIFY2(imported.err.contains(QStringLiteral("Servery sa nepridali.")), qPrintable(imported.err));
    QVERIFY2(imported.err.contains(QStringLiteral("disk je plný. Tabuľka zostala, ako bola.")),
             qPrintable(imported.err));
    // Rows written part-way, a raised record count or a new date in the header would all show up
    // here.
    QCOMPARE(fileBytes(after), before);
}

void TestServerListCommand::refusedListChangesNoTable_data()
{
    QTest::addColumn<bool>("tableThere");
    QTest::newRow("a table of an earlier day") << true;
    QTest::newRow("no table yet") << false;
}

// A list with a row that cannot be taken: nothing is made, not one byte of a table changes.
void TestServerListCommand::refusedListChangesNoTable()
{
    QFETCH(bool, tableThere);
    const QString data = m_dir->filePath("DATA");
    if (tableThere) {
        ServerTable table{CheckTable::layout()};
        table.setFolder(data);
        table.setFileName("tabip.dbf");
        // As the table is dated in the past, even an import that only rewrote the header would
        // change the bytes.
        table.setDateSource([] { return QDate(2001, 2, 3); });
        QVERIFY(QDir().mkpath(data));
        table.open();
        table.insert();
        table.setValue("IP", "10.0.0.1");
        table.post();
    }
    const QByteArray before = fileBytes(data + "/tabip.dbf");
    const QString csv = m_dir->filePath("bad.csv");
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Header + "10.0.0.2,Y,N,N,,,N,N,,\r\n10.0.0.3 x,Y,N,N,,,N,N,,\r\n");
    file.close();

    const Result imported = run({"--import-servers", csv});
    QCOMPARE(imported.code, 1);
    QVERIFY2(imported.err.contains(QStringLiteral("Riadok 3")), qPrintable(imported.err));
    // With no table beforehand, the refused import must not leave an empty one.
    QCOMPARE(QFile::exists(data + "/tabip.dbf"), tableThere);
    QCOMPARE(fileBytes(data + "/tabip.dbf"), before);
}

// Runs the tests with a QCoreApplication, so they need no display. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestServerListCommand)
#include "tst_serverlistcommand.moc"
