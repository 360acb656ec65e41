#pragma once

#include "metricsregistry.h"

#include <QString>

#include <memory>
#include <string>

namespace prometheus {
class Exposer;
}

// GET /metrics in the Prometheus text format, served by prometheus-cpp's exposer on its own
// threads: a scrape reads a copy of the registry and never waits for the window or the walk.
// Anything else is answered 404; a request larger than 8 KiB, or not complete within 5 s, is
// dropped. There is no authentication.
class MetricsEndpoint
{
public:
    static constexpr int MaxRequestBytes = 8 * 1024;
    static constexpr int RequestTimeoutMs = 5000;

    explicit MetricsEndpoint(const MetricsRegistry &registry);
    ~MetricsEndpoint();
    MetricsEndpoint(const MetricsEndpoint &) = delete;
    MetricsEndpoint &operator=(const MetricsEndpoint &) = delete;

    // Listens on address and port (0: any free port); the reason when it cannot, else empty.
    QString start(const QString &address, quint16 port);
    void stop();
    bool isListening() const { return bool(m_exposer); }
    quint16 port() const;                 // the port listened on, 0 when none

    // The text a scrape gets for this snapshot.
    static std::string exposition(const MetricsRegistry::Snapshot &snapshot);
    // Whether clients beyond this machine can reach the address.
    static bool beyondLoopback(const QString &address);

private:
    class Collectable;
    std::shared_ptr<Collectable> m_collectable;
    std::unique_ptr<prometheus::Exposer> m_exposer;
};
