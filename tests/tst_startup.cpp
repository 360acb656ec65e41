#include "singleinstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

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

private:
    QProcess *startMonitor();
    bool waitForSocket(QProcess *process);
    QString runtimeFolder() const { return m_dir->filePath(QStringLiteral("run")); }
    QString dataFolder() const { return m_dir->filePath(QStringLiteral("app/DATA")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
    QList<QProcess *> m_processes;
};

void TestStartup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir(m_dir->path()).mkpath(QStringLiteral("app"));
    QDir(m_dir->path()).mkpath(QStringLiteral("run"));
    chmod(QFile::encodeName(runtimeFolder()).constData(), 0700);
    m_program = m_dir->filePath(QStringLiteral("app/sentinex"));
    QVERIFY(QFile::copy(QStringLiteral(SENTINEX_BIN_DIR "/sentinex"), m_program));
}

void TestStartup::cleanup()
{
    for (QProcess *process : std::as_const(m_processes)) {
        process->kill();
        process->waitForFinished(5000);
        delete process;
    }
    m_processes.clear();
}

QProcess *TestStartup::startMonitor()
{
    auto *process = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("HOME"), m_dir->path());
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(m_program, {});
    process->waitForStarted(10000);
    m_processes << process;
    return process;
}

bool TestStartup::waitForSocket(QProcess *process)
{
    const QString socket = SingleInstance::socketPath(dataFolder());
    for (int i = 0; i < 300 && process->state() == QProcess::Running; ++i) {
        if (QFile::exists(socket))
            return true;
        QTest::qWait(50);
    }
    return false;
}

void TestStartup::firstStartCreatesDataFolderAndTable()
{
    QProcess *first = startMonitor();
    QVERIFY(waitForSocket(first));
    QFile table(m_dir->filePath(QStringLiteral("app/DATA/tabip.dbf")));
    QTRY_VERIFY_WITH_TIMEOUT(table.exists(), 10000);
    QCOMPARE(table.size(), 354);
}

void TestStartup::secondStartEndsAtOnce()
{
    QProcess *first = startMonitor();
    QVERIFY(waitForSocket(first));

    QProcess *second = startMonitor();
    QVERIFY(second->waitForFinished(20000));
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
    QVERIFY(QFile::exists(SingleInstance::lockPath(dataFolder())));

    QProcess *next = startMonitor();
    QTest::qWait(1000);
    QCOMPARE(next->state(), QProcess::Running);
    QVERIFY(waitForSocket(next));

    QProcess *second = startMonitor();
    QVERIFY(second->waitForFinished(20000));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(next->state(), QProcess::Running);
}

void TestStartup::announcementReachesRunningCopy()
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder()));
    SingleInstance running(dataFolder());
    QVERIFY(running.claim());
    QSignalSpy attempts(&running, &SingleInstance::anotherStartAttempted);

    SingleInstance second(dataFolder());
    QVERIFY(!second.claim());
    SingleInstance::announce(dataFolder());
    QVERIFY(attempts.wait(5000));
    QCOMPARE(attempts.size(), 1);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
