/*
 * Tests Ping's echo and name look-up, and the ICMP and ICMPv6 packet code beneath them, at three
 * levels: parsers fed with packets built by hand, a Ping in this process talking to loopback, and
 * a Ping in a second run of this same executable inside a private network namespace. The test
 * slots of the third kind start that run through unshare and a shell script, which passes control
 * to runProbe; it prints one JSON object that the slot compares with its table row. On both sides
 * EventLog turns the signals into short texts, so one list comparison checks content and order
 * together. Echo answers and look-ups of names arrive through the event loop, so the application
 * object must exist first and each wait has to keep that loop running.
 */
#include "monitor/echo/icmp6packet.h"
#include "monitor/echo/icmppacket.h"
#include "monitor/echo/ping.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

// Everything the component reported during one operation, in the order it happened.
struct EventLog
{
    // The connections last as long as ping does and hold the address of this object, so a log has
    // to stay where it was built, and ping must raise nothing once the log is gone. A failed
    // QVERIFY inside a lambda leaves just that lambda: the test is marked as failed and the event
    // is missing from the list as well.
    explicit EventLog(Ping *ping)
    {
        QObject::connect(ping, &Ping::OnDnsLookupDone, [this, ping](Ping *sender, quint16 error) {
            QVERIFY(sender == ping);
            events << QStringLiteral("lookup:%1:%2").arg(error).arg(ping->ResolvedAddress());
        });
        QObject::connect(ping, &Ping::OnDisplay, [this, ping](Ping *sender, Icmp *icmp, const QString &msg) {
            QVERIFY(sender == ping && icmp == ping->icmp());
            events << QStringLiteral("display:") + msg;
        });
        QObject::connect(ping, &Ping::OnEchoRequest, [this, ping](Ping *sender, Icmp *icmp) {
            QVERIFY(sender == ping && icmp == ping->icmp());
            // Name and address go in through one two-text arg call, which fills both places in a
            // single pass. With two separate calls, an IPv6 zone in the name such as "%3" could be
            // taken for the next place marker.
            events
                << QStringLiteral("request:%1:%2:%3").arg(icmp->Size()).arg(icmp->TargetName(), icmp->TargetAddress());
        });
        QObject::connect(ping, &Ping::OnEchoReply, [this, ping](Ping *sender, Icmp *icmp, qint32 error) {
            QVERIFY(sender == ping && icmp == ping->icmp());
            events << QStringLiteral("reply:%1").arg(error);
        });
    }
    QStringList events;
};

// One echo through startEcho, waited for in the event loop as a caller's own loop would: the
// replies its OnEchoReply gave (0 or 1), 0 when the target was refused (no event comes then),
// -1 when no OnEchoReply came at all.
static int echoOnce(Ping &ping)
{
    // The spy is attached before the echo starts, so no answer can slip past it.
    QSignalSpy replies(&ping, &Ping::OnEchoReply);
    if (!ping.startEcho())
        return 0;
    // The wait outlasts the echo's own time-out by ten seconds, so a silent target normally ends
    // with Ping's own OnEchoReply of 0. With the default 4000 ms, -1 is returned only after 14
    // seconds without any answer.
    if (!QTest::qWaitFor([&replies] { return !replies.isEmpty(); }, ping.Timeout() + 10000))
        return -1;
    // Index 2 is the third signal argument, behind the sender and the Icmp object.
    return replies.takeFirst().at(2).toInt();
}

// ---------------------------------------------------------------------------------------------
// Probe: run inside a private network namespace (see echo_netns.sh); prints one JSON object.
//   --probe echo <address> <timeout ms>     one echo
//   --probe lookup <host>                   one ResolveHost, waits for its end

static int runProbe(const QStringList &args)
{
    // One command per process run: 0 is returned after the JSON was printed, 2 for an unknown
    // command, 3 when the capture socket could not be set up. probeThrough relies on a non-zero
    // code to tell a broken run from a result.
    Ping ping;
    EventLog log(&ping);
    QJsonObject out;
    // Indexed with the number behind socketKind(), so the order here has to follow the values of
    // that enumeration; a new kind needs a new text at its place.
    const char *kinds[] = {"none", "datagram", "raw"};
    out["kind"] = kinds[int(ping.icmp()->socketKind())];
    out["problem"] = ping.socketProblem();
    if (args.value(0) == "echo" || args.value(0) == "echo6") {
        ping.setIpv6(args.value(0) == "echo6");
        ping.setAddress(args.value(1));
        ping.setTimeout(args.value(2).toInt());
        QElapsedTimer clock;
        // Started right before the echo, so that building the Ping and its sockets does not count.
        // privateNamespace holds this time against the time-out to tell an early end from a full
        // wait.
        clock.start();
        out["result"] = echoOnce(ping);
        out["elapsedMs"] = qint64(clock.elapsed());
        out["errorText"] = ping.ErrorText();
        out["dataSize"] = ping.LastReply().DataSize;
        out["rtt"] = qint64(ping.LastReply().RoundTripTime);
        out["kind"] = kinds[int(ping.icmp()->socketKind())];   // of the target's family
        out["problem"] = ping.socketProblem();
    } else if (args.value(0) == "wire") {
        // Our request as the target's side sees it: a raw socket of our own picks it up on lo.
        const int capture = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK, IPPROTO_ICMP);
        // The capture socket has to be open before the echo goes out, because a raw socket
        // receives just the packets that arrive while it exists. It needs the raw capability even
        // when the Ping under test uses a datagram socket.
        if (capture < 0)
            return 3;
        ping.setAddress("127.0.0.1");
        ping.setTTL(args.value(1).toInt());
        ping.setFlags(args.value(2).toInt());
        ping.setSize(args.value(3).toInt());
        out["result"] = echoOnce(ping);
        // An IPv4 packet has at most 65535 bytes, so none is cut short in this buffer.
        QByteArray packet(70000, '\0');
        for (;;) {
            const ssize_t n = ::recv(capture, packet.data(), packet.size(), 0);
            // The socket does not block, so an empty queue ends the loop here. The object then has
            // no "data" key, which requestOnTheWire reports as a request not seen on the wire.
            if (n < 0)
                break;
            // The low four bits of the first byte give the header length in 32-bit words: 0x45
            // means 5 words, so the ICMP message starts at byte 20.
            const int header = (packet.at(0) & 0x0F) * 4;
            // On lo the socket sees the reply (type 0) as well as the request (type 8), and just
            // the request is of interest. Asking for more bytes than the header makes sure the
            // type byte was really received.
            if (n > header && packet.at(header) == 8) {
                out["ttl"] = quint8(packet.at(8));
                // Byte 6 begins with the three flag bits of the IP header, and 0x40 is "don't
                // fragment".
                out["dontFragment"] = (packet.at(6) & 0x40) != 0;
                out["tos"] = quint8(packet.at(1));
                // The data begins behind the 8 bytes of the ICMP header: a default request arrives
                // as 84 bytes, and 84 - 20 - 8 leaves 56. Latin-1 maps each byte to one character,
                // so the test gets the exact bytes back out of the JSON text.
                out["data"] = QString::fromLatin1(packet.mid(header + 8, int(n) - header - 8));
                break;
            }
        }
        ::close(capture);
    } else if (args.value(0) == "wire6") {
        // The same over ICMPv6: a raw ICMPv6 socket of our own sees the request on lo, with its
        // hop limit.
        const int capture = ::socket(AF_INET6, SOCK_RAW | SOCK_NONBLOCK, IPPROTO_ICMPV6);
        const int on = 1;
        // A raw ICMPv6 socket hands over no IPv6 header, so the hop limit has to be asked for as
        // control data beside the message. Like the IPv4 capture, this must be in place before the
        // echo is sent.
        if (capture < 0 || ::setsockopt(capture, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on) != 0)
            return 3;
        ping.setIpv6(true);
        ping.setAddress("::1");
        ping.setTTL(args.value(1).toInt());
        ping.setSize(args.value(2).toInt());
        out["result"] = echoOnce(ping);
        out["kind"] = kinds[int(ping.icmp()->socketKind())];
        QByteArray packet(70000, '\0');
        // CMSG_FIRSTHDR reads a cmsghdr straight out of this buffer, so it needs the alignment of
        // that type, which a plain char array does not promise.
        alignas(cmsghdr) char control[256];
        for (;;) {
            iovec io{packet.data(), size_t(packet.size())};
            // Built anew in each round, because recvmsg overwrites msg_controllen with the length
            // it used; a reused header would offer too little room for the next packet's control
            // data.
            msghdr message{};
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(capture, &message, 0);
            if (n < 0)
                break;
            // Type 128 is the ICMPv6 echo request. Replies (129) and other messages picked up on
            // the way are skipped, and the loop goes on to the next packet.
            if (n < 8 || quint8(packet.at(0)) != 128)
                continue;
            for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_HOPLIMIT) {
                    int hops = 0;
                    // Copied instead of read through a pointer, since the data behind CMSG_DATA
                    // need not be aligned for an int.
                    memcpy(&hops, CMSG_DATA(c), sizeof hops);
                    out["hopLimit"] = hops;
                }
            }
            // The message starts with the ICMPv6 header, so the data is at a fixed offset of 8 and
            // no IP header length enters the sum, unlike in the IPv4 branch.
            out["data"] = QString::fromLatin1(packet.mid(8, int(n) - 8));
            break;
        }
        ::close(capture);
    } else if (args.value(0) == "resolve-echo") {
        // As the walk does it: the look-up, then one echo to the address it gave.
        ping.setIpv6(args.value(1) == "on");
        // A numeric host is answered inside this call and a name later from the event loop. Both
        // end with lookupPending() false, so the wait below serves either.
        ping.ResolveHost(args.value(2));
        QTest::qWaitFor([&] { return !ping.lookupPending(); }, 20000);
        out["result"] = -2;   // no echo: the look-up failed
        // The address is empty after a failed look-up and also while one is still running, so a
        // wait that ran out of its 20 seconds leaves the result at -2 too.
        if (!ping.ResolvedAddress().isEmpty()) {
            ping.setAddress(ping.ResolvedAddress());
            ping.setTimeout(args.value(3).toInt());
            out["result"] = echoOnce(ping);
            out["kind"] = kinds[int(ping.icmp()->socketKind())];   // of the target's family
            out["problem"] = ping.socketProblem();
            out["dataSize"] = ping.LastReply().DataSize;
        }
        out["errorText"] = ping.ErrorText();
    } else if (args.value(0) == "lookup") {
        ping.ResolveHost(args.value(1));
        out["finished"] = QTest::qWaitFor([&] { return !ping.lookupPending(); }, 20000);
    } else {
        return 2;
    }
    // Taken last, when the operation is over and the log is complete.
    out["events"] = QJsonArray::fromStringList(log.events);
    // The parent parses everything on standard output as one JSON document, so the probe must
    // print nothing else there; messages belong on standard error.
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

