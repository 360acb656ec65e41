#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class ReportLines;

// What follows a failed service check: alert window, sound, external program and e-mail.
// It may add lines through the ping worker (to its report buffer and to the report box).
class ServiceAlert
{
public:
    virtual ~ServiceAlert() = default;
    // host: the address that was checked; service: "HTTP", "FTP", "SMTP" or "POP".
    virtual void RaiseServiceAlert(ReportLines &worker, const QString &host, const QString &service) = 0;
    // The service answered. Nothing follows by default.
    virtual void ServiceAnswered(ReportLines &, const QString &, const QString &) {}
    // The service answered over TLS with this certificate (its SHA-256) and expiry. Nothing
    // follows by default.
    virtual void CertificateSeen(ReportLines &, const QString &, const QString &, const QByteArray &, const QDateTime &) {}
};
