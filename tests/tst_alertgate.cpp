#include "common/codepage.h"
#include "common/settingsstore.h"
#include "monitor/alerts/alertcontrol.h"
#include "monitor/alerts/alertdispatch.h"
#include "monitor/alerts/alertgate.h"
#include "monitor/alerts/alertmanagerchannel.h"
#include "monitor/alerts/alertsound.h"
#include "monitor/alerts/alertstatefile.h"
#include "monitor/alerts/freedesktopnotices.h"
#include "monitor/alerts/sessionbuslink.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/echo/ping.h"
#include "monitor/engine/monitor.h"
#include "monitor/headless/singleinstance.h"
#include "monitor/settings/storedsnapshot.h"
#include "monitor/walk/networkcheckrunner.h"
#include "tests/privatenetwork.h"
#include "tests/scriptedchecks.h"
#include "tests/servicepeers.h"
#include "tests/sessionbus.h"
#include "tests/smtpsink.h"
#include "tests/support/fakesettings.h"
#include "tests/support/filebytes.h"
#include "tests/support/recordingsound.h"
#include "tests/support/reportfile.h"
#include "tests/support/servertables.h"
#include "tests/support/testfolder.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <clocale>
#include <ctime>
#include <thread>

// Walks ping loopback, which is silenced and answered again: main() runs the program in a
// private network namespace of its own (only loopback).
static bool g_isolated = false;
static const char *const IsolatedMark = "SENTINEX_ALERTGATE_NETNS";

namespace {

const QDateTime T0(QDate(2026, 12, 13), QTime(22, 0, 0));

bool setEchoIgnored(bool ignored)
{
    QFile f("/proc/sys/net/ipv4/icmp_echo_ignore_all");
    return f.open(QIODevice::WriteOnly) && f.write(ignored ? "1" : "0") == 1;
}

// The message as sent, without its one random field.
QByteArray withoutMessageId(QByteArray raw)
{
    const qsizetype at = raw.indexOf("Message-ID: ");
    if (at >= 0)
        raw.remove(at, raw.indexOf("\r\n", at) + 2 - at);
    return raw;
}

void writeScript(const QString &path, const QString &body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body.toUtf8());
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

QStringList fileLines(const QString &path)
{
    return QString::fromUtf8(fileBytes(path)).split('\n', Qt::SkipEmptyParts);
}

// A folder with the programs and the sound the channels look for (empty files); its path.
QString channelFolder(const QString &folder)
{
    QDir().mkpath(folder);
    for (const char *file : {"alarmbox", "warning.wav", "notify.sh"})
        QFile(folder + "/" + file).open(QIODevice::WriteOnly);
    return folder;
}

// A table of one entry with the servers' option fields, closed; the rig opens it.
void addEntryWithOptions(ServerTable &table, const QString &folder, const QList<QPair<QString, QString>> &values)
{
    openServerTable(table, folder);
    table.addOptionFields();
    table.insert();
    for (const auto &[field, value] : values)
        table.setValue(field, value);
    table.post();
    table.close();
}

// One monitor over one server, its report folder and its channels, for one run of a scenario.
struct Rig
{
    FakeSettings settings;
    QStringList events;   // program starts and sounds, in order
    QStringList rpt;
    RecordingSound sound{&events};
    std::unique_ptr<AlertDispatch> dispatch;
    std::unique_ptr<AlertGate> gate;
    ServerTable table{CheckTable::layout()};
    std::unique_ptr<Monitor> monitor;
    ScriptedChecks checks;   // HTTP and FTP fail while down, answer otherwise
    CheckRunner *runner = nullptr;   // in place of the scripted checks
    bool down = false;
    QDateTime now = T0;

    // gate: through the alert gate with these settings; none: straight to the channels, as before.
    void build(const QString &folder, int mailPort, const std::optional<AlertPolicySettings> &policy,
               bool recordStarts = true, bool services = true)
    {
        settings.interval = QStringLiteral("1");
        settings.warning = true;
        settings.root = folder + "/reports";
        settings.mailTo = {"anna@example.test"};
        const TimeSource clock = [this] { return now; };
        dispatch = std::make_unique<AlertDispatch>(settings, &sound, clock);
        dispatch->setProgramFolder(folder);
        dispatch->setMailPort(mailPort);
        dispatch->setMailValues(StoredSnapshot::alertMail());
        if (recordStarts)
            dispatch->setProcessStarter([this](const QString &program, const QStringList &arguments) {
                events << "start " + QFileInfo(program).fileName() + " [" + arguments.join("][") + "]";
            });
        openServerTable(table, folder);
        if (table.recordCount() == 0) {
            table.insert();
            const QStringList fields{"IP", "STAV", "HTTP", "FTP", "SMTP", "POP"};
            const QString yes = services ? QStringLiteral("Y") : QStringLiteral("N");
            const QStringList values{"127.0.0.9", "Y", yes, yes, "N", "N"};
            for (int i = 0; i < fields.size(); ++i)
                table.setValue(fields[i], values[i]);
            table.post();
        }
        monitor = std::make_unique<Monitor>(table, settings, nullptr, clock);
        monitor->walk().setEchoTimeout(500);
        QObject::connect(monitor.get(), &Monitor::reportLine, [this](const QString &line) { rpt << line; });
        CheckAlert *alert = dispatch.get();
        if (policy) {
            gate = std::make_unique<AlertGate>(*dispatch, clock);
            gate->setSettings(*policy);
            gate->setStateFile(folder + "/alertstate.json");
            QObject::connect(monitor.get(), &Monitor::walkEnded,
                             [this] { gate->walkEnded(AlertGate::tableServers(table), monitor->reportSink()); });
            alert = gate.get();
        }
        checks.saysLines = true;
        checks.answers = [this](const ServiceCheck &, const CheckRequest &) { return !down; };
        monitor->walk().setAlerts(alert);
        monitor->walk().setMail(dispatch.get());
        monitor->walk().setServiceChecks(runner ? runner : &checks);
    }

    // One walk a minute after the last: the server down (echo silenced, services failing) or up.
    bool walk(bool down)
    {
        if (!setEchoIgnored(down))
            return false;
        this->down = down;
        QSignalSpy ended(monitor.get(), &Monitor::walkEnded);
        if (monitor->running())
            monitor->StartWalk();
        else
            monitor->start();
        const bool done = ended.count() > 0 || ended.wait(30000);
        now = now.addSecs(60);
        return done;
    }

    ~Rig()
    {
        monitor.reset();
        table.close();
    }
};

}   // namespace

