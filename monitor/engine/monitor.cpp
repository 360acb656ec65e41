#include "monitor/engine/monitor.h"

#include "common/regionaltime.h"
#include "monitor/data/servertable.h"
#include "monitor/echo/icmpsocket.h"
#include "monitor/engine/livesettings.h"
#include "monitor/reports/reportlog.h"

#include <memory>
#include <utility>

Monitor::Monitor(ServerTable &table, LiveSettings &settings, QObject *parent, TimeSource now)
    : QObject(parent)
    , m_table(table)
    , m_settings(settings)
    , m_now(now)
    , m_walk(now, this)
{
    m_pageFollow.setSingleShot(true);
    m_pageFollow.setInterval(PageFollowMs);
    connect(&m_pageFollow, &QTimer::timeout, this, [this] {
        if (m_pageRecord >= 0) {
            showOnPage();
            m_pageFollow.start();
        }
    });
    connect(&m_walk, &Walk::finished, this, &Monitor::endWalk);
    connect(&m_walk, &Walk::failed, this, &Monitor::failWalk);
    connect(&m_walk, &Walk::busy, this, &Monitor::busy);
    connect(&m_walk.sink(), &ReportSink::reportLine, this, &Monitor::reportLine);
    connect(&m_walk.sink(), &ReportSink::busy, this, &Monitor::busy);
}

Monitor::~Monitor()
{
    m_walkActive = false;
    m_walk.stop();
}

QString Monitor::echoSocketProblem()
{
    return IcmpSocket().problem();
}

int Monitor::interval() const
{
    bool whole = false;
    const int minutes = m_settings.intervalText().trimmed().toInt(&whole);
    return whole ? minutes : 1;
}

void Monitor::minutePassed(QObject *, int)
{
    ++m_minuteCount;
    if (m_minuteCount < interval())
        return;
    m_minuteCount = 0;
    StartWalk();
}

void Monitor::start()
{
    setChecks(true, false);
    m_running = true;
    StartWalk();
}

void Monitor::stop()
{
    setChecks(false, true);
    m_running = false;
    m_startAfterWalk = false;   // a walk that was to follow the running one does not start
}

bool Monitor::holdsMinutes() const
{
    return m_walkActive && m_oneAtATime && !m_walk.inServiceCheck() && !m_walk.lookupPending();
}

void Monitor::setChecks(bool start, bool stop)
{
    m_startChecked = start;
    m_stopChecked = stop;
    emit checksChanged(start, stop);
}

void Monitor::StartWalk()
{
    if (!m_running)
        return;
    if (m_walkActive && !m_walk.lookupPending()) {
        m_startAfterWalk = true;   // the walk under way goes on to its last server first
        return;
    }
    m_startAfterWalk = false;
    m_walk.stop();   // superseded while it waited for a name: it writes nothing more
    m_walkActive = true;
    const WalkSnapshot snapshot = m_settings.walkSnapshot();
    emit walkStarted();
    emit walkSettingsRead(snapshot);
    emit reportCleared();
    tellNotices(snapshot);
    if (const QString notice = m_walkNotice ? m_walkNotice() : QString(); !notice.isEmpty())
        emit reportLine(notice);
    const QDateTime now = m_now();
    emit captionChanged(RegionalTime::longTime(now));
    PrepareReportFolder(now, snapshot.keepDays);
    try {
        startWalking(snapshot);
    } catch (const std::exception &error) {
        failWalk(QString::fromUtf8(error.what()));
    }
}

void Monitor::startWalking(const WalkSnapshot &snapshot)
{
    m_table.reloadIfChanged();   // a table copied over or imported into since: walk what it holds now
    if (!m_table.isOpen() || m_table.recordCount() == 0)
        return endWalk();
    m_oneAtATime = !snapshot.allAtOnce;
    m_walk.setIpv6(snapshot.ipv6);
    m_walkRecord = -1;
    if (m_oneAtATime)
        return m_walk.start([this] { return NextServer(); }, m_reportFolder, WalkPace::oneAtATime(),
                            snapshot.checkBounds());
    m_walk.start(liveEntriesNow(), m_reportFolder, WalkPace::allAtOnce(), snapshot.checkBounds());
}

