#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

// The administrator's alert settings. The defaults alert every failure at every walk.
struct AlertPolicySettings
{
    int confirm = 1;   // a check alerts at its confirm-th failure in a row (1..10)
    int remindEvery = 1;   // while down after its alert: again every this many walks; 0 never
    bool onePerOutage = false;   // a down ping alerts for the server; its service failures do not
    bool recovery = false;   // a check alerted as down tells when it answers again
    bool acknowledge = false;   // an alert can be acknowledged: no reminders until it is back
    bool notifications = false;   // the desktop's notification service is an alert channel

    static constexpr int MaxConfirm = 10;
    static constexpr int MaxRemind = 1440;

    // Out-of-range values from the store fall back to their defaults.
    AlertPolicySettings normalized() const;
    bool operator==(const AlertPolicySettings &) const = default;
};

// One check of one server: up or down, since when, and what has been alerted of its outage.
struct AlertCheckState
{
    bool down = false;
    QDateTime since;   // when the current state began; invalid: never seen
    int failures = 0;   // failures in a row
    bool alerted = false;   // this outage has been alerted
    int sinceAlert = 0;   // failed walks since the last alert of this outage
    // The last certificate whose coming expiry was alerted (its SHA-256; empty: none), and
    // the smallest of the warning days alerted for it. Kept whether the check is up or down.
    QByteArray certificate;
    int certificateAlerted = 0;
    // When the user acknowledged this outage (invalid: not), and whether the report has said so.
    QDateTime acknowledged;
    bool acknowledgedWritten = false;

    bool operator==(const AlertCheckState &) const = default;
};

// What the channels should do after one outcome of one check.
struct AlertDecision
{
    enum Kind {
        None,
        Down,
        StillDown,
        Back
    };
    Kind kind = None;
    QDateTime since;   // the outage's first failure (for Back too)
    qint64 outageSeconds = 0;   // Back only

    bool operator==(const AlertDecision &) const = default;
};

// Decides, from the outcomes of the checks walk after walk, which failures reach the alert
// channels and which recoveries are told. Keeps no clock and does no I/O: every outcome
// comes with its time. A check is known by its label in the report ("PING" or a service check's),
// so a new protocol is one more name, not a change here.
class CertificateExpiry;

class AlertPolicy
{
public:
    // A server's checks by label; a check never seen has no entry.
    using ServerStates = QMap<QString, AlertCheckState>;

    void setSettings(const AlertPolicySettings &settings) { m_settings = settings.normalized(); }
    const AlertPolicySettings &settings() const { return m_settings; }

    // A failed check. quiet: counts for the state but never alerts (a name that cannot be
    // looked up, which has never raised an alert).
    AlertDecision failed(const QString &server, const QString &check, const QDateTime &now, bool quiet = false);
    AlertDecision answered(const QString &server, const QString &check, const QDateTime &now);

    // A certificate seen by an answered check: the warning day to alert now, or 0. Each is
    // alerted once per certificate; a new certificate starts afresh.
    int certificateSeen(const QString &server, const QString &check, const QByteArray &fingerprint,
                        const QDateTime &expiry, const QDateTime &now, const CertificateExpiry &rule);

    // The user knows of the server's outage: its checks alerted as down give no reminders
    // until they answer again. The checks acknowledged now, none when nothing was alerted.
    QStringList acknowledge(const QString &server, const QDateTime &now);
    // When the check's acknowledgement is still to be written in the report, once; else invalid.
    QDateTime takeUnwrittenAcknowledgement(const QString &server, const QString &check);
    // A failure while alerts are muted: nothing of its outage counts as alerted, so that it
    // alerts once after the mute if it lasts, and tells no recovery if it ends before.
    void holdBack(const QString &server, const QString &check);

    AlertCheckState state(const QString &server, const QString &check) const;
    const QHash<QString, ServerStates> &states() const { return m_states; }
    void setStates(const QHash<QString, ServerStates> &states) { m_states = states; }
    void clear() { m_states.clear(); }
    // Drops the servers that are not among these entry texts; true when any went.
    bool keepOnly(const QStringList &servers);

    // The echo's check: while it is down, one alert per outage covers the server's services.
    static QString pingCheck() { return QStringLiteral("PING"); }

private:
    AlertCheckState &at(const QString &server, const QString &check) { return m_states[server][check]; }

    AlertPolicySettings m_settings;
    QHash<QString, ServerStates> m_states;
};
