// The metrics endpoint and the server list import at size: the time one GET /metrics takes for
// 1,000 servers with five checks each (over loopback, median of the runs), the same while
// clients that connect and send nothing hold their connections open, how long the endpoint
// keeps those, and the time to import 10,000 rows into an empty table. Run from a Release build:
// build/bench/bench_metrics [servers] [rows] [idle clients, comma-separated]
#include "monitor/checks/checktable.h"
#include "monitor/data/servercsv.h"
#include "monitor/data/servertable.h"
#include "monitor/metrics/metricsendpoint.h"
#include "monitor/metrics/metricsregistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// An odd count, so the median is one real sample: of 21 sorted times it is index 10, with ten on
// each side.
constexpr int Runs = 21;

// Takes the samples by value, so sorting leaves the caller's vector in the order of its runs. The
// vector must not be empty; for an even count the upper of the two middle values is returned, for
// 5 values index 2.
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
    // Connection: close asks for the connection to end with the answer, which is how the loop
    // below knows it has everything; no Content-Length is parsed.
    socket.write("GET /metrics HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n");
    qint64 size = 0;
    // Ends when the peer closes or after 5 seconds without new data. No event loop runs during
    // these blocking waits, so an endpoint served by this thread's own event loop could not
    // answer.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        size += socket.readAll().size();
    // Bytes that arrived together with the close are still in the buffer once the loop has ended.
    // The sum counts the response headers as well as the body.
    return size + socket.readAll().size();
}

// Five results per server, all with the same time. The address is built from the index, so it
// stays distinct: server 300 becomes 10.0.1.44.
void fill(MetricsRegistry &registry, int servers)
{
    const QDateTime at = QDateTime::currentDateTime();
    for (int i = 0; i < servers; ++i) {
        const QString server = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
        // The two divisors mix true and false differently: ping gets false for servers 0, 7, 14,
        // the other four checks for 0, 5, 10.
        registry.checkDone({server, QStringLiteral("ping"), i % 7 != 0, 12, 3, at, {}});
        for (const char *check : {"http", "ftp", "smtp", "pop3"})
            registry.checkDone({server, QString::fromLatin1(check), i % 5 != 0, 40, -1, at, {}});
    }
}

// The times hold one entry per run, failed runs included, so a timeout shows in the median and
// maximum. The size is that of the last scrape that got an answer.
struct Scrapes
{
    std::vector<double> ms;
    qint64 size = 0;
    int failed = 0;   // scrapes that got nothing
};

Scrapes scrapes(quint16 port)
{
    Scrapes result;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        const qint64 size = scrape(port);
        result.ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        // Covers both -1, no connection within 2 seconds, and 0, connected but no byte received.
        if (size <= 0)
            ++result.failed;
        else
            result.size = size;
    }
    return result;
}

// Listens on a free loopback port; false (said on standard error) when it cannot.
bool startOnLoopback(MetricsEndpoint &endpoint)
{
    // Port 0 lets the system pick a free port; callers ask endpoint.port() for it afterwards. An
    // empty string from start() means success.
    const QString problem = endpoint.start(QHostAddress(QHostAddress::LocalHost), 0);
    if (!problem.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(problem));
    return problem.isEmpty();
}

void benchMetrics(int servers)
{
    // Declared before the endpoint, which is built on it, so that it is destroyed after the
    // endpoint.
    MetricsRegistry registry;
    fill(registry, servers);
    MetricsEndpoint endpoint(registry);
    if (!startOnLoopback(endpoint))
        return;
    const Scrapes got = scrapes(endpoint.port());
    std::printf("GET /metrics, %d servers x 5 checks: median %.1f ms (min %.1f, max %.1f), %lld bytes\n", servers,
                median(got.ms), *std::min_element(got.ms.begin(), got.ms.end()),
                *std::max_element(got.ms.begin(), got.ms.end()), static_cast<long long>(got.size));
}

