#include "monitor.h"

#include "livesettings.h"
#include "regionaltime.h"
#include "reportlog.h"
#include "servertable.h"
#include "servicechecks.h"
#include "ping.h"

#include <QDir>
#include <QScopeGuard>

#include <utility>

namespace {

ServiceChecks &noServiceChecks()
{
    static NoServiceChecks none;
    return none;
}

} // namespace

Monitor::Monitor(ServerTable &table, LiveSettings &settings, QObject *parent, TimeSource now)
    : QObject(parent), m_table(table), m_settings(settings), m_now(now), m_fping(this, now),
      m_concurrent(m_fping, now, this), m_checks(&noServiceChecks())
{
    connect(&m_concurrent, &ConcurrentWalk::finished, this, &Monitor::endWalk);
    connect(&m_concurrent, &ConcurrentWalk::failed, this, [this](const QString &message) {
        endWalk();
        emit errorRaised(message);
    });
    connect(&m_fping, &FPing::reportLine, this, &Monitor::reportLine);
    connect(&m_fping, &FPing::busy, this, &Monitor::busy);
    connect(&m_fping, &FPing::pingDone, this, &Monitor::queueNextServer);
    connect(&m_fping, &FPing::reportNotWritten, this, &Monitor::tellReportNotWritten);
    // A look-up answer whose handling failed was stopped by the component: the walk ends there.
    connect(&m_fping.Ping1(), &Ping::handlerFailed, this, [this](const QString &message) {
        endWalk();
        emit errorRaised(message);
    });
}

Monitor::~Monitor()
{
    m_walkActive = false;
    m_concurrent.stop();
    m_fping.Abandon();
}

void Monitor::setServiceChecks(ServiceChecks *checks)
{
    m_checks = checks ? checks : &noServiceChecks();
}

int Monitor::interval() const
{
    bool whole = false;
    const int minutes = m_settings.intervalText().trimmed().toInt(&whole);
    return whole ? minutes : 1;
}

void Monitor::AMClock1Minute(QObject *, int)
{
    ++MinuteCount;
    if (MinuteCount < interval())
        return;
    MinuteCount = 0;
    StartWalk();
}

void Monitor::tart1Click()
{
    setChecks(true, false);
    Running = true;
    StartWalk();
}

void Monitor::Stop1Click()
{
    setChecks(false, true);
    Running = false;
    m_startAfterWalk = false;   // a walk that was to follow the running one does not start
}

bool Monitor::holdsMinutes() const
{
    return m_walkActive && !m_concurrent.running() && !m_inServiceCheck && !m_fping.lookupPending();
}

void Monitor::setChecks(bool start, bool stop)
{
    m_startChecked = start;
    m_stopChecked = stop;
    emit checksChanged(start, stop);
}

void Monitor::StartWalk()
{
    if (!Running)
        return;
    if (m_walkActive && !m_fping.lookupPending()) {
        m_startAfterWalk = true;   // the walk under way goes on to its last server first
        return;
    }
    m_startAfterWalk = false;
    ++m_walkId;
    m_walkActive = true;
    m_fping.Abandon();
    emit walkStarted();

    emit reportCleared();
    m_reportFailureTold = false;
    const QDateTime now = m_now();
    emit captionChanged(RegionalTime::longTime(now));
    PrepareReportFolder(now);
    try {
        m_table.reloadIfChanged();   // a table copied over or imported into since: walk what it holds now
        if (!m_table.isOpen() || m_table.recordCount() == 0) {
            endWalk();
            return;
        }
        if (m_concurrentWanted && m_concurrentWanted())
            return walkAllAtOnce();
        m_walkRecord = m_table.nextRecord(-1);
        takeEntry(m_walkId);
    } catch (const std::exception &error) {
        failWalk(error);
    }
}

void Monitor::PrepareReportFolder(const QDateTime &now)
{
    const ReportLog::DayFolder day = ReportLog::PrepareReportFolder(m_settings.reportRootText(), now);
    ReportDay = day.ReportDay;
    ReportFolder = day.ReportFolder;
    const ReportRetention::Sweep sweep = m_retention.dayStarted(m_settings.reportRootText(), now, ReportRetention::storedKeepDays());
    for (const QString &line : {ReportRetention::removedLine(sweep), ReportRetention::leftLine(sweep)}) {
        if (!line.isEmpty())
            emit reportLine(line);
    }
}