class TestAlertGate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultsChangeNothing();
    void confirmedOnceAndBackAgainEndToEnd();
    void outageBeforeRestartIsNotAlertedAgain();
    void unreadableStateIsSaidOncePerRun();
    void failedSaveIsSaidOnceUntilItWorksAgain();
    void removedServerLeavesTheFile();
    void certificateExpiryAlertedOncePerThreshold();
    void mutedWalksWriteEveryLineAndRaiseNothing();
    void afterTheMuteOnlyOutagesUnderWayAlert_data();
    void afterTheMuteOnlyOutagesUnderWayAlert();
    void keptMuteLastsAtMostAWeek_data();
    void keptMuteLastsAtMostAWeek();
    void acknowledgedOutageGivesNoReminderUntilBack();
    void acknowledgementOnlyWhenTurnedOn();
    void acknowledgedThenBackStillSaysSo();
    // First to use the session bus: its first row stops the bus before the first connection.
    void stalledBusHoldsNothingUp_data();
    void stalledBusHoldsNothingUp();
    void noNotificationServiceSaidOnce();   // before a service is on the bus
    void refusedNoticeSaidOnce();
    void desktopNoticeReplacedAndAcknowledged();
    void certificateExpiryOfARealServer();
    void alertmanagerToldWhatTheGateAlerts();
    void mutedOutageReachesNoAlertmanager();
    void slowAnswersToldOncePerEpisode();
    void serversOwnSlowLimit();

private:
    PrivateSessionBus m_bus;   // the one session bus of this process
    QString m_busAddress;
    std::unique_ptr<TestFolder> m_tmp;
};

void TestAlertGate::initTestCase()
{
    m_busAddress = m_bus.start();
    if (!std::setlocale(LC_TIME, "sk_SK.UTF-8"))
        QSKIP("sk_SK.UTF-8 is not generated here (scripts/install-deps.sh makes it)");
    if (!g_isolated)
        QSKIP("no private network namespace here");
    if (!Ping().socketProblem().isEmpty())
        QSKIP("no ICMP socket here");
    if (!setEchoIgnored(false))
        QSKIP("cannot switch echo of loopback here");
}

void TestAlertGate::init()
{
    m_tmp = std::make_unique<TestFolder>();
    QVERIFY(m_tmp->isValid());
    WriteSetting("2", setsSection(), "MailWaitSec");
    WriteSetting("127.0.0.1", setsSection(), "SMTPMeno");
}

void TestAlertGate::cleanup()
{
    m_bus.resume();
    setEchoIgnored(false);
    m_tmp.reset();
}

// A server down for three walks and back at the fourth, with every channel on: at the default
// settings the gate gives exactly the channel calls, e-mails and report bytes of the channels
// called straight, as the monitor did before it had the gate.
void TestAlertGate::defaultsChangeNothing()
{
    struct Run
    {
        QStringList events, rpt;
        QList<QByteArray> mails;
        QStringList report;   // the file's lines, CR LF and Windows-1250 checked on the way
    };
    const auto run = [this](const QString &name, const std::optional<AlertPolicySettings> &policy) {
        Run out;
        const QString folder = channelFolder(m_tmp->filePath(name));
        SmtpSink sink;
        if (!sink.start())
            return out;
        Rig rig;
        rig.settings.external = folder + "/notify.sh";
        rig.build(folder, sink.port(), policy);
        for (bool down : {true, true, true, false})
            if (!rig.walk(down))
                return out;
        out.events = rig.events;
        // The echo's round trip is the one figure that varies from run to run.
        out.rpt = maskedRoundTrips(rig.rpt);
        for (const QJsonObject &mail : sink.messages(9))
            out.mails << withoutMessageId(QByteArray::fromBase64(mail.value("raw").toString().toLatin1()));
        out.report = maskedRoundTrips(reportFileLines(rig.monitor->reportFile()));
        return out;
    };
    const Run before = run("straight", std::nullopt);
    const Run gated = run("gated", AlertPolicySettings());
    QCOMPARE(before.mails.size(), 9);   // three walks: ping, HTTP and FTP each
    QCOMPARE(before.events.count("sound warning.wav"), 9);
    QVERIFY(before.report.join(u'\n').contains("Request timed out"));
    QVERIFY(before.report.join(u'\n').contains(" za <ms> ms"));   // the walk where it answers
    QCOMPARE(gated.events, before.events);
    QCOMPARE(gated.mails, before.mails);
    QCOMPARE(gated.report, before.report);
    QCOMPARE(gated.rpt, before.rpt);
}

// N = 2, M = 0, recovery on, real programs and a real mail server: one alert e-mail at the
// second failed walk, one recovery e-mail when the server answers again; the external program
// is told each time in its environment.
void TestAlertGate::confirmedOnceAndBackAgainEndToEnd()
{
    SmtpSink sink;
    QVERIFY(sink.start());
    const QString folder = m_tmp->path();
    const QString windows = folder + "/windows.log";
    const QString told = folder + "/told.log";
    writeScript(folder + "/alarmbox",
                QString("printf '%s|%s|%s|%s\\n' \"$#\" \"$1\" \"$2\" \"$3\" >> '%1'\n").arg(windows));
    writeScript(folder + "/notify.sh",
                QString("printf '%s|%s|%s|%s|%s|%s|%s\\n' \"$#\" \"$SENTINEX_SERVER\" \"$SENTINEX_ADDRESS\" "
                        "\"$SENTINEX_CHECK\" \"$SENTINEX_STATE\" \"$SENTINEX_DETAIL\" \"$SENTINEX_SINCE\" >> '%1'\n")
                    .arg(told));
    QFile(folder + "/warning.wav").open(QIODevice::WriteOnly);
    Rig rig;
    rig.settings.external = folder + "/notify.sh";
    rig.build(folder, sink.port(), AlertPolicySettings{2, 0, false, true}, false, false);

    QVERIFY(rig.walk(true));
    QCOMPARE(sink.messages(1, 500).size(), 0);
    QVERIFY(rig.walk(true));
    QCOMPARE(sink.messages(1, 5000).size(), 1);
    QVERIFY(rig.walk(true));
    QVERIFY(rig.walk(false));
    const QList<QJsonObject> mails = sink.messages(2, 10000);
    QCOMPARE(mails.size(), 2);
    QCOMPARE(sink.messages(3, 500).size(), 2);

    const auto subject = [](const QJsonObject &mail) {
        for (const QJsonValue &pair : mail.value("headers").toArray())
            if (pair.toArray().at(0).toString() == "Subject")
                return pair.toArray().at(1).toString();
        return QString();
    };
    QCOMPARE(subject(mails[0]), "IP: 127.0.0.9 je nedostupna !!!");
    QCOMPARE(subject(mails[1]), "IP: 127.0.0.9 je opat dostupna");
    const QStringList body =
        QString::fromUtf8(QByteArray::fromBase64(mails[1].value("body").toString().toLatin1())).split("\r\n");
    QCOMPARE(body,
             QStringList({"Oznamenie programu Sentinex:", "server:", "127.0.0.9 -  PING opat dostupna",
                          "je opat dostupny, vypadok trval 0:03:00", "====== cas: 13.12.2026 22:03:00 ======", ""}));
    QVERIFY(rig.rpt.contains(QStringLiteral("PING - opäť dostupný, výpadok trval 0:03:00")));

    const auto iso = [](const QDateTime &t) { return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate); };
    QVERIFY(iso(T0).endsWith("+01:00"));
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(told).size(), 2, 10000);
    QCOMPARE(fileLines(told),
             QStringList({"0|127.0.0.9|127.0.0.9|PING|down|Request timed out|" + iso(T0),
                          QStringLiteral("0|127.0.0.9|127.0.0.9|PING|back|PING - opäť dostupný, výpadok trval 0:03:00|")
                              + iso(T0.addSecs(180))}));
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(windows).size(), 2, 10000);
    QStringList started = fileLines(windows);
    started.sort();
    QCOMPARE(started,
             QStringList({"2|127.0.0.9|Request timed out|", QStringLiteral("3|127.0.0.9|PING opäť dostupný|back")}));
    QCOMPARE(rig.events, QStringList{"sound warning.wav"});   // none for good news
}

