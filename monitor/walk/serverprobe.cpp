#include "monitor/walk/serverprobe.h"

#include "monitor/checks/certificateexpiry.h"
#include "monitor/checks/checktable.h"
#include "monitor/echo/echobatch.h"
#include "monitor/echo/ping.h"
#include "monitor/walk/checkalert.h"
#include "monitor/walk/checkrunner.h"
#include "monitor/walk/checkslots.h"

ServerProbe::ServerProbe(const ServerRecord &entry, const Shared &shared, QObject *parent)
    : QObject(parent)
    , m_entry(entry)
    , m_shared(shared)
    , m_ping(addStep(), this, shared.now)
{
    m_ping.setPingAlert(m_steps.front().get());
    m_steps.front()->setSlowLimit(entry.SLOWMS.toInt());
    m_ping.ping().icmp()->setBatch(shared.echoes);
    m_ping.ping().setTimeout(shared.echoTimeoutMs);
    m_ping.ping().setIpv6(shared.ipv6);
    connect(&m_ping, &EchoProbe::checkDone, this, &ServerProbe::checkDone);
    connect(&m_ping, &EchoProbe::busy, this, &ServerProbe::busy);
    connect(&m_ping, &EchoProbe::pingDone, this, &ServerProbe::pinged);
    connect(&m_ping.ping(), &Ping::handlerFailed, this, &ServerProbe::failed);
}

ServerProbe::~ServerProbe()
{
    m_ping.abandon();
    m_checksUnderWay.clear();
}

HeldLines &ServerProbe::addStep()
{
    m_steps.push_back(std::make_unique<HeldLines>(m_entry.IP, m_shared.alert));
    m_steps.back()->setOnHeld([this] { emit progressed(); });
    return *m_steps.back();
}

void ServerProbe::start()
{
    m_ping.StartPing(m_entry.IP);
}

// The services are checked after every echo exchange, answered or not, and not after a host
// name that could not be looked up.
void ServerProbe::pinged(const QString &address)
{
    m_steps.front()->complete();
    if (m_ping.EchoPending || !m_shared.checks)
        return finish();
    runChecks(address);
}

void ServerProbe::runChecks(const QString &address)
{
    m_checkAddress = address;
    for (const ServiceCheck *check : CheckTable::all()) {
        if (!check->wanted(m_entry))
            continue;
        HeldLines &lines = addStep();
        ++m_checksLeft;
        const CheckRequest request = check->requestFor(m_entry, address, m_shared.bounds);
        m_shared.checkSlots->run([this, check, request, &lines] { startCheck(*check, request, lines); });
    }
    if (m_checksLeft == 0)
        finish();
    else
        emit progressed();   // the ping's step is complete: its lines may be written to the end
}

void ServerProbe::startCheck(const ServiceCheck &check, const CheckRequest &request, HeldLines &lines)
{
    try {
        m_checksUnderWay.push_back(m_shared.checks->start(
            check, request, [&lines](const QString &line) { lines.writeLine(line); },
            [this, &check, &lines](const CheckResult &result) { checkEnded(check, result, lines); }));
    } catch (const std::exception &error) {
        emit failed(QString::fromUtf8(error.what()));
    }
}

// The failure line came with the check's lines; the report is saved before the alert, so that
// the outage is on record whatever the alert does, and again after it for the alert's own line.
void ServerProbe::checkEnded(const ServiceCheck &check, const CheckResult &result, HeldLines &lines)
{
    if (!result.localCause.isEmpty())
        lines.SaveReport();   // failed on this machine: no outcome of the server, no alert
    else
        serverAnswered(check, result, lines);
    lines.complete();
    m_shared.checkSlots->ended();
    if (--m_checksLeft == 0)
        finish();
    else
        emit progressed();
}

void ServerProbe::serverAnswered(const ServiceCheck &check, const CheckResult &result, HeldLines &lines)
{
    emit checkDone({m_entry.IP, QString(check.label).toLower(), result.answered, result.elapsedMs, -1, m_shared.now(),
                    result.certificateExpiry});
    if (result.answered) {
        lines.serviceAnswered(lines, m_checkAddress, QString(check.alertName));
        if (result.certificateExpiry.isValid())
            certificateSeen(check, result, lines);
        lines.SaveReport();
    } else {
        lines.SaveReport();
        lines.RaiseServiceAlert(lines, m_checkAddress, QString(check.alertName));
        lines.SaveReport();
    }
}

// Only a check over TLS has a certificate: plain checks write and alert nothing more.
void ServerProbe::certificateSeen(const ServiceCheck &check, const CheckResult &result, HeldLines &lines)
{
    const qint64 days = CertificateExpiry::daysLeft(m_shared.now(), result.certificateExpiry);
    lines.writeLine(days < 0 ? QStringLiteral("%1 - certifikát už neplatí").arg(check.label)
                             : QStringLiteral("%1 - certifikát platí ešte %2")
                                   .arg(QString(check.label), CertificateExpiry::daysText(days)));
    lines.certificateSeen(lines, m_checkAddress, QString(check.alertName), result.certificateFingerprint,
                          result.certificateExpiry);
}

void ServerProbe::finish()
{
    m_finished = true;
    emit finished();
}

bool ServerProbe::writeTo(ReportLines &out, const std::function<bool()> &mustWait)
{
    for (; m_writing < m_steps.size(); ++m_writing) {
        HeldLines &step = *m_steps[m_writing];
        if (!step.writeTo(out, mustWait) || !step.isComplete())
            return false;
    }
    return m_finished;
}
