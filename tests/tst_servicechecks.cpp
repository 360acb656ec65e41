#include "fping.h"
#include "globa.h"
#include "lineexchange.h"
#include "reporterror.h"
#include "reportlog.h"
#include "servicealert.h"
#include "servicedialogues.h"
#include "servicepeers.h"
#include "tfndsrv.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

struct RecordingAlert : ServiceAlert
{
    QStringList raised;
    QString lineToAdd;   // what an alert whose e-mail failed adds to the report
    void RaiseServiceAlert(ReportLines &worker, const QString &host, const QString &service) override
    {
        raised << host + " " + service;
        if (!lineToAdd.isEmpty())
            worker.WriteLine(lineToAdd);
    }
};

// Every write, save and alert of the checks in the order they came, tagged with the check
// when a log is shared.
struct RecordingLines : ReportLines
{
    QStringList events;
    QStringList *shared = nullptr;
    QString tag;
    bool unsaved = false;
    bool saveFails = false;

    void note(const QString &event)
    {
        events << event;
        if (shared)
            *shared << tag + ": " + event;
    }
    QString HostEdit() const override { return QStringLiteral("127.0.0.1"); }
    void appendToBuffer(const QString &line) override { note("buffer " + line); unsaved = true; }
    void appendToRpt(const QString &line) override { note("box " + line); }
    void SaveReport() override
    {
        if (saveFails)
            throw ReportError(QStringLiteral("report not saved"));
        note(QStringLiteral("save"));
        unsaved = false;
    }
    bool hasUnsavedLines() const override { return unsaved; }
};

struct LoggingAlert : ServiceAlert
{
    void RaiseServiceAlert(ReportLines &lines, const QString &host, const QString &service) override
    {
        static_cast<RecordingLines &>(lines).note("alert " + host + " " + service);
    }
    void ServiceAnswered(ReportLines &lines, const QString &host, const QString &service) override
    {
        static_cast<RecordingLines &>(lines).note("answered " + host + " " + service);
    }
};

TFndSrv::Service serviceOf(const QString &check)
{
    if (check == "http")
        return TFndSrv::Service::Http;
    if (check == "ftp")
        return TFndSrv::Service::Ftp;
    return check == "smtp" ? TFndSrv::Service::Smtp : TFndSrv::Service::Pop;
}

TFndSrv::Ports portsFor(const QString &check, quint16 port)
{
    TFndSrv::Ports ports;
    (check == "http" ? ports.http : check == "ftp" ? ports.ftp : check == "smtp" ? ports.smtp : ports.pop) = port;
    return ports;
}

QString label(const QString &check)
{
    return check == "pop" ? QStringLiteral("POP3") : check.toUpper();
}
QString alertName(const QString &check)
{
    return check == "pop" ? QStringLiteral("POP") : check.toUpper();
}

QString started(const QString &check) { return QStringLiteral("++++++++++%1++++++++++").arg(label(check)); }
QString connected(const QString &check) { return label(check) + " - pripojenie OK"; }
QString failed(const QString &check) { return label(check) + " - nie je odpoved !!!"; }

// The lines of one check: started, then "c" (connected) and/or "f" (failed) as given.
QStringList lines(const QString &check, const QString &outcome)
{
    QStringList result{started(check)};
    for (QChar step : outcome)
        result << (step == 'c' ? connected(check) : failed(check));
    return result;
}

const QString Host = QStringLiteral("127.0.0.1");

// Waits a second for each reply; the whole exchange gets its default, four of them.
constexpr int WaitSec = 1;

// A value gone from the store: its default holds again.
void removeSetting(const QString &ident)
{
    QSettings store(SettingsStore().filePath(), QSettings::IniFormat);
    store.remove(SetsSection() + '/' + ident);
}

} // namespace

class TestServiceChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scriptedExchanges_data();
    void scriptedExchanges();
    void closedPortFailsAtOnce_data();
    void closedPortFailsAtOnce();
    void resetWhileConnectingIsOneFailure_data();
    void resetWhileConnectingIsOneFailure();
    void hostNameIsOneConnection();
    void alertLineReachesTheReport();
    void waitsAreBounded_data();
    void waitsAreBounded();
    void slowStepsPassDribbleIsCut_data();
    void slowStepsPassDribbleIsCut();
    void settingMistakeToldOnce();
    void endlessLineFailsWithBoundedMemory();
    void controlCharactersNeverReachTheWire_data();
    void controlCharactersNeverReachTheWire();
    void queuedEventsRunBeforeConnecting();
    void failedSaveIsNoFailureOfTheService();

    void startedCheckWritesAsWaitingCheck_data();
    void startedCheckWritesAsWaitingCheck();
    void startedChecksRunSideBySide();
    void droppedCheckSaysNothing_data();
    void droppedCheckSaysNothing();
    void settingMistakeToldOnceWhicheverEntry();
    void startedCheckTellsFailedSave();

    void realFtpServer_data();
    void realFtpServer();
    void realSmtpServer();

    void programEndCutsCheckShort();   // last: no event loop runs after it

