#pragma once

#include "monitor/metrics/metricslistener.h"
#include "monitor/metrics/metricsregistry.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Monitor;

// The metrics endpoint of a running monitor, windowed or not: the figures follow the walk from
// the start, and the endpoint listens when the store gives it a port. The endpoint comes from
// the metrics module beside the program, loaded only then.
class MetricsService : public QObject
{
    Q_OBJECT

public:
    // Makes the endpoint, or says in problem why it cannot.
    using MakeListener = std::function<std::unique_ptr<MetricsListener>(MetricsListener::Snapshots, QString &problem)>;

    explicit MetricsService(QObject *parent = nullptr);   // the endpoint from the module
    explicit MetricsService(MakeListener make, QObject *parent = nullptr);
    ~MetricsService() override;

    void watch(Monitor &monitor);
    // Listens on port ("MetricsPort", 0: off) at address ("MetricsAddress", as typed); tells
    // say() one line when the port cannot be used (the monitor goes on without the endpoint)
    // and when clients beyond this machine can reach it. Nothing is said with the endpoint off.
    void start(int port, const QString &address, const std::function<void(const QString &line)> &say);

    void alertRaised(const QString &channel, const QString &outcome) { m_registry.alertRaised(channel, outcome); }
    void alertsMutedUntil(const QDateTime &until) { m_registry.alertsMutedUntil(until); }

    const MetricsRegistry &registry() const { return m_registry; }
    bool isListening() const { return m_endpoint && m_endpoint->isListening(); }
    quint16 port() const { return m_endpoint ? m_endpoint->port() : 0; }

    static std::unique_ptr<MetricsListener> fromModule(MetricsListener::Snapshots snapshots, QString &problem);

private:
    MetricsRegistry m_registry;
    MakeListener m_make;
    std::unique_ptr<MetricsListener> m_endpoint;   // stops its thread before the registry goes
};
