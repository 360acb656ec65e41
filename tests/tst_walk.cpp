#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/echo/ping.h"
#include "monitor/engine/monitor.h"
#include "monitor/reports/reportlog.h"
#include "monitor/walk/minutepulse.h"
#include "tests/privatenetwork.h"
#include "tests/scriptedchecks.h"
#include "tests/smalldisk.h"
#include "tests/support/fakesettings.h"
#include "tests/support/filebytes.h"
#include "tests/support/recordingalert.h"
#include "tests/support/reportfile.h"
#include "tests/support/serverrecords.h"
#include "tests/support/servertables.h"
#include "tests/support/testfolder.h"

#include <QtTest>

#include <clocale>
#include <cstdlib>
#include <unistd.h>

// Name look-ups of these tests must not leave the machine: main() runs the test program in a
// private network namespace of its own (only loopback), where DNS fails at once.
static bool g_isolated = false;
static const char *const IsolatedMark = "SENTINEX_WALK_NETNS";

namespace {

// Runs what once, when the first HTTP check starts.
void onceDuringHttp(ScriptedChecks &checks, std::function<void()> what)
{
    checks.during = [&checks, what](const QString &label) {
        if (label == u"http")
            std::exchange(checks.during, nullptr), what();
    };
}

struct Entry
{
    QString ip;
    QString stav = QStringLiteral("Y");
    QString http = QStringLiteral("N"), ftp = QStringLiteral("N"), smtp = QStringLiteral("N"),
            pop = QStringLiteral("N");
    QString ftpName = {}, ftpPass = {}, popName = {}, popPass = {};
};

const QDateTime Pinned(QDate(2026, 12, 13), QTime(22, 5, 7));
const QString AsteriskLine = QStringLiteral("**********13.12.2026 22:05:07************");

QStringList answeredBlock(const QString &address)
{
    return {AsteriskLine, QStringLiteral("Adresa: '%1'").arg(address), QStringLiteral("Host: '%1' je %1").arg(address),
            QStringLiteral("Odoslaných: 56 bytov na %1 (%1)").arg(address),
            QStringLiteral("Prijaté: 56 bytov z %1 za <ms> ms").arg(address)};
}

// The round-trip time is the one figure that varies: it is masked to <ms>.
}   // namespace

class TestWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void walkWritesOneBlockPerServerAndWalk();
    void passedOverAndUnknownEntries();
    void pingWithoutReplyAlertsAndStillChecksServices();
    void refusedTargetClosesAsNoReply();
    void unwritableRootStillChecksEveryServer();
    void fullReportDiskStillChecksAndAlerts_data();
    void fullReportDiskStillChecksAndAlerts();
    void supersededLookupAddsNothing();
    void walkDueInsideServiceCheckFollowsTheWalk();
    void walkDueInsideFailingCheckStartsOnce();
    void minuteTicks_data();
    void minuteTicks();
    void longTableOfAddressesDoesNotNest();
    void minutePulseOneEventPerChangeOfMinute();
    void walkLongerThanIntervalReachesLastServer();
    void eventsRunWhileEchoWaits();
    void startChosenDuringStepFollowsTheWalk();
    void stopInsideCheckKeepsTheWalkGoing();
    void mistypedEntryWithSlashKeepsTheWalkGoing();
    void rowChosenDuringLookupChangesNothingChecked();
    void recordEditedDuringWalkIsNeitherSavedNorDropped();
    void tableCopiedOverIsWalkedAsItIsNow();

private:
    void addServers(const QList<Entry> &entries);
    QString reportPath(const QString &host) const;
    QStringList reportLines(const QString &host) const;
    bool runWalk(const std::function<void()> &start = {});
    void requireLookupIsolation();
    static bool setLoopbackSilent(bool silent);
    void silenceLoopback();
    QStringList silentBlock(const QString &address) const;

    std::unique_ptr<TestFolder> m_tmp;
    std::unique_ptr<ServerTable> m_table;
    FakeSettings m_settings;
    std::unique_ptr<Monitor> m_monitor;
    ScriptedChecks m_checks;
    QStringList m_rpt;
    bool m_loopbackSilenced = false;
};

