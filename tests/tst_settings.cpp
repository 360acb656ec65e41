/*
 * Checks how settings, the mail recipients and the autostart entry are written to disk and read
 * back, including defaults, limits, notices and failed writes. init gives each test a fresh
 * temporary home and cleanup deletes it, so a test finds only what it wrote itself. Most tests
 * save through WriteSetting and read through a typed getter; those about damaged or hand-edited
 * files put raw bytes in place first. Reading settings falls back to an empty text or a default,
 * while a failed write to the store or the recipients file must throw StoreError.
 */
#include "common/autostart.h"
#include "common/filenames.h"
#include "common/recipientsfile.h"
#include "common/settingsstore.h"
#include "common/storedvalues.h"
#include "tests/support/testfolder.h"

#include <QtTest>

// The store, the recipients file and the autostart entry, all inside temporary folders.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storeRoundTrip();
    void emptyPartsNeverWrite_data();
    void emptyPartsNeverWrite();
    void viewerKeyReachesMonitorStore();
    void foreignFileGivesEmpty_data();
    void foreignFileGivesEmpty();
    void folderInPlaceOfStoreThrows();
    void readOnlyStoreThrowsAndKeepsValues();
    void oneReadingSeesItsOwnWrites();

    void fileNames_data();
    void fileNames();

    void extraSettings_data();
    void extraSettings();
    void timeSettingsKeptInRange_data();
    void timeSettingsKeptInRange();
    void certificateWarnDays_data();
    void certificateWarnDays();
    void certificateWarnDaysWrittenByHand_data();
    void certificateWarnDaysWrittenByHand();
    void mailServerSetting_data();
    void mailServerSetting();

    void recipientsBytes_data();
    void recipientsBytes();
    void recipientsLoad_data();
    void recipientsLoad();
    void recipientsFailedSaveKeepsFile();
    void recipientAcceptable_data();
    void recipientAcceptable();

    void autostartOnTwiceLeavesOneEntry();
    void autostartOffWithoutEntryDoesNothing();
    void autostartQuotesExec_data();
    void autostartQuotesExec();
    void autostartUnwritableIsSilent();
    void autostartSkipsRelativeFolders();

private:
    // Where the store is expected to keep its files; storeRoundTrip holds the store to it.
    QString configFolder() const { return m_home->filePath(QStringLiteral("config")); }
    QString ownStoreFile() const { return SettingsStore().filePath(); }
    static bool rootIgnoresPermissions(const QString &readOnlyFolder);

    // Held by pointer so that init can make a new folder for each test and cleanup can delete it
    // at a known moment.
    std::unique_ptr<TestFolder> m_home;
};

// Qt Test calls this before each test method and again before each data row, so no value passes
// from one row to the next. Neither of the two autostart folders is created here, which lets the
// tests see which of them SetAutostart makes.
void TestSettings::init()
{
    m_home = std::make_unique<TestFolder>();
    QVERIFY(m_home->isValid());
    qputenv("XDG_CONFIG_DIRS",
            m_home->filePath(QStringLiteral("xdg1")).toUtf8() + ':'
                + m_home->filePath(QStringLiteral("xdg2")).toUtf8());
}

void TestSettings::cleanup()
{
    // readOnlyStoreThrowsAndKeepsValues takes the write permission away and may leave early
    // through a skip or a failure. Without this the files inside could not be deleted with the
    // home. Where the folder does not exist the call fails and its result is ignored.
    QFile::setPermissions(configFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_home.reset();
}

// Finds out by trying: if a file can be created in the folder, permission bits do not bind this
// user, as with root. The caller must have removed the write permission before, or the answer
// means nothing. The probe file is deleted again.
bool TestSettings::rootIgnoresPermissions(const QString &readOnlyFolder)
{
    QFile probe(QDir(readOnlyFolder).filePath(QStringLiteral("probe")));
    const bool written = probe.open(QIODevice::WriteOnly);
    probe.remove();
    return written;
}

void TestSettings::storeRoundTrip()
{
    // The default store is named after the running program, here tst_settings.
    QCOMPARE(ownStoreFile(), QDir(configFolder()).filePath(QStringLiteral("tst_settings.ini")));
    // No file exists yet; reading gives an empty text, not an error.
    QCOMPARE(ReadSetting("Sets", "Dir"), QString());

    // WriteSetting takes value, section, ident, while ReadSetting takes section, ident: all of
    // them are texts, so a mix-up would compile. The comma matters here, since QSettings takes an
    // unquoted one for a list separator, and the accents test the encoding.
    WriteSetting(QStringLiteral("/srv/správy, denné"), "Sets", "Dir");
    WriteSetting("15", "Sets", "Interval");
    WriteSetting("20", "Sets", "Interval");
    QCOMPARE(ReadSetting("Sets", "Dir"), QStringLiteral("/srv/správy, denné"));
    QCOMPARE(ReadSetting("Sets", "Interval"), QStringLiteral("20"));
    // The same ident in another section is a different setting.
    QCOMPARE(ReadSetting("Other", "Interval"), QString());
    QVERIFY(QFileInfo(ownStoreFile()).isFile());
}

void TestSettings::emptyPartsNeverWrite_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("ident");
    QTest::newRow("empty value") << ""
                                 << "Sets"
                                 << "Dir";
    QTest::newRow("empty section") << "/new"
                                   << ""
                                   << "Dir";
    QTest::newRow("empty ident") << "/new"
                                 << "Sets"
                                 << "";
}

