/*
 * Connects the metrics registry to the monitor and starts the endpoint from the settings. Port 0
 * leaves it off without a word; a failed start is told through say() and goes no further.
 */
#include "metricsservice.h"

#include "globa.h"

MetricsService::MetricsService(QObject *parent)
    : QObject(parent)
{
}

void MetricsService::watch(Monitor &monitor, FPing &ping, TFndSrv *services) { m_registry.watch(monitor, ping, services); }

void MetricsService::startFromSettings(const std::function<void(const QString &line)> &say)
{
    const int port = MetricsPort();
    if (port == 0)
        return;
    const QString address = MetricsAddress();
    const QString problem = m_endpoint.start(address, quint16(port));
    if (!problem.isEmpty()) {
        say(QStringLiteral("Metriky: %1:%2 sa nedá použiť (%3); monitor beží ďalej bez nich.").arg(address).arg(port).arg(problem));
        return;
    }
    // Checked only after a successful start, so the warning never names an endpoint that is not
    // listening.
    if (MetricsEndpoint::beyondLoopback(address))
        say(QStringLiteral("Metriky: http://%1:%2/metrics je dostupné aj z iných počítačov a nemá autentifikáciu.")
                .arg(address)
                .arg(port));
}
