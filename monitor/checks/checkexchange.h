#pragma once

#include "monitor/checks/certificatefault.h"
#include "monitor/checks/serviceconnection.h"

#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

struct CheckRequest;
struct ServiceCheck;

// What a check says to its service, run as events over the transport the check declares. Every
// wait is bounded twice: by its own bound (waitEach: the connect, a handshake, a reply, the
// close), and by one bound for the whole exchange, so a slow server gets the full bound at
// every step while a peer that answers drop by drop still cannot hold it longer than the whole.
// What a CheckRun needs of it is here; how the bytes go is each kind's own.
class CheckExchange : public QObject
{
    Q_OBJECT

public:
    CheckExchange(std::chrono::milliseconds waitEach, std::chrono::milliseconds wholeExchange,
                  QObject *parent = nullptr);
    ~CheckExchange() override;   // drops the connection; nothing is reported after it

    // Before start(): TLS as the request says (its mode, name, trust). Without it: plain.
    void setTls(const CheckRequest &request);
    // Starts and returns at once; the end comes as finished(). The whole bound starts here.
    virtual void start(const QString &host, quint16 port) = 0;

    // Why it failed, empty when it was answered.
    QString failure() const { return m_failure; }
    // The check's own words on an answer it judged wrong; empty when it judged none so.
    QString judgement() const { return m_judgement; }

    CertificateFault certificateFault() const { return m_connection.certificateFault(); }
    CertificateFault faultPinned() const { return m_connection.faultPinned(); }
    const std::optional<QSslCertificate> &peerCertificate() const { return m_connection.peerCertificate(); }
    const QSslCertificate &presentedCertificate() const { return m_connection.presentedCertificate(); }

    // The exchange the check's transport calls for, TLS set as the request says.
    static std::unique_ptr<CheckExchange> madeFor(const ServiceCheck &check, const CheckRequest &request);

signals:
    // The service counts as connected (once).
    void connected();
    // Once, from an event of the connection or a timer, never from inside start().
    void finished(bool answered);

protected:
    ServiceConnection &connection() { return m_connection; }
    std::chrono::milliseconds waitEach() const { return m_waitEach; }
    bool isOver() const { return m_over; }
    void startWhole();
    void armWait();   // a wait of its own bound begins
    void armWait(std::chrono::milliseconds bound);
    void stopWait();
    void succeed();
    void fail(const QString &why);
    void failJudged(const QString &judgement);   // the check said why; failure() says the same
    // A wait ran out (its own or the whole's).
    virtual void timedOut() = 0;

private:
    std::chrono::milliseconds m_waitEach;
    std::chrono::milliseconds m_wholeExchange;
    ServiceConnection m_connection;
    QTimer m_waitTimer;
    QTimer m_wholeTimer;
    bool m_over = false;
    QString m_failure;
    QString m_judgement;
};
