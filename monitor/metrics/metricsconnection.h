#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>

class QTcpSocket;

// One client of the metrics endpoint: reads its request head, answers it once and closes. A
// client that has not sent a whole head within the time-out, or sends more than the head may
// hold, is dropped without an answer; one that takes no part of its answer within the time-out
// is dropped too. Everything happens in events of the thread the endpoint runs in.
class MetricsConnection : public QObject
{
    Q_OBJECT

public:
    static constexpr int TimeoutMs = 5000;

    // exposition: the text of a scrape, made when a scrape asks for it.
    MetricsConnection(QTcpSocket *socket, const std::function<QByteArray()> &exposition, QObject *parent = nullptr);

    void drop();   // closes at once, without an answer

signals:
    void closed();

private:
    void read();
    void answer(const QByteArray &response);

    QTcpSocket *m_socket;   // a child
    const std::function<QByteArray()> &m_exposition;
    QByteArray m_received;
    QTimer m_timeout;
    bool m_answered = false;
};