private:
    void runCheck(const QString &check, quint16 port);
    void verifyLines(const QStringList &expected);

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<FPing> m_worker;
    std::unique_ptr<TFndSrv> m_checks;
    RecordingAlert m_alert;
    QStringList m_rpt;
    QString m_reportFile;
};

void TestServiceChecks::initTestCase()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("XDG_CONFIG_HOME", m_home->filePath("config").toUtf8());
    WriteSetting(QString::number(WaitSec), SetsSection(), "NetWaitSec");
    QCOMPARE(NetworkWaitSeconds(), WaitSec);
}

void TestServiceChecks::init()
{
    m_rpt.clear();
    m_alert = RecordingAlert();
    m_worker = std::make_unique<FPing>();
    connect(m_worker.get(), &FPing::reportLine, this, [this](const QString &line) { m_rpt << line; });
    m_reportFile = m_home->filePath("127_0_0_1.TXT");
    QFile::remove(m_reportFile);
    m_worker->LoadReport(m_reportFile);
    m_checks = std::make_unique<TFndSrv>(*m_worker);
    m_checks->setServiceAlert(&m_alert);
    m_checks->setHost(Host);
}

void TestServiceChecks::cleanup()
{
    m_checks.reset();
    m_worker.reset();
    SettingsStore().write("localhost", SetsSection(), "HeloName");
}

void TestServiceChecks::runCheck(const QString &check, quint16 port)
{
    if (check == "http")
        m_checks->btnhttpClick(port);
    else if (check == "ftp")
        m_checks->btnftpClick(port);
    else if (check == "smtp")
        m_checks->btnsmtpClick(port);
    else
        m_checks->btnpopClick(port);
}

// The same lines in the report box and, saved from the report buffer, in the report file.
void TestServiceChecks::verifyLines(const QStringList &expected)
{
    QCOMPARE(m_rpt, expected);
    QVERIFY(m_worker->DisplayMemo().added().isEmpty());   // all of it saved
    QCOMPARE(ReportLog::read(m_reportFile), expected);
}

void TestServiceChecks::scriptedExchanges_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QByteArrayList>("replies");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("outcome");         // c: connected line, f: failure line
    QTest::addColumn<QByteArrayList>("wire");     // the lines the peer received

    using L = QByteArrayList;
    const QByteArray ftpReady = "220 FTP ready\r\n";
    QTest::newRow("http: connect and close, no request")
        << "http" << QByteArray() << L{} << "" << "" << "c" << L{};
    QTest::newRow("ftp: multi-line greeting, password asked")
        << "ftp" << QByteArray("220-Welcome\r\n220-230 is not the end\r\n220 ready\r\n")
        << L{"331 Password required\r\n", "230 Logged in\r\n", "200 Type set to I\r\n", "215 UNIX Type: L8\r\n"}
        << "anna" << "tajne" << "c" << L{"user anna", "pass tajne", "type I", "syst"};
    QTest::newRow("ftp: replies split across packets, bare LF, code-only last line")
        << "ftp" << QByteArray("2<split>20-first\r<split>\n220<split>\r\n")
        << L{"2<split>30 in\n", "200<split> ok\r\n", "500 unknown command\r\n"}
        << "anna" << "" << "c" << L{"user anna", "type I", "syst"};
    QTest::newRow("ftp: syst answered 200")
        << "ftp" << ftpReady << L{"230 in\r\n", "200 ok\r\n", "200 ok\r\n"} << "u" << "p" << "c"
        << L{"user u", "type I", "syst"};
    QTest::newRow("ftp: wrong password")
        << "ftp" << ftpReady << L{"331 pw\r\n", "530 Login incorrect\r\n"} << "anna" << "zle" << "cf"
        << L{"user anna", "pass zle"};
    QTest::newRow("ftp: user rejected")
        << "ftp" << ftpReady << L{"530 Not allowed\r\n"} << "jozo" << "x" << "cf" << L{"user jozo"};
    QTest::newRow("ftp: binary type refused")
        << "ftp" << ftpReady << L{"230 in\r\n", "504 no\r\n"} << "u" << "p" << "cf" << L{"user u", "type I"};
    QTest::newRow("ftp: syst answered 502")
        << "ftp" << ftpReady << L{"230 in\r\n", "200 ok\r\n", "502 no\r\n"} << "u" << "p" << "cf"
        << L{"user u", "type I", "syst"};
    QTest::newRow("ftp: greeting 120") << "ftp" << QByteArray("120 later\r\n") << L{} << "u" << "p" << "cf" << L{};
    QTest::newRow("ftp: greeting without a code") << "ftp" << QByteArray("hello\r\n") << L{} << "u" << "p" << "cf" << L{};
    QTest::newRow("ftp: closed right after accepting") << "ftp" << QByteArray("<close>") << L{} << "u" << "p" << "cf" << L{};
    QTest::newRow("ftp: closed inside a multi-line reply")
        << "ftp" << QByteArray("220-one\r\n<split><close>") << L{} << "u" << "p" << "cf" << L{};

    QTest::newRow("smtp: greeting, HELO, QUIT")
        << "smtp" << QByteArray("220-mx.example ESMTP\r\n220 welcome\r\n") << L{"250 mx.example\r\n", "221 bye\r\n"}
        << "" << "" << "c" << L{"HELO localhost", "QUIT"};
    QTest::newRow("smtp: greeting 421") << "smtp" << QByteArray("421 busy\r\n") << L{} << "" << "" << "f" << L{};
    QTest::newRow("smtp: HELO refused")
        << "smtp" << QByteArray("220 mx\r\n") << L{"550 go away\r\n"} << "" << "" << "f" << L{"HELO localhost"};
    QTest::newRow("smtp: HELO answered 354")
        << "smtp" << QByteArray("220 mx\r\n") << L{"354 odd\r\n"} << "" << "" << "f" << L{"HELO localhost"};
    QTest::newRow("smtp: QUIT refused after a good HELO")
        << "smtp" << QByteArray("220 mx\r\n") << L{"250 ok\r\n", "500 what\r\n"} << "" << "" << "cf"
        << L{"HELO localhost", "QUIT"};

    QTest::newRow("pop: USER, PASS, Quit")
        << "pop" << QByteArray("+OK POP3 ready\r\n") << L{"+OK\r\n", "+OK logged in\r\n"} << "marek" << "heslo" << "c"
        << L{"USER marek", "PASS heslo", "Quit"};
    QTest::newRow("pop: -ERR after USER")
        << "pop" << QByteArray("+OK ready\r\n") << L{"-ERR no such user\r\n"} << "marek" << "heslo" << "cf"
        << L{"USER marek"};
    QTest::newRow("pop: -ERR after PASS")
        << "pop" << QByteArray("+OK ready\r\n") << L{"+OK\r\n", "-ERR bad\r\n"} << "marek" << "zle" << "cf"
        << L{"USER marek", "PASS zle"};
    QTest::newRow("pop: greeting -ERR") << "pop" << QByteArray("-ERR full\r\n") << L{} << "m" << "h" << "cf" << L{};
}

