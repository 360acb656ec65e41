/*
 * Runs two checks made up for these tests, one a request and answer over TCP and one a datagram
 * query, against small peers on loopback that live in the test's own thread and so answer only
 * while its event loop turns. Most tests go through runCheck(), which gathers the emitted lines
 * and the result, and compare them with the transcript lines() builds from a short outcome string.
 * The judges leave what they were shown in two globals, which init() empties before each row, so
 * an empty global means that the judge was never called. Two tests drive an exchange directly
 * instead, to read its failure text and counters.
 */
#include "monitor/checks/checkrun.h"
#include "monitor/checks/datagramexchange.h"
#include "monitor/checks/requestexchange.h"
#include "monitor/checks/servicecheck.h"
#include "tests/servicepeers.h"

#include <QtTest>

#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtEndian>

#include <memory>

using namespace std::chrono_literals;

// The transports a check may declare beside the line dialogue, run by CheckRun for checks
// that exist only here, against peers on loopback.
namespace {

const QString Host = QStringLiteral("127.0.0.1");

// What the last judge was shown.
BoundedAnswer g_answerSeen;
// Holds each reply handed to judgeReply(), strays with a foreign ID included, in order of arrival.
QByteArrayList g_repliesSeen;

// Passes the status the server's option REQCODE names (200 when empty), whatever the body; any
// other status is its reason.
QString judgeStatus(const CheckRequest &request, const BoundedAnswer &answer)
{
    // Recorded before judging, so a refused answer can be compared as well as a passed one.
    g_answerSeen = answer;
    // "HTTP/1.0 503 Busy" splits into three parts and the code is the second, "503". A line
    // without a space has one part, which leaves the code empty, and that equals no named status.
    const QByteArrayList parts = answer.statusLine.split(' ');
    const QByteArray code = parts.size() > 1 ? parts.at(1) : QByteArray();
    // The default applies when the request carries no REQCODE at all, as with the requests
    // requestTo() makes.
    const QString expected = request.options.value(QStringLiteral("REQCODE"), QStringLiteral("200"));
    // An empty string means passed. Anything else is the reason, which turns up in the transcript
    // as "REQ - stav 503".
    return code == expected.toLatin1() ? QString() : QStringLiteral("stav %1").arg(QString::fromLatin1(code));
}

// Kept at namespace scope so the array lives as long as the static check in requestCheck() that is
// given it.
constexpr CheckField RequestOptions[] = {{{"REQCODE", 3}, "Stav:"}};

QByteArray askRoot(const CheckRequest &request)
{
    // The empty line ends the head; TlsAnswerPeer holds its answer back until it has seen it.
    // HTTP/1.0 lets an answer without a length end at the close of the connection.
    return "GET / HTTP/1.0\r\nHost: " + request.host.toLatin1() + "\r\n\r\n";
}

// A query of our own: two bytes of ID, then a name. A reply repeats the ID, then says
// P (passed), T (truncated) or F and why.
const QByteArray Query("\x12\x34?server.test");
const QByteArray Ok("\x12\x34P");
// Says P on purpose: a judge that did not look at the ID first would pass it.
const QByteArray WrongId("\x56\x78P");
const QByteArray Truncated("\x12\x34T");
// The literal is in two pieces because F is a hexadecimal digit: joined up, the escape \x34 would
// run on into it. P, T and the question mark are not hexadecimal digits, so the other literals
// need no break.
const QByteArray Refused("\x12\x34"
                         "Fchyba servera");

QByteArray askQuery(const CheckRequest &)
{
    // The ID is fixed, so a repeated send is byte for byte the same and the tests can compare what
    // a peer received with copies of Query.
    return Query;
}

DatagramVerdict judgeReply(const CheckRequest &, const QByteArray &query, const QByteArray &reply)
{
    // Added before the ID is looked at, so the list stays empty only if no reply at all reached
    // the judge.
    g_repliesSeen << reply;
    // The length is tested first because the lines below read the third byte. A reply of two bytes
    // or fewer counts as a stray even when its ID matches.
    if (reply.size() < 3 || reply.left(2) != query.left(2))
        return {DatagramVerdict::NotMine, {}};
    if (reply.at(2) == 'P')
        return {DatagramVerdict::Passed, {}};
    if (reply.at(2) == 'T')
        return {DatagramVerdict::Truncated, {}};
    // Reached by any third byte other than P or T, not just F. The text after it is read as UTF-8:
    // Refused gives "odpoveď: chyba servera".
    return {DatagramVerdict::Failed, QStringLiteral("odpoveď: ") + QString::fromUtf8(reply.mid(3))};
}

const ServiceCheck &requestCheck()
{
    // A function-local static, built at the first call and kept to the end of the program, so the
    // reference returned outlives any CheckRun made from it. The dialogue is null because the
    // transport takes its place. The tests put the peer's own port into the request, so the ports
    // here are not the ones connected to.
    static const ServiceCheck check{
        .label = QLatin1StringView("REQ"),
        .alertName = QLatin1StringView("REQ"),
        .port = 8080,
        .wanted = nullptr,
        .credentials = nullptr,
        .dialogue = nullptr,
        .transport = RequestTransport{&askRoot, &judgeStatus},
        .implicitTlsPort = 8443,
        .tlsCodes = QLatin1StringView("I"),
        .tlsCommand = {},
        .fields = {.options = RequestOptions},
    };
    return check;
}

const ServiceCheck &datagramCheck()
{
    // Offers no TLS: the implicit port is 0 and the codes are empty. The same two functions judge
    // a reply whether it came as a datagram or, after a truncated one, over TCP.
    static const ServiceCheck check{
        .label = QLatin1StringView("DGRAM"),
        .alertName = QLatin1StringView("DGRAM"),
        .port = 5353,
        .wanted = nullptr,
        .credentials = nullptr,
        .dialogue = nullptr,
        .transport = DatagramTransport{&askQuery, &judgeReply},
        .implicitTlsPort = 0,
        .tlsCodes = {},
        .tlsCommand = {},
        .fields = {},
    };
    return check;
}

// The lines of one check: started, then "c" connected, "j" the judgement, "x" the certificate's
// fault, "f" failed, as given.
QStringList lines(const ServiceCheck &check, const QString &outcome, const QString &judgement = {})
{
    // For requestCheck(), "cjf" with "stav 503" gives four lines: started, connected, "REQ - stav
    // 503", failed. An empty outcome gives the start line alone.
    QStringList result{check.startLine()};
    for (QChar step : outcome) {
        // Any letter other than c, j and x yields the failure line, so a mistyped outcome shows up
        // as an unexpected failure line and not as an error here.
        if (step == 'c')
            result << check.connectedLine();
        else if (step == 'j')
            result << QString(check.label) + " - " + judgement;
        else if (step == 'x')
            result << check.certificateLine(CertificateFault::SelfSigned);
        else
            result << check.failureLine();
    }
    return result;
}

CheckRequest requestTo(quint16 port, std::chrono::milliseconds waitEach = 1s, std::chrono::milliseconds whole = 4s)
{
    // Options, TLS mode and trusted fingerprint keep their defaults; a test that needs them sets
    // them on the returned request.
    CheckRequest request;
    request.host = Host;
    request.port = port;
    request.waitEach = waitEach;
    request.whole = whole;
    return request;
}

// Answers each datagram with the next entry of its script (none: silence); an entry may hold
// several datagrams, sent in order, and one marked "other:" goes from another port.
class DatagramPeer : public QObject
{
public:
    // Entry 0 answers the first datagram, entry 1 the second, and so on. Set it before the event
    // loop runs, since answer() reads it as datagrams arrive.
    QList<QByteArrayList> script;
    QByteArrayList received;

