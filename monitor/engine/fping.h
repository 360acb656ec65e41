#pragma once

#include "checkoutcome.h"
#include "reportbuffer.h"
#include "reportlines.h"
#include "timesource.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class Icmp;
class Ping;
class PingAlert;

// The ping worker: pings one server at a time through its echo component, writes every step
// as a line into the report buffer and to the report box, saves the buffer to the server's
// report file and then reports the outcome with pingDone().
class FPing : public QObject, public ReportLines
{
    Q_OBJECT

public:
    explicit FPing(QObject *parent = nullptr, TimeSource now = SystemNow);
    ~FPing() override;

    // True while the current server has had no completed echo exchange; the walk sets it
    // when it passes over an entry.
    bool EchoPending = false;

    QString HostEdit() const override { return m_hostEdit; }
    // The server whose held lines are written through this worker next.
    void takeServer(const QString &host) { m_hostEdit = host; }
    const ReportBuffer &DisplayMemo() const { return m_displayMemo; }   // the report buffer
    Ping &Ping1() { return *m_ping1; }
    bool lookupPending() const;
    bool echoPending() const;

    // Starts the report of path; a missing file is created empty first. A report that cannot
    // be made or written is told by reportNotWritten(), and the checks go on: the alerts do
    // not need the report disk.
    void LoadReport(const QString &path);
    // The lines added since the last load or save to the file of the last LoadReport; lines
    // that could not be written are tried again with the next save of the same report.
    void SaveReport() override;
    bool hasUnsavedLines() const override { return m_output ? m_output->hasUnsavedLines() : !m_displayMemo.added().isEmpty(); }

    // Starts the ping of host: a numeric host's echo goes out before this returns, a name is
    // looked up in the background first; the outcome comes later through pingDone(). Errors on
    // the way are not caught here.
    void StartPing(const QString &host);
    void PingButtonClick();

    // Forgets the server under way: an answer still outstanding adds nothing anywhere.
    void Abandon();

    void appendToBuffer(const QString &line) override;
    void appendToRpt(const QString &line) override;

    // Where the lines go instead of the report buffer and the report box; nullptr: there.
    // Not owned.
    void setOutput(ReportLines *output) { m_output = output; }

    // nullptr: a ping without reply raises no alert.
    void setPingAlert(PingAlert *alert) { m_pingAlert = alert; }

    static constexpr int PauseMs = 300;

signals:
    void reportLine(const QString &line);       // to `Rpt`
    void busy(bool hourglass);                  // the mouse cursor
    // The outcome is in and saved: EchoPending says whether an echo exchange took place;
    // address is the dotted address pinged, or the host text after a failed look-up.
    void pingDone(const QString &address);
    // Just before pingDone(): whether an echo came back, for figures only.
    void checkDone(const CheckOutcome &outcome);
    void reportNotWritten(const QString &path, const QString &reason);

private:
    void Ping1DnsLookupDone(Ping *Sender, quint16 Error);
    void Ping1Display(Ping *Sender, Icmp *Icmp, const QString &Msg);
    void Ping1EchoRequest(Ping *Sender, Icmp *Icmp);
    void Ping1EchoReply(Ping *Sender, Icmp *Icmp, qint32 Error);

    void closeEcho(const QString &targetAddress, qint32 replies, const QString &errorText);
    void finish(const QString &address);
    void reportOutcome(bool answered, int roundTripMs);
    void RaisePingAlert(const QString &address, const QString &errorText);

    TimeSource m_now;
    Ping *m_ping1;
    QString m_hostEdit;
    ReportBuffer m_displayMemo;
    PingAlert *m_pingAlert = nullptr;
    ReportLines *m_output = nullptr;
    QTimer m_pause;
    bool m_active = false;          // a server is under way and its events count
    QElapsedTimer m_started;        // since StartPing
    QString m_lastDisplay;          // the component's last message during the echo
};
