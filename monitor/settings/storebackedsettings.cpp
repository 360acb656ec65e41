/*
 * Passes both questions on to the store's readers at each call, holding no copy itself.
 */
#include "monitor/settings/storebackedsettings.h"

#include "common/storedvalues.h"
#include "monitor/settings/storedsnapshot.h"

WalkSnapshot StoreBackedSettings::walkSnapshot() const { return StoredSnapshot::walkSnapshot(); }

MailServerSetting StoreBackedSettings::mailServer() const { return storedMailServer(); }
