/*
 * Turns the outcomes of checks into alerts: each is first put to a policy or to the slow-echo
 * tracker, and the dispatcher's channels are raised only when the answer calls for it and no mute
 * is in force. State is keyed by the worker's entry text (HostEdit()) and the check's label, not
 * by the address that was checked. Most outcomes pass through prepare(), which reads the state
 * file on first use and marks the walk as having seen something; walkEnded() later prunes and
 * saves on the strength of that mark. The mute end shares the file with the policy's states, so
 * everything that touches either one loads first.
 */
#include "monitor/alerts/alertgate.h"

#include "monitor/alerts/alertmanagerchannel.h"

#include "common/regionaltime.h"
#include "monitor/alerts/recoverymail.h"
#include "monitor/checks/certificateexpiry.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/reports/reportlines.h"

namespace {

// Qt writes a local time in ISO form without its zone. Fixing the offset first makes it appear, so
// noon at two hours ahead of UTC ends in 12:00:00+02:00.
QString isoWithOffset(const QDateTime &when)
{
    return when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODate);
}

}   // namespace

AlertGate::AlertGate(AlertDispatch &dispatch, TimeSource now) : m_dispatch(dispatch), m_now(std::move(now))
{}

void AlertGate::setSettings(const AlertPolicySettings &settings)
{
    m_policy.setSettings(settings);
    // Read back from the policy, not from the argument, so the dispatcher follows the settings the
    // policy really holds.
    m_dispatch.setDesktopOptions(m_policy.settings().acknowledge, m_policy.settings().notifications);
}

void AlertGate::setStateFile(const QString &path)
{
    if (path.isEmpty())
        m_file.reset();
    else
        m_file.emplace(path);
    // The next use reads the new file. Until another outcome arrives, walkEnded() neither prunes
    // nor saves.
    m_loaded = false;
    m_outcomeSeen = false;
}

QString AlertGate::unreadableStateNotice()
{
    return QStringLiteral("Stav výstrah (%1) sa nedal prečítať: všetky servery sa berú ako dostupné.");
}

// The kept state once per run, at its first use.
void AlertGate::load()
{
    if (m_loaded)
        return;
    // Set before the reading, so a file that can't be read is not tried again at every outcome.
    m_loaded = true;
    if (!m_file)
        return;
    AlertStateFile::States states;
    m_unreadable = m_file->load(&states, &m_mutedUntil) == AlertStateFile::Loaded::Unreadable;
    m_policy.setStates(states);
    // A mute ending ten days from now is cut to seven, and m_cutEnd keeps the ten-day end. The cut
    // is saved at once; otherwise each new start would read the old end again and grant another
    // week. An invalid end sorts before every valid one, so no mute means no cut.
    if (const QDateTime longest = m_now().addSecs(MaxMuteSeconds); m_mutedUntil > longest) {
        m_cutEnd = std::exchange(m_mutedUntil, longest);
        save();
    }
}

// At the first outcome (the report box is emptied when a walk starts, so the notice is said
// after that).
void AlertGate::prepare(ReportLines &worker)
{
    load();
    m_outcomeSeen = true;
    if (m_unreadable && !m_unreadableTold) {
        m_unreadableTold = true;
        worker.appendToRpt(unreadableStateNotice().arg(m_file->path()));
    }
}

// Without a state file this counts as success: there is nothing that could fail to be written.
bool AlertGate::save(QString *why)
{
    return !m_file || m_file->save(m_policy.states(), why, m_mutedUntil);
}

// Not a plain getter: it may load the file, and it drops a mute that has run out. The end itself
// is already outside the mute.
bool AlertGate::muted()
{
    load();
    if (m_mutedUntil.isValid() && m_now() >= m_mutedUntil)
        m_mutedUntil = QDateTime();   // the file loses it at the next save
    return m_mutedUntil.isValid();
}

QDateTime AlertGate::mutedUntil()
{
    return muted() ? m_mutedUntil : QDateTime();
}

bool AlertGate::setMutedUntil(const QDateTime &until)
{
    // Must come before the assignment: a later first load would overwrite the new end, and the
    // save below would replace the kept states with empty ones.
    load();
    // An end that is invalid, past or exactly now lifts the mute.
    m_mutedUntil = until.isValid() && m_now() < until ? until : QDateTime();
    return save();
}

QStringList AlertGate::acknowledge(const QString &server)
{
    load();
    if (!m_policy.settings().acknowledge)
        return {};
    const QStringList checks = m_policy.acknowledge(server, m_now());
    if (!checks.isEmpty()) {
        save();
        m_dispatch.acknowledged(server);
    }
    return checks;
}

QString AlertGate::acknowledgedLine(const QString &check, const QDateTime &when)
{
    return QStringLiteral("%1 - výpadok potvrdený %2 %3")
        .arg(check, RegionalTime::shortDate(when), RegionalTime::longTime(when));
}

// The report says when the user acknowledged the check's outage, at its first check after that.
void AlertGate::writeAcknowledgement(ReportLines &worker, const QString &server, const QString &check)
{
    if (const QDateTime when = m_policy.takeUnwrittenAcknowledgement(server, check); when.isValid())
        worker.writeLine(acknowledgedLine(check, when));
}

