/*
 * Runs the monitor on the event loop without a window, and connects the engine, the metrics, the
 * minute pulse, the single instance socket and the signals. start() prepares everything in a fixed
 * order and gives an exit status on the first failure that rules out running. After that, minutes
 * and signals drive it: each minute may reload changed files before the monitor is told of it, and
 * a signal travels from its handler through a pipe to takeSignal(). The table and the settings are
 * shared with the engine, so reload() leaves them alone while a walk is under way.
 */
#include "monitor/headless/headlessmonitor.h"

#include "common/datalocation.h"
#include "common/programerror.h"
#include "common/regionaltime.h"
#include "common/storedvalues.h"
#include "monitor/alerts/alertcontrol.h"
#include "monitor/alerts/alertdispatch.h"
#include "monitor/engine/monitor.h"
#include "monitor/reports/reportlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// At file scope because a signal handler receives nothing but the signal's number. Index 0 is the
// read end, 1 the write end.
int signalPipe[2] = {-1, -1};

// Only what is safe in a signal handler: the signal number goes into the pipe, the event
// loop takes it from there.
void onSignal(int number)
{
    const char byte = static_cast<char>(number);
    // The write end does not block: with the pipe full the byte is lost, but the interrupted
    // thread is not stuck in its handler.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Used for blocking and for unblocking, so both act on the same set. The two loops in
// watchSignals() and here must list the same numbers.
sigset_t watchedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, number);
    return set;
}

void printLine(std::FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, bytes.size(), stream);
    // Standard output to a file or a pipe is buffered in blocks; without the flush, a line could
    // wait there long after its event.
    std::fflush(stream);
}

// Cheap mark of a file's content: the time of change in milliseconds and the size, such as
// "1700000000000/5120". A missing file gives an empty string, which differs from the stamp of any
// file that exists.
QString fileStamp(const QString &path)
{
    const QFileInfo info(path);
    return info.exists()
        ? QString::number(info.lastModified().toMSecsSinceEpoch()) + u'/' + QString::number(info.size())
        : QString();
}

}   // namespace

// The engine is built on m_table and m_settings, so the class must go on declaring them before
// m_engine: members are made in the order of their declaration.
HeadlessMonitor::HeadlessMonitor()
    : m_instance(DataLocation::current().tableFolder())
    , m_settings(DataLocation::current().recipientsPath())
    // No sound without a desktop; the alert policy as saved, its state beside the table.
    , m_engine(m_table, m_settings, nullptr, {},
               QDir(DataLocation::current().tableFolder()).filePath(QStringLiteral("alertstate.json")))
{
    Monitor &monitor = m_engine.monitor();
    connect(&monitor, &Monitor::reportLine, this, [](const QString &line) { printLine(stdout, line); });
    connect(&monitor, &Monitor::errorRaised, this, [](const QString &message) { printLine(stderr, message); });
    m_metrics.watch(monitor);
    m_engine.setAlertCounter(
        [this](const QString &channel, const QString &outcome) { m_metrics.alertRaised(channel, outcome); });
    AlertControl &control = m_engine.alertControl();
    connect(&control, &AlertControl::muteChanged, this,
            [this](const QDateTime &until) { m_metrics.alertsMutedUntil(until); });
    // Carries out a reload that was asked for during the walk and put off by reload().
    connect(&monitor, &Monitor::walkEnded, this, [this] {
        if (m_reloadAfterWalk)
            reload(true);
    });
    connect(&m_table, &ServerTable::notice, this, [](const QString &text) { printLine(stdout, text); });
    connect(&m_pulse, &MinutePulse::minute, this, &HeadlessMonitor::minute);
    m_pulse.setHold([&monitor] { return monitor.holdsMinutes(); });
}

HeadlessMonitor::~HeadlessMonitor()
{
    // watchSignals() sets m_signals right after the pipe is made, so null means that there are no
    // descriptors to close.
    if (m_signals) {
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
    }
}

// Any reply but the headless one, an empty one included, is taken as coming from a monitor with a
// window.
QString HeadlessMonitor::alreadyRunningMessage(const QByteArray &reply)
{
    return reply == SingleInstance::headlessReply() ? QStringLiteral("Sentinex už beží bez okna (služba).")
                                                    : QStringLiteral("Sentinex už beží s oknom; najprv ho ukončite.");
}

// The order matters. The claim comes before the table is touched, the folder and file name before
// openTable(), and the settings before checkReportFolder(), which reads the report root from them.
// The signal handlers are in place before the first walk can start.
int HeadlessMonitor::start()
{
    RegionalTime::useEnvironmentLocale();
    if (!m_instance.claim()) {
        QString problem;
        const QByteArray reply = SingleInstance::announce(DataLocation::current().tableFolder(), true, &problem);
        printLine(stderr, problem.isEmpty() ? alreadyRunningMessage(reply) : problem);
        return AlreadyRunning;
    }
    // The claim can succeed without a working socket. That is said, but does not stop the monitor.
    if (!m_instance.problem().isEmpty())
        printLine(stderr, m_instance.problem());
    m_instance.setReply(SingleInstance::headlessReply());
    m_instance.setRequestHandler([this](const QByteArray &line) { return m_engine.alertControl().request(line); });
    printLine(stdout, DataLocation::current().notice());
    const QString folder = DataLocation::current().tableFolder();
    if (!DataLocation::makeTableFolder(folder)) {
        printLine(stderr, QStringLiteral("Zložku %1 nemožno vytvoriť.").arg(folder));
        return CannotStart;
    }
    m_table.setFolder(folder);
    m_table.setFileName(QStringLiteral("tabip.dbf"));
    m_engine.alerts().setAcknowledgeSocket(SingleInstance::socketPath(folder));
    try {
        m_settings.load();
    } catch (const ProgramError &error) {
        printLine(stderr, error.message());
        return CannotStart;
    }
    if (!openTable() || !checkReportFolder())
        return CannotStart;
    // A missing echo socket is reported and the start goes on, unlike the failures above.
    const QString problem = Monitor::echoSocketProblem();
    if (!problem.isEmpty())
        printLine(stderr, problem);
    watchSignals();
    m_metrics.start(metricsPort(), metricsAddress(), [](const QString &line) { printLine(stdout, line); });
    m_engine.alertControl().resume();
    m_engine.monitor().start();
    return -1;
}

