/*
 * Runs whole walks of a Monitor inside a private network and compares the report files and the
 * alert calls they leave with the expected text. Before each test, init builds a new folder,
 * server table and Monitor; the test then sets fields of the settings snapshot, adds rows with
 * addServer and calls runWalk, which blocks until walkEnded. A fixed clock and masked round trips
 * make the files comparable line by line. The greeting name test is the exception: it asks a
 * WalkSnapshot directly and walks nothing.
 */
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/echo/ping.h"
#include "monitor/engine/monitor.h"
#include "monitor/reports/reportlog.h"
#include "monitor/walk/checkalert.h"
#include "monitor/walk/networkcheckrunner.h"
#include "tests/privatenetwork.h"
#include "tests/servicepeers.h"
#include "tests/support/fakesettings.h"
#include "tests/support/reportfile.h"
#include "tests/support/servertables.h"
#include "tests/support/testfolder.h"

#include <QtTest>

#include <clocale>

// The walk over IPv6 servers, inside the network of echo6_netns.sh (see main): a host at
// 2001:db8:6::2 on a link of ours, nobody at 2001:db8:6::7, a silent host at 2001:db8:5::2, our
// own side 2001:db8:6::1 where the services listen, and names of our own (six.test, dual.test,
// self6.test, selfdual.test).
static bool g_isolated = false;

namespace {

// The clock handed to Monitor in init returns this moment at each call, which is why the starred
// line below can be a constant. Change the two together.
const QDateTime Pinned(QDate(2026, 12, 13), QTime(22, 5, 7));
const QString AsteriskLine = QStringLiteral("**********13.12.2026 22:05:07************");

// What the ping told (pingCalls) and what the service checks told (serviceCalls).
struct RecordingAlert : CheckAlert
{
    // Kept apart from the service calls so that a test can compare one list whole, in the order of
    // the calls, without the other kind mixed in.
    QStringList pingCalls;
    QStringList serviceCalls;
    // The error text is part of the entry, so a test can tell a time-out from an unreachable host.
    // The ReportLines argument is left alone here and in the other overrides: nothing in a report
    // file comes from this alert.
    void raise(ReportLines &, const QString &address, const QString &errorText) override
    {
        pingCalls << "raise " + address + " | " + errorText;
    }
    void answered(ReportLines &, const QString &address) override { pingCalls << "answered " + address; }
    void unresolved(ReportLines &, const QString &host) override { pingCalls << "unresolved " + host; }
    void RaiseServiceAlert(ReportLines &, const QString &host, const QString &service) override
    {
        serviceCalls << "alert " + host + " " + service;
    }
    void serviceAnswered(ReportLines &, const QString &host, const QString &service) override
    {
        serviceCalls << "answered " + host + " " + service;
    }
};

// The echo block of a host looked up to address and answered; the round trip masked to <ms>.
QStringList answered(const QString &host, const QString &address)
{
    // Tests rely on the positions of these five lines: mid(0, 4) drops the reply and keeps
    // everything up to the sent line, value(4) picks the line where the reply or the failure
    // stands.
    return {AsteriskLine, QStringLiteral("Adresa: '%1'").arg(host),
            QStringLiteral("Host: '%1' je %2").arg(host, address),
            QStringLiteral("Odoslaných: 56 bytov na %1 (%1)").arg(address),
            QStringLiteral("Prijaté: 56 bytov z %1 za <ms> ms").arg(address)};
}

// There is no sent line after the third one, so comparing the whole file also shows that no echo
// was reported for this host.
QStringList unknown(const QString &host)
{
    return {AsteriskLine, QStringLiteral("Adresa: '%1'").arg(host), QStringLiteral("Neznámy host: '%1'").arg(host)};
}

// The report file's lines, the round trip masked.
QStringList fileLines(const QString &path)
{
    return maskedRoundTrips(reportFileLines(path));
}

}   // namespace

