#pragma once

#include "monitor/alerts/desktopnotices.h"
#include "monitor/alerts/sessionbuslink.h"

#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

class QDBusError;

// The desktop's notification service (org.freedesktop.Notifications on the session bus),
// reached through QtDBus. Nothing here waits for the bus: it is connected off the event loop,
// whether the service is there is asked once and then followed by the bus's own signal, and
// every call goes out asynchronously with a bound.
class FreedesktopNotices final : public QObject, public DesktopNotices
{
    Q_OBJECT

public:
    explicit FreedesktopNotices(QObject *parent = nullptr);

    void prepare() override { m_link.ensure(); }
    // Before the service's presence is known, a notice is simply sent.
    QString problem() override;
    void show(const QString &server, const QString &check, const QString &summary, const QString &body, bool critical,
              bool acknowledge, Refused refused) override;
    void close(const QString &server) override;

    // The number of the server's check's notice on the desktop; 0: none (or not known yet).
    uint shownId(const QString &server, const QString &check) const { return m_ids.value(keyOf(server, check), 0u); }

    static QString acknowledgeKey() { return QStringLiteral("acknowledge"); }
    static QString acknowledgeText() { return QStringLiteral("Potvrdiť"); }
    static QString noServiceText();
    static QString refusedText(const QString &error);   // error: the D-Bus error's name
    // The longest wait for the bus: connecting, and each call.
    static constexpr int BoundMs = 5000;

signals:
    // The user chose "Potvrdiť" on a notice of the server.
    void acknowledgeRequested(const QString &server);

private slots:
    void actionInvoked(uint id, const QString &key, const QDBusMessage &message);
    void notificationClosed(uint id, uint reason, const QDBusMessage &message);

private:
    struct Outgoing
    {
        QString server;
        QString key;
        QDBusMessage notify;
        Refused refused;
    };

    void linked();
    void askPresence();
    void ownerSeen(const QString &owner);
    void send(const Outgoing &notice);
    void dropWaiting(const QString &why);
    static QString whyRefused(const QDBusError &error);
    static QString keyOf(const QString &server, const QString &check);
    void forget(uint id);

    struct Shown
    {
        QString server;
        QString key;
    };
    SessionBusLink m_link{BoundMs};
    std::vector<Outgoing> m_waiting;   // while the bus is being connected
    std::optional<bool> m_running, m_startable;
    bool m_ownerFollowed = false;   // the bus's signal came before the answer to the question
    QString m_owner;
    QHash<QString, uint> m_ids;   // per server and check, the notice on the desktop
    QHash<uint, Shown> m_shown;
};