    DatagramPeer()
    {
        // Port 0 lets the system pick a free one, which port() then reports. The binding is to the
        // IPv4 loopback address only.
        m_socket.bind(QHostAddress::LocalHost, 0);
        m_other.bind(QHostAddress::LocalHost, 0);
        // Connecting to a plain member function needs no Q_OBJECT, so the peers do without moc.
        connect(&m_socket, &QUdpSocket::readyRead, this, &DatagramPeer::answer);
    }
    quint16 port() const { return m_socket.localPort(); }

private:
    void answer()
    {
        // Drained in a loop because readyRead is not emitted again for datagrams left unread.
        while (m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram query = m_socket.receiveDatagram();
            // Added before the script is consulted, so the count less one is the index of this
            // datagram's entry.
            received << query.data();
            // Past the end of the script the peer only records. An empty entry inside it is silent
            // too, but uses up its turn: with {{}, {Ok}} the first send gets nothing and the
            // second gets Ok.
            if (received.size() > script.size())
                continue;
            for (const QByteArray &reply : script.at(received.size() - 1)) {
                // The mark decides only the sending socket, and so the source port; its six
                // characters are cut off before sending.
                QUdpSocket &from = reply.startsWith("other:") ? m_other : m_socket;
                from.writeDatagram(reply.startsWith("other:") ? reply.mid(6) : reply, query.senderAddress(),
                                   query.senderPort());
            }
        }
    }