// The channels of one alert, told what it is about.
void AlertGate::raiseFor(const QString &server, const QString &check, const AlertDispatch::Environment &environment,
                         const std::function<void()> &raiseChannels)
{
    // The dispatcher holds the environment and subject as members, so they are set just for this
    // call and cleared after it; a later alert can't inherit them. raiseChannels runs before this
    // returns, which is why callers' lambdas may capture locals by reference.
    m_dispatch.setProgramEnvironment(environment);
    m_dispatch.setSubject(server, check);
    raiseChannels();
    m_dispatch.setSubject({}, {});
    m_dispatch.setProgramEnvironment({});
}

// The last variable depends on the state: the policy's since for a failure, the present moment for
// a recovery or a slow echo, and the expiry for a certificate.
AlertDispatch::Environment AlertGate::environment(const QString &server, const QString &address, const QString &check,
                                                  const QString &state, const QString &detail,
                                                  const QDateTime &since) const
{
    return {{QStringLiteral("SENTINEX_SERVER"), server}, {QStringLiteral("SENTINEX_ADDRESS"), address},
            {QStringLiteral("SENTINEX_CHECK"), check},   {QStringLiteral("SENTINEX_STATE"), state},
            {QStringLiteral("SENTINEX_DETAIL"), detail}, {QStringLiteral("SENTINEX_SINCE"), isoWithOffset(since)}};
}

void AlertGate::failed(ReportLines &worker, const QString &check, const QString &address, const QString &detail,
                       const std::function<void()> &raiseChannels)
{
    prepare(worker);
    const QString server = worker.HostEdit();
    // The policy hears of the failure even during a mute, so its state keeps up with the server.
    // holdBack() below then tells it that this one reached no channel.
    const AlertDecision decision = m_policy.failed(server, check, m_now());
    writeAcknowledgement(worker, server, check);
    if (muted()) {
        m_policy.holdBack(server, check);
        return;
    }
    if (decision.kind == AlertDecision::None)
        return;
    if (m_alertmanager)
        m_alertmanager->firing(server, check, detail, decision.since);
    const QString state = decision.kind == AlertDecision::Down ? QStringLiteral("down") : QStringLiteral("still-down");
    raiseFor(server, check, environment(server, address, check, state, detail, decision.since), raiseChannels);
}

void AlertGate::succeeded(ReportLines &worker, const QString &check, const QString &address)
{
    prepare(worker);
    const QString server = worker.HostEdit();
    const QDateTime now = m_now();
    writeAcknowledgement(worker, server, check);   // before the answer ends it
    // Told of every answer, before the policy decides and whether or not a mute is on. A failure,
    // in contrast, reaches it only when it is alerted.
    if (m_alertmanager)
        m_alertmanager->answered(server, check);
    const AlertDecision decision = m_policy.answered(server, check, now);
    if (decision.kind != AlertDecision::Back)
        return;
    // raiseRecovery() writes the report line itself; since a mute skips that call, the line has to
    // be written here.
    if (muted()) {
        // The report keeps every line; only the channels are quiet.
        worker.writeLine(AlertDispatch::recoveryLine(check, decision.outageSeconds));
        return;
    }
    raiseFor(server, check,
             environment(server, address, check, QStringLiteral("back"),
                         AlertDispatch::recoveryLine(check, decision.outageSeconds), now),
             [&] { m_dispatch.raiseRecovery(worker, address, check, decision.outageSeconds); });
}

void AlertGate::raise(ReportLines &worker, const QString &address, const QString &errorText)
{
    failed(worker, AlertPolicy::pingCheck(), address, errorText, [&] { m_dispatch.raise(worker, address, errorText); });
}

void AlertGate::answered(ReportLines &worker, const QString &address)
{
    succeeded(worker, AlertPolicy::pingCheck(), address);
}

QString AlertGate::slowLine(int roundTripMs, int limitMs)
{
    return QStringLiteral("Pomalá odpoveď: %1 ms (limit %2 ms)").arg(roundTripMs).arg(limitMs);
}

QString AlertGate::slowText(int roundTripMs)
{
    return QStringLiteral("PING pomalá odpoveď %1 ms !!!").arg(roundTripMs);
}

QString AlertGate::withinLine(int roundTripMs)
{
    return QStringLiteral("Odpoveď opäť v limite: %1 ms").arg(roundTripMs);
}

QString AlertGate::withinText()
{
    return QStringLiteral("PING odpoveď opäť v limite");
}

