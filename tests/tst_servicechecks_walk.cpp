/*
 * Runs whole monitoring walks with the real network checks against scripted HTTP, FTP, SMTP and
 * POP3 peers on loopback, then compares reports, alerts, connection counts and settings-file
 * readings. main enters the private network first and keeps the result in g_isolated; the test
 * methods skip without it. Each test fills a server table, builds a monitor or a full engine over
 * it, starts the walk and waits for walkEnded before it looks at anything. The tests share one
 * namespace, so a kernel switch set by one is still set in the next.
 */
#include "common/settingsstore.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/echo/ping.h"
#include "monitor/engine/monitor.h"
#include "monitor/engine/monitorengine.h"
#include "monitor/metrics/metricsregistry.h"
#include "monitor/reports/reportlog.h"
#include "monitor/walk/networkcheckrunner.h"
#include "tests/privatenetwork.h"
#include "tests/servicepeers.h"
#include "tests/support/fakesettings.h"
#include "tests/support/recordingalert.h"
#include "tests/support/servertables.h"
#include "tests/support/testfolder.h"

#include <QtTest>

#include <QTemporaryDir>

// The walk with the real service checks, inside a private network namespace (see main): the
// services listen on their own ports there, name look-ups fail at once and loopback may stop
// answering echo.
static bool g_isolated = false;

namespace {

// Tells lines of the service checks from ping lines: a heading starts with ten plus signs, an
// outcome holds one of the two fixed phrases. A ping failure such as "Adresa nedostupná" matches
// none of them.
bool isCheckLine(const QString &line)
{
    return line.startsWith(QLatin1String("++++++++++")) || line.contains(QLatin1String(" - pripojenie OK"))
        || line.contains(QLatin1String(" - nie je odpoved !!!"));
}

}   // namespace

class TestServiceChecksWalk : public QObject
{
    Q_OBJECT

private slots:
    void checksFollowThePingOfTheirOwnServer();
    void figuresOfAnEntryShareItsText_data();
    void figuresOfAnEntryShareItsText();
    void storeIsReadOncePerWalk();
};