void TestWalk::initTestCase()
{
    if (!std::setlocale(LC_TIME, "sk_SK.UTF-8"))
        QSKIP("sk_SK.UTF-8 is not generated here (scripts/install-deps.sh makes it)");
    Ping probe;
    if (!probe.socketProblem().isEmpty())
        QSKIP(qPrintable("no ICMP socket: " + probe.socketProblem()));
}

void TestWalk::init()
{
    m_tmp = std::make_unique<TestFolder>();
    QVERIFY(m_tmp->isValid());
    m_table = std::make_unique<ServerTable>(CheckTable::layout());
    openServerTable(*m_table, m_tmp->path());
    m_settings = FakeSettings();
    m_settings.snapshot = WalkSnapshot();   // the walk's own defaults, not the store's
    m_settings.root = m_tmp->path() + "/reports";
    m_checks = ScriptedChecks();
    m_rpt.clear();
    m_monitor = std::make_unique<Monitor>(*m_table, m_settings, nullptr, [] { return Pinned; });
    m_monitor->walk().setServiceChecks(&m_checks);
    m_monitor->walk().setEchoTimeout(300);
    connect(m_monitor.get(), &Monitor::reportLine, this, [this](const QString &line) { m_rpt << line; });
    connect(m_monitor.get(), &Monitor::reportCleared, this, [this] { m_rpt.clear(); });
}

void TestWalk::cleanup()
{
    if (std::exchange(m_loopbackSilenced, false))
        setLoopbackSilent(false);
    m_monitor.reset();
    m_table.reset();
}

void TestWalk::addServers(const QList<Entry> &entries)
{
    for (const Entry &e : entries) {
        m_table->insert();
        const QStringList values{e.ip,      e.stav, e.http, e.ftp,     e.ftpName,
                                 e.ftpPass, e.smtp, e.pop,  e.popName, e.popPass};
        const QStringList fields{"IP",      "STAV", "HTTP", "FTP",     "FTPNAME",
                                 "FTPPASS", "SMTP", "POP",  "POPNAME", "POPPASS"};
        for (int i = 0; i < fields.size(); ++i)
            m_table->setValue(fields[i], values[i]);
        m_table->post();
    }
}

QString TestWalk::reportPath(const QString &host) const
{
    return ReportLog::reportFileName(m_settings.root + "/13_12_2026/", host);
}

QStringList TestWalk::reportLines(const QString &host) const
{
    return maskedRoundTrips(reportFileLines(reportPath(host)));
}

// Starts a walk (start unless told otherwise) and waits for its end.
bool TestWalk::runWalk(const std::function<void()> &start)
{
    QSignalSpy ended(m_monitor.get(), &Monitor::walkEnded);
    if (start)
        start();
    else
        m_monitor->start();
    return ended.count() > 0 || ended.wait(30000);
}

void TestWalk::requireLookupIsolation()
{
    if (!g_isolated)
        QSKIP("no private network namespace here: a name look-up would leave the machine");
}

void TestWalk::walkWritesOneBlockPerServerAndWalk()
{
    addServers({{.ip = "127.0.0.1"}, {.ip = "127.0.0.2"}});
    QSignalSpy caption(m_monitor.get(), &Monitor::captionChanged);

    QVERIFY(runWalk());
    QCOMPARE(caption.value(0).value(0).toString(), QStringLiteral("22:05:07"));
    QCOMPARE(m_monitor->reportFolder(), m_settings.root + "/13_12_2026/");
    QCOMPARE(reportLines("127.0.0.1"), answeredBlock("127.0.0.1"));
    QCOMPARE(reportLines("127.0.0.2"), answeredBlock("127.0.0.2"));
    QCOMPARE(maskedRoundTrips(m_rpt), answeredBlock("127.0.0.1") + answeredBlock("127.0.0.2"));
    QVERIFY(m_monitor->startChecked() && !m_monitor->stopChecked());
    const QByteArray firstWalk = fileBytes(reportPath("127.0.0.1"), "<missing>");

    // The second walk leaves the first block byte for byte and appends its own.
    QVERIFY(runWalk([this] {
        m_monitor->minutePassed();
        m_settings.interval = "1";
        m_monitor->minutePassed();
    }));
    QVERIFY(fileBytes(reportPath("127.0.0.1"), "<missing>").startsWith(firstWalk));
    QCOMPARE(reportLines("127.0.0.1"), answeredBlock("127.0.0.1") + answeredBlock("127.0.0.1"));
    QCOMPARE(reportLines("127.0.0.2"), answeredBlock("127.0.0.2") + answeredBlock("127.0.0.2"));
    QCOMPARE(maskedRoundTrips(m_rpt), answeredBlock("127.0.0.1") + answeredBlock("127.0.0.2"));   // latest walk only
    QCOMPARE(QDir(m_settings.root + "/13_12_2026").entryList(QDir::Files),
             QStringList({"127_0_0_1.TXT", "127_0_0_2.TXT"}));
}

