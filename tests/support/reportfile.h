#pragma once

#include <QString>
#include <QStringList>

// A report file's lines: Windows-1250, each ended by CR LF. In their place one marker line
// where the file is missing or an ending is other than CR LF.
QStringList reportFileLines(const QString &path);

// The echo's round trip, the one figure of a report that varies, masked to <ms>.
QStringList maskedRoundTrips(QStringList lines);
