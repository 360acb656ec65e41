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

    // Tells the running copy that another start was attempted. Waits at most a second.
    static void announce();

    static QString runtimeFolder();

signals:
    void anotherStartAttempted();

private:
    void listen();
    void readAnnouncement();

    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};
