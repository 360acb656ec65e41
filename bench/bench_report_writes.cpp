// Bytes written against bytes added by the report saves of many walks over loopback servers.
//   bench_report_writes [walks, default 400] [servers, default 50]
// Per walk: what the process handed to write() (/proc/self/io wchar) and what the report files
// grew by. Prints the ratio for the first and the last walk and over all walks, and the time of
// the first and the last walks.
#include "bench/benchwalk.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>

#include <cstdio>

namespace {

qint64 reportBytes(const QString &root)
{
    qint64 total = 0;
    for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        total += it.nextFileInfo().size();
    return total;
}

double mean(const QList<qint64> &values, qsizetype from, qsizetype count)
{
    double sum = 0;
    for (qsizetype i = from; i < from + count; ++i)
        sum += double(values.at(i));
    return sum / double(count);
}

}   // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int walks = argc > 1 ? std::atoi(argv[1]) : 400;
    const int servers = argc > 2 ? std::atoi(argv[2]) : 50;

    LoopbackWalk bench(servers);
    Monitor &monitor = bench.monitor;

    QList<qint64> written, added, timesUs;
    qint64 size = 0;
    for (int walk = 1; walk <= walks; ++walk) {
        const long long before = procFigure("io", "wchar:");
        QElapsedTimer clock;
        clock.start();
        walkOnce(monitor);
        timesUs << clock.nsecsElapsed() / 1000;
        written << procFigure("io", "wchar:") - before;
        const qint64 now = reportBytes(bench.settings.root);
        added << now - size;
        size = now;
    }
    qint64 allWritten = 0;
    for (qint64 w : written)
        allWritten += w;
    const qsizetype tail = std::min<qsizetype>(10, walks);
    std::printf("%d walks x %d servers, %lld report bytes\n", walks, servers, static_cast<long long>(size));
    std::printf("written/added: first walk %.3f, last walk %.3f, all walks %.3f\n",
                double(written.first()) / double(added.first()), double(written.last()) / double(added.last()),
                double(allWritten) / double(size));
    std::printf(
        "walk time: first %.2f ms, last %.2f ms; mean of first %lld %.2f ms, of last %lld %.2f ms (ratio %.2f)\n",
        double(timesUs.first()) / 1000, double(timesUs.last()) / 1000, static_cast<long long>(tail),
        mean(timesUs, 0, tail) / 1000, static_cast<long long>(tail), mean(timesUs, walks - tail, tail) / 1000,
        mean(timesUs, walks - tail, tail) / mean(timesUs, 0, tail));
    return 0;
}