// ---------------------------------------------------------------------------------------------

class TestEcho : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the tests, which follow in the order of declaration. A slot
    // ending in _data fills the table of the slot it is named after and is not run as a test of
    // its own.
    void initTestCase();

    void echoAnswered_data();
    void echoAnswered();
    void invalidTarget();
    void startEchoAnswersFromTheEventLoop();
    void privateNamespace_data();
    void privateNamespace();
    void requestOnTheWire_data();
    void requestOnTheWire();

    void resolveNumeric_data();
    void resolveNumeric();
    void resolveNameLater();
    void resolveEmptyName();
    void resolveSuperseded();
    void cancelResolve();
    void destroyWhilePending_data();
    void destroyWhilePending();
    void handlerErrorStaysOutOfEventLoop();
    void lookupFails();
    void ipv6Namespace_data();
    void ipv6Namespace();
    void ipv6RequestOnTheWire_data();
    void ipv6RequestOnTheWire();

    void requestData_data();
    void requestData();
    void errorText_data();
    void errorText();

    void checksum();
    void answer_data();
    void answer();
    void errorQueueAnswer();
    void answer6_data();
    void answer6();

private:
    QJsonObject probeInNamespace6(const QStringList &setup, const QStringList &probe);
    QJsonObject probeThrough(const QStringList &unshare, const QStringList &setup, const QStringList &probe);
    QJsonObject probeInNamespace(const QStringList &setup, const QStringList &probe);
};

static quint32 ip(const char *text)
{
    // The result is in network byte order, so it can be copied into a packet header byte for byte
    // and compared directly with EchoReply::Address and the parsers' addresses. Text that is no
    // address gives the same value as 255.255.255.255.
    return inet_addr(text);
}

void TestEcho::initTestCase()
{
    Ping ping;
    // A warning and no failure, because a failed initTestCase would stop the whole run, including
    // the parser tests and the namespace tests, which set up their own socket permissions.
    if (!ping.socketProblem().isEmpty())
        qWarning("No ICMP socket here, echo tests outside the private namespace will fail: %s",
                 qPrintable(ping.socketProblem()));
}

// ---- the echo -------------------------------------------------------------------------------

void TestEcho::echoAnswered_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("targetAddress");

    QTest::newRow("127.0.0.1, default size") << "127.0.0.1" << 56 << "127.0.0.1";
    QTest::newRow("another loopback address") << "127.0.0.5" << 10 << "127.0.0.5";
    // With two parts the second fills the lower 24 bits, so 127.1 is 127.0.0.1. The request event
    // is expected to carry both: the name as it was typed and the address in dotted form.
    QTest::newRow("short numeric form") << "127.1" << 1000 << "127.0.0.1";
    QTest::newRow("no data") << "127.0.0.1" << 0 << "127.0.0.1";
}

void TestEcho::echoAnswered()
{
    QFETCH(QString, address);
    QFETCH(int, size);
    QFETCH(QString, targetAddress);

    Ping ping;
    // Read before anything is set, so these are the defaults. Other tests build on them: the
    // probes set no size for an echo and expect "request:56:..." and 56 bytes of data back.
    QCOMPARE(ping.Size(), 56);
    QCOMPARE(ping.Timeout(), 4000);
    QCOMPARE(ping.TTL(), 64);
    QCOMPARE(ping.Flags(), 0);
    EventLog log(&ping);
    ping.setAddress(address);
    ping.setSize(size);

    QElapsedTimer clock;
    clock.start();
    const int replies = echoOnce(ping);
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(replies, 1);
    QCOMPARE(log.events,
             QStringList({QStringLiteral("request:%1:%2:%3").arg(size).arg(address, targetAddress), "reply:1"}));
    const EchoReply reply = ping.LastReply();
    QCOMPARE(reply.DataSize, quint16(size));
    QCOMPARE(reply.Status, 0u);
    QCOMPARE(reply.Address, ip(qPrintable(targetAddress)));
    // The round trip is reported as at least 1 ms, while elapsed() cuts off fractions. An echo of
    // 0.2 ms gives 1 against an elapsed time of 0, which is why the upper bound has one
    // millisecond added.
    QVERIFY2(reply.RoundTripTime >= 1 && reply.RoundTripTime <= elapsed + 1,
             qPrintable(QString("rtt %1 ms, call took %2 ms").arg(reply.RoundTripTime).arg(elapsed)));
    QCOMPARE(ping.ErrorText(), "No error");
    QCOMPARE(ping.TargetName(), address);
    QCOMPARE(ping.TargetAddress(), targetAddress);

    // The next echo matches its own reply, not anything left of the first.
    log.events.clear();
    QCOMPARE(echoOnce(ping), 1);
    QCOMPARE(log.events.size(), 2);
    QCOMPARE(ping.LastReply().DataSize, quint16(size));
}

