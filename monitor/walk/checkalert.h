#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class ReportLines;

// What follows the outcome of a server's check: alert window, sound, external program and
// e-mail. It may add lines through the worker (to its report buffer and to the report box).
class CheckAlert
{
public:
    virtual ~CheckAlert() = default;

    // A ping without reply.
    virtual void raise(ReportLines &worker, const QString &address, const QString &errorText) = 0;
    // The echo was answered; the host name could not be looked up. Nothing follows by default.
    virtual void answered(ReportLines &, const QString &) {}
    virtual void unresolved(ReportLines &, const QString &) {}
    // After answered(): how long the echo took, and the server's own limit of a slow answer
    // (0: the one of all servers).
    virtual void echoTimed(ReportLines &, const QString &, int /*roundTripMs*/, int /*limitMs*/) {}

    // A failed service check. host: the address that was checked; service: the check's alert
    // name.
    virtual void RaiseServiceAlert(ReportLines &worker, const QString &host, const QString &service) = 0;
    // The service answered. Nothing follows by default.
    virtual void serviceAnswered(ReportLines &, const QString &, const QString &) {}
    // The service answered over TLS with this certificate (its SHA-256) and expiry. Nothing
    // follows by default.
    virtual void certificateSeen(ReportLines &, const QString &, const QString &, const QByteArray &, const QDateTime &)
    {}
};
