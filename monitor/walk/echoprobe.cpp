#include "monitor/walk/echoprobe.h"

#include "common/descriptorshortage.h"
#include "common/regionaltime.h"
#include "monitor/echo/ping.h"
#include "monitor/walk/checkalert.h"

EchoProbe::EchoProbe(ReportLines &out, QObject *parent, TimeSource now)
    : QObject(parent)
    , m_out(out)
    , m_now(std::move(now))
    , m_echoPing(new Ping(this))
    , m_pause(this)
{
    m_echoPing->setSize(56);
    m_echoPing->setTimeout(4000);
    m_echoPing->setTTL(64);
    m_echoPing->setFlags(0);
    connect(m_echoPing, &Ping::OnDnsLookupDone, this, &EchoProbe::lookupDone);
    connect(m_echoPing, &Ping::OnDisplay, this, &EchoProbe::displayed);
    connect(m_echoPing, &Ping::OnEchoRequest, this, &EchoProbe::echoSent);
    connect(m_echoPing, &Ping::OnEchoReply, this, &EchoProbe::echoReplied);

    m_pause.setSingleShot(true);
    m_pause.setInterval(PauseMs);
    connect(&m_pause, &QTimer::timeout, this, [this] { emit busy(false); });
}

EchoProbe::~EchoProbe()
{
    // The component reports a pending look-up as cancelled while it goes; nothing may follow,
    // and it goes while this worker is still whole.
    m_active = false;
    delete m_echoPing;
}

void EchoProbe::StartPing(const QString &host)
{
    m_hostEdit = host;
    m_started.start();
    emit busy(true);
    sendEcho();
    // The pause only keeps the hourglass up a little; the window stays responsive meanwhile.
    m_pause.start();
}

void EchoProbe::sendEcho()
{
    EchoPending = true;
    m_active = true;
    emit busy(true);
    const QDateTime now = m_now();
    writeLine(
        QStringLiteral("**********%1 %2************").arg(RegionalTime::shortDate(now), RegionalTime::longTime(now)));
    writeLine(QStringLiteral("Adresa: '%1'").arg(m_hostEdit));
    m_echoPing->ResolveHost(m_hostEdit);
}

bool EchoProbe::lookupPending() const
{
    return m_echoPing->lookupPending();
}

bool EchoProbe::echoPending() const
{
    return m_echoPing->echoPending();
}

void EchoProbe::abandon()
{
    m_active = false;
    m_echoPing->cancelEcho();
    if (m_echoPing->lookupPending())
        m_echoPing->CancelResolve();
}

void EchoProbe::lookupDone(Ping *Sender, quint16 Error)
{
    if (!m_active)
        return;
    emit busy(false);
    if (Error != 0) {
        lookupFailed();
        return;
    }
    writeLine(QStringLiteral("Host: '%1' je %2").arg(m_hostEdit, Sender->ResolvedAddress()));
    Sender->setAddress(Sender->ResolvedAddress());
    m_lastDisplay.clear();
    // The answer comes through echoReplied from the event loop; meanwhile the window takes
    // its input as always.
    if (!Sender->startEcho() && m_active) {
        // The component refused the target and raised no echo events: closed as an echo
        // without reply, so that the report is saved and the walk goes on.
        const QString reason = m_lastDisplay.isEmpty() ? Sender->ErrorText() : m_lastDisplay;
        closeEcho(Sender->Address(), 0, reason);
    }
}

void EchoProbe::displayed(Ping *, Icmp *, const QString &Msg)
{
    if (!m_active)
        return;
    m_lastDisplay = Msg;
    writeLine(Msg);
}

void EchoProbe::echoSent(Ping *Sender, Icmp *)
{
    if (!m_active)
        return;
    emit busy(false);
    writeLine(QStringLiteral("Odoslaných: %1 bytov na %2 (%3)")
                  .arg(Sender->Size())
                  .arg(Sender->TargetName(), Sender->TargetAddress()));
}

void EchoProbe::echoReplied(Ping *Sender, Icmp *, qint32 Error)
{
    if (!m_active)
        return;
    if (Error != 0) {
        const EchoReply reply = Sender->LastReply();
        writeLine(QStringLiteral("Prijaté: %1 bytov z %2 za %3 ms")
                      .arg(reply.DataSize)
                      .arg(Sender->TargetAddress())
                      .arg(reply.RoundTripTime));
    }
    closeEcho(Sender->TargetAddress(), Error, Sender->ErrorText());
}

// A name that could not be looked up; out of descriptors the look-up says nothing of the name,
// so the line names the local cause and nobody is alerted.
void EchoProbe::lookupFailed()
{
    if (const QString cause = DescriptorShortage::cause(); !cause.isEmpty()) {
        writeLine(QStringLiteral("Host '%1' sa nedal vyhľadať: %2").arg(m_hostEdit, cause));
    } else {
        writeLine(QStringLiteral("Neznámy host: '%1'").arg(m_hostEdit));
        if (m_pingAlert)
            m_pingAlert->unresolved(m_out, m_hostEdit);
        reportOutcome(false, -1);
    }
    m_out.SaveReport();
    EchoPending = true;
    finish(m_hostEdit);
}

// The end of an echo exchange, answered or not.
void EchoProbe::closeEcho(const QString &targetAddress, qint32 replies, const QString &errorText)
{
    if (replies == 0) {
        // Without an ICMP socket no echo left this machine: the line names the local cause,
        // and no server is alarmed for it.
        QString localCause = m_echoPing->socketProblem().section(QLatin1Char('\n'), 0, 0);
        if (localCause.isEmpty())
            localCause = DescriptorShortage::cause();
        writeLine(QStringLiteral("Adresa nedostupná: (%1) : %2")
                      .arg(targetAddress, localCause.isEmpty() ? errorText : localCause));
        if (localCause.isEmpty())
            raisePingAlert(targetAddress, errorText);
    } else if (m_pingAlert) {
        m_pingAlert->answered(m_out, targetAddress);
        m_pingAlert->echoTimed(m_out, targetAddress, int(m_echoPing->LastReply().RoundTripTime), 0);
    }
    m_out.SaveReport();   // also when the program began to close during the alert: the outage is on record
    if (!m_active)
        return;
    EchoPending = false;
    reportOutcome(replies != 0, replies != 0 ? int(m_echoPing->LastReply().RoundTripTime) : -1);
    finish(targetAddress);
}

void EchoProbe::finish(const QString &address)
{
    m_active = false;
    emit pingDone(address);
}

void EchoProbe::reportOutcome(bool answered, int roundTripMs)
{
    emit checkDone({m_hostEdit, QStringLiteral("ping"), answered, m_started.elapsed(), roundTripMs, m_now(), {}});
}

void EchoProbe::raisePingAlert(const QString &address, const QString &errorText)
{
    if (m_pingAlert)
        m_pingAlert->raise(m_out, address, errorText);
}