void TestEcho::startEchoAnswersFromTheEventLoop()
{
    Ping ping;
    EventLog log(&ping);
    ping.setAddress("127.0.0.1");

    QVERIFY(ping.startEcho());
    // The request is announced at once; the answer is handed over later, from the event loop.
    QCOMPARE(log.events, QStringList{"request:56:127.0.0.1:127.0.0.1"});
    // Nothing has run the event loop since startEcho, so the echo is still open even if the kernel
    // has the reply already. QTRY_COMPARE below runs the loop until the second event is there.
    QVERIFY(ping.echoPending());
    QTRY_COMPARE(log.events.size(), 2);
    QCOMPARE(log.events.last(), "reply:1");
    QVERIFY(!ping.echoPending());
    QCOMPARE(ping.LastReply().DataSize, quint16(56));
    QCOMPARE(ping.ErrorText(), "No error");

    // A cancelled echo hands nothing over, and the next one matches its own answer.
    log.events.clear();
    QVERIFY(ping.startEcho());
    ping.cancelEcho();
    // Loopback answers in far less than 200 ms, so an answer that cancelEcho failed to hold back
    // would show up in the log by now.
    QTest::qWait(200);
    QCOMPARE(log.events, QStringList{"request:56:127.0.0.1:127.0.0.1"});
    QCOMPARE(echoOnce(ping), 1);

    // A refused target starts nothing.
    log.events.clear();
    ping.setAddress("255.255.255.255");
    QVERIFY(!ping.startEcho());
    QVERIFY(!ping.echoPending());
    QCOMPARE(log.events, QStringList{"display:Invalid host address"});
}

void TestEcho::invalidTarget()
{
    Ping ping;
    EventLog log(&ping);
    // The broadcast address is well formed but refused as a target. The refusal comes inside
    // startEcho: it returns false and displays the message, and neither a request nor a reply
    // event follows.
    ping.setAddress("255.255.255.255");
    QVERIFY(!ping.startEcho());
    QCOMPARE(log.events, QStringList{"display:Invalid host address"});
    // ErrorText changes although no OnEchoReply was raised, so a caller that got false can still
    // tell why.
    QCOMPARE(ping.ErrorText(), "Bad Destination");

    // A target that was refused once is still refused, and a new address is taken up again.
    QVERIFY(!ping.startEcho());
    QVERIFY(!ping.echoPending());
    ping.setAddress("127.0.0.1");
    QCOMPARE(echoOnce(ping), 1);
    QCOMPARE(ping.ErrorText(), "No error");
}

QJsonObject TestEcho::probeInNamespace(const QStringList &setup, const QStringList &probe)
{
    // A network namespace starts empty, with its own kernel settings and no way out. The script
    // gets the setup words first and the command to run behind them, so setup must have exactly as
    // many words as the script takes: five here, four for echo6_netns.sh.
    return probeThrough({"-n", "--", "/bin/sh", SENTINEX_TEST_SOURCE_DIR "/echo_netns.sh"}, setup, probe);
}

// In a mount namespace too: the names of the probe come from a hosts file of its own.
QJsonObject TestEcho::probeInNamespace6(const QStringList &setup, const QStringList &probe)
{
    return probeThrough({"-n", "-m", "--", "/bin/sh", SENTINEX_TEST_SOURCE_DIR "/echo6_netns.sh"}, setup, probe);
}

// Runs the probe and hands back one of three things: an object with "skip" when the machine offers
// no private namespace, one with "failure" when the run went wrong, or the probe's own object.
// Callers must look for the first two keys before they compare anything.
QJsonObject TestEcho::probeThrough(const QStringList &unshare, const QStringList &setup, const QStringList &probe)
{
    QProcess process;
    process.start("unshare", unshare + setup + QStringList{QCoreApplication::applicationFilePath(), "--probe"} + probe);
    // The minute has to exceed the longest wait inside a probe: 20 s for a look-up plus a 10 s
    // time-out plus the 10 s that echoOnce adds make 40 s. A command that could not be started at
    // all ends in this branch too.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // After the kill the process is waited for, so that the QProcess is not destroyed while it
        // still runs.
        process.waitForFinished();
        return {{"failure", "probe did not finish"}};
    }
    const QByteArray err = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit)
        return {{"failure", QString("probe crashed: ") + err}};
    // The probe itself returns 0, 2 or 3, so 97 cannot come from it. That code, or a failure with
    // unshare named on standard error, means the environment is not available here and the test is
    // skipped instead of failed.
    if (process.exitCode() == 97 || (process.exitCode() != 0 && err.contains("unshare")))
        return {{"skip", QString("no private network namespace: ") + err.trimmed()}};
    if (process.exitCode() != 0)
        return {{"failure", QString("probe exit %1: %2").arg(process.exitCode()).arg(QString(err))}};
    // Output that is no JSON gives an empty object with neither "skip" nor "failure"; the
    // comparisons in the calling test then fail on the missing values.
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

void TestEcho::privateNamespace_data()
{
    QTest::addColumn<QStringList>("setup");   // ping group range, ignore echo, raw capability, switched-off LAN
    QTest::addColumn<QStringList>("probe");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("errorText");

    // This range covers every group, so the kernel lets the probe open an ICMP datagram socket.
    // The range "1 0" below is empty and lets nobody do so, which forces Ping onto a raw socket.
    const QStringList datagram{"0", "2147483647"};
    const QStringList noDatagram{"1", "0"};
    const QStringList echo{"echo", "127.0.0.1", "700"};
    const QStringList request{"request:56:127.0.0.1:127.0.0.1"};

    QTest::newRow("datagram socket, answer") << datagram + QStringList{"0", "keep", "none"} << echo << "datagram"
                                             << request + QStringList{"reply:1"} << 1 << "No error";
    QTest::newRow("raw socket, answer") << noDatagram + QStringList{"0", "keep", "none"} << echo << "raw"
                                        << request + QStringList{"reply:1"} << 1 << "No error";
    // With echo answers switched off in the namespace, the request goes out and nothing comes
    // back, so reply:0 is due after the full 700 ms. These rows are the ones with a lower limit on
    // the elapsed time.
    QTest::newRow("datagram socket, no answer") << datagram + QStringList{"1", "keep", "none"} << echo << "datagram"
                                                << request + QStringList{"reply:0"} << 0 << "Request timed out";
    QTest::newRow("raw socket, no answer") << noDatagram + QStringList{"1", "keep", "none"} << echo << "raw"
                                           << request + QStringList{"reply:0"} << 0 << "Request timed out";
    // Neither kind of socket is permitted, yet the request is still announced and reply:0 follows,
    // so a caller sees the same pair of events as for a silent host. ErrorText is what tells them
    // apart.
    QTest::newRow("no ICMP socket at all") << noDatagram + QStringList{"0", "drop", "none"} << echo << "none"
                                           << request + QStringList{"reply:0"} << 0 << "General failure";
    // Without a route out, the name reaches no server and cannot resolve.
    QTest::newRow("echo to a name that does not resolve")
        << datagram + QStringList{"0", "keep", "none"} << QStringList{"echo", "nowhere.invalid", "700"} << "datagram"
        << QStringList{"display:Unable to resolve nowhere.invalid", "display:Invalid host address"} << 0
        << "Bad Destination";
    // A switched-off host on the local network: nobody answers ARP for it, and the kernel's "host
    // unreachable" about our request, well inside the time-out, is no reply.
    const QStringList switchedOff{"0", "keep", "192.0.2.1/24"};
    // The time-out has to be longer than the kernel's ARP attempts, about three seconds with the
    // usual settings. A shorter one would end the echo as "Request timed out" before the kernel
    // gives up.
    const QStringList echoOff{"echo", "192.0.2.7", "4000"};
    const QStringList requestOff{"request:56:192.0.2.7:192.0.2.7", "reply:0"};
    QTest::newRow("datagram socket, switched-off host on the LAN")
        << datagram + switchedOff << echoOff << "datagram" << requestOff << 0 << "Destination host unreachable";
    QTest::newRow("raw socket, switched-off host on the LAN")
        << noDatagram + switchedOff << echoOff << "raw" << requestOff << 0 << "Destination host unreachable";
}

