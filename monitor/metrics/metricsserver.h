#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>

class MetricsConnection;

// The listening side of the metrics endpoint, driven by the events of one thread: an idle
// client costs a socket and a timer, never a thread, so clients that send nothing delay no
// scrape. At most MaxConnections are open at once; a new one beyond that drops the oldest.
class MetricsServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxConnections = 128;

    explicit MetricsServer(std::function<QByteArray()> exposition, QObject *parent = nullptr);

    // The reason when it cannot listen, else empty. Call in the server's thread.
    QString listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_listener.serverPort(); }

private:
    void accept();
    void closed(MetricsConnection *connection);

    std::function<QByteArray()> m_exposition;
    QTcpServer m_listener;
    QList<MetricsConnection *> m_open;   // oldest first
};
