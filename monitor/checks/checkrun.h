#pragma once

#include "monitor/checks/servicecheck.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <memory>

class CheckExchange;

// How one check ended, with every line it said.
struct CheckResult
{
    bool answered = false;
    qint64 elapsedMs = 0;
    QStringList lines;   // the start line, the connected line, the failure line, as they came
    QDateTime certificateExpiry;   // of the server's certificate; invalid without TLS
    QByteArray certificateFingerprint;   // its SHA-256 (32 bytes); empty without TLS
    QSslCertificate presented;   // what the server presented, also when it failed verification
    CertificateFault certificateFault = CertificateFault::None;   // the first fault, as the line tells it
    CertificateFault faultPinned = CertificateFault::None;   // what would remain with the certificate pinned
    QString localCause;   // not answered for a cause on this machine: the server is not to blame
};

// One service check under way: connects, runs the exchange its transport calls for as events
// and ends. Its
// lines come as they happen (line()), its end once (finished()), always from the event loop,
// never from inside start(). It neither writes reports nor raises alerts nor reads settings.
// Destroying it drops the check: nothing more is said.
class CheckRun : public QObject
{
    Q_OBJECT

public:
    CheckRun(const ServiceCheck &check, const CheckRequest &request, QObject *parent = nullptr);
    ~CheckRun() override;

    const ServiceCheck &check() const { return m_check; }
    // Says the start line (line() before this returns) and starts connecting.
    void start();
    bool isFinished() const { return m_finished; }
    const CheckResult &result() const { return m_result; }

signals:
    void line(const QString &text);
    void finished(const CheckResult &result);

private:
    void say(const QString &text);
    void end(bool answered);
    void takeCertificate(bool answered);   // what the exchange saw of the server's certificate
    QString judgementLine(const QString &judgement) const;

    const ServiceCheck &m_check;
    CheckRequest m_request;
    std::unique_ptr<CheckExchange> m_exchange;
    QElapsedTimer m_started;
    CheckResult m_result;
    bool m_finished = false;
};
