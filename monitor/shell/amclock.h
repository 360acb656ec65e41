#pragma once

#include "common/timesource.h"

#include <QWidget>

class MinutePulse;

// The analogue clock on the main window. Its time comes from the minute pulse, which it
// owns: the face moves with every sample and minute() carries the pulse's minute event.
class AnalogClock : public QWidget
{
    Q_OBJECT

public:
    explicit AnalogClock(QWidget *parent = nullptr, TimeSource now = systemNow);

    MinutePulse &pulse() { return *m_pulse; }
    QSize sizeHint() const override { return {96, 96}; }

signals:
    void minute(QObject *Sender, int Minute);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showSample(const QDateTime &now);

    MinutePulse *m_pulse;
    QTime m_shown;
};