// Reminders off: an outage alerted before the restart stays quiet after it.
void TestAlertGate::outageBeforeRestartIsNotAlertedAgain()
{
    const QString folder = m_tmp->path();
    QFile(folder + "/alarmbox").open(QIODevice::WriteOnly);
    const AlertPolicySettings policy{1, 0, false, false};
    {
        Rig first;
        first.build(folder, 1, policy);
        QVERIFY(first.walk(true));
        QCOMPARE(first.events.filter("start alarmbox").size(), 3);
    }
    Rig second;
    second.now = T0.addSecs(600);
    second.build(folder, 1, policy);
    QVERIFY(second.walk(true));
    QVERIFY(second.walk(true));
    QCOMPARE(second.events, QStringList());
    QVERIFY(second.rpt.contains("Adresa nedostupná: (127.0.0.9) : Request timed out"));   // the lines stay
}

void TestAlertGate::unreadableStateIsSaidOncePerRun()
{
    const QString folder = m_tmp->path();
    QFile(folder + "/alarmbox").open(QIODevice::WriteOnly);
    QFile state(folder + "/alertstate.json");
    QVERIFY(state.open(QIODevice::WriteOnly));
    state.write("{\"version\": 1, \"servers\": {\"127.0.0.9\": {\"PING\": {\"down\": tr");
    state.close();
    Rig rig;
    rig.build(folder, 1, AlertPolicySettings{1, 0, false, false});
    QVERIFY(rig.walk(true));   // every check up: the failures are new and alerted
    QVERIFY(rig.walk(true));
    const QString notice = AlertGate::unreadableStateNotice().arg(folder + "/alertstate.json");
    QCOMPARE(rig.rpt.count(notice), 1);
    QCOMPARE(rig.events.filter("start alarmbox").size(), 3);
    AlertStateFile::States saved;
    QCOMPARE(AlertStateFile(state.fileName()).load(&saved), AlertStateFile::Loaded::Fine);   // replaced whole
    QVERIFY(saved.value("127.0.0.9").value("PING").alerted);
}

// The state's folder gone (as a folder that cannot be written): the report box says so at
// the first walk only; once a save works again, the next failure is said again.
void TestAlertGate::failedSaveIsSaidOnceUntilItWorksAgain()
{
    const QString folder = m_tmp->path();
    QFile(folder + "/alarmbox").open(QIODevice::WriteOnly);
    Rig rig;
    rig.build(folder, 1, AlertPolicySettings{});
    const QString path = folder + "/state/alertstate.json";
    rig.gate->setStateFile(path);
    const QString notice = AlertGate::unsavedStateNotice().arg(path, QString());
    const auto said = [&] { return rig.rpt.filter(notice).size(); };

    QVERIFY(rig.walk(true));
    QVERIFY(rig.walk(true));
    QCOMPARE(said(), 1);
    QVERIFY(!QFileInfo::exists(path));

    QVERIFY(QDir(folder).mkdir("state"));
    QVERIFY(rig.walk(true));
    QVERIFY(QFileInfo(path).isFile());
    QVERIFY(QDir(folder + "/state").removeRecursively());
    QVERIFY(rig.walk(true));
    QCOMPARE(said(), 2);
}

void TestAlertGate::removedServerLeavesTheFile()
{
    const QString folder = m_tmp->path();
    Rig rig;
    rig.build(folder, 1, AlertPolicySettings{});
    QVERIFY(rig.walk(true));
    AlertStateFile::States saved;
    AlertStateFile file(folder + "/alertstate.json");
    QCOMPARE(file.load(&saved), AlertStateFile::Loaded::Fine);
    QCOMPARE(saved.keys(), QList<QString>{"127.0.0.9"});
    rig.gate->walkEnded(QStringList{"10.0.0.1"}, rig.monitor->reportSink());
    QCOMPARE(file.load(&saved), AlertStateFile::Loaded::Fine);
    QVERIFY(saved.isEmpty());
    rig.gate->walkEnded(std::nullopt, rig.monitor->reportSink());   // a table that could not be read drops nothing
}

// Checks over TLS whose certificate expires in 10 days: the report tells the days left after
// the connected line at every walk; the channels are called once at 14, not again at the next
// walk nor after a restart, and once more when 7 is crossed.
void TestAlertGate::certificateExpiryAlertedOncePerThreshold()
{
    const QString folder = m_tmp->path();
    for (const char *file : {"alarmbox", "notify.sh"})
        QFile(folder + "/" + file).open(QIODevice::WriteOnly);
    const auto build = [&](Rig &rig) {
        rig.settings.external = folder + "/notify.sh";
        rig.checks.certificateExpiry = T0.addDays(10);
        rig.build(folder, 1, AlertPolicySettings());
        rig.dispatch->setProcessStarter(
            [&rig](const QString &program, const QStringList &arguments, const AlertDispatch::Environment &added) {
                rig.events << QFileInfo(program).fileName() + " [" + arguments.join("][") + "]"
                        + (added.isEmpty() ? QString()
                                           : " " + added.value("SENTINEX_CHECK") + " " + added.value("SENTINEX_STATE"));
            });
    };
    {
        Rig first;
        build(first);
        QStringList outcomes;   // what the figures are told
        QObject::connect(&first.monitor->walk(), &Walk::checkDone, [&outcomes](const CheckOutcome &outcome) {
            outcomes << outcome.check + " " + outcome.certificateExpiry.toString(Qt::ISODate);
        });
        QVERIFY(first.walk(false));
        QVERIFY(first.walk(false));
        const QString days = QStringLiteral("HTTP - certifikát platí ešte 10 dní");
        QCOMPARE(first.rpt.count(days), 1);   // 9 days and 23:59 at the second walk
        QCOMPARE(first.rpt.count(QStringLiteral("FTP - certifikát platí ešte 9 dní")), 1);
        QCOMPARE(first.rpt.at(first.rpt.indexOf(days) - 1), QStringLiteral("HTTP - pripojenie OK"));
        const QString expiry = T0.addDays(10).toString(Qt::ISODate);
        QStringList firstWalk = outcomes.mid(0, 3);
        firstWalk.sort();
        QCOMPARE(firstWalk, QStringList({"ftp " + expiry, "http " + expiry, "ping "}));
        QCOMPARE(first.events,
                 QStringList({QStringLiteral("alarmbox [127.0.0.9][HTTP certifikát vyprší o 10 dní !!!]"),
                              QStringLiteral("notify.sh [] HTTP expiring"),
                              QStringLiteral("alarmbox [127.0.0.9][FTP certifikát vyprší o 10 dní !!!]"),
                              QStringLiteral("notify.sh [] FTP expiring")}));
    }
    Rig second;
    second.now = T0.addDays(1);
    build(second);
    QVERIFY(second.walk(false));
    QCOMPARE(second.events, QStringList());
    second.now = T0.addDays(4);
    QVERIFY(second.walk(false));
    QVERIFY(second.walk(false));
    QCOMPARE(second.events.size(), 4);
    QCOMPARE(second.events.filter("expiring").size(), 2);
    QCOMPARE(second.events.filter(QStringLiteral("vyprší o 6 dní !!!]")).size(), 2);
}

