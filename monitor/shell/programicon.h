#pragma once

#include <QIcon>

// The monitor's own picture: window, tray and About box. Built into the program, so it
// never depends on a file beside it.
QIcon programIcon();
