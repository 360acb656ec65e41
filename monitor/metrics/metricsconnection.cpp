/*
 * Serves one HTTP exchange over a socket: bytes gather until the request head can be judged, one
 * response goes out, and the connection closes once it is fully written. A single timer covers
 * both phases, first the request, then the answer. An end by the client, the timer or a refused
 * head comes out as closed(), which tells the owner to let go of the object.
 */
#include "monitor/metrics/metricsconnection.h"

#include "monitor/metrics/metricsrequest.h"

#include <QTcpSocket>

namespace {

QByteArray response(const QByteArray &status, const QByteArray &contentType, const QByteArray &body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}   // namespace

MetricsConnection::MetricsConnection(QTcpSocket *socket, const std::function<QByteArray()> &exposition, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_exposition(exposition)
{
    m_socket->setParent(this);
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &MetricsConnection::drop);
    connect(m_socket, &QTcpSocket::readyRead, this, &MetricsConnection::read);
    connect(m_socket, &QTcpSocket::disconnected, this, &MetricsConnection::closed);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_socket->bytesToWrite() == 0)
            m_socket->disconnectFromHost();
        else
            m_timeout.start(TimeoutMs);   // a slow reader is no idle one
    });
    m_timeout.start(TimeoutMs);
}

void MetricsConnection::drop()
{
    m_timeout.stop();
    // Cut off first, since abort() can emit disconnected and closed() would then go out twice.
    m_socket->disconnect(this);
    m_socket->abort();
    emit closed();
}

void MetricsConnection::read()
{
    if (m_answered) {
        m_socket->readAll();   // nothing more is wanted
        return;
    }
    // One byte past the limit is enough to decide: 8192 bytes without an end of the head are still
    // Incomplete, 8193 are TooLarge, so the count asked for here stays above 0.
    m_received += m_socket->read(MetricsRequest::MaxHeadBytes + 1 - m_received.size());
    using MetricsRequest::Verdict;
    switch (MetricsRequest::verdict(m_received)) {
    case Verdict::Incomplete:
        return;
    case Verdict::TooLarge:
        return drop();
    case Verdict::Metrics:
        return answer(response("200 OK", "text/plain; version=0.0.4; charset=utf-8", m_exposition()));
    case Verdict::NotFound:
        return answer(response("404 Not Found", "text/plain; charset=utf-8", "Not Found\n"));
    case Verdict::BadRequest:
        return answer(response("400 Bad Request", "text/plain; charset=utf-8", "Bad Request\n"));
    }
}

// The client has the time-out again to take the answer, from each part it takes.
void MetricsConnection::answer(const QByteArray &response)
{
    m_answered = true;
    m_received.clear();
    m_timeout.start(TimeoutMs);
    m_socket->write(response);
}
