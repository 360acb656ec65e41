#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Hands one message to an SMTP server (libcurl). The exchange runs on a thread of its own;
// the calling thread waits with its windows alive and its input held, and the whole send is
// bounded by waitMs. A send still under way at the bound counts as failed; its thread ends
// by itself within curl's own bound and owns everything it still touches.
namespace SmtpTransfer {

struct Outcome
{
    bool sent = false;
    bool abandoned = false;   // the program began to end meanwhile: no outcome at all
    QString error;            // curl's reason when not sent
};

Outcome send(const QString &host, int port, const QString &sender, const QStringList &recipients,
             const QByteArray &message, int waitMs);

} // namespace SmtpTransfer