void TestWalk::passedOverAndUnknownEntries()
{
    requireLookupIsolation();
    addServers({
        {.ip = "127.0.0.1", .stav = "N", .http = "Y"},
        {.ip = "", .stav = "Y", .http = "Y"},
        {.ip = "127.0.0.2", .stav = "n", .http = "Y", .ftp = "n", .ftpName = "anna", .ftpPass = "tajne"},
        {.ip = "nohost.invalid", .stav = "Y", .http = "Y", .pop = "Y"},
        {.ip = "127.0.0.3", .stav = "", .http = "N", .ftp = "Y", .smtp = "", .pop = "Y"},
    });

    QVERIFY(runWalk());
    const QStringList unknown{AsteriskLine, "Adresa: 'nohost.invalid'",
                              QStringLiteral("Neznámy host: 'nohost.invalid'")};
    QCOMPARE(reportLines("nohost.invalid"), unknown);
    QCOMPARE(reportLines("127.0.0.2"), answeredBlock("127.0.0.2"));
    QCOMPARE(reportLines("127.0.0.3"), answeredBlock("127.0.0.3"));
    QCOMPARE(QDir(m_settings.root + "/13_12_2026").entryList(QDir::Files),
             QStringList({"127_0_0_2.TXT", "127_0_0_3.TXT", "nohost_invalid.TXT"}));
    QCOMPARE(maskedRoundTrips(m_rpt), answeredBlock("127.0.0.2") + unknown + answeredBlock("127.0.0.3"));
    // Credentials of one server are never carried over to another.
    QCOMPARE(m_checks.calls,
             QStringList({"http 127.0.0.2", "ftp 127.0.0.2 anna/tajne", "ftp 127.0.0.3 /", "smtp 127.0.0.3",
                          "pop3 127.0.0.3 /"}));
}

bool TestWalk::setLoopbackSilent(bool silent)
{
    QFile ignore("/proc/sys/net/ipv4/icmp_echo_ignore_all");
    return ignore.open(QIODevice::WriteOnly) && ignore.write(silent ? "1" : "0") == 1;
}

// The namespace is ours: loopback may stop answering echo for the rest of the test.
void TestWalk::silenceLoopback()
{
    requireLookupIsolation();
    if (!setLoopbackSilent(true))
        QSKIP("cannot make loopback ignore echo here");
    m_loopbackSilenced = true;
}

void TestWalk::pingWithoutReplyAlertsAndStillChecksServices()
{
    silenceLoopback();
    RecordingAlert alert;
    m_monitor->walk().setAlerts(&alert);
    addServers({{.ip = "127.0.0.9", .http = "Y"}});

    QVERIFY(runWalk());
    const QStringList block{AsteriskLine, "Adresa: '127.0.0.9'", "Host: '127.0.0.9' je 127.0.0.9",
                            QStringLiteral("Odoslaných: 56 bytov na 127.0.0.9 (127.0.0.9)"),
                            QStringLiteral("Adresa nedostupná: (127.0.0.9) : Request timed out")};
    QCOMPARE(reportLines("127.0.0.9"), block);
    QCOMPARE(alert.pings, QStringList{"127.0.0.9 | Request timed out"});
    QCOMPARE(m_checks.calls, QStringList({"http 127.0.0.9"}));
}

void TestWalk::refusedTargetClosesAsNoReply()
{
    requireLookupIsolation();
    RecordingAlert alert;
    m_monitor->walk().setAlerts(&alert);
    addServers({{.ip = "255.255.255.255"}, {.ip = "127.0.0.1"}});

    QVERIFY(runWalk());
    const QStringList lines = reportLines("255.255.255.255");
    QVERIFY2(lines.size() >= 5, qPrintable(lines.join('\n')));
    QCOMPARE(lines.mid(0, 3),
             QStringList({AsteriskLine, "Adresa: '255.255.255.255'", "Host: '255.255.255.255' je 255.255.255.255"}));
    QCOMPARE(lines.mid(lines.size() - 2),
             QStringList({"Invalid host address",
                          QStringLiteral("Adresa nedostupná: (255.255.255.255) : Invalid host address")}));
    QCOMPARE(alert.pings, QStringList{"255.255.255.255 | Invalid host address"});
    QCOMPARE(reportLines("127.0.0.1"), answeredBlock("127.0.0.1"));   // the walk went on
}

