#include "monitorengine.h"

#include "alertdispatch.h"
#include "monitor.h"
#include "tfndsrv.h"

MonitorEngine::MonitorEngine(ServerTable &table, LiveSettings &settings, AlertSound *sound)
    : m_alerts(std::make_unique<AlertDispatch>(settings, sound))
    , m_monitor(std::make_unique<Monitor>(table, settings))
    , m_checks(new TFndSrv(m_monitor->pingWorker(), m_monitor.get()))
{
    m_monitor->pingWorker().setPingAlert(m_alerts.get());
    m_checks->setServiceAlert(m_alerts.get());
    m_monitor->setServiceChecks(m_checks);
}

MonitorEngine::~MonitorEngine() = default;
