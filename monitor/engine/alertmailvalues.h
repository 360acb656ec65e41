#pragma once

#include "globa.h"

#include <QString>

// What an alert e-mail takes from the store, read once per walk.
struct AlertMailValues
{
    QString sender = QStringLiteral("sentinex@localhost");   // "MailFrom"
    SecondsSetting wait{30, {}};                             // "MailWaitSec"

    static AlertMailValues fromStore(const QString &storeKey = QString())
    {
        return {AlertSenderAddress(storeKey), MailWait(storeKey)};
    }
};
