#pragma once

#include <QString>

// Adds or removes the system-wide XDG autostart entry SentinexMMS.desktop whose Exec runs
// programPath. Silent when the autostart folder cannot be written.
void SetAutostart(bool enable, const QString &programPath);
// <first absolute entry of $XDG_CONFIG_DIRS, default /etc/xdg>/autostart/SentinexMMS.desktop
QString autostartEntryPath();
