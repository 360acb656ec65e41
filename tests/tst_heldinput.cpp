// Keyboard input during a wait, on a real X server (the test runs under xvfb-run): held until
// the wait is over, or let through, as the wait was asked.
#include "localwait.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

class TestHeldInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keysDuringWait_data();
    void keysDuringWait();
};

void TestHeldInput::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("needs xdotool");
}

void TestHeldInput::keysDuringWait_data()
{
    QTest::addColumn<LocalWait::Input>("input");
    QTest::addColumn<QString>("duringWait");
    QTest::newRow("held") << LocalWait::Input::Held << QString();
    QTest::newRow("let through") << LocalWait::Input::LetThrough << QStringLiteral("abc");
}

void TestHeldInput::keysDuringWait()
{
    QFETCH(LocalWait::Input, input);
    QFETCH(QString, duringWait);
    QLineEdit edit;
    edit.setGeometry(0, 0, 200, 30);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // No window manager here: the keyboard goes where the pointer is, and Qt is told it has focus.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "20", "15"}), 0);
    edit.activateWindow();
    edit.setFocus();
    QTRY_VERIFY(edit.hasFocus());

    // The keys are on their way to us before the wait starts; the wait decides when they count.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"type", "--delay", "10", "abc"}), 0);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(10);
    LocalWait wait(input);
    QVERIFY(!wait.wait(QDeadlineTimer(1000)));
    QCOMPARE(edit.text(), duringWait);
    QVERIFY(ticks > 0);   // everything else went on meanwhile

    QTRY_COMPARE(edit.text(), QStringLiteral("abc"));   // held keys are handled after the wait
}

QTEST_MAIN(TestHeldInput)
#include "tst_heldinput.moc"
