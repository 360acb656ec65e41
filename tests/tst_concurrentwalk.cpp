#include "common/settingsstore.h"
#include "monitor/alerts/alertdispatch.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/echo/echobatch.h"
#include "monitor/echo/icmp.h"
#include "monitor/engine/monitor.h"
#include "monitor/engine/monitorengine.h"
#include "monitor/reports/reportlines.h"
#include "monitor/reports/reportlog.h"
#include "monitor/walk/checkalert.h"
#include "monitor/walk/networkcheckrunner.h"
#include "tests/privatenetwork.h"
#include "tests/servicepeers.h"
#include "tests/support/fakesettings.h"
#include "tests/support/servertables.h"
#include "tests/support/testfolder.h"

#include <QtTest>

#include <QDir>
#include <QRegularExpression>

#include <arpa/inet.h>

#include <cstdlib>
#include <memory>

// The walk that checks all servers at once, inside a private network namespace of its own
// (see main): loopback answers echo, 192.0.2.0/24 is routed into loopback where nobody owns it,
// so its addresses stay silent (no echo reply, no TCP answer), 198.51.100.0/24 is a local network
// where nobody answers ARP (switched-off machines), and name look-ups fail at once.
static bool g_isolated = false;
static bool g_switchedOffLan = false;

namespace {

const QDateTime Pinned(QDate(2026, 12, 15), QTime(9, 30, 0));

// Every alert in the order it came, with a line of its own through the worker, as the real
// channels add one when their e-mail fails.
struct RecordingAlerts : CheckAlert
{
    QStringList raised;
    void raise(ReportLines &worker, const QString &address, const QString &errorText) override
    {
        raised << worker.HostEdit() + " PING " + address + " " + errorText;
        worker.writeLine("alert: ping " + address);
    }
    void RaiseServiceAlert(ReportLines &worker, const QString &host, const QString &service) override
    {
        raised << worker.HostEdit() + " " + service + " " + host;
        worker.writeLine("alert: " + service);
    }
};

// Ports other than the protocols' own; 0 keeps the protocol's own.
struct Ports
{
    quint16 http = 0, ftp = 0, smtp = 0, pop = 0;
};

struct Entry
{
    QString ip, stav = "Y", http = "N", ftp = "N", smtp = "N", pop = "N", user = "jozo", password = "x";
};

void fill(ServerTable &table, const QList<Entry> &entries)
{
    for (const Entry &e : entries) {
        table.insert();
        const QStringList values{e.ip, e.stav, e.http, e.ftp, e.user, e.password, e.smtp, e.pop, e.user, e.password};
        const QStringList fields{"IP",      "STAV", "HTTP", "FTP",     "FTPNAME",
                                 "FTPPASS", "SMTP", "POP",  "POPNAME", "POPPASS"};
        for (int i = 0; i < fields.size(); ++i)
            table.setValue(fields[i], values[i]);
        table.post();
    }
}

// The times in a report's lines differ from walk to walk; nothing else may.
QString masked(QString text)
{
    static const QRegularExpression roundTrip(QStringLiteral(" za \\d+ ms"));
    return text.replace(roundTrip, QStringLiteral(" za <ms> ms"));
}

QMap<QString, QString> reportsIn(const QString &folder)
{
    QMap<QString, QString> reports;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            reports.insert(name, masked(QString::fromLatin1(file.readAll())));
    }
    return reports;
}

// The monitor with the real service checks on test ports and recording alerts, able to walk
// either way.
struct Rig
{
    TestFolder tmp;
    ServerTable table{CheckTable::layout()};
    FakeSettings settings;
    Monitor monitor{table, settings, nullptr, [] { return Pinned; }};
    NetworkCheckRunner checks;
    RecordingAlerts alerts;
    QStringList rpt;

    explicit Rig(const Ports &ports)
    {
        settings.boundChecks(1);
        openServerTable(table, tmp.path());
        for (const auto &[label, port] :
             {std::pair{"HTTP", ports.http}, {"FTP", ports.ftp}, {"SMTP", ports.smtp}, {"POP3", ports.pop}}) {
            if (port)
                checks.setPort(QLatin1String(label), port);
        }
        monitor.walk().setServiceChecks(&checks);
        monitor.walk().setAlerts(&alerts);
        QObject::connect(&monitor, &Monitor::reportLine, [this](const QString &line) { rpt << masked(line); });
    }

