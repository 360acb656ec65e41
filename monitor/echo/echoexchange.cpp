/*
 * Runs a single echo on a borrowed socket, with m_done marking that one is under way. start()
 * sends the request and arms a timer and the socket notifier, which both lead to look().
 */
#include "echoexchange.h"

#include <chrono>

EchoExchange::EchoExchange(IcmpSocket &socket, QObject *parent)
    : QObject(parent), m_socket(socket)
{
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, &EchoExchange::look);
    if (m_socket.descriptor() >= 0) {
        m_readable = std::make_unique<QSocketNotifier>(qintptr(m_socket.descriptor()), QSocketNotifier::Read);
        m_readable->setEnabled(false);
        connect(m_readable.get(), &QSocketNotifier::activated, this, &EchoExchange::look);
    }
}

// An echo still under way is dropped without its handler being called.
void EchoExchange::start(quint32 target, const QByteArray &data, int ttl, int flags, int timeoutMs, Done done)
{
    cancel();
    m_done = std::move(done);
    m_failed = m_socket.send(target, data, ttl, flags, timeoutMs, m_sent);
    if (m_failed) {
        // A zero timer brings look() from the event loop, not from inside start().
        m_deadline.start(0);
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_sent.deadline - IcmpSocket::Clock::now());
    m_deadline.start(int(std::max<qint64>(left.count(), 0)));
    m_readable->setEnabled(true);
}

void EchoExchange::cancel()
{
    m_done = nullptr;
    m_failed.reset();
    m_deadline.stop();
    if (m_readable)
        m_readable->setEnabled(false);
}

void EchoExchange::look()
{
    if (!m_done)
        return;
    if (m_failed) {
        deliver(*m_failed);
        return;
    }
    if (const std::optional<IcmpSocket::Outcome> outcome = m_socket.collect(m_sent)) {
        deliver(*outcome);
    } else if (!m_deadline.isActive()) {
        // The timer has run out but collect() has no outcome yet, so it is asked again a
        // millisecond later. While the timer still runs, nothing is done: the socket merely had
        // something that did not settle this echo.
        m_deadline.start(1);   // woken a hair before the deadline
    }
}

void EchoExchange::deliver(const IcmpSocket::Outcome &outcome)
{
    const Done done = std::exchange(m_done, nullptr);
    cancel();
    done(outcome);
}
