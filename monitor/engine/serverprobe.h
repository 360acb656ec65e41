#pragma once

#include "fping.h"
#include "heldlines.h"
#include "serverrecord.h"
#include "timesource.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CheckSlots;
class EchoBatch;
class PingAlert;
class ServiceAlert;
class TFndSrv;

// One server of a walk that checks many at once: its ping, then its service checks side by
// side, each step's lines and alerts held (HeldLines) until the walk writes the server. The
// steps, their lines and their order are those of the ordinary walk.
class ServerProbe : public QObject
{
    Q_OBJECT

public:
    // What every server of the walk shares. Not owned; all outlive the probe.
    struct Shared
    {
        EchoBatch *echoes = nullptr;
        CheckSlots *checkSlots = nullptr;
        TFndSrv *checks = nullptr;          // nullptr: no service checks
        PingAlert *pingAlert = nullptr;
        ServiceAlert *serviceAlert = nullptr;
        FPing *figures = nullptr;           // tells the outcomes on, for figures
        TimeSource now = SystemNow;
    };

    ServerProbe(const ServerRecord &entry, const Shared &shared, QObject *parent = nullptr);
    ~ServerProbe() override;

    const ServerRecord &entry() const { return m_entry; }
    void start();
    bool isFinished() const { return m_finished; }
    // Writes the held lines and raises the held alerts through out, step after step; false when
    // it stopped after an alert because mustWait said so, to go on with the next call.
    bool writeTo(ReportLines &out, const std::function<bool()> &mustWait);

signals:
    void finished();

private:
    void pinged(const QString &address);
    void runChecks(const QString &address);
    void checkEnded();
    void finish();

    ServerRecord m_entry;
    Shared m_shared;
    FPing m_ping;
    std::vector<std::unique_ptr<HeldLines>> m_steps;   // the ping's, then each service check's
    std::vector<std::unique_ptr<QObject>> m_checksUnderWay;
    int m_checksLeft = 0;
    std::size_t m_writing = 0;   // the step being written
    bool m_finished = false;
};