// Clients that connect and send nothing, held open while fresh connections scrape; then the
// time until the endpoint has closed every one of them.
void benchIdleClients(int servers, int idleClients)
{
    MetricsRegistry registry;
    fill(registry, servers);
    MetricsEndpoint endpoint(registry);
    if (!startOnLoopback(endpoint))
        return;
    // Owns the client sockets until the function returns; destroying one earlier would close its
    // connection and lower the load being measured.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < idleClients; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QStringLiteral("127.0.0.1"), endpoint.port());
        // One client that cannot connect ends this round without figures, as they would be printed
        // for a number of clients that was not there.
        if (!idle.back()->waitForConnected(2000)) {
            std::fprintf(stderr, "idle client %d could not connect\n", i);
            return;
        }
    }
    // Starts once the last client is connected, so the closing time below is counted from when all
    // were open, not from each client's own connect.
    QElapsedTimer held;
    held.start();
    const Scrapes got = scrapes(endpoint.port());
    int open = 0;
    for (const auto &socket : idle)
        open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    std::printf(
        "GET /metrics with %d idle clients held open: median %.1f ms (min %.1f, max %.1f) of %d, %d got nothing; "
        "%d idle still open after the scrapes\n",
        idleClients, median(got.ms), *std::min_element(got.ms.begin(), got.ms.end()),
        *std::max_element(got.ms.begin(), got.ms.end()), Runs, got.failed, open);
    double lastClosedMs = 0;
    int closed = 0;
    for (const auto &socket : idle) {
        // All the waits share one budget of 30 seconds: when 12 have passed, the next socket gets
        // at most 18. The lower bound of 0 matters because Qt takes -1 as a wait without a time
        // limit.
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->waitForDisconnected(int(std::max<qint64>(0, 30000 - held.elapsed())));
        // Asked again because the wait may have run out. The clock only grows, so the last
        // assignment is the time at which the last close was noticed.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            ++closed;
            lastClosedMs = double(held.nsecsElapsed()) / 1e6;
        }
    }
    std::printf("  the endpoint closed %d of %d idle clients, the last %.0f ms after they were all open\n", closed,
                idleClients, lastClosedMs);
}

// The CSV text is built once, outside the timing, and has letters beyond ASCII, so the import has
// to handle multi-byte UTF-8. The account names repeat after 1,000 rows.
void benchImport(int rows)
{
    QByteArray csv = "IP,STAV,HTTP,FTP,FTPNAME,FTPPASS,SMTP,POP,POPNAME,POPPASS\r\n";
    for (int i = 0; i < rows; ++i)
        csv += QStringLiteral("10.%1.%2.%3,Y,Y,Y,účet%4,heslo,N,Y,pošta,tajné\r\n")
                   .arg(i / 65536)
                   .arg(i / 256 % 256)
                   .arg(i % 256)
                   .arg(i % 1000)
                   .toUtf8();
    std::vector<double> ms;
    for (int run = 0; run < 5; ++run) {
        // A new folder for each run gives every import an empty table. Declared before the table,
        // it is removed only after the table is gone.
        QTemporaryDir dir;
        ServerTable table{CheckTable::layout()};
        table.setFolder(dir.path());
        table.setFileName(QStringLiteral("tabip.dbf"));
        table.open();
        // Started after open(), so creating the table is not counted.
        QElapsedTimer clock;
        clock.start();
        const auto summary = ServerCsv::importText(table, csv, QStringLiteral("anon@example.sk"));
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        // A short import is only reported on standard error; its time still enters the median.
        if (summary.imported != rows)
            std::fprintf(stderr, "imported %d of %d\n", summary.imported, rows);
    }
    std::printf("import of %d rows (%lld bytes of CSV): median %.0f ms of 5 runs (min %.0f, max %.0f)\n", rows,
                static_cast<long long>(csv.size()), median(ms), *std::min_element(ms.begin(), ms.end()),
                *std::max_element(ms.begin(), ms.end()));
}

}   // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int servers = args.value(1, QStringLiteral("1000")).toInt();
    benchMetrics(servers);
    // Each number in the list is a separate round with its own registry and endpoint, so clients
    // left from one round cannot slow the next.
    for (const QString &idle : args.value(3, QStringLiteral("20,100")).split(QLatin1Char(',')))
        benchIdleClients(servers, idle.toInt());
    benchImport(args.value(2, QStringLiteral("10000")).toInt());
    return 0;
}
