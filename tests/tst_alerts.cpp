#include "common/codepage.h"
#include "common/mailpassword.h"
#include "common/recipientsfile.h"
#include "common/settingsstore.h"
#include "common/storedvalues.h"
#include "monitor/alerts/alertdispatch.h"
#include "monitor/alerts/alertsound.h"
#include "monitor/alerts/desktopnotices.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/echo/ping.h"
#include "monitor/engine/livesettings.h"
#include "monitor/engine/monitor.h"
#include "monitor/reports/reportsink.h"
#include "monitor/settings/storedsnapshot.h"
#include "monitor/walk/networkcheckrunner.h"
#include "tests/privatenetwork.h"
#include "tests/scriptedchecks.h"
#include "tests/servicepeers.h"
#include "tests/smtpsink.h"
#include "tests/support/descriptorfill.h"
#include "tests/support/fakesettings.h"
#include "tests/support/recordingsound.h"
#include "tests/support/servertables.h"
#include "tests/support/testfolder.h"

#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

// The walk tests ping loopback that does not answer and start programs: main() runs the test
// program in a private network namespace of its own (only loopback), as the walk tests do.
static bool g_isolated = false;
static const char *const IsolatedMark = "SENTINEX_ALERTS_NETNS";
// Set in the child that runs without any ICMP socket.
static const char *const NoSocketMark = "SENTINEX_ALERTS_NOSOCKET";

namespace {

const QDateTime Pinned(QDate(2026, 12, 13), QTime(22, 5, 7));
const QString ShortLine = QStringLiteral("Mail upozornenia nebol odoslany - nepodarilo sa spojit s SMTP serverom !!!");
const QString LongLine = QStringLiteral(
    "Mail upozornenia nebol odoslany - nepodarilo sa spojit s SMTP serverom, alebo adresa neexistuje !!!");

QByteArray decoded(const QJsonObject &message, const char *field)
{
    return QByteArray::fromBase64(message.value(QLatin1String(field)).toString().toLatin1());
}

QString header(const QJsonObject &message, const QString &name)
{
    QStringList values;
    for (const QJsonValue &pair : message.value("headers").toArray())
        if (pair.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            values << pair.toArray().at(1).toString();
    return values.join(QStringLiteral(" || "));
}

QStringList strings(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray())
        out << v.toString();
    return out;
}

void writeScript(const QString &path, const QString &logPath)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$1\" \"$2\" >> '%1'\n").arg(logPath).toUtf8());
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// One walk over one server, 127.0.0.1 with only FTP on (as "anna"), its FTP checked at port and
// its alerts raised through dispatch; the report box's lines kept.
struct FtpServerWalk
{
    ServerTable table{CheckTable::layout()};
    std::unique_ptr<Monitor> monitor;
    NetworkCheckRunner checks;
    QStringList rpt;

    FtpServerWalk(const QString &folder, FakeSettings &settings, AlertDispatch *dispatch, quint16 port)
    {
        openServerTable(table, folder);
        table.insert();
        for (const auto &[field, value] : {std::pair{"IP", "127.0.0.1"},
                                           {"STAV", "Y"},
                                           {"HTTP", "N"},
                                           {"FTP", "Y"},
                                           {"FTPNAME", "anna"},
                                           {"SMTP", "N"},
                                           {"POP", "N"}})
            table.setValue(QLatin1String(field), QLatin1String(value));
        table.post();
        monitor = std::make_unique<Monitor>(table, settings, nullptr, [] { return Pinned; });
        checks.setPort(QStringLiteral("FTP"), port);
        monitor->walk().setServiceChecks(&checks);
        monitor->walk().setAlerts(dispatch);
        monitor->walk().setMail(dispatch);
        QObject::connect(monitor.get(), &Monitor::reportLine, [this](const QString &line) { rpt << line; });
    }
    ~FtpServerWalk()
    {
        monitor.reset();
        table.close();
    }
    // To the walk's end; false when it did not end.
    bool run()
    {
        QSignalSpy ended(monitor.get(), &Monitor::walkEnded);
        monitor->start();
        return ended.count() > 0 || ended.wait(30000);
    }
};

}   // namespace

class TestAlerts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mailArrivesAsComposed_data();
    void mailArrivesAsComposed();
    void refusedRecipientKeepsTheAlertFromNobody();
    void nothingToSend_data();
    void nothingToSend();
    void failedSendWritesItsLines_data();
    void failedSendWritesItsLines();
    void abandonedMailLeavesTheTransferSafe();
    void controlCharactersNeverReachTheWire();
    void senderWithControlsSendsNothing();
    void channelsInOrder_data();
    void channelsInOrder();
    void soundWithoutItsPlayerSaidOnce();
    void failingServerRaisesFourOfEach_data();
    void failingServerRaisesFourOfEach();
    void failedCheckRaisesEveryChannelInOrder();
    void blankRecipientsAreNobody();
    void blankMailServerToldOnce();
    void mailWaitOutOfRangeIsClamped();
    void quitDuringMailWritesNoLine_data();
    void quitDuringMailWritesNoLine();
    void noSocketNamesLocalCauseAndRaisesNoAlert();
    void outOfDescriptorsBlamesNoServer();
    void outOfDescriptorsChannelsAreSaid();
    void noticeNamesTheEntry_data();
    void noticeNamesTheEntry();
    void alertCallRunsNoEventLoop_data();
    void alertCallRunsNoEventLoop();
    void mailWithALoginOverTls_data();
    void mailWithALoginOverTls();

private:
    // The mail server is the live settings'; the others are read from the store at a walk's start.
    void setSetting(const QString &ident, const QString &value)
    {
        if (ident == QLatin1String("SMTPMeno"))
            m_settings.mailServerText = value;
        else
            WriteSetting(value, setsSection(), ident);
    }
    void addServer(ServerTable &table, const QString &ip, bool services);
    void setMailWait(int seconds)
    {
        AlertMailValues values;
        values.wait = {seconds, {}};
        m_dispatch->setMailValues(values);
    }
    bool waitSettled(int count, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return m_settled >= count; }, ms);
    }

    std::unique_ptr<TestFolder> m_tmp;
    FakeSettings m_settings;
    QStringList m_events;
    std::unique_ptr<RecordingSound> m_sound;
    std::unique_ptr<AlertDispatch> m_dispatch;
    std::unique_ptr<ReportSink> m_worker;
    QStringList m_rpt;
    QStringList m_counted;
    int m_settled = 0;
};

