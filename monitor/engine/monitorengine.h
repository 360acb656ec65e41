#pragma once

#include "monitor/alerts/alertpolicy.h"

#include <QString>

#include <functional>
#include <memory>

class AlertControl;
class AlertDispatch;
class AlertGate;
class AlertmanagerChannel;
class AlertSound;
class FreedesktopNotices;
class LiveSettings;
class Monitor;
class ServerTable;
class NetworkCheckRunner;

// The monitor's engine wired together: the walk with its service checks, and the alert
// channels behind the alert policy. The same for the window and for the monitor without a
// display; what paces it and what shows its lines is up to the one who owns it.
class MonitorEngine
{
public:
    // The alert policy's settings as a page shows them now; asked once per walk.
    using PolicySource = std::function<AlertPolicySettings()>;

    // sound may be nullptr (no sound channel); table, settings and sound outlive the engine.
    // policy: empty, the policy as stored. stateFile: where the policy's state is kept between
    // runs (empty: only while this runs).
    MonitorEngine(ServerTable &table, LiveSettings &settings, AlertSound *sound, PolicySource policy,
                  const QString &stateFile);
    ~MonitorEngine();

    Monitor &monitor() const { return *m_monitor; }
    AlertDispatch &alerts() const { return *m_alerts; }
    AlertGate &alertGate() const { return *m_gate; }
    NetworkCheckRunner &serviceChecks() const { return *m_checks; }
    // Acknowledge and mute: the menus, the local socket and the desktop's notices reach it.
    AlertControl &alertControl() const { return *m_control; }
    AlertmanagerChannel &alertmanager() const { return *m_alertmanager; }
    // Told of every alert that went out, per channel and outcome, for the figures.
    void setAlertCounter(const std::function<void(const QString &channel, const QString &outcome)> &counter);

private:
    std::unique_ptr<NetworkCheckRunner> m_checks;
    std::unique_ptr<AlertDispatch> m_alerts;   // outlives the monitor that calls it
    std::unique_ptr<AlertmanagerChannel> m_alertmanager;
    std::unique_ptr<AlertGate> m_gate;   // the same, in front of it
    std::unique_ptr<Monitor> m_monitor;
    std::unique_ptr<FreedesktopNotices> m_notices;
    std::unique_ptr<AlertControl> m_control;
};