void TestServiceChecks::scriptedExchanges()
{
    QFETCH(QString, check);
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArrayList, replies);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, outcome);
    QFETCH(QByteArrayList, wire);

    ScriptedPeer peer;
    peer.greeting = greeting;
    peer.replies = replies;
    m_checks->FtpUser = m_checks->PopUserId = user;
    m_checks->FtpPassword = m_checks->PopPassword = password;

    runCheck(check, peer.port());
    verifyLines(lines(check, outcome));
    QCOMPARE(m_alert.raised, outcome.endsWith('f') ? QStringList{Host + " " + alertName(check)} : QStringList{});
    QCOMPARE(peer.connections, 1);
    // "Quit" is sent without waiting: it may land after the check returns.
    QTRY_COMPARE_WITH_TIMEOUT(peer.received, wire, 2000);
}

void TestServiceChecks::closedPortFailsAtOnce_data()
{
    QTest::addColumn<QString>("check");
    for (const char *check : {"http", "ftp", "smtp", "pop"})
        QTest::newRow(check) << QString::fromLatin1(check);
}

void TestServiceChecks::closedPortFailsAtOnce()
{
    QFETCH(QString, check);
    WriteSetting("60", SetsSection(), "NetWaitSec");
    const auto restore = qScopeGuard([] { WriteSetting(QString::number(WaitSec), SetsSection(), "NetWaitSec"); });
    QElapsedTimer clock;
    clock.start();
    runCheck(check, freePort());
    verifyLines(lines(check, "f"));
    QCOMPARE(m_alert.raised, QStringList{Host + " " + alertName(check)});
    // Refused is an answer: no waiting for the minute-long bound.
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
}

void TestServiceChecks::resetWhileConnectingIsOneFailure_data()
{
    closedPortFailsAtOnce_data();
}

// The peer accepts and resets the connection before the check has looked at it: that one
// connection is the check's failure, with no connected line, and no other connection is made.
void TestServiceChecks::resetWhileConnectingIsOneFailure()
{
    QFETCH(QString, check);
    ResettingPeer peer;
    QVERIFY(peer.port() != 0);
    RecordingLines worker, sink;
    TFndSrv checks(worker);
    checks.setPorts(portsFor(check, peer.port()));
    LoggingAlert alert;
    bool done = false;
    const auto running = checks.startCheck({serviceOf(check), Host, {}, {}}, sink, &alert, [&done] { done = true; });
    QVERIFY(peer.waitForResets(1));   // this thread, its event loop too, stood still meanwhile
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);

    QStringList expected;
    for (const QString &line : lines(check, "f"))
        expected << "box " + line << "buffer " + line;
    QCOMPARE(sink.events, expected << "save" << "alert " + Host + " " + alertName(check));
    QCOMPARE(peer.stop(), 1);
}

