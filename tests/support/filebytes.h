#pragma once

#include <QByteArray>
#include <QString>

// The whole file, or whenUnreadable when it cannot be read (a marker keeps a missing file
// apart from an empty one).
QByteArray fileBytes(const QString &path, const QByteArray &whenUnreadable = QByteArray());
