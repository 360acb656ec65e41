// One walk over servers that never answer echo, with a 10 ms timer on the main thread: the
// longest gap between its ticks is the longest time the window would not paint or answer the
// window manager. With a display (bench_silent_walk.sh runs it under xvfb-run), a key is typed
// into a window every 700 ms of the walk as well, and the longest time until the window had it
// is the longest a user waits for the window to react. Run it where loopback ignores echo
// (bench_silent_walk.sh makes such a place).
//   bench_silent_walk [servers, default 20]
#include "bench/benchwalk.h"
#include "bench/keyprobe.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    bool display = false;
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv, &display);
    const int servers = argc > 1 ? std::atoi(argv[1]) : 20;

    LoopbackWalk bench(servers);
    Monitor &monitor = bench.monitor;
    long unanswered = 0;
    QObject::connect(&monitor, &Monitor::reportLine, [&unanswered](const QString &line) {
        if (line.startsWith(QStringLiteral("Adresa nedostupná")))
            ++unanswered;
    });
    std::unique_ptr<KeyProbe> keys;
    if (display)
        keys = std::make_unique<KeyProbe>();

    QElapsedTimer walkClock;
    LoopGapMeter gaps;
    walkClock.start();
    walkOnce(monitor);
    const qint64 walkMs = walkClock.elapsed();
    std::printf("%d silent servers: walk %.1f s, %ld unanswered, %ld ticks, longest gap between 10 ms ticks %.1f ms\n",
                servers, double(walkMs) / 1000, unanswered, gaps.ticks, gaps.longestGapMs());
    if (keys) {
        keys->finish();
        keys->print();
    } else {
        std::printf("keys: not measured (no display or no xdotool)\n");
    }
    return unanswered == servers ? 0 : 1;
}
