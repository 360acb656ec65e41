/*
 * Tests the alarm bar at three levels: argument parsing and motion by themselves, AlertWindow
 * inside this process, and the built alarmbox program as a child process. The window tests turn a
 * command line into AlertArguments, show the window, wait until it is exposed and then compare
 * labels, fonts, colours and places, or click and watch it end. The draw of the starting place is
 * passed in as a function, which makes the motion predictable. The texts that must fit are
 * collected from the monitor's own AlertDispatch and Icmp, so a changed wording there is measured
 * here too.
 */
#include "alert/alertarguments.h"
#include "alert/alertmotion.h"
#include "alert/alertwindow.h"
#include "common/regionaltime.h"
#include "monitor/alerts/alertdispatch.h"
#include "monitor/echo/icmp.h"
#include "monitor/reports/reportsink.h"
#include "tests/support/fakesettings.h"

#include <QtTest>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScreen>
#include <QTemporaryDir>

#include <clocale>

class TestAlarmbox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void arguments_data();
    void arguments();
    void startRange();
    void turningPoints_data();
    void turningPoints();
    void fullRoundTurnsAtZeroAnd707();
    void barShowsItsTexts();
    void labelsReadLeftToRight();
    void textsShowWhole_data();
    void textsShowWhole();
    void longServerNameIsCutAtBothEnds();
    void ipv6AddressIsDrawnSmallerUntilItFits_data();
    void ipv6AddressIsDrawnSmallerUntilItFits();
    void windowSlidesFromItsStart();
    void clickOnAnyPartEndsIt_data();
    void clickOnAnyPartEndsIt();
    void programRunsUntilEnded();
    void thirdArgumentColoursTheBar_data();
    void thirdArgumentColoursTheBar();
    void helpNamesTheThirdArgument();
    void clickAcknowledgesWhenTheMonitorAsks_data();
    void clickAcknowledgesWhenTheMonitorAsks();
    void acknowledgementToAMonitorGoneStillEnds();
    void bypassesTheWindowManagerOnlyUnderXWayland();
};

void TestAlarmbox::initTestCase()
{
    // Done here and not earlier because on Unix the application object sets the locale from the
    // environment when it is made, which would undo it.
    std::setlocale(LC_TIME, "sk_SK.UTF-8");
}

void TestAlarmbox::arguments_data()
{
    QTest::addColumn<QStringList>("argv");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("message");
    // The list starts with the program's name, so the server is the second element and the message
    // the third. A missing one is read as empty.
    QTest::newRow("none") << QStringList{"alarmbox"} << ""
                          << "";
    QTest::newRow("server only") << QStringList{"alarmbox", "10.0.0.7"} << "10.0.0.7"
                                 << "";
    QTest::newRow("both") << QStringList{"alarmbox", "10.0.0.7", "Request timed out"} << "10.0.0.7"
                          << "Request timed out";
    QTest::newRow("service") << QStringList{"alarmbox", "10.0.0.7", QStringLiteral("HTTP nedostupný !!!")} << "10.0.0.7"
                             << QStringLiteral("HTTP nedostupný !!!");
    // Without quotes the words of a message are arguments of their own; the rest is ignored.
    QTest::newRow("several words unquoted")
        << QStringList{"alarmbox", "10.0.0.7", "Request", "timed", "out"} << "10.0.0.7"
        << "Request";
}

void TestAlarmbox::arguments()
{
    QFETCH(QStringList, argv);
    const AlertArguments parsed = AlertArguments::fromCommandLine(argv);
    // QTEST compares with the column of that name in the current row, so server and message need
    // no QFETCH.
    QTEST(parsed.server, "server");
    QTEST(parsed.message, "message");
}