    QUdpSocket m_socket;
    // Bound only to have a port of its own. Nothing reads what arrives here.
    QUdpSocket m_other;
};

// Takes queries over TCP with their two-byte length in front and answers each the same way,
// the length and the rest in separate writes; an empty answer is silence.
class FramedPeer : public QObject
{
public:
    QByteArray answer;
    QByteArrayList received;

    // Called with the number of the datagram peer's port: TCP and UDP ports are separate, so both
    // peers can hold the same one.
    bool listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

    FramedPeer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // The server owns a pending socket at first. Moving it under the peer keeps it
                // until the peer goes, so an address used as a key in m_inboxes is not reused by a
                // later connection.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

private:
    void read(QTcpSocket *socket)
    {
        // TCP may deliver a query in pieces, so the bytes are gathered per connection; the first
        // access creates an empty inbox.
        QByteArray &inbox = m_inboxes[socket];
        inbox += socket->readAll();
        // The first test must come first, as the second reads both length bytes. Query is 14
        // bytes, so its frame is 00 0E and then the query, complete at 16 bytes.
        if (inbox.size() < 2 || inbox.size() < 2 + qFromBigEndian<quint16>(inbox.constData()))
            return;
        // Takes everything after the length, not just the announced bytes, so a query with extra
        // bytes behind it would not compare equal to Query. The inbox is never emptied: this
        // serves one query per connection.
        received << inbox.mid(2);
        if (answer.isEmpty())
            return;
        QByteArray length(2, '\0');
        qToBigEndian(quint16(answer.size()), length.data());
        socket->write(length);
        // Pushes the length out now. The rest follows 30 ms later, so the exchange has to cope
        // with a length that arrives without its reply.
        socket->flush();
        // The socket is the timer's context, so the write is dropped if the socket is gone by
        // then. The answer is copied because the lambda runs after this method has returned.
        QTimer::singleShot(30, socket, [socket, rest = answer] { socket->write(rest); });
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_inboxes;
};

// An HTTPS peer with the given certificate: reads the request's head, answers, closes.
class TlsAnswerPeer : public QObject
{
public:
    QByteArray answer;
    QByteArray request;

    TlsAnswerPeer(const QSslCertificate &certificate, const QSslKey &key)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate);
        configuration.setPrivateKey(key);
        // The peer asks the client for no certificate; only the client's checking of the peer is
        // under test.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        // QSslServer queues a connection once its handshake is done, and this signal tells of the
        // queueing. newConnection can come before there is anything to take.
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    // Gathers from every connection. It stays empty when a client drops the
                    // connection before sending, which requestOverTls() relies on.
                    request += socket->readAll();
                    if (request.contains("\r\n\r\n")) {
                        socket->write(answer);
                        // Closes only after the pending answer has been written. The close is what
                        // ends an answer that states no length.
                        socket->disconnectFromHost();
                    }
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QSslServer m_server;
};

}   // namespace

class TestCheckTransports : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestAnswered_data();
    void requestAnswered();
    void judgeIsGivenTheServersOptions_data();
    void judgeIsGivenTheServersOptions();
    void requestWaitsAreBounded_data();
    void requestWaitsAreBounded();
    void requestOverTls_data();
    void requestOverTls();

    void datagramExchanges_data();
    void datagramExchanges();
    void datagramWaitIsBounded();
    void datagramToAHostName();

