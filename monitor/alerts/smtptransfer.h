#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// Hands one message to an SMTP server (libcurl). The exchange runs on a thread of its own and
// the whole send is bounded by waitMs. A send still under way at the bound counts as failed;
// its thread ends by itself within curl's own bound and owns everything it still touches.
namespace SmtpTransfer {

// How the connection to the mail server is made. A login goes only over TLS that is required
// (STARTTLS required, or SMTPS): never where the server could keep the connection in plain text.
struct Access
{
    enum class Tls {
        Plain,
        StartTlsOffered,
        StartTlsRequired,
        Implicit
    } tls = Tls::Plain;
    QString user;   // empty: no login
    QString password;
    QString authorities;   // a PEM file trusted beside the system's store (tests); empty: none

    bool logsIn() const { return !user.isEmpty() && (tls == Tls::StartTlsRequired || tls == Tls::Implicit); }
};

struct Outcome
{
    // Why a send failed, as far as the user can act on it.
    enum class Failure {
        None,
        Connection,
        Tls,
        Login,
        Other
    };
    bool sent = false;
    QString error;   // curl's reason when not sent
    Failure failure = Failure::None;
};

// Starts the send and returns at once; done(outcome) is called on context's thread from its
// event loop, unless context is gone by then. context lives on the calling thread. A send that
// cannot start (bad server name, no libcurl) is told the same way, never from inside this call.
void start(const QString &host, int port, const Access &access, const QString &sender, const QStringList &recipients,
           const QByteArray &message, int waitMs, QObject *context, std::function<void(Outcome)> done);

}   // namespace SmtpTransfer
