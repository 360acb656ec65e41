/*
 * Walks a small table of servers with a Monitor and reads the outcome back over HTTP as a scraper
 * would; other tests feed the registry, the address parser and the service directly. Results go
 * from the Monitor to the MetricsRegistry that watches it, and from the registry's snapshot
 * through MetricsEndpoint::exposition into text. init builds table, monitor, registry and endpoint
 * in that order, and cleanup takes them down in reverse, since each works on the one before. The
 * addresses need the private network that main() enters; without it initTestCase skips the run.
 */
#include "common/settingsstore.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/echo/ping.h"
#include "monitor/engine/monitor.h"
#include "monitor/metrics/listenaddress.h"
#include "monitor/metrics/metricsendpoint.h"
#include "monitor/metrics/metricsregistry.h"
#include "monitor/metrics/metricsserver.h"
#include "monitor/metrics/metricsservice.h"
#include "tests/privatenetwork.h"
#include "tests/support/fakesettings.h"
#include "tests/support/recordingalert.h"
#include "tests/support/servertables.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

// The walk pings real addresses: main() runs the test in a private network namespace of its
// own, where 192.0.2.7 is routed into loopback and never answers, and 198.51.100.7 sits on an
// attached network where nobody answers ARP, as a switched-off machine on the LAN.
static bool g_isolated = false;
static const char *const IsolatedMark = "SENTINEX_METRICS_NETNS";

namespace {

const QString Answering = QStringLiteral("127.0.0.1");
// Both this address and the next lie in ranges reserved for documentation, so they belong to no
// real host.
const QString Silent = QStringLiteral("192.0.2.7");
const QString SwitchedOff = QStringLiteral("198.51.100.7");

// Listening on port 0 lets the system choose a free port. The probe closes on return, so the
// number is not held for the caller, who should use it soon; 0 means that none was to be had.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// One exchange on a fresh connection: what came back until the server closed, and how long it took.
struct Exchange
{
    QByteArray reply;
    qint64 closedAfterMs = -1;   // -1: still open after the wait
};

// Blocks in the socket's own waits and runs no event loop, so a server in the same process has to
// answer from another thread. It returns when the peer closes or when waitMs is over, with
// whatever was read until then.
Exchange exchange(quint16 port, const QByteArray &request, int waitMs = 8000,
                  const QHostAddress &host = QHostAddress(QHostAddress::LocalHost))
{
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(2000))
        return {};
    QElapsedTimer clock;
    clock.start();
    socket.write(request);
    Exchange result;
    while (clock.elapsed() < waitMs) {
        // Running into the 100 ms is no failure: the result is ignored, and the loop looks at the
        // state and the clock again. The bytes queued by write() go out during this wait.
        socket.waitForReadyRead(100);
        result.reply += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState) {
            // The last bytes can arrive together with the close, after the readAll above. They are
            // fetched once more before the loop ends, or the end of a reply could be lost.
            result.reply += socket.readAll();
            result.closedAfterMs = clock.elapsed();
            break;
        }
    }
    return result;
}

QByteArray body(const QByteArray &reply)
{
    // The body starts behind the first empty line, 4 bytes after its position. An empty reply
    // gives an empty body: indexOf returns -1, and nothing stands from offset 3 on.
    // prometheusScrapesUpAndDown relies on that while its server is still starting.
    return reply.mid(reply.indexOf("\r\n\r\n") + 4);
}

}   // namespace

class TestMetrics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void promtoolFindsNoProblemAfterAWalk();
    void prometheusScrapesUpAndDown();
    void otherRequestsAreAnsweredOrDroppedInTime_data();
    void otherRequestsAreAnsweredOrDroppedInTime();
    void walkGoesOnWhileAClientSendsNothing();
    void idleClientsDelayNoScrape();
    void oldestClientGivesWayBeyondTheBound();
    void listenAddressIsAnAddress_data();
    void listenAddressIsAnAddress();
    void portInUseIsReported();
    void failuresInRowCountUntilAnAnswer();
    void switchedOffServerIsDown();
    void certificateExpiryOnlyForChecksOverTls();
    void muteEndOnlyOnceAlertsWereMuted();
    void ipv6ServersAreLabelledAsWritten();
    void startSaysWhatTheUserMustKnow_data();
    void startSaysWhatTheUserMustKnow();