// A report root that cannot be made costs the record, not the monitoring: every server is
// pinged and checked, and the report box says once why nothing was written.
void TestWalk::unwritableRootStillChecksEveryServer()
{
    addServers({{.ip = "127.0.0.1", .http = "Y"}, {.ip = "127.0.0.2"}});
    const QString blocker = m_tmp->filePath("plainfile");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    m_settings.root = blocker + "/reports";   // below a plain file: cannot be made
    QSignalSpy errors(m_monitor.get(), &Monitor::errorRaised);

    QVERIFY(runWalk());
    QVERIFY(!m_monitor->walkUnderWay());
    QCOMPARE(m_checks.calls, QStringList({"http 127.0.0.1"}));
    QCOMPARE(errors.count(), 0);
    const QStringList told = m_rpt.filter(QStringLiteral("sa nedá zapísať"));
    QCOMPARE(
        told,
        QStringList{QStringLiteral("Report %1 sa nedá zapísať: priečinok neexistuje").arg(reportPath("127.0.0.1"))});
    QVERIFY2(m_rpt.contains(QStringLiteral("Host: '127.0.0.2' je 127.0.0.2")), qPrintable(m_rpt.join('\n')));
    QCOMPARE(m_table->value("IP"), QStringLiteral("127.0.0.2"));

    m_settings.root = m_tmp->path() + "/reports";
    QVERIFY(runWalk());
    QCOMPARE(reportLines("127.0.0.1"), answeredBlock("127.0.0.1"));
    QCOMPARE(reportLines("127.0.0.2"), answeredBlock("127.0.0.2"));
}

void TestWalk::fullReportDiskStillChecksAndAlerts_data()
{
    QTest::addColumn<bool>("allAtOnce");
    QTest::newRow("one server at a time") << false;
    QTest::newRow("all servers at once") << true;
}

