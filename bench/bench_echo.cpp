// 1,000 (or argv[1]) sequential echoes to 127.0.0.1 through the echo component.
// Prints the time of the echo loop alone; the exit code is 1 when an echo went unanswered.
#include "ping.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    Ping ping;
    if (!ping.socketProblem().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(ping.socketProblem()));
        return 2;
    }
    ping.setAddress(QStringLiteral("127.0.0.1"));
    int answered = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i)
        answered += ping.SendEcho();
    const qint64 ns = clock.nsecsElapsed();
    std::fprintf(stderr, "%d of %d echoes answered, loop %.3f ms (%.2f us per echo)\n", answered, count,
                 ns / 1e6, ns / 1e3 / count);
    return answered == count ? 0 : 1;
}
