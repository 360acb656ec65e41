#pragma once

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QtTest>

// A real HTTP server (Python's http.server, http_peer.py) on a free loopback port, for the
// length of one test, and the requests it got.
class HttpPeer
{
public:
    ~HttpPeer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();   // ends the server
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool start()
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral(SENTINEX_TEST_SOURCE_DIR "/http_peer.py")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        QDeadlineTimer deadline(15000);
        while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(200);
        m_port = m_process.readLine().trimmed().toInt();
        return m_port > 0;
    }
    quint16 port() const { return quint16(m_port); }

    // The requests so far, waiting up to ms for at least count of them.
    QList<QJsonObject> requests(int count, int ms = 5000)
    {
        QDeadlineTimer deadline(ms);
        for (;;) {
            while (m_process.canReadLine())
                m_requests << QJsonDocument::fromJson(m_process.readLine()).object();
            if (m_requests.size() >= count || deadline.hasExpired())
                return m_requests;
            m_process.waitForReadyRead(20);
        }
    }

private:
    QProcess m_process;
    int m_port = 0;
    QList<QJsonObject> m_requests;
};
