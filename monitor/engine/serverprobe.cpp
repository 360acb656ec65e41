/*
 * Pings one server, then runs its enabled service checks side by side, each step writing into its
 * own HeldLines. start() leads through pingDone to pinged(), which finishes at once or goes on to
 * runChecks(). checkEnded() counts the checks down, and the last one emits finished(). writeTo()
 * passes the steps on in creation order, whatever order the checks ended in.
 */
#include "serverprobe.h"

#include "checkslots.h"
#include "echobatch.h"
#include "ping.h"
#include "tfndsrv.h"

ServerProbe::ServerProbe(const ServerRecord &entry, const Shared &shared, QObject *parent)
    : QObject(parent), m_entry(entry), m_shared(shared), m_ping(this, shared.now)
{
    m_steps.push_back(std::make_unique<HeldLines>(entry.IP, shared.pingAlert, shared.serviceAlert));
    m_ping.setOutput(m_steps.front().get());
    m_ping.setPingAlert(m_steps.front().get());
    m_ping.Ping1().icmp()->setBatch(shared.echoes);
    if (shared.figures)
        connect(&m_ping, &FPing::checkDone, shared.figures, &FPing::checkDone);
    connect(&m_ping, &FPing::pingDone, this, &ServerProbe::pinged);
}

ServerProbe::~ServerProbe()
{
    m_ping.Abandon();
    m_checksUnderWay.clear();   // dropped without a line or an alert
}

void ServerProbe::start()
{
    m_ping.StartPing(m_entry.IP);
}

// As in the ordinary walk: the services are checked after every echo exchange, answered or
// not, and not after a host name that could not be looked up.
void ServerProbe::pinged(const QString &address)
{
    if (m_ping.EchoPending || !m_shared.checks)
        return finish();
    runChecks(address);
}

void ServerProbe::runChecks(const QString &address)
{
    const auto on = &ServerRecord::on;
    const std::pair<bool, TFndSrv::CheckRequest> wanted[] = {
        {on(m_entry.HTTP), {TFndSrv::Service::Http, address, {}, {}, m_entry.IP}},
        {on(m_entry.FTP), {TFndSrv::Service::Ftp, address, m_entry.FTPNAME, m_entry.FTPPASS, m_entry.IP}},
        {on(m_entry.SMTP), {TFndSrv::Service::Smtp, address, {}, {}, m_entry.IP}},
        {on(m_entry.POP), {TFndSrv::Service::Pop, address, m_entry.POPNAME, m_entry.POPPASS, m_entry.IP}},
    };
    for (const auto &[enabled, request] : wanted) {
        if (!enabled)
            continue;
        m_steps.push_back(std::make_unique<HeldLines>(m_entry.IP, m_shared.pingAlert, m_shared.serviceAlert));
        // Stays valid while m_steps grows: the vector moves the unique_ptrs, not the HeldLines
        // they own.
        HeldLines *lines = m_steps.back().get();
        // Counted when handed over, not when started: with HTTP and POP on it reaches 2, and the
        // second checkEnded() finishes.
        ++m_checksLeft;
        m_shared.checkSlots->run([this, request = request, lines] {
            m_checksUnderWay.push_back(m_shared.checks->startCheck(request, *lines, lines, [this] { checkEnded(); }));
        });
    }
    // True only when no service is enabled, since startCheck() never calls done from inside
    // itself.
    if (m_checksLeft == 0)
        finish();
}

void ServerProbe::checkEnded()
{
    m_shared.checkSlots->ended();
    if (--m_checksLeft == 0)
        finish();
}

void ServerProbe::finish()
{
    m_finished = true;
    emit finished();
}

bool ServerProbe::writeTo(ReportLines &out, const std::function<bool()> &mustWait)
{
    // m_writing stays on a step that stopped, so the next call resumes there and repeats no
    // earlier step.
    for (; m_writing < m_steps.size(); ++m_writing) {
        if (!m_steps[m_writing]->writeTo(out, mustWait))
            return false;
    }
    return true;
}
