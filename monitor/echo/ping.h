#pragma once

#include "monitor/echo/icmp.h"
#include "monitor/echo/ipv4.h"

#include <QObject>
#include <QString>

class QHostInfo;

// The echo component: looks up one host name at a time in the background and sends one ICMP
// echo at a time through its ICMP part, reporting every step through its signals.
//
// Calling order of the monitor: ResolveHost(host); in OnDnsLookupDone with Error 0 set Address to
// ResolvedAddress() and call startEcho(); in OnEchoReply read LastReply(), TargetAddress() and
// ErrorText(). A numeric host (anything inet_aton accepts, e.g. "10.1") completes inside
// ResolveHost; a name completes later, from the event loop of the main thread.
//
// No ICMP socket (no CAP_NET_RAW and net.ipv4.ping_group_range excluding the user) is no error:
// the component works, every echo ends without reply and socketProblem() says what to change.
class Ping : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Address READ Address WRITE setAddress)
    Q_PROPERTY(int Size READ Size WRITE setSize)
    Q_PROPERTY(int Timeout READ Timeout WRITE setTimeout)
    Q_PROPERTY(int TTL READ TTL WRITE setTTL)
    Q_PROPERTY(int Flags READ Flags WRITE setFlags)
    Q_PROPERTY(QString ResolvedAddress READ ResolvedAddress)
    Q_PROPERTY(QString TargetName READ TargetName)
    Q_PROPERTY(QString TargetAddress READ TargetAddress)
    Q_PROPERTY(QString ErrorText READ ErrorText)
    Q_PROPERTY(QString socketProblem READ socketProblem CONSTANT)

public:
    // Lookup error codes the component reports (the socket layer's numbers).
    static constexpr quint16 LookupCancelled = Ipv4::LookupCancelled;
    static constexpr quint16 HostNotFound = Ipv4::HostNotFound;
    static constexpr quint16 TryAgain = Ipv4::TryAgain;
    static constexpr quint16 NoRecovery = Ipv4::NoRecovery;
    static constexpr quint16 NoData = Ipv4::NoData;

    explicit Ping(QObject *parent = nullptr);
    // A pending lookup ends with OnDnsLookupDone(10004) here; errors of its handlers are swallowed.
    ~Ping() override;

    QString Address() const { return m_icmp.Address(); }
    void setAddress(const QString &address) { m_icmp.setAddress(address); }
    int Size() const { return m_icmp.Size(); }
    void setSize(int size) { m_icmp.setSize(size); }
    int Timeout() const { return m_icmp.Timeout(); }
    void setTimeout(int milliseconds) { m_icmp.setTimeout(milliseconds); }
    int TTL() const { return m_icmp.TTL(); }
    void setTTL(int ttl) { m_icmp.setTTL(ttl); }
    int Flags() const { return m_icmp.Flags(); }
    void setFlags(int flags) { m_icmp.setFlags(flags); }
    // Off (the default): names lead to IPv4 addresses only and an IPv6 literal is no host.
    // On: IPv6 literals and the first address of a name in the system's order, either family.
    bool ipv6() const { return m_icmp.ipv6(); }
    void setIpv6(bool on) { m_icmp.setIpv6(on); }

    QString ResolvedAddress() const { return m_resolvedAddress; }
    QString TargetName() const { return m_icmp.TargetName(); }
    QString TargetAddress() const { return m_icmp.TargetAddress(); }
    EchoReply LastReply() const { return m_icmp.LastReply(); }
    QString ErrorText() const { return m_icmp.ErrorText(); }

    QString socketProblem() const { return m_icmp.socketProblem(); }
    Icmp *icmp() { return &m_icmp; }
    bool lookupPending() const { return m_pendingLookup != NoLookup; }

    // Starts the lookup of host; a pending one is dropped without an event.
    virtual void ResolveHost(const QString &host);
    // Cancels a pending lookup: OnDnsLookupDone(10004) at once, no later event. Nothing when idle.
    void CancelResolve();
    // One echo to Address without waiting here: OnEchoRequest at once, OnEchoReply with the
    // number of replies (0 or 1) later from the event loop, after up to Timeout ms; keyboard and
    // mouse input is never held. False when Address is refused (OnDisplay says why; no echo
    // event follows).
    bool startEcho() { return m_icmp.startEcho(); }
    void cancelEcho() { m_icmp.cancelEcho(); }
    bool echoPending() const { return m_icmp.echoPending(); }

signals:
    void OnDnsLookupDone(Ping *Sender, quint16 Error);
    void OnDisplay(Ping *Sender, Icmp *Icmp, const QString &Msg);
    void OnEchoRequest(Ping *Sender, Icmp *Icmp);
    void OnEchoReply(Ping *Sender, Icmp *Icmp, qint32 Error);
    // An exception left an OnDnsLookupDone handler that ran from the event loop; it stops here
    // so that it never reaches Qt. The window layer shows the message in the standard error box.
    void handlerFailed(const QString &message);

private slots:
    // Connected by name: the functor form of QHostInfo::lookupHost leaks its slot object
    // when the look-up is aborted.
    void lookupFinished(const QHostInfo &info);

private:
    static constexpr int NoLookup = -1;

    void dropPendingLookup();
    bool resolveV6Literal(const QString &host);

    Icmp m_icmp;
    QString m_resolvedAddress;
    int m_pendingLookup = NoLookup;
};