class TestIpv6Walk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void reportLines_data();
    void reportLines();
    void servicesOverIpv6();
    void allAtOnceOverBothFamilies();
    void greetingName_data();
    void greetingName();

private:
    void addServer(const QString &ip, bool services);
    void runWalk();

    std::unique_ptr<TestFolder> m_tmp;
    std::unique_ptr<ServerTable> m_table;
    FakeSettings m_settings;
    std::unique_ptr<Monitor> m_monitor;
    RecordingAlert m_alert;
    NetworkCheckRunner m_checks;
    QStringList m_rpt;
};

void TestIpv6Walk::initTestCase()
{
    // A QSKIP in initTestCase skips all the test functions, so a missing precondition shows as a
    // skip and not as a row of failed comparisons.
    if (!g_isolated)
        QSKIP("no private network and mount namespace here: the names and addresses would be the machine's");
    // On success the call also leaves LC_TIME set for the rest of the process. It has to run after
    // main has made the QCoreApplication, whose constructor sets the locale from the environment.
    if (!std::setlocale(LC_TIME, "sk_SK.UTF-8"))
        QSKIP("sk_SK.UTF-8 is not generated here (scripts/install-deps.sh makes it)");
    Ping probe;
    if (!probe.socketProblem().isEmpty())
        QSKIP(qPrintable("no ICMP socket: " + probe.socketProblem()));
}

void TestIpv6Walk::init()
{
    // The folder of the test before goes only here, when cleanup has already dropped the table
    // opened in it.
    m_tmp = std::make_unique<TestFolder>();
    QVERIFY(m_tmp->isValid());
    m_table = std::make_unique<ServerTable>(CheckTable::layout());
    openServerTable(*m_table, m_tmp->path());
    // Clears what the test before has set. The "off" rows depend on it: reportLines switches ipv6
    // on but never off.
    m_settings = FakeSettings();
    m_settings.root = m_tmp->filePath("reports");
    m_settings.boundChecks(2);
    m_alert = RecordingAlert();
    m_rpt.clear();
    m_monitor = std::make_unique<Monitor>(*m_table, m_settings, nullptr, [] { return Pinned; });
    m_monitor->walk().setAlerts(&m_alert);
    m_monitor->walk().setServiceChecks(&m_checks);
    connect(m_monitor.get(), &Monitor::reportLine, this, [this](const QString &line) { m_rpt << line; });
}

void TestIpv6Walk::cleanup()
{
    // The Monitor goes before the table it works on. It also has to go before m_alert and
    // m_checks, to which its walk was given plain pointers: they are declared after it, so plain
    // member destruction would take them first.
    m_monitor.reset();
    m_table.reset();
}

void TestIpv6Walk::addServer(const QString &ip, bool services)
{
    const QString on = services ? QStringLiteral("Y") : QStringLiteral("N");
    // Paired with values by index: an entry added to one list needs its partner at the same place
    // in the other, as the loop counts only the fields. The user names and passwords come back in
    // the commands that servicesOverIpv6 expects.
    const QStringList fields{"IP", "STAV", "HTTP", "FTP", "FTPNAME", "FTPPASS", "SMTP", "POP", "POPNAME", "POPPASS"};
    const QStringList values{ip, "Y", on, on, "anna", "tajne", on, on, "marek", "heslo"};
    m_table->insert();
    for (int i = 0; i < fields.size(); ++i)
        m_table->setValue(fields[i], values[i]);
    m_table->post();
}

void TestIpv6Walk::runWalk()
{
    // The spy must exist before start, or a walkEnded emitted inside that call would be missed;
    // the count is therefore looked at before waiting. A failure here returns only from runWalk,
    // and the caller carries on to its own comparisons.
    QSignalSpy ended(m_monitor.get(), &Monitor::walkEnded);
    m_monitor->start();
    QVERIFY(ended.count() > 0 || ended.wait(60000));
}

