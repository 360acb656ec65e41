#pragma once

#include "monitor/alerts/alertmailvalues.h"
#include "monitor/engine/walksnapshot.h"

#include <QString>

// What the monitor reads from the settings store and hands to the engine, each from the store
// of this program (storeKey empty) or of the given key.
namespace StoredSnapshot {

// Every value a walk needs, from one reading of the store's file.
WalkSnapshot walkSnapshot();
// The sender, the bound of a send and how the mail server is reached (its port, TLS, login).
AlertMailValues alertMail(const QString &storeKey = {});
// "KeepDays": the days of reports kept, 0 keeps all.
int keepDays();

}   // namespace StoredSnapshot
