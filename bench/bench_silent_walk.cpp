// One walk over servers that never answer echo, with a 10 ms timer on the main thread: the
// longest gap between its ticks is the longest time the window would not paint or answer the
// window manager. With a display (bench_silent_walk.sh runs it under xvfb-run), a key is typed
// into a window every 700 ms of the walk as well, and the longest time until the window had it
// is the longest a user waits for the window to react. Run it where loopback ignores echo
// (bench_silent_walk.sh makes such a place).
//   bench_silent_walk [servers, default 20]
#include "benchwalk.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Types a key every 700 ms into a line edit of its own; remembers the longest way to it.
class KeyProbe
{
public:
    KeyProbe()
    {
        m_edit.setGeometry(0, 0, 200, 30);
        m_edit.show();
        QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "20", "15"});
        m_edit.activateWindow();
        m_edit.setFocus();
        QObject::connect(&m_edit, &QLineEdit::textChanged, [this] {
            if (m_typed.isValid())
                m_longestMs = std::max(m_longestMs, m_typed.elapsed());
            m_typed.invalidate();
            ++m_received;
        });
        m_timer.setInterval(700);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_typed.isValid())
                return;   // the last key is still on its way
            m_typed.start();
            ++m_sent;
            QProcess::startDetached(QStringLiteral("xdotool"), {"type", "k"});
        });
        m_timer.start();
    }
    // After the walk: the keys still on their way are waited for, a second at the most.
    void finish()
    {
        m_timer.stop();
        QElapsedTimer grace;
        grace.start();
        while (m_typed.isValid() && grace.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (m_typed.isValid())
            m_longestMs = std::max(m_longestMs, m_typed.elapsed());
    }
    void print() const
    {
        std::printf("keys: %d typed, %d handled, longest wait for the window %lld ms\n", m_sent, m_received, m_longestMs);
    }

private:
    QLineEdit m_edit;
    QTimer m_timer;
    QElapsedTimer m_typed;
    qint64 m_longestMs = 0;
    int m_sent = 0;
    int m_received = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const bool display = qEnvironmentVariableIsSet("DISPLAY")
                         && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    std::unique_ptr<QCoreApplication> app;
    if (display)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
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
    const qint64 walkMs = walkClock.elapsed();
    std::printf("%d silent servers: walk %.1f s, %ld unanswered, %ld ticks, longest gap between 10 ms ticks %.1f ms\n",
                servers, double(walkMs) / 1000, unanswered, ticks, double(longestGapUs) / 1000);
    if (keys) {
        keys->finish();
        keys->print();
    } else {
        std::printf("keys: not measured (no display or no xdotool)\n");
    }
    return unanswered == servers ? 0 : 1;
}