void TestAlarmbox::thirdArgumentColoursTheBar_data()
{
    QTest::addColumn<QStringList>("argv");
    QTest::addColumn<QColor>("panel");
    QTest::newRow("two arguments") << QStringList{"alarmbox", "10.0.0.7", "x"} << QColor(255, 0, 0);
    QTest::newRow("back") << QStringList{"alarmbox", "10.0.0.7", "x", "back"} << QColor(0, 128, 0);
    // The word has to match exactly, capitals included; any other third argument leaves the bar
    // red.
    QTest::newRow("anything else") << QStringList{"alarmbox", "10.0.0.7", "x", "Back"} << QColor(255, 0, 0);
}

// Only the colour says "back": texts and places stay those of the two-argument bar.
void TestAlarmbox::thirdArgumentColoursTheBar()
{
    QFETCH(QStringList, argv);
    AlertWindow window(AlertArguments::fromCommandLine(argv));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTEST(window.barPanel->palette().color(QPalette::Window), "panel");
    QCOMPARE(window.messageLabel->text(), QStringLiteral("x"));
    QCOMPARE(window.serverLabel->text(), QStringLiteral("10.0.0.7"));
}

void TestAlarmbox::helpNamesTheThirdArgument()
{
    QProcess program;
    program.start(QStringLiteral(SENTINEX_BIN_DIR "/alarmbox"), {"--help"});
    QVERIFY(program.waitForFinished(10000));
    // The program must end by itself with 0, without opening a bar that waits for a click.
    QCOMPARE(program.exitCode(), 0);
    const QString said = QString::fromUtf8(program.readAllStandardOutput());
    // Checked from the very start of the output, so nothing may be printed before the usage line.
    QVERIFY2(said.startsWith(QStringLiteral("Použitie: alarmbox SERVER SPRÁVA [back]\n")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("\n  back ")), qPrintable(said));
}

void TestAlarmbox::startRange()
{
    // The draw is asked for a number below 748 and shifted by the margin of 10.
    int askedBound = -1;
    // These two take the place of the random draw and return the ends of its range, 0 and bound -
    // 1. With the margin of 10 that gives tops of 0 + 10 = 10 and 747 + 10 = 757.
    const auto lowest = [&](int bound) {
        askedBound = bound;
        return 0;
    };
    const auto highest = [&](int bound) {
        askedBound = bound;
        return bound - 1;
    };
    QCOMPARE(AlertMotion::startTop(768, lowest), 10);
    QCOMPARE(askedBound, 748);
    QCOMPARE(AlertMotion::startTop(768, highest), 757);

    // A fixed seed gives the same draws in each run, so the result below does not vary.
    QRandomGenerator random(20261215);
    const auto draw = [&](int bound) { return int(random.bounded(bound)); };
    // Both start outside the range on the wrong side, so the first draw already replaces them.
    int low = 768, high = 0;
    // About 27 draws for each of the 748 possible values, enough for both ends to turn up.
    for (int i = 0; i < 20000; ++i) {
        const int top = AlertMotion::startTop(768, draw);
        low = std::min(low, top);
        high = std::max(high, top);
    }
    QCOMPARE(low, 10);
    QCOMPARE(high, 757);
}

void TestAlarmbox::turningPoints_data()
{
    // Steps from a start on a 768-pixel screen: the tops that follow, in order.
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("tops");
    QTest::newRow("moving down at first") << 100 << QList<int>{101, 102, 103};
    // The lower turn is 768 less the bar's height of 61, so 707. The bar reaches 707 itself, and
    // the next step goes back to 706.
    QTest::newRow("turns at the lower edge") << 705 << QList<int>{706, 707, 706, 705};
    QTest::newRow("start below the turn moves up") << 730 << QList<int>{729, 728};
    QTest::newRow("lowest start moves up") << 757 << QList<int>{756};
    // A start exactly on the turn counts as having arrived: the first step already goes up.
    QTest::newRow("at the turn itself") << 707 << QList<int>{706, 705};
}