// A write with any of its three parts empty is ignored, so a stored value cannot be cleared by
// saving an empty text. Many data rows further down rely on this and use an empty text for a
// setting that was never written.
void TestSettings::emptyPartsNeverWrite()
{
    QFETCH(QString, value);
    QFETCH(QString, section);
    QFETCH(QString, ident);
    WriteSetting("/old", "Sets", "Dir");
    WriteSetting(value, section, ident);
    QCOMPARE(ReadSetting("Sets", "Dir"), QStringLiteral("/old"));
    // With an empty value, section and ident still name Sets/Dir, so the old text comes back. With
    // an empty section or ident there is nothing to look up and the result is empty.
    QCOMPARE(ReadSetting(section, ident), section.isEmpty() || ident.isEmpty() ? QString() : QStringLiteral("/old"));
}

void TestSettings::viewerKeyReachesMonitorStore()
{
    // The monitor as shipped writes under its own file name; the viewer reads by the fixed name.
    SettingsStore("sentinex").write("/var/reports", "Sets", "Dir");
    QCOMPARE(ReadSetting("Sets", "Dir", viewerStoreKey()), QStringLiteral("/var/reports"));
    QCOMPARE(SettingsStore(viewerStoreKey()).filePath(), QDir(configFolder()).filePath("sentinex.ini"));

    // This program's own key folds the same way.
    WriteSetting("7", "Sets", "Interval");
    // The upper-case key leads to the same file as the program's own name.
    QCOMPARE(ReadSetting("Sets", "Interval", "TST_SETTINGS"), QStringLiteral("7"));
    // A monitor under another name keeps a store the viewer does not see.
    QCOMPARE(ReadSetting("Sets", "Interval", viewerStoreKey()), QString());
}

void TestSettings::foreignFileGivesEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    // The length is given because the bytes contain zeros; without it the array would end at the
    // first one.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe[\x01=\x02\n\x00\x00", 10);
    QTest::newRow("no sections") << QByteArray("Dir\n===\n[[[\n");
    // QSettings sees a list here, and a plain ReadSetting answers with an empty text.
    // certificateWarnDays, by contrast, accepts such a list.
    QTest::newRow("list value") << QByteArray("[Sets]\nDir=a, b, c\n");
    QTest::newRow("other section") << QByteArray("[General]\nDir=/x\n");
}

void TestSettings::foreignFileGivesEmpty()
{
    QFETCH(QByteArray, content);
    // The file is written past the store, and in a fresh home nobody has made its folder yet.
    QVERIFY(QDir().mkpath(configFolder()));
    QFile file(SettingsStore(viewerStoreKey()).filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QCOMPARE(ReadSetting("Sets", "Dir", viewerStoreKey()), QString());
    // A typed getter over an unusable file gives its default of 10 seconds, just as for a missing
    // setting.
    QCOMPARE(networkWaitSeconds(viewerStoreKey()), 10);
}

void TestSettings::folderInPlaceOfStoreThrows()
{
    // Makes a folder with the very name of the ini file, and its parent with it, so the store can
    // neither open nor replace it.
    QVERIFY(QDir().mkpath(ownStoreFile()));
    try {
        WriteSetting("1", "Sets", "alert");
        // Reached only if the write returned normally; QFAIL then leaves the test method.
        QFAIL("no error for a folder in place of the store");
    } catch (const StoreError &e) {
        // The message has to name the path in the form the user's system shows it.
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(ownStoreFile())), qPrintable(e.message()));
    }
    // Reading stays quiet in the same situation in which writing throws.
    QCOMPARE(ReadSetting("Sets", "alert"), QString());
}

void TestSettings::readOnlyStoreThrowsAndKeepsValues()
{
    WriteSetting("/old", "Sets", "Dir");
    // Only the folder loses its write permission; the ini file keeps its own. The write must still
    // fail as a whole and leave the old value in place.
    QVERIFY(QFile::setPermissions(configFolder(), QFile::ReadOwner | QFile::ExeOwner));
    // Root could write anyway, and the expected exception would not come.
    if (rootIgnoresPermissions(configFolder()))
        QSKIP("permissions do not bind this user");
    QVERIFY_THROWS_EXCEPTION(StoreError, WriteSetting("/new", "Sets", "Dir"));
    QCOMPARE(ReadSetting("Sets", "Dir"), QStringLiteral("/old"));
}