void TestAlerts::initTestCase()
{
    if (!std::setlocale(LC_TIME, "sk_SK.UTF-8"))
        QSKIP("sk_SK.UTF-8 is not generated here (scripts/install-deps.sh makes it)");
}

void TestAlerts::init()
{
    m_tmp = std::make_unique<TestFolder>();
    QVERIFY(m_tmp->isValid());
    m_settings = FakeSettings();
    m_settings.warning = true;
    m_settings.root = m_tmp->filePath("reports");
    m_events.clear();
    m_rpt.clear();
    m_counted.clear();
    m_settled = 0;
    m_sound = std::make_unique<RecordingSound>(&m_events);
    m_dispatch = std::make_unique<AlertDispatch>(m_settings, m_sound.get(), [] { return Pinned; });
    m_dispatch->setProgramFolder(m_tmp->path());
    m_dispatch->setProcessStarter([this](const QString &program, const QStringList &arguments) {
        m_events << "start " + QFileInfo(program).fileName() + " [" + arguments.join("][") + "]";
    });
    setMailWait(2);
    m_dispatch->setMailSettled([this] { ++m_settled; });
    m_dispatch->setAlertCounter(
        [this](const QString &channel, const QString &outcome) { m_counted << channel + ' ' + outcome; });
    m_worker = std::make_unique<ReportSink>();
    connect(m_worker.get(), &ReportSink::reportLine, this, [this](const QString &line) { m_rpt << line; });
    m_worker->open(m_tmp->filePath("server.TXT"), QString());
}

void TestAlerts::cleanup()
{
    m_worker.reset();
    m_dispatch.reset();
}

void TestAlerts::mailArrivesAsComposed_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("detail");   // error text, or service name
    QTest::addColumn<QString>("thirdLine");
    QTest::newRow("ping") << false << "10.0.0.7"
                          << "Request timed out"
                          << "10.0.0.7 -  Request timed out";
    QTest::newRow("service") << true << "10.0.0.7"
                             << "FTP" << QStringLiteral("10.0.0.7 -  FTP nedostupná !!!");
    const QString longText = QStringLiteral(
        "Ping nefunguje: systém nedovolil = otvoriť ICMP socket, preto nijaký server neodpovie na ping.");
    QTest::newRow("long line") << false << "192.168.100.200" << longText << "192.168.100.200 -  " + longText;
}

void TestAlerts::refusedRecipientKeepsTheAlertFromNobody()
{
    SmtpSink sink;
    QVERIFY(sink.start());
    m_dispatch->setMailPort(sink.port());
    setSetting("SMTPMeno", "127.0.0.1");
    m_settings.mailTo = {"typo@refused.test", "anna@example.test"};

    m_dispatch->raise(*m_worker, "10.0.0.7", "Request timed out");
    QVERIFY(waitSettled(1));
    QVERIFY(m_worker->DisplayMemo().added().isEmpty());   // sent: no line
    const QList<QJsonObject> messages = sink.messages(1);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(strings(messages.first().value("rcpt")), QStringList{"anna@example.test"});
}

void TestAlerts::mailArrivesAsComposed()
{
    QFETCH(bool, service);
    QFETCH(QString, server);
    QFETCH(QString, detail);
    QFETCH(QString, thirdLine);
    SmtpSink sink;
    QVERIFY(sink.start());
    m_dispatch->setMailPort(sink.port());
    setSetting("SMTPMeno", "127.0.0.1");
    m_dispatch->setMailValues({QStringLiteral("monitor@example.test"), {2, {}}});
    m_settings.mailTo = {"anna@example.test", "0905123456@sms.example.test", "anna@example.test"};

    if (service)
        m_dispatch->RaiseServiceAlert(*m_worker, server, detail);
    else
        m_dispatch->raise(*m_worker, server, detail);
    QVERIFY(waitSettled(1));
    QVERIFY(m_worker->DisplayMemo().added().isEmpty());   // sent: no line
    QVERIFY(m_rpt.isEmpty());

    const QList<QJsonObject> messages = sink.messages(1);
    QCOMPARE(messages.size(), 1);
    const QJsonObject mail = messages.first();
    QCOMPARE(mail.value("from").toString(), QStringLiteral("monitor@example.test"));
    QCOMPARE(strings(mail.value("rcpt")), m_settings.mailTo);   // in list order, duplicates kept
    QCOMPARE(header(mail, "From"), QStringLiteral("monitor@example.test"));
    QCOMPARE(strings(mail.value("to")), m_settings.mailTo);
    QCOMPARE(header(mail, "Subject"), "IP: " + server + " je nedostupna !!!");
    const QDateTime date = QDateTime::fromString(mail.value("date").toString(), Qt::ISODate);
    QCOMPARE(date, Pinned);
    QCOMPARE(date.offsetFromUtc(), Pinned.offsetFromUtc());
    QCOMPARE(header(mail, "MIME-Version"), QStringLiteral("1.0"));
    QCOMPARE(mail.value("charset").toString(), QStringLiteral("utf-8"));
    const QByteArray body = "Oznamenie programu Sentinex:\r\n"
                            "server:\r\n"
        + thirdLine.toUtf8()
        + "\r\n"
          "je nedostupny !!!\r\n"
          "====== cas: 13.12.2026 22:05:07 ======\r\n";
    QCOMPARE(decoded(mail, "body"), body);
    // Only 7-bit text on the wire, no line longer than the mail standard allows.
    for (const QByteArray &line : decoded(mail, "raw").split('\n')) {
        QVERIFY2(line.size() <= 78, line.constData());
        for (const char c : line)
            QVERIFY(uchar(c) < 128);
    }
}

void TestAlerts::nothingToSend_data()
{
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<QString>("mailServer");
    QTest::newRow("no recipients") << QStringList() << "127.0.0.1";
    QTest::newRow("no mail server saved") << QStringList{"anna@example.test"} << "";
    QTest::newRow("only blank recipients") << QStringList{"", "  ", "\t"} << "127.0.0.1";
}