    // One walk into reports below root; true when it ended in time.
    bool walk(bool concurrent, const QString &root)
    {
        settings.snapshot->allAtOnce = concurrent;
        settings.root = tmp.filePath(root);
        rpt.clear();
        alerts.raised.clear();
        QSignalSpy ended(&monitor, &Monitor::walkEnded);
        monitor.start();
        monitor.stop();   // no second walk: the one under way runs to its end
        return ended.count() > 0 || ended.wait(60000);
    }
};

}   // namespace

class TestConcurrentWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void echoBatchMatchesEachAnswer();
    void sameLinesAsTheOrdinaryWalk();
    void switchedOffServersFailInBothWalks();
    void pageAndCursorChangeNothingChecked();
    void walkFallingDueWaitsForTheOneUnderWay();
    void quittingDropsWhatIsUnderWay();
    void deadMailServerCostsOneBoundPerWalk();
    void quittingDuringAlertMailKeepsWhatWasWritten();
};

void TestConcurrentWalk::initTestCase()
{
    if (!g_isolated)
        QSKIP("no private network namespace here");
    if (std::system("ip route add 192.0.2.0/24 dev lo") != 0)
        QSKIP("cannot route the silent test network here");
    g_switchedOffLan = attachSwitchedOffNetwork("198.51.100.1/24");
    if (!Icmp().socketProblem().isEmpty())
        QSKIP("no ICMP socket here");
}

// Answers on one socket go each to its own request, by address and sequence; the silent ones
// all time out within about one time-out, not one after another; a cancelled one is never told.
void TestConcurrentWalk::echoBatchMatchesEachAnswer()
{
    EchoBatch batch(std::chrono::milliseconds(2));
    QStringList answered, silent;
    QStringList targets;
    for (int i = 1; i <= 12; ++i)
        targets << QStringLiteral("127.0.0.%1").arg(i) << QStringLiteral("192.0.2.%1").arg(i);
    QElapsedTimer clock;
    clock.start();
    EchoBatch::Ticket cancelled = 0;
    for (const QString &target : targets) {
        const quint32 address = inet_addr(qPrintable(target));
        const EchoBatch::Ticket ticket = batch.start(address, Icmp::requestData(56), 64, 0, 1000,
                                                     [&, target, address](const IcmpSocket::Outcome &o) {
                                                         if (o.replies == 1) {
                                                             QCOMPARE(o.reply.Address, address);
                                                             QCOMPARE(o.reply.DataSize, quint16(56));
                                                             answered << target;
                                                         } else {
                                                             QCOMPARE(o.code, 11010u);
                                                             silent << target;
                                                         }
                                                     });
        if (target == "127.0.0.7")
            cancelled = ticket;
    }
    batch.cancel(cancelled);
    QTRY_COMPARE_WITH_TIMEOUT(answered.size() + silent.size(), 23, 10000);
    QVERIFY(!answered.contains("127.0.0.7"));
    QCOMPARE(answered.size(), 11);
    QVERIFY(std::all_of(silent.begin(), silent.end(), [](const QString &t) { return t.startsWith("192.0.2."); }));
    // Twelve silent echoes one after another would take twelve seconds.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(100);
    QCOMPARE(answered.size() + silent.size(), 23);
    QCOMPARE(batch.underWay(), 0);
}