void TestAlarmbox::turningPoints()
{
    QFETCH(int, start);
    QFETCH(QList<int>, tops);
    AlertMotion motion(768, start);
    // The rows are worked out for this value; checking it first tells a changed turn from a wrong
    // step.
    QCOMPARE(motion.lowerTurn(), 707);
    QList<int> seen;
    for (int i = 0; i < tops.size(); ++i) {
        motion.step();
        seen << motion.top();
    }
    QCOMPARE(seen, tops);
}

void TestAlarmbox::fullRoundTurnsAtZeroAnd707()
{
    AlertMotion motion(768, 730);
    QList<int> turns;   // tops where the direction changed
    // True at first even for a start below the turn. The direction changes within the first step,
    // which is why 730 appears as a turn.
    bool down = motion.movingDown();
    int previous = motion.top();
    // From 730 the changes come at steps 1, 731, 1438 and 2145; the next would be at step 2852. So
    // 2500 steps see exactly four.
    for (int i = 0; i < 2500; ++i) {
        motion.step();
        if (motion.movingDown() != down) {
            // The change shows only after the step that already moves the other way, so the
            // turning place is the top from before that step.
            turns << previous;
            down = motion.movingDown();
        }
        if (turns.size() >= 2)   // once it has come down from its start
            QVERIFY(motion.top() >= 0 && motion.top() <= 707);
        previous = motion.top();
    }
    // Up at once from 730, down from 0, up from 707, down from 0 again.
    QCOMPARE(turns, QList<int>({730, 0, 707, 0}));
}

