/*
 * Keeps two on/off settings as "1" or "0" text; anything but "1" after trimming, such as a missing
 * key or "true", reads as off.
 */
#include "monitor/engine/walksettings.h"

#include "common/globa.h"

namespace {

const QString ConcurrentWalkKey = QStringLiteral("ConcurrentWalk");
const QString Ipv6Key = QStringLiteral("Ipv6");

} // namespace

bool ConcurrentWalkSetting()
{
    return ReadSetting(SetsSection(), ConcurrentWalkKey).trimmed() == u"1";
}

void WriteConcurrentWalkSetting(bool on)
{
    WriteSetting(on ? QStringLiteral("1") : QStringLiteral("0"), SetsSection(), ConcurrentWalkKey);
}

bool Ipv6Setting()
{
    return ReadSetting(SetsSection(), Ipv6Key).trimmed() == u"1";
}

// Off and never on: the store stays as it was, without the key.
void WriteIpv6Setting(bool on)
{
    // A key that already holds "1" is not empty, so switching off still writes "0".
    if (!on && ReadSetting(SetsSection(), Ipv6Key).isEmpty())
        return;
    WriteSetting(on ? QStringLiteral("1") : QStringLiteral("0"), SetsSection(), Ipv6Key);
}