private:
    void runCheck(const ServiceCheck &check, const CheckRequest &request);

    std::unique_ptr<CheckRun> m_run;
    // Filled by the line signal as the run goes; runCheck() compares it with the lines the result
    // carries.
    QStringList m_lines;
    // A list, so that an end reported inside start() or a second one by the time of the check is
    // noticed by its size.
    QList<CheckResult> m_ends;
};

// Qt Test calls this before every data row and cleanup() after it, so no row sees what another
// left.
void TestCheckTransports::init()
{
    g_answerSeen = BoundedAnswer();
    g_repliesSeen.clear();
}

void TestCheckTransports::cleanup()
{
    // The run goes first: its signals append to the two lists cleared below.
    m_run.reset();
    m_lines.clear();
    m_ends.clear();
}

// Runs one check to its end, which never comes from inside start().
void TestCheckTransports::runCheck(const ServiceCheck &check, const CheckRequest &request)
{
    m_run = std::make_unique<CheckRun>(check, request);
    // Both signals are connected before start(), so a line emitted during start() is caught as
    // well.
    connect(m_run.get(), &CheckRun::line, this, [this](const QString &text) { m_lines << text; });
    connect(m_run.get(), &CheckRun::finished, this, [this](const CheckResult &result) { m_ends << result; });
    m_run->start();
    // No event loop has turned since start(), so an end counted here would have come from inside
    // it.
    QCOMPARE(m_ends.size(), 0);
    // Ten seconds beyond the request's own bound: a whole of 6 s allows 16 s. A run that overstays
    // its bound fails here instead of hanging the test.
    const qint64 bound = std::chrono::milliseconds(request.whole).count() + 10000;
    QTRY_COMPARE_WITH_TIMEOUT(m_ends.size(), 1, int(bound));
    QCOMPARE(m_ends.constFirst().lines, m_lines);
}

void TestCheckTransports::requestAnswered_data()
{
    QTest::addColumn<QByteArray>("answer");   // as ScriptedPeer sends it, after the request's first line
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("judgement");
    QTest::addColumn<QByteArray>("statusLine");   // what the judge saw; empty: it saw nothing
    QTest::addColumn<QByteArrayList>("headers");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("bodyCut");

    const QByteArray ok("HTTP/1.0 200 OK");
    const QByteArray mebibyte(1024 * 1024, 'x');
    // The rows that say 65536 count on MaxBodyBytes being that number.
    const QByteArray cap(BoundedAnswer::MaxBodyBytes, 'x');
    using L = QByteArrayList;

    QTest::newRow("body to the close") << QByteArray(ok + "\r\nServer: t\r\n\r\nhello<split><close>") << "c"
                                       << "" << ok << L{"Server: t"} << QByteArray("hello") << false;
    // The peer does not close, so the length alone must end the answer; the five bytes of EXTRA
    // are not part of the body.
    QTest::newRow("content-length ends it, the peer stays")
        << QByteArray(ok + "\r\nContent-Length: 5\r\n\r\nhelloEXTRA") << "c"
        << "" << ok << L{"Content-Length: 5"} << QByteArray("hello") << false;
    QTest::newRow("content-length in lower case, body in pieces")
        << QByteArray(ok + "\r\ncontent-length: 10\r\n\r\nhello<split>world") << "c"
        << "" << ok << L{"content-length: 10"} << QByteArray("helloworld") << false;
    // A header line is broken inside its value, one ends in a bare LF, and the empty line comes in
    // a piece of its own. None of it may show in the headers judged.
    QTest::newRow("head in pieces, bare LF")
        << QByteArray("HTTP/1.0 200 OK\r\nA: <split>1\nB: 2\r\n<split>\r\n<split><close>") << "c"
        << "" << ok << L{"A: 1", "B: 2"} << QByteArray() << false;
    QTest::newRow("content-length 0") << QByteArray(ok + "\r\nContent-Length: 0\r\n\r\n") << "c"
                                      << "" << ok << L{"Content-Length: 0"} << QByteArray() << false;
    QTest::newRow("judged wrong: the check's reason, then the failure")
        << QByteArray("HTTP/1.0 503 Busy\r\n\r\nlater<split><close>") << "cjf"
        << "stav 503" << QByteArray("HTTP/1.0 503 Busy") << L{} << QByteArray("later") << false;
    // More than the bound is on offer, so the body stops at the bound and is marked as cut.
    QTest::newRow("1 MiB without a length: 64 KiB read") << QByteArray(ok + "\r\n\r\n" + mebibyte) << "c"
                                                         << "" << ok << L{} << cap << true;
    QTest::newRow("1 MiB with its length: 64 KiB read")
        << QByteArray(ok + "\r\nContent-Length: 1048576\r\n\r\n" + mebibyte) << "c"
        << "" << ok << L{"Content-Length: 1048576"} << cap << true;
    // A body of just the bound is whole: the cut mark is for bytes left out, not for reaching the
    // limit.
    QTest::newRow("exactly the bound by its length")
        << QByteArray(ok + "\r\nContent-Length: 65536\r\n\r\n" + cap) << "c"
        << "" << ok << L{"Content-Length: 65536"} << cap << false;
    QTest::newRow("closed inside the head: nothing judged")
        << QByteArray("HTTP/1.0 200 OK\r\nServ<split><close>") << "cf"
        << "" << QByteArray() << L{} << QByteArray() << false;
    // Five bytes of the ten announced. The connected line is still said, but a short answer is a
    // failure and does not reach the judge.
    QTest::newRow("closed short of its length: nothing judged")
        << QByteArray(ok + "\r\nContent-Length: 10\r\n\r\nhello<split><close>") << "cf"
        << "" << QByteArray() << L{} << QByteArray() << false;
    QTest::newRow("closed at once") << QByteArray("<close>") << "cf"
                                    << "" << QByteArray() << L{} << QByteArray() << false;
}