void TestServiceChecksWalk::checksFollowThePingOfTheirOwnServer()
{
    if (!g_isolated)
        QSKIP("no private network namespace here: the services' own ports and look-ups would be the machine's");
    // Made only to learn whether this user may open an ICMP socket; without one the test is
    // skipped, not failed.
    Ping probe;
    if (!probe.socketProblem().isEmpty())
        QSKIP(qPrintable("no ICMP socket: " + probe.socketProblem()));
    // With 1 in this file the kernel drops echo requests, while TCP connections to the same
    // addresses still work. That is how a server can fail its ping and pass its checks. The value
    // is not put back at the end of this test.
    QFile ignore("/proc/sys/net/ipv4/icmp_echo_ignore_all");
    if (!ignore.open(QIODevice::WriteOnly) || ignore.write("1") != 1)
        QSKIP("cannot make loopback ignore echo here");
    ignore.close();

    TestFolder tmp;
    QVERIFY(tmp.isValid());

    // HTTP, FTP and POP3 answer on every loopback address of the namespace; SMTP is closed.
    const QHostAddress any(QHostAddress::AnyIPv4);
    ScriptedPeer http(80, any), ftp(21, any), pop(110, any);
    QVERIFY(http.listening() && ftp.listening() && pop.listening());
    ftp.greeting = "220 ready\r\n";
    // One reply for each of the four commands expected in ftp.received below, in the same order.
    ftp.replies = {"331 pw\r\n", "230 in\r\n", "200 ok\r\n", "215 UNIX\r\n"};
    pop.greeting = "+OK ready\r\n";
    pop.replies = {"+OK\r\n", "+OK in\r\n"};

    ServerTable table{CheckTable::layout()};
    openServerTable(table, tmp.path());
    // The columns of the entries below follow this list by position, so a field added here needs a
    // value at the same place in each row.
    const QStringList fields{"IP", "STAV", "HTTP", "FTP", "FTPNAME", "FTPPASS", "SMTP", "POP", "POPNAME", "POPPASS"};
    const QList<QStringList> entries{
        {"127.0.0.9", "Y", "Y", "Y", "anna", "tajne", "Y", "Y", "marek", "heslo"},   // no echo reply
        {"nohost.invalid", "Y", "Y", "Y", "jozo", "x", "Y", "Y", "jozo", "x"},   // no address
        {"127.0.0.1", "Y", "N", "N", "jozo", "x", "N", "N", "jozo", "x"},   // no checks asked
    };
    for (const QStringList &entry : entries) {
        table.insert();
        for (int i = 0; i < fields.size(); ++i)
            table.setValue(fields[i], entry[i]);
        table.post();
    }

    FakeSettings settings;
    settings.root = tmp.filePath("reports");
    settings.boundChecks(1);
    Monitor monitor(table, settings);
    NetworkCheckRunner checks;
    RecordingAlert alert;
    monitor.walk().setAlerts(&alert);
    monitor.walk().setServiceChecks(&checks);
    QStringList rpt;
    connect(&monitor, &Monitor::reportLine, this, [&rpt](const QString &line) { rpt << line; });

    // The spy must exist before start(). A walk that ends inside start() has already been counted,
    // and wait() alone would then sit out its 60 seconds and fail.
    QSignalSpy ended(&monitor, &Monitor::walkEnded);
    monitor.start();
    QVERIFY(ended.count() > 0 || ended.wait(60000));

    const auto report = [&](const QString &host) {
        return ReportLog::read(ReportLog::reportFileName(monitor.reportFolder(), host));
    };
    // Two lines for each service, a heading and an outcome, in the order the checks run. Nothing
    // listens on port 25, hence the failed SMTP.
    const QStringList checkLines{
        "++++++++++HTTP++++++++++", "HTTP - pripojenie OK",      "++++++++++FTP++++++++++",  "FTP - pripojenie OK",
        "++++++++++SMTP++++++++++", "SMTP - nie je odpoved !!!", "++++++++++POP3++++++++++", "POP3 - pripojenie OK",
    };
    // The ping got no reply, and the checks still ran, after it, against the same address.
    const QStringList first = report("127.0.0.9");
    // Strictly more than eight lines, so that an index for the ping line exists. In a report of 10
    // lines the ping result is at 10 - 8 - 1 = 1 and the checks fill 2 to 9.
    QVERIFY2(first.size() > checkLines.size(), qPrintable(first.join('\n')));
    QVERIFY2(
        first.at(first.size() - checkLines.size() - 1).startsWith(QStringLiteral("Adresa nedostupná: (127.0.0.9)")),
        qPrintable(first.join('\n')));
    QCOMPARE(first.mid(first.size() - checkLines.size()), checkLines);
    QCOMPARE(alert.services, QStringList{"127.0.0.9 SMTP"});
    QCOMPARE(ftp.received, QByteArrayList({"user anna", "pass tajne", "type I", "syst"}));
    // The last command can reach the peer after the walk has ended, so this comparison keeps the
    // event loop running and retries.
    QTRY_COMPARE(pop.received, QByteArrayList({"USER marek", "PASS heslo", "Quit"}));

    // The unknown host and the entry with every service "N": not one line of the checks.
    for (const QString &host : {QStringLiteral("nohost.invalid"), QStringLiteral("127.0.0.1")}) {
        const QStringList lines = report(host);
        // none_of is true for an empty list, so a report that was never written would pass the
        // next check unnoticed.
        QVERIFY2(!lines.isEmpty(), qPrintable(host));
        QVERIFY2(std::none_of(lines.begin(), lines.end(), isCheckLine), qPrintable(lines.join('\n')));
    }
    // The signal carried the same eight lines and no more, so the other two entries added none
    // there either.
    QCOMPARE(std::count_if(rpt.begin(), rpt.end(), isCheckLine), qsizetype(checkLines.size()));
    QCOMPARE(http.connections + ftp.connections + pop.connections, 3);
}

void TestServiceChecksWalk::figuresOfAnEntryShareItsText_data()
{
    QTest::addColumn<bool>("allAtOnce");
    QTest::newRow("one server at a time") << false;
    QTest::newRow("all servers at once") << true;
}

// A name and the address it stands for are two entries: the ping and the service checks of each
// are counted under the entry's own text, never under the address a check connected to.
void TestServiceChecksWalk::figuresOfAnEntryShareItsText()
{
    QFETCH(bool, allAtOnce);
    if (!g_isolated)
        QSKIP("no private network namespace here: the services' own ports would be the machine's");
    Ping probe;
    if (!probe.socketProblem().isEmpty())
        QSKIP(qPrintable("no ICMP socket: " + probe.socketProblem()));
    TestFolder tmp;
    QVERIFY(tmp.isValid());
    ScriptedPeer http(80, QHostAddress(QHostAddress::AnyIPv4));
    QVERIFY(http.listening());

    ServerTable table{CheckTable::layout()};
    openServerTable(table, tmp.path());
    // Both texts lead to the same peer, so only the entry's own text can keep their figures apart.
    for (const char *entry : {"localhost", "127.0.0.1"}) {
        table.insert();
        table.setValue("IP", entry);
        table.setValue("STAV", "Y");
        table.setValue("HTTP", "Y");
        for (const char *other : {"FTP", "SMTP", "POP"})
            table.setValue(other, "N");
        table.post();
    }
    FakeSettings settings;
    settings.root = tmp.filePath("reports");
    settings.boundChecks(1);
    // Set before the monitor is built, so the walk runs in the mode of the data row from its
    // start.
    settings.snapshot->allAtOnce = allAtOnce;
    Monitor monitor(table, settings);
    NetworkCheckRunner checks;
    monitor.walk().setServiceChecks(&checks);
    MetricsRegistry figures;
    // Watching begins before the walk starts, so no outcome is missed.
    figures.watch(monitor);

    QSignalSpy ended(&monitor, &Monitor::walkEnded);
    monitor.start();
    QVERIFY(ended.count() > 0 || ended.wait(60000));

    QStringList keys;
    for (const auto &[key, state] : figures.snapshot().checks)
        keys << key.first + " " + key.second;
    // One string compares the set of keys and their order at once; a figure filed under a
    // connected address would add or lose a key.
    QCOMPARE(keys.join(", "), QStringLiteral("127.0.0.1 http, 127.0.0.1 ping, localhost http, localhost ping"));
    // Each entry is checked on its own, although both reach one address.
    QCOMPARE(http.connections, 2);
}

