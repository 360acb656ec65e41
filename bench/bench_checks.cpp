// The service checks against loopback peers.
//   bench_checks serve              four peers (HTTP, FTP, SMTP, POP3) on free ports; prints
//                                   "ports <http> <ftp> <smtp> <pop3>" and serves until killed
//   bench_checks run N H F S P      N rounds of the four good checks against those ports
//   bench_checks silent [R]         R checks against a peer that accepts and never answers,
//                                   with NetWaitSec 1: what each costs beyond the bound
#include "fping.h"
#include "globa.h"
#include "servicepeers.h"
#include "tfndsrv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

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

struct Worker
{
    QTemporaryDir tmp;
    FPing ping;
    TFndSrv checks{ping};
    QString report = tmp.filePath("127_0_0_1.TXT");
    int failures = 0;

    Worker()
    {
        QObject::connect(&ping, &FPing::reportLine, [this](const QString &line) {
            failures += line.endsWith(QLatin1String("nie je odpoved !!!"));
        });
        checks.setHost(QStringLiteral("127.0.0.1"));
    }
    // A fresh report per round, as each server of a walk has its own.
    void freshReport()
    {
        QFile::remove(report);
        ping.LoadReport(report);
    }
};

int run(int rounds, quint16 http, quint16 ftp, quint16 smtp, quint16 pop)
{
    Worker w;
    w.checks.FtpUser = w.checks.PopUserId = QStringLiteral("u");
    w.checks.FtpPassword = w.checks.PopPassword = QStringLiteral("p");
    for (int i = 0; i < rounds; ++i) {
        w.freshReport();
        w.checks.btnhttpClick(http);
        w.checks.btnftpClick(ftp);
        w.checks.btnsmtpClick(smtp);
        w.checks.btnpopClick(pop);
    }
    if (w.failures) {
        std::fprintf(stderr, "%d checks failed\n", w.failures);
        return 1;
    }
    return 0;
}

int silent(int repeats)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    WriteSetting(QStringLiteral("1"), SetsSection(), QStringLiteral("NetWaitSec"));
    ScriptedPeer peer;
    peer.mode = ScriptedPeer::Mode::Silent;
    Worker w;
    QList<qint64> costs;
    for (int i = 0; i < repeats; ++i) {
        w.freshReport();
        QElapsedTimer clock;
        clock.start();
        w.checks.btnftpClick(peer.port());
        costs << clock.elapsed();
    }
    std::sort(costs.begin(), costs.end());
    std::printf("silent peer, bound 1000 ms: median %lld ms, worst %lld ms, %d of %d failed as they must\n",
                costs.at(costs.size() / 2), costs.last(), w.failures, repeats);
    return w.failures == repeats ? 0 : 1;
}

} // namespace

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