private:
    bool runWalk();

    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<ServerTable> m_table;
    // Handed to the Monitor by init, which first points root at a report folder inside the new
    // temporary folder.
    FakeSettings m_settings;
    std::unique_ptr<Monitor> m_monitor;
    std::unique_ptr<MetricsRegistry> m_registry;
    std::unique_ptr<MetricsEndpoint> m_endpoint;
    // Lives as long as the test object, because XDG_CONFIG_HOME names this folder from
    // initTestCase on; m_tmp is replaced for each test and would not do.
    QTemporaryDir m_config;
    // Set once in initTestCase. When false, switchedOffServerIsDown is skipped and the other tests
    // still run.
    bool m_switchedOffLan = false;
};

void TestMetrics::initTestCase()
{
    // A QSKIP in initTestCase skips the whole class, which is wanted here, as init puts the silent
    // server into the table of each test.
    if (!g_isolated)
        QSKIP("no private network namespace here: the silent server cannot be made");
    // Echoes to it leave through loopback and are dropped on the way in: not ours, nothing forwards.
    if (std::system("ip route add 192.0.2.0/24 dev lo") != 0)
        QSKIP("cannot route a silent network here");
    m_switchedOffLan = attachSwitchedOffNetwork("198.51.100.1/24");
    // The store of this test program, never the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // The system may refuse this process an ICMP socket. Walks could not ping then, so the run is
    // skipped with the reason rather than failed.
    Ping probe;
    if (!probe.socketProblem().isEmpty())
        QSKIP(qPrintable("no ICMP socket: " + probe.socketProblem()));
}

void TestMetrics::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    m_table = std::make_unique<ServerTable>(CheckTable::layout());
    openServerTable(*m_table, m_tmp->path());
    // The order of the records is the order of the walk's report lines: switchedOffServerIsDown
    // expects the answering server first, the silent one second and its own record third.
    for (const QString &ip : {Answering, Silent}) {
        m_table->insert();
        m_table->setValue("IP", ip);
        m_table->setValue("STAV", "Y");
        m_table->post();
    }
    m_settings.root = m_tmp->path() + "/reports";
    m_monitor = std::make_unique<Monitor>(*m_table, m_settings);
    m_registry = std::make_unique<MetricsRegistry>();
    m_registry->watch(*m_monitor);
    m_endpoint = std::make_unique<MetricsEndpoint>(*m_registry);
    // Port 0 lets the system pick one, so test runs side by side do not collide. Tests ask port()
    // for the number.
    const QString problem = m_endpoint->start(QHostAddress(QHostAddress::LocalHost), 0);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(m_endpoint->port() != 0);
}

void TestMetrics::cleanup()
{
    m_endpoint.reset();
    m_registry.reset();
    m_monitor.reset();
    m_table.reset();
}

// True once a walk has ended, false after 30 seconds without an end. The event loop turns while it
// waits, which walkGoesOnWhileAClientSendsNothing measures.
bool TestMetrics::runWalk()
{
    QSignalSpy ended(m_monitor.get(), &Monitor::walkEnded);
    m_monitor->start();
    // wait() reports signals that come after it is called, so a walk that ended inside start() is
    // recognised by the count.
    return ended.count() > 0 || ended.wait(30000);
}

