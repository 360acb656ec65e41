#include "concurrentwalk.h"

#include "alertdispatch.h"
#include "echobatch.h"
#include "fping.h"
#include "reportlog.h"

ConcurrentWalk::ConcurrentWalk(FPing &live, TimeSource now, QObject *parent)
    : QObject(parent), m_live(live)
{
    m_shared.checkSlots = &m_slots;
    m_shared.figures = &live;
    m_shared.now = std::move(now);
    m_starter.setSingleShot(true);
    m_starter.setInterval(0);
    connect(&m_starter, &QTimer::timeout, this, &ConcurrentWalk::startSome);
    m_writer.setSingleShot(true);
    m_writer.setInterval(0);
    connect(&m_writer, &QTimer::timeout, this, &ConcurrentWalk::writeNext);
}

ConcurrentWalk::~ConcurrentWalk()
{
    stop();
}

void ConcurrentWalk::setAlerts(PingAlert *ping, ServiceAlert *service)
{
    m_shared.pingAlert = ping;
    m_shared.serviceAlert = service;
}

void ConcurrentWalk::start(const QList<ServerRecord> &entries, const QString &reportFolder)
{
    stop();
    m_running = true;
    m_entries = entries;
    m_files.clear();
    for (const ServerRecord &entry : entries)
        m_files << ReportLog::reportFileName(reportFolder, entry.IP);
    m_probes.resize(std::size_t(entries.size()));
    m_echoes = std::make_unique<EchoBatch>(EchoPace);
    m_shared.echoes = m_echoes.get();
    if (m_mail) {
        m_mail->forgetFailedMailServers();
        m_mail->setSkipFailedMailServers(true);
        m_mail->setMailSettled([this] { m_writer.start(); });
    }
    m_starter.start();
    m_writer.start();
}

void ConcurrentWalk::stop()
{
    keepWrittenLines();
    m_starter.stop();
    m_writer.stop();
    m_slots.clear();
    m_probes.clear();   // before the echoes they are waiting for
    m_shared.echoes = nullptr;
    m_echoes.reset();
    m_lastOnFile.clear();
    m_nextOnFile.clear();
    m_started = m_written = 0;
    if (m_mail && m_running) {
        m_mail->abandonMail();
        m_mail->setSkipFailedMailServers(false);
        m_mail->setMailSettled({});
    }
    m_running = false;
}

// A server stopped while its alert e-mail was under way keeps what was written of it: the
// outage is on record, as in the ordinary walk.
void ConcurrentWalk::keepWrittenLines()
{
    if (!m_serverOpen)
        return;
    m_serverOpen = false;
    try {
        m_live.SaveReport();
    } catch (const std::exception &) {
        // The walk is over; a report that cannot be written now has nobody left to tell.
    }
}

void ConcurrentWalk::startSome()
{
    for (int n = 0; n < StartsPerTurn && m_started < m_entries.size(); ++n)
        startOrQueue(m_started++);
    if (m_started < m_entries.size())
        m_starter.start();
}

// An entry whose report file an earlier entry still checks waits for it.
void ConcurrentWalk::startOrQueue(int index)
{
    const QString &file = m_files[index];
    const int earlier = m_lastOnFile.value(file, -1);
    m_lastOnFile.insert(file, index);
    if (earlier >= 0 && stillChecking(earlier))
        m_nextOnFile.insert(earlier, index);
    else
        startProbe(index);
}

// Queued behind another entry, or set going and not finished.
bool ConcurrentWalk::stillChecking(int index) const
{
    if (index < m_written)
        return false;
    const ServerProbe *probe = m_probes[std::size_t(index)].get();
    return !probe || !probe->isFinished();
}

void ConcurrentWalk::startProbe(int index)
{
    auto probe = std::make_unique<ServerProbe>(m_entries[index], m_shared);
    connect(probe.get(), &ServerProbe::finished, this, [this, index] { probeFinished(index); });
    ServerProbe *started = probe.get();
    m_probes[std::size_t(index)] = std::move(probe);
    started->start();
}

void ConcurrentWalk::probeFinished(int index)
{
    const auto next = m_nextOnFile.constFind(index);
    if (next != m_nextOnFile.cend())
        startProbe(m_nextOnFile.take(index));
    if (index == m_written)
        m_writer.start();
}

// One server per turn of the event loop, in the order of the table; a server's alert e-mail
// under way holds the writing until it has ended (the dispatch calls back).
void ConcurrentWalk::writeNext()
{
    if (m_written >= m_entries.size())
        return end();
    ServerProbe *probe = m_probes[std::size_t(m_written)].get();
    if (!probe || !probe->isFinished())
        return;   // its end starts the writer again
    if (!m_serverOpen && !openServer(m_written))
        return;
    try {
        if (!probe->writeTo(m_live, [this] { return m_mail && m_mail->mailUnderWay(); }))
            return;
        m_live.SaveReport();
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        stop();
        emit failed(message);
        return;
    }
    m_serverOpen = false;
    m_probes[std::size_t(m_written)].reset();
    ++m_written;
    m_writer.start();
}

// A report that cannot be opened is told by the ping worker; anything else ends the walk there,
// as in the ordinary walk.
bool ConcurrentWalk::openServer(int index)
{
    try {
        m_live.LoadReport(m_files[index]);
    } catch (...) {
        stop();
        emit finished();
        return false;
    }
    m_live.takeServer(m_entries[index].IP);
    m_serverOpen = true;
    return true;
}

void ConcurrentWalk::end()
{
    stop();
    emit finished();
}
