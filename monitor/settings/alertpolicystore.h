#pragma once

#include "monitor/alerts/alertpolicy.h"

// The alert policy's settings in the settings store (section Sets): AlertConfirm, AlertRemind,
// AlertOnePerOutage, AlertRecovery, AlertAcknowledge and AlertNotifications. Read by the page
// "Rozšírené" and by the monitor without
// a window.
namespace AlertPolicyStore {

// A value absent or out of range gives its default.
AlertPolicySettings read();
// Throws StoreError.
void write(const AlertPolicySettings &settings);

}   // namespace AlertPolicyStore
