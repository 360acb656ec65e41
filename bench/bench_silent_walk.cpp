// One walk over servers that never answer echo, with a 10 ms timer on the main thread: the
// longest gap between its ticks is the longest time the window would not paint or answer the
// window manager. Run it where loopback ignores echo (bench_silent_walk.sh makes such a place).
//   bench_silent_walk [servers, default 20]
#include "benchwalk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int servers = argc > 1 ? std::atoi(argv[1]) : 20;

    LoopbackWalk bench(servers);
    Monitor &monitor = bench.monitor;
    long unanswered = 0;
    QObject::connect(&monitor, &Monitor::reportLine, [&unanswered](const QString &line) {
        if (line.startsWith(QStringLiteral("Adresa nedostupná")))
            ++unanswered;
    });

    QElapsedTimer sinceTick, walkClock;
    qint64 longestGapUs = 0;
    long ticks = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.isValid())
            longestGapUs = std::max(longestGapUs, sinceTick.nsecsElapsed() / 1000);
        sinceTick.restart();
        ++ticks;
    });
    ticker.start(10);
    walkClock.start();
    walkOnce(monitor);
    std::printf("%d silent servers: walk %.1f s, %ld unanswered, %ld ticks, longest gap between 10 ms ticks %.1f ms\n",
                servers, double(walkClock.elapsed()) / 1000, unanswered, ticks, double(longestGapUs) / 1000);
    return unanswered == servers ? 0 : 1;
}
