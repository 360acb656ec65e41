/*
 * Sends notices to the desktop's notification service and tracks those on the desktop in two maps
 * that have to agree: m_ids leads from a server's check to the notice's number, m_shown from the
 * number back. show() builds the call and sends it when the bus is connected, else parks it in
 * m_waiting, which linked() sends and dropWaiting() refuses. A number is known only once the
 * service has replied, so the maps are filled in send()'s reply handler and cleared through
 * forget(). The presence of the service, kept in m_running and m_startable, only serves problem().
 */
#include "monitor/alerts/freedesktopnotices.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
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

QDBusMessage busCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

}   // namespace

FreedesktopNotices::FreedesktopNotices(QObject *parent) : QObject(parent)
{
    connect(&m_link, &SessionBusLink::connected, this, &FreedesktopNotices::linked);
    connect(&m_link, &SessionBusLink::failed, this, &FreedesktopNotices::dropWaiting);
}

QString FreedesktopNotices::noServiceText()
{
    return QStringLiteral("na zbernici relácie nie je služba %1").arg(Service);
}

QString FreedesktopNotices::refusedText(const QString &error)
{
    return QStringLiteral("služba %1 odpovedala chybou %2").arg(Service, error);
}

QString FreedesktopNotices::problem()
{
    // Asking for the problem also starts a new attempt after the daemon was silent.
    m_link.ensure();
    if (const QString why = m_link.problem(); !why.isEmpty())
        return why;
    // Both have to be known to be false. While a question is unanswered its optional is empty,
    // which does not equal false, so no problem is reported yet.
    if (m_running == false && m_startable == false)
        return noServiceText();
    return {};
}

// Connected: the signals of the service (from whoever owns its name, checked at each), its
// owner followed, and whether it runs or can be started asked once.
void FreedesktopNotices::linked()
{
    QDBusConnection bus = m_link.connection();
    // Without the service's name: QtDBus would ask the bus for its owner and wait for the answer.
    bus.connect(QString(), Path, Interface, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString, QDBusMessage)));
    bus.connect(QString(), Path, Interface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint, QDBusMessage)));
    auto *owner = new QDBusServiceWatcher(Service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &now) {
                m_ownerFollowed = true;
                ownerSeen(now);
            });
    askPresence();
    for (const Outgoing &notice : std::exchange(m_waiting, {}))
        send(notice);
}