// The whole engine over servers whose four services answer: the settings file is consulted as
// often in a walk of 200 servers as in one of 20, however many checks and outcomes there are.
void TestServiceChecksWalk::storeIsReadOncePerWalk()
{
    if (!g_isolated)
        QSKIP("no private network namespace here: the services' own ports would be the machine's");
    if (!Ping().socketProblem().isEmpty())
        QSKIP("no ICMP socket here");
    // The first test may have left echo switched off in this namespace, so it is switched on here
    // explicitly.
    QFile answerEcho("/proc/sys/net/ipv4/icmp_echo_ignore_all");
    QVERIFY(answerEcho.open(QIODevice::WriteOnly) && answerEcho.write("0") == 1);
    answerEcho.close();
    TestFolder tmp;
    WriteSetting("2", setsSection(), "NetWaitSec");
    WriteSetting("3", setsSection(), "AlertConfirm");
    const QHostAddress any(QHostAddress::AnyIPv4);
    ScriptedPeer http(80, any), ftp(21, any), smtp(25, any), pop(110, any);
    ftp.greeting = "220 ready\r\n";
    ftp.replies = {"331 pw\r\n", "230 in\r\n", "200 ok\r\n", "215 UNIX\r\n"};
    smtp.greeting = "220 mail\r\n";
    smtp.replies = {"250 hello\r\n", "221 bye\r\n"};
    pop.greeting = "+OK ready\r\n";
    pop.replies = {"+OK\r\n", "+OK in\r\n"};
    for (ScriptedPeer *peer : {&http, &ftp, &smtp, &pop}) {
        QVERIFY(peer->listening());
        // What the peers receive is not compared in this test, so they need not keep it.
        peer->record = false;
    }

    // Walks the given number of servers and returns how often the settings file was read
    // meanwhile. -2 stands for a walk that did not end in time and -3 for a sample server without
    // four good checks; both fail the comparison with 1 below.
    const auto opensInWalk = [&](int servers) {
        QTemporaryDir dir;
        ServerTable table{CheckTable::layout()};
        openServerTable(table, dir.path());
        for (int i = 0; i < servers; ++i) {
            table.insert();
            table.setValue("IP", QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1));
            table.post();
        }
        FakeSettings settings;
        settings.root = dir.filePath("reports");
        MonitorEngine engine(table, settings, nullptr, {}, dir.filePath("alertstate.json"));
        // Taken after the engine is built, so readings made by its construction are left out.
        const quint64 before = SettingsStore::fileReadings();
        QSignalSpy ended(&engine.monitor(), &Monitor::walkEnded);
        engine.monitor().start();
        if (!ended.wait(120000))
            return -2;
        const QStringList lines = ReportLog::read(
            ReportLog::reportFileName(engine.monitor().reportFolder(), "127.0.0.2"));
        if (lines.filter(QStringLiteral(" - pripojenie OK")).size() != 4)
            return -3;
        return int(SettingsStore::fileReadings() - before);
    };
    const int few = opensInWalk(20);
    const int many = opensInWalk(200);
    QVERIFY2(few >= 1, qPrintable(QString::number(few)));   // read at all: the count works
    QCOMPARE(many, few);
    // Equality alone would also accept a count that is high in both walks.
    QVERIFY2(many <= 2, qPrintable(QString::number(many)));
}

int main(int argc, char **argv)
{
    // Comes before the application object and the tests, so that the sockets they open belong to
    // the private network. This call is why the program has its own main.
    g_isolated = enterPrivateNetwork(argc, argv, "SENTINEX_CHECKS_NETNS");
    QCoreApplication app(argc, argv);
    TestServiceChecksWalk test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_servicechecks_walk.moc"
