// Keys typed while a walk waits for silent servers, on a real X server (the test runs under
// xvfb-run, in a private network namespace where loopback ignores echo): the window takes
// them while the echo is out, not when the walk is over.
#include "common/settingsstore.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/echo/ping.h"
#include "monitor/engine/monitor.h"
#include "monitor/walk/networkcheckrunner.h"
#include "tests/privatenetwork.h"
#include "tests/servicepeers.h"
#include "tests/support/fakesettings.h"
#include "tests/support/servertables.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

static bool g_isolated = false;

namespace {

bool setLoopbackSilent(bool silent)
{
    QFile ignore("/proc/sys/net/ipv4/icmp_echo_ignore_all");
    return ignore.open(QIODevice::WriteOnly) && ignore.write(silent ? "1" : "0") == 1;
}

}   // namespace

class TestWalkInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keyDuringSilentEchoIsHandledBeforeTheWalkEnds();
    void keysDuringServiceChecksAreHandledAtOnce();
    void keysDuringConcurrentWalkAreHandledWhileItWaits();

private:
    void showFocusedEdit(QLineEdit &edit);
};

void TestWalkInput::showFocusedEdit(QLineEdit &edit)
{
    edit.setGeometry(0, 0, 200, 30);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // No window manager here: the keyboard goes where the pointer is, and Qt is told it has focus.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "20", "15"}), 0);
    edit.activateWindow();
    edit.setFocus();
    QTRY_VERIFY(edit.hasFocus());
}

void TestWalkInput::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("needs xdotool");
    if (!g_isolated || !setLoopbackSilent(true))
        QSKIP("needs a private network namespace where loopback can ignore echo");
    if (!Ping().socketProblem().isEmpty())
        QSKIP("no ICMP socket here");
}

void TestWalkInput::keyDuringSilentEchoIsHandledBeforeTheWalkEnds()
{
    QTemporaryDir dir;
    ServerTable table{CheckTable::layout()};
    openServerTable(table, dir.path());
    for (const char *ip : {"127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8"}) {
        table.insert();
        table.setValue("IP", QLatin1String(ip));
        table.post();
    }
    FakeSettings settings;
    settings.interval = QStringLiteral("720");
    settings.root = dir.filePath("reports");
    Monitor monitor(table, settings);
    monitor.walk().setEchoTimeout(1500);

    QLineEdit edit;
    showFocusedEdit(edit);

    int requests = 0;
    QElapsedTimer sinceTyped;
    qint64 keyDelayMs = -1;
    int requestsAtKey = -1;
    connect(&monitor, &Monitor::reportLine, this, [&](const QString &line) {
        if (!line.startsWith(QStringLiteral("Odoslaných")))
            return;
        if (++requests == 2) {
            sinceTyped.start();
            QProcess::startDetached(QStringLiteral("xdotool"), {"type", "x"});
        }
    });
    connect(&edit, &QLineEdit::textChanged, this, [&] {
        keyDelayMs = sinceTyped.elapsed();
        requestsAtKey = requests;
    });
    QSignalSpy ended(&monitor, &Monitor::walkEnded);
    monitor.start();
    QVERIFY(ended.wait(30000));

    QCOMPARE(requests, 4);
    QCOMPARE(edit.text(), QStringLiteral("x"));
    // Taken during the second echo, not held for the two silent servers after it.
    QCOMPARE(requestsAtKey, 2);
    qInfo("key handled %lld ms after it was typed", keyDelayMs);
}

