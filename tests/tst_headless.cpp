#include "common/regionaltime.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/reports/reportlog.h"
#include "tests/privatenetwork.h"
#include "tests/support/filebytes.h"
#include "tests/support/monitorcopy.h"
#include "tests/support/reportfile.h"
#include "tests/support/servertables.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

// The monitor without a display, run as the program itself: a copy of the built sentinex in
// a program folder of the test's own, its settings and data in the test's XDG folders, pinging
// loopback inside a private network namespace.
static bool g_isolated = false;
static const char *const IsolatedMark = "SENTINEX_HEADLESS_NETNS";

namespace {

// A report file's lines, its round trips and time stamps masked.
QStringList reportLines(const QString &path)
{
    static const QRegularExpression stamp(QStringLiteral("^\\*{10}.+\\*{12}$"));
    QStringList lines = maskedRoundTrips(reportFileLines(path));
    for (QString &text : lines)
        text.replace(stamp, QStringLiteral("*<time>*"));
    return lines;
}

QStringList answeredBlock(const QString &address)
{
    return {QStringLiteral("*<time>*"), QStringLiteral("Adresa: '%1'").arg(address),
            QStringLiteral("Host: '%1' je %1").arg(address),
            QStringLiteral("Odoslaných: 56 bytov na %1 (%1)").arg(address),
            QStringLiteral("Prijaté: 56 bytov z %1 za <ms> ms").arg(address)};
}

bool setLoopbackSilent(bool silent)
{
    QFile ignore("/proc/sys/net/ipv4/icmp_echo_ignore_all");
    return ignore.open(QIODevice::WriteOnly) && ignore.write(silent ? "1" : "0") == 1;
}

}   // namespace

class TestHeadless : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void walksAndWritesReports();
    void terminationDropsTheCheckUnderWay();
    void terminationBeforeHandlersEndsCleanly();
    void dataLocation_data();
    void dataLocation();
    void relativeXdgFoldersIgnored();
    void secondStart_data();
    void secondStart();
    void unopenableTableEnds();
    void tableCopiedOverIsReadAgainNeverWritten();
    void importRefusedWhateverTheRuntimeFolder();
    void muteForAnHourAtAFastClock();
    void contradictoryMuteOptions_data();
    void contradictoryMuteOptions();
    void metricsEndpointFromItsModule_data();
    void metricsEndpointFromItsModule();

private:
    QString programFolder() const { return m_tmp->filePath("prog"); }
    QString xdgData() const { return m_tmp->filePath("data") + "/sentinex"; }
    // Runs the program with its folder mounted read-only in a mount namespace of its own.
    QString readOnlyProgramFolder() const;
    QProcessEnvironment environment(bool withDisplay = false) const;
    void writeTable(const QString &folder, const QStringList &addresses);
    void writeSettings(const QString &dir);
    QProcess *startMonitor(const QStringList &arguments, const QString &wrapper = {}, bool offscreen = false);
    bool waitForOutput(QProcess *process, const QByteArray &text, int ms);
    QString dayFolder() const;

    std::unique_ptr<QTemporaryDir> m_tmp;
    QList<QProcess *> m_processes;
};

void TestHeadless::init()
{
    if (!g_isolated)
        QSKIP("no private network namespace here");
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(programFolder()));
    QVERIFY(copyMonitorProgram(programFolder()));
    QFile(programFolder() + "/sentinex")
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setLoopbackSilent(false);
}

void TestHeadless::cleanup()
{
    for (QProcess *process : std::exchange(m_processes, {})) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
        delete process;
    }
    setLoopbackSilent(false);
}

QProcessEnvironment TestHeadless::environment(bool withDisplay) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (withDisplay)
        env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", m_tmp->filePath("config"));
    env.insert("XDG_DATA_HOME", m_tmp->filePath("data"));
    env.insert("XDG_RUNTIME_DIR", m_tmp->filePath("run"));
    env.insert("LC_ALL", "C.UTF-8");
    // Where the copy runs, its exit may be quick; leaks are the unit tests' business.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    return env;
}