void TestAlarmbox::barShowsItsTexts()
{
    // Taken before and after showing the window: if the clock moves on to the next second in
    // between, either of the two stamps is right.
    const QDateTime before = QDateTime::currentDateTime();
    AlertWindow window(AlertArguments::fromCommandLine({"alarmbox", "10.0.0.7", "Request timed out"}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QDateTime after = QDateTime::currentDateTime();

    QCOMPARE(window.windowTitle(), QStringLiteral("tst_alarmbox"));   // the program's own file name
    QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(window.size(), QSize(489, 61));
    QCOMPARE(window.x(), 158);
    QCOMPARE(window.serverCaption->text(), QStringLiteral("Server IP: "));
    QCOMPARE(window.serverLabel->text(), QStringLiteral("10.0.0.7"));
    QCOMPARE(window.messageLabel->text(), QStringLiteral("Request timed out"));
    const auto stamp = [](const QDateTime &t) { return RegionalTime::shortDate(t) + ' ' + RegionalTime::longTime(t); };
    QVERIFY2(window.shownAtLabel->text() == stamp(before) || window.shownAtLabel->text() == stamp(after),
             qPrintable(window.shownAtLabel->text()));
    QCOMPARE(window.serverCaption->pos(), QPoint(4, 29));
    QCOMPARE(window.serverLabel->geometry(), QRect(103, 29, 191, 24));
    QCOMPARE(window.messageLabel->pos(), QPoint(293, 29));
    QCOMPARE(window.shownAtLabel->pos(), QPoint(173, 5));
    QCOMPARE(window.serverCaption->font().pixelSize(), 19);
    QCOMPARE(window.shownAtLabel->font().pixelSize(), 16);
    QVERIFY(window.serverCaption->font().bold());
    QCOMPARE(window.serverLabel->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    QCOMPARE(window.messageLabel->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    QCOMPARE(window.barPanel->palette().color(QPalette::Window), QColor(255, 0, 0));
    QCOMPARE(window.messageLabel->layoutDirection(), Qt::LeftToRight);
    QVERIFY(window.messageLabel->alignment().testFlag(Qt::AlignLeft));
    // Sized to their texts.
    QCOMPARE(window.messageLabel->width(), window.messageLabel->sizeHint().width());

    // No arguments: empty centre and right part, the bar all the same.
    AlertWindow bare(AlertArguments::fromCommandLine({"alarmbox"}));
    bare.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bare));
    QCOMPARE(bare.serverCaption->text(), QStringLiteral("Server IP: "));
    QVERIFY(bare.serverLabel->text().isEmpty());
    QVERIFY(bare.messageLabel->text().isEmpty());
    QVERIFY(!bare.shownAtLabel->text().isEmpty());
}

// Which columns of a widget carry ink.
static QList<bool> inkColumns(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    // The corner pixel serves as the background, so no letter may reach it.
    const QRgb background = image.pixel(0, 0);
    QList<bool> columns;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        // Stops at the first pixel that differs, since one is enough to mark the column.
        for (int y = 0; y < image.height() && !ink; ++y)
            ink = image.pixel(x, y) != background;
        columns << ink;
    }
    return columns;
}

// The labels read as the texts are written: a trailing blank or "!!!" stays on the right.
void TestAlarmbox::labelsReadLeftToRight()
{
    AlertWindow window(
        AlertArguments::fromCommandLine({"alarmbox", "10.0.0.7", QStringLiteral("HTTP nedostupný !!!")}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Compared with a label that shows a given text in the order it is seen, left to right.
    const auto looksLike = [&](QLabel *label, const QString &visualText) {
        // The copy takes font, palette and size from the real label, so that only the order of the
        // characters can make the columns differ.
        QLabel plain(visualText);
        plain.setLayoutDirection(Qt::LeftToRight);
        plain.setFont(label->font());
        plain.setPalette(label->palette());
        plain.setAutoFillBackground(true);
        plain.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        plain.setFixedSize(label->size());
        return inkColumns(&plain) == inkColumns(label);
    };
    QVERIFY(looksLike(window.serverCaption, QStringLiteral("Server IP: ")));
    // Shows that the comparison can fail at all: two empty pictures would pass the check above,
    // but not this one.
    QVERIFY(!looksLike(window.serverCaption, QStringLiteral(" :Server IP")));
    QVERIFY(looksLike(window.messageLabel, QStringLiteral("HTTP nedostupný !!!")));
    QVERIFY(!looksLike(window.messageLabel, QStringLiteral("!!! HTTP nedostupný")));
    for (QLabel *label : {window.serverCaption, window.messageLabel, window.serverLabel, window.shownAtLabel})
        QCOMPARE(label->layoutDirection(), Qt::LeftToRight);
}

namespace {

// The message that the monitor hands to alarmbox for each failure, as its dispatch forms it.
QStringList dispatchedMessages(const std::function<void(AlertDispatch &, ReportSink &)> &failures)
{
    QTemporaryDir folder;
    // An empty file under the program's name is enough, because the process starter set below
    // collects the arguments and runs nothing.
    QFile program(folder.filePath(QStringLiteral("alarmbox")));
    if (!program.open(QIODevice::WriteOnly))
        return {};
    program.close();
    FakeSettings settings;
    settings.warning = true;
    AlertDispatch dispatch(settings, nullptr);
    dispatch.setProgramFolder(folder.path());
    QStringList messages;
    // The arguments here come without the program's name: 0 is the server, 1 the message. A call
    // without a message would add an empty text.
    dispatch.setProcessStarter([&](const QString &, const QStringList &arguments) { messages << arguments.value(1); });
    ReportSink worker;
    failures(dispatch, worker);
    return messages;
}

}   // namespace

void TestAlarmbox::textsShowWhole_data()
{
    // mustKeepSize: the text has to fit at the bar's own character height.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("mustKeepSize");

    const QString widest = QStringLiteral("255.255.255.255");
    const QStringList services = dispatchedMessages([&](AlertDispatch &dispatch, ReportSink &worker) {
        for (const char *service : {"HTTP", "FTP", "SMTP", "POP"})
            dispatch.RaiseServiceAlert(worker, widest, QString::fromLatin1(service));
    });
    // dispatchedMessages returns an empty list when it cannot make its file; without this count
    // the rows would simply be missing.
    QCOMPARE(services.size(), 4);
    for (const QString &message : services)
        QTest::newRow(qPrintable(message)) << widest << message << true;

    // Every text the echo can give for a ping without reply, and the one for an unknown code.
    QStringList echoTexts;
    // Codes without a text of their own come back as "ICMP error #" and are passed over. A text
    // shared by several codes is kept once, as it also names the row.
    for (quint32 code = 0; code < 12000; ++code) {
        const QString text = Icmp::errorText(code);
        if (!text.startsWith(QStringLiteral("ICMP error #")) && !echoTexts.contains(text))
            echoTexts << text;
    }
    echoTexts << Icmp::errorText(0xFFFFFFFFu) << QStringLiteral("Invalid host address");
    // Guards the loop above: if it had collected nothing, the list would still hold the two texts
    // added by hand.
    QVERIFY(echoTexts.contains(QStringLiteral("Destination protocol unreachable")));
    const QStringList pinged = dispatchedMessages([&](AlertDispatch &dispatch, ReportSink &worker) {
        for (const QString &text : std::as_const(echoTexts))
            dispatch.raise(worker, widest, text);
    });
    // The dispatch has to pass on each text unchanged and in order, even when one alert follows
    // another for the same server.
    QCOMPARE(pinged, echoTexts);
    // Of the echo's texts only this one must keep the full size; longer ones may be drawn smaller.
    for (const QString &message : pinged)
        QTest::newRow(qPrintable(message)) << widest << message << (message == QStringLiteral("Request timed out"));

    // A host name that cannot be resolved, as long as the table lets it be.
    QTest::newRow("unresolved name") << QStringLiteral("a")
                                     << QStringLiteral("Unable to resolve ") + QString(40, QLatin1Char('W')) << false;
}

// Every text the bar can be given is shown whole: at the bar's size where the bar has room
// for it, and only as much smaller as it takes where it has not.
void TestAlarmbox::textsShowWhole()
{
    QFETCH(QString, server);
    QFETCH(QString, message);
    QFETCH(bool, mustKeepSize);
    AlertWindow window(AlertArguments::fromCommandLine({"alarmbox", server, message}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The font the bar was made for, not whatever the machine falls back to.
    QCOMPARE(QFontInfo(window.messageLabel->font()).family(), QStringLiteral("Liberation Sans"));

    // A last letter can reach past its advance, so the larger of advance and drawn edge counts.
    // right() is the last pixel inside the rectangle, hence the 1.
    const auto width = [](const QFont &font, const QString &text) {
        const QFontMetrics metrics(font);
        return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
    };
    const auto fitsWhole = [&](QLabel *label, int rightEdge) {
        const int room = rightEdge - label->x();
        const int needs = width(label->font(), label->text());
        // The text must fit the room, and the label itself must end inside the bar, or its end
        // would be cut off although the text is narrow enough.
        if (needs > room || label->x() + label->width() > AlertWindow::Width) {
            // QVERIFY would only report false; this names the text and the missing pixels.
            qWarning("%s needs %d px, has %d", qPrintable(label->text()), needs, room);
            return false;
        }
        return true;
    };

    // "Server IP: " beside the address, which fits its centred label.
    QCOMPARE(window.serverCaption->text(), QStringLiteral("Server IP: "));
    // The caption may reach only as far as the server's label: from 4 to 103, so 99 pixels.
    QVERIFY(fitsWhole(window.serverCaption, window.serverLabel->x()));
    QCOMPARE(window.serverCaption->font().pixelSize(), AlertWindow::TextPixels);
    QVERIFY(width(window.serverLabel->font(), server) <= window.serverLabel->width());
    QCOMPARE(window.serverLabel->font().pixelSize(), AlertWindow::TextPixels);

    QCOMPARE(window.messageLabel->text(), message);
    QVERIFY(fitsWhole(window.messageLabel, AlertWindow::Width));
    const int size = window.messageLabel->font().pixelSize();
    if (mustKeepSize)
        QCOMPARE(size, AlertWindow::TextPixels);
    QVERIFY(size <= AlertWindow::TextPixels);
    if (size < AlertWindow::TextPixels) {   // no smaller than it takes
        // One pixel larger must no longer fit, which proves that the size chosen is the largest
        // possible and not just some smaller one.
        QFont larger = window.messageLabel->font();
        larger.setPixelSize(size + 1);
        QVERIFY(width(larger, message) > AlertWindow::Width - window.messageLabel->x());
    }

    QVERIFY(fitsWhole(window.shownAtLabel, AlertWindow::Width));
    QCOMPARE(window.shownAtLabel->font().pixelSize(), AlertWindow::StampPixels);
}

void TestAlarmbox::longServerNameIsCutAtBothEnds()
{
    const QString name = QStringLiteral("a-very-long-host-name-for-the-centre.example.invalid");
    AlertWindow window(AlertArguments::fromCommandLine({"alarmbox", name, "x"}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.serverLabel->size(), QSize(191, 24));
    // Makes sure the name really is too long for the label; otherwise ink at both edges would say
    // nothing about cutting.
    QVERIFY(window.serverLabel->fontMetrics().horizontalAdvance(name) > 191);
    QVERIFY(window.serverLabel->alignment().testFlag(Qt::AlignHCenter));
    // Drawn centred: the ink reaches both edges of the label.
    const QImage image = window.serverLabel->grab().toImage();
    // Looks for the label's pure green, so the paler pixels at the edges of letters do not count
    // as ink.
    const auto columnHasInk = [&](int x) {
        for (int y = 0; y < image.height(); ++y)
            if (QColor(image.pixel(x, y)) == QColor(0, 255, 0))
                return true;
        return false;
    };
    // grab gives device pixels: the factor is 1 on an ordinary screen and 2 at double density,
    // where the picture is 382 wide.
    const int scale = int(image.width() / 191);
    bool leftInk = false, rightInk = false;
    // Looks at the outer four logical pixels on either side, because a gap between two letters may
    // fall right on the edge.
    for (int x = 0; x < 4 * scale; ++x) {
        leftInk |= columnHasInk(x);
        rightInk |= columnHasInk(image.width() - 1 - x);
    }
    QVERIFY(leftInk);
    QVERIFY(rightInk);
}

// An IPv6 address is drawn whole in the server's place, as much smaller as it takes; a short one
// keeps the bar's size.
void TestAlarmbox::ipv6AddressIsDrawnSmallerUntilItFits_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("smaller");
    QTest::newRow("loopback") << "::1" << false;
    QTest::newRow("short global") << "2001:db8:6::2" << false;
    // Eight full groups make 39 characters, the longest an address gets without a zone.
    QTest::newRow("longest form") << "2001:0db8:0000:1111:2222:3333:4444:5555" << true;
    QTest::newRow("link-local with its zone") << "fe80::1234:5678:9abc:def0%enp0s31f6" << true;
}

void TestAlarmbox::ipv6AddressIsDrawnSmallerUntilItFits()
{
    QFETCH(QString, server);
    QFETCH(bool, smaller);
    AlertWindow window(AlertArguments::fromCommandLine({"alarmbox", server, "Request timed out"}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.serverLabel->text(), server);
    QCOMPARE(window.serverLabel->size(), QSize(191, 24));   // its place stays
    const auto width = [](const QFont &font, const QString &text) {
        const QFontMetrics metrics(font);
        return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
    };
    const QFont font = window.serverLabel->font();
    QVERIFY2(width(font, server) <= 191, qPrintable(QString::number(width(font, server))));
    // Compared both ways: the long forms must shrink, and the short ones must not shrink without
    // need.
    QCOMPARE(font.pixelSize() < AlertWindow::TextPixels, smaller);
    if (smaller) {   // no smaller than it takes
        QFont larger = font;
        larger.setPixelSize(font.pixelSize() + 1);
        QVERIFY(width(larger, server) > 191);
    }
}

void TestAlarmbox::windowSlidesFromItsStart()
{
    int screen = QGuiApplication::primaryScreen()->geometry().height();
    int askedBound = -1;
    // Returns the highest number allowed, so the start is known: on a screen 768 high the bound is
    // 748 and the top 747 + 10 = 757, which is 11 less than the height.
    AlertWindow window(AlertArguments{}, nullptr, [&](int bound) {
        askedBound = bound;
        return bound - 1;
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(askedBound, screen - 20);
    QCOMPARE(window.y(), screen - 11);   // below the lower turn: it will move up
    QVERIFY(window.motionTimer.isActive());
    QCOMPARE(window.motionTimer.interval(), 50);
    // One step by hand moves the bar up one pixel at once, without waiting for the timer.
    window.step();
    QCOMPARE(window.y(), screen - 12);
    // Three pixels above the start; one came from the step by hand, so the timer must have added
    // at least two.
    QTRY_VERIFY_WITH_TIMEOUT(window.y() <= screen - 14, 2000);   // the timer moves it on by itself
    QCOMPARE(window.x(), 158);
}

void TestAlarmbox::clickOnAnyPartEndsIt_data()
{
    QTest::addColumn<QString>("part");
    QTest::newRow("time stamp") << "shownAtLabel";
    QTest::newRow("server") << "serverLabel";
    QTest::newRow("caption") << "serverCaption";
    QTest::newRow("message") << "messageLabel";
    QTest::newRow("panel") << "barPanel";
}

void TestAlarmbox::clickOnAnyPartEndsIt()
{
    QFETCH(QString, part);
    AlertWindow window(AlertArguments::fromCommandLine({"alarmbox", "10.0.0.7", "Request timed out"}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The casts give all branches the common type QWidget *, which the conditional operator needs
    // for labels and panel alike.
    QWidget *target = part == "shownAtLabel" ? static_cast<QWidget *>(window.shownAtLabel)
        : part == "serverLabel"              ? static_cast<QWidget *>(window.serverLabel)
        : part == "serverCaption"            ? static_cast<QWidget *>(window.serverCaption)
        : part == "messageLabel"             ? static_cast<QWidget *>(window.messageLabel)
                                             : static_cast<QWidget *>(window.barPanel);
    // The panel's middle is covered by the labels, so it is clicked near its corner, where none of
    // them lies.
    const QPoint at = part == "barPanel" ? QPoint(2, 2) : target->rect().center();
    // The program's own loop, as main() runs it: the click must end it.
    QTimer::singleShot(0, target, [&] { QTest::mouseClick(target, Qt::LeftButton, {}, at); });
    // If the click does not end the loop, this does so with 1, and the comparison below fails
    // instead of waiting forever.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!window.isVisible());
}

// The real program on the offscreen platform: it stays up on its own.
void TestAlarmbox::programRunsUntilEnded()
{
    QProcess program;
    program.setProgram(QStringLiteral(SENTINEX_BIN_DIR "/alarmbox"));
    // A third argument other than "back" must not keep the program from running.
    program.setArguments({"10.0.0.7", "Request timed out", "ignored"});
    program.start();
    QVERIFY(program.waitForStarted(5000));
    // Here the wait has to time out: a program still running after 1.5 seconds is the result
    // wanted.
    QVERIFY(!program.waitForFinished(1500));
    QCOMPARE(program.state(), QProcess::Running);
    // Nobody clicks on this bar, so it has to be ended from outside.
    program.kill();
    QVERIFY(program.waitForFinished(5000));
}

void TestAlarmbox::clickAcknowledgesWhenTheMonitorAsks_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QByteArray>("told");
    // <socket> is filled in by the test, since the temporary folder is not known before it runs.
    QTest::newRow("asked") << QStringList{"SENTINEX_ACKNOWLEDGE=<socket>", "SENTINEX_SERVER=mail.example.test"}
                           << QByteArray("acknowledge mail.example.test\n");
    QTest::newRow("not asked (the default)") << QStringList() << QByteArray();
    // Without a server's name there is nothing to acknowledge, so nothing may be sent although a
    // socket is given.
    QTest::newRow("no server") << QStringList{"SENTINEX_ACKNOWLEDGE=<socket>"} << QByteArray();
}

// A click with the monitor's socket and the server in the environment tells the monitor one
// request line, then ends the bar; without them the bar writes nothing.
void TestAlarmbox::clickAcknowledgesWhenTheMonitorAsks()
{
    QFETCH(QStringList, environment);
    QFETCH(QByteArray, told);
    QTemporaryDir dir;
    const QString path = dir.filePath("tabip.dbf.socket");
    QLocalServer monitor;
    // Listens before the click, so the bar finds the socket ready, and the connection waits in the
    // queue until it is fetched below.
    QVERIFY(monitor.listen(path));
    QProcessEnvironment given;
    // Split at the first equals sign only: everything after it belongs to the value, even if the
    // path contains another one.
    for (const QString &pair : environment)
        given.insert(pair.section('=', 0, 0), pair.section('=', 1).replace("<socket>", path));
    AlertWindow window(AlertArguments::fromCommandLine({"alarmbox", "10.0.0.7", "Request timed out"}));
    window.setAcknowledgement(AlertAcknowledgement::fromEnvironment(given));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.messageLabel, Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QByteArray received;
    // Silence can only be waited for, so the rows that expect nothing take 200 ms; the others may
    // take up to five seconds.
    if (monitor.waitForNewConnection(told.isEmpty() ? 200 : 5000)) {
        QLocalSocket *peer = monitor.nextPendingConnection();
        // The line may arrive in pieces. Reading goes on until the bar has closed the connection
        // or nothing has come for a second.
        while (peer->bytesAvailable() || peer->waitForReadyRead(1000))
            received += peer->readAll();
    }
    QCOMPARE(received, told);
}

// The monitor may have ended since it started the bar: the click still ends it.
void TestAlarmbox::acknowledgementToAMonitorGoneStillEnds()
{
    QTemporaryDir dir;
    AlertWindow window(AlertArguments{});
    const AlertAcknowledgement gone{dir.filePath("tabip.dbf.socket"), "10.0.0.7"};
    // Makes sure that sending does fail here: the folder is new and nothing listens at that path.
    QVERIFY(!gone.send());
    window.setAcknowledgement(gone);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.barPanel, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(!window.isVisible());
}

// On the offscreen platform (as on any but X) nothing changes; the hint is what the X server
// of a Wayland session gets.
void TestAlarmbox::bypassesTheWindowManagerOnlyUnderXWayland()
{
    // The variable alone must not be enough: the program also has to run as an X client, which it
    // does not on the offscreen platform.
    qputenv("WAYLAND_DISPLAY", "wayland-test");
    QVERIFY(!AlertWindow::underXWayland());
    // The environment belongs to the whole process, so the made-up value is taken out before the
    // window is built.
    qunsetenv("WAYLAND_DISPLAY");
    AlertWindow window(AlertArguments{});
    QVERIFY(!(window.windowFlags() & Qt::X11BypassWindowManagerHint));
    window.bypassWindowManager();
    QVERIFY(window.windowFlags() & Qt::X11BypassWindowManagerHint);
    // The hint has to be added to the flags already set; losing these would leave a bar with a
    // frame or one behind other windows.
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
}

QTEST_MAIN(TestAlarmbox)
#include "tst_alarmbox.moc"
