// What a desktop notice costs the event loop while the session bus's daemon is stopped
// (SIGSTOP): the notices as they are now (problem() and show(), what an alert calls), against
// the two blocking questions an alert asked before ("before": about 50 s).
// Run by hand: build/bench/bench_stalled_bus [before]
#include "monitor/alerts/freedesktopnotices.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>

#include <cstdio>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");

double msOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// The alert's questions as they were asked before, on the event loop.
void askedBefore()
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    const QDBusReply<bool> running = bus->isServiceRegistered(Service);
    if (!running.isValid() || !running.value())
        bus->activatableServiceNames();
}

}   // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool before = argc > 1 && qstrcmp(argv[1], "before") == 0;
    QTemporaryDir folder;
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {"--session", "--nofork", "--print-address=1", "--address=unix:dir=" + folder.path()});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000)) {
        std::fprintf(stderr, "dbus-daemon does not start here\n");
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());
    const auto pid = pid_t(daemon.processId());

    FreedesktopNotices notices;
    notices.prepare();
    // Connected and told that no service is there: the state of a running monitor.
    const QDeadlineTimer ready(5000);
    while (notices.problem().isEmpty() && !ready.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (before)
        askedBefore();   // the connection made before the daemon stops, as the monitor had it

    ::kill(pid, SIGSTOP);
    const double now = msOf([&notices] {
        notices.problem();
        notices.show("127.0.0.9", "PING", "Server IP: 127.0.0.9", "Request timed out", true, false, {});
    });
    std::printf("alert's notice with the bus stopped, now:    %10.3f ms\n", now);
    if (before)
        std::printf("alert's questions with the bus stopped, before: %7.0f ms\n", msOf(askedBefore));
    ::kill(pid, SIGCONT);
    daemon.kill();
    daemon.waitForFinished(5000);
    return 0;
}