// A caller answered from one reading that saves a value and reads it back gets what it saved,
// in the reading it runs in and in any around it; afterwards the file says the same.
void TestSettings::oneReadingSeesItsOwnWrites()
{
    WriteSetting("10", "Sets", "Interval");
    {
        // While such an object lives, settings are answered from one reading of the file instead
        // of a new one for each call.
        const SettingsStore::OneReading outer;
        QCOMPARE(ReadSetting("Sets", "Interval"), QStringLiteral("10"));
        // Taken after the first read inside the outer reading, so that the reading of the file
        // itself is not part of the difference.
        const quint64 before = SettingsStore::fileReadings();
        {
            const SettingsStore::OneReading inner;
            WriteSetting("25", "Sets", "Interval");
            WriteSetting(QStringLiteral("/srv/správy"), "Sets", "Dir");
            QCOMPARE(ReadSetting("Sets", "Interval"), QStringLiteral("25"));
            QCOMPARE(ReadSetting("Sets", "Dir"), QStringLiteral("/srv/správy"));
        }
        // The inner reading is gone; the outer one must have learned the values written during it,
        // not still answer with 10.
        QCOMPARE(ReadSetting("Sets", "Interval"), QStringLiteral("25"));
        QCOMPARE(ReadSetting("Sets", "Dir"), QStringLiteral("/srv/správy"));
        QCOMPARE(SettingsStore::fileReadings() - before, quint64(0));   // the inner one took the outer's values
    }
    // Both readings are over, so these values come from the file and show that the writes went to
    // disk and not only to memory.
    QCOMPARE(ReadSetting("Sets", "Interval"), QStringLiteral("25"));
    QCOMPARE(ReadSetting("Sets", "Dir"), QStringLiteral("/srv/správy"));
}

void TestSettings::fileNames_data()
{
    // The name of a report file, and the text the viewer makes of it again. The way back has to
    // guess, since dot, comma and colon all become an underscore.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("shown");
    QTest::newRow("address") << "10.0.0.1"
                             << "10_0_0_1"
                             << "10.0.0.1";
    QTest::newRow("date") << "13.12.2026"
                          << "13_12_2026"
                          << "13.12.2026";
    // The original signs are lost: a,b:c.d is stored as a_b_c_d and comes back with dots only.
    QTest::newRow("comma colon") << "a,b:c.d"
                                 << "a_b_c_d"
                                 << "a.b.c.d";
    QTest::newRow("others kept") << QStringLiteral("host-name/Ž x") << QStringLiteral("host-name/Ž x")
                                 << QStringLiteral("host-name/Ž x");
    // An underscore that was in the text from the start cannot be told from a replaced dot, so it
    // comes back as a dot too.
    QTest::newRow("own underscore") << "my_host.sk"
                                    << "my_host_sk"
                                    << "my.host.sk";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    // An IPv6 address is shown as itself.
    QTest::newRow("IPv6 loopback") << "::1"
                                   << "__1"
                                   << "::1";
    QTest::newRow("IPv6 global") << "2001:db8:6::2"
                                 << "2001_db8_6__2"
                                 << "2001:db8:6::2";
    // No double underscore marks this as IPv6; eight hexadecimal groups have to be enough.
    QTest::newRow("IPv6 all eight groups") << "2001:db8:1:2:3:4:5:6"
                                           << "2001_db8_1_2_3_4_5_6"
                                           << "2001:db8:1:2:3:4:5:6";
    QTest::newRow("IPv6 with a zone") << "fe80::1%eth0"
                                      << "fe80__1%eth0"
                                      << "fe80::1%eth0";
    // Mixed signs: the last four numbers must get their dots back and the part before them its
    // colons.
    QTest::newRow("IPv4-mapped") << "::ffff:192.0.2.2"
                                 << "__ffff_192_0_2_2"
                                 << "::ffff:192.0.2.2";
    // The final 1_2_3_4 looks like an IPv4 address but belongs to the IPv6 groups, so it must come
    // back with colons.
    QTest::newRow("IPv4 at the end, not mapped") << "64:ff9b::1:2:3:4"
                                                 << "64_ff9b__1_2_3_4"
                                                 << "64:ff9b::1:2:3:4";
    // All three parts are valid hexadecimal, yet there are too few of them for an address and no
    // double underscore, so this stays a host name with dots.
    QTest::newRow("hexadecimal labels of a name") << "dead.beef.cafe"
                                                  << "dead_beef_cafe"
                                                  << "dead.beef.cafe";
}

void TestSettings::fileNames()
{
    QFETCH(QString, text);
    QFETCH(QString, fileName);
    QFETCH(QString, shown);
    // The second comparison starts from the result of ToFileName, so each row tests the round trip
    // and not just two separate tables.
    QCOMPARE(ToFileName(text), fileName);
    QCOMPARE(FromFileName(ToFileName(text)), shown);
    QCOMPARE(FromFileName(ToFileName(text) + ".TXT"), shown + ".TXT");   // as the viewer lists a report
}