void TestEcho::privateNamespace()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, probe);
    QFETCH(QString, kind);
    QFETCH(QStringList, events);
    QFETCH(int, result);
    QFETCH(QString, errorText);

    const QJsonObject out = probeInNamespace(setup, probe);
    if (out.contains("skip"))
        QSKIP(qPrintable(out["skip"].toString()));
    QVERIFY2(!out.contains("failure"), qPrintable(out["failure"].toString()));

    QCOMPARE(out["kind"].toString(), kind);
    QCOMPARE(out["events"].toVariant().toStringList(), events);
    QCOMPARE(out["result"].toInt(), result);
    QCOMPARE(out["errorText"].toString(), errorText);
    const int timeout = probe.value(2).toInt();
    const qint64 elapsed = out["elapsedMs"].toInteger();
    // A timed-out echo of 700 ms must take at least 695 ms, the 5 ms being slack for timer
    // rounding, and less than 3700 ms, which leaves room for a slow machine.
    if (errorText == "Request timed out")
        QVERIFY2(elapsed >= timeout - 5 && elapsed < timeout + 3000, qPrintable(QString::number(elapsed)));
    else
        QVERIFY2(elapsed < timeout, qPrintable(QString::number(elapsed)));   // nothing to wait for
    if (result == 1)
        QCOMPARE(out["dataSize"].toInt(), 56);

    const QString problem = out["problem"].toString();
    // Without a socket the text has to name both ways to get one: the group range for datagram
    // sockets and the capability for raw ones.
    if (kind == "none") {
        QVERIFY2(problem.contains("net.ipv4.ping_group_range") && problem.contains("cap_net_raw"), qPrintable(problem));
    } else {
        QCOMPARE(problem, QString());
    }
}

void TestEcho::requestOnTheWire_data()
{
    QTest::addColumn<QString>("socket");
    QTest::addColumn<int>("ttl");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("wireTtl");
    QTest::addColumn<bool>("dontFragment");

    QTest::newRow("datagram, defaults") << "datagram" << 64 << 0 << 56 << 64 << false;
    QTest::newRow("datagram, TTL 7, don't fragment, 100 bytes") << "datagram" << 7 << 2 << 100 << 7 << true;
    // Just the low byte of the TTL reaches the packet: 300 - 256 = 44.
    QTest::newRow("raw, TTL's low 8 bits, 10 bytes") << "raw" << 300 << 0 << 10 << 44 << false;
    // 0x82 is 0x80 plus 0x02, and it is 0x02 that sets "don't fragment". The other bit must leave
    // no trace, which the check for a zero TOS byte covers.
    QTest::newRow("raw, don't fragment among other flags") << "raw" << 64 << 0x82 << 45 << 64 << true;
}

void TestEcho::requestOnTheWire()
{
    QFETCH(QString, socket);
    QFETCH(int, ttl);
    QFETCH(int, flags);
    QFETCH(int, size);
    QFETCH(int, wireTtl);
    QFETCH(bool, dontFragment);

    // The group range decides which socket Ping gets. The raw capability stays in both cases,
    // because the probe's capture socket needs it.
    const QStringList groups = socket == "datagram" ? QStringList{"0", "2147483647"} : QStringList{"1", "0"};
    const QJsonObject out = probeInNamespace(
        groups + QStringList{"0", "keep", "none"},
        {"wire", QString::number(ttl), QString::number(flags), QString::number(size)});
    if (out.contains("skip"))
        QSKIP(qPrintable(out["skip"].toString()));
    QVERIFY2(!out.contains("failure"), qPrintable(out["failure"].toString()));
    QCOMPARE(out["kind"].toString(), socket);
    QCOMPARE(out["result"].toInt(), 1);
    QVERIFY2(out.contains("data"), "the request was not seen on the wire");
    // Compared with requestData itself, so this checks that the data travels unchanged; what the
    // data has to look like is checked in requestData().
    QCOMPARE(out["data"].toString().toLatin1(), Icmp::requestData(size));
    QCOMPARE(out["ttl"].toInt(), wireTtl);
    QCOMPARE(out["dontFragment"].toBool(), dontFragment);
    QCOMPARE(out["tos"].toInt(), 0);
}

// ---- the name look-up -----------------------------------------------------------------------

void TestEcho::resolveNumeric_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("resolved");

    QTest::newRow("dotted") << "10.0.0.7"
                            << "10.0.0.7";
    QTest::newRow("two parts") << "10.1"
                               << "10.0.0.1";
    // The last of three parts fills 16 bits: 300 is 1 * 256 + 44, so it becomes 1.44.
    QTest::newRow("three parts") << "172.16.300"
                                 << "172.16.1.44";
    // A single number is the whole 32-bit address: 10 * 16777216 + 1 = 167772161.
    QTest::newRow("one number") << "167772161"
                                << "10.0.0.1";
    QTest::newRow("hexadecimal") << "0x0A.0x00.0x00.0x07"
                                 << "10.0.0.7";
    // A leading zero makes a part octal: 012 is 10 and 010 is 8.
    QTest::newRow("octal") << "012.0.0.010"
                           << "10.0.0.8";
    QTest::newRow("almost all bits") << "255.255.255.254"
                                     << "255.255.255.254";
}

void TestEcho::resolveNumeric()
{
    QFETCH(QString, host);
    QFETCH(QString, resolved);

    Ping ping;
    EventLog log(&ping);
    ping.ResolveHost(host);
    QCOMPARE(log.events, QStringList{"lookup:0:" + resolved});   // raised inside the call
    QVERIFY(!ping.lookupPending());
    // Running the event loop for a moment shows that the answer given inside the call is not
    // repeated by a queued one.
    QTest::qWait(50);
    QCOMPARE(log.events.size(), 1);
}

// Names resolve through the hosts file; none of these look-ups leaves the machine.
void TestEcho::resolveNameLater()
{
    Ping ping;
    EventLog log(&ping);
    ping.ResolveHost("10.0.0.7");
    ping.ResolveHost("localhost");
    // Still just the numeric answer: the name has been accepted but cannot report before the event
    // loop runs.
    QCOMPARE(log.events, QStringList{"lookup:0:10.0.0.7"});
    QCOMPARE(ping.ResolvedAddress(), QString());   // forgotten while the look-up runs
    QVERIFY(ping.lookupPending());
    QTRY_COMPARE(log.events.size(), 2);
    QCOMPARE(log.events.at(1), "lookup:0:127.0.0.1");
    QVERIFY(!ping.lookupPending());
}

void TestEcho::resolveEmptyName()
{
    Ping ping;
    EventLog log(&ping);
    ping.ResolveHost(QString());
    QCOMPARE(log.events, QStringList());   // a name, even an empty one, never answers inside the call
    QTRY_COMPARE(log.events.size(), 1);
    QCOMPARE(log.events.at(0), QStringLiteral("lookup:%1:").arg(Ping::HostNotFound));
}

void TestEcho::resolveSuperseded()
{
    Ping ping;
    EventLog log(&ping);

    // By a numeric address: its answer at once, the name's never.
    ping.ResolveHost("localhost");
    ping.ResolveHost("127.0.0.9");
    QCOMPARE(log.events, QStringList{"lookup:0:127.0.0.9"});
    // Gives the replaced look-up ample time to finish. Its late answer must neither raise an event
    // nor overwrite the address, and both are checked below.
    QTest::qWait(500);
    QCOMPARE(log.events, QStringList{"lookup:0:127.0.0.9"});
    QCOMPARE(ping.ResolvedAddress(), "127.0.0.9");

    // By another name: one answer only.
    log.events.clear();
    ping.ResolveHost("localhost");
    ping.ResolveHost("localhost");
    QTRY_COMPARE(log.events.size(), 1);
    QTest::qWait(500);
    QCOMPARE(log.events, QStringList{"lookup:0:127.0.0.1"});
}

void TestEcho::cancelResolve()
{
    Ping ping;
    EventLog log(&ping);
    ping.CancelResolve();   // nothing pending: nothing happens
    QCOMPARE(log.events, QStringList());

    ping.ResolveHost("localhost");
    ping.CancelResolve();
    // The cancellation is reported inside the call with code 10004 and an empty address; the event
    // loop has not run in between.
    QCOMPARE(log.events, QStringList{"lookup:10004:"});
    QVERIFY(!ping.lookupPending());
    // The look-up is already closed, so a second cancel finds nothing to report, and the late
    // answer of the cancelled one is dropped during the wait.
    ping.CancelResolve();
    QTest::qWait(500);
    QCOMPARE(log.events, QStringList{"lookup:10004:"});
}

void TestEcho::destroyWhilePending_data()
{
    QTest::addColumn<bool>("handlerThrows");
    QTest::newRow("quiet handler") << false;
    QTest::newRow("handler throws") << true;
}

