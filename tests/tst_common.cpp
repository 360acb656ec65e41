/*
 * Checks text conversion between code pages, dates and times under a chosen locale, reading a date
 * back from a folder's name, making the table's folder, and dropping relative XDG paths. Qt Test
 * calls the slot ending in _data first and then the test slot once per row, which fetches its
 * columns by name, so a column's name and type must agree on both sides. LC_TIME and the
 * environment belong to the whole process, so the tests that change them also set them back for
 * the rows that follow.
 */
#include "common/codepage.h"
#include "common/datalocation.h"
#include "common/daynames.h"
#include "common/regionaltime.h"
#include "common/xdgenvironment.h"

#include <QScopeGuard>
#include <QtTest>

#include <clocale>

#include <sys/stat.h>

namespace {

// The permission bits, as chmod shows them.
int modeOf(const QString &path)
{
    struct stat st;
    // The mask drops the file type bits, so a folder and a file compare by the same nine bits. A
    // path that cannot be examined gives -1, which equals no expected mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

}   // namespace

class TestCommon : public QObject
{
    Q_OBJECT

private slots:
    void codePages_data();
    void codePages();
    void regionalFormats_data();
    void regionalFormats();
    void dayNamesRead_data();
    void dayNamesRead();
    void tableFolderMade_data();
    void tableFolderMade();
    void relativeXdgPathsDropped_data();
    void relativeXdgPathsDropped();
};

void TestCommon::codePages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("ansi");
    QTest::addColumn<QByteArray>("oem");
    QTest::newRow("ascii") << QStringLiteral("10.0.0.7") << QByteArray("10.0.0.7") << QByteArray("10.0.0.7");
    // Slovak letters: windows-1250 and 852 place them differently.
    QTest::newRow("slovak") << QStringLiteral("Štúr ľad ô") << QByteArray("\x8a\x74\xfa\x72\x20\xbe\x61\x64\x20\xf4")
                            << QByteArray("\xe6\x74\xa3\x72\x20\x96\x61\x64\x20\x93");
}

void TestCommon::codePages()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, ansi);
    QFETCH(QByteArray, oem);
    // Each row is checked in both directions, so a letter that is written as the right byte but
    // read back as another one still fails.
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
    QTest::addColumn<QString>("fullYear");
    // The C locale's short date has a two-digit year, so here the date and fullYear columns
    // differ: 12/13/26 against 12/13/2026. The Slovak short date has four digits already, and its
    // two columns are equal.
    QTest::newRow("C") << QByteArray("C") << QStringLiteral("12/13/26") << QStringLiteral("22:05:07")
                       << QStringLiteral("12/13/2026");
    QTest::newRow("sk_SK") << QByteArray("sk_SK.UTF-8") << QStringLiteral("13.12.2026") << QStringLiteral("22:05:07")
                           << QStringLiteral("13.12.2026");
}

void TestCommon::regionalFormats()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, fullYear);
    // A null result means that the locale is not installed, and LC_TIME is then still what it was,
    // so skipping leaves nothing to put back.
    if (!std::setlocale(LC_TIME, locale.constData()))
        QSKIP("locale not generated on this machine");
    const QDateTime when(QDate(2026, 12, 13), QTime(22, 5, 7));
    QCOMPARE(RegionalTime::shortDate(when), date);
    QCOMPARE(RegionalTime::longTime(when), time);
    QCOMPARE(RegionalTime::fullYearDate(when), fullYear);
    // The last day of year 9999 guards the upper end of four-digit years. The expected text is
    // made from the row's own: 12/13/2026 becomes 12/13/9999 and then 12/31/9999, and 13.12.2026
    // becomes 31.12.9999.
    QCOMPARE(RegionalTime::fullYearDate(QDateTime(QDate(9999, 12, 31), QTime(23, 0))),
             fullYear.replace("2026", "9999").replace("13", "31"));
    std::setlocale(LC_TIME, "C");
}

void TestCommon::dayNamesRead_data()
{
    QTest::addColumn<QByteArray>("locale");   // LC_TIME of the reader
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("date");   // invalid: no day name
    const QByteArray sk("sk_SK.UTF-8");
    QTest::newRow("regional") << sk << QStringLiteral("18_12_2026") << QDate(2026, 12, 18);
    // Read as day and month this would be month 18, so only the C order, month first, gives a
    // date.
    QTest::newRow("written under C, read under sk_SK") << sk << QStringLiteral("12_18_26") << QDate(2026, 12, 18);
    // Month first gives 2 January 2027, fifteen days after the pinned now; the two-digit year must
    // not land in 1927.
    QTest::newRow("C, nearest year ahead") << sk << QStringLiteral("01_02_27") << QDate(2027, 1, 2);
    QTest::newRow("C under C") << QByteArray("C") << QStringLiteral("12_13_26") << QDate(2026, 12, 13);
    QTest::newRow("sk_SK name under C: not read") << QByteArray("C") << QStringLiteral("13_12_2026") << QDate();
    // Hyphens stay in a folder's name as they are, while the dots of the Slovak date turn into
    // underscores, as the rows with 18_12_2026 and 18.12.2026 show.
    QTest::newRow("ISO regional") << QByteArray("en_DK.UTF-8") << QStringLiteral("2026-12-13") << QDate(2026, 12, 13);
    QTest::newRow("the table's folder") << sk << QStringLiteral("DATA") << QDate();
    QTest::newRow("the date before ToFileName") << sk << QStringLiteral("18.12.2026") << QDate();
    QTest::newRow("a day that does not exist") << sk << QStringLiteral("31_02_2026") << QDate();
    QTest::newRow("a day and more") << sk << QStringLiteral("18_12_2026_old") << QDate();
    QTest::newRow("too far back") << sk << QStringLiteral("18_12_1990") << QDate();
}

