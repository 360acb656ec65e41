// Alert windows and e-mails over a simulated hour of a ten-server outage at an interval of one
// minute, then one walk in which every server answers again. Each alert or recovery notice the
// policy lets through is one alert window and one e-mail (AlertDispatch's channels).
// Run by hand: build-asan/bench/bench_alert_outage
#include "monitor/alerts/alertpolicy.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>

namespace {

struct Count
{
    int alerts = 0;
    int notices = 0;
};

Count simulate(const AlertPolicySettings &settings, int servers, int minutes)
{
    AlertPolicy policy;
    policy.setSettings(settings);
    const QDateTime start(QDate(2026, 12, 13), QTime(3, 0, 0));
    Count count;
    for (int walk = 0; walk <= minutes; ++walk) {
        const QDateTime now = start.addSecs(60 * walk);
        for (int s = 0; s < servers; ++s) {
            const QString server = QStringLiteral("10.0.0.%1").arg(s + 1);
            const AlertDecision d = walk < minutes ? policy.failed(server, AlertPolicy::pingCheck(), now)
                                                   : policy.answered(server, AlertPolicy::pingCheck(), now);
            count.alerts += d.kind == AlertDecision::Down || d.kind == AlertDecision::StillDown;
            count.notices += d.kind == AlertDecision::Back;
        }
    }
    return count;
}

void report(const char *name, const AlertPolicySettings &settings)
{
    QElapsedTimer timer;
    timer.start();
    const Count c = simulate(settings, 10, 60);
    std::printf("%-34s alerts %4d  recovery notices %3d  -> alert windows %4d, e-mails %4d  (%lld us)\n", name,
                c.alerts, c.notices, c.alerts + c.notices, c.alerts + c.notices,
                (long long)timer.nsecsElapsed() / 1000);
}

}   // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    report("defaults (N=1, M=1, no recovery)", AlertPolicySettings());
    report("N=3, M=0, recovery on", AlertPolicySettings{3, 0, false, true});
    report("N=3, M=15, recovery on", AlertPolicySettings{3, 15, false, true});
    return 0;
}
