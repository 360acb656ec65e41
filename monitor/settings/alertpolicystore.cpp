/*
 * Maps the alert policy to single text values in the settings store and back. read() parses each
 * value, puts the default in place of an unreadable number and passes the result through
 * normalized(); write() stores numbers as decimal text and switches as "1" or "0", the same forms
 * read() expects.
 */
#include "monitor/settings/alertpolicystore.h"

#include "common/settingsstore.h"

namespace {

const QString ConfirmKey = QStringLiteral("AlertConfirm");
const QString RemindKey = QStringLiteral("AlertRemind");
const QString OnePerOutageKey = QStringLiteral("AlertOnePerOutage");
const QString RecoveryKey = QStringLiteral("AlertRecovery");
const QString AcknowledgeKey = QStringLiteral("AlertAcknowledge");
const QString NotificationsKey = QStringLiteral("AlertNotifications");

int storedNumber(const QString &ident, int fallback)
{
    // An absent value reads as empty text, which toInt() refuses, so it takes the fallback like
    // any other non-number. A stored "0" is a number and is returned as it is; ranges are left to
    // normalized().
    bool whole = false;
    const int value = ReadSetting(setsSection(), ident).trimmed().toInt(&whole);
    return whole ? value : fallback;
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

}   // namespace

namespace AlertPolicyStore {

AlertPolicySettings read()
{
    const AlertPolicySettings defaults;
    // The values are matched to the members by position, so their order here must follow the
    // struct's. A switch is on for exactly "1"; anything else, a missing value included, is off.
    return AlertPolicySettings{
        storedNumber(ConfirmKey, defaults.confirm),          storedNumber(RemindKey, defaults.remindEvery),
        ReadSetting(setsSection(), OnePerOutageKey) == u"1", ReadSetting(setsSection(), RecoveryKey) == u"1",
        ReadSetting(setsSection(), AcknowledgeKey) == u"1",  ReadSetting(setsSection(), NotificationsKey) == u"1"}
        .normalized();
}

void write(const AlertPolicySettings &settings)
{
    WriteSetting(QString::number(settings.confirm), setsSection(), ConfirmKey);
    WriteSetting(QString::number(settings.remindEvery), setsSection(), RemindKey);
    WriteSetting(flag(settings.onePerOutage), setsSection(), OnePerOutageKey);
    WriteSetting(flag(settings.recovery), setsSection(), RecoveryKey);
    // Written only once turned on, so that a settings file saved at the defaults stays as it was.
    const std::pair<const QString &, bool> added[] = {{AcknowledgeKey, settings.acknowledge},
                                                      {NotificationsKey, settings.notifications}};
    for (const auto &[key, on] : added) {
        // Off with nothing stored writes nothing. Off with "1" stored must write "0", or the next
        // read() would find the switch still on.
        if (on || !ReadSetting(setsSection(), key).isEmpty())
            WriteSetting(flag(on), setsSection(), key);
    }
}

}   // namespace AlertPolicyStore
