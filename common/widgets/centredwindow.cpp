/*
 * Moves the window by its frame before showing it; without a primary screen it is shown where it
 * is.
 */
#include "common/widgets/centredwindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void showCentred(QWidget *window)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->show();
}
