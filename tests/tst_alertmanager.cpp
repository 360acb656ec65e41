/*
 * Each test feeds an AlertmanagerChannel with firing() and answered(), ends a walk, and waits for
 * the channel's counter callback to report an outcome. It then judges the result from outside:
 * from the alerts read back over HTTP, from the lines caught from the report sink, or from what a
 * scripted peer saw. One server process is shared by the whole run and keeps its alerts between
 * tests, so each test has its own monitor name and server address. The channels take their time
 * from a member of the test class, which lets a test move the clock without waiting.
 */
#include "monitor/alerts/alertmanagerchannel.h"
#include "monitor/reports/reportsink.h"
#include "tests/servicepeers.h"
#include "tests/support/filebytes.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

// The Alertmanager channel against a real Alertmanager (Debian's prometheus-alertmanager) on a
// loopback port, with the inhibit snippet the package ships.
namespace {

const QString Binary = QStringLiteral("/usr/bin/prometheus-alertmanager");

// Gives every request one answer: the head, then as many bytes of body as bodySize says,
// written as fast as the peer takes them. Counts the requests and the body bytes that went out.
class ScriptedHttp : public QObject
{
public:
    // Listens on a port picked by the system, so url() is valid as soon as the constructor
    // returns. One newConnection signal may stand for several waiting peers, hence the loop until
    // nextPendingConnection() gives null.
    ScriptedHttp(const QByteArray &head, qint64 bodySize) : m_head(head), m_bodySize(bodySize)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *peer = m_server.nextPendingConnection())
                serve(peer);
        });
    }
    // With no login the address carries no user info, which is the form the report line is
    // compared with.
    QUrl url(const QString &login = {}) const
    {
        QUrl url(QStringLiteral("http://127.0.0.1"));
        url.setPort(m_server.serverPort());
        url.setUserInfo(login);
        return url;
    }
    int requests = 0;
    qint64 bodyWritten = 0;

private:
    // The request head may arrive in pieces, so bytes are gathered until the blank line and one
    // request is counted then. The buffer is shared with the lambda because it has to outlive this
    // call.
    void serve(QTcpSocket *peer)
    {
        auto asked = std::make_shared<QByteArray>();
        connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QTcpSocket::readyRead, this, [this, peer, asked] {
            *asked += peer->readAll();
            const qsizetype headEnd = asked->indexOf("\r\n\r\n");
            if (headEnd < 0 || asked->isEmpty())
                return;
            ++requests;
            // Starting empty again lets a later request on the same connection be counted and
            // answered too.
            asked->clear();
            peer->write(m_head);
            writeMore(peer);
        });
        // This signal keeps the body going: each time queued bytes have left, the next chunk is
        // tried.
        connect(peer, &QTcpSocket::bytesWritten, this, [this, peer] { writeMore(peer); });
    }
    // Queues a chunk once the previous one has drained, so bodyWritten follows the pace at which
    // the peer reads, apart from one chunk and the system's socket buffers. Called right after the
    // head was queued, it returns at once, and the bytesWritten signal starts the body. With a
    // bodySize of 0 it writes nothing.
    void writeMore(QTcpSocket *peer)
    {
        const QByteArray chunk(256 * 1024, 'x');
        if (peer->bytesToWrite() > 0 || bodyWritten >= m_bodySize || peer->state() != QAbstractSocket::ConnectedState)
            return;
        // The last chunk is cut to what remains, so the body does not run past bodySize.
        const qint64 n = qMin<qint64>(chunk.size(), m_bodySize - bodyWritten);
        bodyWritten += peer->write(chunk.constData(), n);
    }

    QTcpServer m_server;
    QByteArray m_head;
    qint64 m_bodySize;
};

}   // namespace

class TestAlertmanager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void firingStaysAndResolves();
    void twoMonitorsStayTwo();
    void serviceInhibitedWhileThePingIsDown();
    void deadAlertmanagerIsSaidAndBounded();
    void answersTakenWithCare_data();
    void answersTakenWithCare();

private:
    QJsonArray alerts();   // GET /api/v2/alerts
    QJsonObject alertOf(const QString &monitor, const QString &check);
    bool walkEnds(AlertmanagerChannel &channel, int requests = 1);

    // Holds the server's configuration and storage. Declared before the process, so it is
    // destroyed after it.
    QTemporaryDir m_dir;
    QProcess m_alertmanager;
    QUrl m_url;
    // The channels' lambdas read this at each call, so assigning it moves the time of a channel
    // that already exists.
    QDateTime m_now;
    std::unique_ptr<ReportSink> m_sink;
    QStringList m_rpt;
    // Outcomes in the order they came, "sent" or "failed". walkEnds() waits for this list to grow.
    QStringList m_counted;
};