void TestAlerts::nothingToSend()
{
    QFETCH(QStringList, recipients);
    QFETCH(QString, mailServer);
    QTcpServer listener;   // where a send would go
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    m_dispatch->setMailPort(listener.serverPort());
    setSetting("SMTPMeno", mailServer);
    m_settings.mailTo = recipients;

    m_dispatch->raise(*m_worker, "10.0.0.7", "Request timed out");
    m_dispatch->RaiseServiceAlert(*m_worker, "10.0.0.7", "HTTP");
    QVERIFY(waitSettled(2));
    QCOMPARE(m_counted, QStringList());   // neither sent nor failed
    QVERIFY(!listener.waitForNewConnection(300));
    QVERIFY(m_worker->DisplayMemo().added().isEmpty());
    QVERIFY(m_rpt.isEmpty());
}

void TestAlerts::failedSendWritesItsLines_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("service");
    for (const char *peer : {"unreachable", "silent", "bad name"}) {
        QTest::addRow("%s, ping", peer) << QString(peer) << false;
        QTest::addRow("%s, service", peer) << QString(peer) << true;
    }
}

void TestAlerts::failedSendWritesItsLines()
{
    QFETCH(QString, peer);
    QFETCH(bool, service);
    QTcpServer silent;   // accepts, never says a word
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    quint16 port = silent.serverPort();
    QString mailServer = QStringLiteral("127.0.0.1");
    if (peer == "unreachable")
        silent.close();   // nobody listens on the port any more
    else if (peer == "bad name")
        mailServer = QStringLiteral("mail\r\nRCPT TO:<x@y>");
    m_dispatch->setMailPort(port);
    setSetting("SMTPMeno", mailServer);
    m_settings.mailTo = {"anna@example.test"};
    m_worker->appendToBuffer("Adresa nedostupná: (10.0.0.7) : Request timed out");

    // The window keeps painting while the mail is under way.
    int ticks = 0;
    QTimer painter;
    connect(&painter, &QTimer::timeout, this, [&] { ++ticks; });
    painter.start(50);
    QElapsedTimer clock;
    clock.start();
    if (service)
        m_dispatch->RaiseServiceAlert(*m_worker, "10.0.0.7", "FTP");
    else
        m_dispatch->raise(*m_worker, "10.0.0.7", "Request timed out");
    QCOMPARE(m_worker->DisplayMemo().added().size(), 1);   // the lines follow the mail's end
    QVERIFY(waitSettled(1));
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(m_worker->DisplayMemo().added().size(), 2);
    QCOMPARE(m_worker->DisplayMemo().added().last(), ShortLine);
    QCOMPARE(m_rpt, QStringList{service ? ShortLine : LongLine});
    QVERIFY2(elapsed < 2000 + 3000, qPrintable(QString::number(elapsed)));   // MailWaitSec is 2
    if (peer == "silent") {
        QVERIFY2(elapsed >= 1500, qPrintable(QString::number(elapsed)));   // it did wait for an answer
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    }
}

// The program ends while a mail is under way: the mail is dropped at once, the transfer thread
// runs on to its own bound and must touch nothing the dispatch let go.
void TestAlerts::abandonedMailLeavesTheTransferSafe()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    connect(&silent, &QTcpServer::newConnection, this, [&] { held << silent.nextPendingConnection(); });
    m_dispatch->setMailPort(silent.serverPort());
    setSetting("SMTPMeno", "127.0.0.1");
    m_settings.mailTo = {"anna@example.test"};
    m_dispatch->raise(*m_worker, "10.0.0.7", "Request timed out");
    QTRY_COMPARE(held.size(), 1);   // the transfer is under way
    m_dispatch->abandonMail();
    QVERIFY(!m_dispatch->mailUnderWay());
    // The thread ends at its own bound (2 s); under the address sanitizer a touch of freed
    // memory ends the test here.
    QTRY_COMPARE_WITH_TIMEOUT(held.first()->state(), QAbstractSocket::UnconnectedState, 6000);
    qDeleteAll(std::exchange(held, {}));
    QTest::qWait(1000);   // the guard after the bound
    QVERIFY(m_worker->DisplayMemo().added().isEmpty());
    QCOMPARE(m_settled, 0);
    QCOMPARE(m_counted, QStringList());
    QElapsedTimer clock;
    clock.start();
    m_dispatch->raise(*m_worker, "10.0.0.7", "Request timed out");
    QVERIFY(waitSettled(1));
    QCOMPARE(m_counted, QStringList{"email failed"});
    QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
}

void TestAlerts::controlCharactersNeverReachTheWire()
{
    SmtpSink sink;
    QVERIFY(sink.start());
    m_dispatch->setMailPort(sink.port());
    setSetting("SMTPMeno", "127.0.0.1");
    m_settings.mailTo = {"good@example.test", "evil@example.test\r\nRCPT TO:<other@example.test>",
                         QStringLiteral("bell\a@example.test"), QStringLiteral("line\u2028sep@example.test")};

    m_dispatch->raise(*m_worker, "10.0.0.7\r\nBcc: spy@example.test", "Request\ttimed\x01out\n.");
    QVERIFY(waitSettled(1));
    QCOMPARE(m_counted, QStringList{"email sent"});
    const QList<QJsonObject> messages = sink.messages(1);
    QCOMPARE(messages.size(), 1);
    const QJsonObject mail = messages.first();
    QCOMPARE(strings(mail.value("rcpt")), QStringList{"good@example.test"});
    QCOMPARE(strings(mail.value("to")), QStringList{"good@example.test"});
    QVERIFY(header(mail, "Bcc").isEmpty());
    QCOMPARE(header(mail, "Subject"), QStringLiteral("IP: 10.0.0.7  Bcc: spy@example.test je nedostupna !!!"));
    QVERIFY(decoded(mail, "body").contains("\r\n10.0.0.7  Bcc: spy@example.test -  Request timed out .\r\n"));
    // Every line ends in CR LF; no other control character anywhere.
    const QByteArray raw = decoded(mail, "raw");
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const uchar c = uchar(raw[i]);
        if (c == '\r')
            QVERIFY(i + 1 < raw.size() && raw[i + 1] == '\n');
        else if (c == '\n')
            QVERIFY(i > 0 && raw[i - 1] == '\r');
        else
            QVERIFY2(c >= 32 && c != 127, qPrintable(QString::number(c)));
    }
}

