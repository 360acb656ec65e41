#pragma once

#include "common/timesource.h"

#include <QObject>
#include <QTimer>

#include <functional>

// The monitor's minute pulse. Samples the local time every 250 ms on the thread it lives on;
// a sample whose minute differs from the last one seen raises minute() once, however many
// minutes passed. While that thread is busy no sample is taken. The first minute seen is the
// one at construction, so the first event comes at the first change of minute after it.
class MinutePulse : public QObject
{
    Q_OBJECT

public:
    explicit MinutePulse(QObject *parent = nullptr, TimeSource now = systemNow);

    static constexpr int SampleMs = 250;

    QDateTime lastSample() const { return m_last; }

    // While holding() is true, samples still reach sampled() but no minute is seen: the first
    // sample after the hold raises one event if the minute changed meanwhile.
    void setHold(std::function<bool()> holding) { m_holding = std::move(holding); }

public slots:
    // One sample: what the timer does every 250 ms.
    void sample();

signals:
    void sampled(const QDateTime &now);   // every sample, for a clock face
    void minute(int newMinute);   // 0 to 59

private:
    TimeSource m_now;
    std::function<bool()> m_holding;
    QDateTime m_last;
    int m_lastMinute;
    QTimer m_timer;
};