// One table walked once one server after another and once all at once: the same report files,
// byte for byte but the round-trip times, the same report box, the same alerts in the same order.
void TestConcurrentWalk::sameLinesAsTheOrdinaryWalk()
{
    const Ports ports{freePort(), freePort(), freePort(), freePort()};
    const QHostAddress good("127.0.0.1"), odd("127.0.0.4");
    ScriptedPeer http(ports.http, good), ftp(ports.ftp, good), smtp(ports.smtp, good), pop(ports.pop, good);
    ScriptedPeer oddFtp(ports.ftp, odd), oddSmtp(ports.smtp, odd);
    const QHostAddress slow("127.0.0.6");
    ScriptedPeer hungSmtp(ports.smtp, slow), drippingPop(ports.pop, slow);
    for (ScriptedPeer *peer : {&http, &ftp, &smtp, &pop, &oddFtp, &oddSmtp, &hungSmtp, &drippingPop})
        QVERIFY(peer->listening());
    hungSmtp.mode = ScriptedPeer::Mode::Silent;
    drippingPop.mode = ScriptedPeer::Mode::Drip;
    ftp.greeting = oddFtp.greeting = "220 ready\r\n";
    ftp.replies = {"331 pw\r\n", "230 in\r\n", "200 ok\r\n", "215 UNIX\r\n"};
    oddFtp.replies = {"331 pw\r\n", "530 wrong login\r\n"};
    smtp.greeting = "220 mail\r\n";
    smtp.replies = {"250 hello\r\n", "221 bye\r\n"};
    oddSmtp.mode = ScriptedPeer::Mode::Silent;
    pop.greeting = "+OK ready\r\n";
    pop.replies = {"+OK\r\n", "+OK in\r\n"};

    Rig rig(ports);
    fill(rig.table,
         {
             {"127.0.0.1", "Y", "Y", "Y", "Y", "Y"},   // answers, every service good
             {"192.0.2.1", "Y", "Y", "N", "N", "N"},   // silent, its HTTP too
             {"nohost.invalid", "Y", "Y", "Y", "Y", "Y"},   // no address: no checks
             {"127.0.0.3", "Y", "Y", "Y", "Y", "Y"},   // answers, every service refused
             {"127.0.0.4", "Y", "N", "Y", "Y", "N"},   // wrong FTP login, SMTP accepts and says nothing
             {"127.0.0.6", "Y", "N", "N", "Y", "Y"},   // SMTP hung, POP3 greeting dripping byte by byte
             {"127.0.0.5", "N", "Y", "Y", "Y", "Y"},   // switched off
             {"127.0.0.1", "Y", "N", "N", "N", "N"},   // the first one's report file again
             {"192.0.2.2", "Y", "N", "N", "N", "N"},   // silent
         });

    QVERIFY(rig.walk(false, "one-by-one"));
    const QMap<QString, QString> ordinary = reportsIn(rig.monitor.reportFolder());
    const QStringList ordinaryRpt = rig.rpt;
    const QStringList ordinaryAlerts = rig.alerts.raised;

    QVERIFY(rig.walk(true, "all-at-once"));
    const QMap<QString, QString> concurrent = reportsIn(rig.monitor.reportFolder());

    QCOMPARE(concurrent.keys(), ordinary.keys());
    for (const QString &name : ordinary.keys())
        QCOMPARE(concurrent.value(name), ordinary.value(name));
    QCOMPARE(rig.rpt, ordinaryRpt);
    QCOMPARE(rig.alerts.raised, ordinaryAlerts);
    // What the walks met is what the table asks: a fault above would show in these.
    QCOMPARE(ordinaryAlerts,
             QStringList({"192.0.2.1 PING 192.0.2.1 Request timed out", "192.0.2.1 HTTP 192.0.2.1",
                          "127.0.0.3 HTTP 127.0.0.3", "127.0.0.3 FTP 127.0.0.3", "127.0.0.3 SMTP 127.0.0.3",
                          "127.0.0.3 POP 127.0.0.3", "127.0.0.4 FTP 127.0.0.4", "127.0.0.4 SMTP 127.0.0.4",
                          "127.0.0.6 SMTP 127.0.0.6", "127.0.0.6 POP 127.0.0.6",
                          "192.0.2.2 PING 192.0.2.2 Request timed out"}));
    const QString shared = QFileInfo(ReportLog::reportFileName(QString(), "127.0.0.1")).fileName();
    QVERIFY2(ordinary.value(shared).count("Adresa: '127.0.0.1'") == 2, qPrintable(ordinary.value(shared)));
    QCOMPARE(ftp.received,
             QByteArrayList({"user jozo", "pass x", "type I", "syst", "user jozo", "pass x", "type I", "syst"}));
}

// Each switched-off server's "host unreachable" ends its own echo as a failure, in either walk.
void TestConcurrentWalk::switchedOffServersFailInBothWalks()
{
    if (!g_switchedOffLan)
        QSKIP("cannot attach a local network here");
    Rig rig({});
    fill(rig.table, {{"198.51.100.7"}, {"127.0.0.1"}, {"192.0.2.5"}, {"198.51.100.8"}});
    const QStringList alerts{"198.51.100.7 PING 198.51.100.7 Destination host unreachable",
                             "192.0.2.5 PING 192.0.2.5 Request timed out",
                             "198.51.100.8 PING 198.51.100.8 Destination host unreachable"};

    QVERIFY(rig.walk(false, "one-by-one"));
    const QMap<QString, QString> ordinary = reportsIn(rig.monitor.reportFolder());
    QCOMPARE(rig.alerts.raised, alerts);
    QVERIFY(rig.walk(true, "all-at-once"));
    QCOMPARE(rig.alerts.raised, alerts);
    QCOMPARE(reportsIn(rig.monitor.reportFolder()), ordinary);
    for (const QString &server : QStringList{"198.51.100.7", "198.51.100.8"}) {
        const QString report = ordinary.value(QFileInfo(ReportLog::reportFileName(QString(), server)).fileName());
        QVERIFY2(
            report.contains(QStringLiteral("Adresa nedostupná: (%1) : Destination host unreachable\r\n").arg(server)),
            qPrintable(report));
        QVERIFY2(!report.contains(QStringLiteral("Prijaté")), qPrintable(report));
    }
}

