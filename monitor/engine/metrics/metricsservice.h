#pragma once

#include "metricsendpoint.h"
#include "metricsregistry.h"

#include <QObject>
#include <QString>

#include <functional>

class Monitor;

// The metrics endpoint of a running monitor, windowed or not: the figures follow the walk from
// the start, and the endpoint listens when the store gives it a port.
class MetricsService : public QObject
{
    Q_OBJECT

public:
    explicit MetricsService(QObject *parent = nullptr);

    void watch(Monitor &monitor);
    // Reads "MetricsPort" and "MetricsAddress"; tells say() one line when the port cannot be
    // used (the monitor goes on without the endpoint) and when clients beyond this machine can
    // reach it. Nothing is said with the endpoint off.
    void startFromSettings(const std::function<void(const QString &line)> &say);

    void alertRaised(const QString &channel, const QString &outcome) { m_registry.alertRaised(channel, outcome); }
    void alertsMutedUntil(const QDateTime &until) { m_registry.alertsMutedUntil(until); }

    const MetricsRegistry &registry() const { return m_registry; }
    const MetricsEndpoint &endpoint() const { return m_endpoint; }

private:
    MetricsRegistry m_registry;
    MetricsEndpoint m_endpoint{m_registry};   // stops its thread before the registry goes
};
