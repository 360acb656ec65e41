#pragma once

#include "walksnapshot.h"

#include <QString>
#include <QStringList>

// The live settings of the monitor: what the settings page shows right now, saved or not.
// The engine reads them through this interface; the settings page implements it.
class LiveSettings
{
public:
    virtual ~LiveSettings() = default;

    virtual QString intervalText() const = 0;     // text of `Spin`, as typed
    virtual bool warningWindows() const = 0;      // `VO`
    virtual QString externalProgram() const = 0;  // `Edit4`
    virtual QStringList recipients() const = 0;   // lines of `ListBox1`
    virtual QString reportRootText() const = 0;   // text of `DE`
    // The store's values for a walk, read once when it starts.
    virtual WalkSnapshot walkSnapshot() const { return WalkSnapshot::fromStore(); }
};
