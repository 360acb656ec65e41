#pragma once

#include "desktopnotices.h"

#include <QHash>
#include <QObject>
#include <QString>

// The desktop's notification service (org.freedesktop.Notifications on the session bus),
// reached through QtDBus. Nothing here waits for the service: a notice goes out as an
// asynchronous call, and its number, needed to replace or close it, comes back as an event.
class FreedesktopNotices final : public QObject, public DesktopNotices
{
    Q_OBJECT

public:
    explicit FreedesktopNotices(QObject *parent = nullptr);

    QString problem() override;
    void show(const QString &server, const QString &check, const QString &summary, const QString &body, bool critical,
              bool acknowledge) override;
    void close(const QString &server) override;

    // The number of the server's check's notice on the desktop; 0: none (or not known yet).
    uint shownId(const QString &server, const QString &check) const { return m_ids.value(keyOf(server, check), 0u); }

    static QString acknowledgeKey() { return QStringLiteral("acknowledge"); }
    static QString acknowledgeText() { return QStringLiteral("Potvrdiť"); }

signals:
    // The user chose "Potvrdiť" on a notice of the server.
    void acknowledgeRequested(const QString &server);

private slots:
    void actionInvoked(uint id, const QString &key);
    void notificationClosed(uint id, uint reason);

private:
    void listen();
    static QString keyOf(const QString &server, const QString &check);
    void forget(uint id);

    struct Shown
    {
        QString server;
        QString key;
    };
    QHash<QString, uint> m_ids;   // per server and check, the notice on the desktop
    QHash<uint, Shown> m_shown;
    bool m_listening = false;
};