void TestAlertmanager::initTestCase()
{
    // A skip here skips every test of the class, since they share the server started below.
    if (!QFile::exists(Binary))
        QSKIP("prometheus-alertmanager is not installed (scripts/install-deps.sh installs it)");
    QFile config(m_dir.filePath("alertmanager.yml"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The receiver has no integration configured, so no notification leaves the machine. The tests
    // look at the alerts' state, not at deliveries.
    config.write("route:\n  receiver: nobody\n  group_wait: 1h\nreceivers:\n  - name: nobody\n");
    // The snippet continues the same YAML document after the receivers, so it must begin with a
    // top-level key of its own.
    config.write(fileBytes(SENTINEX_TEST_SOURCE_DIR "/../packaging/examples/alertmanager-inhibit.yml"));
    // Closing flushes the text to disk before the server is started and reads it.
    config.close();
    const quint16 port = freePort();
    m_url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    m_alertmanager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_alertmanager.start(Binary,
                         {"--config.file=" + config.fileName(), "--storage.path=" + m_dir.filePath("data"),
                          QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port),
                          "--cluster.listen-address=", "--log.level=warn"});
    QVERIFY(m_alertmanager.waitForStarted(10000));
    QNetworkAccessManager network;
    // A started process need not be listening yet. The lambda runs again on each try with a new
    // request, so a refused connection just leads to another attempt until the 20 seconds are
    // over.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QNetworkReply *reply = network.get(QNetworkRequest(m_url.resolved(QUrl("/-/ready"))));
            QTest::qWaitFor([reply] { return reply->isFinished(); }, 2000);
            // Deletion waits for the event loop, so reading error() on the next line is still
            // valid.
            reply->deleteLater();
            return reply->error() == QNetworkReply::NoError;
        }(),
        20000);
}

// After a skip the process was not started, and both calls return without effect.
void TestAlertmanager::cleanupTestCase()
{
    m_alertmanager.terminate();
    m_alertmanager.waitForFinished(5000);
}

void TestAlertmanager::init()
{
    m_now = QDateTime::currentDateTime();
    m_rpt.clear();
    m_counted.clear();
    // Replacing the sink destroys the previous one and its connection, so m_rpt receives lines
    // from the current test's sink.
    m_sink = std::make_unique<ReportSink>();
    connect(m_sink.get(), &ReportSink::reportLine, this, [this](const QString &line) { m_rpt << line; });
}

// Blocks until the reply ends or 5 seconds pass. A failed request or a body that is not a JSON
// array gives an empty array, so the caller cannot tell it from a server without alerts.
QJsonArray TestAlertmanager::alerts()
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(m_url.resolved(QUrl("/api/v2/alerts"))));
    QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000);
    reply->deleteLater();
    return QJsonDocument::fromJson(reply->readAll()).array();
}

// Fetches the list anew on each call and returns the first match, or an empty object. The check
// label is matched in lower case: a check fired as "PING" is looked up as "ping".
QJsonObject TestAlertmanager::alertOf(const QString &monitor, const QString &check)
{
    for (const QJsonValue &alert : alerts()) {
        const QJsonObject labels = alert["labels"].toObject();
        if (labels["monitor"].toString() == monitor && labels["check"].toString() == check)
            return alert.toObject();
    }
    return {};
}

// Returns true once at least the given number of new outcomes has arrived. Extra ones do not make
// it fail, so tests that care compare m_counted themselves.
bool TestAlertmanager::walkEnds(AlertmanagerChannel &channel, int requests)
{
    // Taken before walkEnded(), so an outcome reported during that call would count as well.
    const qsizetype before = m_counted.size();
    channel.walkEnded(*m_sink);
    return QTest::qWaitFor([&] { return m_counted.size() >= before + requests; }, 15000);
}