// The walk takes the table as it was when it began: a row chosen or a record edited meanwhile
// changes nothing of what it checks, and the page's row is never moved by it.
void TestConcurrentWalk::pageAndCursorChangeNothingChecked()
{
    const Ports ports{freePort(), freePort(), freePort(), freePort()};
    ScriptedPeer ftpA(ports.ftp, QHostAddress("127.0.0.1")), ftpB(ports.ftp, QHostAddress("127.0.0.2"));
    for (ScriptedPeer *peer : {&ftpA, &ftpB}) {
        peer->greeting = "220 ready\r\n";
        peer->replies = {"331 pw\r\n", "230 in\r\n", "200 ok\r\n", "215 UNIX\r\n"};
    }
    Rig rig(ports);
    Entry a{"127.0.0.1", "Y", "N", "Y"}, b{"127.0.0.2", "Y", "N", "Y"};
    a.user = "anna";
    b.user = "boris";
    fill(rig.table, {{"192.0.2.9"}, a, b});
    rig.table.moveToRecord(rig.table.nextRecord(-1));
    const int pageRow = rig.table.currentRecord();

    rig.settings.snapshot->allAtOnce = true;
    rig.settings.root = rig.tmp.filePath("reports");
    QSignalSpy ended(&rig.monitor, &Monitor::walkEnded);
    rig.monitor.start();
    rig.monitor.stop();
    // While the first server's echo waits: another row chosen, then edited and posted.
    rig.table.moveToRecord(rig.table.nextRecord(rig.table.nextRecord(-1)));
    rig.table.edit();
    rig.table.setValue("FTPNAME", "mallory");
    rig.table.post();
    const int chosen = rig.table.currentRecord();
    QVERIFY(ended.wait(20000));

    QCOMPARE(ftpA.received.value(0), QByteArray("user anna"));
    QCOMPARE(ftpB.received.value(0), QByteArray("user boris"));
    QCOMPARE(rig.table.currentRecord(), chosen);
    QVERIFY(chosen != pageRow);
}

// A walk that falls due while one checks all servers starts after it, not beside it; "Stop !"
// meanwhile cancels it. Minutes are counted meanwhile: the walk holds none.
void TestConcurrentWalk::walkFallingDueWaitsForTheOneUnderWay()
{
    Rig rig({});
    fill(rig.table, {{"192.0.2.4"}});
    rig.settings.snapshot->allAtOnce = true;
    rig.settings.interval = "1";
    rig.settings.root = rig.tmp.filePath("reports");
    QSignalSpy started(&rig.monitor, &Monitor::walkStarted);
    QSignalSpy ended(&rig.monitor, &Monitor::walkEnded);
    rig.monitor.start();
    QVERIFY(!rig.monitor.holdsMinutes());
    rig.monitor.minutePassed();   // due while the echo waits
    QCOMPARE(started.count(), 1);
    QVERIFY(ended.wait(10000));
    QTRY_COMPARE(started.count(), 2);   // the one that fell due
    rig.monitor.minutePassed();
    rig.monitor.stop();
    QVERIFY(ended.wait(10000));
    QTest::qWait(200);
    QCOMPARE(started.count(), 2);
    QCOMPARE(ended.count(), 2);
    QCOMPARE(rig.alerts.raised,
             QStringList({"192.0.2.4 PING 192.0.2.4 Request timed out", "192.0.2.4 PING 192.0.2.4 Request timed out"}));
}

// The program quits during a walk: what is under way ends without a failure line or an alert.
void TestConcurrentWalk::quittingDropsWhatIsUnderWay()
{
    const Ports ports{freePort(), freePort(), freePort(), freePort()};
    ScriptedPeer silentFtp(ports.ftp, QHostAddress("127.0.0.1"));
    silentFtp.mode = ScriptedPeer::Mode::Silent;
    Rig rig(ports);
    fill(rig.table, {{"127.0.0.1", "Y", "N", "Y"}, {"192.0.2.3"}});
    rig.settings.snapshot->allAtOnce = true;
    rig.settings.root = rig.tmp.filePath("reports");
    QSignalSpy ended(&rig.monitor, &Monitor::walkEnded);
    rig.monitor.start();
    QTRY_COMPARE(silentFtp.connections, 1);
    rig.monitor.stopWalk();
    QCOMPARE(ended.count(), 1);
    QTest::qWait(4500);   // past the FTP bound and the silent echo's time-out
    QCOMPARE(rig.alerts.raised, QStringList());
    QVERIFY(
        std::none_of(rig.rpt.begin(), rig.rpt.end(), [](const QString &l) { return l.contains("nie je odpoved"); }));
    const QMap<QString, QString> reports = reportsIn(rig.monitor.reportFolder());
    for (const QString &text : reports)
        QVERIFY2(!text.contains("nie je odpoved") && !text.contains("nedostupn"), qPrintable(text));
}

