#pragma once

#include "alert/alertacknowledgement.h"
#include "alert/alertarguments.h"
#include "alert/alertmotion.h"

#include <QTimer>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;

// The red alert bar: names the server and the failure, stays above every other window,
// slides up and down the screen and ends at a click.
class AlertWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Left = 158;
    static constexpr int Width = 489;
    static constexpr int TickMs = 50;
    static constexpr int TextPixels = 19;   // character height of the bar's line
    static constexpr int StampPixels = 16;   // and of the time stamp above it

    explicit AlertWindow(const AlertArguments &arguments, QWidget *parent = nullptr, AlertMotion::Random random = {});

    QFrame *barPanel;
    QLabel *serverCaption;   // "Server IP: "
    QLabel *messageLabel;   // the message
    QLabel *serverLabel;   // the server
    QLabel *shownAtLabel;   // when the bar was shown
    QTimer motionTimer;

    const AlertMotion *motion() const { return m_motion ? &*m_motion : nullptr; }

    // What the click acknowledges before the bar ends; nothing by default.
    void setAcknowledgement(const AlertAcknowledgement &acknowledgement) { m_acknowledgement = acknowledgement; }
    // Under the X server of a Wayland session the window manager keeps the bar where it put it:
    // the bar goes around it, so that it stands and slides where it says.
    static bool underXWayland();
    void bypassWindowManager();

public slots:
    void step();

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void startMoving();
    static void showWhole(QLabel *label, const QString &text, int pixelHeight, int rightEdge);

    AlertArguments m_arguments;
    AlertMotion::Random m_random;
    std::optional<AlertMotion> m_motion;
    AlertAcknowledgement m_acknowledgement;
};
