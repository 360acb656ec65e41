#pragma once

#include "monitor/checks/certificatefault.h"
#include "monitor/checks/connectattempt.h"
#include "monitor/checks/servicelookup.h"

#include <QByteArray>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

#include <memory>
#include <optional>

class QSslSocket;
class QTcpSocket;
struct CheckRequest;

// The one TCP connection of a check, up to where its talk begins: the host's address, one
// connection attempt (never repeated), and TLS when asked for, from the start (implicit) or
// when the talk says (switched to); the certificate is verified against the system's store and
// the name, or pinned. What is said over it is the exchange's. It waits for nothing itself: the
// exchange that owns it bounds each of its stages.
class ServiceConnection : public QObject
{
    Q_OBJECT

public:
    // Qt's own buffer stops taking from the kernel at this size until the exchange reads.
    static constexpr qint64 SocketBufferBytes = 16 * 1024;

    enum class Stage {
        Idle,
        Connecting,
        Securing,
        Open,
        Closed
    };

    explicit ServiceConnection(QObject *parent = nullptr);
    ~ServiceConnection() override;   // drops the connection; nothing is said after it

    // Before open(): TLS as the request says (its mode, name, trust). Without it: plain.
    void setTls(const CheckRequest &request);
    // Looks the host up and connects; the outcome comes from the event loop.
    void open(const QString &host, quint16 port);
    // Switches the open connection to TLS; false when TLS was not asked for.
    bool startTls();
    // Drops the connection at once and says nothing more.
    void abort();

    Stage stage() const { return m_stage; }
    // What the connection was waiting for, as the failure once its wait ran out.
    QString overdueText() const;
    QTcpSocket &socket() const { return *m_socket; }

    // What was wrong with the certificate when that was the failure.
    CertificateFault certificateFault() const { return m_certificateFault; }
    // The fault that would remain with the presented certificate pinned.
    CertificateFault faultPinned() const { return m_faultPinned; }
    // The server's certificate once a handshake succeeded; none before (nor a TLS library loaded).
    const std::optional<QSslCertificate> &peerCertificate() const { return m_certificate; }
    // What the server presented, verified or not (null when it presented nothing).
    const QSslCertificate &presentedCertificate() const { return m_presented; }

signals:
    // A handshake begins: one more wait of its own.
    void securing();
    // The connection stands, secured when TLS was asked for from the start.
    void established();
    // A switch to TLS asked for by startTls() succeeded.
    void secured();
    void readable();
    // The open connection was closed or reset by the peer.
    void dropped();
    // The look-up, the connection or a handshake failed; the connection is closed.
    void failed(const QString &reason);

private:
    void useSocket(std::unique_ptr<QTcpSocket> socket);
    void onFound(const QHostAddress &address);
    void onAttemptConnected();
    void onSslErrors(const QList<QSslError> &errors);
    void onEncrypted();
    void onSocketEnded();
    void failWith(const QString &reason);

    ServiceLookup m_lookup;
    ConnectAttempt m_attempt;
    std::unique_ptr<QTcpSocket> m_socket;
    QSslSocket *m_tls = nullptr;   // the same socket when TLS was asked for
    quint16 m_port = 0;
    Stage m_stage = Stage::Idle;
    bool m_implicitTls = false;
    bool m_establishedSaid = false;
    QByteArray m_trusted;   // the pinned certificate's SHA-256
    CertificateFault m_certificateFault = CertificateFault::None;
    CertificateFault m_faultPinned = CertificateFault::None;
    std::optional<QSslCertificate> m_certificate;
    QSslCertificate m_presented;
};