void TestHeadless::writeTable(const QString &folder, const QStringList &addresses)
{
    QVERIFY(QDir().mkpath(folder));
    ServerTable table{CheckTable::layout()};
    openServerTable(table, folder);
    for (const QString &address : addresses) {
        table.insert();
        table.setValue("IP", address);
        table.setValue("STAV", "Y");
        for (const char *field : {"HTTP", "FTP", "SMTP", "POP"})
            table.setValue(field, "N");
        table.post();
    }
    table.close();
}

void TestHeadless::writeSettings(const QString &dir)
{
    QVERIFY(QDir().mkpath(m_tmp->filePath("config")));
    QFile ini(m_tmp->filePath("config") + "/sentinex.ini");
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[Sets]\nInterval=1\nalert=0\nDir=%1\n").arg(dir).toUtf8());
}

QProcess *TestHeadless::startMonitor(const QStringList &arguments, const QString &wrapper, bool offscreen)
{
    auto *process = new QProcess;
    m_processes << process;
    process->setProcessEnvironment(environment(offscreen));
    const QString program = programFolder() + "/sentinex";
    if (wrapper.isEmpty())
        process->start(program, arguments);
    else
        process->start("/bin/sh", QStringList{"-c", wrapper, "sh", program} + arguments);
    process->waitForStarted(5000);
    return process;
}

bool TestHeadless::waitForOutput(QProcess *process, const QByteArray &text, int ms)
{
    QDeadlineTimer deadline(ms);
    QByteArray seen;
    while (!deadline.hasExpired()) {
        process->waitForReadyRead(100);
        seen += process->readAllStandardOutput() + process->readAllStandardError();
        if (seen.contains(text))
            return true;
        if (process->state() == QProcess::NotRunning)
            break;
    }
    qWarning() << "output so far:" << seen;
    return false;
}

QString TestHeadless::dayFolder() const
{
    qputenv("LC_ALL", "C.UTF-8");
    RegionalTime::useEnvironmentLocale();
    return ReportLog::dayName(QDateTime::currentDateTime());
}

void TestHeadless::walksAndWritesReports()
{
    const QString reports = m_tmp->filePath("reports");
    writeTable(programFolder() + "/DATA", {"127.0.0.1", "127.0.0.2"});
    writeSettings(reports);
    QProcess *monitor = startMonitor({"--headless"});
    QVERIFY(waitForOutput(monitor, "Prijaté: 56 bytov z 127.0.0.2", 10000));
    const QString day = reports + "/" + dayFolder() + "/";
    QTRY_COMPARE_WITH_TIMEOUT(reportLines(day + "127_0_0_2.TXT"), answeredBlock("127.0.0.2"), 5000);
    QCOMPARE(reportLines(day + "127_0_0_1.TXT"), answeredBlock("127.0.0.1"));
    QCOMPARE(QDir(day).entryList(QDir::Files).size(), 2);

    monitor->terminate();
    QVERIFY(monitor->waitForFinished(2000));
    QCOMPARE(monitor->exitStatus(), QProcess::NormalExit);
    QCOMPARE(monitor->exitCode(), 0);

    // A second run the same day adds its block after the first.
    monitor = startMonitor({"--headless"});
    QVERIFY(waitForOutput(monitor, "Prijaté: 56 bytov z 127.0.0.2", 10000));
    QTRY_COMPARE_WITH_TIMEOUT(reportLines(day + "127_0_0_2.TXT"),
                              answeredBlock("127.0.0.2") + answeredBlock("127.0.0.2"), 5000);
    QCOMPARE(reportLines(day + "127_0_0_1.TXT"), answeredBlock("127.0.0.1") + answeredBlock("127.0.0.1"));
    monitor->terminate();
    QVERIFY(monitor->waitForFinished(2000));
    QCOMPARE(monitor->exitCode(), 0);
}

