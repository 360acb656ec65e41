#pragma once

#include "common/timesource.h"
#include "monitor/alerts/alertdispatch.h"
#include "monitor/alerts/alertpolicy.h"
#include "monitor/alerts/alertstatefile.h"
#include "monitor/alerts/slowecho.h"
#include "monitor/walk/checkalert.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AlertmanagerChannel;
class ServerTable;

// Stands in front of the alert channels: every outcome of a check goes through the alert
// policy, and only what it decides reaches the channels. The failure lines are the workers'
// own and are written whatever it decides. The state is kept per server entry text (the
// walk's entry, as the report file is) and saved at the end of every walk.
//
// The external program is told what happened in SENTINEX_* variables, in every mode.
class AlertGate final : public CheckAlert
{
public:
    explicit AlertGate(AlertDispatch &dispatch, TimeSource now = systemNow);

    // The policy's settings for the outcomes from now on (once per walk); the defaults until then.
    void setSettings(const AlertPolicySettings &settings);

    // The Alertmanager told of what is alerted and of what answers again; nullptr: none.
    void setAlertmanager(AlertmanagerChannel *channel) { m_alertmanager = channel; }

    // Where the state is kept between runs; empty (the default): only while this runs.
    void setStateFile(const QString &path);

    void raise(ReportLines &worker, const QString &address, const QString &errorText) override;
    void answered(ReportLines &worker, const QString &address) override;
    void unresolved(ReportLines &worker, const QString &host) override;
    // Past the slow-answer limit: a line each time, the channels once an episode, and a notice
    // when it is within again.
    void echoTimed(ReportLines &worker, const QString &address, int roundTripMs, int limitMs) override;
    void setSlowEcho(const SlowEcho::Settings &settings) { m_slow.setSettings(settings); }
    static QString slowLine(int roundTripMs, int limitMs);   // "Pomalá odpoveď: 850 ms (limit 500 ms)"
    static QString slowText(int roundTripMs);   // "PING pomalá odpoveď 850 ms !!!"
    static QString withinLine(int roundTripMs);   // "Odpoveď opäť v limite: 12 ms"
    static QString withinText();   // "PING odpoveď opäť v limite"
    void RaiseServiceAlert(ReportLines &worker, const QString &host, const QString &service) override;
    void serviceAnswered(ReportLines &worker, const QString &host, const QString &service) override;
    // Alerts a coming expiry at the warning days, each once per certificate.
    void certificateSeen(ReportLines &worker, const QString &host, const QString &service,
                         const QByteArray &fingerprint, const QDateTime &expiry) override;
    // The days before an expiry at which it is alerted (once per walk); 21, 14, 7 until then.
    void setCertificateWarnDays(const QList<int> &days) { m_warnDays = days; }
    static QString expiringText(const QString &check, qint64 days);

    // After a walk: the servers no longer among these entry texts drop their state, and the
    // state is saved; a failed save is said in the worker's report box.
    // Without the list (the table could not be read) nothing is dropped.
    void walkEnded(const std::optional<QStringList> &servers, ReportLines &worker);
    // The entry texts of the table's records (a server switched off keeps its state).
    static std::optional<QStringList> tableServers(const ServerTable &table);

    const AlertPolicy &policy() const { return m_policy; }

    // The user's acknowledgement of the server's outage (when the settings allow it): the
    // checks it covers, empty when none was alerted as down. Kept at once in the state file.
    QStringList acknowledge(const QString &server);
    // No alert channel is raised before until (invalid: not muted); kept in the state file at
    // once, until its end. False when the state file could not be written.
    bool setMutedUntil(const QDateTime &until);
    // The end of the mute in force, invalid when none (one that has ended is dropped).
    QDateTime mutedUntil();
    // The longest mute: a week. A longer one kept in the state file (written there by hand)
    // ends a week after it is read; cutEnd() is then the end the file gave, else invalid.
    static constexpr qint64 MaxMuteSeconds = 7 * 24 * 3600;
    QDateTime cutEnd() const { return m_cutEnd; }
    static QString acknowledgedLine(const QString &check, const QDateTime &when);

    static QString unreadableStateNotice();
    static QString unsavedStateNotice();   // %1 the file, %2 why

private:
    void load();
    bool muted();
    bool save(QString *why = nullptr);
    void prepare(ReportLines &worker);
    void writeAcknowledgement(ReportLines &worker, const QString &server, const QString &check);
    void raiseFor(const QString &server, const QString &check, const AlertDispatch::Environment &environment,
                  const std::function<void()> &raiseChannels);
    void failed(ReportLines &worker, const QString &check, const QString &address, const QString &detail,
                const std::function<void()> &raiseChannels);
    void succeeded(ReportLines &worker, const QString &check, const QString &address);
    // The check a service alert's name stands for: its report label, which may differ from
    // the alert name.
    static QString checkOf(const QString &service);
    AlertDispatch::Environment environment(const QString &server, const QString &address, const QString &check,
                                           const QString &state, const QString &detail, const QDateTime &since) const;

    AlertDispatch &m_dispatch;
    AlertmanagerChannel *m_alertmanager = nullptr;
    SlowEcho m_slow;
    TimeSource m_now;
    AlertPolicy m_policy;
    std::optional<AlertStateFile> m_file;
    QDateTime m_mutedUntil;
    QDateTime m_cutEnd;
    bool m_loaded = false;
    bool m_outcomeSeen = false;
    bool m_unreadable = false;
    bool m_unreadableTold = false;
    bool m_unsavedTold = false;
    QList<int> m_warnDays{21, 14, 7};
};