void TestSettings::extraSettings_data()
{
    QTest::addColumn<QString>("ident");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // An empty stored text is never written, so the default rows test a setting that is missing
    // from the store.
    QTest::newRow("ftp default") << "AnonFtpPassword"
                                 << ""
                                 << "sentinex@localhost";
    QTest::newRow("ftp set") << "AnonFtpPassword"
                             << "admin@firma.sk"
                             << "admin@firma.sk";
    QTest::newRow("sender default") << "MailFrom"
                                    << ""
                                    << "sentinex@localhost";
    QTest::newRow("sender set") << "MailFrom"
                                << "monitor@firma.sk"
                                << "monitor@firma.sk";
    QTest::newRow("helo default") << "HeloName"
                                  << ""
                                  << "localhost";
    QTest::newRow("helo set") << "HeloName"
                              << "mon.firma.sk"
                              << "mon.firma.sk";
    QTest::newRow("net wait default") << "NetWaitSec"
                                      << ""
                                      << "10";
    QTest::newRow("net wait set") << "NetWaitSec"
                                  << "25"
                                  << "25";
    // A number below the range is raised to the lowest allowed value, while text that is no
    // number, in the next row, gives the default.
    QTest::newRow("net wait zero") << "NetWaitSec"
                                   << "0"
                                   << "1";
    QTest::newRow("net wait text") << "NetWaitSec"
                                   << "abc"
                                   << "10";
    QTest::newRow("mail wait default") << "MailWaitSec"
                                       << ""
                                       << "30";
    QTest::newRow("mail wait negative") << "MailWaitSec"
                                        << "-5"
                                        << "1";
    QTest::newRow("mail wait set") << "MailWaitSec"
                                   << "90"
                                   << "90";
    // Four times the default network wait: 4 * 10 = 40.
    QTest::newRow("whole check default") << "NetCheckSec"
                                         << ""
                                         << "40";
    QTest::newRow("whole check set") << "NetCheckSec"
                                     << "75"
                                     << "75";
    // Support address and author have no default; empty means not set.
    QTest::newRow("support default") << "SupportMail"
                                     << ""
                                     << "";
    QTest::newRow("support set") << "SupportMail"
                                 << "pomoc@firma.sk"
                                 << "pomoc@firma.sk";
    QTest::newRow("author default") << "Author"
                                    << ""
                                    << "";
    QTest::newRow("author set") << "Author" << QStringLiteral("Ján Novák") << QStringLiteral("Ján Novák");
}

void TestSettings::extraSettings()
{
    QFETCH(QString, ident);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    WriteSetting(stored, "Sets", ident);
    // Maps the ident of a row to the function that reads it. Numbers are turned into text so that
    // one string column can hold the expected result of them all.
    const QHash<QString, std::function<QString()>> getters = {
        {"AnonFtpPassword", [] { return anonymousLoginPassword(); }},
        {"MailFrom", [] { return alertSenderAddress(); }},
        {"HeloName", [] { return heloIdentity(); }},
        {"NetWaitSec", [] { return QString::number(networkWaitSeconds()); }},
        {"MailWaitSec", [] { return QString::number(mailWaitSeconds()); }},
        {"NetCheckSec", [] { return QString::number(networkCheckSeconds()); }},
        {"SupportMail", [] { return supportAddress(); }},
        {"Author", [] { return authorName(); }},
    };
    // A misspelled ident in the data would otherwise fetch an empty function, and calling that
    // throws.
    QVERIFY(getters.contains(ident));
    QCOMPARE(getters.value(ident)(), expected);
}