// A name is looked up first; its IPv4 address gets the one connection.
void TestServiceChecks::hostNameIsOneConnection()
{
    ScriptedPeer peer;   // on 127.0.0.1 only, while localhost may name ::1 first
    LineExchange exchange(10s, 10s);
    QSignalSpy finished(&exchange, &LineExchange::finished);
    exchange.start(QStringLiteral("localhost"), peer.port(), ServiceDialogues::http());
    QVERIFY(finished.wait(10000));
    QVERIFY2(finished.at(0).at(0).toBool(), qPrintable(exchange.failure()));
    QCOMPARE(peer.connections, 1);
}

void TestServiceChecks::alertLineReachesTheReport()
{
    m_alert.lineToAdd = QStringLiteral("Mail upozornenia nebol odoslany - nepodarilo sa spojit s SMTP serverom !!!");
    m_checks->btnpopClick(freePort());
    verifyLines(lines("pop", "f") << m_alert.lineToAdd);
}

void TestServiceChecks::waitsAreBounded_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<ScriptedPeer::Mode>("mode");
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QByteArrayList>("replies");
    QTest::addColumn<int>("replyDelayMs");
    QTest::addColumn<QString>("outcome");

    using M = ScriptedPeer::Mode;
    QTest::newRow("ftp: accepts, never answers") << "ftp" << M::Silent << QByteArray() << QByteArrayList{} << 0 << "cf";
    QTest::newRow("smtp: accepts, never answers") << "smtp" << M::Silent << QByteArray() << QByteArrayList{} << 0 << "f";
    QTest::newRow("pop: accepts, never answers") << "pop" << M::Silent << QByteArray() << QByteArrayList{} << 0 << "cf";
    QTest::newRow("smtp: drips a byte every 100 ms") << "smtp" << M::Drip << QByteArray() << QByteArrayList{} << 0 << "f";
    // Each reply well inside its bound, the exchange as a whole not.
    QTest::newRow("ftp: every reply 600 ms late")
        << "ftp" << M::Scripted << QByteArray("220 ready\r\n")
        << QByteArrayList{"331 pw\r\n", "230 in\r\n", "200 ok\r\n", "215 UNIX\r\n"} << 600 << "cf";
    QTest::newRow("ftp: greeting lines dribble on for ever")
        << "ftp" << M::DripLines << QByteArray() << QByteArrayList{} << 300 << "cf";
    QTest::newRow("smtp: greeting lines dribble on for ever")
        << "smtp" << M::DripLines << QByteArray() << QByteArrayList{} << 300 << "f";
    QTest::newRow("pop: answers, but only after the bound")
        << "pop" << M::Scripted << QByteArray("+OK ready\r\n") << QByteArrayList{} << 2500 << "cf";
}

void TestServiceChecks::waitsAreBounded()
{
    QFETCH(QString, check);
    QFETCH(ScriptedPeer::Mode, mode);
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArrayList, replies);
    QFETCH(int, replyDelayMs);
    QFETCH(QString, outcome);

    constexpr int CheckSec = 2;
    WriteSetting(QString::number(CheckSec), SetsSection(), "NetCheckSec");
    const auto restore = qScopeGuard([] { removeSetting("NetCheckSec"); });
    ScriptedPeer peer;
    peer.mode = mode;
    peer.greeting = greeting;
    peer.replies = replies;
    peer.replyDelayMs = replyDelayMs;
    m_checks->FtpUser = m_checks->PopUserId = "u";
    m_checks->FtpPassword = m_checks->PopPassword = "p";

    QElapsedTimer clock;
    clock.start();
    runCheck(check, peer.port());
    const qint64 elapsed = clock.elapsed();
    verifyLines(lines(check, outcome));
    QCOMPARE(m_alert.raised, QStringList{Host + " " + alertName(check)});
    // The whole bound is two seconds; the slack is for a loaded machine, not a speed target.
    QVERIFY2(elapsed < CheckSec * 1000 + 4000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
}

