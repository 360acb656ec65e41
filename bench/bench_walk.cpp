// Walks a table of loopback addresses (ping only) a given number of times.
//   bench_walk <walks> [servers, default 200]
// Prints the time of the first and of the later walks, and the resident memory after the
// first walk and after the last one.
#include "bench/benchwalk.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int walks = argc > 1 ? std::atoi(argv[1]) : 1;
    const int servers = argc > 2 ? std::atoi(argv[2]) : 200;

    LoopbackWalk bench(servers);
    Monitor &monitor = bench.monitor;

    long lines = 0;
    QObject::connect(&monitor, &Monitor::reportLine, [&lines] { ++lines; });
    QElapsedTimer clock;
    qint64 firstMs = 0;
    long long rssAfterFirst = 0;
    clock.start();
    for (int walk = 1; walk <= walks; ++walk) {
        walkOnce(monitor);
        if (walk == 1) {
            firstMs = clock.elapsed();
            rssAfterFirst = procFigure("status", "VmRSS:");
        }
    }
    const qint64 totalMs = clock.elapsed();
    std::fprintf(stderr,
                 "walks %d x %d servers: first %lld ms, later %.1f ms each; %ld report lines; "
                 "RSS after first %lld kB, after last %lld kB\n",
                 walks, servers, static_cast<long long>(firstMs),
                 walks > 1 ? double(totalMs - firstMs) / (walks - 1) : 0.0, lines, rssAfterFirst,
                 procFigure("status", "VmRSS:"));
    return lines == long(walks) * servers * 5 ? 0 : 1;   // every server answered
}