// Three walks (two down) while muted give the very report of three walks unmuted, and no
// channel at all: neither window, sound, program nor e-mail.
void TestAlertGate::mutedWalksWriteEveryLineAndRaiseNothing()
{
    struct Run
    {
        QStringList report;   // the echo's round trip masked: the one figure that varies
        QStringList events;
        qsizetype mails = -1;
    };
    const auto run = [&](const QString &name, bool muted) {
        Run out;
        const QString folder = channelFolder(m_tmp->filePath(name));
        SmtpSink sink;
        if (!sink.start())
            return out;
        Rig rig;
        rig.settings.external = folder + "/notify.sh";
        rig.build(folder, sink.port(), AlertPolicySettings{});
        if (muted)
            rig.gate->setMutedUntil(T0.addSecs(3 * 60));
        for (bool down : {true, true, false})
            if (!rig.walk(down))
                return out;
        out.report = maskedRoundTrips(reportFileLines(rig.monitor->reportFile()));
        out.events = rig.events;
        out.mails = sink.messages(6, muted ? 1000 : 10000).size();
        return out;
    };
    const Run loud = run("loud", false);
    const Run quiet = run("quiet", true);
    QVERIFY(loud.report.join(u'\n').contains("Request timed out"));
    QVERIFY(loud.report.join(u'\n').contains(" za <ms> ms"));
    QCOMPARE(loud.events.filter("start alarmbox").size(), 6);   // 2 walks × 3 failures
    QCOMPARE(loud.mails, 6);
    QCOMPARE(quiet.report, loud.report);
    QCOMPARE(quiet.events, QStringList());
    QCOMPARE(quiet.mails, 0);
}

void TestAlertGate::keptMuteLastsAtMostAWeek_data()
{
    QTest::addColumn<QString>("kept");   // mutedUntil in the state file
    QTest::addColumn<qint64>("seconds");   // how long the mute holds after the start
    QTest::addColumn<bool>("cut");
    const auto after = [](qint64 seconds) { return T0.addSecs(seconds).toUTC().toString(Qt::ISODate); };
    const qint64 week = AlertGate::MaxMuteSeconds;
    QTest::newRow("for ever, by hand") << "9999-12-30T23:59:59Z" << week << true;
    QTest::newRow("a week and a second") << after(week + 1) << week << true;
    QTest::newRow("a week") << after(week) << week << false;
    QTest::newRow("an hour") << after(3600) << qint64(3600) << false;
}

// A mute in the state file ends at most a week after the start, as any mute; a longer one is
// cut, said, and kept cut. Its end is said with the year in full.
void TestAlertGate::keptMuteLastsAtMostAWeek()
{
    QFETCH(QString, kept);
    QFETCH(qint64, seconds);
    QFETCH(bool, cut);
    const QString path = m_tmp->filePath("alertstate.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"version":1,"servers":{},"mutedUntil":")" + kept.toLatin1() + "\"}");
    file.close();
    FakeSettings settings;
    const TimeSource clock = [] { return T0; };
    AlertDispatch dispatch(settings, nullptr, clock);
    AlertGate gate(dispatch, clock);
    gate.setStateFile(path);
    AlertControl control(gate, clock);
    QStringList lines;
    QObject::connect(&control, &AlertControl::reportLine, [&](const QString &line) { lines << line; });
    control.resume();

    const QDateTime until = T0.addSecs(seconds);
    QCOMPARE(gate.mutedUntil(), until);
    QCOMPARE(lines.last(), AlertControl::mutedLine(until));
    QVERIFY2(lines.last().contains(QString::number(until.date().year())), qPrintable(lines.last()));
    QCOMPARE(lines.size(), cut ? 2 : 1);
    if (cut)
        QVERIFY2(lines.first().contains("dlhšie ako týždeň") && lines.first().contains(kept.left(4)),
                 qPrintable(lines.first()));
    AlertStateFile::States states;
    QDateTime saved;
    QCOMPARE(AlertStateFile(path).load(&states, &saved), AlertStateFile::Loaded::Fine);
    QCOMPARE(saved, until);
}

void TestAlertGate::afterTheMuteOnlyOutagesUnderWayAlert_data()
{
    QTest::addColumn<QString>("walks");   // D down, U up; the second to the fourth muted
    QTest::addColumn<QStringList>("alerts");
    const QString down = "start alarmbox [127.0.0.9][Request timed out]";
    const QString back = QStringLiteral("start alarmbox [127.0.0.9][PING opäť dostupný][back]");
    QTest::newRow("began inside, under way after: once") << "UDDDDDU" << QStringList{down, back};
    QTest::newRow("alerted before, under way after: once more") << "DDDDDU" << QStringList{down, down, back};
    QTest::newRow("alerted before, back inside") << "DDUUU" << QStringList{down};
    QTest::newRow("began and ended inside") << "UDUUU" << QStringList();
    QTest::newRow("ended inside, a new outage after") << "UDDUD" << QStringList{down};
}

// Muted for three walks, reminders off, recovery on: what comes before, in and after the mute.
void TestAlertGate::afterTheMuteOnlyOutagesUnderWayAlert()
{
    QFETCH(QString, walks);
    QFETCH(QStringList, alerts);
    const QString folder = m_tmp->path();
    QFile(folder + "/alarmbox").open(QIODevice::WriteOnly);
    Rig rig;
    rig.build(folder, 1, AlertPolicySettings{1, 0, false, true}, true, false);
    rig.settings.mailTo.clear();
    qsizetype beforeMute = 0;
    for (int i = 0; i < walks.size(); ++i) {
        if (i == 1) {
            QVERIFY(rig.gate->setMutedUntil(rig.now.addSecs(3 * 60 - 1)));
            beforeMute = rig.events.size();
        }
        QVERIFY(rig.walk(walks[i] == u'D'));
        if (i == 3)
            QCOMPARE(rig.events.size(), beforeMute);
    }
    QCOMPARE(rig.events.filter("alarmbox"), alerts);
    QVERIFY(!rig.gate->mutedUntil().isValid());
    QVERIFY(!fileBytes(folder + "/alertstate.json").contains("mutedUntil"));   // gone with its end
}

