// The service checks against loopback peers.
//   bench_checks serve              four peers (HTTP, FTP, SMTP, POP3) on free ports; prints
//                                   "ports <http> <ftp> <smtp> <pop3>" and serves until killed
//   bench_checks run N H F S P      N rounds of the four good checks against those ports
//   bench_checks silent [R]         R checks against a peer that accepts and never answers,
//                                   each wait bounded to 1 s: what each costs beyond the bound
#include "monitor/checks/checkrun.h"
#include "monitor/checks/checktable.h"
#include "tests/servicepeers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>

namespace {

int serve()
{
    ScriptedPeer http, ftp, smtp, pop;
    for (ScriptedPeer *peer : {&http, &ftp, &smtp, &pop})
        peer->record = false;
    http.mode = ScriptedPeer::Mode::Silent;   // the HTTP check sends nothing
    ftp.greeting = "220 ready\r\n";
    ftp.replies = {"331 pw\r\n", "230 in\r\n", "200 ok\r\n", "215 UNIX\r\n"};
    smtp.greeting = "220 mx ESMTP\r\n";
    smtp.replies = {"250 mx\r\n", "221 bye\r\n"};
    pop.greeting = "+OK ready\r\n";
    pop.replies = {"+OK\r\n", "+OK in\r\n"};
    std::printf("ports %u %u %u %u\n", http.port(), ftp.port(), smtp.port(), pop.port());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

const ServiceCheck &checkNamed(const char *label)
{
    return *CheckTable::find(QLatin1StringView(label));
}

CheckRequest requestTo(quint16 port, std::chrono::milliseconds waitEach)
{
    CheckRequest request;
    request.host = QStringLiteral("127.0.0.1");
    request.port = port;
    request.user = QStringLiteral("u");
    request.password = QStringLiteral("p");
    request.heloName = QStringLiteral("localhost");
    request.waitEach = waitEach;
    request.whole = 4 * waitEach;
    return request;
}

// Runs one check to its end; true when it was answered.
bool runOne(const char *label, quint16 port, std::chrono::milliseconds waitEach = std::chrono::seconds(10))
{
    CheckRun run(checkNamed(label), requestTo(port, waitEach));
    QEventLoop loop;
    QObject::connect(&run, &CheckRun::finished, &loop, &QEventLoop::quit);
    run.start();
    loop.exec();
    return run.result().answered;
}

int run(int rounds, quint16 http, quint16 ftp, quint16 smtp, quint16 pop)
{
    int failures = 0;
    for (int i = 0; i < rounds; ++i) {
        failures += !runOne("HTTP", http);
        failures += !runOne("FTP", ftp);
        failures += !runOne("SMTP", smtp);
        failures += !runOne("POP3", pop);
    }
    if (failures) {
        std::fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    return 0;
}

int silent(int repeats)
{
    ScriptedPeer peer;
    peer.mode = ScriptedPeer::Mode::Silent;
    int failures = 0;
    QList<qint64> costs;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer clock;
        clock.start();
        failures += !runOne("FTP", peer.port(), std::chrono::seconds(1));
        costs << clock.elapsed();
    }
    std::sort(costs.begin(), costs.end());
    std::printf("silent peer, bound 1000 ms: median %lld ms, worst %lld ms, %d of %d failed as they must\n",
                costs.at(costs.size() / 2), costs.last(), failures, repeats);
    return failures == repeats ? 0 : 1;
}

}   // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == "serve")
        return serve();
    if (args.value(0) == "run" && args.size() == 6)
        return run(args[1].toInt(), args[2].toUShort(), args[3].toUShort(), args[4].toUShort(), args[5].toUShort());
    if (args.value(0) == "silent")
        return silent(args.size() > 1 ? args[1].toInt() : 10);
    std::fprintf(stderr, "usage: bench_checks serve | run N HTTP FTP SMTP POP3 | silent [R]\n");
    return 2;
}
