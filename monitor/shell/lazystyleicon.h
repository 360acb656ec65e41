#pragma once

#include <QIcon>
#include <QStyle>

// An icon of the style that is made only when it is first drawn, so that a page not yet
// shown costs nothing at start-up.
QIcon lazyStyleIcon(QStyle::StandardPixmap which);
