#pragma once

#include "alertgate.h"

#include <QString>

#include <functional>
#include <memory>

class AlertDispatch;
class AlertSound;
class LiveSettings;
class Monitor;
class ServerTable;
class TFndSrv;

// The monitor's engine wired together: the walk with its ping worker, the service checks and
// the alert channels behind the alert policy. The same for the window and for the monitor
// without a display; what paces it and what shows its lines is up to the one who owns it.
class MonitorEngine
{
public:
    using PolicySource = std::function<AlertPolicySettings()>;

    // sound may be nullptr (no sound channel); table, settings and sound outlive the engine.
    // policy: the alert policy's settings as they stand now, asked once at the start of every
    // walk; stateFile: where its state is kept between runs (empty: only while this runs).
    MonitorEngine(ServerTable &table, LiveSettings &settings, AlertSound *sound, PolicySource policy,
                  const QString &stateFile);
    ~MonitorEngine();

    Monitor &monitor() const { return *m_monitor; }
    AlertDispatch &alerts() const { return *m_alerts; }
    AlertGate &alertGate() const { return *m_gate; }
    TFndSrv &serviceChecks() const { return *m_checks; }

private:
    std::unique_ptr<AlertDispatch> m_alerts;   // outlives the monitor that calls it
    std::unique_ptr<AlertGate> m_gate;         // the same, in front of it
    std::unique_ptr<Monitor> m_monitor;
    TFndSrv *m_checks;                         // owned by the monitor
};