void TestAlerts::senderWithControlsSendsNothing()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    m_dispatch->setMailPort(listener.serverPort());
    setSetting("SMTPMeno", "127.0.0.1");
    m_dispatch->setMailValues({QStringLiteral("monitor@example.test\r\nRCPT TO:<x@example.test>"), {2, {}}});
    m_settings.mailTo = {"anna@example.test"};
    m_dispatch->raise(*m_worker, "10.0.0.7", "Request timed out");
    QCOMPARE(m_counted, QStringList{"email failed"});
    QCOMPARE(m_rpt, QStringList{LongLine});   // nothing can go out: a failure, said at once
    QVERIFY(waitSettled(1));
    QVERIFY(!listener.waitForNewConnection(300));
}

void TestAlerts::channelsInOrder_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<bool>("warningWindows");
    QTest::addColumn<bool>("haveAlarmbox");
    QTest::addColumn<bool>("haveSound");
    QTest::addColumn<QString>("external");   // "", "present" or "missing"
    QTest::addColumn<QStringList>("events");
    const QString window = "start alarmbox [10.0.0.7][Request timed out]";
    const QString serviceWindow = QStringLiteral("start alarmbox [10.0.0.7][HTTP nedostupný !!!]");
    const QString ext = "start notify.sh []";
    QTest::newRow("ping, every channel") << false << true << true << true << "present"
                                         << QStringList{window, "sound warning.wav", ext};
    QTest::newRow("service, every channel")
        << true << true << true << true << "present" << QStringList{serviceWindow, "sound warning.wav", ext};
    QTest::newRow("warning windows off") << true << false << true << true << "present"
                                         << QStringList{"sound warning.wav", ext};
    QTest::newRow("no alarmbox beside") << false << true << false << true << "" << QStringList{"sound warning.wav"};
    QTest::newRow("no sound file") << false << true << true << false << "present" << QStringList{window, ext};
    QTest::newRow("external program missing")
        << false << true << true << true << "missing" << QStringList{window, "sound warning.wav"};
    QTest::newRow("nothing configured") << false << false << false << false << "" << QStringList{};
}

void TestAlerts::channelsInOrder()
{
    QFETCH(bool, service);
    QFETCH(bool, warningWindows);
    QFETCH(bool, haveAlarmbox);
    QFETCH(bool, haveSound);
    QFETCH(QString, external);
    QFETCH(QStringList, events);
    const auto touch = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    };
    if (haveAlarmbox)
        QVERIFY(touch(m_tmp->filePath("alarmbox")));
    if (haveSound)
        QVERIFY(touch(m_tmp->filePath("warning.wav")));
    if (!external.isEmpty()) {
        m_settings.external = m_tmp->filePath("programs/notify.sh");
        if (external == "present")
            QVERIFY(QDir().mkpath(m_tmp->filePath("programs")) && touch(m_settings.external));
    }
    m_settings.warning = warningWindows;

    if (service)
        m_dispatch->RaiseServiceAlert(*m_worker, "10.0.0.7", "HTTP");
    else
        m_dispatch->raise(*m_worker, "10.0.0.7", "Request timed out");
    QCOMPARE(m_events, events);
}

// No player (its module missing): the other channels go as ever, the sound is counted as failed
// each time and the reason is said once in the report box.
void TestAlerts::soundWithoutItsPlayerSaidOnce()
{
    QFile sound(m_tmp->filePath("warning.wav"));
    QVERIFY(sound.open(QIODevice::WriteOnly));
    m_settings.external = m_tmp->filePath("notify.sh");
    QFile external(m_settings.external);
    QVERIFY(external.open(QIODevice::WriteOnly));
    m_sound->missing = QStringLiteral("súčasť programu sentinex-sound.so sa nedá načítať (chýba)");

    m_dispatch->raise(*m_worker, "10.0.0.7", "Request timed out");
    m_dispatch->RaiseServiceAlert(*m_worker, "10.0.0.8", "HTTP");
    QCOMPARE(m_events, QStringList({"start notify.sh []", "start notify.sh []"}));
    QCOMPARE(m_rpt,
             QStringList{"Zvuk výstrahy sa nedá prehrať: súčasť programu sentinex-sound.so sa nedá načítať (chýba)."});
    QCOMPARE(m_counted.count("sound failed"), 2);
    QVERIFY(!m_counted.contains("sound started"));

    m_sound->missing.clear();   // a player after all: it plays, nothing more is said
    m_dispatch->raise(*m_worker, "10.0.0.7", "Request timed out");
    QCOMPARE(m_events.mid(2), QStringList({"sound warning.wav", "start notify.sh []"}));
    QCOMPARE(m_rpt.size(), 1);
}

void TestAlerts::addServer(ServerTable &table, const QString &ip, bool services)
{
    table.insert();
    const QString yes = services ? QStringLiteral("Y") : QStringLiteral("N");
    const QStringList fields{"IP", "STAV", "HTTP", "FTP", "SMTP", "POP"};
    const QStringList values{ip, "Y", yes, yes, yes, "N"};
    for (int i = 0; i < fields.size(); ++i)
        table.setValue(fields[i], values[i]);
    table.post();
}

void TestAlerts::failingServerRaisesFourOfEach_data()
{
    QTest::addColumn<bool>("warningWindows");
    QTest::newRow("warning windows on") << true;
    QTest::newRow("warning windows off") << false;
}