// With the whole bound at its default (four waits): a server that takes half the bound of a
// wait at every step passes, though all its steps together take longer than one wait; a peer
// that sends a greeting line every half wait and never ends it is cut by the whole bound.
void TestServiceChecks::slowStepsPassDribbleIsCut_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<ScriptedPeer::Mode>("mode");
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QByteArrayList>("replies");
    QTest::addColumn<QString>("outcome");

    using M = ScriptedPeer::Mode;
    // Five waits of 500 ms each: 2.5 s in all.
    QTest::newRow("ftp: every step 500 ms")
        << "ftp" << M::Scripted << QByteArray("220 ready\r\n")
        << QByteArrayList{"331 pw\r\n", "230 in\r\n", "200 ok\r\n", "215 UNIX\r\n"} << "c";
    QTest::newRow("smtp: every step 500 ms")
        << "smtp" << M::Scripted << QByteArray("220 mx\r\n") << QByteArrayList{"250 mx\r\n", "221 bye\r\n"} << "c";
    QTest::newRow("pop: every step 500 ms")
        << "pop" << M::Scripted << QByteArray("+OK ready\r\n") << QByteArrayList{"+OK\r\n", "+OK in\r\n"} << "c";
    QTest::newRow("ftp: greeting lines every 500 ms, for ever")
        << "ftp" << M::DripLines << QByteArray() << QByteArrayList{} << "cf";
}

void TestServiceChecks::slowStepsPassDribbleIsCut()
{
    QFETCH(QString, check);
    QFETCH(ScriptedPeer::Mode, mode);
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArrayList, replies);
    QFETCH(QString, outcome);
    QCOMPARE(NetworkCheckSeconds(), 4 * WaitSec);
    ScriptedPeer peer;
    peer.mode = mode;
    peer.greeting = greeting;
    peer.replies = replies;
    peer.replyDelayMs = 500;
    m_checks->FtpUser = m_checks->PopUserId = "u";
    m_checks->FtpPassword = m_checks->PopPassword = "p";

    QElapsedTimer clock;
    clock.start();
    runCheck(check, peer.port());
    const qint64 elapsed = clock.elapsed();
    verifyLines(lines(check, outcome));
    QCOMPARE(m_alert.raised, outcome.endsWith('f') ? QStringList{Host + " " + alertName(check)} : QStringList{});
    if (mode == ScriptedPeer::Mode::DripLines) {
        // Cut by the whole bound, not by the bound of one wait.
        QVERIFY2(elapsed >= 4 * WaitSec * 1000 - 100, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
        QVERIFY2(elapsed < 4 * WaitSec * 1000 + 4000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    }
}

// A wait setting outside its range is told in the report box at the first check of the run,
// not at every one, and not in the report file.
void TestServiceChecks::settingMistakeToldOnce()
{
    WriteSetting("0", SetsSection(), "NetWaitSec");
    WriteSetting("soon", SetsSection(), "NetCheckSec");
    const auto restore = qScopeGuard([] {
        WriteSetting(QString::number(WaitSec), SetsSection(), "NetWaitSec");
        removeSetting("NetCheckSec");
    });
    ScriptedPeer peer;
    m_checks->btnhttpClick(peer.port());
    m_checks->btnhttpClick(peer.port());
    const QStringList notices{
        QStringLiteral("Nastavenie NetWaitSec = 0 je mimo rozsahu 1 až 600, platí 1 s."),
        QStringLiteral("Nastavenie NetCheckSec = soon nie je celé číslo, platí 4 s."),
    };
    QCOMPARE(m_rpt, notices + lines("http", "c") + lines("http", "c"));
    QCOMPARE(ReportLog::read(m_reportFile), lines("http", "c") + lines("http", "c"));
}

void TestServiceChecks::endlessLineFailsWithBoundedMemory()
{
    ScriptedPeer peer;
    peer.mode = ScriptedPeer::Mode::Flood;
    LineExchange exchange(60s, 60s);
    QSignalSpy finished(&exchange, &LineExchange::finished);
    exchange.start(Host, peer.port(), ServiceDialogues::ftp("u", "p"));
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    // Refused for its length, not by running out of time: nothing more was buffered.
    QCOMPARE(exchange.failure(), QStringLiteral("reply line too long"));
}

void TestServiceChecks::controlCharactersNeverReachTheWire_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("helo");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QByteArrayList>("wire");

    QTest::newRow("ftp user with CR LF") << "ftp" << "anna\r\nDELE report.txt" << "tajne" << "" << "cf" << QByteArrayList{};
    QTest::newRow("ftp password with LF") << "ftp" << "anna" << "tajne\nSITE EXEC x" << "" << "cf" << QByteArrayList{"user anna"};
    QTest::newRow("pop user with CR") << "pop" << "marek\rDELE 1" << "heslo" << "" << "cf" << QByteArrayList{};
    QTest::newRow("pop password with NUL") << "pop" << "marek" << QString::fromLatin1("hes\0lo", 6) << "" << "cf" << QByteArrayList{"USER marek"};
    QTest::newRow("pop password with DEL") << "pop" << "marek" << "hes\x7flo" << "" << "cf" << QByteArrayList{"USER marek"};
    QTest::newRow("helo with CR LF") << "smtp" << "" << "" << "mon\r\nMAIL FROM:<x@y>" << "f" << QByteArrayList{};
    QTest::newRow("helo with a C1 control") << "smtp" << "" << "" << QStringLiteral("mon\u0085x") << "f" << QByteArrayList{};
}

