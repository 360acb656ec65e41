/*
 * Brings up the session bus in steps that m_state records: ensure() leaves Idle, the probe asks
 * the daemon, a thread makes the QtDBus connection, and linked() or fail() reports the end. When
 * no socket is found to probe, the thread starts directly.
 */
#include "monitor/alerts/sessionbuslink.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <thread>

SessionBusLink::SessionBusLink(int boundMs, QObject *parent) : QObject(parent), m_bound(boundMs)
{
    connect(&m_probe, &BusProbe::finished, this, [this](bool answered) {
        if (answered)
            connectOnThread();
        else
            fail(State::Idle, silentText());
    });
}

void SessionBusLink::ensure()
{
    // Only Idle starts an attempt, so NoBus and Connected last for the run.
    if (m_state != State::Idle)
        return;
    m_silent = false;   // not known again until this attempt ends
    if (const std::optional<BusProbe::Socket> socket = BusProbe::sessionSocket()) {
        m_state = State::Probing;
        m_probe.start(*socket, m_bound);
    } else {
        connectOnThread();
    }
}

QString SessionBusLink::problem() const
{
    if (m_state == State::NoBus)
        return noBusText();
    return m_silent ? silentText() : QString();
}

void SessionBusLink::connectOnThread()
{
    m_state = State::Connecting;
    // The thread is never waited for: should the daemon stop in the meantime, it waits with it.
    std::thread([self = QPointer<SessionBusLink>(this)] {
        // This is the call that may block. Its result is posted to the application's thread, and
        // self is looked at only there.
        const bool ok = QDBusConnection::sessionBus().isConnected();
        if (QCoreApplication *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [self, ok] {
                    if (self)
                        self->linked(ok);
                },
                Qt::QueuedConnection);
    }).detach();
    QTimer::singleShot(m_bound, this, [this] {
        // The state stays Connecting because the thread is still at work: ensure() starts no
        // second one, and a late success still ends in linked().
        if (m_state == State::Connecting && !m_silent)
            fail(State::Connecting, silentText());
    });
}

void SessionBusLink::linked(bool ok)
{
    if (!ok) {
        fail(State::NoBus, noBusText());
        return;
    }
    m_state = State::Connected;
    m_silent = false;
    m_bus = QDBusConnection::sessionBus();   // made by now: no wait
    emit connected();
}

void SessionBusLink::fail(State state, const QString &why)
{
    m_state = state;
    m_silent = why == silentText();
    emit failed(why);
}