// Acknowledged after its first alert, an outage gives no reminder, also after a restart; the
// report says once that it was acknowledged and when; its recovery is told, and the next
// outage alerts again. The bar of a failure is told where to acknowledge, in its environment.
void TestAlertGate::acknowledgedOutageGivesNoReminderUntilBack()
{
    const QString folder = m_tmp->path();
    QFile(folder + "/alarmbox").open(QIODevice::WriteOnly);
    const AlertPolicySettings policy{1, 1, false, true, true};
    QStringList started;
    const auto recordStarts = [&started](Rig &rig) {
        rig.dispatch->setAcknowledgeSocket("/run/test/tabip.dbf.socket");
        rig.dispatch->setProcessStarter(
            [&started](const QString &program, const QStringList &arguments, const AlertDispatch::Environment &added) {
                QStringList told;
                for (auto it = added.cbegin(); it != added.cend(); ++it)
                    told << it.key() + "=" + it.value();
                told.sort();
                started << QFileInfo(program).fileName() + " [" + arguments.join("][") + "] " + told.join(' ');
            });
    };
    {
        Rig rig;
        rig.build(folder, 1, policy, true, false);
        rig.settings.mailTo.clear();
        recordStarts(rig);
        QVERIFY(rig.walk(true));
        QCOMPARE(started,
                 QStringList{"alarmbox [127.0.0.9][Request timed out] "
                             "SENTINEX_ACKNOWLEDGE=/run/test/tabip.dbf.socket SENTINEX_SERVER=127.0.0.9"});
        AlertControl control(*rig.gate, [&rig] { return rig.now; });
        QSignalSpy said(&control, &AlertControl::reportLine);
        QCOMPARE(control.request("acknowledge 127.0.0.9\r"), QByteArray("ok PING\n"));   // a CR LF line end
        QCOMPARE(said.value(0).value(0).toString(), AlertControl::acknowledgedLine("127.0.0.9", {"PING"}));
        QCOMPARE(control.request("acknowledge 127.0.0.9"), QByteArray("no\n"));   // nothing more to acknowledge
        QVERIFY(rig.walk(true));
        QCOMPARE(started.size(), 1);
    }
    started.clear();
    Rig rig;
    rig.now = T0.addSecs(120);
    rig.build(folder, 1, policy, true, false);
    rig.settings.mailTo.clear();
    recordStarts(rig);
    QVERIFY(rig.walk(true));
    QCOMPARE(started, QStringList());
    QVERIFY(rig.walk(false));
    QVERIFY(rig.walk(true));
    QCOMPARE(started.size(), 2);
    QVERIFY(started[0].startsWith(QStringLiteral("alarmbox [127.0.0.9][PING opäť dostupný][back] ")));
    QVERIFY(!started[0].contains("SENTINEX_ACKNOWLEDGE"));   // good news has nothing to acknowledge
    QVERIFY(started[1].startsWith("alarmbox [127.0.0.9][Request timed out] SENTINEX_ACKNOWLEDGE="));
    const QStringList report = CodePage::fromAnsi(fileBytes(rig.monitor->reportFile())).split("\r\n");
    const QString acknowledged = AlertGate::acknowledgedLine("PING", T0.addSecs(60));
    QCOMPARE(acknowledged, QStringLiteral("PING - výpadok potvrdený 13.12.2026 22:01:00"));
    QCOMPARE(report.count(acknowledged), 1);
    const qsizetype at = report.indexOf(acknowledged);
    QVERIFY(at > 0 && report[at - 1].contains("Request timed out"));   // after the failure line it goes with
}

// Off (the default), a request to acknowledge changes nothing and the bar is told nothing.
void TestAlertGate::acknowledgementOnlyWhenTurnedOn()
{
    const QString folder = m_tmp->path();
    QFile(folder + "/alarmbox").open(QIODevice::WriteOnly);
    Rig rig;
    rig.build(folder, 1, AlertPolicySettings{1, 1, false, false}, true, false);
    rig.settings.mailTo.clear();
    rig.dispatch->setAcknowledgeSocket("/run/test/tabip.dbf.socket");
    QStringList told;
    rig.dispatch->setProcessStarter([&told](const QString &, const QStringList &,
                                            const AlertDispatch::Environment &added) { told << added.keys(); });
    QVERIFY(rig.walk(true));
    AlertControl control(*rig.gate, [&rig] { return rig.now; });
    QCOMPARE(control.request("acknowledge 127.0.0.9"), QByteArray("no\n"));
    QVERIFY(rig.walk(true));
    QCOMPARE(told, QStringList());
    QVERIFY(!rig.gate->policy().state("127.0.0.9", "PING").acknowledged.isValid());
}

// Acknowledged, then answering at the very next walk: the report says both, in that order.
void TestAlertGate::acknowledgedThenBackStillSaysSo()
{
    const QString folder = m_tmp->path();
    Rig rig;
    rig.build(folder, 1, AlertPolicySettings{1, 1, false, true, true}, true, false);
    rig.settings.mailTo.clear();
    QVERIFY(rig.walk(true));
    QCOMPARE(rig.gate->acknowledge("127.0.0.9"), QStringList{"PING"});
    QVERIFY(rig.walk(false));
    const QStringList report = CodePage::fromAnsi(fileBytes(rig.monitor->reportFile())).split("\r\n");
    const qsizetype acknowledged = report.indexOf(AlertGate::acknowledgedLine("PING", T0.addSecs(60)));
    const qsizetype back = report.indexOf(AlertDispatch::recoveryLine("PING", 60));
    QVERIFY2(acknowledged > 0 && back > acknowledged, qPrintable(report.join('|')));
}

