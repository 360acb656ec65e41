/*
 * Starts the metrics endpoint as the settings ask and reports the outcome through say(). Port 0
 * ends it silently; an address that does not parse or a failed start yields one line and leaves
 * the endpoint off.
 */
#include "metricsservice.h"

#include "globa.h"
#include "listenaddress.h"

namespace {

// As in a URL: an IPv6 address in brackets.
QString hostAndPort(const QString &host, int port)
{
    // Text already in brackets stays as it is: "::1" and "[::1]" with port 9100 both give
    // "[::1]:9100".
    const bool bracketed = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['));
    return (bracketed ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':') + QString::number(port);
}

} // namespace

MetricsService::MetricsService(QObject *parent)
    : QObject(parent)
{
}

void MetricsService::watch(Monitor &monitor) { m_registry.watch(monitor); }

void MetricsService::startFromSettings(const std::function<void(const QString &line)> &say)
{
    const int port = MetricsPort();
    if (port == 0)
        return;
    const QString text = MetricsAddress();
    const ListenAddress address = ListenAddress::parse(text);
    if (!address.problem.isEmpty()) {
        say(QStringLiteral("Metriky: %1; monitor beží ďalej bez nich.").arg(address.problem));
        return;
    }
    const QString problem = m_endpoint.start(address.address, quint16(port));
    if (!problem.isEmpty()) {
        say(QStringLiteral("Metriky: %1 sa nedá použiť (%2); monitor beží ďalej bez nich.").arg(hostAndPort(text, port), problem));
        return;
    }
    // Reached only once the endpoint listens; the line shows the parsed address, not the settings
    // text.
    if (address.beyondLoopback())
        say(QStringLiteral("Metriky: http://%1/metrics je dostupné aj z iných počítačov a nemá autentifikáciu.")
                .arg(hostAndPort(address.address.toString(), port)));
}