void TestSettings::timeSettingsKeptInRange_data()
{
    QTest::addColumn<QString>("ident");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("netWait");   // stored NetWaitSec beside it
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("notice");

    // Builds the expected notice for a number outside the range. The first arg call fills %1 and
    // %2 together, then each number takes the lowest marker left. For NetWaitSec = 601 the text
    // ends with "mimo rozsahu 1 až 600, platí 600 s."
    const auto outside = [](const char *ident, const char *stored, int low, int high, int used) {
        return QStringLiteral("Nastavenie %1 = %2 je mimo rozsahu %3 až %4, platí %5 s.")
            .arg(QLatin1String(ident), QLatin1String(stored))
            .arg(low)
            .arg(high)
            .arg(used);
    };
    // Builds the notice for text that is not a whole number. The value named as used is then the
    // default, not the nearest limit.
    const auto noNumber = [](const char *ident, const QString &shown, int used) {
        return QStringLiteral("Nastavenie %1 = %2 nie je celé číslo, platí %3 s.")
            .arg(QLatin1String(ident), shown)
            .arg(used);
    };
    // A missing setting is normal: default value, no notice.
    QTest::newRow("net: missing") << "NetWaitSec"
                                  << ""
                                  << "" << 10 << "";
    QTest::newRow("net: lowest") << "NetWaitSec"
                                 << "1"
                                 << "" << 1 << "";
    QTest::newRow("net: highest") << "NetWaitSec"
                                  << "600"
                                  << "" << 600 << "";
    // Blanks around a number are accepted silently.
    QTest::newRow("net: blanks around") << "NetWaitSec"
                                        << " 25 "
                                        << "" << 25 << "";
    // 601 is cut to the upper limit of 600, and the notice names both the stored and the used
    // value.
    QTest::newRow("net: one over") << "NetWaitSec"
                                   << "601"
                                   << "" << 600 << outside("NetWaitSec", "601", 1, 600, 600);
    QTest::newRow("net: 3000000") << "NetWaitSec"
                                  << "3000000"
                                  << "" << 600 << outside("NetWaitSec", "3000000", 1, 600, 600);
    QTest::newRow("net: 0") << "NetWaitSec"
                            << "0"
                            << "" << 1 << outside("NetWaitSec", "0", 1, 600, 1);
    QTest::newRow("net: -5") << "NetWaitSec"
                             << "-5"
                             << "" << 1 << outside("NetWaitSec", "-5", 1, 600, 1);
    // Too long for any integer type, but still recognised as a number above the range: the result
    // is the limit of 600, not the default of 10 that garbage gives.
    QTest::newRow("net: beyond any machine number")
        << "NetWaitSec"
        << "99999999999999999999999"
        << "" << 600 << outside("NetWaitSec", "99999999999999999999999", 1, 600, 600);
    QTest::newRow("net: garbage") << "NetWaitSec"
                                  << "abc"
                                  << "" << 10 << noNumber("NetWaitSec", "abc", 10);
    // Not rounded to 2 or 3; a fraction counts as no number and gives the default.
    QTest::newRow("net: fraction") << "NetWaitSec"
                                   << "2.5"
                                   << "" << 10 << noNumber("NetWaitSec", "2.5", 10);
    // The stored control character must not reach the notice, so a question mark stands in its
    // place.
    QTest::newRow("net: control characters shown as ?") << "NetWaitSec"
                                                        << "x\x01y"
                                                        << "" << 10 << noNumber("NetWaitSec", "x?y", 10);
    QTest::newRow("mail: missing") << "MailWaitSec"
                                   << ""
                                   << "" << 30 << "";
    QTest::newRow("mail: highest") << "MailWaitSec"
                                   << "3600"
                                   << "" << 3600 << "";
    QTest::newRow("mail: 3000000") << "MailWaitSec"
                                   << "3000000"
                                   << "" << 3600 << outside("MailWaitSec", "3000000", 1, 3600, 3600);
    QTest::newRow("mail: 0") << "MailWaitSec"
                             << "0"
                             << "" << 1 << outside("MailWaitSec", "0", 1, 3600, 1);
    QTest::newRow("mail: -5") << "MailWaitSec"
                              << "-5"
                              << "" << 1 << outside("MailWaitSec", "-5", 1, 3600, 1);
    // The unit makes it invalid. The default happens to be 30 as well, so only the notice shows
    // that the text was refused.
    QTest::newRow("mail: garbage") << "MailWaitSec"
                                   << "30s"
                                   << "" << 30 << noNumber("MailWaitSec", "30s", 30);
    // Without its own value the limit of a whole check is derived from the network wait: 4 * 3 =
    // 12.
    QTest::newRow("check: default is four waits") << "NetCheckSec"
                                                  << ""
                                                  << "3" << 12 << "";
    // The wait is first cut from 3000000 to 600 and then multiplied: 4 * 600 = 2400. No notice is
    // expected here, because the wrong setting is the other one.
    QTest::newRow("check: default of a clamped wait") << "NetCheckSec"
                                                      << ""
                                                      << "3000000" << 2400 << "";
    QTest::newRow("check: 3000000") << "NetCheckSec"
                                    << "3000000"
                                    << "" << 3600 << outside("NetCheckSec", "3000000", 1, 3600, 3600);
    QTest::newRow("check: 0") << "NetCheckSec"
                              << "0"
                              << "" << 1 << outside("NetCheckSec", "0", 1, 3600, 1);
    QTest::newRow("check: -5") << "NetCheckSec"
                               << "-5"
                               << "" << 1 << outside("NetCheckSec", "-5", 1, 3600, 1);
    // The derived default also serves for unreadable text: 4 * 5 = 20, in the value as well as in
    // the notice.
    QTest::newRow("check: garbage") << "NetCheckSec"
                                    << "abc"
                                    << "5" << 20 << noNumber("NetCheckSec", "abc", 20);
}

void TestSettings::timeSettingsKeptInRange()
{
    QFETCH(QString, ident);
    QFETCH(QString, stored);
    QFETCH(QString, netWait);
    QFETCH(int, seconds);
    QFETCH(QString, notice);
    // The order and the empty texts matter. In the NetWaitSec rows netWait is empty, so the second
    // write is ignored and the value under test survives; a text there would overwrite it.
    WriteSetting(stored, "Sets", ident);
    WriteSetting(netWait, "Sets", "NetWaitSec");
    const QHash<QString, std::function<SecondsSetting()>> getters = {
        {"NetWaitSec", [] { return networkWait(); }},
        {"MailWaitSec", [] { return mailWait(); }},
        {"NetCheckSec", [] { return networkCheck(); }},
    };
    QVERIFY(getters.contains(ident));
    const SecondsSetting setting = getters.value(ident)();
    // The value used and the notice are compared separately, because a setting can be corrected
    // rightly and still be reported wrongly.
    QCOMPARE(setting.seconds, seconds);
    QCOMPARE(setting.notice, notice);
}

