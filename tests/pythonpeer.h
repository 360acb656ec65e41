#pragma once

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>

// A peer written in Python, a script beside the tests, for the length of one test: it prints
// its port as its first line, then one JSON object a line about what it got, and ends when its
// standard input closes.
class PythonPeer
{
public:
    ~PythonPeer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();   // ends the peer
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // script: a file name in the tests' folder. True once the peer said its port.
    bool start(const QString &script, const QStringList &arguments = {})
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments(QStringList{QStringLiteral(SENTINEX_TEST_SOURCE_DIR "/") + script} + arguments);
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
    int port() const { return m_port; }
    QProcess &process() { return m_process; }

    // The lines that came since the last call.
    QList<QJsonObject> takeLines()
    {
        QList<QJsonObject> lines;
        while (m_process.canReadLine())
            lines << QJsonDocument::fromJson(m_process.readLine()).object();
        return lines;
    }

private:
    QProcess m_process;
    int m_port = 0;
};