void TestHeadless::terminationDropsTheCheckUnderWay()
{
    const QString reports = m_tmp->filePath("reports");
    writeTable(programFolder() + "/DATA", {"127.0.0.1", "127.0.0.2"});
    writeSettings(reports);
    QProcess *monitor = startMonitor({"--headless"});
    QVERIFY(waitForOutput(monitor, "Prijaté: 56 bytov z 127.0.0.2", 10000));
    monitor->terminate();
    QVERIFY(monitor->waitForFinished(2000));
    const QString day = reports + "/" + dayFolder() + "/";
    const QByteArray firstWalk = fileBytes(day + "127_0_0_1.TXT", "<missing>");

    if (!setLoopbackSilent(true))
        QSKIP("cannot make loopback ignore echo here");
    monitor = startMonitor({"--headless"});
    QVERIFY(waitForOutput(monitor, "Odoslaných: 56 bytov na 127.0.0.1", 10000));
    QElapsedTimer ending;
    ending.start();
    QTest::qWait(300);   // inside the echo's wait
    ::kill(monitor->processId(), SIGTERM);
    QVERIFY(monitor->waitForFinished(1000 + 300));
    QVERIFY2(ending.elapsed() < 1300, qPrintable(QString::number(ending.elapsed())));
    QCOMPARE(monitor->exitStatus(), QProcess::NormalExit);
    QCOMPARE(monitor->exitCode(), 0);

    // The cut check wrote no failure line; what was there stays, whole.
    const QByteArray after = fileBytes(day + "127_0_0_1.TXT", "<missing>");
    QVERIFY(after.startsWith(firstWalk));
    QCOMPARE(reportLines(day + "127_0_0_1.TXT"), answeredBlock("127.0.0.1") + answeredBlock("127.0.0.1").mid(0, 4));
    QCOMPARE(reportLines(day + "127_0_0_2.TXT"), answeredBlock("127.0.0.2"));
}

// A SIGTERM that comes before the handlers are in place (here: sent before the program even
// began, held pending by a blocked mask) ends it as any SIGTERM does, with status 0.
void TestHeadless::terminationBeforeHandlersEndsCleanly()
{
    writeTable(programFolder() + "/DATA", {"127.0.0.1"});
    writeSettings(m_tmp->filePath("reports"));
    auto *monitor = new QProcess;
    m_processes << monitor;
    monitor->setProcessEnvironment(environment());
    monitor->setChildProcessModifier([] {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &term, nullptr);
        ::raise(SIGTERM);   // pending across exec
    });
    monitor->start(programFolder() + "/sentinex", {"--headless"});
    QVERIFY(monitor->waitForFinished(10000));
    QCOMPARE(monitor->exitStatus(), QProcess::NormalExit);
    QCOMPARE(monitor->exitCode(), 0);
}

void TestHeadless::dataLocation_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("writable program folder: beside the programs") << false;
    QTest::newRow("read-only program folder: the user's data folder") << true;
}

