#include "monitor/walk/walk.h"

#include "monitor/echo/echobatch.h"
#include "monitor/reports/reportlog.h"
#include "monitor/walk/alertmailpace.h"

Walk::Walk(TimeSource now, QObject *parent) : QObject(parent), m_now(std::move(now))
{
    m_starter.setSingleShot(true);
    m_starter.setInterval(0);
    connect(&m_starter, &QTimer::timeout, this, &Walk::startSome);
    m_writer.setSingleShot(true);
    m_writer.setInterval(0);
    connect(&m_writer, &QTimer::timeout, this, &Walk::writeNext);
}

Walk::~Walk()
{
    stop();
}

void Walk::start(NextEntry next, const QString &reportFolder, const WalkPace &pace, const CheckRequest &bounds)
{
    stop();
    ++m_walkNumber;
    m_running = true;
    m_next = std::move(next);
    m_reportFolder = reportFolder;
    m_pace = pace;
    m_slots = std::make_unique<CheckSlots>(pace.checksAtOnce);
    m_echoes = std::make_unique<EchoBatch>(pace.echoPace);
    m_shared = {m_echoes.get(), m_slots.get(), m_checks, m_alert, bounds, m_echoTimeoutMs, m_now, m_ipv6};
    m_sink.walkStarted();
    if (m_mail) {
        m_mail->forgetFailedMailServers();
        m_mail->setSkipFailedMailServers(pace.skipsFailedMailServers);
        m_mail->setMailSettled([this] { m_writer.start(); });
    }
    // The first server is taken and its first lines written before this returns, as the page
    // and the report box show at once; every later step comes from the event loop.
    startSome();
    writeNext();
}

void Walk::stopKeepingWritten()
{
    keepWrittenLines();
    stop();
}

void Walk::stop()
{
    m_serverOpen = false;
    m_starter.stop();
    m_writer.stop();
    if (m_slots)
        m_slots->clear();
    m_probes.clear();   // before the echoes they are waiting for
    m_echoes.reset();
    m_entries.clear();
    m_files.clear();
    m_lastOnFile.clear();
    m_nextOnFile.clear();
    m_taken = m_written = 0;
    m_sourceEnded = false;
    if (m_mail && m_running) {
        m_mail->abandonMail();
        m_mail->setMailSettled({});
    }
    m_running = false;
}

// A server stopped while its alert e-mail was under way keeps what was written of it: the
// outage is on record.
void Walk::keepWrittenLines()
{
    if (!std::exchange(m_serverOpen, false))
        return;
    try {
        if (m_sink.hasUnsavedLines())
            m_sink.SaveReport();
    } catch (const std::exception &) {
        // The walk is over; a report that cannot be written now has nobody left to tell.
    }
}

bool Walk::mailUnderWay() const
{
    return m_mail && m_mail->mailUnderWay();
}

ServerProbe *Walk::current() const
{
    return m_written < m_taken ? m_probes[std::size_t(m_written)].get() : nullptr;
}

bool Walk::lookupPending() const
{
    const ServerProbe *probe = m_pace.serversAtOnce == 1 ? current() : nullptr;
    return probe && probe->lookupPending();
}

bool Walk::inServiceCheck() const
{
    const ServerProbe *probe = m_pace.serversAtOnce == 1 ? current() : nullptr;
    return probe && probe->inServiceCheck();
}

bool Walk::mayTakeMore() const
{
    return m_running && !m_sourceEnded && m_taken - m_written < m_pace.serversAtOnce
        && m_echoes->waitingToLeave() < EchoesAhead;
}

void Walk::startSome()
{
    for (int n = 0; n < StartsPerTurn && mayTakeMore(); ++n) {
        std::optional<ServerRecord> entry;
        try {
            entry = m_next();
        } catch (const std::exception &error) {
            return fail(QString::fromUtf8(error.what()));
        }
        if (!m_running)
            return;   // the source ended the walk
        if (!entry) {
            m_sourceEnded = true;
            break;
        }
        m_files << ReportLog::reportFileName(m_reportFolder, entry->IP);
        m_entries.push_back(std::move(*entry));
        m_probes.emplace_back();
        try {
            startOrQueue(m_taken++);
        } catch (...) {
            return end();   // a server that cannot be started ends the walk there
        }
    }
    if (mayTakeMore())
        m_starter.start(0);
    else if (m_running && !m_sourceEnded && m_echoes->waitingToLeave() >= EchoesAhead)
        m_starter.start(std::max(1, int(m_pace.echoPace.count()) * EchoesAhead / 2));   // when half have left
    m_writer.start();
    // One at a time, the server just taken is written from its first line on.
    if (m_pace.serversAtOnce == 1 && m_written < m_taken && current() && !m_serverOpen && openServer(m_written))
        progressed(m_written);
}

