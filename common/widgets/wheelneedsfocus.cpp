#include "common/widgets/wheelneedsfocus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>

namespace {

bool turnsByWheel(QObject *object)
{
    return qobject_cast<QAbstractSpinBox *>(object) || qobject_cast<QComboBox *>(object);
}

}   // namespace

void WheelNeedsFocus::install()
{
    static QPointer<WheelNeedsFocus> installed;   // gone with its application
    if (installed)
        return;
    installed = new WheelNeedsFocus(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
}

bool WheelNeedsFocus::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() != QEvent::Polish && event->type() != QEvent::Wheel) || !turnsByWheel(watched))
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (event->type() == QEvent::Polish && widget->focusPolicy() == Qt::WheelFocus) {
        widget->setFocusPolicy(Qt::StrongFocus);   // the wheel alone gives no focus
    } else if (event->type() == QEvent::Wheel && !widget->hasFocus()) {
        // Unaccepted, the wheel goes on to the widgets around it, as far as a scrolled page.
        event->ignore();
        return true;
    }
    return false;
}
