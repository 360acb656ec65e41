/*
 * Turns a registry snapshot into Prometheus text and runs the server that hands it out on a
 * separate thread. start() builds the server, moves it to that thread and has it listen there
 * while the caller waits; stop() deletes it in that thread, then ends the thread. A scrape calls
 * the snapshot function in the server's thread, so it must be callable from there. start() and
 * stop() belong to another thread, as a blocking call into one's own would never return.
 */
#include "monitor/metrics/metricsendpoint.h"

#include "monitor/metrics/metricsserver.h"

#include <prometheus/metric_family.h>
#include <prometheus/text_serializer.h>

#include <utility>

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

MetricFamily family(const char *name, const char *help, MetricType type)
{
    return MetricFamily{name, help, type, {}};
}

// Fills the value field that goes with the type; whatever is not a Counter is written as a gauge,
// so a further type needs its own branch here.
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
    auto up = family("sentinex_check_up", "Whether the last check of the server succeeded (1) or failed (0).",
                     MetricType::Gauge);
    auto last = family("sentinex_check_last_timestamp_seconds", "When the last check of the server ended, Unix time.",
                       MetricType::Gauge);
    auto duration = family("sentinex_check_duration_seconds", "How long the last check of the server took.",
                           MetricType::Gauge);
    auto failures = family("sentinex_check_failures_in_row",
                           "Checks of the server that failed in a row, up to the last.", MetricType::Gauge);
    // One pass gives four families a sample with the same labels, so they can be matched per
    // check. The key holds the server first, the check second.
    for (const auto &[key, state] : s.checks) {
        const std::vector<ClientMetric::Label> labels{{"check", key.second.toStdString()},
                                                      {"server", key.first.toStdString()}};
        up.metric.push_back(metric(labels, MetricType::Gauge, state.up ? 1 : 0));
        last.metric.push_back(metric(labels, MetricType::Gauge, state.lastTimestampSeconds));
        duration.metric.push_back(metric(labels, MetricType::Gauge, state.durationSeconds));
        failures.metric.push_back(metric(labels, MetricType::Gauge, double(state.failuresInRow)));
    }
    auto roundTrip = family("sentinex_echo_round_trip_seconds", "Round trip of the server's last answered echo.",
                            MetricType::Gauge);
    for (const auto &[server, seconds] : s.echoRoundTripSeconds)
        roundTrip.metric.push_back(metric({{"server", server.toStdString()}}, MetricType::Gauge, seconds));
    auto walk = family("sentinex_walk_duration_seconds", "How long the last complete walk over the server list took.",
                       MetricType::Gauge);
    // Present from the first scrape, as 0 until a walk has ended.
    walk.metric.push_back(metric({}, MetricType::Gauge, s.lastWalkSeconds));
    auto walks = family("sentinex_walks_total", "Walks over the server list that ran to their end.",
                        MetricType::Counter);
    walks.metric.push_back(metric({}, MetricType::Counter, double(s.walks)));
    auto alerts = family("sentinex_alerts_total", "Alerts raised, per channel and outcome.", MetricType::Counter);
    for (const auto &[key, count] : s.alerts)
        alerts.metric.push_back(metric({{"channel", key.first.toStdString()}, {"outcome", key.second.toStdString()}},
                                       MetricType::Counter, double(count)));
    // The list takes copies, so samples must be in their families before this line; one added to
    // "up" afterwards would not be served.
    std::vector<MetricFamily> all{up, last, duration, failures, roundTrip, walk, walks, alerts};
    // Only where a check runs over TLS: without one the text stays as it was.
    if (!s.certificateExpirySeconds.empty()) {
        auto expiry = family("sentinex_certificate_expiry_seconds",
                             "When the certificate of the check's server expires, Unix time.", MetricType::Gauge);
        for (const auto &[key, seconds] : s.certificateExpirySeconds) {
            const std::vector<ClientMetric::Label> labels{{"check", key.second.toStdString()},
                                                          {"server", key.first.toStdString()}};
            expiry.metric.push_back(metric(labels, MetricType::Gauge, seconds));
        }
        all.push_back(expiry);
    }
    // Only once alerts were muted: before that the text stays as it was.
    if (s.alertsMutedUntilSeconds) {
        auto muted = family("sentinex_alerts_muted_until_seconds",
                            "Until when the alert channels are muted, Unix time; 0 when they are not.",
                            MetricType::Gauge);
        muted.metric.push_back(metric({}, MetricType::Gauge, *s.alertsMutedUntilSeconds));
        all.push_back(muted);
    }
    return all;
}

}   // namespace

MetricsEndpoint::MetricsEndpoint(Snapshots snapshots) : m_snapshots(std::move(snapshots))
{
    m_thread.setObjectName(QStringLiteral("metrics"));
}

MetricsEndpoint::~MetricsEndpoint()
{
    stop();
}

QString MetricsEndpoint::start(const QHostAddress &address, quint16 port)
{
    // A second start() replaces the running server; on the first there is nothing to delete and no
    // thread to wait for.
    stop();
    // Made without a parent, as moveToThread() refuses an object that has one; the listening
    // socket is its child and moves along.
    auto *server = new MetricsServer(
        [snapshots = m_snapshots] { return QByteArray::fromStdString(exposition(snapshots())); });
    server->moveToThread(&m_thread);
    m_thread.start();
    QString problem;
    QMetaObject::invokeMethod(
        server,
        [&] {
            // Runs in m_thread, where the socket's events are handled. The captures by reference
            // hold because the caller is blocked until this returns. With port 0, the port read
            // back is the one the system chose.
            problem = server->listen(address, port);
            m_port = server->port();
        },
        Qt::BlockingQueuedConnection);
    // Set even when listening failed, so that stop() finds the server and deletes it.
    m_server = server;
    if (!problem.isEmpty())
        stop();
    return problem;
}

void MetricsEndpoint::stop()
{
    // The server's timers and sockets belong to m_thread and must be destroyed there while its
    // event loop runs; after quit() this call could wait forever.
    if (m_server)
        QMetaObject::invokeMethod(
            m_server, [server = m_server] { delete server; }, Qt::BlockingQueuedConnection);
    m_server = nullptr;
    m_port = 0;
    m_thread.quit();
    m_thread.wait();
}

std::string MetricsEndpoint::exposition(const MetricsRegistry::Snapshot &snapshot)
{
    return prometheus::TextSerializer().Serialize(families(snapshot));
}
