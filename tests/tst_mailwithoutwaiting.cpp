#include "common/settingsstore.h"
#include "monitor/alerts/alertdispatch.h"
#include "monitor/reports/reportlines.h"
#include "tests/smtpsink.h"
#include "tests/support/fakesettings.h"
#include "tests/support/testfolder.h"

#include <QtTest>

#include <QTcpServer>
#include <QTcpSocket>

// The alert e-mail is never waited for: the call returns before the mail server is even
// reached, the failure lines follow the mail's end, then settled; the mails go out one after
// another in the order of the alerts; a dead mail server is tried at every alert, or once until
// the caller forgets it when failed servers are skipped.

namespace {

const QDateTime Pinned(QDate(2026, 12, 13), QTime(22, 5, 7));
const QString ShortLine = QStringLiteral("Mail upozornenia nebol odoslany - nepodarilo sa spojit s SMTP serverom !!!");
const QString LongLine = QStringLiteral(
    "Mail upozornenia nebol odoslany - nepodarilo sa spojit s SMTP serverom, alebo adresa neexistuje !!!");

// A server's lines, each also noted in the shared order of events.
struct RecordedLines : ReportLines
{
    QStringList *events = nullptr;
    QStringList buffer;
    QStringList rpt;
    QString HostEdit() const override { return QStringLiteral("10.0.0.7"); }
    void appendToBuffer(const QString &line) override
    {
        buffer << line;
        *events << "buffer " + line;
    }
    void appendToRpt(const QString &line) override
    {
        rpt << line;
        *events << "rpt " + line;
    }
    void SaveReport() override {}
    bool hasUnsavedLines() const override { return !buffer.isEmpty(); }
};

// Accepts and never says a word; counts the connections and notes each in the events.
struct SilentPeer
{
    QTcpServer server;
    QList<QTcpSocket *> held;
    explicit SilentPeer(QStringList *events)
    {
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, events] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                held << socket;
                *events << QStringLiteral("connected");
            }
        });
    }
    ~SilentPeer() { qDeleteAll(held); }
    bool listen() { return server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return server.serverPort(); }
};

}   // namespace

class TestMailWithoutWaiting : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void callReturnsBeforeTheServerIsReached_data();
    void callReturnsBeforeTheServerIsReached();
    void sentMailWritesNoLine();
    void deadServerTriedOncePerWalk_data();
    void deadServerTriedOncePerWalk();
    void mailsGoOutInTheOrderOfTheAlerts();
    void settledFromTheEventLoopWithoutMail_data();
    void settledFromTheEventLoopWithoutMail();
    void abandonedMailTellsNothing();
    void skipTurnedOffTriesAgain();

private:
    // The mail server is the live settings'; the others are read from the store at a walk's start.
    void setSetting(const QString &ident, const QString &value)
    {
        if (ident == QLatin1String("SMTPMeno"))
            m_settings.mailServerText = value;
        else
            WriteSetting(value, setsSection(), ident);
    }
    void raise(const QString &kind);
    bool waitSettled(int count, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return m_settled >= count; }, ms);
    }

    std::unique_ptr<TestFolder> m_tmp;
    FakeSettings m_settings;
    QStringList m_events;
    QStringList m_counted;
    RecordedLines m_worker;
    std::unique_ptr<AlertDispatch> m_dispatch;
    int m_settled = 0;
};

void TestMailWithoutWaiting::init()
{
    m_tmp = std::make_unique<TestFolder>();
    QVERIFY(m_tmp->isValid());
    m_settings = FakeSettings();
    setSetting("SMTPMeno", "127.0.0.1");
    m_settings.mailTo = {"anna@example.test"};
    m_events.clear();
    m_counted.clear();
    m_worker = RecordedLines();
    m_worker.events = &m_events;
    m_settled = 0;
    m_dispatch = std::make_unique<AlertDispatch>(m_settings, nullptr, [] { return Pinned; });
    m_dispatch->setProgramFolder(m_tmp->path());   // no alarmbox there: the mail is the only channel
    m_dispatch->setAlertCounter(
        [this](const QString &channel, const QString &outcome) { m_counted << channel + ' ' + outcome; });
    AlertMailValues values;
    values.wait = {1, {}};
    m_dispatch->setMailValues(values);
    m_dispatch->setMailSettled([this] {
        ++m_settled;
        m_events << QStringLiteral("settled");
    });
}

void TestMailWithoutWaiting::cleanup()
{
    m_dispatch.reset();
}

void TestMailWithoutWaiting::raise(const QString &kind)
{
    if (kind == "ping")
        m_dispatch->raise(m_worker, "10.0.0.7", "Request timed out");
    else if (kind == "service")
        m_dispatch->RaiseServiceAlert(m_worker, "10.0.0.7", "FTP");
    else
        m_dispatch->raiseRecovery(m_worker, "10.0.0.7", "PING", 180);
}

