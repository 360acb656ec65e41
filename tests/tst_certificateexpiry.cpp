/*
 * Checks when an expiry alert falls due, how the remaining time becomes whole days and how those
 * days are worded. Each _data slot fills a table and QtTest runs the slot of the same name once
 * per row, fetching columns by name. Times are offsets in seconds from one fixed UTC instant, so
 * results do not depend on the clock or time zone. walkAfterWalk has no table: it feeds each
 * answer back in as the next call's state.
 */
#include "monitor/checks/certificateexpiry.h"

#include <QtTest>

// When a certificate's coming expiry is told, walk after walk.
class TestCertificateExpiry : public QObject
{
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void walkAfterWalk();
    void daysLeft_data();
    void daysLeft();
    void daysText_data();
    void daysText();
};

namespace {
const QDateTime Now = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
constexpr qint64 Day = 24 * 60 * 60;
}   // namespace

void TestCertificateExpiry::decision_data()
{
    QTest::addColumn<QList<int>>("days");
    // Seconds from Now to expiry, negative once expired; in alerted and expected, 0 stands for no
    // threshold.
    QTest::addColumn<qint64>("secondsLeft");
    QTest::addColumn<int>("alerted");
    QTest::addColumn<int>("expected");

    const QList<int> usual{21, 14, 7};
    QTest::newRow("far off") << usual << 60 * Day << 0 << 0;
    QTest::newRow("a second before 21") << usual << 21 * Day + 1 << 0 << 0;
    QTest::newRow("exactly 21") << usual << 21 * Day << 0 << 21;
    // Both 21 and 14 are crossed at 10 days, and only 14 is reported, so a late first walk gives
    // one alert, not two.
    QTest::newRow("10 days: only the smallest crossed") << usual << 10 * Day << 0 << 14;
    QTest::newRow("10 days, 14 told") << usual << 10 * Day << 14 << 0;
    QTest::newRow("10 days, 21 told") << usual << 10 * Day << 21 << 14;
    QTest::newRow("6 days, 14 told") << usual << 6 * Day << 14 << 7;
    QTest::newRow("6 days, 7 told") << usual << 6 * Day << 7 << 0;
    QTest::newRow("expired, nothing told") << usual << -3 * Day << 0 << 7;
    QTest::newRow("expired, 7 told") << usual << -3 * Day << 7 << 0;
    QTest::newRow("order of the list does not count") << QList<int>{7, 21, 14} << 10 * Day << 0 << 14;
    QTest::newRow("threshold told is no longer listed") << QList<int>{30, 10} << 9 * Day << 14 << 10;
    // At 20 days only 30 is crossed; it is larger than the 14 already told, so nothing is due.
    QTest::newRow("larger threshold listed after a smaller told") << QList<int>{30, 10} << 20 * Day << 14 << 0;
    QTest::newRow("no thresholds") << QList<int>{} << Day << 0 << 0;
}

void TestCertificateExpiry::decision()
{
    QFETCH(QList<int>, days);
    QFETCH(qint64, secondsLeft);
    QFETCH(int, alerted);
    QFETCH(int, expected);
    QCOMPARE(CertificateExpiry(days).alertAt(Now, Now.addSecs(secondsLeft), alerted), expected);
}

// The state a caller keeps: what was told, walk after walk, one walk an hour for 30 days.
void TestCertificateExpiry::walkAfterWalk()
{
    const CertificateExpiry expiry({21, 14, 7});
    // Expiry at 25 days puts the alerts at hours 96, 264 and 432; the loop runs on past expiry at
    // hour 600 to show that nothing more is told.
    const QDateTime expires = Now.addSecs(25 * Day);
    QList<int> told;
    int alerted = 0;
    for (int hour = 0; hour < 30 * 24; ++hour) {
        const int at = expiry.alertAt(Now.addSecs(hour * 3600), expires, alerted);
        if (at != 0) {
            told << at;
            alerted = at;
        }
    }
    // The parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(told, (QList<int>{21, 14, 7}));
}

void TestCertificateExpiry::daysLeft_data()
{
    QTest::addColumn<qint64>("secondsLeft");
    QTest::addColumn<qint64>("days");
    // The cast is needed because QtTest requires the streamed type to match the column's; a plain
    // 10 is an int.
    QTest::newRow("10 days") << 10 * Day << qint64(10);
    QTest::newRow("a second short of 10") << 10 * Day - 1 << qint64(9);
    QTest::newRow("under a day") << Day - 1 << qint64(0);
    QTest::newRow("now") << qint64(0) << qint64(0);
    // Days round down, not toward zero: plain integer division would give 0 here and hide that the
    // certificate has expired.
    QTest::newRow("a second ago") << qint64(-1) << qint64(-1);
    QTest::newRow("a day ago") << -Day << qint64(-1);
}

void TestCertificateExpiry::daysLeft()
{
    QFETCH(qint64, secondsLeft);
    QFETCH(qint64, days);
    QCOMPARE(CertificateExpiry::daysLeft(Now, Now.addSecs(secondsLeft)), days);
}

void TestCertificateExpiry::daysText_data()
{
    QTest::addColumn<qint64>("days");
    QTest::addColumn<QString>("text");
    // Slovak has one form for 1, another for 2 to 4, and a third for 0 and from 5 up; the rows sit
    // on those borders.
    QTest::newRow("0") << qint64(0) << QStringLiteral("0 dní");
    QTest::newRow("1") << qint64(1) << QStringLiteral("1 deň");
    QTest::newRow("2") << qint64(2) << QStringLiteral("2 dni");
    QTest::newRow("4") << qint64(4) << QStringLiteral("4 dni");
    QTest::newRow("5") << qint64(5) << QStringLiteral("5 dní");
    QTest::newRow("21") << qint64(21) << QStringLiteral("21 dní");
}

void TestCertificateExpiry::daysText()
{
    QFETCH(qint64, days);
    QFETCH(QString, text);
    QCOMPARE(CertificateExpiry::daysText(days), text);
}

QTEST_GUILESS_MAIN(TestCertificateExpiry)
#include "tst_certificateexpiry.moc"
