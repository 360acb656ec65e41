#pragma once

#include "monitor/alerts/busprobe.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

// The session bus, reached without waiting on the event loop. QtDBus's first connection waits
// for the daemon's handshake with no bound, so the daemon is asked first whether it answers at
// all (BusProbe), and QtDBus then connects on a thread of its own. Connected once, the
// connection stays for the run.
class SessionBusLink final : public QObject
{
    Q_OBJECT

public:
    explicit SessionBusLink(int boundMs, QObject *parent = nullptr);

    // Starts connecting unless connected or under way; again after the daemon did not answer
    // (until that attempt ends, nothing is known against the bus).
    void ensure();
    bool isConnected() const { return m_bus.has_value(); }
    // Only when connected.
    QDBusConnection connection() const { return *m_bus; }
    // Why nothing can go over the bus now; empty when connected or while connecting within the bound.
    QString problem() const;

    static QString noBusText() { return QStringLiteral("relácia nemá zbernicu D-Bus"); }
    static QString silentText() { return QStringLiteral("zbernica relácie neodpovedá"); }

signals:
    void connected();
    // Connecting failed, or the daemon did not answer within the bound.
    void failed(const QString &why);

private:
    enum class State {
        Idle,
        Probing,
        Connecting,
        Connected,
        NoBus
    };
    void connectOnThread();
    void linked(bool ok);
    void fail(State state, const QString &why);

    int m_bound;
    State m_state = State::Idle;
    bool m_silent = false;
    BusProbe m_probe;
    std::optional<QDBusConnection> m_bus;
};