// The request goes out as the check made it; the answer is read to its end, its length or the
// bound, and the judge sees no more than the bound of the body.
void TestCheckTransports::requestAnswered()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, outcome);
    QFETCH(QString, judgement);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArrayList, headers);
    QFETCH(QByteArray, body);
    QFETCH(bool, bodyCut);

    ScriptedPeer peer;
    peer.replies = {answer};
    runCheck(requestCheck(), requestTo(peer.port(), 3s, 60s));
    QCOMPARE(m_lines, lines(requestCheck(), outcome, judgement));
    // The expected result follows from the outcome: only rows that end in f are failures.
    QCOMPARE(m_ends.constFirst().answered, !outcome.endsWith('f'));
    // value(0) gives an empty array if the peer got nothing, so the comparison fails instead of
    // the index.
    QCOMPARE(peer.received.value(0), QByteArray("GET / HTTP/1.0"));
    QCOMPARE(g_answerSeen.statusLine, statusLine);
    QCOMPARE(g_answerSeen.headers, headers);
    // Sizes first, so a wrong length is reported as two numbers and not as two bodies of up to 64
    // KiB.
    QCOMPARE(g_answerSeen.body.size(), body.size());
    QCOMPARE(g_answerSeen.body, body);
    QCOMPARE(g_answerSeen.bodyCut, bodyCut);
}

// The check's own options travel from the server's entry to its judge.
void TestCheckTransports::judgeIsGivenTheServersOptions_data()
{
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("answered");
    QTest::newRow("option names the status") << "503" << true;
    QTest::newRow("empty option: 200") << "" << false;
}

void TestCheckTransports::judgeIsGivenTheServersOptions()
{
    QFETCH(QString, expected);
    QFETCH(bool, answered);
    ScriptedPeer peer;
    // The answer is 503 in both rows, so only the option decides: "503" passes, while the empty
    // one means 200 and fails.
    peer.replies = {"HTTP/1.0 503 Busy\r\nContent-Length: 0\r\n\r\n"};
    ServerRecord entry;
    entry.IP = Host;
    entry.setValue("REQCODE", expected);
    CheckRequest request = requestCheck().requestFor(entry, Host, requestTo(peer.port(), 3s, 60s));
    // Set after requestFor(), so the run goes to the peer whatever port the entry led to.
    request.port = peer.port();
    QCOMPARE(request.options.value("REQCODE"), expected);
    runCheck(requestCheck(), request);
    QVERIFY2(m_ends.constFirst().answered == answered, qPrintable(m_lines.join('\n')));
}

