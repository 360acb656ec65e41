#include "alertwindow.h"

#include "regionaltime.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>
#include <QRandomGenerator>
#include <QScreen>

namespace {

const QColor Red(255, 0, 0);
const QColor Lime(0, 255, 0);
const QColor Green(0, 128, 0);
const QColor Black(0, 0, 0);

QFont barFont(int pixelHeight)
{
    QFont font;
    // The bar was drawn for "MS Sans Serif"; where it is missing, the nearest bold sans face.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(true);
    return font;
}

// A label that reads its text right to left, while keeping the text where its alignment puts
// it: the trailing blanks and punctuation of a Latin text come out on its left.
class ReadingRightToLeft final : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        QTextOption option(alignment());
        option.setTextDirection(Qt::RightToLeft);
        option.setWrapMode(QTextOption::NoWrap);
        painter.drawText(QRectF(contentsRect()), text(), option);
    }
};

QLabel *barLabel(QWidget *parent, int left, int top, int pixelHeight, const QColor &colour)
{
    auto *label = new ReadingRightToLeft(parent);
    label->setFont(barFont(pixelHeight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // Right-to-left reading order, but the text stays where the bar puts it.
    label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    label->move(left, top);
    return label;
}

int screenHeight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

} // namespace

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

    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, Width, AlertMotion::WindowHeight);
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setAutoFillBackground(true);
    QPalette panel = Panel1->palette();
    panel.setColor(QPalette::Window, m_arguments.back ? Green : Red);
    Panel1->setPalette(panel);
    Panel1->setLayoutDirection(Qt::RightToLeft);   // the labels take it over

    Label1 = barLabel(Panel1, 4, 29, 19, Black);
    Label1->setText(QStringLiteral("Server IP: "));
    Label1->adjustSize();

    Label3 = barLabel(Panel1, 103, 29, 19, Lime);
    // Fixed and centred: a long name is cut at both ends.
    Label3->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Label3->setFixedSize(191, 24);

    Label2 = barLabel(Panel1, 293, 29, 19, Black);
    Label4 = barLabel(Panel1, 173, 5, 16, Lime);

    Timer1.setInterval(TickMs);
    connect(&Timer1, &QTimer::timeout, this, &AlertWindow::Timer1Timer);
}

void AlertWindow::showEvent(QShowEvent *event)
{
    if (!m_motion)
        FormShow();
    QWidget::showEvent(event);
}

void AlertWindow::FormShow()
{
    const int height = screenHeight();
    m_motion.emplace(height, AlertMotion::startTop(height, m_random));
    move(Left, m_motion->top());
    Timer1.start();

    Label3->setText(m_arguments.server);
    const QDateTime now = QDateTime::currentDateTime();
    Label4->setText(RegionalTime::shortDate(now) + QLatin1Char(' ') + RegionalTime::longTime(now));
    Label4->adjustSize();
    Label2->setText(m_arguments.message);
    Label2->adjustSize();
}

void AlertWindow::Timer1Timer()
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
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        close();
    else
        QWidget::mouseReleaseEvent(event);
}
