/*
 * Keeps the alert policy as one text value per key in the settings section: numbers in decimal,
 * switches as "1" or "0". read() turns whatever is stored into a normalized policy, and write()
 * puts the values out as given, so bounds are applied on reading.
 */
#include "monitor/engine/alertpolicystore.h"

#include "common/globa.h"

namespace {

const QString ConfirmKey = QStringLiteral("AlertConfirm");
const QString RemindKey = QStringLiteral("AlertRemind");
const QString OnePerOutageKey = QStringLiteral("AlertOnePerOutage");
const QString RecoveryKey = QStringLiteral("AlertRecovery");
const QString AcknowledgeKey = QStringLiteral("AlertAcknowledge");
const QString NotificationsKey = QStringLiteral("AlertNotifications");

// The whole trimmed text must be an int: " 5 " gives 5, while "5 min", an empty value or one too
// large for an int gives the fallback.
int storedNumber(const QString &ident, int fallback)
{
    bool whole = false;
    const int value = ReadSetting(SetsSection(), ident).trimmed().toInt(&whole);
    return whole ? value : fallback;
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

namespace AlertPolicyStore {

AlertPolicySettings read()
{
    const AlertPolicySettings defaults;
    // A switch is on only when its text is exactly "1"; a missing key therefore reads as off,
    // whatever the defaults say.
    return AlertPolicySettings{storedNumber(ConfirmKey, defaults.confirm), storedNumber(RemindKey, defaults.remindEvery),
                               ReadSetting(SetsSection(), OnePerOutageKey) == u"1",
                               ReadSetting(SetsSection(), RecoveryKey) == u"1",
                               ReadSetting(SetsSection(), AcknowledgeKey) == u"1",
                               ReadSetting(SetsSection(), NotificationsKey) == u"1"}
        .normalized();
}

void write(const AlertPolicySettings &settings)
{
    WriteSetting(QString::number(settings.confirm), SetsSection(), ConfirmKey);
    WriteSetting(QString::number(settings.remindEvery), SetsSection(), RemindKey);
    WriteSetting(flag(settings.onePerOutage), SetsSection(), OnePerOutageKey);
    WriteSetting(flag(settings.recovery), SetsSection(), RecoveryKey);
    // Written only once turned on, so that a settings file saved at the defaults stays as it was.
    const std::pair<const QString &, bool> added[] = {{AcknowledgeKey, settings.acknowledge},
                                                      {NotificationsKey, settings.notifications}};
    for (const auto &[key, on] : added) {
        // A key that already holds text is overwritten even when off, or a stored "1" would be
        // read back as on.
        if (on || !ReadSetting(SetsSection(), key).isEmpty())
            WriteSetting(flag(on), SetsSection(), key);
    }
}

} // namespace AlertPolicyStore
