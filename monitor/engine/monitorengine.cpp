/*
 * Builds the alert channels, the gate in front of them and the monitor, then joins them through
 * raw pointers and signals. When the monitor has read its settings for a walk, one handler passes
 * them on to the gate, the dispatch and the Alertmanager channel. When the walk ends, another lets
 * the gate and then that channel finish, both reporting to the walk's sink.
 */
#include "monitor/engine/monitorengine.h"

#include "monitor/alerts/alertcontrol.h"
#include "monitor/alerts/alertdispatch.h"
#include "monitor/alerts/alertgate.h"
#include "monitor/alerts/alertmanagerchannel.h"
#include "monitor/alerts/freedesktopnotices.h"
#include "monitor/engine/livesettings.h"
#include "monitor/engine/monitor.h"
#include "monitor/walk/networkcheckrunner.h"

// Members are built in the order the header declares them, not the order of this list: the gate
// takes the dispatch by reference, so the dispatch has to stay declared before it.
MonitorEngine::MonitorEngine(ServerTable &table, LiveSettings &settings, AlertSound *sound, PolicySource policy,
                             const QString &stateFile)
    : m_checks(std::make_unique<NetworkCheckRunner>())
    , m_alerts(std::make_unique<AlertDispatch>(settings, sound))
    , m_alertmanager(std::make_unique<AlertmanagerChannel>())
    , m_gate(std::make_unique<AlertGate>(*m_alerts))
    , m_monitor(std::make_unique<Monitor>(table, settings))
    , m_notices(std::make_unique<FreedesktopNotices>())
    , m_control(std::make_unique<AlertControl>(*m_gate))
{
    m_gate->setStateFile(stateFile);
    Walk &walk = m_monitor->walk();
    walk.setServiceChecks(m_checks.get());
    walk.setAlerts(m_gate.get());
    walk.setMail(m_alerts.get());
    m_gate->setAlertmanager(m_alertmanager.get());
    AlertGate *gate = m_gate.get();
    AlertDispatch *alerts = m_alerts.get();
    AlertmanagerChannel *alertmanager = m_alertmanager.get();
    // The monitor is also the context object, so this connection ends with it. It is destroyed
    // before the gate and the channels, whose raw pointers the handler holds.
    QObject::connect(m_monitor.get(), &Monitor::walkSettingsRead, m_monitor.get(),
                     [gate, alerts, alertmanager, &settings, policy = std::move(policy)](const WalkSnapshot &snapshot) {
                         gate->setSettings(policy ? policy() : snapshot.policy);
                         gate->setCertificateWarnDays(snapshot.certWarn.days);
                         gate->setSlowEcho({snapshot.slowEcho.limitMs, snapshot.slowEcho.walks});
                         alerts->setMailValues(snapshot.mail);
                         // The interval text is held to 1 to 720 and multiplied by 60: "5" gives
                         // 300, "1000" gives 43200, and text that is not a number reads as 0 and
                         // gives 60.
                         alertmanager->setTarget({QUrl(snapshot.alertmanagerUrl), snapshot.monitorName,
                                                  60 * qBound(1, settings.intervalText().toInt(), 720),
                                                  snapshot.netWait.seconds * 1000});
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
    QObject::connect(m_monitor.get(), &Monitor::walkEnded, m_monitor.get(), [gate, alertmanager, sink, &table] {
        gate->walkEnded(AlertGate::tableServers(table), *sink);
        alertmanager->walkEnded(*sink);
    });
}

// Defined here because unique_ptr needs the complete types to delete them, and the header only
// declares them.
MonitorEngine::~MonitorEngine() = default;

void MonitorEngine::setAlertCounter(const std::function<void(const QString &, const QString &)> &counter)
{
    m_alerts->setAlertCounter(counter);
    m_alertmanager->setCounter([counter](const QString &outcome) { counter(QStringLiteral("alertmanager"), outcome); });
}