// An entry whose report file an earlier entry still checks waits for it.
void Walk::startOrQueue(int index)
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
bool Walk::stillChecking(int index) const
{
    if (index < m_written)
        return false;
    const ServerProbe *probe = m_probes[std::size_t(index)].get();
    return !probe || !probe->isFinished();
}

void Walk::startProbe(int index)
{
    auto probe = std::make_unique<ServerProbe>(m_entries[std::size_t(index)], m_shared);
    connect(probe.get(), &ServerProbe::finished, this, [this, index] { probeFinished(index); });
    connect(probe.get(), &ServerProbe::progressed, this, [this, index] { progressed(index); });
    connect(probe.get(), &ServerProbe::checkDone, this, &Walk::checkDone);
    connect(probe.get(), &ServerProbe::failed, this, &Walk::failLater);
    if (m_pace.serversAtOnce == 1)
        connect(probe.get(), &ServerProbe::busy, this, &Walk::busy);
    ServerProbe *started = probe.get();
    m_probes[std::size_t(index)] = std::move(probe);
    started->start();
}

// The server being written, one at a time, has its lines written as they come, in the same turn
// of the event loop; its end (the last save, the next server) comes from the writer's turn.
void Walk::progressed(int index)
{
    if (index != m_written)
        return;
    m_writer.start();
    if (m_pace.serversAtOnce > 1 || !m_serverOpen || mailUnderWay())
        return;
    try {
        m_probes[std::size_t(index)]->writeTo(m_sink, [this] { return mailUnderWay(); });
    } catch (const std::exception &error) {
        failLater(QString::fromUtf8(error.what()));
    }
}

void Walk::probeFinished(int index)
{
    const auto next = m_nextOnFile.constFind(index);
    if (next != m_nextOnFile.cend())
        startProbe(m_nextOnFile.take(index));
    if (index == m_written)
        m_writer.start();
}

// The server taken first and not yet written, as far as it has come; a server's alert e-mail
// under way holds the writing until it has ended (the dispatch calls back).
void Walk::writeNext()
{
    if (!m_running || mailUnderWay())
        return;   // an alert's e-mail under way holds the writing: its lines come first
    if (m_written >= m_taken) {
        if (m_sourceEnded)
            end();
        return;
    }
    ServerProbe *probe = current();
    if (!probe)
        return;   // waits for an entry on the same file; its end starts the writer again
    // One server at a time, its lines are written as they come; many at once, a server is
    // written whole, when it has finished.
    if (m_pace.serversAtOnce > 1 && !probe->isFinished())
        return;
    if (!m_serverOpen && !openServer(m_written))
        return;
    try {
        if (!probe->writeTo(m_sink, [this] { return mailUnderWay(); }))
            return;
        if (m_sink.hasUnsavedLines())
            m_sink.SaveReport();
    } catch (const std::exception &error) {
        return fail(QString::fromUtf8(error.what()));
    }
    m_serverOpen = false;
    m_probes[std::size_t(m_written)].reset();
    ++m_written;
    if (m_starter.isActive())
        return m_writer.start();
    startSome();   // the next server in this turn: one turn less per server
}

// A report that cannot be opened is told by the sink; anything else ends the walk there.
bool Walk::openServer(int index)
{
    try {
        m_sink.open(m_files[index], m_entries[std::size_t(index)].IP);
    } catch (...) {
        end();
        return false;
    }
    m_serverOpen = true;
    return true;
}

// From inside a probe's own call: the walk stops from the event loop, unless it has ended or
// another has started by then.
void Walk::failLater(const QString &message)
{
    QMetaObject::invokeMethod(
        this,
        [this, message, walk = m_walkNumber] {
            if (walk == m_walkNumber && m_running)
                fail(message);
        },
        Qt::QueuedConnection);
}

void Walk::fail(const QString &message)
{
    stop();
    emit failed(message);
}

void Walk::end()
{
    stop();
    emit finished();
}