// A walk over a server that does not answer its ping and fails three services, with the real
// program starter: the stand-in programs record how they were started.
void TestAlerts::failingServerRaisesFourOfEach()
{
    QFETCH(bool, warningWindows);
    if (!g_isolated)
        QSKIP("no private network namespace here");
    if (!Ping().socketProblem().isEmpty())
        QSKIP("no ICMP socket here");
    QFile ignore("/proc/sys/net/ipv4/icmp_echo_ignore_all");
    if (!ignore.open(QIODevice::WriteOnly) || ignore.write("1") != 1)
        QSKIP("cannot make loopback ignore echo here");
    ignore.close();
    const auto answerAgain = qScopeGuard([] {
        QFile f("/proc/sys/net/ipv4/icmp_echo_ignore_all");
        if (f.open(QIODevice::WriteOnly))
            f.write("0");
    });

    SmtpSink sink;
    QVERIFY(sink.start());
    setSetting("SMTPMeno", "127.0.0.1");
    m_settings.mailTo = {"anna@example.test"};
    m_settings.warning = warningWindows;
    const QString windows = m_tmp->filePath("alarmbox.log");
    const QString programs = m_tmp->filePath("external.log");
    writeScript(m_tmp->filePath("alarmbox"), windows);
    writeScript(m_tmp->filePath("notify.sh"), programs);
    m_settings.external = m_tmp->filePath("notify.sh");
    QFile wav(m_tmp->filePath("warning.wav"));
    QVERIFY(wav.open(QIODevice::WriteOnly));
    wav.close();

    ServerTable table{CheckTable::layout()};
    openServerTable(table, m_tmp->path());
    addServer(table, "127.0.0.9", true);
    Monitor monitor(table, m_settings, nullptr, [] { return Pinned; });
    AlertDispatch alerts(m_settings, m_sound.get(), [] { return Pinned; });   // starts real programs
    alerts.setProgramFolder(m_tmp->path());
    alerts.setMailPort(sink.port());
    ScriptedChecks checks;   // every service fails
    checks.answers = [](const ServiceCheck &, const CheckRequest &) { return false; };
    monitor.walk().setAlerts(&alerts);
    monitor.walk().setMail(&alerts);
    monitor.walk().setServiceChecks(&checks);

    QSignalSpy ended(&monitor, &Monitor::walkEnded);
    monitor.start();
    QVERIFY(ended.count() > 0 || ended.wait(60000));

    const QList<QJsonObject> mails = sink.messages(4);
    QCOMPARE(mails.size(), 4);
    QStringList thirdLines;
    for (const QJsonObject &mail : mails)
        thirdLines << QString::fromUtf8(decoded(mail, "body").split('\r').value(2)).trimmed();
    QCOMPARE(thirdLines,
             QStringList({"127.0.0.9 -  Request timed out", QStringLiteral("127.0.0.9 -  HTTP nedostupná !!!"),
                          QStringLiteral("127.0.0.9 -  FTP nedostupná !!!"),
                          QStringLiteral("127.0.0.9 -  SMTP nedostupná !!!")}));
    QCOMPARE(m_events, QStringList(4, "sound warning.wav"));
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(programs).size(), 4, 10000);
    QCOMPARE(fileLines(programs), QStringList(4, "0||"));   // no arguments
    if (warningWindows) {
        QTRY_COMPARE_WITH_TIMEOUT(fileLines(windows).size(), 4, 10000);
        QStringList started = fileLines(windows);
        started.sort();   // started detached: they may record in any order
        QCOMPARE(started,
                 QStringList({QStringLiteral("2|127.0.0.9|FTP nedostupný !!!"),
                              QStringLiteral("2|127.0.0.9|HTTP nedostupný !!!"), "2|127.0.0.9|Request timed out",
                              QStringLiteral("2|127.0.0.9|SMTP nedostupný !!!")}));
    } else {
        QTest::qWait(300);
        QVERIFY(!QFile::exists(windows));
    }
    table.close();
}

// Without any ICMP socket the echo never leaves the machine: the failure line says why, and no
// alert is raised for the server. Runs in a child without the raw-socket capability and with
// echo sockets forbidden to every group of this network namespace.
void TestAlerts::noSocketNamesLocalCauseAndRaisesNoAlert()
{
    if (qEnvironmentVariableIsSet(NoSocketMark)) {
        Ping probe;
        QVERIFY2(!probe.socketProblem().isEmpty(), "the child still has an ICMP socket");
        ServerTable table{CheckTable::layout()};
        openServerTable(table, m_tmp->path());
        addServer(table, "127.0.0.9", false);
        Monitor monitor(table, m_settings, nullptr, [] { return Pinned; });
        QStringList rpt;
        connect(&monitor, &Monitor::reportLine, this, [&](const QString &line) { rpt << line; });
        monitor.walk().setAlerts(m_dispatch.get());
        monitor.walk().setMail(m_dispatch.get());
        QFile(m_tmp->filePath("alarmbox")).open(QIODevice::WriteOnly);
        QFile(m_tmp->filePath("warning.wav")).open(QIODevice::WriteOnly);
        QSignalSpy ended(&monitor, &Monitor::walkEnded);
        monitor.start();
        QVERIFY(ended.count() > 0 || ended.wait(30000));
        const QString cause = probe.socketProblem().section('\n', 0, 0);
        QVERIFY(cause.contains(QStringLiteral("ICMP socket")));
        QCOMPARE(rpt.last(), "Adresa nedostupná: (127.0.0.9) : " + cause);
        QVERIFY2(m_events.isEmpty(), qPrintable(m_events.join('\n')));   // no window, no sound
        table.close();
        return;
    }
    if (!g_isolated)
        QSKIP("no private network namespace here");
    QFile range("/proc/sys/net/ipv4/ping_group_range");
    if (!range.open(QIODevice::ReadOnly))
        QSKIP("cannot read the echo socket groups here");
    const QByteArray before = range.readAll().simplified().replace('\t', ' ');
    range.close();
    if (!range.open(QIODevice::WriteOnly) || range.write("1 0") != 3)
        QSKIP("cannot forbid echo sockets here");
    range.close();
    const auto restore = qScopeGuard([before] {
        QFile f("/proc/sys/net/ipv4/ping_group_range");
        if (f.open(QIODevice::WriteOnly))
            f.write(before);
    });
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(NoSocketMark, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"),
                {"--inh-caps=-net_raw", "--bounding-set=-net_raw", QCoreApplication::applicationFilePath(),
                 "noSocketNamesLocalCauseAndRaisesNoAlert"});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    if (child.exitCode() != 0 && output.startsWith("setpriv:"))
        QSKIP("cannot drop the raw-socket capability here");
    QVERIFY2(child.exitCode() == 0 && output.contains("PASS   : TestAlerts::noSocketNamesLocalCauseAndRaisesNoAlert"),
             output.constData());
}

