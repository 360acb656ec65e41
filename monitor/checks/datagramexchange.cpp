/*
 * Runs one query against a service over UDP and, when the reply is judged truncated, once more
 * over TCP. The path goes from the lookup to the repeated sends, and each reply that fits goes
 * through the judge to take(), which ends the exchange, keeps waiting or switches to TCP. m_state
 * guards the handlers: a signal or timer that arrives after its phase has passed finds another
 * state and does nothing.
 */
#include "monitor/checks/datagramexchange.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace {

constexpr qsizetype LengthBytes = 2;

}   // namespace

DatagramExchange::DatagramExchange(const QByteArray &query, Judge judge, std::chrono::milliseconds waitEach,
                                   std::chrono::milliseconds wholeExchange, QObject *parent)
    : CheckExchange(waitEach, wholeExchange, parent)
    , m_query(query)
    , m_judge(judge)
{
    connect(&m_lookup, &ServiceLookup::found, this, &DatagramExchange::onFound);
    connect(&m_lookup, &ServiceLookup::failed, this, &DatagramExchange::fail);
    m_udp.setProxy(QNetworkProxy::NoProxy);
    connect(&m_udp, &QUdpSocket::readyRead, this, &DatagramExchange::onDatagrams);
    m_resend.setTimerType(Qt::PreciseTimer);
    connect(&m_resend, &QTimer::timeout, this, &DatagramExchange::send);
    ServiceConnection &link = connection();
    connect(&link, &ServiceConnection::established, this, &DatagramExchange::onEstablished);
    connect(&link, &ServiceConnection::readable, this, &DatagramExchange::onTcpReadable);
    connect(&link, &ServiceConnection::dropped, this, &DatagramExchange::onDropped);
    connect(&link, &ServiceConnection::failed, this, &DatagramExchange::fail);
}

void DatagramExchange::start(const QString &host, quint16 port)
{
    // Set before the lookup starts, because onFound() ignores an address in any other state,
    // including one that start() returns at once.
    m_state = State::LookingUp;
    m_port = port;
    startWhole();
    armWait();
    if (const auto address = m_lookup.start(host))
        onFound(*address);
}

void DatagramExchange::onFound(const QHostAddress &address)
{
    if (m_state != State::LookingUp)
        return;
    m_address = address;
    // The local socket must be of the address's own family to send to it; port 0 lets the system
    // choose a free one.
    const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
    if (!m_udp.bind(v4 ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::AnyIPv6), 0))
        return fail(m_udp.errorString());
    m_state = State::Waiting;
    armWait();   // one wait for all the sends
    // With a wait of 3000 ms the query goes at 0, 1000 and 2000 ms, which leaves the last send
    // 1000 ms for its reply. The lower bound of 1 ms keeps a very short wait from rounding down to
    // a zero interval.
    m_resend.start(std::max(waitEach() / MaxSends, std::chrono::milliseconds(1)));
    send();
}

void DatagramExchange::send()
{
    if (m_state != State::Waiting)
        return;
    // Counted before the write, so the third send stops the timer and timedOut() can name the
    // number of datagrams.
    if (++m_sends >= MaxSends)
        m_resend.stop();
    if (m_udp.writeDatagram(m_query, m_address, m_port) != m_query.size())
        fail(m_udp.errorString());
}

// Each datagram is read whole or not at all: what lies beyond MaxDatagramBytes is dropped.
void DatagramExchange::onDatagrams()
{
    // The state is checked again for each datagram, since take() may have ended the exchange or
    // closed the socket for TCP.
    while (m_state == State::Waiting && m_udp.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp.receiveDatagram(MaxDatagramBytes);
        // The tolerant comparison also matches an IPv4 address that is reported in its IPv6-mapped
        // form.
        if (datagram.senderAddress().isEqual(m_address, QHostAddress::TolerantConversion)
            && datagram.senderPort() == m_port)
            take(m_judge(m_query, datagram.data()), false);
    }
}