void TestSettings::certificateWarnDays_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QList<int>>("days");
    QTest::addColumn<QString>("shown");   // the stored text in the notice; empty: no notice

    // The days used whenever the stored list is missing or refused.
    const QList<int> fallback{21, 14, 7};
    QTest::newRow("missing") << "" << fallback << "";
    QTest::newRow("one day") << "30" << QList<int>{30} << "";
    // The result runs from most days to fewest: 7, 30, 7, 14 becomes 30, 14, 7.
    QTest::newRow("sorted, repeats dropped") << "7,30, 7 ,14" << QList<int>{30, 14, 7} << "";
    QTest::newRow("bounds") << "1, 3650" << QList<int>{3650, 1} << "";
    // Blanks alone count as not set, so unlike a wrong list they bring no notice.
    QTest::newRow("blanks only") << "   " << fallback << "";
    // One wrong item refuses the whole list: the valid 21 is not kept, and 21, 14, 7 applies.
    QTest::newRow("zero") << "21, 0" << fallback << "21, 0";
    QTest::newRow("one over") << "3651" << fallback << "3651";
    QTest::newRow("negative") << "-7" << fallback << "-7";
    QTest::newRow("empty item") << "21,,7" << fallback << "21,,7";
    // The comma at the end makes a last, empty item, which is refused like the empty one in the
    // middle.
    QTest::newRow("trailing comma") << "21, 14," << fallback << "21, 14,";
    QTest::newRow("fraction") << "7.5" << fallback << "7.5";
    QTest::newRow("text") << "mesiac" << fallback << "mesiac";
    QTest::newRow("beyond any machine number") << "99999999999999999999" << fallback << "99999999999999999999";
}

void TestSettings::certificateWarnDays()
{
    QFETCH(QString, stored);
    QFETCH(QList<int>, days);
    QFETCH(QString, shown);
    WriteSetting(stored, "Sets", "CertWarnDays");
    // The leading :: is needed: inside the class the plain name means this test method, which
    // hides the free function.
    const DaysListSetting setting = ::certificateWarnDays();
    QCOMPARE(setting.days, days);
    // The notice repeats the stored text unchanged, blanks included, so the data row needs to give
    // only that part.
    const QString notice = shown.isEmpty()
        ? QString()
        : QStringLiteral("Nastavenie CertWarnDays = %1 nie je zoznam celých dní 1 až 3650, platí 21, 14, 7.")
              .arg(shown);
    QCOMPARE(setting.notice, notice);
}

void TestSettings::certificateWarnDaysWrittenByHand_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QList<int>>("days");
    QTest::addColumn<QString>("notice");
    const QList<int> fallback{21, 14, 7};
    // %1 is left open, to be filled by the rows that expect a notice.
    const QString wrong = QStringLiteral(
        "Nastavenie CertWarnDays = %1 nie je zoznam celých dní 1 až 3650, platí 21, 14, 7.");
    // QSettings splits an unquoted value at its commas and returns a list, not a text. The getter
    // has to handle both forms.
    QTest::newRow("a list without quotes") << QByteArray("CertWarnDays=5, 3") << QList<int>{5, 3} << QString();
    QTest::newRow("quoted") << QByteArray("CertWarnDays=\"30, 10\"") << QList<int>{30, 10} << QString();
    // The list is put together again with bare commas, so the blank after the comma is missing
    // from the notice: 5, x is shown as 5,x.
    QTest::newRow("a wrong item without quotes") << QByteArray("CertWarnDays=5, x") << fallback << wrong.arg("5,x");
}

// A value edited by hand is read as the user wrote it, whether QSettings sees text or a list.
void TestSettings::certificateWarnDaysWrittenByHand()
{
    QFETCH(QByteArray, line);
    QFETCH(QList<int>, days);
    QFETCH(QString, notice);
    QFile file(ownStoreFile());
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Written directly, because WriteSetting would quote a value with commas and the unquoted form
    // would never be tested.
    file.write("[Sets]\n" + line + "\n");
    file.close();
    const DaysListSetting setting = ::certificateWarnDays();
    QCOMPARE(setting.days, days);
    QCOMPARE(setting.notice, notice);
    const SettingsStore::OneReading once;   // the same from one reading of the file
    QCOMPARE(::certificateWarnDays().days, days);
}

void TestSettings::mailServerSetting_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("notice");
    // A missing server name gives an empty host without a notice; it is simply not set.
    QTest::newRow("missing") << ""
                             << "" << false;
    QTest::newRow("name") << "mail.firma.sk"
                          << "mail.firma.sk" << false;
    QTest::newRow("blanks around") << " mail.firma.sk\t"
                                   << "mail.firma.sk" << false;
    // Blanks are a stored value, unlike an empty text. Trimming leaves no host, so here the user
    // is told.
    QTest::newRow("blanks only") << "   "
                                 << "" << true;
    QTest::newRow("tab only") << "\t"
                              << "" << true;
}

void TestSettings::mailServerSetting()
{
    QFETCH(QString, stored);
    QFETCH(QString, host);
    QFETCH(bool, notice);
    WriteSetting(stored, "Sets", "SMTPMeno");
    QCOMPARE(ReadSetting("Sets", "SMTPMeno"), stored);   // what the settings page shows stays as typed
    const MailServerSetting server = storedMailServer();
    // The getter trims the text for use; the store itself, as just compared, does not.
    QCOMPARE(server.host, host);
    QCOMPARE(server.notice.isEmpty(), !notice);
    // Only the name of the setting is required in the notice, not its exact wording.
    if (notice)
        QVERIFY2(server.notice.contains(QStringLiteral("SMTPMeno")), qPrintable(server.notice));
}

