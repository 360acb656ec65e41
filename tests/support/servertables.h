#pragma once

#include "monitor/data/servertable.h"

#include <QString>

// The monitor's server table tabip.dbf in folder, opened (made when missing).
inline void openServerTable(ServerTable &table, const QString &folder)
{
    table.setFolder(folder);
    table.setFileName(QStringLiteral("tabip.dbf"));
    table.open();
}