// Out of file descriptors, a check fails whatever the server does: its line names the local
// cause, not the server, and nothing is alerted.
void TestAlerts::outOfDescriptorsBlamesNoServer()
{
    QTcpServer closed;   // a port that refuses: the check would fail at once all the same
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    QFile(m_tmp->filePath("alarmbox")).open(QIODevice::WriteOnly);
    FtpServerWalk walk(m_tmp->path(), m_settings, m_dispatch.get(), port);
    {
        DescriptorFill fill(6);   // a socket still opens, a few more do not
        QVERIFY(fill.full());
        QVERIFY(walk.run());
    }
    const QStringList &rpt = walk.rpt;
    QVERIFY2(
        rpt.contains(QStringLiteral("FTP - nedá sa skontrolovať: monitoru došli popisovače súborov (najviac 1024)")),
        qPrintable(rpt.join('\n')));
    QVERIFY(!rpt.contains(QStringLiteral("FTP - nie je odpoved !!!")));
    QVERIFY2(m_events.isEmpty(), qPrintable(m_events.join('\n')));   // no window, no sound
}

// Out of file descriptors the alert window and the external program cannot start: each is said
// with why, and counted as failed.
void TestAlerts::outOfDescriptorsChannelsAreSaid()
{
    const QString windows = m_tmp->filePath("alarmbox.log");
    const QString programs = m_tmp->filePath("external.log");
    writeScript(m_tmp->filePath("alarmbox"), windows);
    writeScript(m_tmp->filePath("notify.sh"), programs);
    m_settings.external = m_tmp->filePath("notify.sh");
    AlertDispatch alerts(m_settings, m_sound.get(), [] { return Pinned; });   // starts real programs
    alerts.setProgramFolder(m_tmp->path());
    alerts.setAlertCounter(
        [this](const QString &channel, const QString &outcome) { m_counted << channel + ' ' + outcome; });
    {
        DescriptorFill fill(2);   // a pipe, not the two a start needs
        QVERIFY(fill.full());
        alerts.RaiseServiceAlert(*m_worker, "127.0.0.1", "FTP");
    }
    const QString cause = QStringLiteral("monitoru došli popisovače súborov (najviac 1024)");
    QCOMPARE(m_rpt,
             QStringList({AlertDispatch::windowNotStartedNotice().arg(cause),
                          AlertDispatch::programNotStartedNotice().arg(m_settings.external, cause)}));
    QVERIFY(m_counted.contains("window failed") && m_counted.contains("program failed"));
    QVERIFY(!m_counted.contains("window started") && !m_counted.contains("program started"));
    QTest::qWait(200);
    QVERIFY(!QFile::exists(windows) && !QFile::exists(programs));
}

namespace {

// The desktop's side as the dispatch sees it: what it was asked to show.
struct RecordingDesktop : DesktopNotices
{
    QStringList summaries;
    QString problem() override { return {}; }
    void show(const QString &, const QString &, const QString &summary, const QString &, bool, bool, Refused) override
    {
        summaries << summary;
    }
    void close(const QString &) override {}
};

}   // namespace

void TestAlerts::noticeNamesTheEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("summary");
    QTest::newRow("an address typed") << "127.0.1.2"
                                      << "Server IP: 127.0.1.2";
    QTest::newRow("a name typed") << "expired.test"
                                  << "Server: expired.test (127.0.1.2)";
}

// A desktop notice names the server as the user typed it, and the address checked beside it.
void TestAlerts::noticeNamesTheEntry()
{
    QFETCH(QString, entry);
    QFETCH(QString, summary);
    RecordingDesktop desktop;
    m_dispatch->setDesktopNotices(&desktop);
    m_dispatch->setDesktopOptions(false, true);
    m_dispatch->setSubject(entry, "HTTPS");
    m_dispatch->RaiseServiceAlert(*m_worker, "127.0.1.2", "HTTPS");
    QCOMPARE(desktop.summaries, QStringList{summary});
}

// A real FTP check that fails, raising its alert through the real dispatch: the alert window
// and the external program start for real (tiny scripts that record how they were started),
// the sound goes to its seam, the e-mail to a real mail server. The program starts and the
// sound are recorded as they happen, the e-mail as the mail server receives it.
void TestAlerts::failedCheckRaisesEveryChannelInOrder()
{
    SmtpSink sink;
    QVERIFY(sink.start());
    sink.onMessage([this](const QJsonObject &mail) { m_events << "mail to " + strings(mail.value("rcpt")).join(','); });
    m_dispatch->setMailPort(sink.port());
    setSetting("SMTPMeno", "127.0.0.1");
    m_settings.mailTo = {"anna@example.test"};
    m_settings.warning = true;
    const QString windows = m_tmp->filePath("alarmbox.log");
    const QString programs = m_tmp->filePath("external.log");
    writeScript(m_tmp->filePath("alarmbox"), windows);
    writeScript(m_tmp->filePath("notify.sh"), programs);
    m_settings.external = m_tmp->filePath("notify.sh");
    QFile wav(m_tmp->filePath("warning.wav"));
    QVERIFY(wav.open(QIODevice::WriteOnly));
    wav.close();
    m_dispatch->setProcessStarter([this](const QString &program, const QStringList &arguments) {
        m_events << "start " + QFileInfo(program).fileName() + " [" + arguments.join("][") + "]";
        QVERIFY(QProcess::startDetached(program, arguments));
    });

    ScriptedPeer ftp;
    ftp.greeting = "220 ready\r\n";
    ftp.replies = {"530 Login incorrect\r\n"};
    FtpServerWalk walk(m_tmp->path(), m_settings, m_dispatch.get(), ftp.port());
    QVERIFY(walk.run());
    const QStringList &rpt = walk.rpt;

    QCOMPARE(rpt.mid(rpt.size() - 3),
             QStringList({"++++++++++FTP++++++++++", "FTP - pripojenie OK", "FTP - nie je odpoved !!!"}));
    QCOMPARE(m_events,
             QStringList({QStringLiteral("start alarmbox [127.0.0.1][FTP nedostupný !!!]"), "sound warning.wav",
                          "start notify.sh []", "mail to anna@example.test"}));
    const QList<QJsonObject> mails = sink.messages(1);
    QCOMPARE(mails.size(), 1);
    QCOMPARE(header(mails.first(), "Subject"), QStringLiteral("IP: 127.0.0.1 je nedostupna !!!"));
    QCOMPARE(QString::fromUtf8(decoded(mails.first(), "body").split('\r').value(2)).trimmed(),
             QStringLiteral("127.0.0.1 -  FTP nedostupná !!!"));
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(windows), QStringList{QStringLiteral("2|127.0.0.1|FTP nedostupný !!!")}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(programs), QStringList{"0||"}, 10000);
}

