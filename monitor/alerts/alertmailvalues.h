#pragma once

#include "common/globa.h"
#include "common/mailpassword.h"
#include "monitor/alerts/smtptransfer.h"

#include <QString>
#include <QStringList>

// What every alert e-mail of a walk shares and only the settings store holds: the sender, the
// bound of one send and how the mail server is reached (its port, TLS, login). Read once per
// walk; the mail server's name is not among them, it is read at the moment of each alert.
struct AlertMailValues
{
    QString sender = QStringLiteral("sentinex@localhost");
    SecondsSetting wait{30, {}};
    int port = 25;
    SmtpTransfer::Access access;
    QString notice;   // a mistake in these settings, for the report box; empty when none

    // From the store of this program (storeKey empty) or of the given key.
    static AlertMailValues fromStore(const QString &storeKey = {})
    {
        AlertMailValues values;
        values.sender = alertSenderAddress(storeKey);
        values.wait = mailWait(storeKey);
        const MailConnectionSetting connection = mailConnection(storeKey);
        values.port = connection.port;
        using Tls = SmtpTransfer::Access::Tls;
        values.access.tls = connection.tls == u"O"   ? Tls::StartTlsOffered
                            : connection.tls == u"R" ? Tls::StartTlsRequired
                            : connection.tls == u"I" ? Tls::Implicit
                                                     : Tls::Plain;
        values.access.user = connection.user;
        QStringList notices{connection.notice};
        if (!connection.user.isEmpty() && !values.access.logsIn())
            notices << QStringLiteral("Prihlásenie k poštovému serveru (SMTPUser) sa použije len so šifrovaním "
                                      "STARTTLS povinne alebo SMTPS; e-mail ide bez prihlásenia.");
        if (values.access.logsIn()) {
            const MailPassword::Reading password = MailPassword::read(storeKey);
            values.access.password = password.password;
            notices << password.notice;
            if (password.password.isEmpty()) {
                // No login with an empty password: the mail goes without one.
                values.access.user.clear();
                if (password.notice.isEmpty())
                    notices << QStringLiteral("Pre prihlásenie k poštovému serveru (SMTPUser) nie je uložené heslo; "
                                              "e-mail ide bez prihlásenia.");
            }
        }
        notices.removeAll(QString());
        values.notice = notices.join(u' ');
        return values;
    }
};