void TestMailWithoutWaiting::callReturnsBeforeTheServerIsReached_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("failedLines");   // after the mail, in this order
    QTest::newRow("ping") << "ping" << QStringList{"buffer " + ShortLine, "rpt " + LongLine};
    QTest::newRow("service") << "service" << QStringList{"buffer " + ShortLine, "rpt " + ShortLine};
    QTest::newRow("recovery") << "recovery" << QStringList{"buffer " + ShortLine, "rpt " + ShortLine};
}

// No event runs inside the call: neither a timer already due nor the peer's accept. The lines
// come only when the mail has ended (curl's bound of 1 s), then settled.
void TestMailWithoutWaiting::callReturnsBeforeTheServerIsReached()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, failedLines);
    SilentPeer peer(&m_events);
    QVERIFY(peer.listen());
    m_dispatch->setMailPort(peer.port());
    QTimer::singleShot(0, this, [this] { m_events << QStringLiteral("tick"); });
    raise(kind);
    m_events << QStringLiteral("returned");
    QVERIFY(m_dispatch->mailUnderWay());

    QVERIFY(waitSettled(1));
    QVERIFY(!m_dispatch->mailUnderWay());
    // A recovery writes its own line at once; the rest follows the mail.
    if (kind == "recovery") {
        const QString line = AlertDispatch::recoveryLine("PING", 180);
        QCOMPARE(m_events.mid(0, 2), QStringList({"buffer " + line, "rpt " + line}));
        m_events.remove(0, 2);
    }
    QCOMPARE(m_events.takeFirst(), "returned");
    QVERIFY(m_events.removeOne("tick"));
    QCOMPARE(m_events, QStringList{"connected"} + failedLines + QStringList{"settled"});
    QCOMPARE(m_counted, QStringList{"email failed"});
    QTest::qWait(200);
    QCOMPARE(m_settled, 1);   // once
}

void TestMailWithoutWaiting::sentMailWritesNoLine()
{
    SmtpSink sink;
    QVERIFY(sink.start());
    m_dispatch->setMailPort(sink.port());
    bool arrivedInsideCall = false;
    bool inCall = true;
    sink.onMessage([&](const QJsonObject &) { arrivedInsideCall = inCall; });
    m_dispatch->RaiseServiceAlert(m_worker, "10.0.0.7", "FTP");
    inCall = false;
    QVERIFY(waitSettled(1));
    const QList<QJsonObject> messages = sink.messages(1);
    QCOMPARE(messages.size(), 1);
    QVERIFY(!arrivedInsideCall);
    QCOMPARE(
        QByteArray::fromBase64(messages.first().value("body").toString().toLatin1()).split('\n').value(2).trimmed(),
        QStringLiteral("10.0.0.7 -  FTP nedostupná !!!").toUtf8());
    QCOMPARE(m_events, QStringList{"settled"});
    QCOMPARE(m_counted, QStringList{"email sent"});
}

void TestMailWithoutWaiting::deadServerTriedOncePerWalk_data()
{
    QTest::addColumn<bool>("skip");
    QTest::newRow("skip off: every alert tries") << false;
    QTest::newRow("skip on: once per walk") << true;
}

// Skipping failed servers, a dead mail server costs one wait per walk: three alerts, one
// connection, three failures; forgotten at the next walk, it is tried again. Without it, each
// alert tries. Another port is another server.
void TestMailWithoutWaiting::deadServerTriedOncePerWalk()
{
    QFETCH(bool, skip);
    m_dispatch->setSkipFailedMailServers(skip);
    SilentPeer peer(&m_events);
    QVERIFY(peer.listen());
    m_dispatch->setMailPort(peer.port());
    for (int alert = 1; alert <= 3; ++alert) {
        m_dispatch->raise(m_worker, "10.0.0.7", "Request timed out");
        QVERIFY(m_dispatch->mailUnderWay());
        QCOMPARE(m_settled, alert - 1);
        // Known dead after the first: the lines are written inside the call.
        QCOMPARE(m_worker.rpt.size(), alert == 1 || !skip ? alert - 1 : alert);
        QVERIFY(waitSettled(alert));
    }
    const int tried = skip ? 1 : 3;
    QCOMPARE(peer.held.size(), tried);
    QCOMPARE(m_worker.buffer, QStringList(3, ShortLine));
    QCOMPARE(m_worker.rpt, QStringList(3, LongLine));
    QCOMPARE(m_counted, QStringList(3, "email failed"));

    m_dispatch->forgetFailedMailServers();
    m_dispatch->RaiseServiceAlert(m_worker, "10.0.0.7", "FTP");
    QVERIFY(waitSettled(4));
    QCOMPARE(peer.held.size(), tried + 1);
    QCOMPARE(m_worker.rpt.last(), ShortLine);

    SilentPeer other(&m_events);
    QVERIFY(other.listen());
    m_dispatch->setMailPort(other.port());
    m_dispatch->RaiseServiceAlert(m_worker, "10.0.0.7", "FTP");
    QVERIFY(waitSettled(5));
    QCOMPARE(other.held.size(), 1);
    QCOMPARE(peer.held.size(), tried + 1);
}

