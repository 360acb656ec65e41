/*
 * Gathers the stored settings a walk needs into one value, so the walk works from a fixed set.
 * Most parts come straight from their own readers; alertMail() also decides whether the mail
 * server login can be used, and collects the reasons against it into one notice.
 */
#include "monitor/settings/storedsnapshot.h"

#include "common/mailpassword.h"
#include "common/settingsstore.h"
#include "common/storedvalues.h"
#include "monitor/reports/reportretention.h"
#include "monitor/settings/alertpolicystore.h"
#include "monitor/settings/walksettings.h"

#include <QStringList>

namespace StoredSnapshot {

WalkSnapshot walkSnapshot()
{
    // Lives until the return, so it spans the reads in the list below. That list is matched to
    // WalkSnapshot by position, so its order must follow the struct's.
    const SettingsStore::OneReading once;
    return {networkWait(),
            networkCheck(),
            heloIdentity(),
            alertMail(),
            AlertPolicyStore::read(),
            keepDays(),
            concurrentWalkSetting(),
            certificateWarnDays(),
            alertmanagerUrl(),
            monitorName(),
            slowEchoLimit(),
            ipv6Setting()};
}

AlertMailValues alertMail(const QString &storeKey)
{
    AlertMailValues values;
    values.sender = alertSenderAddress(storeKey);
    values.wait = mailWait(storeKey);
    const MailConnectionSetting connection = mailConnection(storeKey);
    values.port = connection.port;
    using Tls = SmtpTransfer::Access::Tls;
    // Any other text, an empty one included, means no encryption.
    values.access.tls = connection.tls == u"O" ? Tls::StartTlsOffered
        : connection.tls == u"R"               ? Tls::StartTlsRequired
        : connection.tls == u"I"               ? Tls::Implicit
                                               : Tls::Plain;
    values.access.user = connection.user;
    QStringList notices{connection.notice};
    if (!connection.user.isEmpty() && !values.access.logsIn())
        notices << QStringLiteral("Prihlásenie k poštovému serveru (SMTPUser) sa použije len so šifrovaním "
                                  "STARTTLS povinne alebo SMTPS; e-mail ide bez prihlásenia.");
    // The password is read just when the login will be used, so problems with a stored password
    // raise no notice on a connection that does not log in.
    if (values.access.logsIn()) {
        const MailPassword::Reading password = MailPassword::read(storeKey);
        values.access.password = password.password;
        notices << password.notice;
        if (password.password.isEmpty()) {
            // No login with an empty password: the mail goes without one.
            values.access.user.clear();
            // When the reader has already said why there is no password, this more general
            // sentence is left out.
            if (password.notice.isEmpty())
                notices << QStringLiteral("Pre prihlásenie k poštovému serveru (SMTPUser) nie je uložené heslo; "
                                          "e-mail ide bez prihlásenia.");
        }
    }
    // Parts without a problem add empty texts; left in, they would put stray spaces into the
    // joined notice. With no problems at all the notice ends up empty.
    notices.removeAll(QString());
    values.notice = notices.join(u' ');
    return values;
}

int keepDays()
{
    return ReportRetention::keepDaysFromStore(ReadSetting(setsSection(), QStringLiteral("KeepDays")));
}

}   // namespace StoredSnapshot
