#include "walksettings.h"

#include "globa.h"

namespace {

const QString ConcurrentWalkKey = QStringLiteral("ConcurrentWalk");

} // namespace

bool ConcurrentWalkSetting()
{
    return ReadSetting(SetsSection(), ConcurrentWalkKey).trimmed() == u"1";
}

void WriteConcurrentWalkSetting(bool on)
{
    WriteSetting(on ? QStringLiteral("1") : QStringLiteral("0"), SetsSection(), ConcurrentWalkKey);
}
