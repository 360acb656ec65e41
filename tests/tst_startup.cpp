/*
 * Starts the monitor program as separate processes and checks what happens between copies of it:
 * who holds the claim, what a second start does, and how a command line reaches the copy already
 * running. Before each test, init() makes a new temporary folder and copies the program into it;
 * startMonitor() launches long-running copies from there, command() runs short ones to their end,
 * and cleanup() kills whatever is left. Tests that need a running monitor wait for its socket or
 * its table first, since a later process started too early could win the claim. Two tests use
 * SingleInstance directly in the test process, and the last group plays two system users against
 * each other and needs root.
 */
#include "monitor/headless/singleinstance.h"
#include "tests/support/monitorcopy.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <QCryptographicHash>

#include <algorithm>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs the real program from a folder of its own, with its own runtime, config and home
// folders, so that nothing of the user's is touched.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstStartCreatesDataFolderAndTable();
    void secondStartEndsAtOnce();
    void staleLockDoesNotBlock();
    void announcementReachesRunningCopy();
    void idleConnectionsAreBounded();
    void muteFromTheCommandLine_data();
    void muteFromTheCommandLine();
    void muteWithoutARunningMonitor();
    void anotherUserCannotAnswerForTheMonitor_data();
    void anotherUserCannotAnswerForTheMonitor();

private:
    QProcessEnvironment environment() const;
    // The program with these arguments to its end: its status and what it said.
    std::pair<int, QString> command(const QStringList &arguments);
    QProcess *startMonitor();
    bool waitForSocket(QProcess *process);
    QString runtimeFolder() const { return m_dir->filePath(QStringLiteral("run")); }
    QString dataFolder() const { return m_dir->filePath(QStringLiteral("app/DATA")); }

    // The root of everything a test writes. Replacing it in init() deletes the previous test's
    // folder, so by then the processes that ran from it must be gone.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Full path of the copied program inside m_dir; set anew for each test, because the folder
    // changes.
    QString m_program;
    // Owned here: a pointer got from startMonitor() stays valid until cleanup() deletes it, so
    // tests must not delete it themselves.
    QList<QProcess *> m_processes;
};

// QtTest calls this before each test function and each data row, so no lock, socket, table or mute
// is carried over from one to the next.
void TestStartup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir(m_dir->path()).mkpath(QStringLiteral("app"));
    QDir(m_dir->path()).mkpath(QStringLiteral("run"));
    // A runtime folder must belong to its user alone, and mkpath() makes folders by the umask, so
    // the mode is set explicitly.
    chmod(QFile::encodeName(runtimeFolder()).constData(), 0700);
    m_program = m_dir->filePath(QStringLiteral("app/sentinex"));
    QVERIFY(copyMonitorProgram(m_dir->filePath(QStringLiteral("app"))));
}

// Runs after a failed test too. QVERIFY and QCOMPARE leave the test function at once, so processes
// are ended here and not at the end of each test.
void TestStartup::cleanup()
{
    for (QProcess *process : std::as_const(m_processes)) {
        // For a process that has already ended, kill() does nothing and waitForFinished() returns
        // at once, so only copies still running cost time.
        process->kill();
        process->waitForFinished(5000);
        delete process;
    }
    m_processes.clear();
}

// Starts from the environment of the test run, so that PATH and the like still work, and overrides
// what decides where the program keeps its files, which display it uses and which language it
// speaks.
QProcessEnvironment TestStartup::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("HOME"), m_dir->path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("sk_SK.UTF-8"));
    return env;
}

