#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <signal.h>

// A session bus of the test's own (dbus-daemon --session), so that nothing reaches the
// desktop of whoever runs the tests. Set as the process's session bus before the first use of
// QDBusConnection::sessionBus().
class PrivateSessionBus
{
public:
    ~PrivateSessionBus()
    {
        resume();
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    // Empty when dbus-daemon cannot be started here.
    QString start()
    {
        // Its socket in a folder of its own: a daemon that is killed leaves it behind.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {"--session", "--nofork", "--print-address=1", "--address=unix:dir=" + m_folder.path()});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
            return {};
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        return m_address;
    }

    // The daemon stops answering (SIGSTOP) and answers again (SIGCONT), as a desktop's bus that hangs.
    bool stop() { return m_stopped = signalDaemon(SIGSTOP); }
    bool resume() { return !(m_stopped = m_stopped && !signalDaemon(SIGCONT)); }
    bool stopped() const { return m_stopped; }

private:
    bool signalDaemon(int signal)
    {
        return m_daemon.state() == QProcess::Running && ::kill(pid_t(m_daemon.processId()), signal) == 0;
    }

    QTemporaryDir m_folder;   // made before the daemon starts, removed after it is gone
    QProcess m_daemon;
    QString m_address;
    bool m_stopped = false;
};

// A notification service that records what it is asked: the desktop's side of the protocol.
class FakeNotifications : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notice
    {
        uint id = 0;
        uint replaces = 0;
        QString app, summary, body;
        QStringList actions;
        int urgency = -1;
        int timeout = 0;
    };
    QList<Notice> notices;
    QList<uint> closed;
    QString refusal;   // an error name: every Notify is answered with this error
    int refused = 0;

    // Gone, it leaves the bus: its name is free for the next test.
    ~FakeNotifications() override
    {
        if (m_served)
            QDBusConnection::disconnectFromBus(ConnectionName);
    }

    // Serves on a connection of its own to the bus at address.
    bool serve(const QString &address)
    {
        m_served = true;
        QDBusConnection bus = QDBusConnection::connectToBus(address, ConnectionName);
        return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
            && bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    // The user chooses an action of a notice.
    void choose(uint id, const QString &key) { emit ActionInvoked(id, key); }

public slots:
    uint Notify(const QString &app, uint replaces, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        if (!refusal.isEmpty()) {
            ++refused;
            sendErrorReply(refusal, QStringLiteral("notices are off"));
            return 0;
        }
        const uint id = replaces != 0 ? replaces : ++m_last;
        notices.append({id, replaces, app, summary, body, actions, hints.value("urgency", -1).toInt(), timeout});
        return id;
    }
    void CloseNotification(uint id) { closed << id; }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

signals:
    void ActionInvoked(uint id, const QString &key);
    void NotificationClosed(uint id, uint reason);

private:
    static inline const QString ConnectionName = QStringLiteral("fake-notifications");
    uint m_last = 0;
    bool m_served = false;
};
