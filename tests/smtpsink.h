#pragma once

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QtTest>

#include <functional>

// A real mail server (aiosmtpd) on a free loopback port, for the length of one test.
class SmtpSink
{
public:
    ~SmtpSink()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();   // ends the server
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // options: see smtp_sink.py (TLS, a login).
    bool start(const QStringList &options = {})
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments(QStringList{QStringLiteral(SENTINEX_TEST_SOURCE_DIR "/smtp_sink.py")} + options);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        QDeadlineTimer deadline(15000);
        while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(200);
        m_port = m_process.readLine().trimmed().toInt();
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { takeMessages(); });
        return m_port > 0;
    }

    int port() const { return m_port; }

    // Called for each message as it arrives, while this thread's events run.
    void onMessage(std::function<void(const QJsonObject &)> handler) { m_onMessage = std::move(handler); }

    // The messages received so far, waiting up to ms for at least count of them.
    QList<QJsonObject> messages(int count, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        for (;;) {
            takeMessages();
            if (m_received.size() >= count || deadline.hasExpired())
                return m_received;
            QTest::qWait(20);   // our own events run: the mail may be on its way from this thread
        }
    }

private:
    void takeMessages()
    {
        while (m_process.canReadLine()) {
            m_received << QJsonDocument::fromJson(m_process.readLine()).object();
            if (m_onMessage)
                m_onMessage(m_received.last());
        }
    }

    QProcess m_process;
    int m_port = 0;
    QList<QJsonObject> m_received;
    std::function<void(const QJsonObject &)> m_onMessage;
};