// The whole engine, its walk set to check all servers at once by the stored setting, over
// silent servers, the alert e-mail going to a mail server that accepts and never answers.
struct EngineRig
{
    TestFolder tmp;
    ScriptedPeer mailServer{0, QHostAddress("127.0.0.1")};
    ServerTable table{CheckTable::layout()};
    FakeSettings settings;
    std::unique_ptr<MonitorEngine> engine;

    explicit EngineRig(const QList<Entry> &entries)
    {
        settings.mailServerText = QStringLiteral("127.0.0.1");
        settings.snapshot = WalkSnapshot();
        settings.snapshot->allAtOnce = true;
        settings.snapshot->mail.wait = {1, {}};
        mailServer.mode = ScriptedPeer::Mode::Silent;
        openServerTable(table, tmp.path());
        fill(table, entries);
        settings.root = tmp.filePath("reports");
        settings.mailTo = {"anna@example.test"};
        engine = std::make_unique<MonitorEngine>(
            table, settings, nullptr, [] { return AlertPolicySettings(); }, QString());
        engine->alerts().setProgramFolder(tmp.path());   // no alert window there
        engine->alerts().setMailPort(mailServer.port());
    }
    Monitor &monitor() { return engine->monitor(); }
    QStringList report(const QString &server)
    {
        return ReportLog::read(ReportLog::reportFileName(monitor().reportFolder(), server));
    }
};

// One connection to the dead mail server per walk; every alert still gets its line, in its own
// report, right after the line of its failure.
void TestConcurrentWalk::deadMailServerCostsOneBoundPerWalk()
{
    EngineRig rig({{"192.0.2.11"}, {"192.0.2.12"}, {"192.0.2.13"}});
    for (int walk = 1; walk <= 2; ++walk) {
        QSignalSpy ended(&rig.monitor(), &Monitor::walkEnded);
        rig.monitor().start();
        rig.monitor().stop();
        QVERIFY(ended.wait(20000));
        QCOMPARE(rig.mailServer.connections, walk);
    }
    for (const QString &server : {"192.0.2.11", "192.0.2.12", "192.0.2.13"}) {
        const QStringList lines = rig.report(server);
        QCOMPARE(lines.count(AlertDispatch::mailFailedShort()), 2);
        QVERIFY2(lines.at(lines.indexOf(AlertDispatch::mailFailedShort()) - 1).startsWith("Adresa nedostupná"),
                 qPrintable(lines.join('\n')));
    }
}

// Quitting while a server's alert e-mail is under way keeps what that server's report already
// got; the servers after it get nothing.
void TestConcurrentWalk::quittingDuringAlertMailKeepsWhatWasWritten()
{
    EngineRig rig({{"192.0.2.14"}, {"192.0.2.15"}});
    QSignalSpy ended(&rig.monitor(), &Monitor::walkEnded);
    rig.monitor().start();
    QTRY_COMPARE_WITH_TIMEOUT(rig.mailServer.connections, 1, 10000);
    rig.monitor().stopWalk();
    QCOMPARE(ended.count(), 1);
    const QStringList first = rig.report("192.0.2.14");
    QVERIFY2(first.last().startsWith("Adresa nedostupná: (192.0.2.14)"), qPrintable(first.join('\n')));
    QVERIFY(!first.contains(AlertDispatch::mailFailedShort()));
    QVERIFY(!QFile::exists(ReportLog::reportFileName(rig.monitor().reportFolder(), "192.0.2.15")));
    QTest::qWait(1500);   // past the mail's bound: nothing comes late
    QCOMPARE(rig.report("192.0.2.14"), first);
}

int main(int argc, char **argv)
{
    g_isolated = enterPrivateNetwork(argc, argv, "SENTINEX_CONCURRENT_NETNS");
    QCoreApplication app(argc, argv);
    TestConcurrentWalk test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_concurrentwalk.moc"