void TestEcho::destroyWhilePending()
{
    QFETCH(bool, handlerThrows);

    // Declared outside the block because the handler refers to it and is called from Ping's
    // destructor.
    QList<quint16> errors;
    {
        auto ping = std::make_unique<Ping>();
        connect(ping.get(), &Ping::OnDnsLookupDone, [&](Ping *, quint16 error) {
            // Recorded before the throw, so the list proves the call in both rows.
            errors << error;
            if (handlerThrows)
                throw std::runtime_error("handler failed");
        });
        ping->ResolveHost("localhost");
        // Destroying a Ping with an open look-up has to report 10004 once. What the handler throws
        // must be caught within the destructor: destructors are noexcept by default, so an
        // escaping exception would terminate the program.
        ping.reset();   // must not throw
    }
    QCOMPARE(errors, QList<quint16>{10004});
    QTest::qWait(300);   // the dropped look-up's answer finds nobody
    QCOMPARE(errors.size(), 1);
}

void TestEcho::handlerErrorStaysOutOfEventLoop()
{
    Ping ping;
    // This handler runs from the event loop, through which an exception must not travel. Ping has
    // to catch it and pass the text on through handlerFailed.
    connect(&ping, &Ping::OnDnsLookupDone, [] { throw std::runtime_error("report file is read-only"); });
    QSignalSpy failed(&ping, &Ping::handlerFailed);
    ping.ResolveHost("localhost");
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), "report file is read-only");
    // The look-up counts as finished even though its handler threw, so a later one can start from
    // a clean state.
    QVERIFY(!ping.lookupPending());
}

// A failing look-up runs in a private namespace, so that its DNS query cannot leave this machine.
void TestEcho::lookupFails()
{
    const QJsonObject out = probeInNamespace({"0", "0", "0", "keep", "none"}, {"lookup", "nowhere.invalid"});
    if (out.contains("skip"))
        QSKIP(qPrintable(out["skip"].toString()));
    QVERIFY2(!out.contains("failure"), qPrintable(out["failure"].toString()));
    const QStringList events = out["events"].toVariant().toStringList();
    QCOMPARE(events.size(), 1);
    // "lookup:<code>:" splits into three parts, the last one empty. Which code the resolver gives
    // without a network is left open; it just must not be 0, which stands for success.
    const QStringList parts = events.at(0).split(':');
    QCOMPARE(parts.value(0), "lookup");
    QVERIFY2(parts.value(1).toUInt() != 0, qPrintable(events.at(0)));
    QCOMPARE(parts.value(2), QString());   // no address after a failed look-up
}

// IPv6 in a namespace of its own (echo6_netns.sh): our side 2001:db8:6::1 on a link to a host at
// 2001:db8:6::2 (fe80::2 and 192.0.2.2 as well), nobody at 2001:db8:6::7.
void TestEcho::ipv6Namespace_data()
{
    QTest::addColumn<QStringList>("setup");   // ping group range, raw capability, host silent
    QTest::addColumn<QStringList>("probe");   // resolve-echo: IPv6 on/off, host, time-out
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("errorText");

    const QStringList datagram{"0", "2147483647", "keep", "0"};
    const QStringList raw{"1", "0", "keep", "0"};
    const QStringList silentDatagram{"0", "2147483647", "keep", "1"};
    const QStringList silentRaw{"1", "0", "keep", "1"};
    // Two seconds are plenty for targets that answer or fail at once; rows that wait for silence
    // or for the kernel's error give their own time-out.
    const auto on = [](const QString &host, const QString &timeout = "2000") {
        return QStringList{"resolve-echo", "on", host, timeout};
    };
    const auto off = [](const QString &host) { return QStringList{"resolve-echo", "off", host, "2000"}; };
    // lookup, request and reply events of an echo to address after host was looked up.
    const auto echoed = [](const QString &address, int replies) {
        // The probe starts the echo with the resolved address instead of the host it was given, so
        // name and address in the request event are the same text.
        return QStringList{"lookup:0:" + address, QStringLiteral("request:56:%1:%1").arg(address),
                           QStringLiteral("reply:%1").arg(replies)};
    };
    const QString host = "2001:db8:6::2";

    QTest::newRow("loopback, datagram socket")
        << datagram << on("::1") << "datagram" << echoed("::1", 1) << 1 << "No error";
    QTest::newRow("loopback, raw socket") << raw << on("::1") << "raw" << echoed("::1", 1) << 1 << "No error";
    QTest::newRow("host on the link, datagram")
        << datagram << on(host) << "datagram" << echoed(host, 1) << 1 << "No error";
    QTest::newRow("host on the link, raw") << raw << on(host) << "raw" << echoed(host, 1) << 1 << "No error";
    QTest::newRow("long form is written short") << datagram << on("2001:0DB8:0006:0000:0000:0000:0000:0002")
                                                << "datagram" << echoed(host, 1) << 1 << "No error";
    QTest::newRow("silent host, datagram")
        << silentDatagram << on(host, "700") << "datagram" << echoed(host, 0) << 0 << "Request timed out";
    QTest::newRow("silent host, raw") << silentRaw << on(host, "700") << "raw" << echoed(host, 0) << 0
                                      << "Request timed out";
    // Nobody answers neighbour discovery for it: the kernel's "address unreachable" ends the echo.
    QTest::newRow("nobody there, datagram") << datagram << on("2001:db8:6::7", "10000") << "datagram"
                                            << echoed("2001:db8:6::7", 0) << 0 << "Destination host unreachable";
    // The time-out of 10 s in this row and the one above leaves room for neighbour discovery,
    // which by default sends three solicitations a second apart before it gives up. The 2 s of the
    // other rows would run out first.
    QTest::newRow("nobody there, raw") << raw << on("2001:db8:6::7", "10000") << "raw" << echoed("2001:db8:6::7", 0)
                                       << 0 << "Destination host unreachable";
    QTest::newRow("no ICMPv6 socket at all")
        << QStringList{"1", "0", "drop", "0"} << on(host) << "none" << echoed(host, 0) << 0 << "General failure";
    QTest::newRow("link-local with its zone")
        << datagram << on("fe80::2%sx6a") << "datagram" << echoed("fe80::2%sx6a", 1) << 1 << "No error";
    // A link-local address does not say which interface it belongs to, so without a zone the
    // look-up itself fails with 11001. No echo follows: the result stays -2, ErrorText stays "No
    // error", and the empty socket kind is not compared.
    QTest::newRow("link-local without a zone")
        << datagram << on("fe80::2") << "" << QStringList{"lookup:11001:"} << -2 << "No error";
    QTest::newRow("link-local, unknown zone")
        << datagram << on("fe80::2%nosuch0") << "" << QStringList{"lookup:11001:"} << -2 << "No error";
    QTest::newRow("IPv4-mapped goes over IPv4")
        << datagram << on("::ffff:192.0.2.2") << "datagram" << echoed("192.0.2.2", 1) << 1 << "No error";
    // Names from the namespace's own hosts file; a name with both goes the system's way (RFC 6724).
    QTest::newRow("name with IPv6 only") << datagram << on("six.test") << "datagram" << echoed(host, 1) << 1
                                         << "No error";
    QTest::newRow("name with both, IPv6 first")
        << datagram << on("dual.test") << "datagram" << echoed(host, 1) << 1 << "No error";
    QTest::newRow("name with IPv4 only") << datagram << on("four.test") << "datagram" << echoed("192.0.2.2", 1) << 1
                                         << "No error";
    // The echo part alone, given the text: it looks a name up itself.
    QTest::newRow("echo part, name with IPv6 only")
        << datagram << QStringList{"echo6", "six.test", "2000"} << "datagram"
        << QStringList{"request:56:six.test:2001:db8:6::2", "reply:1"} << 1 << "No error";
    // The same address given straight to the echo is refused inside startEcho: two display events,
    // no request, and a result of 0 instead of the -2 that marks a failed look-up.
    QTest::newRow("echo part, link-local without a zone")
        << datagram << QStringList{"echo6", "fe80::2", "2000"} << "datagram"
        << QStringList{"display:Unable to resolve fe80::2", "display:Invalid host address"} << 0 << "Bad Destination";
    // Off: IPv4 only, as ever.
    QTest::newRow("off: name with both goes to IPv4")
        << datagram << off("dual.test") << "datagram" << echoed("192.0.2.2", 1) << 1 << "No error";
    // With IPv6 off, the IPv6 address of the name is not used and the look-up fails with 11004, a
    // different code from the 11001 of the unusable link-local addresses above.
    QTest::newRow("off: name with IPv6 only is no host")
        << datagram << off("six.test") << "" << QStringList{"lookup:11004:"} << -2 << "No error";
    QTest::newRow("off: IPv6 literal is no host")
        << datagram << off("::1") << "" << QStringList{"lookup:11004:"} << -2 << "No error";
}

