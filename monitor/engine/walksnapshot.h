#pragma once

#include "common/settingvalues.h"
#include "monitor/alerts/alertmailvalues.h"
#include "monitor/alerts/alertpolicy.h"
#include "monitor/checks/servicecheck.h"

#include <QString>
#include <QStringList>

// The values of the settings store a walk needs, read once when it starts (the window or the
// monitor without one reads them) and passed down, so that a walk of any length reads the
// store's file once. The values of the page are not here:
// the engine asks for them when it needs them (the interval at every minute, the alert
// settings at the moment of an alert).
struct WalkSnapshot
{
    SecondsSetting netWait{10, {}};   // "NetWaitSec": the connect, each reply, the close
    SecondsSetting netCheck{40, {}};   // "NetCheckSec": a service check as a whole
    QString heloName = QStringLiteral("localhost");   // "HeloName"
    AlertMailValues mail;
    AlertPolicySettings policy;
    int keepDays = 0;   // "KeepDays": 0 keeps every day
    bool allAtOnce = false;   // "ConcurrentWalk"
    DaysListSetting certWarn{{21, 14, 7}, {}};   // "CertWarnDays"
    QString alertmanagerUrl;   // "AlertmanagerUrl": empty, no Alertmanager
    QString monitorName;   // "MonitorName": the label of this monitor's alerts there
    SlowEchoSetting slowEcho;   // "SlowEchoMs", "SlowEchoWalks"
    bool ipv6 = false;   // "Ipv6"

    // What every service check of the walk is given.
    CheckRequest checkBounds() const;
    // Mistakes in the values, in words for the report box.
    QStringList notices() const;
};
