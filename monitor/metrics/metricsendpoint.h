#pragma once

#include "monitor/metrics/metricslistener.h"
#include "monitor/metrics/metricsregistry.h"

#include <QHostAddress>
#include <QString>
#include <QThread>

#include <string>

class MetricsServer;

// GET /metrics in the Prometheus text format, served by an event-driven server on a thread of
// its own: a scrape reads a copy of the registry and never waits for the window or the walk, and
// clients that send nothing hold no thread. Anything else is answered 404 (400 when it is no
// proper request); a request head larger than 8 KiB, or not complete within 5 s, is dropped.
// There is no authentication.
class MetricsEndpoint final : public MetricsListener
{
public:
    explicit MetricsEndpoint(Snapshots snapshots);
    explicit MetricsEndpoint(const MetricsRegistry &registry)
        : MetricsEndpoint([&registry] { return registry.snapshot(); })
    {}
    ~MetricsEndpoint() override;
    MetricsEndpoint(const MetricsEndpoint &) = delete;
    MetricsEndpoint &operator=(const MetricsEndpoint &) = delete;

    QString start(const QHostAddress &address, quint16 port) override;
    void stop();
    bool isListening() const override { return m_server != nullptr; }
    quint16 port() const override { return m_port; }

    // The text a scrape gets for this snapshot.
    static std::string exposition(const MetricsRegistry::Snapshot &snapshot);

private:
    Snapshots m_snapshots;
    QThread m_thread;
    MetricsServer *m_server = nullptr;   // lives in m_thread
    quint16 m_port = 0;
};
