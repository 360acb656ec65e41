#pragma once

#include "monitor/echo/icmpsocket.h"

#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

// Echoes under way on one ICMP socket, waited for by the thread's own event loop: nothing nests
// and no input is held while the answers are out. The echo component sends its single echoes
// through one of these (without pace), a walk over all servers at once hundreds.
// Requests leave in the order they were started, one every pace, so that a walk over hundreds
// of servers neither floods the link nor overruns the socket's receive queue; each then has its
// own time-out from the moment it left. Answers are matched to their request by identifier,
// sequence number and source, as for a single echo. Outcomes are always handed over from the
// event loop, never from inside start().
class EchoBatch : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(const IcmpSocket::Outcome &)>;
    using Ticket = quint64;

    // On a socket of its own.
    explicit EchoBatch(std::chrono::milliseconds pace, QObject *parent = nullptr);
    // On socket, which outlives the batch.
    EchoBatch(IcmpSocket &socket, std::chrono::milliseconds pace, QObject *parent = nullptr);
    ~EchoBatch() override;

    Ticket start(const EchoTarget &target, const QByteArray &data, int ttl, int flags, int timeoutMs, Done done);
    Ticket start(quint32 target, const QByteArray &data, int ttl, int flags, int timeoutMs, Done done)
    {
        return start(EchoTarget{target, {}}, data, ttl, flags, timeoutMs, std::move(done));
    }
    // The echo is forgotten, sent or not: its outcome is never handed over.
    void cancel(Ticket ticket);
    const IcmpSocket &socket() const { return m_socket; }
    // The ICMPv6 socket is opened at its first need: a walk over IPv4 servers never has one.
    const IcmpSocket &socket(IcmpSocket::Family family) const;
    int underWay() const { return int(m_waiting.size() + m_sent.size()); }
    // Started and not sent yet: waiting for their turn of the pace.
    int waitingToLeave() const { return int(m_waiting.size()); }

private:
    struct Request
    {
        Ticket ticket;
        EchoTarget target;
        QByteArray data;
        int ttl;
        int flags;
        int timeoutMs;
        Done done;
    };
    struct Sent
    {
        Ticket ticket;
        IcmpSocket::Sent sent;
        Done done;
    };

    void sendDue();
    void sendOne(Request request);
    IcmpSocket &socketFor(IcmpSocket::Family family) const;
    QSocketNotifier *notifierFor(IcmpSocket::Family family) const;
    void readAnswers();
    void readAnswersOf(IcmpSocket::Family family);
    void expire();
    void armDeadline();
    void deliverFailed(Ticket ticket);

    const std::chrono::milliseconds m_pace;
    std::unique_ptr<IcmpSocket> m_ownSocket;
    IcmpSocket &m_socket;
    std::unique_ptr<QSocketNotifier> m_readable;
    mutable std::unique_ptr<IcmpSocket> m_socket6;
    mutable std::unique_ptr<QSocketNotifier> m_readable6;
    QTimer m_paceTimer;
    QTimer m_deadline;
    std::deque<Request> m_waiting;   // not sent yet, in the order started
    QHash<quint32, Sent> m_sent;   // by family (the ICMPv6 socket's above 0xFFFF) and sequence number
    QHash<Ticket, std::pair<Done, IcmpSocket::Outcome>> m_failed;   // could not leave; told next turn
    IcmpSocket::Clock::time_point m_lastSend;
    Ticket m_nextTicket = 1;
};
