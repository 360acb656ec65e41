#pragma once

#include "metricsregistry.h"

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
class MetricsEndpoint
{
public:
    explicit MetricsEndpoint(const MetricsRegistry &registry);
    ~MetricsEndpoint();
    MetricsEndpoint(const MetricsEndpoint &) = delete;
    MetricsEndpoint &operator=(const MetricsEndpoint &) = delete;

    // Listens on address and port (0: any free port); the reason when it cannot, else empty.
    QString start(const QHostAddress &address, quint16 port);
    void stop();
    bool isListening() const { return m_server != nullptr; }
    quint16 port() const { return m_port; }   // the port listened on, 0 when none

    // The text a scrape gets for this snapshot.
    static std::string exposition(const MetricsRegistry::Snapshot &snapshot);

private:
    const MetricsRegistry &m_registry;
    QThread m_thread;
    MetricsServer *m_server = nullptr;   // lives in m_thread
    quint16 m_port = 0;
};
