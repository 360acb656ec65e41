/*
 * Checks the ways a LocalWait can end: by finish, by its deadline or by the program quitting, and
 * what it answers afterwards. The wait runs an event loop in the calling thread, so timers started
 * beforehand can finish it or quit the program. Only finish makes wait return true.
 */
#include "localwait.h"

#include <QtTest>

class TestLocalWait : public QObject
{
    Q_OBJECT

private slots:
    void finishEndsTheWait_data();
    void finishEndsTheWait();
    void deadlineEndsTheWait();
    void quitDuringWaitTellsProgramEnding();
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
    // Half the deadline: tells a finished wait from one that ran out.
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
    // Coarse timers may fire up to 5 % early, here at 47.5 ms.
    QVERIFY(clock.elapsed() >= 45);
    QVERIFY(!wait.isFinished());
    QVERIFY(!wait.programEnding());
    QVERIFY(!wait.wait(QDeadlineTimer(0)));
}

void TestLocalWait::quitDuringWaitTellsProgramEnding()
{
    // Both start opposite to what is expected, so the test fails if the lambda never runs.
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

QTEST_GUILESS_MAIN(TestLocalWait)
#include "tst_localwait.moc"