// Empty lines in the recipients file are nobody: no empty RCPT, no empty name in To.
void TestAlerts::blankRecipientsAreNobody()
{
    SmtpSink sink;
    QVERIFY(sink.start());
    m_dispatch->setMailPort(sink.port());
    setSetting("SMTPMeno", "127.0.0.1");
    const QString file = m_tmp->filePath("sentimail.txt");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("\r\nanna@example.test\r\n\r\n   \r\nbeta@example.test\r\n\t\r\n\r\n");
    out.close();
    m_settings.mailTo = RecipientsFile::load(file);
    QVERIFY(m_settings.mailTo.contains(QString()));   // the file does give empty lines

    m_dispatch->RaiseServiceAlert(*m_worker, "10.0.0.7", "POP");
    QVERIFY(waitSettled(1));
    QVERIFY(m_worker->DisplayMemo().added().isEmpty());   // sent: no line
    const QList<QJsonObject> messages = sink.messages(1);
    QCOMPARE(messages.size(), 1);
    const QJsonObject mail = messages.first();
    QCOMPARE(strings(mail.value("rcpt")), QStringList({"anna@example.test", "beta@example.test"}));
    QCOMPARE(header(mail, "To"), QStringLiteral("anna@example.test, beta@example.test"));
    // The field as it went over the wire: one name a line, no empty one between.
    const QByteArray raw = decoded(mail, "raw");
    const qsizetype from = raw.indexOf("\r\nTo: ") + 2;
    QCOMPARE(raw.mid(from, raw.indexOf("\r\nSubject: ", from) - from),
             QByteArray("To: anna@example.test,\r\n beta@example.test"));
}

// A mail server name of nothing but blanks is a mistake in the settings: no mail, and the
// report box says so once in the run, not at every alert; the report file stays clean.
void TestAlerts::blankMailServerToldOnce()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    m_dispatch->setMailPort(listener.serverPort());
    setSetting("SMTPMeno", "   ");
    m_settings.mailTo = {"anna@example.test"};

    m_dispatch->raise(*m_worker, "10.0.0.7", "Request timed out");
    m_dispatch->RaiseServiceAlert(*m_worker, "10.0.0.7", "HTTP");
    m_dispatch->RaiseServiceAlert(*m_worker, "10.0.0.7", "FTP");
    QVERIFY(waitSettled(3));
    QVERIFY(!listener.waitForNewConnection(300));
    QCOMPARE(m_rpt, QStringList{m_settings.mailServer().notice});
    QVERIFY(m_rpt.first().contains(QStringLiteral("SMTPMeno")));
    QVERIFY(m_worker->DisplayMemo().added().isEmpty());
}

// A bound far beyond its range is brought to its highest value: mail still goes out (it once
// overflowed and failed at once), and the report box says once what was done.
void TestAlerts::mailWaitOutOfRangeIsClamped()
{
    SmtpSink sink;
    QVERIFY(sink.start());
    m_dispatch->setMailPort(sink.port());
    setSetting("SMTPMeno", "127.0.0.1");
    setSetting("MailWaitSec", "3000000");
    m_dispatch->setMailValues(StoredSnapshot::alertMail());
    m_settings.mailTo = {"anna@example.test"};

    m_dispatch->raise(*m_worker, "10.0.0.7", "Request timed out");
    m_dispatch->RaiseServiceAlert(*m_worker, "10.0.0.7", "HTTP");
    QCOMPARE(sink.messages(2).size(), 2);
    QVERIFY(waitSettled(2));
    QCOMPARE(m_rpt,
             QStringList{QStringLiteral("Nastavenie MailWaitSec = 3000000 je mimo rozsahu 1 až 3600, platí 3600 s.")});
    QVERIFY(m_worker->DisplayMemo().added().isEmpty());
}

void TestAlerts::quitDuringMailWritesNoLine_data()
{
    QTest::addColumn<bool>("service");
    QTest::newRow("ping alert") << false;
    QTest::newRow("service alert") << true;
}

// The program ends while the mail waits on a server that never answers: the dispatch goes with
// the engine, the mail has no outcome, so no "not sent" line, neither in the report nor in the
// report box, even after the mail's bound has passed.
void TestAlerts::quitDuringMailWritesNoLine()
{
    QFETCH(bool, service);
    QTcpServer silent;   // accepts, never says a word
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    m_dispatch->setMailPort(silent.serverPort());
    setSetting("SMTPMeno", "127.0.0.1");
    m_settings.mailTo = {"anna@example.test"};
    if (service)
        m_dispatch->RaiseServiceAlert(*m_worker, "10.0.0.7", "FTP");
    else
        m_dispatch->raise(*m_worker, "10.0.0.7", "Request timed out");
    QTRY_VERIFY(silent.hasPendingConnections());   // the mail is under way
    m_dispatch.reset();
    QTest::qWait(3000);   // MailWaitSec 2, and the guard after it
    QVERIFY(m_worker->DisplayMemo().added().isEmpty());
    QVERIFY2(m_rpt.isEmpty(), qPrintable(m_rpt.join('\n')));
    QCOMPARE(m_settled, 0);
}

void TestAlerts::alertCallRunsNoEventLoop_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("lines");   // the report box, in this order
    const QString recovery = AlertDispatch::recoveryLine("PING", 180);
    QTest::newRow("ping") << "ping" << QStringList{LongLine};
    QTest::newRow("service") << "service" << QStringList{ShortLine};
    QTest::newRow("recovery") << "recovery" << QStringList{recovery, ShortLine};
}