void TestCheckTransports::requestWaitsAreBounded_data()
{
    QTest::addColumn<ScriptedPeer::Mode>("mode");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("replyDelayMs");
    QTest::addColumn<int>("waitEachMs");
    QTest::addColumn<int>("wholeMs");
    QTest::addColumn<QString>("failure");

    using M = ScriptedPeer::Mode;
    // One wait cuts it, the whole bound being far off.
    QTest::newRow("accepts, never answers") << M::Silent << QByteArray() << 0 << 1000 << 600000 << "no reply in time";
    QTest::newRow("status line dripped, never ended")
        << M::Drip << QByteArray() << 0 << 1000 << 600000 << "no reply in time";
    // "half" is four bytes of the nine announced, and the peer then neither sends more nor closes.
    QTest::newRow("body stops short of its length")
        << M::Scripted << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nhalf") << 0 << 1000 << 600000
        << "no reply in time";
    // Each line well inside its wait: the whole bound cuts it.
    QTest::newRow("header lines every 300 ms, for ever")
        << M::DripLines << QByteArray() << 300 << 600000 << 2000 << "no reply in time";
    // Fast: the bounds of the head cut it before any wait ends.
    QTest::newRow("header lines for ever, at once")
        << M::DripLines << QByteArray() << 0 << 600000 << 600000 << "header section too long";
    // One endless line is refused by the limit on a line, whereas the row above, made of short
    // lines, meets the limit on the whole section.
    QTest::newRow("megabytes without a line end")
        << M::Flood << QByteArray() << 0 << 600000 << 600000 << "header line too long";
}

// Every wait of a request is bounded: by its own wait, by the whole, and its head by size.
void TestCheckTransports::requestWaitsAreBounded()
{
    QFETCH(ScriptedPeer::Mode, mode);
    QFETCH(QByteArray, reply);
    QFETCH(int, replyDelayMs);
    QFETCH(int, waitEachMs);
    QFETCH(int, wholeMs);
    QFETCH(QString, failure);

    ScriptedPeer peer;
    peer.mode = mode;
    peer.replies = {reply};
    peer.replyDelayMs = replyDelayMs;
    // Built without a CheckRun so that failure(), judgement() and answer() can be read from it.
    // The judge gets an empty request and so expects 200.
    RequestExchange exchange(
        askRoot(requestTo(peer.port())), [](const BoundedAnswer &answer) { return judgeStatus({}, answer); },
        std::chrono::milliseconds(waitEachMs), std::chrono::milliseconds(wholeMs));
    QSignalSpy connected(&exchange, &CheckExchange::connected);
    QSignalSpy finished(&exchange, &CheckExchange::finished);
    exchange.start(Host, peer.port());
    // 30 s is far below the 600 s some rows set, so a row ended by the wrong bound times out here.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(exchange.failure(), failure);
    QCOMPARE(connected.size(), 1);
    QVERIFY(exchange.judgement().isEmpty());
    QVERIFY(exchange.answer().body.size() <= BoundedAnswer::MaxBodyBytes);
}

void TestCheckTransports::requestOverTls_data()
{
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("judgement");

    QTest::newRow("self-signed, pinned") << true << QByteArray("HTTP/1.0 200 OK\r\n\r\nsecret") << "c"
                                         << "";
    QTest::newRow("self-signed, pinned, judged wrong") << true << QByteArray("HTTP/1.0 404 Nie\r\n\r\n") << "cjf"
                                                       << "stav 404";
    // The certificate's fault takes the place of the connected line, as the connection never
    // becomes usable for the check.
    QTest::newRow("self-signed, not pinned") << false << QByteArray("HTTP/1.0 200 OK\r\n\r\nsecret") << "xf"
                                             << "";
}