// Each server alone in a walk: its report file, byte for byte, and what the alert was told.
// Off, every line is what it always was: an IPv6 address is no host, a name with both
// addresses goes to its IPv4 one.
void TestIpv6Walk::reportLines_data()
{
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("echoTimeoutMs");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("alerts");

    const QString host = "2001:db8:6::2";
    QTest::newRow("off: IPv6 literal") << false << "::1" << 300 << unknown("::1") << QStringList{"unresolved ::1"};
    QTest::newRow("off: IPv6 address of a host")
        << false << host << 300 << unknown(host) << QStringList{"unresolved " + host};
    // The alert is told the address the echo went to, not the name; only an unresolved entry is
    // passed on as written.
    QTest::newRow("off: name with both") << false << "dual.test" << 300 << answered("dual.test", "192.0.2.2")
                                         << QStringList{"answered 192.0.2.2"};
    QTest::newRow("off: name with IPv6 only")
        << false << "six.test" << 300 << unknown("six.test") << QStringList{"unresolved six.test"};

    QTest::newRow("on: loopback") << true << "::1" << 300 << answered("::1", "::1") << QStringList{"answered ::1"};
    QTest::newRow("on: IPv6 address of a host")
        << true << host << 300 << answered(host, host) << QStringList{"answered " + host};
    QTest::newRow("on: name with both") << true << "dual.test" << 300 << answered("dual.test", host)
                                        << QStringList{"answered " + host};
    QTest::newRow("on: name with IPv6 only")
        << true << "six.test" << 300 << answered("six.test", host) << QStringList{"answered " + host};
    QTest::newRow("on: name with IPv4 only")
        << true << "four.test" << 300 << answered("four.test", "192.0.2.2") << QStringList{"answered 192.0.2.2"};
    QTest::newRow("on: link-local with its zone")
        << true << "fe80::2%sx6a" << 300 << answered("fe80::2%sx6a", "fe80::2%sx6a")
        << QStringList{"answered fe80::2%sx6a"};
    // The first four lines are those of an answered echo; the failure takes the place of the
    // reply, so the block still has five lines.
    QStringList silent = answered("2001:db8:5::2", "2001:db8:5::2").mid(0, 4);
    silent << "Adresa nedostupná: (2001:db8:5::2) : Request timed out";
    QTest::newRow("on: silent host") << true << "2001:db8:5::2" << 300 << silent
                                     << QStringList{"raise 2001:db8:5::2 | Request timed out"};
    QStringList nobody = answered("2001:db8:6::7", "2001:db8:6::7").mid(0, 4);
    nobody << "Adresa nedostupná: (2001:db8:6::7) : Destination host unreachable";
    // Unreachable is known only once neighbour discovery has given up, by default after about
    // three seconds on Linux. With the 300 ms of the other rows the time-out would come first and
    // the text would differ.
    QTest::newRow("on: nobody there") << true << "2001:db8:6::7" << 10000 << nobody
                                      << QStringList{"raise 2001:db8:6::7 | Destination host unreachable"};
    // A link-local address can exist on any link, so without a zone it does not say where to send.
    // The walk treats it as an unknown host.
    QTest::newRow("on: link-local without a zone")
        << true << "fe80::2" << 300 << unknown("fe80::2") << QStringList{"unresolved fe80::2"};
}

void TestIpv6Walk::reportLines()
{
    QFETCH(bool, ipv6);
    QFETCH(QString, entry);
    QFETCH(int, echoTimeoutMs);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, alerts);

    if (ipv6)
        m_settings.snapshot->ipv6 = true;
    m_monitor->walk().setEchoTimeout(echoTimeoutMs);
    addServer(entry, false);
    runWalk();
    // The file is found by the entry as written: dual.test has its file under that name, whichever
    // address was pinged.
    QCOMPARE(fileLines(ReportLog::reportFileName(m_monitor->reportFolder(), entry)), lines);
    QCOMPARE(m_alert.pingCalls, alerts);
}

