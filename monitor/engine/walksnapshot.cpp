/*
 * Turns the settings held in the snapshot into check bounds and a list of notices. Host, port and
 * login are not filled in here.
 */
#include "monitor/engine/walksnapshot.h"

#include "monitor/checks/smtpidentity.h"

#include <chrono>

CheckRequest WalkSnapshot::checkBounds() const
{
    CheckRequest bounds;
    bounds.heloName = ipv6 ? SmtpIdentity::literal(heloName) : heloName;
    bounds.waitEach = std::chrono::seconds(netWait.seconds);
    bounds.whole = std::chrono::seconds(netCheck.seconds);
    return bounds;
}

QStringList WalkSnapshot::notices() const
{
    QStringList told;
    // Fixed order; settings without a notice add no empty line.
    for (const QString &notice : {netWait.notice, netCheck.notice, certWarn.notice, slowEcho.notice}) {
        if (!notice.isEmpty())
            told << notice;
    }
    return told;
}
