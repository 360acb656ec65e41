#pragma once

#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/engine/monitorengine.h"
#include "monitor/headless/singleinstance.h"
#include "monitor/metrics/metricsservice.h"
#include "monitor/settings/storedsettings.h"
#include "monitor/walk/minutepulse.h"

#include <QObject>

class QSocketNotifier;

// The monitor without a display (sentinex --headless): the same table, settings, walk, report
// files, external program and e-mail alerts as with the window, walking from the start at the
// saved interval. The report box's lines go to standard output, errors to standard error.
// SIGTERM and SIGINT end it at once, the check under way dropped; SIGHUP reads the table and
// the settings again. The table is only read, never written. No widget is made here.
class HeadlessMonitor : public QObject
{
    Q_OBJECT

public:
    static constexpr int AlreadyRunning = 3;   // exit status of a second start (no restart)
    static constexpr int CannotStart = 1;

    HeadlessMonitor();
    ~HeadlessMonitor() override;

    // -1 when the monitor runs (the event loop is to be entered), else the exit status.
    int start();

    static QString alreadyRunningMessage(const QByteArray &reply);
    // Holds SIGTERM, SIGINT and SIGHUP until start() has put its handlers in place, so that a
    // signal in the first moments is handled, not fatal. Call first thing, before any thread.
    static void holdSignals();

private:
    void watchSignals();
    void takeSignal();
    void minute();
    void reload(bool always);
    void end();
    bool openTable();
    bool checkReportFolder();

    SingleInstance m_instance;
    ServerTable m_table{CheckTable::layout()};
    StoredSettings m_settings;
    MonitorEngine m_engine;
    MetricsService m_metrics;
    MinutePulse m_pulse;
    QSocketNotifier *m_signals = nullptr;
    QString m_tableStamp;
    bool m_reloadAfterWalk = false;
};
