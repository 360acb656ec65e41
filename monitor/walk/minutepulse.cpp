/*
 * Polls the clock by timer and signals when the minute number differs from the remembered one.
 */
#include "monitor/walk/minutepulse.h"

MinutePulse::MinutePulse(QObject *parent, TimeSource now)
    : QObject(parent)
    , m_now(std::move(now))
    , m_last(m_now())
    , m_lastMinute(m_last.time().minute())
    , m_timer(this)
{
    m_timer.setInterval(SampleMs);
    connect(&m_timer, &QTimer::timeout, this, &MinutePulse::sample);
    m_timer.start();
}

void MinutePulse::sample()
{
    m_last = m_now();
    emit sampled(m_last);
    const int current = m_last.time().minute();
    // A hold leaves m_lastMinute alone: held from 10 to 13, one minute(13) follows.
    if (current == m_lastMinute || (m_holding && m_holding()))
        return;
    m_lastMinute = current;
    emit minute(current);
}