// The four services of an IPv6 server, checked at the address its echo went to; SMTP greets with
// the IPv6 literal when the greeting's name is an IPv6 address. Off, the same entries are no
// hosts and nobody is connected to.
void TestIpv6Walk::servicesOverIpv6()
{
    // Any listens on both families, so in the first walk a connection over IPv4 would be counted
    // as well.
    const QHostAddress any(QHostAddress::Any);
    ScriptedPeer http(80, any), ftp(21, any), smtp(25, any), pop(110, any);
    // Ports below 1024 normally need a privilege to bind; a refused bind stops the test here
    // instead of looking like a failed check later.
    QVERIFY(http.listening() && ftp.listening() && smtp.listening() && pop.listening());
    ftp.greeting = "220 ready\r\n";
    // In step with the commands compared at the end: 331 for user, 230 for pass, 200 for type I,
    // 215 for syst.
    ftp.replies = {"331 pw\r\n", "230 in\r\n", "200 ok\r\n", "215 UNIX\r\n"};
    smtp.greeting = "220 ready\r\n";
    smtp.replies = {"250 hello\r\n", "221 bye\r\n"};
    pop.greeting = "+OK ready\r\n";
    pop.replies = {"+OK\r\n", "+OK in\r\n"};

    addServer("self6.test", true);
    addServer("2001:db8:6::1", true);
    // The capitals are gone in the greeting expected below: the address is written anew in its
    // usual form, not pasted in.
    m_settings.snapshot->heloName = "2001:DB8:6::1";
    m_monitor->walk().setEchoTimeout(1000);

    runWalk();   // off
    QCOMPARE(http.connections + ftp.connections + smtp.connections + pop.connections, 0);
    QCOMPARE(fileLines(ReportLog::reportFileName(m_monitor->reportFolder(), "self6.test")), unknown("self6.test"));

    // The same Monitor walks again, so the changed setting has to take effect at the next walk.
    m_settings.snapshot->ipv6 = true;
    runWalk();
    const QString self = "2001:db8:6::1";
    const QStringList checks{"++++++++++HTTP++++++++++", "HTTP - pripojenie OK",     "++++++++++FTP++++++++++",
                             "FTP - pripojenie OK",      "++++++++++SMTP++++++++++", "SMTP - pripojenie OK",
                             "++++++++++POP3++++++++++", "POP3 - pripojenie OK"};
    // The file gathers both walks: three lines from the first, then five of the echo and eight of
    // the checks, sixteen in all.
    QCOMPARE(fileLines(ReportLog::reportFileName(m_monitor->reportFolder(), "self6.test")),
             unknown("self6.test") + answered("self6.test", self) + checks);
    QCOMPARE(fileLines(ReportLog::reportFileName(m_monitor->reportFolder(), self)),
             unknown(self) + answered(self, self) + checks);
    QStringList told;
    // The alert is told "POP" where the report file says "POP3".
    for (const char *service : {"HTTP", "FTP", "SMTP", "POP"})
        told << QStringLiteral("answered %1 %2").arg(self, service);
    // Both entries lead to the same address, so the four calls appear twice, first for one server
    // and then for the other. The first walk added none.
    QCOMPARE(m_alert.serviceCalls, told + told);
    QCOMPARE(smtp.received, QByteArrayList({"HELO [IPv6:2001:db8:6::1]", "QUIT", "HELO [IPv6:2001:db8:6::1]", "QUIT"}));
    QCOMPARE(ftp.received.mid(0, 4), QByteArrayList({"user anna", "pass tajne", "type I", "syst"}));
    // No reply is scripted for the Quit, and the walk can end before the peer has read it, so the
    // comparison is repeated until it holds or times out.
    QTRY_COMPARE(pop.received.mid(0, 3), QByteArrayList({"USER marek", "PASS heslo", "Quit"}));
    QCOMPARE(http.connections, 2);
}

