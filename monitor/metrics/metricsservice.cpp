/*
 * Ties the registry to a listener made on demand: start() checks the address, has m_make build the
 * listener over snapshots of m_registry, starts it, and reports trouble through say() without
 * stopping the monitor. watch() works on its own, so figures gather even with the endpoint off.
 */
#include "monitor/metrics/metricsservice.h"

#include "common/programmodule.h"
#include "monitor/metrics/listenaddress.h"

namespace {

// As in a URL: an IPv6 address in brackets.
QString hostAndPort(const QString &host, int port)
{
    // "::1" and 9000 give "[::1]:9000"; a host already in brackets stays as it is.
    const bool bracketed = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['));
    return (bracketed ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':') + QString::number(port);
}

}   // namespace

MetricsService::MetricsService(QObject *parent) : MetricsService(fromModule, parent)
{}

MetricsService::MetricsService(MakeListener make, QObject *parent) : QObject(parent), m_make(std::move(make))
{}

MetricsService::~MetricsService() = default;

std::unique_ptr<MetricsListener> MetricsService::fromModule(MetricsListener::Snapshots snapshots, QString &problem)
{
    static ProgramModule module(QStringLiteral("sentinex-metrics.so"));
    using Make = MetricsListener *(*)(MetricsListener::Snapshots *);
    // The cast is unchecked, so Make must match the signature of the module's extern "C" function.
    const auto make = reinterpret_cast<Make>(module.entry("sentinexMetricsEndpoint"));
    if (!make) {
        problem = module.problem();
        return nullptr;
    }
    return std::unique_ptr<MetricsListener>(make(&snapshots));
}

void MetricsService::watch(Monitor &monitor)
{
    m_registry.watch(monitor);
}

void MetricsService::start(int port, const QString &text, const std::function<void(const QString &line)> &say)
{
    // 0 ends here, though the listener's own start() would take it as any free port.
    if (port == 0)
        return;
    const ListenAddress address = ListenAddress::parse(text);
    if (!address.problem.isEmpty()) {
        say(QStringLiteral("Metriky: %1; monitor beží ďalej bez nich.").arg(address.problem));
        return;
    }
    QString problem;
    m_endpoint = m_make([registry = &m_registry] { return registry->snapshot(); }, problem);
    // Without an endpoint, problem keeps the reason m_make gave.
    if (m_endpoint)
        problem = m_endpoint->start(address.address, quint16(port));
    if (!problem.isEmpty()) {
        say(QStringLiteral("Metriky: %1 sa nedá použiť (%2); monitor beží ďalej bez nich.")
                .arg(hostAndPort(text, port), problem));
        return;
    }
    if (address.beyondLoopback())
        say(QStringLiteral("Metriky: http://%1/metrics je dostupné aj z iných počítačov a nemá autentifikáciu.")
                .arg(hostAndPort(address.address.toString(), port)));
}