// A mistake in the settings is no event of a server: said in the report box only, once per run.
void Monitor::tellNotices(const WalkSnapshot &snapshot)
{
    for (const QString &notice : snapshot.notices()) {
        if (m_notices.first(notice))
            emit reportLine(notice);
    }
}

void Monitor::PrepareReportFolder(const QDateTime &now, int keepDays)
{
    const ReportLog::DayFolder day = ReportLog::PrepareReportFolder(m_settings.reportRootText(), now);
    m_reportDay = day.ReportDay;
    m_reportFolder = day.ReportFolder;
    const ReportRetention::Sweep sweep = m_retention.dayStarted(m_settings.reportRootText(), now, keepDays);
    for (const QString &line : {ReportRetention::removedLine(sweep), ReportRetention::leftLine(sweep)}) {
        if (!line.isEmpty())
            emit reportLine(line);
    }
}

// The walk keeps its own place and reads each entry when it takes it: a row chosen or a record
// edited on the page meanwhile changes nothing of what it checks. Entries switched off or
// without an address are passed over.
std::optional<ServerRecord> Monitor::NextServer()
{
    for (;;) {
        m_walkRecord = m_table.nextRecord(m_walkRecord);
        if (m_walkRecord < 0)
            return std::nullopt;   // the page's cursor stays on the last record
        ServerRecord entry = m_table.storedRecord(m_walkRecord);
        followOnPage(m_walkRecord);
        if (ServerRecord::on(entry.STAV) && !entry.IP.isEmpty()) {
            m_reportFile = ReportLog::reportFileName(m_reportFolder, entry.IP);
            return entry;
        }
    }
}

// Every live entry as stored now; the page and its current row are left alone.
Walk::NextEntry Monitor::liveEntriesNow()
{
    auto entries = std::make_shared<std::vector<ServerRecord>>();
    for (int record = m_table.nextRecord(-1); record >= 0; record = m_table.nextRecord(record)) {
        ServerRecord entry = m_table.storedRecord(record);
        if (ServerRecord::on(entry.STAV) && !entry.IP.isEmpty())
            entries->push_back(std::move(entry));
    }
    return [entries, next = std::size_t(0)]() mutable -> std::optional<ServerRecord> {
        if (next == entries->size())
            return std::nullopt;
        return std::move((*entries)[next++]);
    };
}

// The page's current row follows the walk, at most once a PageFollowMs: showing a record costs
// the page far more than checking a server on a near network, and nobody reads faster. The walk's
// last record is shown when it ends.
void Monitor::followOnPage(int record)
{
    m_pageRecord = record;
    if (m_pageFollow.isActive())
        return;   // its time-out shows the record taken last
    showOnPage();
    m_pageFollow.start();
}

// Unless the user is editing or adding a record there: a move would save or drop it.
void Monitor::showOnPage()
{
    const int record = std::exchange(m_pageRecord, -1);
    try {
        if (record >= 0 && m_table.isOpen() && m_table.state() == ServerTable::State::Browse
            && m_table.currentRecord() != record)
            m_table.moveToRecord(record);
    } catch (const std::exception &) {
        // The page shows where it was; the walk does not depend on it.
    }
}

void Monitor::endWalk()
{
    if (!m_walkActive)
        return;
    m_walkActive = false;
    m_pageFollow.stop();
    showOnPage();
    emit walkEnded();
    if (m_startAfterWalk) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (std::exchange(m_startAfterWalk, false))
                    StartWalk();
            },
            Qt::QueuedConnection);
    }
}

void Monitor::failWalk(const QString &message)
{
    m_walk.stop();
    endWalk();   // a walk that fell due meanwhile still starts
    emit errorRaised(message);
}

void Monitor::stopWalk()
{
    m_startAfterWalk = false;
    m_walk.stopKeepingWritten();
    endWalk();
}