void TestServiceChecks::controlCharactersNeverReachTheWire()
{
    QFETCH(QString, check);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, helo);
    QFETCH(QString, outcome);
    QFETCH(QByteArrayList, wire);

    if (!helo.isEmpty()) {
        WriteSetting(helo, SetsSection(), "HeloName");
        QCOMPARE(HeloIdentity(), helo);
    }
    // A peer that would take anything.
    ScriptedPeer peer;
    peer.greeting = check == "pop" ? "+OK ready\r\n" : "220 ready\r\n";
    peer.replies = check == "pop" ? QByteArrayList(5, "+OK\r\n") : QByteArrayList{"331 pw\r\n", "230 in\r\n", "200 ok\r\n", "215 x\r\n"};
    m_checks->FtpUser = m_checks->PopUserId = user;
    m_checks->FtpPassword = m_checks->PopPassword = password;

    runCheck(check, peer.port());
    verifyLines(lines(check, outcome));
    QCOMPARE(m_alert.raised, QStringList{Host + " " + alertName(check)});
    QTest::qWait(100);
    QCOMPARE(peer.received, wire);
}

void TestServiceChecks::queuedEventsRunBeforeConnecting()
{
    ScriptedPeer peer;
    QStringList seen;
    QMetaObject::invokeMethod(this, [&] { seen = m_rpt; }, Qt::QueuedConnection);
    m_checks->btnhttpClick(peer.port());
    QCOMPARE(seen, lines("http", ""));
    verifyLines(lines("http", "c"));
}

void TestServiceChecks::failedSaveIsNoFailureOfTheService()
{
    ScriptedPeer peer;
    QVERIFY(QFile::remove(m_reportFile));
    QVERIFY(QDir().mkdir(m_reportFile));   // the report file cannot be written any more
    const auto removeFolder = qScopeGuard([this] { QDir().rmdir(m_reportFile); });
    // A report that cannot be saved is no failure of the service: no failure line, no alert,
    // and the ping worker tells which report and why.
    QSignalSpy told(m_worker.get(), &FPing::reportNotWritten);
    m_checks->btnhttpClick(peer.port());
    QCOMPARE(m_rpt, lines("http", "c"));
    QCOMPARE(m_alert.raised, QStringList{});
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first().first().toString(), m_reportFile);
}

void TestServiceChecks::startedCheckWritesAsWaitingCheck_data()
{
    scriptedExchanges_data();
}

// The same peers, once through the waiting button and once through startCheck: the same
// writes, saves and alerts in the same order, and the same lines on the wire.
void TestServiceChecks::startedCheckWritesAsWaitingCheck()
{
    QFETCH(QString, check);
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArrayList, replies);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, outcome);
    QFETCH(QByteArrayList, wire);

    LoggingAlert alert;
    RecordingLines waited;
    {
        ScriptedPeer peer;
        peer.greeting = greeting;
        peer.replies = replies;
        TFndSrv checks(waited);
        checks.setServiceAlert(&alert);
        checks.setPorts(portsFor(check, peer.port()));
        checks.setHost(Host);
        if (check == "http")
            checks.http();
        else if (check == "ftp")
            checks.ftp(user, password);
        else if (check == "smtp")
            checks.smtp();
        else
            checks.pop(user, password);
        QTRY_COMPARE_WITH_TIMEOUT(peer.received, wire, 2000);
    }
    QStringList box;
    for (const QString &event : std::as_const(waited.events)) {
        if (event.startsWith("box "))
            box << event.mid(4);
    }
    QCOMPARE(box, lines(check, outcome));

    ScriptedPeer peer;
    peer.greeting = greeting;
    peer.replies = replies;
    RecordingLines worker, started;
    TFndSrv checks(worker);
    checks.setPorts(portsFor(check, peer.port()));
    QSignalSpy outcomes(&checks, &TFndSrv::checkDone);
    int doneCalls = 0;
    bool returned = false;
    bool doneInside = false;
    const std::unique_ptr<QObject> running = checks.startCheck({serviceOf(check), Host, user, password}, started, &alert, [&] {
        ++doneCalls;
        doneInside = !returned;
    });
    returned = true;
    QTRY_COMPARE_WITH_TIMEOUT(doneCalls, 1, 15000);
    QVERIFY(!doneInside);
    QCOMPARE(started.events, waited.events);
    QCOMPARE(worker.events, QStringList{});   // nothing of a started check goes to the worker
    QCOMPARE(outcomes.count(), 1);
    QCOMPARE(outcomes.at(0).at(0).value<CheckOutcome>().up, !outcome.endsWith('f'));
    QCOMPARE(peer.connections, 1);
    QTRY_COMPARE_WITH_TIMEOUT(peer.received, wire, 2000);
    QTest::qWait(50);
    QCOMPARE(doneCalls, 1);
}