// The alert call holds no event loop while its mail waits on a server that never answers: an
// event posted before the call runs only after the call has returned, and the failure line
// follows the mail's end.
void TestAlerts::alertCallRunsNoEventLoop()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, lines);
    QTcpServer silent;   // accepts, never says a word
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    m_dispatch->setMailPort(silent.serverPort());
    setSetting("SMTPMeno", "127.0.0.1");
    m_settings.mailTo = {"anna@example.test"};
    QStringList order;
    QMetaObject::invokeMethod(
        this, [&order] { order << "posted"; }, Qt::QueuedConnection);
    if (kind == "ping")
        m_dispatch->raise(*m_worker, "10.0.0.7", "Request timed out");
    else if (kind == "service")
        m_dispatch->RaiseServiceAlert(*m_worker, "10.0.0.7", "FTP");
    else
        m_dispatch->raiseRecovery(*m_worker, "10.0.0.7", "PING", 180);
    order << "returned";
    QTRY_COMPARE_WITH_TIMEOUT(m_rpt, lines, 10000);
    QCOMPARE(order, QStringList({"returned", "posted"}));
    QVERIFY(silent.hasPendingConnections());   // the mail did reach the server
}

void TestAlerts::mailWithALoginOverTls_data()
{
    QTest::addColumn<QStringList>("server");   // the mail server's options (smtp_sink.py)
    QTest::addColumn<QString>("tls");   // SMTPTls
    QTest::addColumn<QString>("password");   // kept for the login "anna"
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("exposed");   // the password's file readable by others
    QTest::addColumn<QString>("reason");   // the line after the failure line; empty: none
    const QStringList login{"--login", "anna:tajné heslo"};
    using Failure = SmtpTransfer::Outcome::Failure;
    const QString refused = AlertDispatch::mailFailureReason(Failure::Login, "anna");
    QTest::newRow("STARTTLS required, a login (587)") << QStringList{"--starttls"} + login << "R"
                                                      << "tajné heslo" << true << false << "";
    QTest::newRow("SMTPS, a login (465)") << QStringList{"--implicit"} + login << "I"
                                          << "tajné heslo" << true << false << "";
    QTest::newRow("STARTTLS required, wrong password") << QStringList{"--starttls"} + login << "R"
                                                       << "zlé" << false << false << refused;
    QTest::newRow("SMTPS, wrong password") << QStringList{"--implicit"} + login << "I"
                                           << "zlé" << false << false << refused;
    QTest::newRow("STARTTLS when offered: no login sent") << QStringList{"--starttls"} + login << "O"
                                                          << "tajné heslo" << false << false << "";
    QTest::newRow("STARTTLS required, no login asked") << QStringList{"--starttls"} << "R"
                                                       << "" << true << false << "";
    // Not used: no login with an empty password either, so the server refuses the mail, not a login.
    QTest::newRow("STARTTLS required, password readable by others") << QStringList{"--starttls"} + login << "R"
                                                                    << "tajné heslo" << false << true << "";
    QTest::newRow("STARTTLS required, none offered")
        << login << "R"
        << "tajné heslo" << false << false << AlertDispatch::mailFailureReason(Failure::Tls, "anna");
}

// The mail server of a mail provider: TLS and a login required. A failed login is the failure
// line of any failed send; a login is never offered where TLS is only tried.
void TestAlerts::mailWithALoginOverTls()
{
    QFETCH(QStringList, server);
    QFETCH(QString, tls);
    QFETCH(QString, password);
    QFETCH(bool, sent);
    QFETCH(bool, exposed);
    QFETCH(QString, reason);
    QProcess maker;
    maker.start(QStringLiteral("/usr/bin/python3"), {SENTINEX_TEST_SOURCE_DIR "/tls_peers.py", "certs", m_tmp->path()});
    QVERIFY(maker.waitForFinished(60000));
    if (maker.exitCode() != 0)
        QSKIP("python3-cryptography does not run here (scripts/install-deps.sh installs it)");
    SmtpSink sink;
    const bool tlsServer = server.contains("--starttls") || server.contains("--implicit");
    QVERIFY(sink.start(
        (tlsServer ? QStringList{"--tls", m_tmp->filePath("good.pem"), m_tmp->filePath("good.key")} : QStringList())
        + server));
    m_dispatch->setMailPort(sink.port());
    m_dispatch->setMailAuthorities(m_tmp->filePath("ca.pem"));
    setSetting("SMTPMeno", "127.0.0.1");
    setSetting("SMTPTls", tls);
    if (!password.isEmpty()) {
        setSetting("SMTPUser", "anna");
        QCOMPARE(MailPassword::write(password), QString());
        if (exposed)
            QVERIFY(QFile::setPermissions(MailPassword::path(),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther));
    }
    AlertMailValues values = StoredSnapshot::alertMail();
    // A login goes only with a password that may be used, and only where TLS is required.
    QCOMPARE(values.access.logsIn(), !password.isEmpty() && !exposed && tls != "O");
    values.wait = {5, {}};
    m_dispatch->setMailValues(values);
    m_settings.mailTo = {"anna@example.test"};

    m_dispatch->RaiseServiceAlert(*m_worker, "10.0.0.7", "FTP");
    QVERIFY(waitSettled(1));
    const QList<QJsonObject> messages = sink.messages(1, sent ? 10000 : 500);
    QCOMPARE(messages.size(), sent ? 1 : 0);
    QCOMPARE(m_counted.last(), sent ? QStringLiteral("email sent") : QStringLiteral("email failed"));
    if (sent) {
        QCOMPARE(messages.first().value("login").toString(), password.isEmpty() ? QString() : QStringLiteral("anna"));
        QVERIFY(messages.first().value("tls").toBool());
        QVERIFY(m_rpt.isEmpty());
    } else if (reason.isEmpty()) {
        QCOMPARE(m_rpt.last(), ShortLine);
    } else {
        QCOMPARE(m_rpt.mid(m_rpt.size() - 2), QStringList({ShortLine, reason}));
    }
    // A login kept for a connection that may stay plain is said, once, and not used.
    const QString unused = QStringLiteral("Prihlásenie k poštovému serveru (SMTPUser) sa použije len so šifrovaním");
    QCOMPARE(m_rpt.filter(unused).size(), tls == "O" ? 1 : 0);
}

int main(int argc, char **argv)
{
    g_isolated = enterPrivateNetwork(argc, argv, IsolatedMark);
    // Local time away from UTC, so that the mail's date must carry its offset.
    qputenv("TZ", "Europe/Bratislava");
    tzset();
    QCoreApplication app(argc, argv);
    TestAlerts test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_alerts.moc"
