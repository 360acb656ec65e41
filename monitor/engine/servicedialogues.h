#pragma once

#include "lineexchange.h"

#include <QString>

// What each service check says to its server and which replies let it go on. The connection
// is closed after the last step; HTTP has none: connect and close, no request.
namespace ServiceDialogues {

Dialogue http();
Dialogue ftp(const QString &user, const QString &password);   // logs in, binary type, system; no QUIT
Dialogue smtp(const QString &heloName);                       // connected once HELO is accepted
Dialogue pop(const QString &user, const QString &password);   // "Quit" not waited for

} // namespace ServiceDialogues