void TestEcho::ipv6Namespace()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, probe);
    QFETCH(QString, kind);
    QFETCH(QStringList, events);
    QFETCH(int, result);
    QFETCH(QString, errorText);

    const QJsonObject out = probeInNamespace6(setup, probe);
    if (out.contains("skip"))
        QSKIP(qPrintable(out["skip"].toString()));
    QVERIFY2(!out.contains("failure"), qPrintable(out["failure"].toString()));

    QCOMPARE(out["events"].toVariant().toStringList(), events);
    QCOMPARE(out["result"].toInt(), result);
    QCOMPARE(out["errorText"].toString(), errorText);
    // After a failed look-up no echo took place, so the reported socket is not that of any target
    // and there is nothing more to compare.
    if (result < 0)
        return;
    QCOMPARE(out["kind"].toString(), kind);
    if (result == 1)
        QCOMPARE(out["dataSize"].toInt(), 56);
    const QString problem = out["problem"].toString();
    if (kind == "none")
        QVERIFY2(problem.contains("ICMPv6") && problem.contains("ping_group_range"), qPrintable(problem));
    else
        QCOMPARE(problem, QString());
}

void TestEcho::ipv6RequestOnTheWire_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("socket");
    QTest::addColumn<int>("ttl");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("hopLimit");

    const QStringList datagram{"0", "2147483647", "keep", "0"};
    const QStringList raw{"1", "0", "keep", "0"};
    QTest::newRow("datagram, defaults") << datagram << "datagram" << 64 << 56 << 64;
    QTest::newRow("datagram, hop limit 7, 100 bytes") << datagram << "datagram" << 7 << 100 << 7;
    QTest::newRow("raw, TTL's low 8 bits, 10 bytes") << raw << "raw" << 300 << 10 << 44;
}

// The request as it leaves: our identification text and size, the TTL as the hop limit.
void TestEcho::ipv6RequestOnTheWire()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, socket);
    QFETCH(int, ttl);
    QFETCH(int, size);
    QFETCH(int, hopLimit);

    // wire6 reads the TTL and the size from the two places behind its name. There is no flags word
    // between them as in the IPv4 command.
    const QJsonObject out = probeInNamespace6(setup, {"wire6", QString::number(ttl), QString::number(size)});
    if (out.contains("skip"))
        QSKIP(qPrintable(out["skip"].toString()));
    QVERIFY2(!out.contains("failure"), qPrintable(out["failure"].toString()));
    QCOMPARE(out["kind"].toString(), socket);
    QCOMPARE(out["result"].toInt(), 1);
    QVERIFY2(out.contains("data"), "the request was not seen on the wire");
    QCOMPARE(out["data"].toString().toLatin1(), Icmp::requestData(size));
    QCOMPARE(out["hopLimit"].toInt(), hopLimit);
}

// ---- request data and texts -----------------------------------------------------------------

void TestEcho::requestData_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("textLength");

    // textLength is the smaller of size and 45, the length of the identification text.
    QTest::newRow("10: part of the text") << 10 << 10;
    QTest::newRow("45: the whole text") << 45 << 45;
    QTest::newRow("100: text and 55 blanks") << 100 << 45;
    QTest::newRow("0: nothing") << 0 << 0;
}

void TestEcho::requestData()
{
    QFETCH(int, size);
    QFETCH(int, textLength);

    const QByteArray text(Icmp::IdentificationText);
    QCOMPARE(text.size(), 45);
    QVERIFY(text.back() != ' ');   // so a cut or a missing blank shows
    // Printable ASCII throughout, so the text survives the trip through Latin-1 and JSON in the
    // wire tests.
    for (char c : text)
        QVERIFY(c >= 0x20 && c < 0x7F);

    const QByteArray data = Icmp::requestData(size);
    QCOMPARE(data.size(), size);
    QCOMPARE(data.left(textLength), text.left(textLength));
    // From the end of the text on there are blanks up to the wanted size: 55 of them for 100
    // bytes, none for 45 or fewer.
    QCOMPARE(data.mid(textLength), QByteArray(size - textLength, ' '));
}

void TestEcho::errorText_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("0") << 0u << "No error";
    QTest::newRow("first") << 11001u << "Buffer too small";
    QTest::newRow("time-out") << 11010u << "Request timed out";
    // The known codes form a run from 11001 to 11021, with 11050 and 11255 standing apart. The
    // rows below check that a code outside them, including the one right behind the run, is shown
    // as a plain number.
    QTest::newRow("last of the run") << 11021u << "MTU change";
    QTest::newRow("general failure") << 11050u << "General failure";
    QTest::newRow("pending") << 11255u << "Pending";
    QTest::newRow("1231, not in the table") << 1231u << "ICMP error #1231";
    QTest::newRow("gap after the run") << 11022u << "ICMP error #11022";
    // Read as a signed number this would appear as -1, so the row pins the unsigned form.
    QTest::newRow("all bits, unsigned") << 0xFFFFFFFFu << "ICMP error #4294967295";
}

void TestEcho::errorText()
{
    QFETCH(quint32, code);
    QFETCH(QString, text);
    QCOMPARE(Icmp::errorText(code), text);
}

// ---- packets on the wire --------------------------------------------------------------------

void TestEcho::checksum()
{
    // RFC 1071's example, and the same with an odd trailing byte.
    QCOMPARE(IcmpPacket::checksum(QByteArray::fromHex("0001f203f4f5f6f7")), quint16(0x220D));
    // The four words add up to 0x2DDF0; folding the carry gives 0xDDF2, and its complement is
    // 0x220D. The odd byte counts as the word 0xAB00, so the sum becomes 0x388F0, folded 0x88F3,
    // and the complement 0x770C.
    QCOMPARE(IcmpPacket::checksum(QByteArray::fromHex("0001f203f4f5f6f7ab")), quint16(0x770C));
    // 57 bytes of data make a message of odd length, 65 bytes, so the padding of the last byte is
    // exercised on a real request too.
    const QByteArray request = IcmpPacket::echoRequest(0x1234, 7, Icmp::requestData(57));
    QCOMPARE(request.size(), 8 + 57);
    QCOMPARE(request.left(2).toHex(), QByteArray("0800"));   // echo request, code 0
    QCOMPARE(request.mid(4, 4).toHex(), QByteArray("12340007"));   // identifier, sequence number
    QCOMPARE(request.mid(8), Icmp::requestData(57));
    QCOMPARE(IcmpPacket::checksum(request), quint16(0));   // a receiver's check over the whole message
}

namespace {

QByteArray icmpMessage(quint8 type, quint8 code, quint16 id, quint16 seq, const QByteArray &payload)
{
    // Bytes 2 and 3, the checksum, stay zero, and rows expecting a reply show that the parsers
    // accept the message regardless. ICMP and ICMPv6 echo messages share this 8-byte layout, so
    // the helper serves both.
    QByteArray m(8, '\0');
    m[0] = char(type);
    m[1] = char(code);
    qToBigEndian(id, m.data() + 4);
    qToBigEndian(seq, m.data() + 6);
    return m + payload;
}

QByteArray ipPacket(quint32 from, quint32 to, const QByteArray &payload, quint8 protocol = 1)
{
    QByteArray h(20, '\0');
    // 0x45 stands for version 4 and a header of five 32-bit words, which is 20 bytes.
    h[0] = char(0x45);
    qToBigEndian(quint16(20 + payload.size()), h.data() + 2);
    // An arbitrary but fixed TTL, which answer() expects to find again in Answer::ttl.
    h[8] = char(61);
    h[9] = char(protocol);
    // Both addresses come from ip() in network byte order already, so they are copied as they are;
    // swapping them like the length above would turn them round.
    memcpy(h.data() + 12, &from, 4);
    memcpy(h.data() + 16, &to, 4);
    return h + payload;
}

// An ICMP error from router about the request (id, seq) that went from us to target.
QByteArray errorAbout(quint8 type, quint8 code, quint32 router, quint32 target, quint16 id, quint16 seq)
{
    // An ICMP error quotes the packet it complains about, so the request is built first, with its
    // own IP header, and then wrapped. Identifier and sequence number of the outer message are 0,
    // so a parser can match the error only through the quoted request.
    const QByteArray original = ipPacket(ip("127.0.0.1"), target, icmpMessage(8, 0, id, seq, "0123456789"));
    return ipPacket(router, ip("127.0.0.1"), icmpMessage(type, code, 0, 0, original));
}

}   // namespace

