/*
 * Turns each line, save and alert call into a queued step, and replays the queue in order against
 * the report lines given to writeTo(). The alert calls ignore the worker passed in, since the
 * replay supplies the real one. Without an alert object they queue nothing.
 */
#include "monitor/walk/heldlines.h"

HeldLines::HeldLines(const QString &server, CheckAlert *alert) : m_server(server), m_alert(alert)
{}

void HeldLines::hold(Step step, bool alert)
{
    m_held.push_back({std::move(step), alert});
    // Called after the push, so a listener that writes at once finds the new step.
    if (m_onHeld)
        m_onHeld();
}

void HeldLines::SaveReport()
{
    hold(
        [](ReportLines &out) {
            // Asked at replay, of the real target: a save after an alert that added no line is
            // skipped.
            if (out.hasUnsavedLines())
                out.SaveReport();
        },
        false);
}

void HeldLines::appendToBuffer(const QString &line)
{
    hold([line](ReportLines &out) { out.appendToBuffer(line); }, false);
}

void HeldLines::appendToRpt(const QString &line)
{
    hold([line](ReportLines &out) { out.appendToRpt(line); }, false);
}

void HeldLines::raise(ReportLines &, const QString &address, const QString &errorText)
{
    if (m_alert)
        hold([this, address, errorText](ReportLines &out) { m_alert->raise(out, address, errorText); }, true);
}

void HeldLines::answered(ReportLines &, const QString &address)
{
    if (m_alert)
        hold([this, address](ReportLines &out) { m_alert->answered(out, address); }, true);
}

void HeldLines::echoTimed(ReportLines &, const QString &address, int roundTripMs, int limitMs)
{
    // The server's own limit wins: with 500 set and 0 passed, 500 is held; with none set, limitMs
    // stays.
    const int limit = m_slowLimit > 0 ? m_slowLimit : limitMs;
    if (m_alert)
        hold([this, address, roundTripMs,
              limit](ReportLines &out) { m_alert->echoTimed(out, address, roundTripMs, limit); },
             true);
}

void HeldLines::unresolved(ReportLines &, const QString &host)
{
    if (m_alert)
        hold([this, host](ReportLines &out) { m_alert->unresolved(out, host); }, true);
}

void HeldLines::RaiseServiceAlert(ReportLines &, const QString &host, const QString &service)
{
    if (m_alert)
        hold([this, host, service](ReportLines &out) { m_alert->RaiseServiceAlert(out, host, service); }, true);
}

void HeldLines::certificateSeen(ReportLines &, const QString &host, const QString &service,
                                const QByteArray &fingerprint, const QDateTime &expiry)
{
    if (m_alert)
        hold([this, host, service, fingerprint,
              expiry](ReportLines &out) { m_alert->certificateSeen(out, host, service, fingerprint, expiry); },
             true);
}

void HeldLines::serviceAnswered(ReportLines &, const QString &host, const QString &service)
{
    if (m_alert)
        hold([this, host, service](ReportLines &out) { m_alert->serviceAnswered(out, host, service); }, true);
}

bool HeldLines::writeTo(ReportLines &out, const std::function<bool()> &mustWait)
{
    while (m_written < m_held.size()) {
        // Counted before the step runs, so a stop after an alert resumes behind it. With line,
        // alert, save held and mail under way, the first call returns false at 2 written; the next
        // runs the save and returns true.
        const Held &held = m_held[m_written++];
        held.step(out);
        if (held.alert && mustWait())
            return false;
    }
    return true;
}
