#pragma once

#include "common/settingvalues.h"
#include "monitor/alerts/smtptransfer.h"

#include <QString>
#include <QStringList>

// What every alert e-mail of a walk shares, as the settings store holds it: the sender, the
// bound of one send and how the mail server is reached (its port, TLS, login). Read once per
// walk; the mail server's name is not among them, it is read at the moment of each alert.
struct AlertMailValues
{
    QString sender = QStringLiteral("sentinex@localhost");
    SecondsSetting wait{30, {}};
    int port = 25;
    SmtpTransfer::Access access;
    QString notice;   // a mistake in these settings, for the report box; empty when none
};