// Takes the walk's next entry or passes it over. The walk keeps its own place and its own copy
// of the entry: a row chosen or a record edited on the page meanwhile changes nothing of what
// it checks.
void Monitor::takeEntry(quint64 walk)
{
    if (walk != m_walkId || !m_walkActive)
        return;
    if (m_walkRecord < 0) {
        endWalk();
        return;
    }
    m_entry = m_table.storedRecord(m_walkRecord);
    followOnPage(m_walkRecord);
    if (!ServerRecord::on(m_entry.STAV) || m_entry.IP.isEmpty()) {
        m_fping.EchoPending = true;
        queueNextServer(QString());
        return;
    }
    ReportFile = ReportLog::reportFileName(ReportFolder, m_entry.IP);
    try {
        m_fping.LoadReport(ReportFile);
        m_fping.StartPing(m_entry.IP);
    } catch (...) {
        // A report that cannot be written does not come here (the ping worker tells it and goes
        // on); what does ends the walk at this server, and the next one starts from the top.
        ReportFile.clear();
        m_fping.Abandon();
        endWalk();
    }
}

// Every live entry as stored now; the page and its current row are left alone.
void Monitor::walkAllAtOnce()
{
    QList<ServerRecord> entries;
    for (int record = m_table.nextRecord(-1); record >= 0; record = m_table.nextRecord(record)) {
        const ServerRecord entry = m_table.storedRecord(record);
        if (ServerRecord::on(entry.STAV) && !entry.IP.isEmpty())
            entries << entry;
    }
    if (entries.isEmpty())
        return endWalk();
    m_concurrent.start(entries, ReportFolder);
}

// The page's current row follows the walk, unless the user is editing or adding a record there:
// a move would save or drop it.
void Monitor::followOnPage(int record)
{
    if (m_table.state() == ServerTable::State::Browse && m_table.currentRecord() != record)
        m_table.moveToRecord(record);
}

void Monitor::queueNextServer(const QString &address)
{
    const quint64 walk = m_walkId;
    QMetaObject::invokeMethod(
        this,
        [this, walk, address] {
            if (walk == m_walkId && m_walkActive)
                NextServer(address);
        },
        Qt::QueuedConnection);
}

void Monitor::NextServer(const QString &address)
{
    if (!m_walkActive)
        return;
    const quint64 walk = m_walkId;
    try {
        if (!m_fping.EchoPending)
            runServiceChecks(address);
        if (walk != m_walkId || !m_walkActive)
            return;
        m_walkRecord = m_table.nextRecord(m_walkRecord);
        if (m_walkRecord < 0) {
            endWalk();   // the cursor stays on the last record
            return;
        }
        takeEntry(walk);
    } catch (const std::exception &error) {
        failWalk(error);
    }
}

void Monitor::runServiceChecks(const QString &address)
{
    const ServerRecord entry = m_entry;   // a check lets events run, and a new walk may start
    const auto on = &ServerRecord::on;
    m_checks->setHost(address);
    m_checks->setEntry(entry.IP);
    if (on(entry.HTTP) && !serviceCheck([&] { m_checks->http(); }))
        return;
    if (on(entry.FTP) && !serviceCheck([&] { m_checks->ftp(entry.FTPNAME, entry.FTPPASS); }))
        return;
    if (on(entry.SMTP) && !serviceCheck([&] { m_checks->smtp(); }))
        return;
    if (on(entry.POP))
        serviceCheck([&] { m_checks->pop(entry.POPNAME, entry.POPPASS); });
}

// Runs one check; false when the walk was ended meanwhile (the program is closing).
bool Monitor::serviceCheck(const std::function<void()> &check)
{
    const quint64 walk = m_walkId;
    m_inServiceCheck = true;
    const auto leave = qScopeGuard([this] { m_inServiceCheck = false; });
    check();
    return walk == m_walkId && m_walkActive;
}

void Monitor::endWalk()
{
    if (!m_walkActive)
        return;
    m_walkActive = false;
    emit walkEnded();
    if (m_startAfterWalk) {
        QMetaObject::invokeMethod(
            this, [this] { if (std::exchange(m_startAfterWalk, false)) StartWalk(); }, Qt::QueuedConnection);
    }
}

void Monitor::failWalk(const std::exception &error)
{
    m_concurrent.stop();
    m_fping.Abandon();
    endWalk();   // a walk that fell due meanwhile still starts
    emit errorRaised(QString::fromUtf8(error.what()));
}

// A report disk that is full or gone costs the record, not the monitoring: every server is
// still checked and alerted. Said once per walk, or a full disk would fill the report box.
void Monitor::tellReportNotWritten(const QString &path, const QString &reason)
{
    if (std::exchange(m_reportFailureTold, true))
        return;
    emit reportLine(QStringLiteral("Report %1 sa nedá zapísať: %2").arg(QDir::toNativeSeparators(path), reason));
}

void Monitor::stopWalk()
{
    m_startAfterWalk = false;
    m_concurrent.stop();
    m_fping.Abandon();
    endWalk();
}
