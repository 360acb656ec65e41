/*
 * Serves the registry's figures as Prometheus text over HTTP. For a scrape the exposer calls
 * Collect(), which takes a snapshot and turns it into metric families; a request filter in front
 * turns away whatever is not a plain GET of /metrics. The exposer exists only while the endpoint
 * listens, so isListening() and port() go by it. The registry is held by reference and must
 * outlive the endpoint.
 */
#include "metricsendpoint.h"

#include <CivetServer.h>
#include <civetweb.h>
#include <prometheus/collectable.h>
#include <prometheus/exposer.h>
#include <prometheus/metric_family.h>
#include <prometheus/text_serializer.h>

#include <QHostAddress>

#include <cstring>
#include <exception>

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

MetricFamily family(const char *name, const char *help, MetricType type)
{
    return MetricFamily{name, help, type, {}};
}

// The type must match the family the sample goes into: the serializer picks the counter or gauge
// field by the family's type, so a mismatch would publish 0.
ClientMetric metric(std::vector<ClientMetric::Label> labels, MetricType type, double value)
{
    ClientMetric m;
    m.label = std::move(labels);
    if (type == MetricType::Counter)
        m.counter.value = value;
    else
        m.gauge.value = value;
    return m;
}

std::vector<MetricFamily> families(const MetricsRegistry::Snapshot &s)
{
    auto up = family("sentinex_check_up", "Whether the last check of the server succeeded (1) or failed (0).", MetricType::Gauge);
    auto last = family("sentinex_check_last_timestamp_seconds", "When the last check of the server ended, Unix time.", MetricType::Gauge);
    auto duration = family("sentinex_check_duration_seconds", "How long the last check of the server took.", MetricType::Gauge);
    auto failures = family("sentinex_check_failures_in_row", "Checks of the server that failed in a row, up to the last.", MetricType::Gauge);
    // The key is a (server, check) pair: ("a", "ftp") adds one sample labelled check="ftp",
    // server="a" to each of the four families.
    for (const auto &[key, state] : s.checks) {
        const std::vector<ClientMetric::Label> labels{{"check", key.second.toStdString()}, {"server", key.first.toStdString()}};
        up.metric.push_back(metric(labels, MetricType::Gauge, state.up ? 1 : 0));
        last.metric.push_back(metric(labels, MetricType::Gauge, state.lastTimestampSeconds));
        duration.metric.push_back(metric(labels, MetricType::Gauge, state.durationSeconds));
        failures.metric.push_back(metric(labels, MetricType::Gauge, double(state.failuresInRow)));
    }
    auto roundTrip = family("sentinex_echo_round_trip_seconds", "Round trip of the server's last answered echo.", MetricType::Gauge);
    for (const auto &[server, seconds] : s.echoRoundTripSeconds)
        roundTrip.metric.push_back(metric({{"server", server.toStdString()}}, MetricType::Gauge, seconds));
    auto walk = family("sentinex_walk_duration_seconds", "How long the last complete walk over the server list took.", MetricType::Gauge);
    walk.metric.push_back(metric({}, MetricType::Gauge, s.lastWalkSeconds));
    auto walks = family("sentinex_walks_total", "Walks over the server list that ran to their end.", MetricType::Counter);
    walks.metric.push_back(metric({}, MetricType::Counter, double(s.walks)));
    auto alerts = family("sentinex_alerts_total", "Alerts raised, per channel and outcome.", MetricType::Counter);
    for (const auto &[key, count] : s.alerts)
        alerts.metric.push_back(metric({{"channel", key.first.toStdString()}, {"outcome", key.second.toStdString()}},
                                       MetricType::Counter, double(count)));
    return {up, last, duration, failures, roundTrip, walk, walks, alerts};
}

// Only GET /metrics without a body reaches the exposer.
int onlyMetrics(mg_connection *connection)
{
    const mg_request_info *request = mg_get_request_info(connection);
    // Civetweb gives a content_length of -1 when the client states none, hence <= 0. Returning 0
    // passes the request on to the exposer; a status code means it has been answered here.
    const bool wanted = request && request->request_method && request->local_uri
                        && std::strcmp(request->request_method, "GET") == 0
                        && std::strcmp(request->local_uri, "/metrics") == 0 && request->content_length <= 0;
    if (wanted)
        return 0;
    mg_send_http_error(connection, 404, "%s", "Not Found\n");
    return 404;
}

// A non-zero return tells civetweb the message is dealt with, so it logs nothing itself.
int quiet(const mg_connection *, const char *) { return 1; }

const CivetCallbacks &callbacks()
{
    // Static, so the pointer given to the exposer stays valid across restarts.
    static const CivetCallbacks c = [] {
        CivetCallbacks cb;
        cb.begin_request = onlyMetrics;
        cb.log_message = quiet;
        return cb;
    }();
    return c;
}

} // namespace

class MetricsEndpoint::Collectable : public prometheus::Collectable
{
public:
    explicit Collectable(const MetricsRegistry &registry) : m_registry(registry) {}
    std::vector<MetricFamily> Collect() const override { return families(m_registry.snapshot()); }

private:
    const MetricsRegistry &m_registry;
};

// The exposer holds only a weak pointer to the collectable; m_collectable keeps it alive.
MetricsEndpoint::MetricsEndpoint(const MetricsRegistry &registry)
    : m_collectable(std::make_shared<Collectable>(registry))
{
}

MetricsEndpoint::~MetricsEndpoint() { stop(); }

QString MetricsEndpoint::start(const QString &address, quint16 port)
{
    // Frees the old port before binding, so the same one can be taken again; a failed start
    // therefore leaves nothing listening.
    stop();
    // Brackets keep the port apart from an IPv6 address: "::1" and 9100 become "[::1]:9100".
    const QString host = address.contains(QLatin1Char(':')) ? QLatin1Char('[') + address + QLatin1Char(']') : address;
    const std::vector<std::string> options{
        "listening_ports", QStringLiteral("%1:%2").arg(host).arg(port).toStdString(),
        "num_threads", "2",
        "request_timeout_ms", std::to_string(RequestTimeoutMs),
        "max_request_size", std::to_string(MaxRequestBytes),
        "enable_keep_alive", "no",
    };
    try {
        m_exposer = std::make_unique<prometheus::Exposer>(options, &callbacks());
        m_exposer->RegisterCollectable(m_collectable);
    } catch (const std::exception &error) {
        // Needed when registering throws after the exposer was made: isListening() would otherwise
        // stay true.
        m_exposer.reset();
        return QString::fromUtf8(error.what());
    }
    return {};
}

void MetricsEndpoint::stop() { m_exposer.reset(); }

quint16 MetricsEndpoint::port() const
{
    if (!m_exposer)
        return 0;
    // Asked of the server, since a start with port 0 lets the system choose.
    const std::vector<int> ports = m_exposer->GetListeningPorts();
    return ports.empty() ? 0 : quint16(ports.front());
}

std::string MetricsEndpoint::exposition(const MetricsRegistry::Snapshot &snapshot)
{
    return prometheus::TextSerializer().Serialize(families(snapshot));
}

bool MetricsEndpoint::beyondLoopback(const QString &address)
{
    const QHostAddress host(address);
    return host.isNull() || !host.isLoopback();
}
