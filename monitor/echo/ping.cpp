/*
 * Resolves one host at a time and passes the events of the ICMP part on as signals. ResolveHost
 * tries an IPv4 number, then an IPv6 literal if allowed, and both finish inside the call; the rest
 * goes to QHostInfo and comes back through lookupFinished. m_pendingLookup holds the id of the one
 * look-up whose answer still counts. m_resolvedAddress is set before OnDnsLookupDone goes out,
 * because handlers read it there.
 */
#include "monitor/echo/ping.h"

#include "monitor/echo/namelookup.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QMetaMethod>

#include <exception>

namespace {

quint16 lookupError(const QHostInfo &info)
{
    switch (info.error()) {
    case QHostInfo::NoError:
        return 0;
    case QHostInfo::HostNotFound:
        return Ping::HostNotFound;
    default:
        return Ping::NoRecovery;
    }
}

QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}   // namespace

Ping::Ping(QObject *parent) : QObject(parent)
{
    m_icmp.OnDisplay = [this](Icmp *icmp, const QString &message) { emit OnDisplay(this, icmp, message); };
    m_icmp.OnEchoRequest = [this](Icmp *icmp) { emit OnEchoRequest(this, icmp); };
    m_icmp.OnEchoReply = [this](Icmp *icmp, qint32 error) { emit OnEchoReply(this, icmp, error); };
}

// CancelResolve may run handlers, and an exception leaving a destructor would end the program.
Ping::~Ping()
{
    try {
        CancelResolve();
    } catch (...) {
        // A handler failed while we go away; there is nobody left to tell.
    }
}

// Silent on purpose of its callers: CancelResolve reports the cancelling itself, ResolveHost goes
// straight on to the next host.
void Ping::dropPendingLookup()
{
    if (m_pendingLookup == NoLookup)
        return;
    QHostInfo::abortHostLookup(m_pendingLookup);
    m_pendingLookup = NoLookup;
}

void Ping::ResolveHost(const QString &host)
{
    dropPendingLookup();
    m_resolvedAddress.clear();
    const std::optional<quint32> numeric = Ipv4::fromText(host);
    // A text that reads as Icmp::NoAddress is not accepted as a number and goes on to the later
    // steps.
    if (numeric && *numeric != Icmp::NoAddress) {
        m_resolvedAddress = Ipv4::toText(*numeric);
        emit OnDnsLookupDone(this, 0);
        return;
    }
    if (m_icmp.ipv6() && resolveV6Literal(host))
        return;
    m_pendingLookup = QHostInfo::lookupHost(host, this, SLOT(lookupFinished(QHostInfo)));
}

// An IPv6 literal completes here; one whose zone is missing or unknown is no host at all.
bool Ping::resolveV6Literal(const QString &host)
{
    if (const std::optional<EchoTarget> target = NameLookup::numericV6(host)) {
        m_resolvedAddress = target->text();
        emit OnDnsLookupDone(this, 0);
        return true;
    }
    if (Ipv6::refusal(host).isEmpty())
        return false;
    emit OnDnsLookupDone(this, HostNotFound);
    return true;
}

void Ping::CancelResolve()
{
    if (m_pendingLookup == NoLookup)
        return;
    // The id is cleared before the signal, so a handler may start a new look-up without this call
    // undoing it.
    dropPendingLookup();
    emit OnDnsLookupDone(this, LookupCancelled);
}

void Ping::lookupFinished(const QHostInfo &info)
{
    if (info.lookupId() != m_pendingLookup)
        return;   // an answer to a lookup that was dropped after it had already been sent
    // Cleared before the handlers run: one that calls ResolveHost stores a new id, which a later
    // reset would wipe out.
    m_pendingLookup = NoLookup;
    quint16 error = lookupError(info);
    if (error == 0) {
        m_resolvedAddress = NameLookup::firstAddress(info.addresses(), m_icmp.ipv6());
        // The look-up can succeed and still give nothing usable, as when a name has IPv6 addresses
        // only and ipv6 is off.
        if (m_resolvedAddress.isEmpty())
            error = NoData;
    }
    try {
        emit OnDnsLookupDone(this, error);
    } catch (...) {
        // We run from the event loop, which must never see an exception.
        const QString message = describe(std::current_exception());
        if (isSignalConnected(QMetaMethod::fromSignal(&Ping::handlerFailed)))
            emit handlerFailed(message);
        else
            qWarning("Ping: OnDnsLookupDone handler failed: %s", qPrintable(message));
    }
}