bool HeadlessMonitor::openTable()
{
    try {
        // Only read: a table copied over it or imported into it is never written into.
        m_table.open(ServerTable::Access::ReadOnly);
    } catch (const std::exception &error) {
        printLine(
            stderr,
            QStringLiteral("Tabuľku %1 nemožno otvoriť: %2").arg(m_table.filePath(), QString::fromUtf8(error.what())));
        return false;
    }
    // Taken after a successful open. If a changed file cannot be opened, the old stamp stays, so
    // the next minute outside a walk sees a difference and tries again.
    m_tableStamp = fileStamp(m_table.filePath());
    return true;
}

// Reports that cannot be written would go unnoticed without a window: say so and end.
bool HeadlessMonitor::checkReportFolder()
{
    const ReportLog::DayFolder day = ReportLog::PrepareReportFolder(m_settings.reportRootText(),
                                                                    QDateTime::currentDateTime());
    if (DataLocation::isWritableFolder(day.ReportFolder))
        return true;
    printLine(stderr, QStringLiteral("Do zložky reportov %1 nemožno zapisovať.").arg(day.ReportFolder));
    return false;
}

void HeadlessMonitor::holdSignals()
{
    // The mask belongs to the calling thread and is inherited by threads made later. A thread
    // started before this call would still take the signals with their default, fatal action.
    const sigset_t held = watchedSignals();
    ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

void HeadlessMonitor::watchSignals()
{
    const sigset_t held = watchedSignals();
    // Runs at each way out, after the handlers are set. A signal that came since holdSignals() is
    // delivered at that moment and finds its handler; if the pipe could not be made, it meets the
    // default action instead.
    const auto release = qScopeGuard([&] { ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr); });
    // Not blocking lets takeSignal() read until the pipe is empty and return to the event loop.
    // Close-on-exec keeps both ends out of the programs the monitor starts.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_signals = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signals, &QSocketNotifier::activated, this, &HeadlessMonitor::takeSignal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls the signal interrupts are resumed where the system allows it, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
}

void HeadlessMonitor::takeSignal()
{
    char number = 0;
    // Several signals may have come before the event loop got here, so the pipe is emptied in
    // order. SIGHUP and then SIGTERM leave the bytes 1 and 15: first a reload, then the end.
    while (::read(signalPipe[0], &number, 1) == 1) {
        if (number == SIGHUP)
            reload(true);
        else
            end();
    }
}

// The files are looked at before the minute may start a walk, so a walk starts with what
// they hold now.
void HeadlessMonitor::minute()
{
    if (!m_engine.monitor().walkUnderWay())
        reload(false);
    m_engine.monitor().minutePassed();
}

// With always set, both files are read whatever their state; otherwise just those that changed.
// During a walk nothing is read: a request with always is remembered in m_reloadAfterWalk, and one
// without it does not clear an earlier request.
void HeadlessMonitor::reload(bool always)
{
    if (m_engine.monitor().walkUnderWay()) {
        m_reloadAfterWalk = m_reloadAfterWalk || always;
        return;
    }
    m_reloadAfterWalk = false;
    if (always || m_settings.changedOnDisk()) {
        try {
            m_settings.load();
            printLine(stdout, QStringLiteral("Nastavenia boli načítané znova."));
        } catch (const ProgramError &error) {
            printLine(stderr, error.message());
        }
    }
    // With a stored stamp of "1000/512", a file now at "2000/512" is opened again although its
    // size is the same.
    if (always || fileStamp(m_table.filePath()) != m_tableStamp) {
        try {
            // The table may already be closed, when an earlier attempt to open it again failed.
            if (m_table.isOpen())
                m_table.close();
        } catch (const std::exception &error) {
            printLine(stderr, QString::fromUtf8(error.what()));
        }
        if (openTable())
            printLine(stdout, QStringLiteral("Tabuľka serverov bola načítaná znova."));
    }
}

// The check under way is dropped: it writes no failure line and raises no alert; the lines its
// server's block already has are kept.
void HeadlessMonitor::end()
{
    // The walk is stopped before the table it goes through is closed.
    m_engine.monitor().stopWalk();
    try {
        if (m_table.isOpen())
            m_table.close();
    } catch (const std::exception &error) {
        printLine(stderr, QString::fromUtf8(error.what()));
    }
    // Queued, so quit() runs from the event loop once takeSignal() has returned.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