// The report disk is full: every server is still pinged, the failure still alerted, and the
// report box says once, in the user's words, which report could not be written and why.
void TestWalk::fullReportDiskStillChecksAndAlerts()
{
    QFETCH(bool, allAtOnce);
    requireLookupIsolation();
    SmallDisk disk;
    QVERIFY(disk.isValid());
    m_settings.root = disk.filePath("reports");
    QVERIFY(QDir().mkpath(m_settings.root + "/13_12_2026"));
    QVERIFY(disk.fill());
    RecordingAlert alert;
    m_monitor->walk().setAlerts(&alert);
    m_settings.snapshot->allAtOnce = allAtOnce;
    addServers({{.ip = "127.0.0.1"}, {.ip = "255.255.255.255"}, {.ip = "127.0.0.2"}});
    QSignalSpy errors(m_monitor.get(), &Monitor::errorRaised);

    QVERIFY(runWalk());
    QCOMPARE(errors.count(), 0);
    QCOMPARE(alert.pings, QStringList{"255.255.255.255 | Invalid host address"});
    const QStringList told = m_rpt.filter(QStringLiteral("sa nedá zapísať"));
    QCOMPARE(told,
             QStringList{QStringLiteral("Report %1 sa nedá zapísať: %2").arg(reportPath("127.0.0.1"), disk.reason())});
    for (const QString &answered : {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")})
        QVERIFY2(!m_rpt
                      .filter(QRegularExpression("^Prijaté: 56 bytov z " + QRegularExpression::escape(answered)
                                                 + " za \\d+ ms$"))
                      .isEmpty(),
                 qPrintable(m_rpt.join('\n')));

    // Room again: the next walk writes every report whole.
    QVERIFY(disk.empty());
    QVERIFY(runWalk());
    QVERIFY(m_rpt.filter(QStringLiteral("sa nedá zapísať")).isEmpty());
    QCOMPARE(reportLines("127.0.0.2"), answeredBlock("127.0.0.2"));
}

void TestWalk::supersededLookupAddsNothing()
{
    requireLookupIsolation();
    addServers({{.ip = "slow.invalid", .http = "Y"}});
    QSignalSpy ended(m_monitor.get(), &Monitor::walkEnded);
    m_monitor->start();
    QVERIFY(m_monitor->walk().lookupPending());
    QCOMPARE(m_rpt.size(),
             2);   // asterisk and address lines; the look-up runs   // asterisk and address lines; the look-up runs

    // The next walk falls due while the look-up is still out, and finds no table to walk.
    m_table->close();
    m_settings.interval = "1";
    m_monitor->minutePassed();
    QVERIFY(m_rpt.isEmpty());

    // A look-up of the same kind started now has its answer by the time it is back.
    Ping other;
    QSignalSpy otherDone(&other, &Ping::OnDnsLookupDone);
    other.ResolveHost("slow.invalid");
    QVERIFY(otherDone.wait(10000));
    QTest::qWait(100);

    QVERIFY(m_rpt.isEmpty());
    QCOMPARE(fileBytes(reportPath("slow.invalid"), "<missing>"), QByteArray());   // loaded, never saved again
    QVERIFY(m_checks.calls.isEmpty());
    QVERIFY(!m_monitor->walkUnderWay());
    QVERIFY(!m_monitor->walk().lookupPending());
}

void TestWalk::walkDueInsideServiceCheckFollowsTheWalk()
{
    addServers({{.ip = "127.0.0.1", .http = "Y", .ftp = "Y", .ftpName = "u", .ftpPass = "p"},
                {.ip = "127.0.0.2", .http = "Y"}});
    m_settings.interval = "1";
    // The check lets events run, and the minute changes meanwhile.
    onceDuringHttp(m_checks, [this] { m_monitor->minutePassed(); });
    QSignalSpy cleared(m_monitor.get(), &Monitor::reportCleared);

    QSignalSpy ended(m_monitor.get(), &Monitor::walkEnded);
    m_monitor->start();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 30000);
    QVERIFY(!m_monitor->walkUnderWay());

    QCOMPARE(cleared.count(), 2);
    // The walk under way went on to its last server; the due walk came after it.
    const QStringList oneWalk{"http 127.0.0.1", "ftp 127.0.0.1 u/p", "http 127.0.0.2"};
    QCOMPARE(m_checks.calls, oneWalk + oneWalk);
    QCOMPARE(reportLines("127.0.0.1"), answeredBlock("127.0.0.1") + answeredBlock("127.0.0.1"));
    QCOMPARE(reportLines("127.0.0.2"), answeredBlock("127.0.0.2") + answeredBlock("127.0.0.2"));
    QCOMPARE(maskedRoundTrips(m_rpt), answeredBlock("127.0.0.1") + answeredBlock("127.0.0.2"));
}

void TestWalk::walkDueInsideFailingCheckStartsOnce()
{
    addServers({{.ip = "127.0.0.1", .http = "Y"}, {.ip = "127.0.0.2", .http = "Y"}});
    m_settings.interval = "1";
    // The minute changes inside the check, and then the check fails.
    onceDuringHttp(m_checks, [this] {
        m_monitor->minutePassed();
        throw std::runtime_error("check failed");
    });
    QSignalSpy cleared(m_monitor.get(), &Monitor::reportCleared);
    QSignalSpy errors(m_monitor.get(), &Monitor::errorRaised);
    QSignalSpy ended(m_monitor.get(), &Monitor::walkEnded);
    m_monitor->start();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 30000);
    QTest::qWait(200);

    QCOMPARE(errors.count(), 1);
    QCOMPARE(cleared.count(), 2);
    QCOMPARE(ended.count(), 2);
    QCOMPARE(m_checks.calls, QStringList({"http 127.0.0.1", "http 127.0.0.1", "http 127.0.0.2"}));
    QCOMPARE(reportLines("127.0.0.1"), answeredBlock("127.0.0.1") + answeredBlock("127.0.0.1"));
}

void TestWalk::minuteTicks_data()
{
    // One interval text per tick; the walks expected, "W" where a tick starts one.
    QTest::addColumn<bool>("running");
    QTest::addColumn<QStringList>("intervals");
    QTest::addColumn<QString>("walks");
    QTest::newRow("every minute") << true << QStringList(4, "1") << "WWWW";
    QTest::newRow("every third minute") << true << QStringList(7, "3") << "..W..W.";
    QTest::newRow("typing: no whole number counts as 1") << true << QStringList{"3", "", "1x", "3"} << ".WW.";
    QTest::newRow("lowered below the count") << true << QStringList{"5", "5", "5", "2", "2", "2"} << "...W.W";
    QTest::newRow("stopped: due points pass, no walk") << false << QStringList(4, "2") << "....";
}

