#include "echobatch.h"

#include <algorithm>

using Clock = IcmpSocket::Clock;

EchoBatch::EchoBatch(std::chrono::milliseconds pace, QObject *parent)
    : EchoBatch(*new IcmpSocket, pace, parent)
{
    m_ownSocket.reset(&m_socket);
}

EchoBatch::EchoBatch(IcmpSocket &socket, std::chrono::milliseconds pace, QObject *parent)
    : QObject(parent), m_pace(pace), m_socket(socket), m_lastSend(Clock::now() - pace)
{
    m_paceTimer.setSingleShot(true);
    m_paceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_paceTimer, &QTimer::timeout, this, &EchoBatch::sendDue);
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, &EchoBatch::expire);
    if (m_socket.descriptor() >= 0) {
        m_readable = std::make_unique<QSocketNotifier>(qintptr(m_socket.descriptor()), QSocketNotifier::Read);
        m_readable->setEnabled(false);
        connect(m_readable.get(), &QSocketNotifier::activated, this, &EchoBatch::readAnswers);
    }
}

EchoBatch::~EchoBatch() = default;

EchoBatch::Ticket EchoBatch::start(quint32 target, const QByteArray &data, int ttl, int flags, int timeoutMs, Done done)
{
    const Ticket ticket = m_nextTicket++;
    m_waiting.push_back({ticket, target, data, ttl, flags, timeoutMs, std::move(done)});
    sendDue();
    return ticket;
}

void EchoBatch::cancel(Ticket ticket)
{
    if (m_failed.remove(ticket))
        return;
    const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(),
                                      [ticket](const Request &request) { return request.ticket == ticket; });
    if (waiting != m_waiting.end()) {
        m_waiting.erase(waiting);
        return;
    }
    for (auto it = m_sent.begin(); it != m_sent.end(); ++it) {
        if (it->ticket == ticket) {
            m_sent.erase(it);
            armDeadline();
            return;
        }
    }
}

// Sends what is due at the pace and comes back for the rest.
void EchoBatch::sendDue()
{
    while (!m_waiting.empty()) {
        const Clock::time_point now = Clock::now();
        const Clock::time_point next = m_lastSend + m_pace;
        if (now < next) {
            if (!m_paceTimer.isActive())
                m_paceTimer.start(int(std::chrono::ceil<std::chrono::milliseconds>(next - now).count()));
            return;
        }
        // Paced from when it was due, not from when the timer woke us: a late wake-up would
        // otherwise stretch every gap. After an idle spell the pace starts afresh.
        m_lastSend = now - next < m_pace ? next : now;
        Request request = std::move(m_waiting.front());
        m_waiting.pop_front();
        sendOne(std::move(request));
    }
}

void EchoBatch::sendOne(Request request)
{
    Sent sent{request.ticket, {}, std::move(request.done)};
    if (const std::optional<IcmpSocket::Outcome> failed =
            m_socket.send(request.target, request.data, request.ttl, request.flags, request.timeoutMs, sent.sent)) {
        // Handed over from the event loop, as every outcome is.
        m_failed.insert(sent.ticket, {std::move(sent.done), *failed});
        QMetaObject::invokeMethod(this, [this, ticket = sent.ticket] { deliverFailed(ticket); }, Qt::QueuedConnection);
        return;
    }
    m_sent.insert(sent.sent.key.seq, std::move(sent));
    if (m_readable)
        m_readable->setEnabled(true);
    armDeadline();
}

void EchoBatch::readAnswers()
{
    const auto lookup = [this](quint16 seq) -> const IcmpSocket::Sent * {
        const auto it = m_sent.constFind(seq);
        return it == m_sent.cend() ? nullptr : &it->sent;
    };
    while (const std::optional<IcmpSocket::Answered> answered = m_socket.collectAny(lookup)) {
        const quint16 seq = answered->sent->key.seq;
        const Done done = m_sent.take(seq).done;
        done(answered->outcome);
    }
    if (m_sent.isEmpty() && m_readable)
        m_readable->setEnabled(false);
    armDeadline();
}

// Answers already queued count before the time-outs: the reader has had no turn yet.
void EchoBatch::expire()
{
    readAnswers();
    const Clock::time_point now = Clock::now();
    QList<std::pair<quint16, Ticket>> expired;
    for (auto it = m_sent.cbegin(); it != m_sent.cend(); ++it) {
        if (it->sent.deadline <= now)
            expired.append({it.key(), it->ticket});
    }
    // One at a time: a handler may cancel echoes that expired with its own.
    for (const auto &[seq, ticket] : expired) {
        const auto it = m_sent.constFind(seq);
        if (it == m_sent.cend() || it->ticket != ticket)
            continue;
        const Done done = m_sent.take(seq).done;
        done(IcmpSocket::timedOut());
    }
    armDeadline();
}

void EchoBatch::armDeadline()
{
    if (m_sent.isEmpty()) {
        m_deadline.stop();
        return;
    }
    Clock::time_point first = Clock::time_point::max();
    for (const Sent &sent : std::as_const(m_sent))
        first = std::min(first, sent.sent.deadline);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()).count();
    m_deadline.start(int(std::max<qint64>(left, 0)));
}

void EchoBatch::deliverFailed(Ticket ticket)
{
    const auto it = m_failed.constFind(ticket);
    if (it == m_failed.cend())
        return;
    const auto [done, outcome] = m_failed.take(ticket);
    done(outcome);
}