// Ten servers whose FTP service accepts and never answers, one server at a time: a key typed as
// each check starts is handled while that check still waits, and none is lost.
void TestWalkInput::keysDuringServiceChecksAreHandledAtOnce()
{
    setLoopbackSilent(false);
    const auto silentAgain = qScopeGuard([] { setLoopbackSilent(true); });
    QTemporaryDir dir;
    ScriptedPeer ftp(21, QHostAddress::AnyIPv4);   // accepts and never answers
    ftp.mode = ScriptedPeer::Mode::Silent;
    QVERIFY(ftp.listening());

    ServerTable table{CheckTable::layout()};
    openServerTable(table, dir.path());
    const QString keys = QStringLiteral("abcdefghij");
    for (int i = 1; i <= keys.size(); ++i) {
        table.insert();
        table.setValue("IP", QStringLiteral("127.0.0.%1").arg(i));
        for (const char *field : {"HTTP", "SMTP", "POP"})
            table.setValue(QLatin1String(field), QStringLiteral("N"));
        table.post();
    }
    FakeSettings settings;
    settings.interval = QStringLiteral("720");
    settings.root = dir.filePath("reports");
    settings.boundChecks(1);
    Monitor monitor(table, settings);
    NetworkCheckRunner checks;
    monitor.walk().setServiceChecks(&checks);

    QLineEdit edit;
    showFocusedEdit(edit);
    int failures = 0;
    int typed = 0;
    connect(&monitor, &Monitor::reportLine, this, [&](const QString &line) {
        if (line == QLatin1String("++++++++++FTP++++++++++"))
            QProcess::startDetached(QStringLiteral("xdotool"), {"type", keys.mid(typed++, 1)});
        failures += line == QLatin1String("FTP - nie je odpoved !!!");
    });
    // How many checks had failed when each key reached the window.
    QList<int> failuresAtKey;
    connect(&edit, &QLineEdit::textChanged, this, [&] { failuresAtKey << failures; });
    QSignalSpy ended(&monitor, &Monitor::walkEnded);
    monitor.start();
    QVERIFY(ended.wait(60000));

    QCOMPARE(failures, 10);
    QCOMPARE(ftp.connections, 10);
    QCOMPARE(edit.text(), keys);
    QCOMPARE(failuresAtKey, QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// The walk that checks all servers at once waits nowhere: a key typed while its echoes are out,
// and one typed while its service checks wait for silent peers, are both handled at once.
void TestWalkInput::keysDuringConcurrentWalkAreHandledWhileItWaits()
{
    QTemporaryDir dir;
    ScriptedPeer ftp(21, QHostAddress::AnyIPv4), pop(110, QHostAddress::AnyIPv4);
    ftp.mode = pop.mode = ScriptedPeer::Mode::Silent;
    QVERIFY(ftp.listening() && pop.listening());

    ServerTable table{CheckTable::layout()};
    openServerTable(table, dir.path());
    for (const char *ip : {"127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8"}) {
        table.insert();
        table.setValue("IP", QLatin1String(ip));
        for (const char *field : {"HTTP", "SMTP"})
            table.setValue(QLatin1String(field), QStringLiteral("N"));
        table.post();
    }
    FakeSettings settings;
    settings.interval = QStringLiteral("720");
    settings.root = dir.filePath("reports");
    settings.boundChecks(2);
    settings.snapshot->allAtOnce = true;
    Monitor monitor(table, settings);
    NetworkCheckRunner checks;
    monitor.walk().setServiceChecks(&checks);

    QLineEdit edit;
    showFocusedEdit(edit);
    QStringList rpt;
    connect(&monitor, &Monitor::reportLine, this, [&](const QString &line) { rpt << line; });
    // What the walk had come to when each key reached the window.
    QStringList seen;
    connect(&edit, &QLineEdit::textChanged, this, [&](const QString &text) {
        seen << QStringLiteral("%1 under way %2, connections %3, lines %4")
                    .arg(text.right(1))
                    .arg(monitor.walkUnderWay())
                    .arg(ftp.connections + pop.connections)
                    .arg(rpt.size());
    });
    const auto type = [](const char *key) { QProcess::startDetached(QStringLiteral("xdotool"), {"type", key}); };
    QTimer::singleShot(500, this, [&] { type("a"); });   // the echoes wait 4 s
    QTimer checksUnderWay;
    connect(&checksUnderWay, &QTimer::timeout, this, [&] {
        if (ftp.connections + pop.connections == 8) {
            checksUnderWay.stop();
            type("b");
        }
    });
    checksUnderWay.start(20);
    QSignalSpy ended(&monitor, &Monitor::walkEnded);
    monitor.start();
    QVERIFY(ended.wait(30000));

    QCOMPARE(edit.text(), QStringLiteral("ab"));
    QCOMPARE(seen, QStringList({"a under way 1, connections 0, lines 0", "b under way 1, connections 8, lines 0"}));
    QCOMPARE(rpt.count(QStringLiteral("FTP - nie je odpoved !!!")), 4);
}

int main(int argc, char **argv)
{
    g_isolated = enterPrivateNetwork(argc, argv, "SENTINEX_WALKINPUT_NETNS");
    QApplication app(argc, argv);
    TestWalkInput test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_walkinput.moc"