void TestSettings::recipientsBytes_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("bytes");
    // No recipients means a file of zero bytes, not a file with one blank line.
    QTest::newRow("empty list") << QStringList() << QByteArray();
    QTest::newRow("one line") << QStringList{"a@b.sk"} << QByteArray("a@b.sk\r\n");
    // Each accented letter takes a single byte, as in Windows-1250, where UTF-8 would need two.
    // The literal is split before "ek" because a \x escape swallows any hexadecimal digits that
    // follow, and e is one. The empty last item is kept and leaves a line break of its own at the
    // end.
    QTest::newRow("accents") << QStringList{QStringLiteral("Ľuboš.Čížek@firma.sk"), "0905123456", ""}
                             << QByteArray("\xbc"
                                           "ubo\x9a.\xc8\xed\x9e"
                                           "ek@firma.sk\r\n0905123456\r\n\r\n");
}

void TestSettings::recipientsBytes()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, bytes);
    const QString path = m_home->filePath("sentimail.txt");
    RecipientsFile::save(path, lines);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte for byte before load is tried; if save and load shared a mistake in the
    // encoding, the round trip alone would not show it.
    QCOMPARE(file.readAll(), bytes);
    QCOMPARE(RecipientsFile::load(path), lines);
}

void TestSettings::recipientsLoad_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    // The loader accepts more than save produces: a last line without a break still counts.
    QTest::newRow("no final break") << QByteArray("a\r\nb") << QStringList{"a", "b"};
    // CR LF is one break, while a lone LF or CR also ends a line. The break at the very end adds
    // no empty item.
    QTest::newRow("lone LF and CR") << QByteArray("a\nb\rc\r\n") << QStringList{"a", "b", "c"};
    // A blank line between others is an item, so the positions in the list match the lines of the
    // file.
    QTest::newRow("blank line kept") << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"};
    QTest::newRow("empty") << QByteArray() << QStringList();
}

void TestSettings::recipientsLoad()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    const QString path = m_home->filePath("sentimail.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QCOMPARE(RecipientsFile::load(path), lines);
}

