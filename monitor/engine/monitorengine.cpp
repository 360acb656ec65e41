#include "monitorengine.h"

#include "alertcontrol.h"
#include "alertdispatch.h"
#include "alertgate.h"
#include "freedesktopnotices.h"
#include "monitor.h"
#include "tfndsrv.h"

MonitorEngine::MonitorEngine(ServerTable &table, LiveSettings &settings, AlertSound *sound, PolicySource policy,
                             const QString &stateFile)
    : m_checks(std::make_unique<TFndSrv>())
    , m_alerts(std::make_unique<AlertDispatch>(settings, sound))
    , m_gate(std::make_unique<AlertGate>(*m_alerts))
    , m_monitor(std::make_unique<Monitor>(table, settings))
    , m_notices(std::make_unique<FreedesktopNotices>())
    , m_control(std::make_unique<AlertControl>(*m_gate))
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
    m_alerts->setDesktopNotices(m_notices.get());
    AlertControl *control = m_control.get();
    QObject::connect(m_notices.get(), &FreedesktopNotices::acknowledgeRequested, control, &AlertControl::acknowledge);
    QObject::connect(control, &AlertControl::reportLine, m_monitor.get(), &Monitor::reportLine);
    m_monitor->setWalkNotice([control] {
        const QDateTime until = control->mutedUntil();
        return until.isValid() ? AlertControl::mutedLine(until) : QString();
    });
    ReportSink *sink = &walk.sink();
    QObject::connect(m_monitor.get(), &Monitor::walkEnded, m_monitor.get(),
                     [gate, sink, &table] { gate->walkEnded(AlertGate::tableServers(table), *sink); });
}

MonitorEngine::~MonitorEngine() = default;