// Implicit TLS: the request goes only over a verified (here: pinned) connection, and the result
// carries the certificate as the line dialogue's does.
void TestCheckTransports::requestOverTls()
{
    QFETCH(bool, pinned);
    QFETCH(QByteArray, answer);
    QFETCH(QString, outcome);
    QFETCH(QString, judgement);

    QTemporaryDir certificates;
    QVERIFY(certificates.isValid());
    QProcess maker;
    // The script's messages appear in the test's own output, which shows why certificates could
    // not be made.
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(SENTINEX_TEST_SOURCE_DIR "/tls_peers.py"), QStringLiteral("certs"), certificates.path()});
    // A script that does not start, or hangs for a minute, fails the test; one that runs but exits
    // with an error only skips it.
    QVERIFY(maker.waitForFinished(60000));
    if (maker.exitCode() != 0)
        QSKIP("python3-cryptography does not run here (scripts/install-deps.sh installs it)");
    const QList<QSslCertificate> found = QSslCertificate::fromPath(certificates.filePath("self.pem"));
    QCOMPARE(found.size(), 1);
    QFile keyFile(certificates.filePath("self.key"));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    // The algorithm must match the key in the file; otherwise the key is null, which the next line
    // catches.
    const QSslKey key(&keyFile, QSsl::Ec);
    QVERIFY(!key.isNull());

    TlsAnswerPeer peer(found.constFirst(), key);
    peer.answer = answer;
    CheckRequest request = requestTo(peer.port(), 5s, 20s);
    request.tls = CheckRequest::Tls::Implicit;
    // Pinning compares the SHA-256 digest of this very certificate, so being self-signed does not
    // matter when it matches.
    const QByteArray fingerprint = found.constFirst().digest(QCryptographicHash::Sha256);
    if (pinned)
        request.trustedFingerprint = fingerprint;
    runCheck(requestCheck(), request);
    QCOMPARE(m_lines, lines(requestCheck(), outcome, judgement));
    const CheckResult &result = m_ends.constFirst();
    // The fingerprint is reported only for an accepted connection, while the certificate presented
    // is reported in both rows.
    QCOMPARE(result.certificateFingerprint, pinned ? fingerprint : QByteArray());
    QCOMPARE(result.presented, found.constFirst());
    // Without the pin, the peer must have received no request: the refusal has to come before
    // anything is sent.
    QCOMPARE(peer.request.startsWith("GET / HTTP/1.0\r\n"), pinned);
    QCOMPARE(g_answerSeen.statusLine.isEmpty(), !pinned);
}

void TestCheckTransports::datagramExchanges_data()
{
    QTest::addColumn<QList<QByteArrayList>>("script");   // the replies to each datagram the peer gets
    QTest::addColumn<bool>("tcpListens");
    QTest::addColumn<QByteArray>("tcpAnswer");   // empty: the TCP peer never answers
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("judgement");
    QTest::addColumn<int>("sends");
    QTest::addColumn<int>("tcpQueries");

    using S = QList<QByteArrayList>;
    const QByteArray none;
    // "answered on the last send" scripts two silent entries before Ok, so its row holds only
    // while MaxSends is 3.
    const int all = DatagramExchange::MaxSends;
    const QString refused = QStringLiteral("odpoveď: chyba servera");

    QTest::newRow("answered at once") << S{{Ok}} << false << none << "c"
                                      << "" << 1 << 0;
    QTest::newRow("answered on the second send") << S{{}, {Ok}} << false << none << "c"
                                                 << "" << 2 << 0;
    QTest::newRow("answered on the last send") << S{{}, {}, {Ok}} << false << none << "c"
                                               << "" << all << 0;
    QTest::newRow("never answered: every send, then the failure") << S{} << false << none << "f"
                                                                  << "" << all << 0;
    // Both replies answer the same datagram. The stray must neither end the wait nor cause another
    // send, hence one send.
    QTest::newRow("a stray with a wrong ID first") << S{{WrongId, Ok}} << false << none << "c"
                                                   << "" << 1 << 0;
    QTest::newRow("a stray, then the reply judged")
        << S{{WrongId, Refused}} << false << none << "cjf" << refused << 1 << 0;
    QTest::newRow("only strays") << S{{WrongId}, {WrongId}, {WrongId}} << false << none << "f"
                                 << "" << all << 0;
    // The content is right but the source port is not, so it counts as no answer: all sends go out
    // and no connected line is said.
    QTest::newRow("the answer from another port") << S{{"other:" + Ok}} << false << none << "f"
                                                  << "" << all << 0;
    QTest::newRow("judged wrong") << S{{Refused}} << false << none << "cjf" << refused << 1 << 0;
    QTest::newRow("truncated: asked again over TCP") << S{{Truncated}} << true << Ok << "c"
                                                     << "" << 1 << 1;
    QTest::newRow("truncated, judged wrong over TCP")
        << S{{Truncated}} << true << Refused << "cjf" << refused << 1 << 1;
    // A stray is passed over among datagrams, but on a TCP connection a reply with the wrong ID
    // ends the check as failed.
    QTest::newRow("truncated, a wrong ID over TCP") << S{{Truncated}} << true << WrongId << "cf"
                                                    << "" << 1 << 1;
    QTest::newRow("truncated over TCP too") << S{{Truncated}} << true << Truncated << "cf"
                                            << "" << 1 << 1;
    QTest::newRow("truncated, TCP never answers") << S{{Truncated}} << true << none << "cf"
                                                  << "" << 1 << 1;
    // The datagram reply already counts as connected, so a refused TCP connection gives "cf" and
    // not "f".
    QTest::newRow("truncated, nobody on TCP") << S{{Truncated}} << false << none << "cf"
                                              << "" << 1 << 0;
}

