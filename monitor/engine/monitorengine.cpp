#include "monitorengine.h"

#include "alertdispatch.h"
#include "alertgate.h"
#include "monitor.h"
#include "tfndsrv.h"

MonitorEngine::MonitorEngine(ServerTable &table, LiveSettings &settings, AlertSound *sound, PolicySource policy,
                             const QString &stateFile)
    : m_checks(std::make_unique<TFndSrv>())
    , m_alerts(std::make_unique<AlertDispatch>(settings, sound))
    , m_gate(std::make_unique<AlertGate>(*m_alerts))
    , m_monitor(std::make_unique<Monitor>(table, settings))
{
    m_gate->setStateFile(stateFile);
    Walk &walk = m_monitor->walk();
    walk.setServiceChecks(m_checks.get());
    walk.setAlerts(m_gate.get(), m_gate.get());
    walk.setMail(m_alerts.get());
    AlertGate *gate = m_gate.get();
    AlertDispatch *alerts = m_alerts.get();
    QObject::connect(m_monitor.get(), &Monitor::walkSettingsRead, m_monitor.get(),
                     [gate, alerts, policy = std::move(policy)](const WalkSnapshot &snapshot) {
        gate->setSettings(policy ? policy() : snapshot.policy);
        gate->setCertificateWarnDays(snapshot.certWarn.days);
        alerts->setMailValues(snapshot.mail);
    });
    ReportSink *sink = &walk.sink();
    QObject::connect(m_monitor.get(), &Monitor::walkEnded, m_monitor.get(),
                     [gate, sink, &table] { gate->walkEnded(AlertGate::tableServers(table), *sink); });
}

MonitorEngine::~MonitorEngine() = default;
