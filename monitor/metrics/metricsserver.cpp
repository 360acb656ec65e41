/*
 * Accepts connections and keeps them in order of arrival; each reports its end through closed(),
 * on which it leaves the list and is deleted.
 */
#include "monitor/metrics/metricsserver.h"

#include "monitor/metrics/metricsconnection.h"

#include <QTcpSocket>

MetricsServer::MetricsServer(std::function<QByteArray()> exposition, QObject *parent)
    : QObject(parent)
    , m_exposition(std::move(exposition))
    , m_listener(this)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &MetricsServer::accept);
}

QString MetricsServer::listen(const QHostAddress &address, quint16 port)
{
    m_listener.setMaxPendingConnections(MaxConnections);
    return m_listener.listen(address, port) ? QString() : m_listener.errorString();
}

void MetricsServer::accept()
{
    while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
        // drop() emits closed() at once, which takes the oldest out of m_open before the new one
        // goes in: 128, 127, 128.
        if (m_open.size() >= MaxConnections)
            m_open.first()->drop();
        auto *connection = new MetricsConnection(socket, m_exposition, this);
        connect(connection, &MetricsConnection::closed, this, [this, connection] { closed(connection); });
        m_open.append(connection);
    }
}

void MetricsServer::closed(MetricsConnection *connection)
{
    // Deleted later, since the connection is still emitting the signal that led here.
    if (m_open.removeOne(connection))
        connection->deleteLater();
}
