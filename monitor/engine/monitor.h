#pragma once

#include "common/timesource.h"
#include "monitor/data/serverrecord.h"
#include "monitor/engine/walksnapshot.h"
#include "monitor/reports/oncenotices.h"
#include "monitor/reports/reportretention.h"
#include "monitor/walk/walk.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class LiveSettings;
class ServerTable;

// The monitoring cycle: counts minutes and starts a walk over the server table at every due
// point while running. The store's values are read once per walk (WalkSnapshot).
//
// A walk takes one server at a time, or all at once when the user wants it (the walk's pace).
// One at a time, the walk reads each entry when it takes it, and the page's current row follows
// it unless the user is editing there; a row chosen meanwhile does not change where the walk
// goes on. All at once, it takes every live entry as stored when it starts and leaves the page
// alone.
//
// A walk runs to its last server, however long a network outage makes it: a walk that falls due
// or is started meanwhile begins when it ends ("Stop !" meanwhile cancels that). Only a walk
// that waits for a name look-up is superseded: the new walk starts at once and the old one
// writes nothing more. Minute changes are held (holdsMinutes()) while a walk of one server at a
// time takes its steps, and counted as they come while it waits for a service check.
class Monitor : public QObject
{
    Q_OBJECT

public:
    static constexpr int PageFollowMs = 40;

    Monitor(ServerTable &table, LiveSettings &settings, QObject *parent = nullptr, TimeSource now = systemNow);
    ~Monitor() override;

    // Minutes counted since the last walk fell due.
    quint16 minuteCount() const { return m_minuteCount; }
    // Walks start when they fall due ("Štart !" chosen, "Stop !" not since).
    bool running() const { return m_running; }
    QString reportDay() const { return m_reportDay; }
    QString reportFolder() const { return m_reportFolder; }
    QString reportFile() const { return m_reportFile; }   // of the server taken last

    Walk &walk() { return m_walk; }
    ReportSink &reportSink() { return m_walk.sink(); }
    // A line the report box gets at the start of every walk while it says something (the
    // report box is emptied then); none by default.
    void setWalkNotice(std::function<QString()> notice) { m_walkNotice = std::move(notice); }
    // What keeps the echo from working on this machine, in words; empty when it works.
    static QString echoSocketProblem();

    bool startChecked() const { return m_startChecked; }   // "Štart !"
    bool stopChecked() const { return m_stopChecked; }   // "Stop !"
    bool walkUnderWay() const { return m_walkActive; }
    // True while minute changes must wait for the walk: one server at a time is under way and
    // it neither waits for a name look-up nor for a service check.
    bool holdsMinutes() const;
    // The interval in minutes from the live text; 1 when it is no whole number.
    int interval() const;

public slots:
    void minutePassed(QObject *Sender = nullptr, int Minute = 0);
    void start();
    void stop();
    void StartWalk();
    // Ends the walk under way at once: nothing of it runs any more (the program is closing).
    void stopWalk();

signals:
    void reportLine(const QString &line);   // to `Rpt`
    void reportCleared();   // `Rpt` emptied
    void captionChanged(const QString &caption);
    void checksChanged(bool startChecked, bool stopChecked);
    void busy(bool hourglass);
    // A table or report error; the walk has ended.
    void errorRaised(const QString &message);
    void walkStarted();
    // The store's values the walk starting now goes by: the alerts take theirs.
    void walkSettingsRead(const WalkSnapshot &snapshot);
    void walkEnded();

private:
    void PrepareReportFolder(const QDateTime &now, int keepDays);
    void tellNotices(const WalkSnapshot &snapshot);
    void startWalking(const WalkSnapshot &snapshot);
    // The walk's next live entry, one at a time: read when taken, the page following.
    std::optional<ServerRecord> NextServer();
    Walk::NextEntry liveEntriesNow();
    void followOnPage(int record);
    void showOnPage();
    void setChecks(bool start, bool stop);
    void endWalk();
    void failWalk(const QString &message);

    ServerTable &m_table;
    LiveSettings &m_settings;
    quint16 m_minuteCount = 0;
    bool m_running = false;
    QString m_reportDay;
    QString m_reportFolder;
    QString m_reportFile;
    TimeSource m_now;
    Walk m_walk;
    bool m_startChecked = false;
    bool m_stopChecked = false;
    bool m_walkActive = false;
    bool m_oneAtATime = true;   // the pace of the walk under way
    int m_walkRecord = -1;   // the walk's own place: the physical record taken last
    bool m_startAfterWalk = false;   // fell due or chosen during the walk: starts after it
    QTimer m_pageFollow;   // runs while the page has just been moved
    int m_pageRecord = -1;   // taken by the walk, not shown on the page yet
    ReportRetention m_retention;   // old day folders go at the first walk of a day
    OnceNotices m_notices;   // mistakes in the settings, once per run
    std::function<QString()> m_walkNotice;
};