// On a session bus of the test's own with a notification service of its own: a failure gives
// one critical notice with the bar's texts and "Potvrdiť"; its reminder and its recovery take
// its place; the action acknowledges (the notice goes, no reminder follows).
void TestAlertGate::desktopNoticeReplacedAndAcknowledged()
{
    if (m_busAddress.isEmpty() && QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        QSKIP("dbus-daemon is not installed (scripts/install-deps.sh installs it)");
    QVERIFY2(!m_busAddress.isEmpty(), "dbus-daemon is installed but gave no session bus");
    FakeNotifications desktop;
    QVERIFY(desktop.serve(m_busAddress));
    const QString folder = m_tmp->path();
    QFile(folder + "/alarmbox").open(QIODevice::WriteOnly);
    Rig rig;
    rig.build(folder, 1, AlertPolicySettings{1, 1, false, true, true, true}, true, false);
    rig.settings.mailTo.clear();
    FreedesktopNotices notices;
    rig.dispatch->setDesktopNotices(&notices);
    AlertControl control(*rig.gate, [&rig] { return rig.now; });
    QObject::connect(&notices, &FreedesktopNotices::acknowledgeRequested, &control, &AlertControl::acknowledge);

    QVERIFY(rig.walk(true));
    QTRY_COMPARE(desktop.notices.size(), 1);
    const FakeNotifications::Notice first = desktop.notices[0];
    QTRY_COMPARE(notices.shownId("127.0.0.9", "PING"), first.id);   // its number is back
    QCOMPARE(first.replaces, 0u);
    QCOMPARE(first.app, "sentinex");
    QCOMPARE(first.summary, "Server IP: 127.0.0.9");
    QCOMPARE(first.body, "Request timed out");
    QCOMPARE(first.urgency, 2);
    QCOMPARE(first.timeout, 0);
    QCOMPARE(first.actions, QStringList({"acknowledge", QStringLiteral("Potvrdiť")}));
    QCOMPARE(rig.events.filter("alarmbox").size(), 1);   // the bar goes on as before

    QVERIFY(rig.walk(true));   // a reminder: in the place of the first notice
    QTRY_COMPARE(desktop.notices.size(), 2);
    QTRY_COMPARE(notices.shownId("127.0.0.9", "PING"), first.id);
    QCOMPARE(desktop.notices[1].replaces, first.id);
    QVERIFY(rig.walk(false));   // back: the good news in its place, not critical
    QTRY_COMPARE(desktop.notices.size(), 3);
    QCOMPARE(desktop.notices[2].replaces, first.id);
    QCOMPARE(desktop.notices[2].body, QStringLiteral("PING opäť dostupný"));
    QCOMPARE(desktop.notices[2].urgency, 1);
    QCOMPARE(desktop.notices[2].actions, QStringList());

    QVERIFY(rig.walk(true));   // a new outage, acknowledged from its notice
    QTRY_COMPARE(desktop.notices.size(), 4);
    const uint outage = desktop.notices[3].id;
    QTRY_COMPARE(notices.shownId("127.0.0.9", "PING"), outage);
    QSignalSpy acknowledged(&control, &AlertControl::reportLine);
    desktop.choose(outage, "acknowledge");
    QTRY_COMPARE(acknowledged.size(), 1);
    QTRY_COMPARE(desktop.closed, QList<uint>{outage});
    QVERIFY(rig.walk(true));
    QVERIFY(rig.walk(true));
    QCOMPARE(desktop.notices.size(), 4);
    QCOMPARE(rig.events.filter("alarmbox").size(), 4);   // two failures, the recovery, the new outage
}

void TestAlertGate::stalledBusHoldsNothingUp_data()
{
    QTest::addColumn<bool>("connectedFirst");
    QTest::newRow("stopped before the first connection") << false;
    QTest::newRow("stopped after the first notice") << true;
}

// The session bus stops answering (its daemon is stopped) during an outage: the alert goes out
// on every other channel, the walk ends, the monitor's control socket answers a request sent
// while the alert is raised, and the notice the bus never took is said once. The bus back, the
// next notice is shown.
void TestAlertGate::stalledBusHoldsNothingUp()
{
    QFETCH(bool, connectedFirst);
    if (m_busAddress.isEmpty() && QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        QSKIP("dbus-daemon is not installed (scripts/install-deps.sh installs it)");
    QVERIFY2(!m_busAddress.isEmpty(), "dbus-daemon is installed but gave no session bus");
    const QString folder = channelFolder(m_tmp->filePath("channels"));
    SmtpSink sink;
    QVERIFY(sink.start());
    Rig rig;
    rig.settings.external = folder + "/notify.sh";
    rig.build(folder, sink.port(), AlertPolicySettings{1, 1, false, false, false, true}, true, false);
    FreedesktopNotices notices;
    rig.dispatch->setDesktopNotices(&notices);
    SingleInstance running(folder);
    QVERIFY(running.claim());
    AlertControl control(*rig.gate, [&rig] { return rig.now; });
    running.setRequestHandler([&control](const QByteArray &line) { return control.request(line); });

    FakeNotifications desktop;
    if (connectedFirst) {
        QVERIFY(desktop.serve(m_busAddress));
        QVERIFY(rig.walk(true));
        QTRY_COMPARE(desktop.notices.size(), 1);
    }
    QVERIFY(m_bus.stop());
    // As the alert window starts, the first channel, "sentinex --unmute" asks the monitor on
    // another thread, with that command's own bounded waits.
    std::thread asking;
    QByteArray answer;
    rig.dispatch->setProcessStarter([&](const QString &program, const QStringList &arguments) {
        rig.events << "start " + QFileInfo(program).fileName() + " [" + arguments.join("][") + "]";
        if (m_bus.stopped() && !asking.joinable())
            asking = std::thread([&] { answer = SingleInstance::request(folder, AlertControl::unmuteRequest()); });
    });
    const qsizetype before = rig.events.size();
    const bool ended = rig.walk(true);
    if (asking.joinable())
        asking.join();
    QVERIFY(ended);
    QCOMPARE(answer, QByteArray("ok\n"));
    QCOMPARE(rig.events.mid(before),
             QStringList({"start alarmbox [127.0.0.9][Request timed out]", "sound warning.wav", "start notify.sh []"}));
    QCOMPARE(sink.messages(connectedFirst ? 2 : 1, 10000).size(), connectedFirst ? 2 : 1);
    const QString silent = AlertDispatch::noNoticesNotice().arg(SessionBusLink::silentText());
    QTRY_VERIFY_WITH_TIMEOUT(rig.rpt.contains(silent), 3 * FreedesktopNotices::BoundMs);

    QVERIFY(m_bus.resume());
    if (!connectedFirst)
        QVERIFY(desktop.serve(m_busAddress));
    const qsizetype shown = desktop.notices.size();
    QVERIFY(rig.walk(true));
    QTRY_VERIFY(desktop.notices.size() > shown);
    QCOMPARE(desktop.notices.last().body, "Request timed out");
    QCOMPARE(rig.rpt.count(silent), 1);
}

// Turned on where the session bus has no notification service: said once in the report box,
// and the other channels go on.
void TestAlertGate::noNotificationServiceSaidOnce()
{
    if (m_busAddress.isEmpty() && QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        QSKIP("dbus-daemon is not installed (scripts/install-deps.sh installs it)");
    QVERIFY2(!m_busAddress.isEmpty(), "dbus-daemon is installed but gave no session bus");
    const QString folder = m_tmp->path();
    QFile(folder + "/alarmbox").open(QIODevice::WriteOnly);
    Rig rig;
    rig.build(folder, 1, AlertPolicySettings{1, 1, false, false, false, true}, true, false);
    rig.settings.mailTo.clear();
    FreedesktopNotices notices;
    rig.dispatch->setDesktopNotices(&notices);
    QVERIFY(rig.walk(true));
    QVERIFY(rig.walk(true));
    const QStringList said = rig.rpt.filter(AlertDispatch::noNoticesNotice().arg(QString()));
    QCOMPARE(said,
             QStringList{AlertDispatch::noNoticesNotice().arg(
                 QStringLiteral("na zbernici relácie nie je služba org.freedesktop.Notifications"))});
    QCOMPARE(rig.events.filter("alarmbox").size(), 2);
}

// A notification service that answers every notice with an error: said once in the report
// box, with the error's name, and the other channels go on.
void TestAlertGate::refusedNoticeSaidOnce()
{
    if (m_busAddress.isEmpty() && QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        QSKIP("dbus-daemon is not installed (scripts/install-deps.sh installs it)");
    QVERIFY2(!m_busAddress.isEmpty(), "dbus-daemon is installed but gave no session bus");
    FakeNotifications desktop;
    desktop.refusal = QStringLiteral("org.freedesktop.Notifications.Error.Off");
    QVERIFY(desktop.serve(m_busAddress));
    const QString folder = m_tmp->path();
    QFile(folder + "/alarmbox").open(QIODevice::WriteOnly);
    Rig rig;
    rig.build(folder, 1, AlertPolicySettings{1, 1, false, false, false, true}, true, false);
    rig.settings.mailTo.clear();
    FreedesktopNotices notices;
    rig.dispatch->setDesktopNotices(&notices);
    QVERIFY(rig.walk(true));
    QVERIFY(rig.walk(true));
    QTRY_COMPARE(desktop.refused, 2);
    QVERIFY(rig.walk(true));   // the second refusal is back by the end of this walk
    const QStringList said = rig.rpt.filter(AlertDispatch::noNoticesNotice().arg(QString()));
    QCOMPARE(said,
             QStringList{QStringLiteral("Upozornenia pracovnej plochy sa nedajú zobraziť: služba "
                                        "org.freedesktop.Notifications odpovedala chybou "
                                        "org.freedesktop.Notifications.Error.Off")});
    QCOMPARE(rig.events.filter("alarmbox").size(), 3);
}

// HTTPS of a server with its own certificate, trusted by its fingerprint in the server's
// entry, ten days before it expires: warned of once at 14 days, once more at 7.
void TestAlertGate::certificateExpiryOfARealServer()
{
    const QString folder = m_tmp->path();
    QFile(folder + "/alarmbox").open(QIODevice::WriteOnly);
    const QString peers = QStringLiteral(SENTINEX_TEST_SOURCE_DIR "/tls_peers.py");
    QProcess maker;
    maker.start(QStringLiteral("/usr/bin/python3"), {peers, QStringLiteral("certs"), folder});
    QVERIFY(maker.waitForFinished(60000));
    if (maker.exitCode() != 0)
        QSKIP("python3-cryptography does not run here (scripts/install-deps.sh installs it)");
    const QList<QSslCertificate> soon = QSslCertificate::fromPath(folder + "/soon.pem");
    QCOMPARE(soon.size(), 1);
    PythonServer https;
    if (!https.start(QStringLiteral("exec(open('%1').read())").arg(peers), {"https", folder, "soon"}))
        QSKIP("the TLS peer does not run here");

    Rig rig;
    addEntryWithOptions(rig.table, folder,
                        {{"IP", "127.0.0.1"},
                         {"STAV", "Y"},
                         {"HTTP", "Y"},
                         {"FTP", "N"},
                         {"SMTP", "N"},
                         {"POP", "N"},
                         {"HTTPTLS", "I"},
                         {"HTTPCERT", QString::fromLatin1(soon.first().digest(QCryptographicHash::Sha256).toHex())}});
    NetworkCheckRunner network;
    network.setPort(QStringLiteral("HTTP"), https.port());
    rig.runner = &network;
    const QDateTime expiry = soon.first().expiryDate();
    rig.now = expiry.addDays(-10);
    SmtpSink sink;
    QVERIFY(sink.start());
    rig.build(folder, sink.port(), AlertPolicySettings());

    QVERIFY(rig.walk(false));
    QCOMPARE(rig.rpt.mid(rig.rpt.indexOf("++++++++++HTTP++++++++++"), 3),
             QStringList({"++++++++++HTTP++++++++++", "HTTP - pripojenie OK", "HTTP - certifikát platí ešte 10 dní"}));
    QCOMPARE(rig.events, QStringList({"start alarmbox [127.0.0.1][HTTP certifikát vyprší o 10 dní !!!]"}));
    rig.now = expiry.addDays(-9);
    QVERIFY(rig.walk(false));
    QCOMPARE(rig.events.size(), 1);
    rig.now = expiry.addDays(-6);
    QVERIFY(rig.walk(false));
    QVERIFY(rig.walk(false));
    QCOMPARE(rig.events,
             QStringList({"start alarmbox [127.0.0.1][HTTP certifikát vyprší o 10 dní !!!]",
                          "start alarmbox [127.0.0.1][HTTP certifikát vyprší o 6 dní !!!]"}));
    QCOMPARE(rig.rpt.filter("HTTP - nie je odpoved").size(), 0);

    // The e-mail says what the window says, not that the server is down.
    const QList<QJsonObject> mails = sink.messages(2, 10000);
    QCOMPARE(mails.size(), 2);
    QString subject;
    for (const QJsonValue &pair : mails[0].value("headers").toArray())
        if (pair.toArray().at(0).toString() == "Subject")
            subject = pair.toArray().at(1).toString();
    QCOMPARE(subject, QStringLiteral("IP: 127.0.0.1 - HTTP certifikát vyprší o 10 dní !!!"));
    const QStringList body =
        QString::fromUtf8(QByteArray::fromBase64(mails[0].value("body").toString().toLatin1())).split("\r\n");
    QCOMPARE(
        body.mid(0, 3),
        QStringList({"Oznamenie programu Sentinex:", "server:", "127.0.0.1 -  HTTP certifikát vyprší o 10 dní !!!"}));
    QVERIFY2(body.at(3).startsWith("====== cas: "), qPrintable(body.join('|')));
}

// Confirmed after two failures, no reminders: the Alertmanager is told from the second failed
// walk on, at every walk, and the end once the server answers, whatever the recovery setting.
void TestAlertGate::alertmanagerToldWhatTheGateAlerts()
{
    Rig rig;
    rig.build(m_tmp->path(), 1, AlertPolicySettings{2, 0, false, false}, true, false);
    AlertmanagerChannel channel([&rig] { return rig.now; });
    channel.setTarget({QUrl("http://127.0.0.1:1"), "mon", 60, 1000});
    rig.gate->setAlertmanager(&channel);
    const auto told = [&] { return QJsonDocument::fromJson(channel.payload(rig.now)).array(); };

    QVERIFY(rig.walk(true));
    QCOMPARE(told().size(), 0);
    QVERIFY(rig.walk(true));
    QCOMPARE(told().size(), 1);
    const QJsonObject alert = told().first().toObject();
    QCOMPARE(alert["labels"].toObject()["server"].toString(), "127.0.0.9");
    QCOMPARE(alert["labels"].toObject()["check"].toString(), "ping");
    QCOMPARE(alert["labels"].toObject()["monitor"].toString(), "mon");
    QCOMPARE(alert["startsAt"].toString(), T0.toUTC().toString(Qt::ISODateWithMs));   // the outage's start
    QVERIFY(rig.walk(true));
    QCOMPARE(told().size(), 1);   // no reminder at M = 0, still firing there
    QCOMPARE(told().first()["endsAt"].toString(), rig.now.addSecs(180).toUTC().toString(Qt::ISODateWithMs));
    const QDateTime back = rig.now;
    QVERIFY(rig.walk(false));
    QCOMPARE(told().size(), 1);
    QCOMPARE(told().first()["endsAt"].toString(), back.toUTC().toString(Qt::ISODateWithMs));
}

// The Alertmanager channel is one more channel: an outage under way while muted is sent only
// once the mute has ended.
void TestAlertGate::mutedOutageReachesNoAlertmanager()
{
    Rig rig;
    rig.build(m_tmp->path(), 1, AlertPolicySettings{}, true, false);
    AlertmanagerChannel channel([&rig] { return rig.now; });
    channel.setTarget({QUrl("http://127.0.0.1:1"), "mon", 60, 1000});
    rig.gate->setAlertmanager(&channel);
    const auto told = [&] { return QJsonDocument::fromJson(channel.payload(rig.now)).array(); };
    QVERIFY(rig.gate->setMutedUntil(T0.addSecs(2 * 60 - 1)));
    QVERIFY(rig.walk(true));
    QVERIFY(rig.walk(true));
    QCOMPARE(told().size(), 0);
    QVERIFY(rig.walk(true));
    QCOMPARE(told().size(), 1);
    QCOMPARE(told().first()["startsAt"].toString(), T0.toUTC().toString(Qt::ISODateWithMs));   // the outage's start
}

// An echo answered 300 ms late at a limit of 100 ms for three walks in a row: one alert through
// every channel at the third, none at the fourth, one notice when it is quick again, then nothing.
// Every echo line stays as it was; a line of its own says the limit was passed.
void TestAlertGate::slowAnswersToldOncePerEpisode()
{
    const QString folder = m_tmp->path();
    const QString delay = folder + "/delay";
    const auto setDelay = [&](const char *ms) {
        QFile file(delay);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ms);
    };
    setDelay("300");
    PythonServer responder;   // in this test's network namespace, as every walk here
    if (!responder.start(QStringLiteral("exec(open('%1').read())").arg(SENTINEX_TEST_SOURCE_DIR "/slow_echo.py"),
                         {delay}))
        QSKIP("no raw socket for the late echo here");
    channelFolder(folder);
    SmtpSink sink;
    QVERIFY(sink.start());
    Rig rig;
    rig.settings.external = folder + "/notify.sh";
    rig.build(folder, sink.port(), AlertPolicySettings(), true, false);
    rig.gate->setSlowEcho({100, 3});
    rig.dispatch->setProcessStarter(
        [&rig](const QString &program, const QStringList &arguments, const AlertDispatch::Environment &added) {
            rig.events << QFileInfo(program).fileName() + " [" + arguments.join("][") + "]"
                    + (added.isEmpty() ? QString()
                                       : " " + added.value("SENTINEX_CHECK") + " " + added.value("SENTINEX_STATE"));
        });
    rig.monitor->walk().setEchoTimeout(2000);
    const auto walk = [&] { return rig.walk(true); };   // the kernel is silent, the responder answers

    QVERIFY(walk());
    QVERIFY(walk());
    QVERIFY2(rig.events.isEmpty(), qPrintable(rig.events.join('\n') + '\n' + rig.rpt.join('\n')));
    QVERIFY(walk());
    const QStringList slow = rig.rpt.filter("Pomalá odpoveď: ");
    QCOMPARE(slow.size(), 3);
    QVERIFY2(slow.first().endsWith(" ms (limit 100 ms)"), qPrintable(slow.first()));
    QCOMPARE(rig.rpt.filter(QRegularExpression("^Prijaté: 56 bytov z 127\\.0\\.0\\.9 za \\d+ ms$")).size(), 3);
    QCOMPARE(rig.events.size(), 3);   // window, sound, program
    QVERIFY2(rig.events[0].startsWith("alarmbox [127.0.0.9][PING pomalá odpoveď "), qPrintable(rig.events[0]));
    QCOMPARE(rig.events[1], QStringLiteral("sound warning.wav"));
    QCOMPARE(rig.events[2], QStringLiteral("notify.sh [] PING slow"));
    QVERIFY(walk());
    QCOMPARE(rig.events.size(), 3);   // once an episode

    setDelay("0");
    QVERIFY(walk());
    QCOMPARE(rig.events.size(), 5);   // the green bar and the program; no sound
    QCOMPARE(rig.events[3], QStringLiteral("alarmbox [127.0.0.9][PING odpoveď opäť v limite][back]"));
    QCOMPARE(rig.events[4], QStringLiteral("notify.sh [] PING normal"));
    QCOMPARE(rig.rpt.filter("Odpoveď opäť v limite: ").size(), 1);
    QVERIFY(walk());
    QCOMPARE(rig.events.size(), 5);

    const QList<QJsonObject> mails = sink.messages(2, 10000);
    QCOMPARE(mails.size(), 2);
    QStringList subjects;
    for (const QJsonObject &mail : mails)
        for (const QJsonValue &pair : mail.value("headers").toArray())
            if (pair.toArray().at(0).toString() == "Subject")
                subjects << pair.toArray().at(1).toString();
    QVERIFY2(subjects[0].startsWith("IP: 127.0.0.9 - PING pomalá odpoveď "), qPrintable(subjects[0]));
    QCOMPARE(subjects[1], QStringLiteral("IP: 127.0.0.9 - PING odpoveď opäť v limite"));
}

// No limit for all servers, one of the server's own in its entry: its echo is held to that one.
void TestAlertGate::serversOwnSlowLimit()
{
    const QString folder = m_tmp->path();
    const QString delay = folder + "/delay";
    QFile file(delay);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("300");
    file.close();
    PythonServer responder;
    if (!responder.start(QStringLiteral("exec(open('%1').read())").arg(SENTINEX_TEST_SOURCE_DIR "/slow_echo.py"),
                         {delay}))
        QSKIP("no raw socket for the late echo here");
    QFile(folder + "/alarmbox").open(QIODevice::WriteOnly);
    Rig rig;
    addEntryWithOptions(rig.table, folder,
                        {{"IP", "127.0.0.9"},
                         {"STAV", "Y"},
                         {"HTTP", "N"},
                         {"FTP", "N"},
                         {"SMTP", "N"},
                         {"POP", "N"},
                         {"SLOWMS", "100"}});
    rig.build(folder, 1, AlertPolicySettings(), true, false);
    rig.gate->setSlowEcho({0, 1});
    rig.monitor->walk().setEchoTimeout(2000);
    QVERIFY(rig.walk(true));
    QCOMPARE(rig.rpt.filter("Pomalá odpoveď: ").size(), 1);
    QVERIFY2(rig.rpt.filter("Pomalá odpoveď: ").first().endsWith(" ms (limit 100 ms)"), qPrintable(rig.rpt.join('\n')));
    QCOMPARE(rig.events.filter("PING pomalá odpoveď").size(), 1);
}

int main(int argc, char **argv)
{
    g_isolated = enterPrivateNetwork(argc, argv, IsolatedMark);
    qputenv("TZ", "Europe/Bratislava");
    tzset();
    QCoreApplication app(argc, argv);
    TestAlertGate test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_alertgate.moc"
