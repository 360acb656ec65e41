#pragma once

#include "common/timesource.h"
#include "monitor/checks/servicecheck.h"
#include "monitor/data/serverrecord.h"
#include "monitor/walk/checkoutcome.h"
#include "monitor/walk/echoprobe.h"
#include "monitor/walk/heldlines.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CheckRunner;
class CheckSlots;
class EchoBatch;
class CheckAlert;
struct CheckResult;

// One server of a walk: its ping, then the service checks its entry wants, each step's lines,
// saves and alerts held (HeldLines) until the walk writes the server.
class ServerProbe : public QObject
{
    Q_OBJECT

public:
    // What every server of the walk shares. Not owned; all outlive the probe.
    struct Shared
    {
        EchoBatch *echoes = nullptr;
        CheckSlots *checkSlots = nullptr;
        CheckRunner *checks = nullptr;   // nullptr: the servers are only pinged
        CheckAlert *alert = nullptr;
        CheckRequest bounds;   // the waits and the HELO name of every check
        int echoTimeoutMs = 4000;
        TimeSource now = systemNow;
        bool ipv6 = false;   // IPv6 servers too
    };

    ServerProbe(const ServerRecord &entry, const Shared &shared, QObject *parent = nullptr);
    ~ServerProbe() override;   // drops what is under way: no line, no alert

    const ServerRecord &entry() const { return m_entry; }
    void start();
    bool isFinished() const { return m_finished; }
    bool lookupPending() const { return m_ping.lookupPending(); }
    bool inServiceCheck() const { return m_checksLeft > 0; }
    // Writes what is held through out, step after step; true once everything is written and
    // the probe has finished. Stops after an alert when mustWait says so (an e-mail under way),
    // and at a step still running; the next call goes on from there.
    bool writeTo(ReportLines &out, const std::function<bool()> &mustWait);

signals:
    void progressed();   // something more to write
    void finished();
    void checkDone(const CheckOutcome &outcome);
    void busy(bool hourglass);
    // A name's look-up or a check could not be handled; nothing more of the probe runs.
    void failed(const QString &message);

private:
    HeldLines &addStep();
    void pinged(const QString &address);
    void runChecks(const QString &address);
    void startCheck(const ServiceCheck &check, const CheckRequest &request, HeldLines &lines);
    void checkEnded(const ServiceCheck &check, const CheckResult &result, HeldLines &lines);
    // What the server did: its outcome, then its alert or its certificate.
    void serverAnswered(const ServiceCheck &check, const CheckResult &result, HeldLines &lines);
    void certificateSeen(const ServiceCheck &check, const CheckResult &result, HeldLines &lines);
    void finish();

    ServerRecord m_entry;
    Shared m_shared;
    std::vector<std::unique_ptr<HeldLines>> m_steps;   // the ping's, then each service check's
    EchoProbe m_ping;
    std::vector<std::unique_ptr<QObject>> m_checksUnderWay;
    QString m_checkAddress;   // the address pinged: the services are checked there
    int m_checksLeft = 0;
    std::size_t m_writing = 0;   // the step being written
    bool m_finished = false;
};