void TestSettings::recipientsFailedSaveKeepsFile()
{
    const QString path = m_home->filePath("sentimail.txt");
    RecipientsFile::save(path, {"old@b.sk"});
    // A folder the file cannot be written into: the rename of the finished copy fails.
    QVERIFY(QFile::setPermissions(m_home->path(), QFile::ReadOwner | QFile::ExeOwner));
    // For a user whom permissions do not bind, only the parts that depend on them are left out;
    // the rest of the test still runs, so there is no skip here.
    const bool bound = !rootIgnoresPermissions(m_home->path());
    if (bound)
        QVERIFY_THROWS_EXCEPTION(StoreError, RecipientsFile::save(path, {"new@b.sk"}));
    // The permissions have to return before the next part makes a folder in here, and so that the
    // home can be deleted; cleanup restores only the config folder.
    QVERIFY(QFile::setPermissions(m_home->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The failed save must leave the earlier list complete.
    if (bound)
        QCOMPARE(RecipientsFile::load(path), QStringList{"old@b.sk"});

    // A folder occupies the path of the file. Saving must throw and must not remove the folder to
    // make room.
    const QString folder = m_home->filePath("taken");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY_THROWS_EXCEPTION(StoreError, RecipientsFile::save(folder, {"x@b.sk"}));
    QVERIFY(QFileInfo(folder).isDir());
    // A missing recipients file is an error for load, unlike a missing store, which reads as
    // empty.
    QVERIFY_THROWS_EXCEPTION(StoreError, RecipientsFile::load(m_home->filePath("missing.txt")));
}

void TestSettings::recipientAcceptable_data()
{
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<bool>("acceptable");
    QTest::newRow("address") << "jan@firma.sk" << true;
    // A recipient need not be a mail address: a phone number with blanks and a plus sign is
    // accepted too.
    QTest::newRow("mobile with blanks") << "+421 905 123 456" << true;
    QTest::newRow("accents") << QStringLiteral("Ján Šťastný <jan@firma.sk>") << true;
    // The list is kept one recipient to a line, so a break inside one would turn it into two. Such
    // texts are refused outright, not cleaned.
    QTest::newRow("CR LF smuggled command") << "a@b.sk\r\nRCPT TO:<x@evil.sk>" << false;
    QTest::newRow("LF") << "a@b.sk\n" << false;
    QTest::newRow("tab") << "a@b.sk\tx" << false;
    // The zero is added as a QChar, since a string literal would end at it.
    QTest::newRow("NUL") << QString("a@b.sk") + QChar(0) << false;
    // Not an ASCII control character, but a line break by Unicode, so a test for codes below 32
    // would not catch it.
    QTest::newRow("unicode line separator") << QString("a@b.sk") + QChar(0x2028) << false;
}

void TestSettings::recipientAcceptable()
{
    QFETCH(QString, recipient);
    QFETCH(bool, acceptable);
    QCOMPARE(RecipientsFile::isAcceptable(recipient), acceptable);
}

void TestSettings::autostartOnTwiceLeavesOneEntry()
{
    const QString folder = m_home->filePath("xdg1/autostart");
    // The entry belongs into the first folder of XDG_CONFIG_DIRS as init sets it.
    QCOMPARE(autostartEntryPath(), QDir(folder).filePath("SentinexMMS.desktop"));
    // The two calls differ in the program path, so the second must replace the entry and not keep
    // or extend it.
    SetAutostart(true, "/opt/old/sentinex");
    SetAutostart(true, "/opt/sentinex/sentinex");
    // Hidden files are listed as well, to notice a temporary copy left behind by the writing.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"SentinexMMS.desktop"});
    QFile entry(autostartEntryPath());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    // Split into lines so that the checks below match whole lines and not parts of longer ones.
    const QList<QByteArray> lines = entry.readAll().split('\n');
    QCOMPARE(lines.first(), QByteArray("[Desktop Entry]"));
    QVERIFY(lines.contains("Type=Application"));
    QVERIFY(lines.contains("Exec=\"/opt/sentinex/sentinex\""));
    QVERIFY(!lines.contains("Exec=\"/opt/old/sentinex\""));
    QVERIFY(!QFileInfo::exists(m_home->filePath("xdg2/autostart")));

    // Switching off removes the file itself.
    SetAutostart(false, "/opt/sentinex/sentinex");
    QVERIFY(!QFileInfo::exists(autostartEntryPath()));
}

void TestSettings::autostartOffWithoutEntryDoesNothing()
{
    SetAutostart(false, "/opt/sentinex/sentinex");
    QVERIFY(!QFileInfo::exists(m_home->filePath("xdg1")));
    // The home is still empty: switching off must not create the folder it looks into.
    QCOMPARE(QDir(m_home->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestSettings::autostartQuotesExec_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("execLine");
    QTest::newRow("blanks") << "/opt/my apps/sentinex" << QByteArray("Exec=\"/opt/my apps/sentinex\"");
    // Two rules apply one after the other. Quoting for Exec puts a backslash before $, the double
    // quote and the backtick, and the desktop file then doubles each backslash. So a$b becomes
    // a\$b and finally a\\$b; the C++ literal doubles them once more.
    QTest::newRow("dollar quote backtick")
        << "/opt/a$b\"c`d/sentinex" << QByteArray("Exec=\"/opt/a\\\\$b\\\\\"c\\\\`d/sentinex\"");
    // One backslash becomes two by quoting and four in the file, which takes eight in the C++
    // literal.
    QTest::newRow("backslash") << "/opt/a\\b/sentinex" << QByteArray("Exec=\"/opt/a\\\\\\\\b/sentinex\"");
    // A single percent sign starts a field code in Exec, so a literal one is written twice.
    QTest::newRow("percent") << "/opt/100%/sentinex" << QByteArray("Exec=\"/opt/100%%/sentinex\"");
}

void TestSettings::autostartQuotesExec()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, execLine);
    SetAutostart(true, path);
    QFile file(autostartEntryPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QVERIFY2(lines.contains(execLine), file.fileName().toUtf8());
}

void TestSettings::autostartUnwritableIsSilent()
{
    // The first folder of the list is a file: no autostart folder can be made there.
    QFile blocker(m_home->filePath("xdg1"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Must return without an exception: unlike a failed write to the store, a failed autostart
    // entry is not reported.
    SetAutostart(true, "/opt/sentinex/sentinex");
    QVERIFY(!QFileInfo::exists(autostartEntryPath()));
    // The second folder of the list is no substitute when the first cannot be used.
    QVERIFY(!QFileInfo::exists(m_home->filePath("xdg2/autostart")));
    // Switching off has to stay just as quiet when the folder cannot exist.
    SetAutostart(false, "/opt/sentinex/sentinex");
}

// Relative entries of the list are not folders by the XDG rules: the first absolute one counts.
void TestSettings::autostartSkipsRelativeFolders()
{
    // A relative xdg0 would be resolved against the current folder. Moved into the home, a wrongly
    // made xdg0 would appear where the check below looks for it.
    QDir::setCurrent(m_home->path());
    qputenv("XDG_CONFIG_DIRS", "xdg0:" + m_home->filePath(QStringLiteral("xdg1")).toUtf8());
    QCOMPARE(autostartEntryPath(), m_home->filePath("xdg1/autostart/SentinexMMS.desktop"));
    SetAutostart(true, "/opt/sentinex/sentinex");
    QVERIFY(QFileInfo::exists(m_home->filePath("xdg1/autostart/SentinexMMS.desktop")));
    QVERIFY(!QFileInfo::exists(m_home->filePath("xdg0")));

    // With no absolute folder left, the default of the XDG rules applies, /etc/xdg. Only the path
    // is asked for; SetAutostart is not called, as it would touch the real system folder.
    qputenv("XDG_CONFIG_DIRS", "xdg0");
    QCOMPARE(autostartEntryPath(), QStringLiteral("/etc/xdg/autostart/SentinexMMS.desktop"));
}

// Creates a QCoreApplication only, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
