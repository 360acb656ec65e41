#pragma once

#include "checkslots.h"
#include "serverprobe.h"
#include "serverrecord.h"
#include "timesource.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

class AlertDispatch;
class EchoBatch;
class FPing;

// A walk that checks all servers at once instead of one after another: the echoes leave paced
// and are waited for together, the service checks run side by side up to a bound. Nothing
// waits in a nested event loop. The servers are written one at a time, in the order of the
// table, through the ping worker, each with the lines the ordinary walk would write and then
// its alerts, one e-mail at a time, none holding the caller. Servers whose entries share one
// report file are checked one after another.
class ConcurrentWalk : public QObject
{
    Q_OBJECT

public:
    // 500 echoes a second (42 KB/s of requests) at most: a fifth of the usual gap between two
    // echoes of tools that ping many hosts, far below what a link or a router's ICMP limit
    // minds, and 1,000 servers still leave within two seconds.
    static constexpr std::chrono::milliseconds EchoPace{2};
    // Service connections open at once: enough for an outage's hung servers (four checks each)
    // to wait out their bounds together, and far below the process's descriptor limit.
    static constexpr int ChecksAtOnce = 128;
    // Servers set going per turn of the event loop, so that the window keeps its turns.
    static constexpr int StartsPerTurn = 32;

    // live: writes the servers' lines to their report files and to the report box.
    explicit ConcurrentWalk(FPing &live, TimeSource now = SystemNow, QObject *parent = nullptr);
    ~ConcurrentWalk() override;

    // Each nullptr (the default): no service checks, no alerts, alert e-mail as it comes.
    void setServiceChecks(TFndSrv *checks) { m_shared.checks = checks; }
    void setAlerts(PingAlert *ping, ServiceAlert *service);
    void setMail(AlertDispatch *mail) { m_mail = mail; }

    // Checks these entries (the live ones, as they were stored when the walk began) and writes
    // them into their files in reportFolder.
    void start(const QList<ServerRecord> &entries, const QString &reportFolder);
    // Drops every check under way: no line, no alert.
    void stop();
    bool running() const { return m_running; }

signals:
    void finished();
    // A report could not be written; the walk has stopped.
    void failed(const QString &message);

private:
    void keepWrittenLines();
    void startSome();
    void startOrQueue(int index);
    bool stillChecking(int index) const;
    void startProbe(int index);
    void probeFinished(int index);
    void writeNext();
    bool openServer(int index);
    void end();

    FPing &m_live;
    AlertDispatch *m_mail = nullptr;
    ServerProbe::Shared m_shared;
    CheckSlots m_slots{ChecksAtOnce};
    std::unique_ptr<EchoBatch> m_echoes;
    QList<ServerRecord> m_entries;
    QStringList m_files;                              // the report file of each entry
    std::vector<std::unique_ptr<ServerProbe>> m_probes;
    QHash<QString, int> m_lastOnFile;                 // the last entry started or queued on a file
    QHash<int, int> m_nextOnFile;                     // entry -> the entry on its file that waits for it
    int m_started = 0;                                // entries set going or queued
    int m_written = 0;                                // entries written
    bool m_serverOpen = false;                        // the entry m_written is being written
    bool m_running = false;
    QTimer m_starter;
    QTimer m_writer;
};