void TestMetrics::promtoolFindsNoProblemAfterAWalk()
{
    if (QStandardPaths::findExecutable("promtool").isEmpty())
        QSKIP("promtool is missing (scripts/install-deps.sh installs prometheus)");
    QVERIFY(runWalk());
    const Exchange got = exchange(m_endpoint->port(), "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QVERIFY2(got.reply.startsWith("HTTP/1.1 200"), got.reply.constData());
    const QByteArray text = body(got.reply);
    QVERIFY(text.contains("sentinex_check_up{check=\"ping\",server=\"127.0.0.1\"} 1\n"));
    QVERIFY(text.contains("sentinex_check_up{check=\"ping\",server=\"192.0.2.7\"} 0\n"));
    // One walk has been made, so the silent server stands at one failure.
    QVERIFY(text.contains("sentinex_check_failures_in_row{check=\"ping\",server=\"192.0.2.7\"} 1\n"));
    QVERIFY(text.contains("sentinex_echo_round_trip_seconds{server=\"127.0.0.1\"} "));
    // Without an answer there must be no sample at all: a round trip of 0 would read as a very
    // fast answer.
    QVERIFY(!text.contains("sentinex_echo_round_trip_seconds{server=\"192.0.2.7\"}"));
    QVERIFY(text.contains("sentinex_walks_total 1\n"));

    QProcess promtool;
    promtool.start("promtool", {"check", "metrics"});
    QVERIFY(promtool.waitForStarted());
    promtool.write(text);
    // promtool reads its input to the end. Without closing the channel it would go on waiting, and
    // waitForFinished would run into its limit.
    promtool.closeWriteChannel();
    QVERIFY(promtool.waitForFinished(30000));
    const QByteArray said = promtool.readAllStandardOutput() + promtool.readAllStandardError();
    // Success alone is not enough: a remark printed along with exit code 0 fails the test too, and
    // its text is shown.
    QVERIFY2(promtool.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());
}

void TestMetrics::prometheusScrapesUpAndDown()
{
    if (QStandardPaths::findExecutable("prometheus").isEmpty())
        QSKIP("prometheus is missing (scripts/install-deps.sh installs it)");
    QVERIFY(runWalk());
    const quint16 webPort = freePort();
    QVERIFY(webPort != 0);
    QFile config(m_tmp->filePath("prometheus.yml"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // Scraping once a second brings the first samples soon after the server is up. %1 takes the
    // port that the system gave the endpoint.
    config.write(QStringLiteral("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                "scrape_configs:\n  - job_name: sentinex\n    static_configs:\n"
                                "      - targets: ['127.0.0.1:%1']\n")
                     .arg(m_endpoint->port())
                     .toUtf8());
    config.close();
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start("prometheus",
                 {"--config.file=" + config.fileName(), "--storage.tsdb.path=" + m_tmp->filePath("data"),
                  QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(webPort)});
    QVERIFY(server.waitForStarted());
    // Runs on the way out, also after a failed check, so no server is left behind. It is asked to
    // end first, killed if it has not done so within 10 seconds, and waited for.
    const auto stopServer = qScopeGuard([&server] {
        server.terminate();
        if (!server.waitForFinished(10000))
            server.kill();
        server.waitForFinished(5000);
    });

    QMap<QString, QString> upByServer;
    QElapsedTimer clock;
    clock.start();
    // The server has to start and scrape before it knows both entries, so it is asked again about
    // twice a second, for a minute at most. Queries that come too early find no connection or an
    // empty result and add nothing to the map.
    while (upByServer.size() < 2 && clock.elapsed() < 60000) {
        QTest::qWait(500);
        const Exchange got = exchange(webPort,
                                      "GET /api/v1/query?query=sentinex_check_up HTTP/1.1\r\nHost: x\r\n"
                                      "Connection: close\r\n\r\n",
                                      3000);
        const QJsonArray result =
            QJsonDocument::fromJson(body(got.reply)).object()["data"].toObject()["result"].toArray();
        // A sample in the answer has its labels under "metric" and a pair under "value": the time
        // and the figure, the latter as a string. Hence index 1, toString() and the comparison
        // with "1" and "0" below.
        for (const QJsonValue &sample : result) {
            const QJsonObject labels = sample.toObject()["metric"].toObject();
            upByServer[labels["server"].toString()] = sample.toObject()["value"].toArray()[1].toString();
        }
    }
    QVERIFY2(upByServer.size() == 2, server.readAll().right(2000).constData());
    QCOMPARE(upByServer.value(Answering), "1");
    QCOMPARE(upByServer.value(Silent), "0");
}

void TestMetrics::otherRequestsAreAnsweredOrDroppedInTime_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");   // empty: dropped without an answer

    // Makes a complete request with a Host field and no Connection field, so the server has to
    // close by itself after answering.
    const auto get = [](const char *target) { return "GET " + QByteArray(target) + " HTTP/1.1\r\nHost: x\r\n\r\n"; };
    QTest::newRow("the scrape") << get("/metrics") << QByteArray("HTTP/1.1 200");
    // Version 1.0 passes without a Host field; the row "HTTP/1.1 without Host" shows that version
    // 1.1 does not.
    QTest::newRow("the scrape, HTTP/1.0") << QByteArray("GET /metrics HTTP/1.0\r\n\r\n") << QByteArray("HTTP/1.1 200");
    QTest::newRow("the scrape, bare line feeds")
        << QByteArray("GET /metrics HTTP/1.1\nHost: x\n\n") << QByteArray("HTTP/1.1 200");
    QTest::newRow("another path") << get("/") << QByteArray("HTTP/1.1 404");
    // The path as sent: nothing is decoded or normalised into /metrics.
    for (const char *path : {"//metrics", "/./metrics", "/x/../metrics", "/%6detrics", "/metrics%00", "/metrics/",
                             "/metrics?x=1", "/METRICS", "http://x/metrics"})
        QTest::newRow(path) << get(path) << QByteArray("HTTP/1.1 404");
    // HTTP methods are case-sensitive, so "get" is another method than GET and is answered like
    // POST and HEAD below.
    QTest::newRow("get in lower case") << QByteArray("get /metrics HTTP/1.1\r\nHost: x\r\n\r\n")
                                       << QByteArray("HTTP/1.1 404");
    QTest::newRow("a GET with a body") << QByteArray("GET /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nab")
                                       << QByteArray("HTTP/1.1 400");
    QTest::newRow("a GET with a chunked body")
        << QByteArray("GET /metrics HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n")
        << QByteArray("HTTP/1.1 400");
    // The body is announced but not sent. The header alone must lead to the 400, for a server that
    // waited for the chunks would close by its time-out.
    QTest::newRow("a chunked GET that stops")
        << QByteArray("GET /metrics HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n")
        << QByteArray("HTTP/1.1 400");
    // Both requests go out in one write. What follows the first empty line is treated like a body,
    // so neither request is served.
    QTest::newRow("a second request behind") << get("/metrics") + get("/") << QByteArray("HTTP/1.1 400");
    QTest::newRow("HTTP/1.1 without Host") << QByteArray("GET /metrics HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 400");
    QTest::newRow("another version") << QByteArray("GET /metrics HTTP/2.0\r\nHost: x\r\n\r\n")
                                     << QByteArray("HTTP/1.1 400");
    QTest::newRow("two blanks") << QByteArray("GET  /metrics HTTP/1.1\r\nHost: x\r\n\r\n")
                                << QByteArray("HTTP/1.1 400");
    // A line that starts with a blank continues the field above it in old HTTP, so readers may
    // disagree on whether this is a Transfer-Encoding or a part of Host. The request is refused as
    // a whole.
    QTest::newRow("a folded field") << QByteArray(
        "GET /metrics HTTP/1.1\r\nHost: x\r\n Transfer-Encoding: chunked\r\n\r\n")
                                    << QByteArray("HTTP/1.1 400");
    QTest::newRow("a neighbour of the path")
        << QByteArray("GET /metricsx HTTP/1.1\r\nHost: x\r\n\r\n") << QByteArray("HTTP/1.1 404");
    // The same two bytes of body that make a GET a 400 leave this one at 404: for another method
    // the body does not decide the answer.
    QTest::newRow("POST") << QByteArray("POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nab")
                          << QByteArray("HTTP/1.1 404");
    QTest::newRow("HEAD") << QByteArray("HEAD /metrics HTTP/1.1\r\nHost: x\r\n\r\n") << QByteArray("HTTP/1.1 404");
    // A field of 20 KiB is more than the server is willing to take, although the request is
    // complete and names the right path.
    QTest::newRow("huge") << "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(20 * 1024, 'a') + "\r\n\r\n"
                          << QByteArray();
    // This request and the next never reach the empty line that ends a header, so it is up to the
    // server to give up on them in time.
    QTest::newRow("sends half and stops") << QByteArray("GET /metrics HTTP/1.1\r\nHo") << QByteArray();
    QTest::newRow("sends nothing") << QByteArray() << QByteArray();
}

void TestMetrics::otherRequestsAreAnsweredOrDroppedInTime()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    const Exchange got = exchange(m_endpoint->port(), request);
    // exchange waits 8 seconds by default, so the close has to come within them in all rows,
    // including those where the client sends too little.
    QVERIFY2(got.closedAfterMs >= 0, "the connection is still open after 8 s");
    // A dropped request is judged by the missing 200 together with the close checked above.
    if (answer.isEmpty())
        QVERIFY2(!got.reply.contains(" 200 "), got.reply.left(200).constData());
    else
        QVERIFY2(got.reply.startsWith(answer), got.reply.left(200).constData());
    // The endpoint still serves.
    const Exchange after = exchange(m_endpoint->port(),
                                    "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QVERIFY2(after.reply.startsWith("HTTP/1.1 200"), after.reply.left(200).constData());
}

void TestMetrics::walkGoesOnWhileAClientSendsNothing()
{
    // Many clients that send nothing.
    QTcpSocket idle[20];
    for (QTcpSocket &socket : idle) {
        socket.connectToHost(QHostAddress::LocalHost, m_endpoint->port());
        QVERIFY(socket.waitForConnected(2000));
    }
    QElapsedTimer clock;
    clock.start();
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(50);
    QVERIFY(runWalk());
    QVERIFY(m_registry->snapshot().walks == 1);
    // The silent server costs the echo's wait; the event loop turned all along.
    QVERIFY2(ticks >= clock.elapsed() / 50 / 2,
             qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(clock.elapsed())));
}

// Twenty clients that connect and send nothing: a scrape is still answered while they are open,
// and each of them is closed after the time-out.
void TestMetrics::idleClientsDelayNoScrape()
{
    // Sockets can be neither copied nor moved, so the vector holds pointers to them.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, m_endpoint->port());
        QVERIFY(idle.back()->waitForConnected(2000));
    }
    QTest::qWait(200);   // all of them accepted
    const Exchange got = exchange(m_endpoint->port(), "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QVERIFY2(got.reply.startsWith("HTTP/1.1 200"), got.reply.left(200).constData());
    for (const auto &socket : idle)
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    for (const auto &socket : idle) {
        // The macro lets the event loop turn while it waits; without that the sockets would not
        // notice that the server has closed them.
        QTRY_VERIFY_WITH_TIMEOUT(socket->state() == QAbstractSocket::UnconnectedState, 15000);
        // The time-out closes the connection without a word, so nothing may be left to read.
        QVERIFY(socket->readAll().isEmpty());
    }
}

// The endpoint holds a bounded number of connections: one more drops the oldest, and a scrape
// still gets in.
void TestMetrics::oldestClientGivesWayBeyondTheBound()
{
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Fills the server exactly to its bound, so the scrape below is the one connection too many.
    for (int i = 0; i < MetricsServer::MaxConnections; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, m_endpoint->port());
        QVERIFY(idle.back()->waitForConnected(2000));
    }
    // Gives the event loop time to deliver a close, so a connection dropped too early would show
    // in the states checked next.
    QTest::qWait(200);
    for (const auto &socket : idle)
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    const Exchange got = exchange(m_endpoint->port(), "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QVERIFY2(got.reply.startsWith("HTTP/1.1 200"), got.reply.left(200).constData());
    QTRY_COMPARE_WITH_TIMEOUT(idle.front()->state(), QAbstractSocket::UnconnectedState, 3000);
    // Just the first connection, the oldest, gives way; the loop starts at 1, and those behind it
    // must still be open.
    for (std::size_t i = 1; i < idle.size(); ++i)
        QCOMPARE(idle[i]->state(), QAbstractSocket::ConnectedState);
}

void TestMetrics::listenAddressIsAnAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");   // empty: refused

    QTest::newRow("loopback") << "127.0.0.1"
                              << "127.0.0.1";
    // Blanks around the address are cut off before it is read.
    QTest::newRow("every IPv4 address") << " 0.0.0.0 "
                                        << "0.0.0.0";
    QTest::newRow("IPv6 loopback") << "::1"
                                   << "::1";
    QTest::newRow("IPv6 in brackets") << "[::1]"
                                      << "::1";
    QTest::newRow("every IPv6 address") << "::"
                                        << "::";
    // The result is compared in Qt's short form, in which the run of zeros becomes "::".
    QTest::newRow("IPv6 written out") << "fd00:0:0:0:0:0:0:5"
                                      << "fd00::5";
    // The one name that is accepted. It stands for the IPv4 loopback, without a look-up; other
    // names are refused, as in the row "a name".
    QTest::newRow("localhost") << "localhost"
                               << "127.0.0.1";
    QTest::newRow("localhost, other case") << "LocalHost"
                                           << "127.0.0.1";
    QTest::newRow("a part beyond 255") << "999.1.1.1"
                                       << "";
    QTest::newRow("256") << "10.0.0.256"
                         << "";
    QTest::newRow("three parts") << "127.0.1"
                                 << "";
    QTest::newRow("one number") << "2130706433"
                                << "";
    QTest::newRow("a leading zero") << "010.0.0.1"
                                    << "";
    QTest::newRow("hexadecimal") << "0x7f.0.0.1"
                                 << "";
    QTest::newRow("text behind") << "127.0.0.1 x"
                                 << "";
    QTest::newRow("a port in it") << "127.0.0.1:9464"
                                  << "";
    QTest::newRow("a name") << "monitor.example.org"
                            << "";
    QTest::newRow("not IPv6") << "::1::2"
                              << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestMetrics::listenAddressIsAnAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    const ListenAddress parsed = ListenAddress::parse(text);
    if (address.isEmpty()) {
        // A refusal is told twice, by the null address and by the problem text; on success the
        // problem is empty.
        QVERIFY(parsed.address.isNull());
        QVERIFY2(parsed.problem.contains(QStringLiteral("nie je adresa IPv4 ani IPv6")), qPrintable(parsed.problem));
    } else {
        QVERIFY2(parsed.problem.isEmpty(), qPrintable(parsed.problem));
        QCOMPARE(parsed.address.toString(), address);
    }
}