void FreedesktopNotices::askPresence()
{
    // Two questions go out side by side. An error other than NameHasNoOwner says nothing about the
    // service, so m_running then stays unknown.
    QDBusConnection bus = m_link.connection();
    QDBusMessage owner = busCall(QStringLiteral("GetNameOwner"));
    owner << Service;
    auto *asked = new QDBusPendingCallWatcher(bus.asyncCall(owner, BoundMs), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this, [this, asked] {
        asked->deleteLater();
        const QDBusPendingReply<QString> reply = *asked;
        if (m_ownerFollowed)
            return;   // the bus's signal is newer
        if (!reply.isError())
            ownerSeen(reply.value());
        else if (reply.error().name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            ownerSeen({});
    });
    // A service that is not running but that the bus can start on demand counts as present, since
    // the first call to it brings it up.
    auto *listed = new QDBusPendingCallWatcher(bus.asyncCall(busCall(QStringLiteral("ListActivatableNames")), BoundMs),
                                               this);
    connect(listed, &QDBusPendingCallWatcher::finished, this, [this, listed] {
        listed->deleteLater();
        const QDBusPendingReply<QStringList> reply = *listed;
        if (!reply.isError())
            m_startable = reply.value().contains(Service);
    });
}

void FreedesktopNotices::ownerSeen(const QString &owner)
{
    m_owner = owner;
    m_running = !owner.isEmpty();
}

QString FreedesktopNotices::keyOf(const QString &server, const QString &check)
{
    // The line break keeps pairs apart that would otherwise join to the same text, such as "a"
    // with "bc" and "ab" with "c".
    return server + QLatin1Char('\n') + check;
}

void FreedesktopNotices::show(const QString &server, const QString &check, const QString &summary, const QString &body,
                              bool critical, bool acknowledge, Refused refused)
{
    const QString key = keyOf(server, check);
    QStringList actions;
    // The protocol takes actions as pairs of key and label; the key is what comes back in
    // actionInvoked().
    if (acknowledge)
        actions << acknowledgeKey() << acknowledgeText();
    // The protocol wants the urgency as a byte; a plain int would go out as a 32-bit integer.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(critical ? Critical : Normal)}};
    // The second argument is the number of the notice to replace: the one last known for this
    // check, or 0 for a new notice.
    QDBusMessage notify = call(QStringLiteral("Notify"));
    // A critical notice stays until it is dismissed (0); others as the desktop likes (-1).
    notify << QStringLiteral("sentinex") << m_ids.value(key, 0u) << QString() << summary << body << actions << hints
           << qint32(critical ? 0 : -1);
    // An empty function stands in for a missing refused, so send() and dropWaiting() call it
    // without checking.
    Outgoing notice{server, key, notify, refused ? std::move(refused) : [](const QString &) {}};
    m_link.ensure();
    if (m_link.isConnected())
        send(notice);
    else
        m_waiting.push_back(std::move(notice));
}

void FreedesktopNotices::send(const Outgoing &notice)
{
    auto *watcher = new QDBusPendingCallWatcher(m_link.connection().asyncCall(notice.notify, BoundMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, notice] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            notice.refused(whyRefused(reply.error()));
            return;
        }
        // The service may answer with another number than the one to be replaced. If the check had
        // 7 and the reply is 9, 7 leaves m_shown before 9 enters both maps; otherwise 7 would
        // still lead to this check.
        if (const uint before = m_ids.value(notice.key, 0u); before != 0 && before != reply.value())
            m_shown.remove(before);
        m_ids.insert(notice.key, reply.value());
        m_shown.insert(reply.value(), {notice.server, notice.key});
    });
}

void FreedesktopNotices::dropWaiting(const QString &why)
{
    // The list is emptied first, so a refused that calls show() adds to a fresh list and not to
    // the one being walked.
    for (const Outgoing &notice : std::exchange(m_waiting, {}))
        notice.refused(why);
}

QString FreedesktopNotices::whyRefused(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
        return noServiceText();
    // All three mean that no answer came in time, so they share the text for a silent bus.
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return SessionBusLink::silentText();
    case QDBusError::Disconnected:
        return SessionBusLink::noBusText();
    default:
        return refusedText(error.name());
    }
}

void FreedesktopNotices::close(const QString &server)
{
    // Walks a copy, because forget() removes entries from m_shown on the way.
    const auto shown = m_shown;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        if (it->server != server)
            continue;
        if (m_link.isConnected()) {
            QDBusMessage closing = call(QStringLiteral("CloseNotification"));
            closing << it.key();
            m_link.connection().asyncCall(closing, BoundMs);
        }
        // Forgotten at once, without waiting for the service to confirm; its later
        // NotificationClosed finds no entry and changes nothing.
        forget(it.key());
    }
}

void FreedesktopNotices::forget(uint id)
{
    const Shown shown = m_shown.take(id);
    // The check's number goes only if it is still this one. For an unknown id take() gives an
    // empty key, which leads to 0 and so matches no notice.
    if (m_ids.value(shown.key) == id)
        m_ids.remove(shown.key);
}

void FreedesktopNotices::actionInvoked(uint id, const QString &key, const QDBusMessage &message)
{
    // linked() subscribed without a sender, so any program on the bus can raise this signal. Only
    // the current owner's bus name counts, and only for a notice still tracked here.
    if (message.service() == m_owner && key == acknowledgeKey() && m_shown.contains(id))
        emit acknowledgeRequested(m_shown.value(id).server);
}

void FreedesktopNotices::notificationClosed(uint id, uint, const QDBusMessage &message)
{
    // Once forgotten, the check's next show() sends 0 and gets a new notice instead of replacing a
    // closed one.
    if (message.service() == m_owner)
        forget(id);
}