// Alerts in a row to a server that never answers: the second mail leaves only when the first
// has ended, and a third that fails at once (no recipient usable) waits its turn too, so the
// lines of an alert never come before those of an earlier one.
void TestMailWithoutWaiting::mailsGoOutInTheOrderOfTheAlerts()
{
    SilentPeer peer(&m_events);
    QVERIFY(peer.listen());
    m_dispatch->setMailPort(peer.port());
    m_dispatch->raise(m_worker, "10.0.0.7", "Request timed out");
    m_dispatch->RaiseServiceAlert(m_worker, "10.0.0.7", "FTP");
    m_settings.mailTo = {"anna@example.test\r\nRCPT TO:<x@y>"};
    m_dispatch->raiseRecovery(m_worker, "10.0.0.7", "PING", 180);
    m_events << QStringLiteral("returned");
    QVERIFY(waitSettled(3));
    const QString recovery = AlertDispatch::recoveryLine("PING", 180);
    QCOMPARE(m_events,
             QStringList({"buffer " + recovery, "rpt " + recovery, "returned", "connected", "buffer " + ShortLine,
                          "rpt " + LongLine, "settled", "connected", "buffer " + ShortLine, "rpt " + ShortLine,
                          "settled", "buffer " + ShortLine, "rpt " + ShortLine, "settled"}));
    QCOMPARE(m_counted, QStringList(3, "email failed"));
    QVERIFY(!m_dispatch->mailUnderWay());
}

void TestMailWithoutWaiting::settledFromTheEventLoopWithoutMail_data()
{
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<QString>("mailServer");
    QTest::addColumn<QStringList>("lines");   // written inside the call
    QTest::addColumn<QStringList>("counted");
    QTest::newRow("no recipients") << QStringList{" "} << "127.0.0.1" << QStringList{} << QStringList{};
    QTest::newRow("blank mail server")
        << QStringList{"anna@example.test"} << "   "
        << QStringList{"rpt Nastavenie SMTPMeno obsahuje len medzery: e-mail upozornenia sa neposiela."}
        << QStringList{};
    QTest::newRow("no recipient usable on the wire")
        << QStringList{"anna@example.test\r\nRCPT TO:<x@y>"} << "127.0.0.1"
        << QStringList{"buffer " + ShortLine, "rpt " + LongLine} << QStringList{"email failed"};
}

// Every alert gets its one settled, never from inside the call: the caller can always continue there.
void TestMailWithoutWaiting::settledFromTheEventLoopWithoutMail()
{
    QFETCH(QStringList, recipients);
    QFETCH(QString, mailServer);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, counted);
    m_settings.mailTo = recipients;
    setSetting("SMTPMeno", mailServer);
    m_dispatch->raise(m_worker, "10.0.0.7", "Request timed out");
    QCOMPARE(m_settled, 0);
    QVERIFY(m_dispatch->mailUnderWay());
    QCOMPARE(m_events, lines);
    QVERIFY(waitSettled(1));
    QVERIFY(!m_dispatch->mailUnderWay());
    QCOMPARE(m_events, lines + QStringList{"settled"});
    QCOMPARE(m_counted, counted);
}

// The program quits with a mail under way: after the mail's bound has long passed, still no
// line and no settled.
void TestMailWithoutWaiting::abandonedMailTellsNothing()
{
    SilentPeer peer(&m_events);
    QVERIFY(peer.listen());
    m_dispatch->setMailPort(peer.port());
    m_dispatch->raise(m_worker, "10.0.0.7", "Request timed out");
    QTRY_COMPARE(peer.held.size(), 1);   // the mail is on the wire
    m_dispatch->abandonMail();
    QVERIFY(!m_dispatch->mailUnderWay());
    QTest::qWait(2500);   // MailWaitSec 1, and the guard after it
    QCOMPARE(m_events, QStringList{"connected"});
    QCOMPARE(m_settled, 0);
    QVERIFY(m_counted.isEmpty());
}

// Turned off, skipping forgets the servers that failed while it was on: the next alert tries
// again, after the call has returned.
void TestMailWithoutWaiting::skipTurnedOffTriesAgain()
{
    m_dispatch->setSkipFailedMailServers(true);
    SilentPeer peer(&m_events);
    QVERIFY(peer.listen());
    m_dispatch->setMailPort(peer.port());
    m_dispatch->RaiseServiceAlert(m_worker, "10.0.0.7", "FTP");
    QVERIFY(waitSettled(1));
    m_dispatch->setSkipFailedMailServers(false);
    m_events.clear();
    m_dispatch->RaiseServiceAlert(m_worker, "10.0.0.7", "FTP");
    m_events << QStringLiteral("returned");
    QVERIFY(m_dispatch->mailUnderWay());
    QVERIFY(waitSettled(2));
    QCOMPARE(m_events, QStringList({"returned", "connected", "buffer " + ShortLine, "rpt " + ShortLine, "settled"}));
    QVERIFY(!m_dispatch->mailUnderWay());
    QCOMPARE(peer.held.size(), 2);
}

QTEST_GUILESS_MAIN(TestMailWithoutWaiting)
#include "tst_mailwithoutwaiting.moc"
