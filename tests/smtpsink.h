#pragma once

#include "tests/pythonpeer.h"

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
    // options: see smtp_sink.py (TLS, a login).
    bool start(const QStringList &options = {})
    {
        if (!m_peer.start(QStringLiteral("smtp_sink.py"), options))
            return false;
        QObject::connect(&m_peer.process(), &QProcess::readyReadStandardOutput, [this] { takeMessages(); });
        return true;
    }
    int port() const { return m_peer.port(); }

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
        for (const QJsonObject &message : m_peer.takeLines()) {
            m_received << message;
            if (m_onMessage)
                m_onMessage(message);
        }
    }

    QList<QJsonObject> m_received;
    std::function<void(const QJsonObject &)> m_onMessage;
    PythonPeer m_peer;   // ended first: its last output still finds the messages
};
