/*
 * Keeps the latest figures under one mutex: signals from the monitor and its walk update m_data,
 * and snapshot() hands out a whole copy, so a reader sees no half-written check. Nothing is
 * gathered from a monitor until watch() has connected it.
 */
#include "monitor/metrics/metricsregistry.h"

#include "monitor/engine/monitor.h"

#include <QMutexLocker>

MetricsRegistry::MetricsRegistry(QObject *parent) : QObject(parent)
{}

void MetricsRegistry::watch(Monitor &monitor)
{
    connect(&monitor, &Monitor::walkStarted, this, &MetricsRegistry::walkStarted);
    connect(&monitor, &Monitor::walkEnded, this, &MetricsRegistry::walkEnded);
    connect(&monitor.walk(), &Walk::checkDone, this, &MetricsRegistry::checkDone);
}

MetricsRegistry::Snapshot MetricsRegistry::snapshot() const
{
    QMutexLocker lock(&m_mutex);
    return m_data;
}

void MetricsRegistry::checkDone(const CheckOutcome &outcome)
{
    QMutexLocker lock(&m_mutex);
    CheckState &state = m_data.checks[{outcome.server, outcome.check}];
    state.up = outcome.up;
    state.lastTimestampSeconds = double(outcome.at.toMSecsSinceEpoch()) / 1000.0;
    state.durationSeconds = double(outcome.elapsedMs) / 1000.0;
    // A new check begins with 0 failures, so fail, fail, up, fail gives 1, 2, 0, 1.
    state.failuresInRow = outcome.up ? 0 : state.failuresInRow + 1;
    // A check that answers without TLS has no certificate any more; a failed one keeps the last.
    if (outcome.certificateExpiry.isValid())
        m_data.certificateExpirySeconds[{outcome.server, outcome.check}] = double(
            outcome.certificateExpiry.toSecsSinceEpoch());
    else if (outcome.up)
        m_data.certificateExpirySeconds.erase({outcome.server, outcome.check});
    // A negative time brings no new figure and the last one stays; 0 ms is stored.
    if (outcome.roundTripMs >= 0)
        m_data.echoRoundTripSeconds[outcome.server] = double(outcome.roundTripMs) / 1000.0;
}

void MetricsRegistry::walkStarted()
{
    // Needs no lock: the timer is not part of the data that snapshot() copies.
    m_walk.start();
}

void MetricsRegistry::walkEnded()
{
    // An end without a start is not counted; invalidate() below makes a second end of the same
    // walk such a case.
    if (!m_walk.isValid())
        return;
    QMutexLocker lock(&m_mutex);
    m_data.lastWalkSeconds = double(m_walk.nsecsElapsed()) / 1e9;
    ++m_data.walks;
    m_walk.invalidate();
}

void MetricsRegistry::alertRaised(const QString &channel, const QString &outcome)
{
    QMutexLocker lock(&m_mutex);
    ++m_data.alerts[{channel, outcome}];
}

void MetricsRegistry::alertsMutedUntil(const QDateTime &until)
{
    QMutexLocker lock(&m_mutex);
    m_data.alertsMutedUntilSeconds = until.isValid() ? double(until.toSecsSinceEpoch()) : 0.0;
}