void TestEcho::answer_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint32>("from");
    QTest::addColumn<quint32>("status");
    QTest::addColumn<int>("dataSize");

    // The key in answer() is this target with identifier 0x4242 and sequence number 9. Most rows
    // that end as Unrelated differ from a matching packet in a single point, so each shows that
    // this point is really checked.
    const quint32 target = ip("10.0.0.7"), router = ip("10.0.0.1");
    const QByteArray data(56, ' ');
    using A = IcmpPacket::Answer;

    QTest::newRow("our reply") << ipPacket(target, ip("127.0.0.1"), icmpMessage(0, 0, 0x4242, 9, data)) << int(A::Reply)
                               << target << 0u << 56;
    // For unrelated packets answer() compares just the kind; the zeros behind it merely fill the
    // columns.
    QTest::newRow("reply to an earlier request")
        << ipPacket(target, ip("127.0.0.1"), icmpMessage(0, 0, 0x4242, 8, data)) << int(A::Unrelated) << 0u << 0u << 0;
    QTest::newRow("reply to another program")
        << ipPacket(target, ip("127.0.0.1"), icmpMessage(0, 0, 0x4343, 9, data)) << int(A::Unrelated) << 0u << 0u << 0;
    QTest::newRow("reply from another host")
        << ipPacket(router, ip("127.0.0.1"), icmpMessage(0, 0, 0x4242, 9, data)) << int(A::Unrelated) << 0u << 0u << 0;
    // Address, identifier and number all match here; the message type 8 alone tells the request
    // from its reply.
    QTest::newRow("our own request seen on loopback")
        << ipPacket(target, target, icmpMessage(8, 0, 0x4242, 9, data)) << int(A::Unrelated) << 0u << 0u << 0;
    QTest::newRow("not ICMP") << ipPacket(target, ip("127.0.0.1"), icmpMessage(0, 0, 0x4242, 9, data), 17)
                              << int(A::Unrelated) << 0u << 0u << 0;
    // 26 bytes hold the IP header and 6 of the 8 bytes of the ICMP header, so the sequence number
    // is missing.
    QTest::newRow("cut short") << ipPacket(target, ip("127.0.0.1"), icmpMessage(0, 0, 0x4242, 9, data)).left(26)
                               << int(A::Unrelated) << 0u << 0u << 0;

    QTest::newRow("host unreachable") << errorAbout(3, 1, router, target, 0x4242, 9) << int(A::Error) << router
                                      << 11003u << 0;
    QTest::newRow("network unreachable") << errorAbout(3, 0, router, target, 0x4242, 9) << int(A::Error) << router
                                         << 11002u << 0;
    QTest::newRow("fragmentation needed")
        << errorAbout(3, 4, router, target, 0x4242, 9) << int(A::Error) << router << 11009u << 0;
    // A prohibition (code 13) is reported with the same status as an unreachable host, 11003.
    QTest::newRow("administratively prohibited")
        << errorAbout(3, 13, router, target, 0x4242, 9) << int(A::Error) << router << 11003u << 0;
    QTest::newRow("TTL expired in transit")
        << errorAbout(11, 0, router, target, 0x4242, 9) << int(A::Error) << router << 11013u << 0;
    QTest::newRow("parameter problem") << errorAbout(12, 0, router, target, 0x4242, 9) << int(A::Error) << router
                                       << 11015u << 0;
    QTest::newRow("unreachable about another program's request")
        << errorAbout(3, 1, router, target, 0x4343, 9) << int(A::Unrelated) << 0u << 0u << 0;
    QTest::newRow("unreachable about our earlier request")
        << errorAbout(3, 1, router, target, 0x4242, 8) << int(A::Unrelated) << 0u << 0u << 0;
    QTest::newRow("unreachable about a request to another host")
        << errorAbout(3, 1, router, ip("10.0.0.8"), 0x4242, 9) << int(A::Unrelated) << 0u << 0u << 0;
    // A redirect quotes our request just as an error does, but the packet was still forwarded, so
    // the echo has to go on waiting.
    QTest::newRow("redirect is no failure")
        << errorAbout(5, 1, router, target, 0x4242, 9) << int(A::Unrelated) << 0u << 0u << 0;
    // The cut leaves the outer headers, the quoted IP header and 4 bytes of the quoted request.
    // Its identifier would start right there, so the error cannot be matched.
    QTest::newRow("error with the request cut off")
        << errorAbout(3, 1, router, target, 0x4242, 9).left(20 + 8 + 20 + 4) << int(A::Unrelated) << 0u << 0u << 0;
}

void TestEcho::answer()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, kind);
    QFETCH(quint32, from);
    QFETCH(quint32, status);
    QFETCH(int, dataSize);

    const IcmpPacket::EchoKey key{ip("10.0.0.7"), 0x4242, 9};
    const IcmpPacket::Answer raw = IcmpPacket::fromRawPacket(packet, key);
    QCOMPARE(int(raw.kind), kind);

    // A datagram socket hands over the same ICMP message without the IP header; errors come
    // through its error queue instead, never as data.
    if (packet.size() >= 20 && packet.at(9) == 1) {
        // Bytes 12 to 15 are the source address. They are read without swapping, which keeps the
        // network byte order that the key uses as well.
        const quint32 sender = qFromUnaligned<quint32>(packet.constData() + 12);
        const IcmpPacket::Answer datagram = IcmpPacket::fromDatagram(packet.mid(20), sender, key);
        // Taken as plain data from a datagram socket, the rows that are errors must come out as
        // unrelated; just the reply keeps its kind.
        QCOMPARE(int(datagram.kind), kind == IcmpPacket::Answer::Reply ? kind : int(IcmpPacket::Answer::Unrelated));
    }

    if (kind == IcmpPacket::Answer::Unrelated)
        return;
    // For an error this is the router that sent it, not the target of the echo.
    QCOMPARE(raw.from, from);
    QCOMPARE(raw.status, status);
    QCOMPARE(int(raw.dataSize), dataSize);
    QCOMPARE(raw.ttl, quint8(61));
}

void TestEcho::errorQueueAnswer()
{
    const IcmpPacket::EchoKey key{ip("10.0.0.7"), 0x4242, 9};
    const quint32 router = ip("10.0.0.1");
    const QByteArray ours = icmpMessage(8, 0, 0x4242, 9, "0123456789");

    // The error queue gives the parts separately: type and code, who reported it, where the
    // request went, and the request itself without an IP header. Destination, identifier and
    // sequence number all have to match the key, as the three checks further down show.
    const IcmpPacket::Answer hit = IcmpPacket::fromErrorQueue(3, 1, router, key.target, ours, key);
    QCOMPARE(int(hit.kind), int(IcmpPacket::Answer::Error));
    QCOMPARE(hit.from, router);
    QCOMPARE(hit.status, 11003u);

    QCOMPARE(int(IcmpPacket::fromErrorQueue(3, 1, router, key.target, icmpMessage(8, 0, 0x4242, 8, ""), key).kind),
             int(IcmpPacket::Answer::Unrelated));   // an earlier request
    QCOMPARE(int(IcmpPacket::fromErrorQueue(3, 1, router, ip("10.0.0.8"), ours, key).kind),
             int(IcmpPacket::Answer::Unrelated));   // went elsewhere
    QCOMPARE(int(IcmpPacket::fromErrorQueue(5, 0, router, key.target, ours, key).kind),
             int(IcmpPacket::Answer::Unrelated));   // a redirect
}

