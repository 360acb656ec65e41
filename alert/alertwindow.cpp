#include "alert/alertwindow.h"

#include "common/regionaltime.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScreen>

#include <algorithm>

#include <arpa/inet.h>

namespace {

const QColor Red(255, 0, 0);
const QColor Lime(0, 255, 0);
const QColor Green(0, 128, 0);
const QColor Black(0, 0, 0);

QFont barFont(int pixelHeight)
{
    // "MS Sans Serif" is not to be had here. Liberation Sans (fonts-liberation2) is narrow
    // enough: at 19 px every service message fits beside the widest dotted address. It is
    // named alone, so that the bar does not change with whatever else a machine has installed.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(true);
    return font;
}

int textWidth(const QFont &font, const QString &text)
{
    const QFontMetrics metrics(font);
    // A bold glyph may reach a pixel past its advance.
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

// The labels read their Latin text left to right, as it is written (a right-to-left reading
// order would put "!!!" and the colon of "Server IP: " in front), and align to the left.
QLabel *barLabel(QWidget *parent, int left, int top, int pixelHeight, const QColor &colour)
{
    auto *label = new QLabel(parent);
    label->setFont(barFont(pixelHeight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->move(left, top);
    return label;
}

// An IPv6 address (with its zone, if any): unlike a name, it is drawn whole.
bool isIpv6Address(const QString &text)
{
    unsigned char bytes[16];
    return ::inet_pton(AF_INET6, text.section(QLatin1Char('%'), 0, 0).toLatin1().constData(), bytes) == 1;
}

// The font as much smaller than pixelHeight as text needs to fit room.
QFont fitting(QFont font, const QString &text, int pixelHeight, int room)
{
    font.setPixelSize(pixelHeight);
    while (font.pixelSize() > 1 && textWidth(font, text) > room)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

int screenHeight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

}   // namespace

AlertWindow::AlertWindow(const AlertArguments &arguments, QWidget *parent, AlertMotion::Random random)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_arguments(arguments)
    , m_random(std::move(random))
{
    if (!m_random)
        m_random = [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); };
    // The task bar shows the program's file name, as nothing else names the bar.
    setWindowTitle(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    setFixedSize(Width, AlertMotion::WindowHeight);

    barPanel = new QFrame(this);
    barPanel->setGeometry(0, 0, Width, AlertMotion::WindowHeight);
    barPanel->setFrameShape(QFrame::NoFrame);
    barPanel->setAutoFillBackground(true);
    QPalette panel = barPanel->palette();
    panel.setColor(QPalette::Window, m_arguments.back ? Green : Red);
    barPanel->setPalette(panel);

    serverCaption = barLabel(barPanel, 4, 29, TextPixels, Black);
    serverLabel = barLabel(barPanel, 103, 29, TextPixels, Lime);
    // Fixed and centred: a long name is cut at both ends.
    serverLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    serverLabel->setFixedSize(191, 24);

    messageLabel = barLabel(barPanel, 293, 29, TextPixels, Black);
    shownAtLabel = barLabel(barPanel, 173, 5, StampPixels, Lime);
    showWhole(serverCaption, QStringLiteral("Server IP: "), TextPixels, serverLabel->x());

    motionTimer.setInterval(TickMs);
    connect(&motionTimer, &QTimer::timeout, this, &AlertWindow::step);
}

bool AlertWindow::underXWayland()
{
    return QGuiApplication::platformName() == u"xcb" && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// An override-redirect window: no task-bar button, no focus from the window manager, nothing
// the compositor's X window manager decides about its place.
void AlertWindow::bypassWindowManager()
{
    setWindowFlag(Qt::X11BypassWindowManagerHint);
}

void AlertWindow::showEvent(QShowEvent *event)
{
    if (!m_motion)
        startMoving();
    QWidget::showEvent(event);
}

void AlertWindow::startMoving()
{
    const int height = screenHeight();
    m_motion.emplace(height, AlertMotion::startTop(height, m_random));
    move(Left, m_motion->top());
    motionTimer.start();

    serverLabel->setText(m_arguments.server);
    if (isIpv6Address(m_arguments.server))
        serverLabel->setFont(fitting(serverLabel->font(), m_arguments.server, TextPixels, serverLabel->width()));
    const QDateTime now = QDateTime::currentDateTime();
    showWhole(shownAtLabel, RegionalTime::shortDate(now) + QLatin1Char(' ') + RegionalTime::longTime(now), StampPixels,
              Width);
    showWhole(messageLabel, m_arguments.message, TextPixels, Width);
}

// A text too long for its place is drawn smaller until it fits, never cut; the label keeps
// the height of its line, so that the smaller text stays on it.
void AlertWindow::showWhole(QLabel *label, const QString &text, int pixelHeight, int rightEdge)
{
    const int room = rightEdge - label->x();
    QFont font = label->font();
    font.setPixelSize(pixelHeight);
    const int lineHeight = QFontMetrics(font).height();
    label->setFont(fitting(font, text, pixelHeight, room));
    label->setText(text);
    label->adjustSize();
    label->resize(label->width(), std::max(label->height(), lineHeight));
}

void AlertWindow::step()
{
    if (!m_motion)
        return;
    m_motion->step();
    move(Left, m_motion->top());
}

void AlertWindow::mousePressEvent(QMouseEvent *event)
{
    event->accept();   // so that the release of the click comes here
}

// A click anywhere on the bar: the labels and the panel leave the mouse to the window.
void AlertWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // Gone from the screen at once; the program ends when the loop is back, after the word
        // to the monitor.
        close();
        if (m_acknowledgement.wanted())
            m_acknowledgement.send();
    } else
        QWidget::mouseReleaseEvent(event);
}