// An alert stays firing three intervals ahead, not Alertmanager's five minutes, is sent again at
// the next walk ten minutes on, and ends when its check answers. The first walk is put ten
// minutes back, so that the second and the answer come at Alertmanager's own time.
void TestAlertmanager::firingStaysAndResolves()
{
    m_now = QDateTime::currentDateTime().addSecs(-600);
    AlertmanagerChannel channel([this] { return m_now; });
    channel.setCounter([this](const QString &outcome) { m_counted << outcome; });
    channel.setTarget({m_url, "mon-a", 600, 5000});
    channel.firing("10.0.0.7", "PING", "Request timed out", m_now);
    QVERIFY(walkEnds(channel));
    QCOMPARE(m_counted, QStringList{"sent"});
    QJsonObject alert = alertOf("mon-a", "ping");
    QVERIFY2(!alert.isEmpty(), QJsonDocument(alerts()).toJson().constData());
    const QJsonObject labels = alert["labels"].toObject();
    QCOMPARE(labels["alertname"].toString(), "SentinexServerDown");
    QCOMPARE(labels["server"].toString(), "10.0.0.7");
    QCOMPARE(labels["severity"].toString(), "critical");
    QCOMPARE(alert["annotations"].toObject()["summary"].toString(), "Request timed out");
    QCOMPARE(alert["status"].toObject()["state"].toString(), "active");
    // Seconds from the real present to the alert's end, negative once it has passed. The server's
    // clock is the real one, so m_now is not used here.
    const auto endsIn = [](const QJsonObject &a) {
        return QDateTime::currentDateTimeUtc().secsTo(QDateTime::fromString(a["endsAt"].toString(), Qt::ISODateWithMs));
    };
    QVERIFY2(endsIn(alert) > 1100, qPrintable(alert["endsAt"].toString()));   // 3 x 600 s from 600 s ago, not 300 s

    m_now = QDateTime::currentDateTime();   // the next walk
    QVERIFY(walkEnds(channel));
    alert = alertOf("mon-a", "ping");
    // The end must have moved: 3 x 600 s from now is about 1800 s, while the end set by the first
    // walk would leave about 1200 s.
    QVERIFY2(endsIn(alert) > 1700, qPrintable(alert["endsAt"].toString()));
    QCOMPARE(alert["status"].toObject()["state"].toString(), "active");

    m_now = QDateTime::currentDateTime();
    channel.answered("10.0.0.7", "PING");
    QVERIFY(walkEnds(channel));
    alert = alertOf("mon-a", "ping");
    // The server may have dropped the ended alert or may still list it with an end that is not in
    // the future. Both count as resolved.
    QVERIFY2(alert.isEmpty() || endsIn(alert) <= 0, QJsonDocument(alert).toJson().constData());
    QCOMPARE(channel.payload(m_now), QByteArray("[]"));   // sent once, then forgotten
    QVERIFY(m_rpt.isEmpty());
}

// The same server seen down by two monitors: two alerts, told apart by "monitor".
void TestAlertmanager::twoMonitorsStayTwo()
{
    // Server, check and text are the same for both channels, leaving the monitor name as the
    // difference. They share one counter list, so their walks are ended and waited for one after
    // the other.
    AlertmanagerChannel first([this] { return m_now; }), second([this] { return m_now; });
    for (AlertmanagerChannel *channel : {&first, &second})
        channel->setCounter([this](const QString &outcome) { m_counted << outcome; });
    first.setTarget({m_url, "mon-b1", 600, 5000});
    second.setTarget({m_url, "mon-b2", 600, 5000});
    first.firing("10.0.0.8", "HTTP", "HTTP nedostupná !!!", m_now);
    second.firing("10.0.0.8", "HTTP", "HTTP nedostupná !!!", m_now);
    QVERIFY(walkEnds(first));
    QVERIFY(walkEnds(second));
    QVERIFY(!alertOf("mon-b1", "http").isEmpty());
    QVERIFY(!alertOf("mon-b2", "http").isEmpty());
}

// With the shipped snippet: a service alert of a server whose ping is down is inhibited by it.
void TestAlertmanager::serviceInhibitedWhileThePingIsDown()
{
    AlertmanagerChannel channel([this] { return m_now; });
    channel.setCounter([this](const QString &outcome) { m_counted << outcome; });
    channel.setTarget({m_url, "mon-c", 600, 5000});
    channel.firing("10.0.0.9", "PING", "Request timed out", m_now);
    channel.firing("10.0.0.9", "FTP", "FTP nedostupná !!!", m_now);
    QVERIFY(walkEnds(channel));
    // Polled because the inhibition may show some time after the alert is accepted. While the
    // alert is missing, the chained lookups yield an empty array and the wait goes on.
    QTRY_VERIFY_WITH_TIMEOUT(!alertOf("mon-c", "ftp")["status"].toObject()["inhibitedBy"].toArray().isEmpty(), 10000);
    QCOMPARE(alertOf("mon-c", "ftp")["labels"].toObject()["alertname"].toString(), "SentinexServiceDown");
    // The inhibition must work one way: the ping alert stays uninhibited.
    QVERIFY(alertOf("mon-c", "ping")["status"].toObject()["inhibitedBy"].toArray().isEmpty());
}

