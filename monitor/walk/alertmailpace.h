#pragma once

#include <functional>

// The alerts' e-mail as a walk paces it: the walk writes on only when the mail of the alerts it
// wrote has settled, and drops what is waiting when it is stopped.
class AlertMailPace
{
public:
    virtual ~AlertMailPace() = default;

    // Called once for every alert's mail when it has ended (sent, failed or nothing to send),
    // always from the event loop.
    virtual void setMailSettled(std::function<void()> settled) = 0;
    // On: a mail server whose mail failed is not tried again until forgetFailedMailServers().
    virtual void setSkipFailedMailServers(bool on) = 0;
    virtual bool mailUnderWay() const = 0;
    virtual void forgetFailedMailServers() = 0;
    // Drops the mails under way and waiting: no line, no settled.
    virtual void abandonMail() = 0;
};
