#include "monitorengine.h"

#include "alertdispatch.h"
#include "monitor.h"
#include "tfndsrv.h"
#include "walksettings.h"

MonitorEngine::MonitorEngine(ServerTable &table, LiveSettings &settings, AlertSound *sound,
                             PolicySource policy, const QString &stateFile)
    : m_alerts(std::make_unique<AlertDispatch>(settings, sound))
    , m_gate(std::make_unique<AlertGate>(*m_alerts))
    , m_monitor(std::make_unique<Monitor>(table, settings))
    , m_checks(new TFndSrv(m_monitor->pingWorker(), m_monitor.get()))
{
    m_gate->setStateFile(stateFile);
    m_monitor->pingWorker().setPingAlert(m_gate.get());
    m_checks->setServiceAlert(m_gate.get());
    m_monitor->setServiceChecks(m_checks);
    ConcurrentWalk &allAtOnce = m_monitor->concurrentWalk();
    allAtOnce.setServiceChecks(m_checks);
    allAtOnce.setAlerts(m_gate.get(), m_gate.get());
    allAtOnce.setMail(m_alerts.get());
    m_monitor->setConcurrentWanted(ConcurrentWalkSetting);
    AlertGate *gate = m_gate.get();
    AlertDispatch *alerts = m_alerts.get();
    // What only the store and the page hold is read once per walk, before its first outcome.
    QObject::connect(m_monitor.get(), &Monitor::walkStarted, m_monitor.get(), [gate, alerts, policy = std::move(policy)] {
        gate->setSettings(policy ? policy() : AlertPolicySettings());
        alerts->setMailValues(AlertMailValues::fromStore());
    });
    FPing *worker = &m_monitor->pingWorker();
    QObject::connect(m_monitor.get(), &Monitor::walkEnded, m_monitor.get(),
                     [gate, worker, &table] { gate->walkEnded(AlertGate::tableServers(table), *worker); });
}

MonitorEngine::~MonitorEngine() = default;