// The query goes as a datagram, again while nothing answers, and over TCP when the reply is
// truncated; strays are passed over, the check's own judgement is said before the failure.
void TestCheckTransports::datagramExchanges()
{
    QFETCH(QList<QByteArrayList>, script);
    QFETCH(bool, tcpListens);
    QFETCH(QByteArray, tcpAnswer);
    QFETCH(QString, outcome);
    QFETCH(QString, judgement);
    QFETCH(int, sends);
    QFETCH(int, tcpQueries);

    DatagramPeer peer;
    peer.script = script;
    FramedPeer tcpPeer;
    tcpPeer.answer = tcpAnswer;
    // The datagram peer must be bound first, because the TCP peer takes over its port number.
    if (tcpListens)
        QVERIFY(tcpPeer.listen(peer.port()));
    runCheck(datagramCheck(), requestTo(peer.port(), 1500ms, 6s));
    QCOMPARE(m_lines, lines(datagramCheck(), outcome, judgement));
    QCOMPARE(m_ends.constFirst().answered, !outcome.endsWith('f'));
    // Checks number and content at once: with three sends the list must be three copies of Query.
    // Zero copies make an empty list, which is what tcpQueries 0 expects below.
    QCOMPARE(peer.received, QByteArrayList(sends, Query));
    QCOMPARE(tcpPeer.received, QByteArrayList(tcpQueries, Query));
}

// A peer that never answers costs one wait, whatever the whole bound allows, and gets every
// send; nothing it never said is judged.
void TestCheckTransports::datagramWaitIsBounded()
{
    DatagramPeer peer;
    // Waits one second at a time within a whole of 600 s; ending inside the 30 s allowed below
    // shows that the single wait is what stops it.
    DatagramExchange exchange(
        Query, [](const QByteArray &query, const QByteArray &reply) { return judgeReply({}, query, reply); }, 1s, 600s);
    QSignalSpy connected(&exchange, &CheckExchange::connected);
    QSignalSpy finished(&exchange, &CheckExchange::finished);
    exchange.start(Host, peer.port());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(exchange.failure(), QStringLiteral("no reply to %1 datagrams").arg(DatagramExchange::MaxSends));
    QCOMPARE(exchange.datagramsSent(), DatagramExchange::MaxSends);
    QCOMPARE(peer.received.size(), DatagramExchange::MaxSends);
    // Sending a datagram proves nothing about the peer, so connected is not emitted until a reply
    // comes.
    QCOMPARE(connected.size(), 0);
    QVERIFY(g_repliesSeen.isEmpty());
}

// A name is looked up without blocking; its IPv4 address gets the query.
void TestCheckTransports::datagramToAHostName()
{
    DatagramPeer peer;
    peer.script = {{Ok}};
    CheckRequest request = requestTo(peer.port(), 1500ms, 6s);
    // The peer listens on the IPv4 loopback address only, so a query sent to an IPv6 address of
    // this name would not reach it.
    request.host = QStringLiteral("localhost");
    runCheck(datagramCheck(), request);
    QCOMPARE(m_lines, lines(datagramCheck(), "c"));
    QCOMPARE(peer.received, QByteArrayList{Query});
}

// Provides an event loop, which the sockets and timers need, without requiring a display. The moc
// output is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCheckTransports)
#include "tst_checktransports.moc"
