#pragma once

#include "icmpsocket.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// One echo at a time, waited for by the thread's own event loop: nothing nests and no input is
// held while the answer is out. The outcome is always handed over from the event loop, never
// from inside start().
class EchoExchange : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(const IcmpSocket::Outcome &)>;

    explicit EchoExchange(IcmpSocket &socket, QObject *parent = nullptr);

    void start(quint32 target, const QByteArray &data, int ttl, int flags, int timeoutMs, Done done);
    // The echo under way is forgotten: its outcome is never handed over.
    void cancel();
    bool pending() const { return bool(m_done); }

private:
    void look();
    void deliver(const IcmpSocket::Outcome &outcome);

    IcmpSocket &m_socket;
    std::unique_ptr<QSocketNotifier> m_readable;
    QTimer m_deadline;
    IcmpSocket::Sent m_sent;
    std::optional<IcmpSocket::Outcome> m_failed;   // the request never left
    Done m_done;
};
