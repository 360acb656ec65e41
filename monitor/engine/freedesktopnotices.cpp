/*
 * Shows, replaces and closes desktop notices through asynchronous D-Bus calls. show() sends the
 * notice, and its reply brings the number, which is stored both ways: m_ids finds the number for a
 * server and check, m_shown finds the server for a number. The service's signals carry only
 * numbers, so they are resolved through m_shown. forget() keeps the two maps in step when a notice
 * goes.
 */
#include "freedesktopnotices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QVariantMap>

#include <utility>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

// The urgency levels of the notification protocol.
constexpr uchar Normal = 1;
constexpr uchar Critical = 2;

QDBusMessage call(const QString &method)
{
    return QDBusMessage::createMethodCall(Service, Path, Interface, method);
}

} // namespace

FreedesktopNotices::FreedesktopNotices(QObject *parent)
    : QObject(parent)
{
}

QString FreedesktopNotices::problem()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return QStringLiteral("relácia nemá zbernicu D-Bus");
    const QDBusReply<bool> running = bus.interface()->isServiceRegistered(Service);
    if (running.isValid() && running.value())
        return {};
    // A service that is not running but can be started by the bus is good enough, since the first
    // call to it starts it.
    const QDBusReply<QStringList> startable = bus.interface()->activatableServiceNames();
    if (startable.isValid() && startable.value().contains(Service))
        return {};
    return QStringLiteral("na zbernici relácie nie je služba %1").arg(Service);
}

// The line break keeps the two parts apart: "a" with "bc" and "ab" with "c" would otherwise give
// the same key.
QString FreedesktopNotices::keyOf(const QString &server, const QString &check)
{
    return server + QLatin1Char('\n') + check;
}

void FreedesktopNotices::listen()
{
    // exchange() sets the flag and returns its old value, so the signals are connected on the
    // first call only. A second connection would deliver each signal twice.
    if (std::exchange(m_listening, true))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
}

void FreedesktopNotices::show(const QString &server, const QString &check, const QString &summary, const QString &body,
                              bool critical, bool acknowledge)
{
    listen();
    const QString key = keyOf(server, check);
    QStringList actions;
    // The protocol wants actions as pairs in one flat list: the key that comes back in
    // ActionInvoked, then the text on the button.
    if (acknowledge)
        actions << acknowledgeKey() << acknowledgeText();
    // The protocol defines urgency as a byte, so the variant must hold a uchar; a plain int would
    // travel as another type.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(critical ? Critical : Normal)}};
    // The order and the exact types of the arguments form the D-Bus signature. The number 0 asks
    // for a new notice, any other for the replacement of that one.
    QDBusMessage notify = call(QStringLiteral("Notify"));
    // A critical notice stays until it is dismissed (0); others as the desktop likes (-1).
    notify << QStringLiteral("sentinex") << m_ids.value(key, 0u) << QString() << summary << body << actions
           << hints << qint32(critical ? 0 : -1);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, server, key] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        // On an error both maps stay as they were, so an earlier notice can still be closed.
        if (reply.isError())
            return;
        // The service may answer with a new number. If 7 becomes 9, the entry for 7 goes, so a
        // late close signal for 7 cannot drop the key that now belongs to 9.
        if (const uint before = m_ids.value(key, 0u); before != 0 && before != reply.value())
            m_shown.remove(before);
        m_ids.insert(key, reply.value());
        m_shown.insert(reply.value(), {server, key});
    });
}

void FreedesktopNotices::close(const QString &server)
{
    // Iterates over a copy because forget() changes m_shown inside the loop.
    const auto shown = m_shown;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        if (it->server != server)
            continue;
        QDBusMessage closing = call(QStringLiteral("CloseNotification"));
        closing << it.key();
        QDBusConnection::sessionBus().asyncCall(closing);
        forget(it.key());
    }
}

void FreedesktopNotices::forget(uint id)
{
    const Shown shown = m_shown.take(id);
    // The key is removed only while it still points to this number. An unknown number yields an
    // empty key, which keyOf() never produces, so nothing is removed.
    if (m_ids.value(shown.key) == id)
        m_ids.remove(shown.key);
}

void FreedesktopNotices::actionInvoked(uint id, const QString &key)
{
    // Numbers not recorded here, such as those of other programs' notices, are ignored.
    if (key == acknowledgeKey() && m_shown.contains(id))
        emit acknowledgeRequested(m_shown.value(id).server);
}

void FreedesktopNotices::notificationClosed(uint id, uint)
{
    // Also arrives after close(), where the number is already gone and this does nothing.
    forget(id);
}
