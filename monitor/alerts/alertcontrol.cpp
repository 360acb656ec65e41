/*
 * Turns a wish to mute, unmute or acknowledge into a change in the AlertGate and tells listeners
 * of it by signals. The gate holds the mute; this class keeps no copy, asks again after a change
 * and runs one timer towards the end. Text requests enter through request(), which checks them,
 * calls the same methods as direct callers and answers with one line beginning "ok" or "no".
 * Signals have to be connected before resume(), or a mute already in force is announced to nobody.
 */
#include "monitor/alerts/alertcontrol.h"

#include "common/alertrequests.h"
#include "common/regionaltime.h"
#include "monitor/alerts/alertgate.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr qint64 LongestTimerMs = 24LL * 3600 * 1000;

QString timeText(const QDateTime &when)
{
    return RegionalTime::fullYearDate(when) + QLatin1Char(' ') + RegionalTime::longTime(when);
}

QByteArray answer(bool done, const QByteArray &text = {})
{
    return (done ? QByteArrayLiteral("ok") : QByteArrayLiteral("no")) + (text.isEmpty() ? "" : " " + text) + '\n';
}

QByteArray isoText(const QDateTime &when)
{
    // A local time printed as ISO carries no offset; converting first adds one such as +01:00, so
    // the reader of the answer needs no knowledge of this time zone.
    return when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODate).toLatin1();
}

}   // namespace

AlertControl::AlertControl(AlertGate &gate, TimeSource now, QObject *parent)
    : QObject(parent)
    , m_gate(gate)
    , m_now(std::move(now))
{
    m_end.setSingleShot(true);
    connect(&m_end, &QTimer::timeout, this, &AlertControl::endIfOver);
}

void AlertControl::resume()
{
    const QDateTime until = mutedUntil();
    if (!until.isValid())
        return;
    // Told before the mute itself, so that the shortened end in the next line is already
    // explained.
    if (const QDateTime kept = m_gate.cutEnd(); kept.isValid())
        emit reportLine(cutMuteLine(kept));
    emit reportLine(mutedLine(until));
    emit muteChanged(until);
    watchEnd();
}

QDateTime AlertControl::mutedUntil() const
{
    return m_gate.mutedUntil();
}

QString AlertControl::mutedLine(const QDateTime &until)
{
    return QStringLiteral("Upozornenia sú stlmené do %1.").arg(timeText(until));
}

QString AlertControl::cutMuteLine(const QDateTime &kept)
{
    return QStringLiteral("Stlmenie upozornení do %1 v stave výstrah je dlhšie ako týždeň: skrátené na týždeň.")
        .arg(timeText(kept));
}

QString AlertControl::unmutedLine()
{
    return QStringLiteral("Upozornenia už nie sú stlmené.");
}

QString AlertControl::acknowledgedLine(const QString &server, const QStringList &checks)
{
    return QStringLiteral("Výpadok servera %1 (%2) je potvrdený: bez pripomienok, kým nebude opäť dostupný.")
        .arg(server, checks.join(QStringLiteral(", ")));
}

bool AlertControl::muteFor(qint64 seconds)
{
    return muteTill(m_now().addSecs(std::clamp<qint64>(seconds, 0, MaxMuteSeconds)));
}

bool AlertControl::muteUntil(const QTime &time)
{
    const QDateTime now = m_now();
    QDateTime until(now.date(), time);
    // Equality counts as past: 22:30 asked at exactly 22:30:00 means tomorrow, not a mute of no
    // length.
    if (until <= now)
        until = QDateTime(now.date().addDays(1), time);
    return muteTill(until);
}

bool AlertControl::muteTill(const QDateTime &until)
{
    const bool kept = m_gate.setMutedUntil(until);
    // Read back from the gate, so that the line and the signal tell the mute in force rather than
    // the one asked for.
    const QDateTime now = mutedUntil();
    emit reportLine(now.isValid() ? mutedLine(now) : unmutedLine());
    emit muteChanged(now);
    watchEnd();
    return kept;
}

