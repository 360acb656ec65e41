#pragma once

#include <QLockFile>
#include <QObject>
#include <memory>

class QLocalServer;

// Keeps the monitor to one running copy per user. The first copy holds a lock file and
// listens on a local socket; a later copy announces itself there and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // True for the first copy. A lock left by a process that died is taken over.
    bool claim();

    // What the running copy answers an announcement with: which kind of monitor it is.
    static QByteArray windowReply() { return QByteArrayLiteral("window"); }
    static QByteArray headlessReply() { return QByteArrayLiteral("headless"); }
    void setReply(const QByteArray &reply) { m_reply = reply; }

    // Tells the running copy that another start was attempted and returns its answer (empty
    // from a copy that gives none). Waits at most a second for each step. A start without a
    // window (headless) does not bring the running copy's window to the front.
    static QByteArray announce(bool headless = false);

    static QString runtimeFolder();

signals:
    void anotherStartAttempted();

private:
    void listen();
    void readAnnouncement();

    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
    QByteArray m_reply = windowReply();
};