// The status is -1 when the program did not start or was still running after 20 seconds; a copy
// still running is then killed as the local QProcess goes away. Standard output comes before
// standard error in the text, whatever the order in which they were written.
std::pair<int, QString> TestStartup::command(const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(m_program, arguments);
    if (!process.waitForFinished(20000))
        return {-1, QString()};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

// Does not report a failed start itself: the process is returned either way, and waitForSocket()
// gives false for one that is not running. Errors of the monitor go straight to the test's own
// output.
QProcess *TestStartup::startMonitor()
{
    auto *process = new QProcess;
    process->setProcessEnvironment(environment());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(m_program, {});
    process->waitForStarted(10000);
    m_processes << process;
    return process;
}

// Polls up to 300 times with 50 ms between, about 15 seconds, and gives up early once the process
// has ended. Only the existence of the socket file is looked at, not whether someone listens on
// it.
bool TestStartup::waitForSocket(QProcess *process)
{
    const QString socket = SingleInstance::socketPath(dataFolder());
    for (int i = 0; i < 300 && process->state() == QProcess::Running; ++i) {
        if (QFile::exists(socket))
            return true;
        // Besides pausing, qWait() runs the event loop, which lets QProcess notice that the child
        // has ended.
        QTest::qWait(50);
    }
    return false;
}

void TestStartup::firstStartCreatesDataFolderAndTable()
{
    QProcess *first = startMonitor();
    QVERIFY(waitForSocket(first));
    QFile table(m_dir->filePath(QStringLiteral("app/DATA/tabip.dbf")));
    // The socket and the table may appear in either order, so the table gets a wait of its own.
    QTRY_VERIFY_WITH_TIMEOUT(table.exists(), 10000);
    QCOMPARE(table.size(), 354);
}

// The second start has to end with success, not with an error, and must leave the first running.
// Waiting for the first one's socket settles which of the two holds the claim.
void TestStartup::secondStartEndsAtOnce()
{
    QProcess *first = startMonitor();
    QVERIFY(waitForSocket(first));

    QProcess *second = startMonitor();
    QVERIFY(second->waitForFinished(20000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
}

void TestStartup::staleLockDoesNotBlock()
{
    // A copy killed outright leaves its lock file and its socket behind.
    QProcess *crashed = startMonitor();
    QVERIFY(waitForSocket(crashed));
    crashed->kill();
    QVERIFY(crashed->waitForFinished(5000));
    // Makes sure that the situation under test exists: had the lock gone with the process, the
    // rest would pass without proving anything.
    QVERIFY(QFile::exists(SingleInstance::lockPath(dataFolder())));

    QProcess *next = startMonitor();
    // Gives the new copy a second in which it would end if it took the old lock for a living one.
    QTest::qWait(1000);
    QCOMPARE(next->state(), QProcess::Running);
    QVERIFY(waitForSocket(next));

    // The socket file left by the killed copy satisfies waitForSocket() as well, so it is this
    // third start, ending with 0 while the second runs on, that shows who holds the claim now.
    QProcess *second = startMonitor();
    QVERIFY(second->waitForFinished(20000));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(next->state(), QProcess::Running);
}

void TestStartup::announcementReachesRunningCopy()
{
    // Both instances live in this process, which environment() does not reach, so the runtime
    // folder is set here. It has to be done before the first SingleInstance is made.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder()));
    SingleInstance running(dataFolder());
    QVERIFY(running.claim());
    QSignalSpy attempts(&running, &SingleInstance::anotherStartAttempted);

    SingleInstance second(dataFolder());
    QVERIFY(!second.claim());
    // Sent only after the second claim was refused, as a real second start would do. The spy above
    // must exist by now, and wait() runs the event loop in which the first instance receives the
    // message.
    SingleInstance::announce(dataFolder());
    QVERIFY(attempts.wait(5000));
    QCOMPARE(attempts.size(), 1);
}

// Connections that never finish a line hold the monitor's descriptors: a few are kept at once,
// for a few seconds each, the oldest dropped first, and a request is still answered.
void TestStartup::idleConnectionsAreBounded()
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder()));
    SingleInstance running(dataFolder());
    QVERIFY(running.claim());
    // Echoes the request, which shows how it arrives: "unmute\n" sent gives "ok unmute\n" back, so
    // the handler gets the line without its line end and adds one itself.
    running.setRequestHandler([](const QByteArray &line) { return "ok " + line + '\n'; });
    const QString socket = SingleInstance::socketPath(dataFolder());
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    // Forty is well above the eight that may stay connected, so the bound has to act.
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(socket);
        idle.back()->write("mute");   // never ended
    }
    // Counts from the clients' side. A dropped connection shows only after the event loop has run,
    // hence the QTRY macros around it.
    const auto held = [&] {
        return std::count_if(idle.cbegin(), idle.cend(),
                             [](const auto &peer) { return peer->state() == QLocalSocket::ConnectedState; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(held() <= 8, 5000);
    QVERIFY(held() > 0);   // the newest wait for their line

    QLocalSocket asking;
    asking.connectToServer(socket);
    asking.write("unmute\n");
    // The wait also ends if the connection is dropped, so a refused request fails in the
    // comparison below and not after the whole timeout.
    QTRY_VERIFY_WITH_TIMEOUT(asking.bytesAvailable() > 0 || asking.state() != QLocalSocket::ConnectedState, 5000);
    QCOMPARE(asking.readAll(), QByteArray("ok unmute\n"));
    // Nothing more is sent by the idle clients; they have to be dropped by time alone.
    QTRY_COMPARE_WITH_TIMEOUT(held(), 0, 10000);
}

void TestStartup::muteFromTheCommandLine_data()
{
    QTest::addColumn<QString>("span");
    QTest::addColumn<int>("seconds");   // from now; -1: a time of day
    QTest::newRow("an hour") << "1h" << 3600;
    QTest::newRow("minutes") << "90m" << 5400;
    QTest::newRow("days") << "2d" << 2 * 86400;
    QTest::newRow("a time of day") << "23:59" << -1;
}

// "sentinex --mute" reaches the monitor that runs with its window: it answers until when, and
// keeps the mute in its state file; "--unmute" ends it. A span it cannot take is refused
// before anything is sent.
void TestStartup::muteFromTheCommandLine()
{
    QFETCH(QString, span);
    QFETCH(int, seconds);
    QProcess *monitor = startMonitor();
    QVERIFY(waitForSocket(monitor));
    // Taken before the command runs, so that the moment the monitor counts from lies between this
    // and the later currentDateTime().
    const QDateTime before = QDateTime::currentDateTime();
    const auto [status, said] = command({"--mute", span});
    QCOMPARE(status, 0);
    QVERIFY2(said.startsWith(QStringLiteral("Upozornenia sú stlmené do ")), qPrintable(said));
    // Opened without a retry: the monitor must have written its state before it answers the
    // command.
    QFile state(m_dir->filePath(QStringLiteral("app/DATA/alertstate.json")));
    QVERIFY(state.open(QIODevice::ReadOnly));
    const QJsonObject kept = QJsonDocument::fromJson(state.readAll()).object();
    const QDateTime until = QDateTime::fromString(kept.value("mutedUntil").toString(), Qt::ISODate);
    QVERIFY(until.isValid());
    if (seconds > 0) {
        // One second of slack for a stored time without fractions. With a start at 10:00:00.7 and
        // "1h", the file may say 11:00:00, which is less than 11:00:00.7 but not less than
        // 10:59:59.7.
        QVERIFY(until >= before.addSecs(seconds - 1));
        QVERIFY(until <= QDateTime::currentDateTime().addSecs(seconds));
    } else {
        // Only the clock time is compared, in local time; the day is left open.
        QCOMPARE(until.toLocalTime().time(), QTime(23, 59));
    }

    const auto [unmuted, saidAfter] = command({"--unmute"});
    QCOMPARE(unmuted, 0);
    QCOMPARE(saidAfter.trimmed(), QStringLiteral("Upozornenia už nie sú stlmené."));
    // Opened again by name, so that the present content is read from its start even if the monitor
    // has put a new file in place of the old one.
    state.close();
    QVERIFY(state.open(QIODevice::ReadOnly));
    QVERIFY(!state.readAll().contains("mutedUntil"));

    // Status 2 marks a span that is refused, apart from 1 for no running monitor and 0 for done.
    // "2d" is taken above and "8d" refused here, so the longest span lies between them.
    for (const QString &wrong : {"0h", "8d", "soon", "25:00", ""}) {
        const auto [refused, why] = command({"--mute", wrong});
        QCOMPARE(refused, 2);
        QVERIFY2(why.contains("--mute"), qPrintable(why));
    }
    QCOMPARE(monitor->state(), QProcess::Running);
}

void TestStartup::muteWithoutARunningMonitor()
{
    const auto [status, said] = command({"--mute", "1h"});
    QCOMPARE(status, 1);
    QCOMPARE(said.trimmed(), QStringLiteral("Sentinex s touto tabuľkou serverov nebeží."));
    // The command must not write the mute itself when nobody answers; otherwise the next monitor
    // would start muted.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("app/DATA/alertstate.json"))));
}

namespace {

// A system user to run programs as. The uid 0 stands for "not found", so root cannot be
// represented, which suits a test that needs two ordinary users.
struct User
{
    uid_t uid = 0;
    gid_t gid = 0;
    static User named(const char *name)
    {
        const passwd *entry = getpwnam(name);
        return entry ? User{entry->pw_uid, entry->pw_gid} : User{};
    }
    bool known() const { return uid != 0; }
    // Arguments for setpriv, which the caller starts as the program: for uid 1 and gid 1 they
    // begin with --reuid=1 and --regid=1. Clearing the groups matters because the process would
    // otherwise keep root's supplementary groups.
    QStringList as(const QString &program, const QStringList &arguments) const
    {
        return QStringList{"--reuid=" + QString::number(uid), "--regid=" + QString::number(gid), "--clear-groups",
                           program}
        + arguments;
    }
};

// Gives a whole tree to the user and stops at the first failure. Links are changed themselves and
// not followed, so nothing outside the tree gets a new owner.
bool chownAll(const QString &path, const User &user)
{
    if (lchown(QFile::encodeName(path).constData(), user.uid, user.gid) != 0)
        return false;
    if (!QFileInfo(path).isDir() || QFileInfo(path).isSymLink())
        return true;
    // Hidden and System bring in dot files, broken links and special files; without NoDotAndDotDot
    // the recursion would never end.
    const QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                   | QDir::NoDotAndDotDot);
    return std::all_of(names.cbegin(), names.cend(),
                       [&](const QString &name) { return chownAll(QDir(path).filePath(name), user); });
}

}   // namespace

void TestStartup::anotherUserCannotAnswerForTheMonitor_data()
{
    QTest::addColumn<bool>("sharedTableFolder");   // else: a table folder too deep for a socket beside it
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("toldAtStart");
    // No runtime folder of the session and a temporary folder of all users: another user has
    // made the runtime folder Qt would choose and listens where a socket would go after that.
    QTest::newRow("table folder too deep, no runtime folder") << false << 0 << "Upozornenia sú stlmené do " << false;
    // The table folder is writable by all and another user listens beside the table first: the
    // monitor cannot listen there and says so, and the command tells that user nothing.
    QTest::newRow("table folder others write") << true << 1 << "Na miestnom sokete " << true;
}

// Another local user who listens first where the monitor's socket could be never answers for
// the monitor: "--mute" reaches the real monitor or says who answers, and that user is told
// nothing at all.
void TestStartup::anotherUserCannotAnswerForTheMonitor()
{
    QFETCH(bool, sharedTableFolder);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(bool, toldAtStart);
    const User me = User::named("daemon");
    const User other = User::named("nobody");
    // The system's own Python: another user may not reach one in root's home.
    const QString python = QStandardPaths::findExecutable("python3", {"/usr/bin", "/bin"});
    if (geteuid() != 0 || !me.known() || !other.known() || QStandardPaths::findExecutable("setpriv").isEmpty()
        || python.isEmpty())
        QSKIP("needs root, setpriv, the system's python3 and the users daemon and nobody to act as two users");

    const QDir top(m_dir->path());
    // QTemporaryDir makes its folder for the owner only, here root; both other users must be able
    // to pass through it.
    QVERIFY(chmod(QFile::encodeName(top.path()).constData(), 0755) == 0);
    const QString shared = top.filePath("shared");   // as /tmp: all may write, sticky
    QVERIFY(top.mkpath("shared") && chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    const QString home = top.filePath("home");
    QVERIFY(top.mkpath("home") && chmod(QFile::encodeName(home).constData(), 0700) == 0 && chownAll(home, me));
    // The long name makes a socket beside the table impossible: 90 letters, "/app", "/DATA" and
    // "/tabip.dbf.socket" come to 116 characters even without the temporary folder, and Linux
    // allows a socket path 108 bytes.
    const QString app = top.filePath(sharedTableFolder ? QString("mine") : QString(90, u'a') + "/app");
    QVERIFY(top.mkpath(app) && copyMonitorProgram(app));
    const QString data = app + "/DATA";
    QVERIFY(QDir().mkpath(data) && chownAll(top.filePath(sharedTableFolder ? "mine" : QString(90, u'a')), me));
    // Must follow chownAll(), which gives this folder to the monitor's user along with the rest.
    // Owned by root with the sticky bit, it lets both users create files, but neither can remove
    // the other's.
    if (sharedTableFolder)
        QVERIFY(chown(QFile::encodeName(data).constData(), 0, 0) == 0
                && chmod(QFile::encodeName(data).constData(), 01777) == 0);

    // Builds the name of the socket in the temporary folder by hand: the first 16 hex digits of
    // the SHA-256 of the data folder's path. If the monitor's naming changes, this has to follow,
    // or the other user listens where nobody calls.
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(data), QCryptographicHash::Sha256).toHex().left(16);
    const QString squat = sharedTableFolder ? data + "/tabip.dbf.socket" : shared + "/Sentinex-" + hash;
    const QString heard = shared + "/heard";
    QProcess squatter;
    squatter.setProcessChannelMode(QProcess::MergedChannels);
    // The last argument is the folder Qt falls back to without XDG_RUNTIME_DIR: "runtime-" and the
    // user's name in the temporary folder, which matches TMPDIR and USER set below.
    squatter.start(
        "setpriv",
        other.as(python, {SENTINEX_TEST_SOURCE_DIR "/socket_squatter.py", squat, heard, shared + "/runtime-daemon"}));
    QVERIFY(squatter.waitForReadyRead(10000));
    // The other user must be in place before the monitor starts. With the channels merged, an
    // error from Python shows up in this comparison.
    QCOMPARE(squatter.readAll().trimmed(), QByteArray("ready"));

    QProcessEnvironment env = environment();
    env.remove("XDG_RUNTIME_DIR");
    env.remove("XDG_CACHE_HOME");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("TMPDIR", shared);
    env.insert("USER", "daemon");
    auto *monitor = new QProcess;
    // Listed before the start, so that cleanup() ends it even when a check below fails.
    m_processes << monitor;
    monitor->setProcessEnvironment(env);
    monitor->start("setpriv", me.as(app + "/sentinex", {}));
    QVERIFY(monitor->waitForStarted(10000));
    // The table is the sign of life here, since a file at the socket's path may be the other
    // user's. The wait ends early if the monitor dies, which the next line then reports.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(data + "/tabip.dbf") || monitor->state() != QProcess::Running, 20000);
    QCOMPARE(monitor->state(), QProcess::Running);

    QProcess command;
    command.setProcessEnvironment(env);
    command.start("setpriv", me.as(app + "/sentinex", {"--mute", "1h"}));
    QVERIFY(command.waitForFinished(20000));
    const QString answer = QString::fromUtf8(command.readAllStandardOutput() + command.readAllStandardError());
    QVERIFY2(answer.startsWith(said), qPrintable(answer));
    QCOMPARE(command.exitCode(), status);
    QVERIFY2(!answer.contains("31 00:00:00"), qPrintable(answer));
    // An answer that sounds right is not enough: the mute must also be in the state file of the
    // real monitor, and last an hour at most.
    if (status == 0) {
        QFile state(data + "/alertstate.json");
        QVERIFY(state.open(QIODevice::ReadOnly));
        const QJsonObject kept = QJsonDocument::fromJson(state.readAll()).object();
        const QDateTime until = QDateTime::fromString(kept.value("mutedUntil").toString(), Qt::ISODate);
        QVERIFY(until.isValid() && until <= QDateTime::currentDateTime().addSecs(3600));
    }
    // Ended before its notes are read, so that nothing can be added to them afterwards.
    squatter.kill();
    squatter.waitForFinished(5000);
    QFile told(heard);
    QVERIFY(!told.exists() || (told.open(QIODevice::ReadOnly) && told.readAll().isEmpty()));

    // Ended first, so that all it wrote to standard error is there to read. The message must be
    // present in one row and absent in the other.
    monitor->terminate();
    QVERIFY(monitor->waitForFinished(20000));
    const QString startSaid = QString::fromUtf8(monitor->readAllStandardError());
    QCOMPARE(startSaid.contains("Monitor nemôže počúvať na miestnom sokete " + squat), toldAtStart);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
