/*
 * Draws a clock face from the samples of a MinutePulse. showSample() keeps a new time and asks for
 * a repaint, and paintEvent() draws from that kept time without reading a clock. The pulse's
 * minute event is passed on with this widget as the sender.
 */
#include "monitor/shell/amclock.h"

#include "monitor/walk/minutepulse.h"

#include <QPainter>

AnalogClock::AnalogClock(QWidget *parent, TimeSource now)
    : QWidget(parent)
    , m_pulse(new MinutePulse(this, std::move(now)))
{
    // Gives the first paint a time to show before any sampled() signal has come.
    m_shown = m_pulse->lastSample().time();
    connect(m_pulse, &MinutePulse::sampled, this, &AnalogClock::showSample);
    connect(m_pulse, &MinutePulse::minute, this, [this](int newMinute) { emit minute(this, newMinute); });
}

void AnalogClock::showSample(const QDateTime &now)
{
    const QTime time = now.time();
    // Milliseconds are left out, so several samples within one second cause one repaint at most.
    if (time.second() == m_shown.second() && time.minute() == m_shown.minute() && time.hour() == m_shown.hour())
        return;
    m_shown = time;
    update();
}

void AnalogClock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    // The face is drawn in 200 by 200 units around the centre, fitted to the shorter side; at 96
    // pixels a unit is 0.48 pixels.
    painter.scale(side / 200.0, side / 200.0);

    const QPalette &colours = palette();
    painter.setPen(QPen(colours.color(QPalette::WindowText), 2));
    painter.setBrush(colours.color(QPalette::Base));
    painter.drawEllipse(QPointF(0, 0), 96, 96);
    // Sixty turns of 6 degrees make a full circle, so the painter ends up as it began and needs no
    // save and restore.
    for (int mark = 0; mark < 60; ++mark) {
        painter.drawLine(QPointF(0, mark % 5 == 0 ? -80 : -88), QPointF(0, -94));
        painter.rotate(6.0);
    }

    const auto hand = [&](double degrees, double length, double width, const QColor &colour) {
        painter.save();
        painter.rotate(degrees);
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, 12), QPointF(0, -length));
        painter.restore();
    };
    const QTime &t = m_shown;
    // At 15:30 the hour hand stands at 30 * (3 + 0.5) = 105 degrees, halfway between 3 and 4.
    hand(30.0 * ((t.hour() % 12) + t.minute() / 60.0), 50, 7, colours.color(QPalette::WindowText));
    hand(6.0 * (t.minute() + t.second() / 60.0), 76, 4, colours.color(QPalette::WindowText));
    hand(6.0 * t.second(), 86, 1.5, Qt::red);
    painter.setBrush(colours.color(QPalette::WindowText));
    painter.drawEllipse(QPointF(0, 0), 4, 4);
}
