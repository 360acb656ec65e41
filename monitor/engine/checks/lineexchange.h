#pragma once

#include "certificatefault.h"
#include "connectattempt.h"
#include "dialogue.h"
#include "servicecheck.h"

#include <QByteArray>
#include <QHostInfo>
#include <QObject>
#include <QString>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

// One connection that runs a dialogue of commands and replies as events and closes: a step
// is sent, its reply read by the step's reader, the next one sent; after the last step the
// connection is closed.
// Every wait is bounded twice: by its own bound (the connect, one reply line, the close), and
// by one bound for the whole exchange, so a slow server gets the full bound at every step
// while a peer that answers drop by drop still cannot hold the exchange longer than the whole.
//
// Replies may arrive split over many packets or several in one; a line is at most
// MaxLineBytes long, so a peer that never ends its line costs no more memory than that.
// One connection per exchange: a connection refused or reset while it opens is the failure,
// never tried again (a host name goes to the first IPv4 address its look-up gives, if any).
// With TLS the handshake is one more bounded wait, at the start (implicit) or where a step
// says; the certificate is verified against the system's store and the name, or pinned.
class LineExchange : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxLineBytes = 4096;

    LineExchange(std::chrono::milliseconds waitEach, std::chrono::milliseconds wholeExchange, QObject *parent = nullptr);
    ~LineExchange() override;   // drops the connection; nothing is reported after it

    // Connects and returns at once; the end comes as finished(). The whole bound starts here.
    void start(const QString &host, quint16 port, const Dialogue &dialogue);
    // Before start(): TLS as the request says (its mode, name, trust). Without it: plain.
    void setTls(const CheckRequest &request);
    // Why it failed, empty when it was answered.
    QString failure() const { return m_failure; }
    // What was wrong with the certificate when that was the failure.
    CertificateFault certificateFault() const { return m_certificateFault; }
    // The fault that would remain with the presented certificate pinned.
    CertificateFault faultPinned() const { return m_faultPinned; }
    // The server's certificate once a handshake succeeded; none before (nor a TLS library loaded).
    const std::optional<QSslCertificate> &peerCertificate() const { return m_certificate; }
    // What the server presented, verified or not (null when it presented nothing).
    const QSslCertificate &presentedCertificate() const { return m_presented; }

signals:
    // The TCP connection stands, before the first step.
    void connected();
    // A step that marksConnected was accepted.
    void dialogueConnected();
    // Once, from an event of the connection or a timer, never from inside start().
    void finished(bool answered);

private slots:
    void lookedUp(const QHostInfo &info);

private:
    enum class State { Idle, Connecting, Securing, Talking, Closing, Finished };

    void useSocket(std::unique_ptr<QTcpSocket> socket);
    void abortLookup();
    void onAttemptConnected();
    void onConnected();
    void startTls();
    void onSslErrors(const QList<QSslError> &errors);
    void onEncrypted();
    void onReadable();
    void onDisconnected();
    void onTimeout();
    void takeLines();
    bool takeLine(QByteArray &line);
    void readLine(const QByteArray &line);
    void stepPassed(int code);
    void goOtherwise(const QString &why, bool offerMissing = false);
    void sendStep();
    void closeConnection();
    void armStep();
    void succeed();
    void fail(const QString &why);

    std::chrono::milliseconds m_waitEach;
    std::chrono::milliseconds m_wholeExchange;
    ConnectAttempt m_attempt;
    std::unique_ptr<QTcpSocket> m_socket;
    QSslSocket *m_tls = nullptr;   // the same socket when TLS was asked for
    QTimer m_stepTimer;
    QTimer m_wholeTimer;
    quint16 m_port = 0;
    int m_lookup = -1;           // the host name's look-up under way
    Dialogue m_dialogue;
    qsizetype m_step = 0;
    State m_state = State::Idle;
    QByteArray m_pending;        // received, not yet taken; never holds a whole line when read into
    QByteArray m_replyState;     // the reader's own, for the reply awaited
    bool m_offered = false;      // a line of the reply awaited offered what the step looks for
    QString m_failure;
    bool m_implicitTls = false;
    QString m_peerName;          // the name the certificate must bear
    QByteArray m_trusted;        // the pinned certificate's SHA-256
    CertificateFault m_certificateFault = CertificateFault::None;
    CertificateFault m_faultPinned = CertificateFault::None;
    std::optional<QSslCertificate> m_certificate;
    QSslCertificate m_presented;
};
