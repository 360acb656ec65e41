#pragma once

#include "tests/pythonpeer.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QList>

// A real HTTP server (Python's http.server, http_peer.py) on a free loopback port, for the
// length of one test, and the requests it got.
class HttpPeer
{
public:
    bool start() { return m_peer.start(QStringLiteral("http_peer.py")); }
    quint16 port() const { return quint16(m_peer.port()); }

    // The requests so far, waiting up to ms for at least count of them.
    QList<QJsonObject> requests(int count, int ms = 5000)
    {
        QDeadlineTimer deadline(ms);
        for (;;) {
            m_requests << m_peer.takeLines();
            if (m_requests.size() >= count || deadline.hasExpired())
                return m_requests;
            m_peer.process().waitForReadyRead(20);
        }
    }

private:
    PythonPeer m_peer;
    QList<QJsonObject> m_requests;
};
