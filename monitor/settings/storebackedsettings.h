#pragma once

#include "monitor/engine/livesettings.h"

// Live settings whose walk values and mail server are the settings store's as saved: the
// window's and those of the monitor without one.
class StoreBackedSettings : public LiveSettings
{
public:
    WalkSnapshot walkSnapshot() const override;
    // "SMTPMeno" as saved, read at each call.
    MailServerSetting mailServer() const override;
};