// The tracker gets every echo before the mute is asked about, so its episodes go on during a mute
// and the report lines are still written. With a limit of 500 ms, an echo of 850 ms writes a slow
// line each time, but raises the channels only on the Alert verdict; the first one judged Back
// writes the within-limit line and raises a notice.
void AlertGate::echoTimed(ReportLines &worker, const QString &address, int roundTripMs, int limitMs)
{
    const QString server = worker.HostEdit();
    const SlowEcho::Verdict verdict = m_slow.echoed(server, roundTripMs, limitMs);
    if (verdict == SlowEcho::Verdict::Within)
        return;
    const QString check = AlertPolicy::pingCheck();
    if (verdict == SlowEcho::Verdict::Back) {
        worker.writeLine(withinLine(roundTripMs));
        if (!muted())
            raiseFor(server, check,
                     environment(server, address, check, QStringLiteral("normal"), withinText(), m_now()),
                     [&] { m_dispatch.raiseNotice(worker, address, withinText()); });
        return;
    }
    worker.writeLine(slowLine(roundTripMs, m_slow.limitOf(limitMs)));
    if (verdict != SlowEcho::Verdict::Alert || muted())
        return;
    raiseFor(server, check, environment(server, address, check, QStringLiteral("slow"), slowText(roundTripMs), m_now()),
             [&] { m_dispatch.raiseWarning(worker, address, slowText(roundTripMs)); });
}

void AlertGate::unresolved(ReportLines &worker, const QString &host)
{
    prepare(worker);
    // The decision is dropped on purpose: a name that did not resolve is recorded under the ping
    // check, with the last argument marking the case, but raises no channel from here.
    m_policy.failed(worker.HostEdit(), AlertPolicy::pingCheck(), m_now(), true);
    writeAcknowledgement(worker, worker.HostEdit(), AlertPolicy::pingCheck());
    (void)host;
}

QString AlertGate::checkOf(const QString &service)
{
    // The view passed to find() points into this array, so it must stay a named local. A service
    // the table doesn't know serves as its own label.
    const QByteArray name = service.toLatin1();
    const ServiceCheck *check = CheckTable::find(QLatin1StringView(name));
    return check ? QString(check->label) : service;
}

void AlertGate::RaiseServiceAlert(ReportLines &worker, const QString &host, const QString &service)
{
    // The state is kept under the label, while the dispatcher and the detail text get the service
    // name as it came. serviceAnswered() maps the name the same way, so the answer finds the
    // failure's state.
    failed(worker, checkOf(service), host, service + QStringLiteral(" nedostupná !!!"),
           [&] { m_dispatch.RaiseServiceAlert(worker, host, service); });
}

void AlertGate::serviceAnswered(ReportLines &worker, const QString &host, const QString &service)
{
    succeeded(worker, checkOf(service), host);
}

QString AlertGate::expiringText(const QString &check, qint64 days)
{
    // Zero days left is still a coming expiry; only a negative count reads as expired.
    if (days < 0)
        return QStringLiteral("%1 certifikát vypršal !!!").arg(check);
    return QStringLiteral("%1 certifikát vyprší o %2 !!!").arg(check, CertificateExpiry::daysText(days));
}

void AlertGate::certificateSeen(ReportLines &worker, const QString &host, const QString &service,
                                const QByteArray &fingerprint, const QDateTime &expiry)
{
    prepare(worker);
    // Leaves before the policy is asked, so a warning day is not used up by an alert nobody got.
    if (muted())
        return;   // seen again after the mute, and alerted then
    const QString server = worker.HostEdit();
    const QString check = checkOf(service);
    const QDateTime now = m_now();
    if (m_policy.certificateSeen(server, check, fingerprint, expiry, now, CertificateExpiry(m_warnDays)) == 0)
        return;
    const QString text = expiringText(check, CertificateExpiry::daysLeft(now, expiry));
    raiseFor(server, check, environment(server, host, check, QStringLiteral("expiring"), text, expiry),
             [&] { m_dispatch.raiseWarning(worker, host, text); });
}

QString AlertGate::unsavedStateNotice()
{
    return QStringLiteral("Stav výstrah sa nedá uložiť do súboru %1: %2");
}

void AlertGate::walkEnded(const std::optional<QStringList> &servers, ReportLines &worker)
{
    if (!m_outcomeSeen)
        return;   // nothing was checked: the kept state stays as it is
    // Without a list nothing is pruned, but the state is still saved.
    if (servers)
        m_policy.keepOnly(*servers);
    if (!m_file)
        return;
    // Said once, not after every walk; a save that works again ends the failure.
    QString why;
    muted();   // a mute that has ended leaves the file
    const bool saved = save(&why);
    if (!saved && !m_unsavedTold)
        worker.appendToRpt(unsavedStateNotice().arg(m_file->path(), why));
    // Saves that fail, fail, succeed and fail again give a notice after the first and the fourth
    // walk.
    m_unsavedTold = !saved;
}

// No list and an empty list differ: walkEnded() would take an empty one as every server being gone
// and drop all state. A table that is closed, or that throws halfway, therefore gives nullopt and
// never a partial list.
std::optional<QStringList> AlertGate::tableServers(const ServerTable &table)
{
    QStringList servers;
    try {
        if (!table.isOpen())
            return std::nullopt;
        // Starting from -1 asks for the first record; a negative number ends the loop.
        for (int record = table.nextRecord(-1); record >= 0; record = table.nextRecord(record))
            servers << table.storedRecord(record).IP;
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return servers;
}