void TestWalk::minuteTicks()
{
    QFETCH(bool, running);
    QFETCH(QStringList, intervals);
    QFETCH(QString, walks);
    m_monitor->start();   // the empty table's walk ends at once
    if (!running)
        m_monitor->stop();
    QCOMPARE(m_monitor->startChecked(), running);
    QCOMPARE(m_monitor->stopChecked(), !running);
    QCOMPARE(m_monitor->minuteCount(), quint16(0));   // starting does not move the due points

    QSignalSpy started(m_monitor.get(), &Monitor::reportCleared);
    QString seen;
    for (const QString &interval : intervals) {
        m_settings.interval = interval;
        const qsizetype before = started.count();
        m_monitor->minutePassed(nullptr, 0);
        seen += started.count() > before ? 'W' : '.';
    }
    QCOMPARE(seen, walks);
}

void TestWalk::longTableOfAddressesDoesNotNest()
{
    // Each server's service step sees the stack where the first one saw it.
    QList<Entry> entries;
    for (int i = 0; i < 300; ++i)
        entries << Entry{.ip = QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1), .http = "Y"};
    addServers(entries);
    QList<quintptr> depth;
    m_checks.during = [&depth](const QString &) {
        volatile char here = 0;
        depth.append(reinterpret_cast<quintptr>(&here));
    };

    QVERIFY(runWalk());
    QCOMPARE(depth.size(), 300);
    const auto [low, high] = std::minmax_element(depth.cbegin(), depth.cend());
    QVERIFY2(*high - *low < 4096, qPrintable(QStringLiteral("stack moved by %1 bytes").arg(*high - *low)));
    QCOMPARE(reportLines("127.0.1.50"), answeredBlock("127.0.1.50"));
}

void TestWalk::minutePulseOneEventPerChangeOfMinute()
{
    QDateTime now(QDate(2026, 12, 13), QTime(10, 0, 0));
    MinutePulse pulse(nullptr, [&now] { return now; });
    QSignalSpy minutes(&pulse, &MinutePulse::minute);
    const auto at = [&](QTime time) {
        now.setTime(time);
        pulse.sample();
    };
    at(QTime(10, 0, 59));   // same minute as at start
    at(QTime(10, 1, 0));   // 1
    at(QTime(10, 1, 30));
    at(QTime(10, 7, 2));   // the thread was busy for six minutes: one event
    at(QTime(11, 7, 5));   // a shift by a whole hour keeps the minute
    at(QTime(10, 6, 0));   // the clock set back
    QCOMPARE(minutes.count(), 3);
    QCOMPARE(minutes.at(0).at(0).toInt(), 1);
    QCOMPARE(minutes.at(1).at(0).toInt(), 7);
    QCOMPARE(minutes.at(2).at(0).toInt(), 6);

    // Left alone it samples by itself.
    QSignalSpy samples(&pulse, &MinutePulse::sampled);
    QVERIFY(samples.wait(2000));
}

QStringList TestWalk::silentBlock(const QString &address) const
{
    return {AsteriskLine, QStringLiteral("Adresa: '%1'").arg(address), QStringLiteral("Host: '%1' je %1").arg(address),
            QStringLiteral("Odoslaných: 56 bytov na %1 (%1)").arg(address),
            QStringLiteral("Adresa nedostupná: (%1) : Request timed out").arg(address)};
}