namespace {

Icmp6Packet::Bytes ip6(const char *text)
{
    // Expects a plain address; inet_pton does not accept a zone such as %sx6a.
    Icmp6Packet::Bytes bytes{};
    ::inet_pton(AF_INET6, text, bytes.data());
    return bytes;
}

// An ICMPv6 error about the request (id, seq) that went from us to target: the quoted IPv6
// header (next header 58) and our request behind it.
QByteArray error6About(quint8 type, quint8 code, const char *target, quint16 id, quint16 seq, quint8 nextHeader = 58)
{
    // The quoted IPv6 header has a fixed 40 bytes: version 6 in the first byte, the next header in
    // byte 6, the source from byte 8 and the destination from byte 24. The finished message has 8
    // + 40 + 8 + 10 = 66 bytes.
    QByteArray header(40, '\0');
    header[0] = char(0x60);
    header[6] = char(nextHeader);
    header[7] = char(64);
    const Icmp6Packet::Bytes from = ip6("2001:db8:6::1"), to = ip6(target);
    memcpy(header.data() + 8, from.data(), 16);
    memcpy(header.data() + 24, to.data(), 16);
    // No outer IPv6 header is added, since the sockets do not deliver one; the sender is passed to
    // the parser separately.
    return icmpMessage(type, code, 0, 0, header + icmpMessage(128, 0, id, seq, "0123456789"));
}

}   // namespace

// Both kinds of ICMPv6 socket hand over the message without its IPv6 header; a raw socket gets
// the errors among its packets, a datagram socket only replies.
void TestEcho::answer6_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint32>("status");

    const QString target = "2001:db8:6::2", router = "2001:db8:6::fe";
    const QByteArray data(56, ' ');
    using A = IcmpPacket::Answer;

    QTest::newRow("our reply") << icmpMessage(129, 0, 0x4242, 9, data) << target << int(A::Reply) << 0u;
    QTest::newRow("reply to an earlier request")
        << icmpMessage(129, 0, 0x4242, 8, data) << target << int(A::Unrelated) << 0u;
    QTest::newRow("reply to another program")
        << icmpMessage(129, 0, 0x4343, 9, data) << target << int(A::Unrelated) << 0u;
    QTest::newRow("reply from another host")
        << icmpMessage(129, 0, 0x4242, 9, data) << router << int(A::Unrelated) << 0u;
    QTest::newRow("our own request seen on loopback")
        << icmpMessage(128, 0, 0x4242, 9, data) << target << int(A::Unrelated) << 0u;
    QTest::newRow("cut short") << icmpMessage(129, 0, 0x4242, 9, data).left(6) << target << int(A::Unrelated) << 0u;

    QTest::newRow("address unreachable") << error6About(1, 3, "2001:db8:6::2", 0x4242, 9) << router << int(A::Error)
                                         << 11003u;
    QTest::newRow("no route") << error6About(1, 0, "2001:db8:6::2", 0x4242, 9) << router << int(A::Error) << 11002u;
    // Codes 1 and 3 both lead to 11003, while no route (0) and a reject route (6) share 11002.
    QTest::newRow("administratively prohibited")
        << error6About(1, 1, "2001:db8:6::2", 0x4242, 9) << router << int(A::Error) << 11003u;
    QTest::newRow("reject route") << error6About(1, 6, "2001:db8:6::2", 0x4242, 9) << router << int(A::Error) << 11002u;
    QTest::newRow("port unreachable") << error6About(1, 4, "2001:db8:6::2", 0x4242, 9) << router << int(A::Error)
                                      << 11005u;
    QTest::newRow("packet too big") << error6About(2, 0, "2001:db8:6::2", 0x4242, 9) << router << int(A::Error)
                                    << 11009u;
    QTest::newRow("hop limit exceeded") << error6About(3, 0, "2001:db8:6::2", 0x4242, 9) << router << int(A::Error)
                                        << 11013u;
    QTest::newRow("reassembly time exceeded")
        << error6About(3, 1, "2001:db8:6::2", 0x4242, 9) << router << int(A::Error) << 11014u;
    QTest::newRow("parameter problem") << error6About(4, 0, "2001:db8:6::2", 0x4242, 9) << router << int(A::Error)
                                       << 11015u;
    QTest::newRow("about another program's request")
        << error6About(1, 3, "2001:db8:6::2", 0x4343, 9) << router << int(A::Unrelated) << 0u;
    QTest::newRow("about our earlier request")
        << error6About(1, 3, "2001:db8:6::2", 0x4242, 8) << router << int(A::Unrelated) << 0u;
    QTest::newRow("about a request to another host")
        << error6About(1, 3, "2001:db8:6::3", 0x4242, 9) << router << int(A::Unrelated) << 0u;
    // The quoted bytes would match our request, but next header 17 says they belong to another
    // protocol and must not be read as ICMPv6.
    QTest::newRow("quoting something else than ICMPv6")
        << error6About(1, 3, "2001:db8:6::2", 0x4242, 9, 17) << router << int(A::Unrelated) << 0u;
    QTest::newRow("redirect is no failure")
        << error6About(137, 0, "2001:db8:6::2", 0x4242, 9) << router << int(A::Unrelated) << 0u;
    // 8 bytes of the error, 40 of the quoted header and 4 of the request remain, so identifier and
    // sequence number are gone.
    QTest::newRow("error with the request cut off")
        << error6About(1, 3, "2001:db8:6::2", 0x4242, 9).left(8 + 40 + 4) << router << int(A::Unrelated) << 0u;
}

void TestEcho::answer6()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, from);
    QFETCH(int, kind);
    QFETCH(quint32, status);

    const Icmp6Packet::EchoKey key{ip6("2001:db8:6::2"), 0x4242, 9};
    const Icmp6Packet::Bytes sender = ip6(from.toLatin1().constData());
    // The last argument says whether the message came from a raw socket. With true, errors among
    // the packets count; with false, below, the same bytes may be taken as a reply or as nothing.
    const IcmpPacket::Answer raw = Icmp6Packet::fromMessage(message, sender, key, true);
    QCOMPARE(int(raw.kind), kind);
    // Compared for unrelated messages as well, so the parser must leave the status at 0 there.
    QCOMPARE(raw.status, status);
    if (kind == IcmpPacket::Answer::Reply)
        QCOMPARE(int(raw.dataSize), 56);
    // For a reply the number stands in the message itself; for an error it has to be taken from
    // the quoted request, as the outer field is 0.
    if (kind != IcmpPacket::Answer::Unrelated)
        QCOMPARE(Icmp6Packet::sequence(message), std::optional<quint16>(9));
    const IcmpPacket::Answer datagram = Icmp6Packet::fromMessage(message, sender, key, false);
    QCOMPARE(int(datagram.kind), kind == IcmpPacket::Answer::Reply ? kind : int(IcmpPacket::Answer::Unrelated));

    // The same error from a datagram socket's error queue: type, code, where it went, our request
    // (the kernel puts only errors about its ICMPv6 requests there).
    if (message.size() >= 8 + 40 + 8 && quint8(message.at(0)) < 128 && message.at(8 + 6) == 58) {
        // Rows that cannot appear in the error queue are kept out by the condition above: the
        // cut-off one with 52 of the needed 56 bytes, the redirect with type 137, echo messages
        // from 128 on, and the quote with next header 17.
        Icmp6Packet::Bytes destination;
        memcpy(destination.data(), message.constData() + 8 + 24, 16);
        // The quoted headers are taken apart the way the kernel does it: the destination from byte
        // 24 of the IPv6 header, the request from byte 48 of the whole message. The outcome has to
        // equal that of the raw socket.
        const IcmpPacket::Answer queued = Icmp6Packet::fromErrorQueue(quint8(message.at(0)), quint8(message.at(1)),
                                                                      destination, message.mid(8 + 40), key);
        QCOMPARE(int(queued.kind), kind);
        QCOMPARE(queued.status, status);
    }
}

int main(int argc, char **argv)
{
    // Needed on both paths: the waits run its event loop, and probeThrough asks it for the path of
    // this executable.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The switch counts in first place alone. Everything behind it goes to runProbe, so the
    // command name becomes its argument 0; any other command line is left to Qt Test.
    if (args.value(1) == "--probe")
        return runProbe(args.mid(2));
    TestEcho test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_echo.moc"