// Nobody at the address: one request, its failure in the report box, within the bound.
void TestAlertmanager::deadAlertmanagerIsSaidAndBounded()
{
    AlertmanagerChannel channel([this] { return m_now; });
    channel.setCounter([this](const QString &outcome) { m_counted << outcome; });
    const QUrl nobody(QStringLiteral("http://127.0.0.1:%1").arg(freePort()));
    channel.setTarget({nobody, "mon-d", 600, 1000});
    channel.firing("10.0.0.10", "PING", "Request timed out", m_now);
    channel.firing("10.0.0.10", "HTTP", "HTTP nedostupná !!!", m_now);
    QVERIFY(walkEnds(channel));
    // Two alerts are firing but a single outcome is counted, so one walk sends them together and
    // reports one failure line.
    QCOMPARE(m_counted, QStringList{"failed"});
    QCOMPARE(m_rpt.size(), 1);
    // Just the beginning is compared, as the rest is the network error's own text.
    QVERIFY2(m_rpt.first().startsWith("Alertmanager " + nobody.toString() + "/api/v2/alerts upozornenia neprijal: "),
             qPrintable(m_rpt.first()));
}

void TestAlertmanager::answersTakenWithCare_data()
{
    QTest::addColumn<QByteArray>("head");   // "%1": the port of a second peer
    QTest::addColumn<qint64>("bodySize");
    QTest::addColumn<QString>("failure");   // empty: sent
    const qint64 endless = 64LL * 1024 * 1024;
    QTest::newRow("server error, a login in the address")
        << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n") << qint64(0)
        << QStringLiteral("HTTP 500 Internal Server Error");
    // The port of the second peer is known when the test runs, so the placeholder is filled in
    // there.
    QTest::newRow("redirect elsewhere") << QByteArray(
        "HTTP/1.1 307 Temporary Redirect\r\nLocation: http://127.0.0.1:%1/api/v2/alerts\r\nContent-Length: 0\r\n\r\n")
                                        << qint64(0) << QStringLiteral("HTTP 307 Temporary Redirect");
    // The announced length equals bodySize, 64 MiB, so the peer has that much to give if the
    // channel keeps reading.
    QTest::newRow("an answer without end")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: ") + QByteArray::number(endless) + "\r\n\r\n"
        << endless << QString();
}

// What comes back is read for its status only: a redirect is not followed, an answer is read no
// further than a few buffers' worth, and the line names no password of the address.
void TestAlertmanager::answersTakenWithCare()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, bodySize);
    QFETCH(QString, failure);
    // It would answer 200, so a followed redirect would show twice: in this peer's request count
    // and as "sent" instead of "failed".
    ScriptedHttp elsewhere("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 0);
    // Must come before the peer is built, which keeps its own copy of the head. Rows without the
    // placeholder pass through unchanged.
    head.replace("%1", QByteArray::number(elsewhere.url().port()));
    ScriptedHttp peer(head, bodySize);
    AlertmanagerChannel channel([this] { return m_now; });
    channel.setCounter([this](const QString &outcome) { m_counted << outcome; });
    channel.setTarget({peer.url(QStringLiteral("admin:s3cret")), "mon-e", 600, 10000});
    channel.firing("10.0.0.11", "PING", "Request timed out", m_now);
    QVERIFY(walkEnds(channel));

    QVERIFY2(peer.requests == 1, qPrintable(m_rpt.join('|')));
    QCOMPARE(elsewhere.requests, 0);
    QCOMPARE(m_counted, QStringList(failure.isEmpty() ? "sent" : "failed"));
    if (failure.isEmpty()) {
        QVERIFY(m_rpt.isEmpty());
        // A quarter of 64 MiB is 16 MiB, which leaves room for socket buffers filled on the way
        // while still showing that reading stopped early.
        QVERIFY2(peer.bodyWritten < bodySize / 4, qPrintable(QString::number(peer.bodyWritten)));
        return;
    }
    // The expected address is built without the login, so the comparison fails if the user name or
    // password reaches the line.
    QCOMPARE(m_rpt,
             QStringList("Alertmanager " + peer.url().toString() + "/api/v2/alerts upozornenia neprijal: " + failure));
}

// Runs on a QCoreApplication: the event loop is needed for sockets and timers, a display is not.
QTEST_GUILESS_MAIN(TestAlertmanager)
#include "tst_alertmanager.moc"
