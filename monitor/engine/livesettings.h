#pragma once

#include "monitor/alerts/channelsettings.h"
#include "monitor/engine/walksnapshot.h"

#include <QString>
#include <QStringList>

// The live settings of the monitor: what the settings page shows right now, saved or not, and
// the store's values for a walk. The engine reads no store: the window and the monitor without
// one implement this.
class LiveSettings : public ChannelSettings
{
public:
    // The walk's interval in minutes, as typed.
    virtual QString intervalText() const = 0;
    // The folder the day folders of the reports go in, as typed.
    virtual QString reportRootText() const = 0;
    // The store's values for a walk, read once when it starts.
    virtual WalkSnapshot walkSnapshot() const = 0;
};
