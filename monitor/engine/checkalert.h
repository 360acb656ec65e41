#pragma once

#include <QString>

class ReportLines;

// What follows a ping without reply: alert window, sound, external program and e-mail.
// It may add lines through the worker (to its report buffer and to the report box).
class PingAlert
{
public:
    virtual ~PingAlert() = default;
    virtual void raise(ReportLines &worker, const QString &address, const QString &errorText) = 0;
    // The echo was answered; the host name could not be looked up. Nothing follows by default.
    virtual void answered(ReportLines &, const QString &) {}
    virtual void unresolved(ReportLines &, const QString &) {}
    // After answered(): how long the echo took, and the server's own limit of a slow answer
    // (0: the one of all servers).
    virtual void echoTimed(ReportLines &, const QString &, int /*roundTripMs*/, int /*limitMs*/) {}
};
