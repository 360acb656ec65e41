// 1,000 (or argv[1]) sequential echoes to 127.0.0.1 through the echo component: each echo is
// started from the reply event of the one before, in this program's own event loop, as the walk
// does. Prints the time of the echo loop alone; the exit code is 1 when an echo went unanswered.
#include "monitor/echo/ping.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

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
    int done = 0;
    QEventLoop loop;
    QObject::connect(&ping, &Ping::OnEchoReply, [&](Ping *, Icmp *, qint32 replies) {
        answered += replies;
        if (++done < count && ping.startEcho())
            return;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    if (count > 0 && ping.startEcho())
        loop.exec();
    const qint64 ns = clock.nsecsElapsed();
    std::fprintf(stderr, "%d of %d echoes answered, loop %.3f ms (%.2f us per echo)\n", answered, count, ns / 1e6,
                 count > 0 ? ns / 1e3 / count : 0.0);
    return answered == count ? 0 : 1;
}
