#pragma once

#include <QIcon>
#include <QStyle>

// An icon of the style that is made only when it is first drawn, so that a page not yet
// shown costs nothing at start-up. style: the one that makes it, by default the application's.
QIcon lazyStyleIcon(QStyle::StandardPixmap which, QStyle *style = nullptr);
