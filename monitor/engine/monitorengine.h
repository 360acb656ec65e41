#pragma once

#include <memory>

class AlertDispatch;
class AlertSound;
class LiveSettings;
class Monitor;
class ServerTable;
class TFndSrv;

// The monitor's engine wired together: the walk with its ping worker, the service checks and
// the alert channels. The same for the window and for the monitor without a display; what
// paces it and what shows its lines is up to the one who owns it.
class MonitorEngine
{
public:
    // sound may be nullptr (no sound channel); table, settings and sound outlive the engine.
    MonitorEngine(ServerTable &table, LiveSettings &settings, AlertSound *sound);
    ~MonitorEngine();

    Monitor &monitor() const { return *m_monitor; }
    AlertDispatch &alerts() const { return *m_alerts; }
    TFndSrv &serviceChecks() const { return *m_checks; }

private:
    std::unique_ptr<AlertDispatch> m_alerts;   // outlives the monitor that calls it
    std::unique_ptr<Monitor> m_monitor;
    TFndSrv *m_checks;                         // owned by the monitor
};