// Three checks against peers that accept and never answer: all are under way at once, so
// each one's connection stands before the first one runs out of time.
void TestServiceChecks::startedChecksRunSideBySide()
{
    const QStringList checkNames{"ftp", "smtp", "pop"};
    ScriptedPeer ftpPeer, smtpPeer, popPeer;
    const std::vector<ScriptedPeer *> peers{&ftpPeer, &smtpPeer, &popPeer};
    for (ScriptedPeer *peer : peers)
        peer->mode = ScriptedPeer::Mode::Silent;
    RecordingLines worker;
    TFndSrv checks(worker);
    checks.setPorts({0, ftpPeer.port(), smtpPeer.port(), popPeer.port()});
    LoggingAlert alert;

    QStringList log;
    std::vector<std::unique_ptr<RecordingLines>> sinks;
    std::vector<std::unique_ptr<QObject>> running;
    bool queuedRan = false;
    QMetaObject::invokeMethod(this, [&] { queuedRan = true; }, Qt::QueuedConnection);
    for (const QString &check : checkNames) {
        sinks.push_back(std::make_unique<RecordingLines>());
        sinks.back()->shared = &log;
        sinks.back()->tag = check;
        running.push_back(checks.startCheck({serviceOf(check), Host, "u", "p"}, *sinks.back(), &alert,
                                            [&log, check] { log << check + ": done"; }));
    }
    QVERIFY2(!queuedRan, "startCheck let the event loop run");
    QTRY_COMPARE_WITH_TIMEOUT(log.filter(": done").size(), 3, 15000);

    for (size_t i = 0; i < peers.size(); ++i) {
        const QString &check = checkNames.at(qsizetype(i));
        QCOMPARE(peers[i]->connections, 1);
        QStringList box;
        for (const QString &event : std::as_const(sinks[i]->events)) {
            if (event.startsWith("box "))
                box << event.mid(4);
        }
        QCOMPARE(box, lines(check, check == "smtp" ? "f" : "cf"));
        QCOMPARE(sinks[i]->events.last(), QStringLiteral("alert %1 %2").arg(Host, alertName(check)));
    }
    // Every check had started, and the last connection stood, before the first one gave up.
    const qsizetype firstFailure = log.indexOf(QRegularExpression(".* - nie je odpoved !!!"));
    QVERIFY2(firstFailure >= 0, qPrintable(log.join('\n')));
    QVERIFY2(log.indexOf("pop: box " + connected("pop")) < firstFailure, qPrintable(log.join('\n')));
    for (const QString &check : checkNames)
        QVERIFY2(log.indexOf(check + ": box " + started(check)) < firstFailure, qPrintable(log.join('\n')));
    QCOMPARE(worker.events, QStringList{});
}

void TestServiceChecks::droppedCheckSaysNothing_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("outcome");   // the lines written before the drop
    QTest::newRow("dropped while it waits for the greeting") << true << "c";
    QTest::newRow("dropped before the refusal came") << false << "";
}

// Dropping a started check ends it quietly: no failure line, no save, no alert, no done.
void TestServiceChecks::droppedCheckSaysNothing()
{
    QFETCH(bool, listening);
    QFETCH(QString, outcome);
    ScriptedPeer silent;
    silent.mode = ScriptedPeer::Mode::Silent;
    RecordingLines worker, sink;
    TFndSrv checks(worker);
    checks.setPorts({0, listening ? silent.port() : freePort(), 0, 0});
    QSignalSpy outcomes(&checks, &TFndSrv::checkDone);
    LoggingAlert alert;
    bool done = false;
    std::unique_ptr<QObject> running = checks.startCheck({TFndSrv::Service::Ftp, Host, "u", "p"}, sink, &alert,
                                                         [&done] { done = true; });
    QStringList expected;
    for (const QString &line : lines("ftp", outcome))
        expected << "box " + line << "buffer " + line;
    if (listening)
        QTRY_COMPARE_WITH_TIMEOUT(sink.events, expected, 5000);
    running.reset();
    // Past the bound of a reply: the check would have failed by now.
    QTest::qWait(WaitSec * 1000 + 500);
    QCOMPARE(sink.events, expected);
    QVERIFY(!done);
    QCOMPARE(outcomes.count(), 0);
    QCOMPARE(worker.events, QStringList{});
}