void DatagramExchange::take(const DatagramVerdict &verdict, bool overTcp)
{
    // Told at most once: a truncated reply over UDP already counts, and the answer over TCP must
    // not repeat it.
    if (verdict.kind != DatagramVerdict::NotMine && !std::exchange(m_connectedSaid, true))
        emit connected();
    switch (verdict.kind) {
    case DatagramVerdict::Passed:
        m_state = State::Finished;
        endDatagrams();
        connection().abort();
        return succeed();
    case DatagramVerdict::Failed:
        m_state = State::Finished;
        endDatagrams();
        return failJudged(verdict.why);
    case DatagramVerdict::NotMine:
        // Only one answer is read over TCP, so there is nothing further to wait for.
        if (overTcp)
            fail(QStringLiteral("the answer over TCP is not the query's"));
        return;   // over UDP: still waiting, on the bounds already running
    case DatagramVerdict::Truncated:
        if (overTcp)
            return fail(QStringLiteral("the answer over TCP is truncated too"));
        return askOverTcp();
    }
}

void DatagramExchange::askOverTcp()
{
    // The length in front has two bytes and can say 65535 at most.
    if (m_query.size() > 0xFFFF)
        return fail(QStringLiteral("query too long for TCP"));
    endDatagrams();
    m_state = State::Connecting;
    armWait();
    // Goes to the address already found, not through a second lookup, so the same server gets the
    // query again.
    connection().open(m_address.toString(), m_port);
}

void DatagramExchange::onEstablished()
{
    if (m_state != State::Connecting)
        return;
    QTcpSocket &socket = connection().socket();
    QByteArray framed(LengthBytes, '\0');
    // Network byte order: a query of 300 bytes gets 0x01 0x2C in front.
    qToBigEndian(quint16(m_query.size()), framed.data());
    framed += m_query;
    m_state = State::Reading;
    if (socket.write(framed) != framed.size())
        return fail(socket.errorString());
    socket.flush();
    armWait();
    onTcpReadable();
}

// Reads the length, then no more than it says.
void DatagramExchange::onTcpReadable()
{
    if (m_state != State::Reading)
        return;
    QTcpSocket &socket = connection().socket();
    // The end moves while reading: it is 2 until both length bytes are here, and with 0x00 0x05 it
    // becomes 7. A length of zero ends at 2, and the judge gets an empty reply.
    while (m_tcpAnswer.size() < tcpAnswerEnd() && socket.bytesAvailable() > 0) {
        m_tcpAnswer += socket.read(tcpAnswerEnd() - m_tcpAnswer.size());
        armWait();
    }
    if (m_tcpAnswer.size() < tcpAnswerEnd())
        return;
    // Set before judging, so that a close by the peer from here on is not taken for a failure.
    m_state = State::Finished;
    take(m_judge(m_query, m_tcpAnswer.mid(LengthBytes)), true);
}

// Where the answer over TCP ends: its length first, then as many bytes as that says.
qsizetype DatagramExchange::tcpAnswerEnd() const
{
    if (m_tcpAnswer.size() < LengthBytes)
        return LengthBytes;
    return LengthBytes + qFromBigEndian<quint16>(m_tcpAnswer.constData());
}

void DatagramExchange::onDropped()
{
    onTcpReadable();   // what came before the close still counts
    // A complete answer has moved the state on to Finished; still Reading means the close cut it
    // short.
    if (m_state == State::Reading)
        fail(QStringLiteral("connection closed by the peer"));
}

void DatagramExchange::timedOut()
{
    switch (m_state) {
    case State::LookingUp:
        return fail(QStringLiteral("no address in time"));
    case State::Waiting:
        return fail(QStringLiteral("no reply to %1 datagrams").arg(m_sends));
    case State::Connecting:
        return fail(connection().overdueText());
    case State::Reading:
        return fail(QStringLiteral("no reply in time"));
    case State::Idle:
    case State::Finished:
        return;
    }
}

void DatagramExchange::endDatagrams()
{
    // Also called on failures before any datagram was sent, so it ends a lookup still under way
    // too.
    m_resend.stop();
    m_lookup.abort();
    m_udp.close();
}

void DatagramExchange::fail(const QString &why)
{
    // The state changes before anything is closed or reported, so handlers called meanwhile find
    // the exchange over.
    m_state = State::Finished;
    endDatagrams();
    CheckExchange::fail(why);
}