// The program folder is made read-only by a read-only mount of it in a mount namespace of its
// own: permission bits would not stop root.
void TestHeadless::dataLocation()
{
    QFETCH(bool, readOnly);
    writeSettings(m_tmp->filePath("reports"));
    QString wrapper;
    if (readOnly) {
        if (std::system("unshare -m true >/dev/null 2>&1") != 0)
            QSKIP("no mount namespace here");
        wrapper = readOnlyProgramFolder();
    }
    QProcess *monitor = startMonitor({"--headless"}, wrapper);
    const QString expected = readOnly ? xdgData() : programFolder();
    QVERIFY(waitForOutput(monitor, ("Údaje programu sú v zložke " + expected).toUtf8(), 10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(expected + "/DATA/tabip.dbf"), 5000);
    QVERIFY(QFileInfo::exists(expected + "/sentimail.txt"));
    // New, they are their owner's only: the table holds passwords.
    QCOMPARE(QFileInfo(expected + "/DATA").permissions() & 0x7077,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(QFileInfo(expected + "/DATA/tabip.dbf").permissions() & 0x7077,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString other = readOnly ? programFolder() : xdgData();
    QVERIFY(!QFileInfo::exists(other + "/DATA"));
    QVERIFY(!QFileInfo::exists(other + "/sentimail.txt"));
    monitor->terminate();
    QVERIFY(monitor->waitForFinished(2000));
    QCOMPARE(monitor->exitCode(), 0);
}

QString TestHeadless::readOnlyProgramFolder() const
{
    return QStringLiteral("exec unshare -m /bin/sh -c 'mount --bind -o ro \"%1\" \"%1\" && exec \"$0\" \"$@\"' \"$@\"")
        .arg(programFolder());
}

// A relative XDG folder is no folder by the XDG base directory rules: the settings and the
// data go where they go without it, below HOME, and nothing lands in the working folder.
void TestHeadless::relativeXdgFoldersIgnored()
{
    if (std::system("unshare -m true >/dev/null 2>&1") != 0)
        QSKIP("no mount namespace here");
    const QString home = m_tmp->filePath("home");
    const QString work = m_tmp->filePath("work");
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QDir().mkpath(work));
    auto *monitor = new QProcess;
    m_processes << monitor;
    QProcessEnvironment env = environment(false);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", "config");
    env.insert("XDG_DATA_HOME", "data");
    monitor->setProcessEnvironment(env);
    monitor->setWorkingDirectory(work);
    monitor->start("/bin/sh", {"-c", readOnlyProgramFolder(), "sh", programFolder() + "/sentinex", "--headless"});

    const QString data = home + "/.local/share/sentinex";
    QVERIFY(waitForOutput(monitor, ("Údaje programu sú v zložke " + data).toUtf8(), 10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(data + "/DATA/tabip.dbf"), 5000);
    QVERIFY(QFileInfo::exists(home + "/.config/sentinex.ini"));
    QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    monitor->terminate();
    QVERIFY(monitor->waitForFinished(2000));
    QCOMPARE(monitor->exitCode(), 0);
}

void TestHeadless::secondStart_data()
{
    QTest::addColumn<bool>("firstHeadless");
    QTest::addColumn<bool>("secondHeadless");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("headless, then the window") << true << false << QByteArray("systemctl --user stop sentinex");
    QTest::newRow("window, then headless") << false << true << QByteArray("Sentinex už beží s oknom");
    QTest::newRow("headless, then headless") << true << true << QByteArray("Sentinex už beží bez okna");
}

void TestHeadless::secondStart()
{
    QFETCH(bool, firstHeadless);
    QFETCH(bool, secondHeadless);
    QFETCH(QByteArray, said);
    writeTable(programFolder() + "/DATA", {});
    writeSettings(m_tmp->filePath("reports"));
    QProcess *first = startMonitor(firstHeadless ? QStringList{"--headless"} : QStringList{}, {}, !firstHeadless);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(programFolder() + "/DATA/tabip.dbf.socket"), 10000);

    QProcess *second = startMonitor(secondHeadless ? QStringList{"--headless"} : QStringList{}, {}, !secondHeadless);
    QVERIFY(waitForOutput(second, said, 10000));
    if (secondHeadless) {
        QVERIFY(second->state() == QProcess::NotRunning || second->waitForFinished(5000));
        QCOMPARE(second->exitCode(), 3);
    }
    // The first one runs on, untouched.
    QTest::qWait(200);
    QCOMPARE(first->state(), QProcess::Running);
}

void TestHeadless::unopenableTableEnds()
{
    writeSettings(m_tmp->filePath("reports"));
    QVERIFY(QDir().mkpath(programFolder() + "/DATA/tabip.dbf"));   // a folder where the table should be
    QProcess *monitor = startMonitor({"--headless"});
    QVERIFY(monitor->state() == QProcess::NotRunning || monitor->waitForFinished(10000));
    QCOMPARE(monitor->exitCode(), 1);
    QVERIFY(monitor->readAllStandardError().contains("Tabuľku"));
}

// cp keeps the inode: the monitor's open file is the new table. Before, its reload wrote the old
// header (1 record) and end mark into it, cutting the new table's second record.
void TestHeadless::tableCopiedOverIsReadAgainNeverWritten()
{
    const QString reports = m_tmp->filePath("reports");
    const QString table = programFolder() + "/DATA/tabip.dbf";
    writeTable(programFolder() + "/DATA", {"127.0.0.1"});
    writeTable(m_tmp->filePath("new"), {"127.0.0.2", "127.0.0.3", "127.0.0.4"});
    const QByteArray replacement = fileBytes(m_tmp->filePath("new/tabip.dbf"), "<missing>");
    writeSettings(reports);
    QProcess *monitor = startMonitor({"--headless"});
    QVERIFY(waitForOutput(monitor, "Prijaté: 56 bytov z 127.0.0.1", 10000));
    const auto inode = [&table] {
        struct stat info = {};
        return ::stat(QFile::encodeName(table).constData(), &info) == 0 ? info.st_ino : 0;
    };
    const auto before = inode();

    QCOMPARE(QProcess::execute("cp", {m_tmp->filePath("new/tabip.dbf"), table}), 0);
    QCOMPARE(inode(), before);
    ::kill(monitor->processId(), SIGHUP);
    QVERIFY(waitForOutput(monitor, "Tabuľka serverov bola načítaná znova.", 10000));
    QCOMPARE(fileBytes(table, "<missing>"), replacement);

    monitor->terminate();
    QVERIFY(monitor->waitForFinished(5000));
    QCOMPARE(monitor->exitCode(), 0);
    QCOMPARE(fileBytes(table, "<missing>"), replacement);
}

// The lock sits beside the table: an import whose runtime folder differs (here: none set) still
// finds the running monitor and adds nothing.
void TestHeadless::importRefusedWhateverTheRuntimeFolder()
{
    writeTable(programFolder() + "/DATA", {"127.0.0.1"});
    writeSettings(m_tmp->filePath("reports"));
    const QString table = programFolder() + "/DATA/tabip.dbf";
    QProcess *monitor = startMonitor({"--headless"});
    QVERIFY(waitForOutput(monitor, "Prijaté: 56 bytov z 127.0.0.1", 10000));
    const QByteArray before = fileBytes(table, "<missing>");

    QFile csv(m_tmp->filePath("in.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("IP,STAV,HTTP,FTP,FTPNAME,FTPPASS,SMTP,POP,POPNAME,POPPASS\r\n10.0.0.9,Y,N,N,,,N,N,,\r\n");
    csv.close();
    QProcess import;
    QProcessEnvironment env = environment();
    env.remove("XDG_RUNTIME_DIR");
    import.setProcessEnvironment(env);
    import.start(programFolder() + "/sentinex", {"--import-servers", csv.fileName()});
    QVERIFY(import.waitForFinished(30000));
    QCOMPARE(import.exitCode(), 3);
    QVERIFY(import.readAllStandardError().contains("Monitor je spustený"));
    QCOMPARE(fileBytes(table, "<missing>"), before);
    QCOMPARE(monitor->state(), QProcess::Running);
}

// An hour's mute at a clock 240 times as fast (libfaketime: a walk every quarter of a second,
// the hour in 15 s), given from the command line to the monitor running without a window. It
// holds over a restart. In it, an outage that begins and ends gives nothing, every line is
// written all the same; the outage under way when it ends is alerted once (reminders off).
void TestHeadless::muteForAnHourAtAFastClock()
{
    // The library itself, not the faketime command: that one forks, and a signal to it would
    // not reach the monitor.
    const QString libfaketime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
    if (!QFile::exists(libfaketime))
        QSKIP("libfaketime is not installed (scripts/install-deps.sh: faketime)");
    const QString reports = m_tmp->filePath("reports");
    const QString told = m_tmp->filePath("told.log");
    writeTable(programFolder() + "/DATA", {"127.0.0.1"});
    QVERIFY(QDir().mkpath(m_tmp->filePath("config")));
    {
        QFile script(m_tmp->filePath("alert.sh"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s\\n' \"$SENTINEX_STATE\" \"$SENTINEX_CHECK\" >> '%1'\n")
                         .arg(told)
                         .toUtf8());
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        QFile ini(m_tmp->filePath("config") + "/sentinex.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Sets]\nInterval=1\nalert=0\nDir=%1\nExtProgram=%2\nAlertRemind=0\n")
                      .arg(reports, script.fileName())
                      .toUtf8());
    }
    // Both runs start at the same instant of the fast clock, so the second is inside the mute.
    const QString fast = QStringLiteral("export ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 "
                                        "LD_PRELOAD=%1 FAKETIME='@2026-12-13 10:00:00 x240'; exec \"$@\"")
                             .arg(libfaketime);
    QByteArray said;
    const auto waitFor = [&](QProcess *monitor, const QByteArray &text, int times = 1) {
        QDeadlineTimer deadline(30000);
        while (said.count(text) < times && !deadline.hasExpired() && monitor->state() == QProcess::Running) {
            monitor->waitForReadyRead(100);
            said += monitor->readAllStandardOutput();
        }
        if (said.count(text) < times)
            qWarning() << "waited for" << text << times << "times; said:" << said.right(2000)
                       << monitor->readAllStandardError();
        return said.count(text) >= times;
    };
    const QByteArray answered = "Prijaté: 56 bytov z 127.0.0.1";
    const QByteArray failed = "Request timed out";

    QElapsedTimer sinceStart;   // a real second is 240 of the fast clock's
    sinceStart.start();
    QProcess *monitor = startMonitor({"--headless"}, fast);
    QVERIFY(waitFor(monitor, answered));
    QProcess mute;
    mute.setProcessEnvironment(environment());
    mute.start(programFolder() + "/sentinex", {"--mute", "1h"});
    QVERIFY(mute.waitForFinished(10000));
    QCOMPARE(mute.exitCode(), 0);
    // An hour after the fast clock's time when the mute came: from 11:00:00 on, by as much as the
    // fast clock ran since the start (C's %x %X).
    const QByteArray answer = mute.readAllStandardOutput();
    const QByteArray saying = QStringLiteral("Upozornenia sú stlmené do 12/13/2026 ").toUtf8();
    QVERIFY2(answer.startsWith(saying), answer.constData());
    const QByteArray until = answer.left(saying.size() + 8);
    const QTime end = QTime::fromString(QString::fromUtf8(until.mid(saying.size())), QStringLiteral("HH:mm:ss"));
    const QTime latest = QTime(11, 0).addSecs(int(sinceStart.elapsed() * 240 / 1000) + 1);
    QVERIFY2(end.isValid() && end >= QTime(11, 0) && end <= latest,
             qPrintable(QStringLiteral("%1 (at most %2)").arg(QString::fromUtf8(answer), latest.toString())));
    monitor->terminate();
    QVERIFY(monitor->waitForFinished(5000));

    said.clear();
    monitor = startMonitor({"--headless"}, fast);
    QVERIFY(waitFor(monitor, until));
    QVERIFY(waitFor(monitor, answered));
    if (!setLoopbackSilent(true))
        QSKIP("cannot make loopback ignore echo here");
    QVERIFY(waitFor(monitor, failed, 4));
    setLoopbackSilent(false);
    const qsizetype answeredBefore = said.count(answered);
    QVERIFY(waitFor(monitor, answered, answeredBefore + 2));   // back inside the mute
    setLoopbackSilent(true);
    QVERIFY(waitFor(monitor, QStringLiteral("Upozornenia už nie sú stlmené.").toUtf8()));
    QVERIFY(!QFile::exists(told));   // nothing while muted
    const qsizetype failedAtTheEnd = said.count(failed);
    QVERIFY(waitFor(monitor, failed, failedAtTheEnd + 4));
    monitor->terminate();
    QVERIFY(monitor->waitForFinished(5000));
    said += monitor->readAllStandardOutput();

    QCOMPARE(fileBytes(told, "<missing>"), QByteArray("down|PING\n"));
    // Every failure the report box showed is in the report, in the first run's day folder.
    const QStringList days = QDir(reports).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(days.size(), 1);
    const QString report = reports + "/" + days[0] + "/127_0_0_1.TXT";
    QCOMPARE(reportLines(report).filter(QString::fromLatin1(failed)).size(), said.count(failed));
    QVERIFY(said.count(failed) >= 8);
}

void TestHeadless::contradictoryMuteOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unmute first") << QStringList{"--unmute", "--mute", "1h"};
    QTest::newRow("mute first") << QStringList{"--mute", "1h", "--unmute"};
}

// Told to mute and to unmute at once, the command asks nothing and ends with the status of a
// wrong value, whether a monitor runs or not.
void TestHeadless::contradictoryMuteOptions()
{
    QFETCH(QStringList, arguments);
    QProcess command;
    command.setProcessEnvironment(environment());
    command.start(programFolder() + "/sentinex", arguments);
    QVERIFY(command.waitForFinished(10000));
    QCOMPARE(command.exitCode(), 2);
    QVERIFY2(command.readAllStandardError().contains("--mute a --unmute sa navzájom vylučujú"), "the reason is said");
    QVERIFY(command.readAllStandardOutput().isEmpty());
}

void TestHeadless::metricsEndpointFromItsModule_data()
{
    QTest::addColumn<bool>("moduleThere");
    QTest::newRow("module beside the program") << true;
    QTest::newRow("module missing") << false;
}

// The endpoint is loaded from sentinex-metrics.so when the settings turn it on; without the
// module the monitor says why and walks on without it.
void TestHeadless::metricsEndpointFromItsModule()
{
    QFETCH(bool, moduleThere);
    writeTable(programFolder() + "/DATA", {"127.0.0.1"});
    writeSettings(m_tmp->filePath("reports"));
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QFile ini(m_tmp->filePath("config") + "/sentinex.ini");
    QVERIFY(ini.open(QIODevice::Append));
    ini.write(QStringLiteral("MetricsPort=%1\nMetricsAddress=127.0.0.1\n").arg(port).toUtf8());
    ini.close();
    if (!moduleThere)
        QVERIFY(QFile::remove(programFolder() + "/sentinex-metrics.so"));

    QProcess *monitor = startMonitor({"--headless"});
    QByteArray said;
    QDeadlineTimer deadline(10000);
    while (!said.contains("Prijaté: 56 bytov z 127.0.0.1") && !deadline.hasExpired()
           && monitor->state() == QProcess::Running) {
        monitor->waitForReadyRead(100);
        said += monitor->readAllStandardOutput() + monitor->readAllStandardError();
    }
    QVERIFY2(said.contains("Prijaté: 56 bytov z 127.0.0.1"), said.constData());
    QCOMPARE(said.contains("Metriky:"), !moduleThere);
    if (!moduleThere)
        QVERIFY2(said.contains("Metriky: 127.0.0.1:" + QByteArray::number(port)
                               + " sa nedá použiť (súčasť programu sentinex-metrics.so sa nedá načítať"),
                 said.constData());

    // A scrape's reply; empty when nothing listens.
    const auto scrape = [port] {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        if (!client.waitForConnected(5000))
            return QByteArray();
        client.write("GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QByteArray reply;
        while (client.waitForReadyRead(5000) || client.bytesAvailable())
            reply += client.readAll();
        return reply;
    };
    if (moduleThere) {
        QVERIFY(scrape().startsWith("HTTP/1.1 200"));
        // The figure of the check follows its report line.
        QTRY_VERIFY_WITH_TIMEOUT(scrape().contains("sentinex_check_up{check=\"ping\",server=\"127.0.0.1\"} 1"), 5000);
    } else {
        QCOMPARE(scrape(), QByteArray());
    }
    monitor->terminate();
    QVERIFY(monitor->waitForFinished(2000));
    QCOMPARE(monitor->exitCode(), 0);
}

int main(int argc, char *argv[])
{
    g_isolated = enterPrivateNetwork(argc, argv, IsolatedMark);
    QCoreApplication app(argc, argv);
    TestHeadless test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_headless.moc"
