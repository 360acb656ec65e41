#pragma once

#include "concurrentwalk.h"
#include "fping.h"
#include "reportretention.h"
#include "serverrecord.h"
#include "timesource.h"

#include <QObject>
#include <QString>

#include <functional>

class LiveSettings;
class ServerTable;
class ServiceChecks;

// The monitoring cycle: counts minutes, starts a walk over the server table at every due
// point while running, and takes the servers one after another: ping, then service checks.
// The walk keeps its own place in the table and reads each entry once, when it takes it; the
// page's current row follows it unless the user is editing there. A row chosen meanwhile does
// not change where the walk goes on.
//
// The next server is always reached through the event loop, so a long table of numeric
// addresses walks without the stack growing. A walk runs to its last server, however long a
// network outage makes it: a walk that falls due or is started meanwhile begins when it ends
// ("Stop !" meanwhile cancels that). Only a walk that waits for a name look-up is superseded:
// the new walk starts at once and the old one writes nothing more. Minute changes are held
// (holdsMinutes()) while a walk takes its steps; inside a service check they are counted as
// they come, as the check lets events run.
//
// When the user wants it, a walk checks all servers at once instead (ConcurrentWalk): it takes
// every live entry when it starts, leaves the page alone, waits nowhere and holds no minutes.
class Monitor : public QObject
{
    Q_OBJECT

public:
    Monitor(ServerTable &table, LiveSettings &settings, QObject *parent = nullptr, TimeSource now = SystemNow);
    ~Monitor() override;

    quint16 MinuteCount = 0;
    bool Running = false;
    QString ReportDay;
    QString ReportFolder;
    QString ReportFile;

    FPing &pingWorker() { return m_fping; }
    // nullptr: no service checks. Not owned.
    void setServiceChecks(ServiceChecks *checks);
    // The walk that checks all servers at once, and whether the user wants it, asked at the
    // start of every walk (not set: never).
    ConcurrentWalk &concurrentWalk() { return m_concurrent; }
    void setConcurrentWanted(std::function<bool()> wanted) { m_concurrentWanted = std::move(wanted); }

    bool startChecked() const { return m_startChecked; }   // "Štart !"
    bool stopChecked() const { return m_stopChecked; }     // "Stop !"
    bool walkUnderWay() const { return m_walkActive; }
    // True while minute changes must wait for the walk: it is under way and neither waits
    // for a name look-up nor is inside a service check.
    bool holdsMinutes() const;
    // The interval in minutes from the live text; 1 when it is no whole number.
    int interval() const;

public slots:
    void AMClock1Minute(QObject *Sender = nullptr, int Minute = 0);
    void tart1Click();
    void Stop1Click();
    void StartWalk();
    void NextServer(const QString &address);
    // Ends the walk under way at once: nothing of it runs any more (the program is closing).
    void stopWalk();

signals:
    void reportLine(const QString &line);        // to `Rpt`
    void reportCleared();                        // `Rpt` emptied
    void captionChanged(const QString &caption);
    void checksChanged(bool startChecked, bool stopChecked);
    void busy(bool hourglass);
    // A table or report error outside the guarded start of a server; the walk has ended.
    void errorRaised(const QString &message);
    void walkStarted();
    void walkEnded();

private:
    void PrepareReportFolder(const QDateTime &now);
    void takeEntry(quint64 walk);
    void walkAllAtOnce();
    void followOnPage(int record);
    void runServiceChecks(const QString &address);
    bool serviceCheck(const std::function<void()> &check);
    void queueNextServer(const QString &address);
    void setChecks(bool start, bool stop);
    void endWalk();
    void failWalk(const std::exception &error);
    void tellReportNotWritten(const QString &path, const QString &reason);

    ServerTable &m_table;
    LiveSettings &m_settings;
    TimeSource m_now;
    FPing m_fping;
    ConcurrentWalk m_concurrent;
    std::function<bool()> m_concurrentWanted;
    ServiceChecks *m_checks;
    bool m_startChecked = false;
    bool m_stopChecked = false;
    quint64 m_walkId = 0;
    bool m_walkActive = false;
    int m_walkRecord = -1;           // the walk's own place: the physical record under check
    ServerRecord m_entry;            // that record as the walk took it
    bool m_inServiceCheck = false;
    bool m_startAfterWalk = false;   // fell due or chosen during the walk: starts after it
    ReportRetention m_retention;     // old day folders go at the first walk of a day
    bool m_reportFailureTold = false;   // once per walk
};
