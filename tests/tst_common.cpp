#include "codepage.h"
#include "regionaltime.h"

#include <QtTest>

#include <clocale>

class TestCommon : public QObject
{
    Q_OBJECT

private slots:
    void codePages_data();
    void codePages();
    void regionalFormats_data();
    void regionalFormats();
};

void TestCommon::codePages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("ansi");
    QTest::addColumn<QByteArray>("oem");
    QTest::newRow("ascii") << QStringLiteral("10.0.0.7") << QByteArray("10.0.0.7") << QByteArray("10.0.0.7");
    // Slovak letters: windows-1250 and 852 place them differently.
    QTest::newRow("slovak") << QStringLiteral("Štúr ľad ô")
                            << QByteArray("\x8a\x74\xfa\x72\x20\xbe\x61\x64\x20\xf4")
                            << QByteArray("\xe6\x74\xa3\x72\x20\x96\x61\x64\x20\x93");
}

void TestCommon::codePages()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, ansi);
    QFETCH(QByteArray, oem);
    QCOMPARE(CodePage::toAnsi(text), ansi);
    QCOMPARE(CodePage::fromAnsi(ansi), text);
    QCOMPARE(CodePage::toOem(text), oem);
    QCOMPARE(CodePage::fromOem(oem), text);
}

void TestCommon::regionalFormats_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::newRow("C") << QByteArray("C") << QStringLiteral("12/13/26") << QStringLiteral("22:05:07");
    QTest::newRow("sk_SK") << QByteArray("sk_SK.UTF-8") << QStringLiteral("13.12.2026") << QStringLiteral("22:05:07");
}

void TestCommon::regionalFormats()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, date);
    QFETCH(QString, time);
    if (!std::setlocale(LC_TIME, locale.constData()))
        QSKIP("locale not generated on this machine");
    const QDateTime when(QDate(2026, 12, 13), QTime(22, 5, 7));
    QCOMPARE(RegionalTime::shortDate(when), date);
    QCOMPARE(RegionalTime::longTime(when), time);
    std::setlocale(LC_TIME, "C");
}

QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
