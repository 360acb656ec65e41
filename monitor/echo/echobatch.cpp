/*
 * Sends echo requests at a set pace and hands each outcome to the handler given with the request.
 * start() queues a request and sendDue() sends what is due; the entry then stays in m_sent until
 * an answer, a time-out or cancel() takes it out, while a request that could not be sent waits in
 * m_failed for a later turn of the event loop. One timer keeps the pace, another runs for the
 * earliest deadline, and the socket notifiers report answers. Handlers may start or cancel echoes,
 * so an entry is removed before its handler is called.
 */
#include "monitor/echo/echobatch.h"

#include <algorithm>

using Clock = IcmpSocket::Clock;
using Family = IcmpSocket::Family;

namespace {

// The two sockets may use the same sequence number at once, so IPv6 gets the range above 0xFFFF:
// sequence 7 is slot 7 for IPv4 and slot 0x10007 for IPv6.
quint32 slotOf(Family family, quint16 seq)
{
    return (family == Family::V6 ? 0x10000u : 0u) | seq;
}

Family familyOf(const EchoTarget &target)
{
    return target.isV6() ? Family::V6 : Family::V4;
}

}   // namespace

// The new socket is passed on by reference and owned only once the other constructor is done.
// m_ownSocket is declared ahead of the notifiers, so they are destroyed before the socket they
// watch.
EchoBatch::EchoBatch(std::chrono::milliseconds pace, QObject *parent) : EchoBatch(*new IcmpSocket, pace, parent)
{
    m_ownSocket.reset(&m_socket);
}

// m_lastSend begins one pace in the past, so the first request is due at once.
EchoBatch::EchoBatch(IcmpSocket &socket, std::chrono::milliseconds pace, QObject *parent)
    : QObject(parent)
    , m_pace(pace)
    , m_socket(socket)
    , m_lastSend(Clock::now() - pace)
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

// An IPv6 socket without a descriptor is kept all the same: it gets no notifier, and later calls
// do not try to open another.
IcmpSocket &EchoBatch::socketFor(Family family) const
{
    if (family == Family::V4)
        return m_socket;
    if (!m_socket6) {
        m_socket6 = std::make_unique<IcmpSocket>(Family::V6);
        if (m_socket6->descriptor() >= 0) {
            m_readable6 = std::make_unique<QSocketNotifier>(qintptr(m_socket6->descriptor()), QSocketNotifier::Read);
            m_readable6->setEnabled(false);
            connect(m_readable6.get(), &QSocketNotifier::activated, this, &EchoBatch::readAnswers);
        }
    }
    return *m_socket6;
}

const IcmpSocket &EchoBatch::socket(Family family) const
{
    return socketFor(family);
}

// Null when the socket has no descriptor and, for IPv6, until socketFor() has made the notifier.
QSocketNotifier *EchoBatch::notifierFor(Family family) const
{
    return family == Family::V4 ? m_readable.get() : m_readable6.get();
}

EchoBatch::Ticket EchoBatch::start(const EchoTarget &target, const QByteArray &data, int ttl, int flags, int timeoutMs,
                                   Done done)
{
    const Ticket ticket = m_nextTicket++;
    m_waiting.push_back({ticket, target, data, ttl, flags, timeoutMs, std::move(done)});
    sendDue();
    return ticket;
}

void EchoBatch::cancel(Ticket ticket)
{
    // The deliverFailed() already queued still runs, but finds no entry and does nothing.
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
            // The echo removed may have held the earliest deadline.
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
        // With a pace of 10 ms and the last send booked at 100, the next is due at 110. A wake-up
        // at 113 books 110, so the one after is due at 120; a wake-up at 125 is a whole pace late
        // and books 125. The wait is rounded up to whole milliseconds so that the timer does not
        // aim short of the due time.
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
    const Family family = familyOf(request.target);
    // send() fills in sent.sent, whose sequence number and deadline are needed once the echo is
    // out.
    if (const std::optional<IcmpSocket::Outcome> failed = socketFor(family).send(
            request.target, request.data, request.ttl, request.flags, request.timeoutMs, sent.sent)) {
        // Handed over from the event loop, as every outcome is.
        m_failed.insert(sent.ticket, {std::move(sent.done), *failed});
        // Only the ticket travels with the queued call, so a cancel() before it runs can still
        // withdraw the outcome.
        QMetaObject::invokeMethod(
            this, [this, ticket = sent.ticket] { deliverFailed(ticket); }, Qt::QueuedConnection);
        return;
    }
    m_sent.insert(slotOf(family, sent.sent.key.seq), std::move(sent));
    if (QSocketNotifier *readable = notifierFor(family))
        readable->setEnabled(true);
    armDeadline();
}

void EchoBatch::readAnswers()
{
    readAnswersOf(Family::V4);
    // Tested first because socketFor() would open an IPv6 socket merely to read from it.
    if (m_socket6)
        readAnswersOf(Family::V6);
    armDeadline();
}

void EchoBatch::readAnswersOf(Family family)
{
    const auto lookup = [this, family](quint16 seq) -> const IcmpSocket::Sent * {
        const auto it = m_sent.constFind(slotOf(family, seq));
        return it == m_sent.cend() ? nullptr : &it->sent;
    };
    while (const std::optional<IcmpSocket::Answered> answered = socketFor(family).collectAny(lookup)) {
        // The slot is worked out while the entry still exists; taking the entry out first lets the
        // handler start or cancel echoes without meeting this one again.
        const Done done = m_sent.take(slotOf(family, answered->sent->key.seq)).done;
        done(answered->outcome);
    }
    // Checked after the handlers have run, since they may have started further echoes of this
    // family.
    const bool waiting = std::any_of(m_sent.keyBegin(), m_sent.keyEnd(),
                                     [family](quint32 slot) { return (slot > 0xFFFF) == (family == Family::V6); });
    if (QSocketNotifier *readable = notifierFor(family); readable && !waiting)
        readable->setEnabled(false);
}

// Answers already queued count before the time-outs: the reader has had no turn yet.
void EchoBatch::expire()
{
    readAnswers();
    const Clock::time_point now = Clock::now();
    // Handlers can change m_sent, which would upset an iteration over it, so the slots and tickets
    // are noted before the first handler runs.
    QList<std::pair<quint32, Ticket>> expired;
    for (auto it = m_sent.cbegin(); it != m_sent.cend(); ++it) {
        if (it->sent.deadline <= now)
            expired.append({it.key(), it->ticket});
    }
    // One at a time: a handler may cancel echoes that expired with its own.
    for (const auto &[seq, ticket] : expired) {
        // An earlier handler may have removed this echo, and the slot may hold a newer one by now;
        // the ticket tells them apart.
        const auto it = m_sent.constFind(seq);
        if (it == m_sent.cend() || it->ticket != ticket)
            continue;
        const Done done = m_sent.take(seq).done;
        done(IcmpSocket::timedOut());
    }
    armDeadline();
}

// One timer serves all echoes under way, so this must follow whenever entries come or go. With
// deadlines 40.2 and 90 ms away it is set to 41 ms; one already past gives 0, which fires on the
// next turn of the event loop.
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