// Settings notices are told once for the worker, whether its checks wait or not.
void TestServiceChecks::settingMistakeToldOnceWhicheverEntry()
{
    WriteSetting("0", SetsSection(), "NetWaitSec");
    const auto restore = qScopeGuard([] { WriteSetting(QString::number(WaitSec), SetsSection(), "NetWaitSec"); });
    ScriptedPeer peer;
    m_checks->setPorts({peer.port(), 0, 0, 0});
    RecordingLines sink;
    bool done = false;
    const auto running = m_checks->startCheck({TFndSrv::Service::Http, Host, {}, {}}, sink, nullptr, [&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    const QString notice = QStringLiteral("Nastavenie NetWaitSec = 0 je mimo rozsahu 1 až 600, platí 1 s.");
    QCOMPARE(sink.events.first(), "box " + notice);
    m_checks->http();
    QCOMPARE(m_rpt, lines("http", "c"));
}

// As with a waiting check, a report that cannot be saved is no failure of the service; the
// error cannot reach a caller that is not waiting, so it is raised, and done still follows.
void TestServiceChecks::startedCheckTellsFailedSave()
{
    ScriptedPeer peer;
    RecordingLines worker, sink;
    sink.saveFails = true;
    TFndSrv checks(worker);
    checks.setPorts({peer.port(), 0, 0, 0});
    QSignalSpy errors(&checks, &TFndSrv::errorRaised);
    LoggingAlert alert;
    bool done = false;
    const auto running = checks.startCheck({TFndSrv::Service::Http, Host, {}, {}}, sink, &alert, [&] {
        done = true;
        QCOMPARE(errors.count(), 1);
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("report not saved"));
    QStringList expected;
    for (const QString &line : lines("http", "c"))
        expected << "box " + line << "buffer " + line;
    QCOMPARE(sink.events, expected << "answered " + Host + " HTTP");
}

// pyftpdlib on loopback with one user and anonymous access.
static const char *const FtpServerScript = R"(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.ERROR)
port, home = int(sys.argv[1]), sys.argv[2]
authorizer = DummyAuthorizer()
authorizer.add_user("anna", "tajne", home)
authorizer.add_anonymous(home)
FTPHandler.authorizer = authorizer
FTPHandler.auth_failed_timeout = 0
server = FTPServer(("127.0.0.1", port), FTPHandler)
print("ready", flush=True)
server.serve_forever()
)";

void TestServiceChecks::realFtpServer_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("good login") << "anna" << "tajne" << "c";
    QTest::newRow("wrong password") << "anna" << "zle" << "cf";
    QTest::newRow("empty credentials") << "" << "" << "cf";
    QTest::newRow("anonymous") << "anonymous" << "sentinex@localhost" << "c";
}

void TestServiceChecks::realFtpServer()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, outcome);
    PythonServer server;
    if (!server.start(FtpServerScript, {m_home->path()}))
        QSKIP("pyftpdlib does not run here (scripts/install-deps.sh installs python3-pyftpdlib)");

    m_checks->FtpUser = user;
    m_checks->FtpPassword = password;
    m_checks->btnftpClick(server.port());
    verifyLines(lines("ftp", outcome));
    QCOMPARE(m_alert.raised, outcome.endsWith('f') ? QStringList{Host + " FTP"} : QStringList{});
}

// aiosmtpd on loopback, accepting everything.
static const char *const SmtpServerScript = R"(
import sys
from aiosmtpd.controller import Controller
from aiosmtpd.handlers import Sink
controller = Controller(Sink(), hostname="127.0.0.1", port=int(sys.argv[1]))
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()
)";

void TestServiceChecks::realSmtpServer()
{
    quint16 port = 0;
    {
        PythonServer server;
        if (!server.start(SmtpServerScript))
            QSKIP("aiosmtpd does not run here (scripts/install-deps.sh installs python3-aiosmtpd)");
        port = server.port();
        m_checks->btnsmtpClick(port);
        verifyLines(lines("smtp", "c"));
        QCOMPARE(m_alert.raised, QStringList{});
    }
    // The server is gone: the same port now refuses.
    m_checks->btnsmtpClick(port);
    verifyLines(lines("smtp", "c") + lines("smtp", "f"));
    QCOMPARE(m_alert.raised, QStringList{Host + " SMTP"});
}

void TestServiceChecks::programEndCutsCheckShort()
{
    ScriptedPeer silent;
    silent.mode = ScriptedPeer::Mode::Silent;
    QTimer::singleShot(200, [] { QCoreApplication::exit(0); });
    m_checks->btnftpClick(silent.port());
    // Cut short, the check has no outcome: no failure line, no alert; later checks do nothing.
    QCOMPARE(m_rpt, lines("ftp", "c"));
    ScriptedPeer listening;
    m_checks->btnhttpClick(listening.port());
    QCOMPARE(m_rpt, lines("ftp", "c"));
    QCOMPARE(m_alert.raised, QStringList{});
}

QTEST_GUILESS_MAIN(TestServiceChecks)
#include "tst_servicechecks.moc"
