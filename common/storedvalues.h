#pragma once

#include "common/settingvalues.h"

#include <QList>
#include <QString>

// Settings in section "Sets" with built-in defaults, read from the store of this program
// (keyName empty) or of the given key. Idents are listed in README.md under "Settings".
QString anonymousLoginPassword(const QString &keyName = QString());   // "AnonFtpPassword", default "sentinex@localhost"
QString alertSenderAddress(const QString &keyName = QString());   // "MailFrom", default "sentinex@localhost"
QString heloIdentity(const QString &keyName = QString());   // "HeloName", default "localhost"
int networkWaitSeconds(const QString &keyName = QString());   // "NetWaitSec", default 10
int networkCheckSeconds(const QString &keyName = QString());   // "NetCheckSec", default 4 x NetWaitSec
int mailWaitSeconds(const QString &keyName = QString());   // "MailWaitSec", default 30
QString supportAddress(const QString &keyName = QString());   // "SupportMail", default empty
QString authorName(const QString &keyName = QString());   // "Author", default empty

SecondsSetting networkWait(const QString &keyName = QString());   // "NetWaitSec", 1 to 600
SecondsSetting networkCheck(const QString &keyName = QString());   // "NetCheckSec", 1 to 3600
SecondsSetting mailWait(const QString &keyName = QString());   // "MailWaitSec", 1 to 3600

MailServerSetting storedMailServer(const QString &keyName = QString());
// The same from the stored text.
MailServerSetting mailServerFrom(const QString &stored);

DaysListSetting certificateWarnDays(const QString &keyName = QString());
// Such a list as typed: the days largest first, or none and a notice that says why.
DaysListSetting daysList(const QString &text);
QString daysListText(const QList<int> &days);   // "21, 14, 7"

MailConnectionSetting mailConnection(const QString &keyName = QString());

SlowEchoSetting slowEchoLimit(const QString &keyName = QString());

QString alertmanagerUrl(const QString &keyName = QString());   // "AlertmanagerUrl", default empty: no Alertmanager
QString monitorName(const QString &keyName = QString());   // "MonitorName", default the host name

int metricsPort(const QString &keyName = QString());   // "MetricsPort", default 0: no metrics endpoint
QString metricsAddress(const QString &keyName = QString());   // "MetricsAddress", default "127.0.0.1"