// The monitor names a day's folder in the regional format; a reader under another LC_TIME still
// knows a name the C locale gives.
void TestCommon::dayNamesRead()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, name);
    QFETCH(QDate, date);
    // Called with null, setlocale only reports the setting. Its text may be overwritten by the
    // next call, so it is copied into a QByteArray before the locale changes.
    const QByteArray saved = std::setlocale(LC_TIME, nullptr);
    QVERIFY2(std::setlocale(LC_TIME, locale.constData()), "scripts/install-deps.sh generates the locale");
    // The guard puts the locale back also when a failed comparison returns early.
    const auto restore = qScopeGuard([&] { std::setlocale(LC_TIME, saved.constData()); });
    const QDateTime now(QDate(2026, 12, 18), QTime(9, 0));
    const DayNameReader reader(now);
    // A name that gives no day becomes an invalid QDate, which equals the invalid date in the row.
    QCOMPARE(reader.dateOf(name).value_or(QDate()), date);
}

void TestCommon::tableFolderMade_data()
{
    QTest::addColumn<QString>("before");   // what stands at <tmp>/data/DATA: nothing, "folder", "file"
    QTest::addColumn<bool>("made");
    QTest::addColumn<int>("mode");
    QTest::newRow("new: its owner's only") << "" << true << 0700;
    QTest::newRow("existing keeps its mode") << "folder" << true << 0755;
    QTest::newRow("a file in its place") << "file" << false << 0644;
}

void TestCommon::tableFolderMade()
{
    QFETCH(QString, before);
    QFETCH(bool, made);
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString folder = dir.filePath("data/DATA");
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // With nothing prepared, even the parent "data" is absent, so the call has to make both
    // levels. The modes are set explicitly because the umask would otherwise decide them.
    if (before == "folder") {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(
            folder, own | QFileDevice::ExeOwner | others | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    } else if (before == "file") {
        QVERIFY(QDir().mkpath(dir.filePath("data")));
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setPermissions(own | others));
    }
    QCOMPARE(DataLocation::makeTableFolder(folder), made);
    QCOMPARE(QFileInfo(folder).isDir(), made);
    QCOMPARE(modeOf(folder), mode);
}

void TestCommon::relativeXdgPathsDropped_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("kept");   // "(unset)" when gone
    QTest::newRow("relative config home")
        << QByteArray("XDG_CONFIG_HOME") << QByteArray("config") << QByteArray("(unset)");
    QTest::newRow("dot config home") << QByteArray("XDG_CONFIG_HOME") << QByteArray("./config")
                                     << QByteArray("(unset)");
    QTest::newRow("tilde data home") << QByteArray("XDG_DATA_HOME") << QByteArray("~/data") << QByteArray("(unset)");
    QTest::newRow("absolute data home") << QByteArray("XDG_DATA_HOME") << QByteArray("/srv/data")
                                        << QByteArray("/srv/data");
    QTest::newRow("relative cache home") << QByteArray("XDG_CACHE_HOME") << QByteArray("cache")
                                         << QByteArray("(unset)");
    QTest::newRow("relative state home") << QByteArray("XDG_STATE_HOME") << QByteArray("state")
                                         << QByteArray("(unset)");
    QTest::newRow("relative runtime folder")
        << QByteArray("XDG_RUNTIME_DIR") << QByteArray("run") << QByteArray("(unset)");
    QTest::newRow("config list with a relative entry")
        << QByteArray("XDG_CONFIG_DIRS") << QByteArray("xdg:/etc/xdg") << QByteArray("/etc/xdg");
    // When no entry of a list is left, the variable is expected to be gone, not set to an empty
    // text.
    QTest::newRow("data list all relative")
        << QByteArray("XDG_DATA_DIRS") << QByteArray("share:local") << QByteArray("(unset)");
    QTest::newRow("data list all absolute") << QByteArray("XDG_DATA_DIRS") << QByteArray("/usr/local/share:/usr/share")
                                            << QByteArray("/usr/local/share:/usr/share");
    // An empty value is no relative path: the variable stays set and empty, which differs from
    // "(unset)".
    QTest::newRow("set but empty") << QByteArray("XDG_CONFIG_HOME") << QByteArray("") << QByteArray("");
}

void TestCommon::relativeXdgPathsDropped()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, kept);
    const QByteArray before = qgetenv(name.constData());
    // qgetenv gives an empty result for an unset variable and for an empty one, so this flag is
    // needed to put back the right one of the two.
    const bool wasSet = qEnvironmentVariableIsSet(name.constData());
    qputenv(name.constData(), value);
    XdgEnvironment::dropRelativePaths();
    const QByteArray now = qEnvironmentVariableIsSet(name.constData()) ? qgetenv(name.constData()) : "(unset)";
    // The environment is put back before the comparison, because a failing QCOMPARE returns from
    // the function at once.
    if (wasSet)
        qputenv(name.constData(), before);
    else
        qunsetenv(name.constData());
    QCOMPARE(now, kept);
}

QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