bool AlertControl::unmute()
{
    // Asked before clearing, since afterwards the gate no longer tells; without a mute in force
    // nothing is announced.
    const bool wasMuted = mutedUntil().isValid();
    const bool kept = m_gate.setMutedUntil({});
    m_end.stop();
    if (wasMuted) {
        emit reportLine(unmutedLine());
        emit muteChanged({});
    }
    return kept;
}

QStringList AlertControl::acknowledge(const QString &server)
{
    const QStringList checks = m_gate.acknowledge(server);
    if (!checks.isEmpty())
        emit reportLine(acknowledgedLine(server, checks));
    return checks;
}

// A timer may not reach further than its int of milliseconds: a long mute is watched in steps.
void AlertControl::watchEnd()
{
    const QDateTime until = mutedUntil();
    if (!until.isValid()) {
        m_end.stop();
        return;
    }
    // Starting again replaces the earlier wait, so a new mute needs no stop first. A mute of 60
    // hours is watched in steps of 24, 24 and 12.
    m_end.start(int(std::clamp<qint64>(m_now().msecsTo(until), 0, LongestTimerMs)));
}

void AlertControl::endIfOver()
{
    // The timer may have fired only at the end of a step; the end is announced once the gate
    // reports no mute.
    if (mutedUntil().isValid())
        return watchEnd();
    emit reportLine(unmutedLine());
    emit muteChanged({});
}

QByteArray AlertControl::muteRequest(const QString &text)
{
    // At most six digits, so even 999999 days in seconds stay far within a qint64.
    static const QRegularExpression span(QStringLiteral("^([1-9][0-9]{0,5})([mhd])$"));
    static const QRegularExpression clock(QStringLiteral("^([01]?[0-9]|2[0-3]):([0-5][0-9])$"));
    const QString given = text.trimmed();
    if (const auto m = span.match(given); m.hasMatch()) {
        const qint64 unit = m.captured(2) == u"m" ? 60 : m.captured(2) == u"h" ? 3600 : 86400;
        const qint64 seconds = m.captured(1).toLongLong() * unit;
        // A span too long is refused here, whereas muteFor() would cut it to the maximum. "90m"
        // gives 5400 seconds.
        if (seconds > MaxMuteSeconds)
            return {};
        return AlertRequests::muteFor(seconds);
    }
    if (const auto m = clock.match(given); m.hasMatch())
        return AlertRequests::muteUntil(QTime(m.captured(1).toInt(), m.captured(2).toInt()));
    return {};
}

QByteArray AlertControl::unmuteRequest()
{
    return AlertRequests::unmute();
}

QByteArray AlertControl::request(const QByteArray &received)
{
    // CR LF ends a line as LF does.
    const QByteArray line = received.endsWith('\r') ? received.chopped(1) : received;
    const qsizetype blank = line.indexOf(' ');
    // Only the first blank separates, so a server name may itself contain blanks.
    const QByteArray verb = line.left(blank < 0 ? line.size() : blank);
    const QByteArray rest = blank < 0 ? QByteArray() : line.mid(blank + 1);
    if (verb == "mute" || verb == "mute-until") {
        bool whole = false;
        const qint64 seconds = rest.toLongLong(&whole);
        const QTime time = QTime::fromString(QString::fromLatin1(rest), u"HH:mm");
        // Both readings of the rest were tried above; the verb picks the one that counts. Zero and
        // negative seconds are refused, not clamped.
        if (verb == "mute" ? !whole || seconds <= 0 || seconds > MaxMuteSeconds : !time.isValid())
            return answer(false, "bad request");
        const bool kept = verb == "mute" ? muteFor(seconds) : muteUntil(time);
        // Still "ok" when the mute was not kept: it holds for now, and "unsaved" after the end
        // time says so.
        return answer(true, isoText(mutedUntil()) + (kept ? "" : " unsaved"));
    }
    if (verb == "unmute" && rest.isEmpty()) {
        unmute();
        return answer(true);
    }
    if (verb == "acknowledge" && !rest.isEmpty()) {
        const QStringList checks = acknowledge(QString::fromUtf8(rest));
        // With no check acknowledged the answer is a bare "no", distinct from "no bad request".
        return answer(!checks.isEmpty(), checks.join(u',').toLatin1());
    }
    return answer(false, "bad request");
}
