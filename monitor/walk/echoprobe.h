#pragma once

#include "common/timesource.h"
#include "monitor/reports/reportlines.h"
#include "monitor/walk/checkoutcome.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class Icmp;
class Ping;
class CheckAlert;

// The ping worker: pings one server through its echo component, writes every step as a line to
// its report lines, saves them and then reports the outcome with pingDone().
class EchoProbe : public QObject
{
    Q_OBJECT

public:
    // out: where the lines go; it outlives the worker.
    explicit EchoProbe(ReportLines &out, QObject *parent = nullptr, TimeSource now = systemNow);
    ~EchoProbe() override;

    // True while the current server has had no completed echo exchange; the walk sets it
    // when it passes over an entry.
    bool EchoPending = false;

    QString HostEdit() const { return m_hostEdit; }
    Ping &ping() { return *m_echoPing; }
    bool lookupPending() const;
    bool echoPending() const;

    // Starts the ping of host: a numeric host's echo goes out before this returns, a name is
    // looked up in the background first; the outcome comes later through pingDone(). Errors on
    // the way are not caught here.
    void StartPing(const QString &host);
    void sendEcho();

    // Forgets the server under way: an answer still outstanding adds nothing anywhere.
    void abandon();

    // nullptr: a ping without reply raises no alert.
    void setPingAlert(CheckAlert *alert) { m_pingAlert = alert; }

    static constexpr int PauseMs = 300;

signals:
    void busy(bool hourglass);   // the mouse cursor
    // The outcome is in and saved: EchoPending says whether an echo exchange took place;
    // address is the address pinged (dotted, or IPv6 when allowed), or the host text after a
    // failed look-up.
    void pingDone(const QString &address);
    // Just before pingDone(): whether an echo came back, for figures only.
    void checkDone(const CheckOutcome &outcome);

private:
    void lookupDone(Ping *Sender, quint16 Error);
    void displayed(Ping *Sender, Icmp *Icmp, const QString &Msg);
    void echoSent(Ping *Sender, Icmp *Icmp);
    void echoReplied(Ping *Sender, Icmp *Icmp, qint32 Error);

    void lookupFailed();
    void closeEcho(const QString &targetAddress, qint32 replies, const QString &errorText);
    void finish(const QString &address);
    void reportOutcome(bool answered, int roundTripMs);
    void raisePingAlert(const QString &address, const QString &errorText);
    void writeLine(const QString &line) { m_out.writeLine(line); }

    ReportLines &m_out;
    TimeSource m_now;
    Ping *m_echoPing;
    QString m_hostEdit;
    CheckAlert *m_pingAlert = nullptr;
    QTimer m_pause;
    bool m_active = false;   // a server is under way and its events count
    QElapsedTimer m_started;   // since StartPing
    QString m_lastDisplay;   // the component's last message during the echo
};
