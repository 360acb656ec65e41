#pragma once

#include <QString>

// A folder only this user may use: for what must not be reachable by others, such as the
// monitor's local socket when it cannot lie beside the table.
namespace PrivateFolder {

// Makes the folder (mode 0700, its parents as needed) when it is missing, then checks that it
// is a real folder, not a link, owned by this user, with no access for anyone else. Empty when
// it is; otherwise what is wrong with it, in Slovak.
QString make(const QString &folder);

}   // namespace PrivateFolder