void TestWalk::walkLongerThanIntervalReachesLastServer()
{
    silenceLoopback();
    QStringList hosts;
    QList<Entry> entries;
    for (int i = 1; i <= 6; ++i) {
        hosts << QStringLiteral("127.0.0.%1").arg(i);
        entries << Entry{.ip = hosts.last()};
    }
    addServers(entries);
    m_settings.interval = "1";

    // The minute source is pinned and moves a minute every 100 ms: many due points pass while
    // the walk takes its servers.
    QDateTime now = Pinned;
    MinutePulse pulse(nullptr, [&now] { return now; });
    pulse.setHold([this] { return m_monitor->holdsMinutes(); });
    QSignalSpy minutes(&pulse, &MinutePulse::minute);
    int minutesDuringWalk = 0;
    connect(&pulse, &MinutePulse::minute, m_monitor.get(), [this, &minutesDuringWalk](int minute) {
        minutesDuringWalk += m_monitor->walkUnderWay();
        m_monitor->minutePassed(nullptr, minute);
    });
    QTimer clock;
    connect(&clock, &QTimer::timeout, this, [&now] { now = now.addSecs(60); });
    // Nothing after the first walk: it is the one under test.
    connect(m_monitor.get(), &Monitor::walkEnded, this, [&] {
        clock.stop();
        m_monitor->stop();
    });
    QSignalSpy started(m_monitor.get(), &Monitor::reportCleared);

    clock.start(100);
    QVERIFY(runWalk());
    QCOMPARE(started.count(), 1);
    QCOMPARE(minutesDuringWalk, 0);   // held while the walk ran
    for (const QString &host : hosts)
        QCOMPARE(reportLines(host), silentBlock(host));
    QCOMPARE(m_rpt.size(), 5 * hosts.size());

    // Free again: one event, however many minutes have passed.
    QTRY_COMPARE(minutes.count(), 1);
    QTest::qWait(3 * MinutePulse::SampleMs);
    QCOMPARE(minutes.count(), 1);
}

void TestWalk::eventsRunWhileEchoWaits()
{
    silenceLoopback();
    addServers({{.ip = "127.0.0.5"}});
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(10);
    int ticksAtRequest = -1, ticksAtReply = -1;
    connect(m_monitor.get(), &Monitor::reportLine, this, [&](const QString &line) {
        if (line.startsWith(QStringLiteral("Odoslaných")))
            ticksAtRequest = ticks;
        if (line.startsWith(QStringLiteral("Adresa nedostupná")))
            ticksAtReply = ticks;
    });

    QVERIFY(runWalk());
    QVERIFY(ticksAtRequest >= 0);
    QVERIFY2(ticksAtReply > ticksAtRequest, "no timer ran while the echo waited");
    QCOMPARE(reportLines("127.0.0.5"), silentBlock("127.0.0.5"));
}

void TestWalk::startChosenDuringStepFollowsTheWalk()
{
    addServers({{.ip = "127.0.0.1"}, {.ip = "127.0.0.2"}, {.ip = "127.0.0.3"}});
    // "Štart !" arrives while the first server is under way.
    connect(
        m_monitor.get(), &Monitor::reportLine, this, [this] { m_monitor->start(); }, Qt::SingleShotConnection);
    QSignalSpy started(m_monitor.get(), &Monitor::reportCleared);
    QSignalSpy ended(m_monitor.get(), &Monitor::walkEnded);

    m_monitor->start();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 30000);
    QCOMPARE(started.count(), 2);
    for (const QString host : {"127.0.0.1", "127.0.0.2", "127.0.0.3"})
        QCOMPARE(reportLines(host), answeredBlock(host) + answeredBlock(host));
}

void TestWalk::stopInsideCheckKeepsTheWalkGoing()
{
    addServers({{.ip = "127.0.0.1", .http = "Y", .ftp = "Y"}, {.ip = "127.0.0.2", .http = "Y"}});
    m_settings.interval = "1";
    // A walk falls due inside the check, and "Stop !" is chosen before the check returns.
    onceDuringHttp(m_checks, [this] {
        m_monitor->minutePassed();
        m_monitor->stop();
    });
    QSignalSpy started(m_monitor.get(), &Monitor::reportCleared);

    QVERIFY(runWalk());
    QTest::qWait(100);
    QCOMPARE(started.count(), 1);
    QVERIFY(!m_monitor->walkUnderWay());
    QCOMPARE(m_checks.calls, QStringList({"http 127.0.0.1", "ftp 127.0.0.1 /", "http 127.0.0.2"}));
    QCOMPARE(reportLines("127.0.0.2"), answeredBlock("127.0.0.2"));
}

void TestWalk::mistypedEntryWithSlashKeepsTheWalkGoing()
{
    requireLookupIsolation();
    addServers({{.ip = "http://srv/"}, {.ip = "127.0.0.2"}});
    QVERIFY(runWalk());
    QCOMPARE(reportLines("http://srv/").mid(2), QStringList{QStringLiteral("Neznámy host: 'http://srv/'")});
    QCOMPARE(reportLines("127.0.0.2"), answeredBlock("127.0.0.2"));
}

