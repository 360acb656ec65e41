/*
 * Holds two on/off walk options as the texts "1" and "0", and every call of a reader asks
 * ReadSetting() again.
 */
#include "monitor/settings/walksettings.h"

#include "common/settingsstore.h"

namespace {

const QString ConcurrentWalkKey = QStringLiteral("ConcurrentWalk");
const QString Ipv6Key = QStringLiteral("Ipv6");

}   // namespace

bool concurrentWalkSetting()
{
    // Blanks around the value are dropped first, so " 1 " is on, while "01" or "true" is off.
    return ReadSetting(setsSection(), ConcurrentWalkKey).trimmed() == u"1";
}

void writeConcurrentWalkSetting(bool on)
{
    WriteSetting(on ? QStringLiteral("1") : QStringLiteral("0"), setsSection(), ConcurrentWalkKey);
}

bool ipv6Setting()
{
    return ReadSetting(setsSection(), Ipv6Key).trimmed() == u"1";
}

// Off and never on: the store stays as it was, without the key.
void writeIpv6Setting(bool on)
{
    if (!on && ReadSetting(setsSection(), Ipv6Key).isEmpty())
        return;
    WriteSetting(on ? QStringLiteral("1") : QStringLiteral("0"), setsSection(), Ipv6Key);
}
