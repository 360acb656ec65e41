#pragma once

#include "monitor/metrics/metricsregistry.h"

#include <QHostAddress>
#include <QString>

#include <functional>

// What serves the figures over the network: the endpoint, kept in the metrics module
// (sentinex-metrics.so, with prometheus-cpp) so that a monitor without it loads neither.
class MetricsListener
{
public:
    using Snapshots = std::function<MetricsRegistry::Snapshot()>;   // a copy, from any thread

    virtual ~MetricsListener() = default;
    // Listens on address and port (0: any free port); the reason when it cannot, else empty.
    virtual QString start(const QHostAddress &address, quint16 port) = 0;
    virtual bool isListening() const = 0;
    virtual quint16 port() const = 0;   // the port listened on, 0 when none
};
