#pragma once

#include "common/timesource.h"
#include "monitor/data/serverrecord.h"
#include "monitor/reports/reportsink.h"
#include "monitor/walk/checkoutcome.h"
#include "monitor/walk/checkslots.h"
#include "monitor/walk/serverprobe.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class AlertMailPace;
class EchoBatch;

// How many servers a walk has under way at once, and what follows from it.
struct WalkPace
{
    int serversAtOnce;   // taken and not yet written
    int checksAtOnce;   // service connections open at once
    std::chrono::milliseconds echoPace;   // between two echoes leaving
    bool skipsFailedMailServers;   // a mail server that failed is not tried again in the walk

    // One server after another, one check after another, every alert's e-mail tried.
    static WalkPace oneAtATime() { return {1, 1, std::chrono::milliseconds(0), false}; }
    // Every server at once: 500 echoes a second at most (42 KB/s of requests), a fifth of the
    // usual gap of tools that ping many hosts, so 1,000 servers leave within two seconds; 128
    // service connections, enough for an outage's hung servers to wait out their bounds
    // together and far below the process's descriptor limit; a dead mail server costs one
    // bound per walk, not one per alert.
    static WalkPace allAtOnce() { return {std::numeric_limits<int>::max(), 128, std::chrono::milliseconds(2), true}; }
};

// A walk over the servers: takes the entries one by one from its source, pings each and checks
// its services, up to its pace at once, and writes each server, in the order taken, through its
// report sink: the lines to the report and the report box, the saves and the alerts, in the
// order they came, one e-mail at a time (an e-mail under way holds the writing). One server at
// a time, its lines are written as they come; many at once, a server is written whole when it
// has finished. Nothing waits in a nested event loop: every wait is an event. Entries that
// share one report file are checked one after another.
class Walk : public QObject
{
    Q_OBJECT

public:
    // The walk's next entry, read when the walk takes it; none: the walk has taken its last.
    // May throw: the walk ends with failed().
    using NextEntry = std::function<std::optional<ServerRecord>()>;

    // Servers set going per turn of the event loop, so that the window keeps its turns.
    static constexpr int StartsPerTurn = 32;
    // Echoes started and waiting for their turn of the pace at most: a server is taken when its
    // echo can leave soon, so that a long table costs the memory of the servers under way only.
    static constexpr int EchoesAhead = 64;

    explicit Walk(TimeSource now = systemNow, QObject *parent = nullptr);
    ~Walk() override;

    ReportSink &sink() { return m_sink; }
    // nullptr (the default): no alerts, alert e-mail as it comes. Not owned.
    void setAlerts(CheckAlert *alert) { m_alert = alert; }
    void setMail(AlertMailPace *mail) { m_mail = mail; }
    // Runs the service checks; nullptr (the default): the servers are only pinged. Not owned.
    void setServiceChecks(CheckRunner *checks) { m_checks = checks; }

    // bounds: the waits and names every service check gets.
    void start(NextEntry next, const QString &reportFolder, const WalkPace &pace, const CheckRequest &bounds);
    // Drops every server under way: no line, no alert, and what the sink holds unsaved is left
    // unsaved (a walk superseded writes nothing more).
    void stop();
    // The same, but what was written of the server being written is saved: the program ends,
    // and an outage already on its way into the report stays on record.
    void stopKeepingWritten();
    // The echo's time-out in ms; 4000 unless told (tests shorten it).
    void setEchoTimeout(int ms) { m_echoTimeoutMs = ms; }
    // Whether the servers may be IPv6 ones; off unless told.
    void setIpv6(bool on) { m_ipv6 = on; }
    bool running() const { return m_running; }
    // One server at a time only: the server under way waits for its name to be looked up, or
    // for a service check.
    bool lookupPending() const;
    bool inServiceCheck() const;

signals:
    void finished();
    void failed(const QString &message);   // a report or the table failed; the walk has stopped
    void checkDone(const CheckOutcome &outcome);   // for figures only
    void busy(bool hourglass);

private:
    void keepWrittenLines();
    void startSome();
    bool mayTakeMore() const;
    void startOrQueue(int index);
    bool stillChecking(int index) const;
    void startProbe(int index);
    void progressed(int index);
    void probeFinished(int index);
    void writeNext();
    bool openServer(int index);
    ServerProbe *current() const;
    bool mailUnderWay() const;
    void failLater(const QString &message);
    void fail(const QString &message);
    void end();

    ReportSink m_sink;
    TimeSource m_now;
    AlertMailPace *m_mail = nullptr;
    CheckAlert *m_alert = nullptr;
    CheckRunner *m_checks = nullptr;
    int m_echoTimeoutMs = 4000;
    bool m_ipv6 = false;
    NextEntry m_next;
    QString m_reportFolder;
    WalkPace m_pace = WalkPace::oneAtATime();
    ServerProbe::Shared m_shared;
    std::unique_ptr<CheckSlots> m_slots;
    std::unique_ptr<EchoBatch> m_echoes;
    std::vector<ServerRecord> m_entries;   // taken, in the order taken
    QStringList m_files;   // the report file of each
    std::vector<std::unique_ptr<ServerProbe>> m_probes;
    QHash<QString, int> m_lastOnFile;   // the last entry started or queued on a file
    QHash<int, int> m_nextOnFile;   // entry -> the entry on its file that waits for it
    int m_taken = 0;
    int m_written = 0;
    bool m_sourceEnded = false;
    bool m_serverOpen = false;   // the entry m_written is being written
    bool m_running = false;
    quint64 m_walkNumber = 0;
    QTimer m_starter;
    QTimer m_writer;
};
