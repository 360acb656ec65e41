/*
 * Turns the outcome of each check into a decision to alert, remind, report a recovery or stay
 * silent. The state per server and check label is shared by all methods: failed() and answered()
 * move it between down and up, while acknowledge() and holdBack() change what a running outage may
 * still tell. In a walk the ping's outcome has to come before those of the server's services,
 * since failed() reads the ping's stored state to see whether it covers them. Times come from the
 * caller.
 */
#include "monitor/alerts/alertpolicy.h"

#include "monitor/checks/certificateexpiry.h"

#include <QSet>

// A bad value is replaced by the default, not moved to the nearest bound: confirm 11 becomes 1,
// not 10. For remindEvery, 0 is valid and means no reminders.
AlertPolicySettings AlertPolicySettings::normalized() const
{
    AlertPolicySettings out = *this;
    if (out.confirm < 1 || out.confirm > MaxConfirm)
        out.confirm = AlertPolicySettings().confirm;
    if (out.remindEvery < 0 || out.remindEvery > MaxRemind)
        out.remindEvery = AlertPolicySettings().remindEvery;
    return out;
}

// Returns a copy and adds no entry for an unknown check, unlike at().
AlertCheckState AlertPolicy::state(const QString &server, const QString &check) const
{
    const auto found = m_states.constFind(server);
    return found == m_states.constEnd() ? AlertCheckState() : found->value(check);
}

AlertDecision AlertPolicy::failed(const QString &server, const QString &check, const QDateTime &now, bool quiet)
{
    // Whether the server's ping is down this walk: read before this check's own state is made.
    const bool covered = m_settings.onePerOutage && check != pingCheck() && state(server, pingCheck()).down;
    AlertCheckState &s = at(server, check);
    // The first failure opens a new outage. The fields not listed fall back to their defaults,
    // which clears an old acknowledgement; the certificate's part is carried over.
    if (!s.down)
        s = {true, now, 0, false, 0, s.certificate, s.certificateAlerted};
    // Quiet and covered failures count too. With confirm 3, a service that failed four times under
    // a down ping alerts at its fifth failure if the ping is back, with since at the first.
    ++s.failures;
    if (quiet || covered)
        return {};
    if (!s.alerted) {
        if (s.failures < m_settings.confirm)
            return {};
        s.alerted = true;
        s.sinceAlert = 0;
        return {AlertDecision::Down, s.since, 0};
    }
    if (s.acknowledged.isValid())
        return {};
    // With remindEvery 3 and an alert at walk 1, walks 2 and 3 count to 1 and 2, and walk 4
    // reaches 3 and reminds.
    ++s.sinceAlert;
    if (m_settings.remindEvery == 0 || s.sinceAlert < m_settings.remindEvery)
        return {};
    s.sinceAlert = 0;
    return {AlertDecision::StillDown, s.since, 0};
}

AlertDecision AlertPolicy::answered(const QString &server, const QString &check, const QDateTime &now)
{
    AlertCheckState &s = at(server, check);
    // A copy, because s is overwritten next while the decision still needs the old outage.
    const AlertCheckState before = s;
    s = {false,
         before.down || !before.since.isValid() ? now : before.since,
         0,
         false,
         0,
         before.certificate,
         before.certificateAlerted};
    // An outage that never alerted, or was held back, ends without a word.
    if (!before.down || !before.alerted || !m_settings.recovery)
        return {};
    return {AlertDecision::Back, before.since, before.since.secsTo(now)};
}

QStringList AlertPolicy::acknowledge(const QString &server, const QDateTime &now)
{
    QStringList checks;
    const auto found = m_states.find(server);
    if (found == m_states.end())
        return checks;
    for (auto it = found->begin(); it != found->end(); ++it) {
        AlertCheckState &s = it.value();
        // An outage already acknowledged is passed over, so a second call keeps the first time and
        // does not list it again.
        if (s.down && s.alerted && !s.acknowledged.isValid()) {
            s.acknowledged = now;
            s.acknowledgedWritten = false;
            checks << it.key();
        }
    }
    return checks;
}

QDateTime AlertPolicy::takeUnwrittenAcknowledgement(const QString &server, const QString &check)
{
    const auto found = m_states.find(server);
    if (found == m_states.end() || !found->contains(check))
        return {};
    AlertCheckState &s = (*found)[check];
    if (!s.acknowledged.isValid() || s.acknowledgedWritten)
        return {};
    s.acknowledgedWritten = true;
    return s.acknowledged;
}

// Call it after failed(), whose alert it takes back. The failure count stays, so the next failure
// after the mute is past confirm and alerts as Down. An acknowledged outage is left alone, or it
// would alert anew.
void AlertPolicy::holdBack(const QString &server, const QString &check)
{
    AlertCheckState &s = at(server, check);
    if (!s.down || s.acknowledged.isValid())
        return;
    s.alerted = false;
    s.sinceAlert = 0;
}

int AlertPolicy::certificateSeen(const QString &server, const QString &check, const QByteArray &fingerprint,
                                 const QDateTime &expiry, const QDateTime &now, const CertificateExpiry &rule)
{
    AlertCheckState &s = at(server, check);
    // Warning days alerted for another certificate do not count. The new fingerprint is stored
    // only with its first alert, so until then this stays 0.
    const int alerted = s.certificate == fingerprint ? s.certificateAlerted : 0;
    const int day = rule.alertAt(now, expiry, alerted);
    if (day != 0) {
        s.certificate = fingerprint;
        s.certificateAlerted = day;
    }
    return day;
}

bool AlertPolicy::keepOnly(const QStringList &servers)
{
    const QSet<QString> live(servers.cbegin(), servers.cend());
    bool dropped = false;
    for (auto it = m_states.begin(); it != m_states.end();) {
        if (live.contains(it.key())) {
            ++it;
        } else {
            // erase() returns the next entry, so the iterator must not be advanced as well.
            it = m_states.erase(it);
            dropped = true;
        }
    }
    return dropped;
}
