// The metrics endpoint and the server list import at size: the time one GET /metrics takes for
// 1,000 servers with five checks each (over loopback, median of the runs), and the time to
// import 10,000 rows into an empty table. Run from a Release build:
// build/bench/bench_metrics [servers] [rows]
#include "metricsendpoint.h"
#include "metricsregistry.h"
#include "servercsv.h"
#include "servertable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Runs = 21;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One whole scrape on a fresh connection; the size of the answer.
qint64 scrape(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(2000))
        return -1;
    socket.write("GET /metrics HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n");
    qint64 size = 0;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        size += socket.readAll().size();
    return size + socket.readAll().size();
}

void benchMetrics(int servers)
{
    MetricsRegistry registry;
    const QDateTime at = QDateTime::currentDateTime();
    for (int i = 0; i < servers; ++i) {
        const QString server = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
        registry.checkDone({server, QStringLiteral("ping"), i % 7 != 0, 12, 3, at});
        for (const char *check : {"http", "ftp", "smtp", "pop3"})
            registry.checkDone({server, QString::fromLatin1(check), i % 5 != 0, 40, -1, at});
    }
    MetricsEndpoint endpoint(registry);
    if (const QString problem = endpoint.start(QHostAddress(QHostAddress::LocalHost), 0); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return;
    }
    std::vector<double> ms;
    qint64 size = 0;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        size = scrape(endpoint.port());
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("GET /metrics, %d servers x 5 checks: median %.1f ms (min %.1f, max %.1f), %lld bytes\n", servers,
                median(ms), *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
                static_cast<long long>(size));
}

void benchImport(int rows)
{
    QByteArray csv = "IP,STAV,HTTP,FTP,FTPNAME,FTPPASS,SMTP,POP,POPNAME,POPPASS\r\n";
    for (int i = 0; i < rows; ++i)
        csv += QStringLiteral("10.%1.%2.%3,Y,Y,Y,účet%4,heslo,N,Y,pošta,tajné\r\n")
                   .arg(i / 65536).arg(i / 256 % 256).arg(i % 256).arg(i % 1000).toUtf8();
    std::vector<double> ms;
    for (int run = 0; run < 5; ++run) {
        QTemporaryDir dir;
        ServerTable table;
        table.setFolder(dir.path());
        table.setFileName(QStringLiteral("tabip.dbf"));
        table.open();
        QElapsedTimer clock;
        clock.start();
        const auto summary = ServerCsv::importText(table, csv, QStringLiteral("anon@example.sk"));
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (summary.imported != rows)
            std::fprintf(stderr, "imported %d of %d\n", summary.imported, rows);
    }
    std::printf("import of %d rows (%lld bytes of CSV): median %.0f ms of 5 runs (min %.0f, max %.0f)\n", rows,
                static_cast<long long>(csv.size()), median(ms), *std::min_element(ms.begin(), ms.end()),
                *std::max_element(ms.begin(), ms.end()));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    benchMetrics(args.value(1, QStringLiteral("1000")).toInt());
    benchImport(args.value(2, QStringLiteral("10000")).toInt());
    return 0;
}
