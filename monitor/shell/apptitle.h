#pragma once

#include <QString>

// The monitor's application title: caption of its message boxes; the main window's
// caption at start is a blank followed by it.
inline QString applicationTitle()
{
    return QStringLiteral("Sentinex ver.1.20");
}