void TestMetrics::portInUseIsReported()
{
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    // A second endpoint on the same registry, started on a port that holder keeps taken.
    MetricsEndpoint second(*m_registry);
    const QString problem = second.start(QHostAddress(QHostAddress::LocalHost), holder.serverPort());
    QVERIFY(!problem.isEmpty());
    QVERIFY(!second.isListening());
    // After a failed start the port reads 0, not the number that was asked for.
    QCOMPARE(second.port(), quint16(0));
}

void TestMetrics::failuresInRowCountUntilAnAnswer()
{
    MetricsRegistry registry;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    // The values are the server, the check, whether it answered, the duration in milliseconds, the
    // echo's round trip in milliseconds or -1 without one, and the time of the check.
    registry.checkDone({"h", "http", false, 1500, -1, at});
    registry.checkDone({"h", "http", false, 250, -1, at.addSecs(60)});
    // Copied out, because the snapshot is a temporary that is gone after this statement. at()
    // throws when there is no entry for the pair of server and check.
    auto state = registry.snapshot().checks.at({"h", "http"});
    QCOMPARE(state.failuresInRow, quint64(2));
    // The figures are those of the latest check, in seconds: 250 ms become 0.25, and the time is
    // the start plus 60. The 1500 ms of the first check are gone, while the failures add up.
    QCOMPARE(state.durationSeconds, 0.25);
    QCOMPARE(state.lastTimestampSeconds, 1'800'000'060.0);
    registry.checkDone({"h", "http", true, 10, -1, at.addSecs(120)});
    state = registry.snapshot().checks.at({"h", "http"});
    QCOMPARE(state.failuresInRow, quint64(0));
    QVERIFY(state.up);
    registry.alertRaised("email", "failed");
    registry.alertRaised("email", "failed");
    // Two alerts with the same channel and outcome make one sample with the value 2, not two
    // samples.
    const std::string text = MetricsEndpoint::exposition(registry.snapshot());
    QVERIFY(text.find("sentinex_alerts_total{channel=\"email\",outcome=\"failed\"} 2\n") != std::string::npos);
    QVERIFY(text.find("# TYPE sentinex_alerts_total counter\n") != std::string::npos);
}

// A monitor that never muted its alerts gives the text it always gave; once muted, the end of
// the mute stands as a Unix time, and 0 after it (so a rule can compare it with time()).
void TestMetrics::muteEndOnlyOnceAlertsWereMuted()
{
    MetricsRegistry registry;
    QVERIFY(MetricsEndpoint::exposition(registry.snapshot()).find("muted") == std::string::npos);
    // One hour after 1'800'000'000, the time the other tests use as their start.
    registry.alertsMutedUntil(QDateTime::fromSecsSinceEpoch(1'800'003'600));
    std::string text = MetricsEndpoint::exposition(registry.snapshot());
    QVERIFY(text.find("# TYPE sentinex_alerts_muted_until_seconds gauge\n") != std::string::npos);
    // The line break in front ties the match to the start of a line, so the name inside the HELP
    // or TYPE lines does not count.
    QVERIFY(text.find("\nsentinex_alerts_muted_until_seconds 1800003600\n") != std::string::npos);
    // An empty date means that the mute is over. The sample stays and turns to 0; it does not
    // vanish again.
    registry.alertsMutedUntil({});
    text = MetricsEndpoint::exposition(registry.snapshot());
    QVERIFY(text.find("\nsentinex_alerts_muted_until_seconds 0\n") != std::string::npos);
    // Returns rather than skips, because the checks above have already been made and should count
    // as passed.
    if (QStandardPaths::findExecutable("promtool").isEmpty())
        return;
    QProcess promtool;
    promtool.start("promtool", {"check", "metrics"});
    QVERIFY(promtool.waitForStarted());
    promtool.write(QByteArray::fromStdString(text));
    promtool.closeWriteChannel();
    QVERIFY(promtool.waitForFinished(30000));
    const QByteArray said = promtool.readAllStandardOutput() + promtool.readAllStandardError();
    QVERIFY2(promtool.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());
}

// Plain checks give no expiry figure at all; one over TLS gives its own, which stays while the
// check fails and goes when it answers without TLS.
void TestMetrics::certificateExpiryOnlyForChecksOverTls()
{
    MetricsRegistry registry;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    // 864,000 seconds, that is ten days, after the checks. It is handed over as a last value that
    // plain checks leave out.
    const QDateTime expiry = QDateTime::fromSecsSinceEpoch(1'800'864'000);
    registry.checkDone({"h", "http", true, 10, -1, at});
    registry.checkDone({"h", "ping", true, 10, 3, at});
    QVERIFY(MetricsEndpoint::exposition(registry.snapshot()).find("certificate") == std::string::npos);
    registry.checkDone({"h", "smtp", true, 10, -1, at, expiry});
    // The same server fails a plain check. The expiry belongs to the pair of server and check, so
    // smtp's figure must not turn up under http.
    registry.checkDone({"h", "http", false, 10, -1, at});
    const std::string line = "sentinex_certificate_expiry_seconds{check=\"smtp\",server=\"h\"} 1800864000\n";
    std::string text = MetricsEndpoint::exposition(registry.snapshot());
    QVERIFY2(text.find(line) != std::string::npos, text.c_str());
    QVERIFY(text.find("# TYPE sentinex_certificate_expiry_seconds gauge\n") != std::string::npos);
    QVERIFY(text.find("check=\"http\",server=\"h\"} 1800864000") == std::string::npos);
    // A failed check brings no expiry, which says nothing about the certificate, so the last known
    // figure stays. An answer without one, as below, removes it.
    registry.checkDone({"h", "smtp", false, 10, -1, at.addSecs(60)});
    QVERIFY(MetricsEndpoint::exposition(registry.snapshot()).find(line) != std::string::npos);
    registry.checkDone({"h", "smtp", true, 10, -1, at.addSecs(120)});
    QVERIFY(MetricsEndpoint::exposition(registry.snapshot()).find("certificate") == std::string::npos);
}

// An IPv6 server is labelled with its entry as written, zone and all, as any other; the text stays
// valid for the scraper.
void TestMetrics::ipv6ServersAreLabelledAsWritten()
{
    MetricsRegistry registry;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    // The echo's 3 ms come out as 0.003 in the text, which counts in seconds.
    registry.checkDone({"2001:db8:6::2", "ping", true, 10, 3, at});
    // Label values in this format need escapes for the backslash, the quote and the line break;
    // colons and the percent sign of the zone stand as they are.
    registry.checkDone({"fe80::2%sx6a", "http", false, 10, -1, at});
    registry.checkDone({"six.test", "ping", true, 10, 2, at});
    const std::string text = MetricsEndpoint::exposition(registry.snapshot());
    for (const char *line : {"sentinex_check_up{check=\"ping\",server=\"2001:db8:6::2\"} 1\n",
                             "sentinex_echo_round_trip_seconds{server=\"2001:db8:6::2\"} 0.003\n",
                             "sentinex_check_up{check=\"http\",server=\"fe80::2%sx6a\"} 0\n",
                             "sentinex_check_up{check=\"ping\",server=\"six.test\"} 1\n"})
        QVERIFY2(text.find(line) != std::string::npos, text.c_str());
    if (QStandardPaths::findExecutable("promtool").isEmpty())
        return;
    QProcess promtool;
    promtool.start("promtool", {"check", "metrics"});
    QVERIFY(promtool.waitForStarted());
    promtool.write(text.c_str());
    promtool.closeWriteChannel();
    QVERIFY(promtool.waitForFinished(30000));
    const QByteArray said = promtool.readAllStandardOutput() + promtool.readAllStandardError();
    QVERIFY2(promtool.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());
}

// A switched-off server on the local network, a silent one and an answering one: the kernel's
// "host unreachable" about the first echo is no answer, just as the second's time-out is.
void TestMetrics::switchedOffServerIsDown()
{
    if (!m_switchedOffLan)
        QSKIP("cannot attach a local network here");
    // Added before the walk starts, behind the two records made in init, so it is the third server
    // pinged.
    m_table->insert();
    m_table->setValue("IP", SwitchedOff);
    m_table->setValue("STAV", "Y");
    m_table->post();
    RecordingAlert alert;
    m_monitor->walk().setAlerts(&alert);
    QStringList rpt;
    connect(m_monitor.get(), &Monitor::reportLine, this, [&rpt](const QString &line) { rpt << line; });

    QVERIFY(runWalk());
    // Picks the outcome lines, received or unreachable, out of the report; the three servers must
    // give one each.
    const QStringList outcomes = rpt.filter(QRegularExpression(QStringLiteral("^(Prijaté|Adresa nedostupná): ")));
    QCOMPARE(outcomes.size(), 3);
    // The line goes on with the measured time, so its beginning is compared and not the whole.
    QVERIFY2(outcomes.at(0).startsWith(QStringLiteral("Prijaté: 56 bytov z 127.0.0.1 za ")),
             qPrintable(outcomes.at(0)));
    QCOMPARE(outcomes.mid(1),
             QStringList({QStringLiteral("Adresa nedostupná: (192.0.2.7) : Request timed out"),
                          QStringLiteral("Adresa nedostupná: (198.51.100.7) : Destination host unreachable")}));
    // Alerts are expected for the two servers without an answer, with the reason that the report
    // gives, and none for the one that answered.
    QCOMPARE(alert.pings,
             QStringList({"192.0.2.7 | Request timed out", "198.51.100.7 | Destination host unreachable"}));

    const Exchange got = exchange(m_endpoint->port(), "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const QByteArray text = body(got.reply);
    for (const auto &[server, up] : {std::pair{Answering, 1}, {Silent, 0}, {SwitchedOff, 0}}) {
        const QByteArray sample =
            QStringLiteral("sentinex_check_up{check=\"ping\",server=\"%1\"} %2\n").arg(server).arg(up).toUtf8();
        QVERIFY2(text.contains(sample), text.constData());
        const QByteArray roundTrip =
            QStringLiteral("sentinex_echo_round_trip_seconds{server=\"%1\"}").arg(server).toUtf8();
        // Works both ways: a server that is up must have a round trip, one that is down must not.
        QCOMPARE(text.contains(roundTrip), up == 1);
    }
}

void TestMetrics::startSaysWhatTheUserMustKnow_data()
{
    QTest::addColumn<QString>("port");   // "busy": one that is taken
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("said");   // empty: nothing

    // An empty port becomes 0 in toInt(), and port 0 means off: no listening and no line, which is
    // no error.
    QTest::newRow("off by default") << QString() << QString() << false << QString();
    QTest::newRow("off") << "0"
                         << "0.0.0.0" << false << QString();
    QTest::newRow("loopback") << "free"
                              << "127.0.0.1" << true << QString();
    QTest::newRow("port in use") << "busy"
                                 << "127.0.0.1" << false << "sa nedá použiť";
    // Listening and a line go together here: the service starts, but says that it has no
    // authentication once it can be reached from outside this machine.
    QTest::newRow("every address") << "free"
                                   << "0.0.0.0" << true << "nemá autentifikáciu";
    QTest::newRow("IPv6 loopback") << "free"
                                   << "::1" << true << QString();
    // An IPv6 address stands in brackets in a URL, or its colons would run into the one before the
    // port.
    QTest::newRow("every IPv6 address") << "free"
                                        << "::" << true << "http://[::]:";
    QTest::newRow("localhost") << "free"
                               << "localhost" << true << QString();
    QTest::newRow("a part beyond 255") << "free"
                                       << "999.1.1.1" << false << "„999.1.1.1“ nie je adresa IPv4 ani IPv6";
    QTest::newRow("a name") << "free"
                            << "monitor.example.org" << false << "nie je adresa IPv4 ani IPv6";
}

void TestMetrics::startSaysWhatTheUserMustKnow()
{
    QFETCH(QString, port);
    QFETCH(QString, address);
    QFETCH(bool, listening);
    QFETCH(QString, said);

    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    // The words in the column become real numbers here, as free and taken ports are not known
    // before the test runs.
    if (port == "busy")
        port = QString::number(holder.serverPort());
    else if (port == "free")
        port = QString::number(freePort());

    // The endpoint made here, not loaded from the module (tst_headless runs that one).
    MetricsService service([](MetricsListener::Snapshots snapshots, QString &) {
        return std::make_unique<MetricsEndpoint>(std::move(snapshots));
    });
    QStringList lines;
    service.start(port.toInt(), address, [&lines](const QString &line) { lines << line; });
    QCOMPARE(service.isListening(), listening);
    if (said.isEmpty()) {
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join("\n")));
    } else {
        // One line in all, so a warning or a refusal is neither repeated nor followed by a second
        // one.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(said), qPrintable(lines.first()));
    }
    if (listening) {
        QCOMPARE(service.port(), port.toUShort());
        const bool ipv6 = address.contains(':');
        const Exchange got = exchange(port.toUShort(), "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                                      8000, QHostAddress(ipv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost));
        QVERIFY2(got.reply.startsWith("HTTP/1.1 200"), got.reply.left(200).constData());
    }
}

int main(int argc, char **argv)
{
    // Called ahead of the application object, before Qt has opened a socket or started a thread
    // outside the private network. A false result does not end the program; initTestCase turns it
    // into a skip.
    g_isolated = enterPrivateNetwork(argc, argv, IsolatedMark);
    QCoreApplication app(argc, argv);
    TestMetrics test;
    // QTEST_MAIN would do this itself. With a main() written by hand the macro has to be named, so
    // that QTest knows the source folder when it looks for test data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_metrics.moc"
