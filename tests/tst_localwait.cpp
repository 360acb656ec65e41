#include "localwait.h"

#include <QtTest>

#include <thread>

#include <unistd.h>

// A pipe whose write end gets one byte after a delay, from another thread; none when the
// delay is negative.
struct DelayedPipe
{
    int fds[2] = {-1, -1};
    std::thread writer;

    explicit DelayedPipe(int delayMs)
    {
        QVERIFY(::pipe(fds) == 0);
        if (delayMs < 0)
            return;
        writer = std::thread([this, delayMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            QVERIFY(::write(fds[1], "x", 1) == 1);
        });
    }
    ~DelayedPipe()
    {
        if (writer.joinable())
            writer.join();
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

class TestLocalWait : public QObject
{
    Q_OBJECT

private slots:
    void finishEndsTheWait_data();
    void finishEndsTheWait();
    void deadlineEndsTheWait();
    void readableWhenDataArrives();
    void quitDuringWaitTellsProgramEnding();
    void readableWaitsWithoutLoopWhenQuitting();
};

void TestLocalWait::finishEndsTheWait_data()
{
    QTest::addColumn<int>("finishAfterMs");   // -1: before the wait starts
    QTest::newRow("finished before") << -1;
    QTest::newRow("finished from the loop") << 20;
}

void TestLocalWait::finishEndsTheWait()
{
    QFETCH(int, finishAfterMs);
    LocalWait wait;
    if (finishAfterMs < 0)
        wait.finish();
    else
        QTimer::singleShot(finishAfterMs, &wait, &LocalWait::finish);
    int otherEvents = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&otherEvents] { ++otherEvents; });
    ticker.start(1);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(wait.wait(QDeadlineTimer(20000)));
    QVERIFY(clock.elapsed() < 10000);
    QVERIFY(wait.isFinished());
    if (finishAfterMs >= 0)
        QVERIFY(otherEvents > 0);   // the loop ran other events meanwhile
}

void TestLocalWait::deadlineEndsTheWait()
{
    LocalWait wait(LocalWait::Input::LetThrough);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!wait.wait(QDeadlineTimer(50)));
    QVERIFY(clock.elapsed() >= 45);
    QVERIFY(!wait.isFinished());
    QVERIFY(!wait.programEnding());
    QVERIFY(!wait.wait(QDeadlineTimer(0)));
}

void TestLocalWait::readableWhenDataArrives()
{
    DelayedPipe pipe(50);
    bool ticked = false;
    QTimer::singleShot(10, this, [&ticked] { ticked = true; });
    QVERIFY(LocalWait::readable(pipe.fds[0], QDeadlineTimer(20000)));
    QVERIFY(ticked);
    DelayedPipe silent(-1);
    QVERIFY(!LocalWait::readable(silent.fds[0], QDeadlineTimer(30)));
}

void TestLocalWait::quitDuringWaitTellsProgramEnding()
{
    bool finished = true;
    bool ending = false;
    QTimer::singleShot(0, this, [&] {
        LocalWait wait;
        QTimer::singleShot(20, [] { QCoreApplication::exit(0); });
        finished = wait.wait(QDeadlineTimer(20000));
        ending = wait.programEnding();
    });
    QCoreApplication::exec();
    QVERIFY(!finished);
    QVERIFY(ending);
}

// Once the program quits, event loops no longer run: the wait must still last until the data
// comes, not return at once (a caller's loop would spin) nor hang.
void TestLocalWait::readableWaitsWithoutLoopWhenQuitting()
{
    bool readable = false;
    std::unique_ptr<DelayedPipe> pipe;
    QTimer::singleShot(0, this, [&] {
        QCoreApplication::exit(0);
        pipe = std::make_unique<DelayedPipe>(100);
        readable = LocalWait::readable(pipe->fds[0], QDeadlineTimer(20000));
    });
    QCoreApplication::exec();
    QVERIFY(readable);
}

QTEST_GUILESS_MAIN(TestLocalWait)
#include "tst_localwait.moc"