// Servers of both families at once share one walk: each answer finds its own server, though
// the two sockets number their echoes alike.
void TestIpv6Walk::allAtOnceOverBothFamilies()
{
    m_settings.snapshot->ipv6 = true;
    m_settings.snapshot->allAtOnce = true;
    m_monitor->walk().setEchoTimeout(6000);   // beyond neighbour discovery's end
    const QStringList entries{"::1",           "127.0.0.1", "2001:db8:6::2", "192.0.2.2",
                              "2001:db8:6::7", "six.test",  "four.test",     "2001:db8:5::2"};
    for (const QString &entry : entries)
        addServer(entry, false);
    runWalk();
    // One file per server keeps the comparisons independent of the order in which the answers
    // arrive.
    const auto file = [this](const QString &entry) {
        return fileLines(ReportLog::reportFileName(m_monitor->reportFolder(), entry));
    };
    QCOMPARE(file("::1"), answered("::1", "::1"));
    QCOMPARE(file("127.0.0.1"), answered("127.0.0.1", "127.0.0.1"));
    QCOMPARE(file("2001:db8:6::2"), answered("2001:db8:6::2", "2001:db8:6::2"));
    QCOMPARE(file("192.0.2.2"), answered("192.0.2.2", "192.0.2.2"));
    // Should the file be shorter, value gives an empty string and the comparison fails, where an
    // index would read past the end.
    QCOMPARE(file("2001:db8:6::7").value(4), "Adresa nedostupná: (2001:db8:6::7) : Destination host unreachable");
    QCOMPARE(file("six.test"), answered("six.test", "2001:db8:6::2"));
    QCOMPARE(file("four.test"), answered("four.test", "192.0.2.2"));
    QCOMPARE(file("2001:db8:5::2").value(4), "Adresa nedostupná: (2001:db8:5::2) : Request timed out");
}

// The name a mail check greets with: an IPv6 address becomes its literal once IPv6 is on; off,
// it goes as written, as ever.
void TestIpv6Walk::greetingName_data()
{
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<QString>("helo");
    QTest::addColumn<QString>("sent");
    QTest::newRow("off: IPv6 address") << false << "2001:DB8::1"
                                       << "2001:DB8::1";
    QTest::newRow("off: name") << false << "localhost"
                               << "localhost";
    QTest::newRow("on: IPv6 address") << true << "2001:DB8::1"
                                      << "[IPv6:2001:db8::1]";
    // Three colons are right: the tag "IPv6:" ends with one and the address "::1" begins with two.
    QTest::newRow("on: loopback") << true << "::1"
                                  << "[IPv6:::1]";
    // A zone names an interface of this machine and means nothing to the mail server.
    QTest::newRow("on: zone left out") << true << "fe80::1%sx6a"
                                       << "[IPv6:fe80::1]";
    QTest::newRow("on: IPv4 address") << true << "192.0.2.1"
                                      << "192.0.2.1";
    QTest::newRow("on: name") << true << "mail.example"
                              << "mail.example";
    // With its brackets the text is no longer a plain address, so it is not wrapped a second time.
    QTest::newRow("on: already a literal") << true << "[IPv6:::1]"
                                           << "[IPv6:::1]";
}

void TestIpv6Walk::greetingName()
{
    QFETCH(bool, ipv6);
    QFETCH(QString, helo);
    QFETCH(QString, sent);
    WalkSnapshot snapshot;
    snapshot.ipv6 = ipv6;
    snapshot.heloName = helo;
    // The name is converted when checkBounds is called, so both fields must be set before.
    QCOMPARE(snapshot.checkBounds().heloName, sent);
}

int main(int argc, char **argv)
{
    // Done before the application and the test exist, so that every socket and lookup of the tests
    // belongs to that network. A false result does not end the program; initTestCase turns it into
    // a skip.
    g_isolated = enterIpv6Network(argc, argv, "SENTINEX_IPV6_NETNS");
    QCoreApplication app(argc, argv);
    TestIpv6Walk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ipv6walk.moc"