// Two servers with their own FTP logins; the first is a name, so the walk waits for its look-up.
static const QList<Entry> TwoLogins{{.ip = "localhost", .ftp = "Y", .ftpName = "anna", .ftpPass = "prva"},
                                    {.ip = "127.0.0.2", .ftp = "Y", .ftpName = "boris", .ftpPass = "druha"}};

void TestWalk::rowChosenDuringLookupChangesNothingChecked()
{
    requireLookupIsolation();
    addServers(TwoLogins);
    QSignalSpy ended(m_monitor.get(), &Monitor::walkEnded);
    m_monitor->start();
    QVERIFY(m_monitor->walk().lookupPending());
    QVERIFY(m_table->moveToRecord(m_table->recordAt(1)));   // the user clicks the second row

    QVERIFY(ended.wait(30000));
    // Each server is checked once, with its own login, at its own address.
    QCOMPARE(m_checks.calls, QStringList({"ftp 127.0.0.1 anna/prva", "ftp 127.0.0.2 boris/druha"}));
    QCOMPARE(reportLines("127.0.0.2"), answeredBlock("127.0.0.2"));
    QCOMPARE(reportLines("localhost").mid(2, 1), QStringList{"Host: 'localhost' je 127.0.0.1"});
}

void TestWalk::recordEditedDuringWalkIsNeitherSavedNorDropped()
{
    requireLookupIsolation();
    addServers(TwoLogins);
    QSignalSpy ended(m_monitor.get(), &Monitor::walkEnded);
    m_monitor->start();
    QVERIFY(m_monitor->walk().lookupPending());
    const int first = m_table->currentRecord();
    QCOMPARE(first, m_table->recordAt(0));   // the page follows the walk until the user edits
    m_table->edit();
    m_table->setValue("FTPNAME", "zmena");

    QVERIFY(ended.wait(30000));
    QCOMPARE(m_checks.calls, QStringList({"ftp 127.0.0.1 anna/prva", "ftp 127.0.0.2 boris/druha"}));
    // The edit is still open on its record, unsaved and not dropped.
    QCOMPARE(m_table->state(), ServerTable::State::Edit);
    QCOMPARE(m_table->currentRecord(), first);
    QVERIFY(m_table->isModified());
    QCOMPARE(m_table->value("FTPNAME"), QStringLiteral("zmena"));
    QCOMPARE(m_table->storedValue(first, "FTPNAME"), QStringLiteral("anna"));
}

// Another program copied a table over ours (same inode) while a new record was being added:
// the walk reads the table again, walks what it holds now, writes nothing into it, and the
// new record stays on the page unsaved.
void TestWalk::tableCopiedOverIsWalkedAsItIsNow()
{
    addServers({{.ip = "127.0.0.1"}});
    QTemporaryDir other;
    {
        ServerTable replacement{CheckTable::layout()};
        openServerTable(replacement, other.path());
        replacement.appendRecords({recordOf({"127.0.0.2", "Y", "N", "N", "", "", "N", "N", "", ""}),
                                   recordOf({"127.0.0.3", "Y", "N", "N", "", "", "N", "N", "", ""})});
    }
    const QByteArray theirs = fileBytes(other.filePath("tabip.dbf"), "<missing>");
    m_table->insert();
    m_table->setValue("IP", "10.9.9.9");
    QFile file(m_table->filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(theirs), theirs.size());
    file.close();

    QSignalSpy notices(m_table.get(), &ServerTable::notice);
    QVERIFY(runWalk());
    QCOMPARE(notices.size(), 1);
    QCOMPARE(maskedRoundTrips(m_rpt), answeredBlock("127.0.0.2") + answeredBlock("127.0.0.3"));
    QCOMPARE(m_table->state(), ServerTable::State::Insert);
    QCOMPARE(m_table->value("IP"), QStringLiteral("10.9.9.9"));
    QCOMPARE(fileBytes(m_table->filePath(), "<missing>"), theirs);
}

int main(int argc, char **argv)
{
    g_isolated = enterPrivateNetwork(argc, argv, IsolatedMark);
    QCoreApplication app(argc, argv);
    TestWalk test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_walk.moc"
