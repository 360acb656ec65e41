#pragma once

#include "globa.h"

#include <QString>

// What every alert e-mail of a walk shares and only the settings store holds: the sender and
// the bound of one send. Read once per walk; the mail server is not among them, it is read
// at the moment of each alert.
struct AlertMailValues
{
    QString sender = QStringLiteral("sentinex@localhost");
    SecondsSetting wait{30, {}};

    // From the store of this program (storeKey empty) or of the given key.
    static AlertMailValues fromStore(const QString &storeKey = {})
    {
        return {AlertSenderAddress(storeKey), MailWait(storeKey)};
    }
};
