/*
 * Checks that a table of monitored servers survives the trip through a CSV list and that a faulty
 * list leaves the table untouched. The tests open a table in a temporary folder, fill it with the
 * insert-to-post helper or from a prepared file, and pass it through the export and import
 * functions of ServerCsv. Results are judged by stored values, exact CSV bytes, the summary or
 * error of the import, and often the raw bytes of the table file. The byte helpers rely on the
 * dBase layout: a header, then fixed-length records that begin with a deletion flag.
 */
#include "common/codepage.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/servercsv.h"
#include "monitor/data/servertable.h"
#include "tests/support/filebytes.h"
#include "tests/support/serverrecords.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

// Size of a dBase header for exactly ten fields: 32 bytes of file header, 10 descriptors of 32
// bytes and one terminator, 32 + 320 + 1 = 353. A table that has more fields needs recordBytes(),
// which reads the sizes from the file.
constexpr int HeaderLength = 353;
// One deletion flag plus the ten field widths: 1 + 40 + 1 + 1 + 1 + 20 + 20 + 1 + 1 + 20 + 20 =
// 126. It changes with any change of a width.
constexpr int RecordLength = 126;
// The password the import is told to fill in for FTP logins that come without one; tests compare
// stored FTPPASS values with it.
const QString Anonymous = QStringLiteral("anon@example.sk");
const QByteArray Header = "IP,STAV,HTTP,FTP,FTPNAME,FTPPASS,SMTP,POP,POPNAME,POPPASS\r\n";

// Folder and file name are set before open(), which picks up a tabip.dbf already lying in the
// folder and otherwise starts with no records. The caller owns the table and must keep the folder
// alive as long as it is used.
std::unique_ptr<ServerTable> openTable(const QString &folder)
{
    auto table = std::make_unique<ServerTable>(CheckTable::layout());
    table->setFolder(folder);
    table->setFileName(QStringLiteral("tabip.dbf"));
    // A fixed day keeps whatever the table dates from differing between runs, which matters where
    // whole files are compared byte for byte.
    table->setDateSource([] { return QDate(2026, 12, 13); });
    table->open();
    return table;
}

// A server saved the way the page saves one: defaults of a new record, then the values.
void addServer(ServerTable &table, const QList<QPair<QString, QString>> &values)
{
    table.insert();
    table.setValue("STAV", "Y");
    // The defaults go in before the caller's values, so a caller names only what differs: {"FTP",
    // "Y"} overrides the "N" set here. In the other order the defaults would wipe the caller's
    // switches.
    for (const char *f : {"HTTP", "FTP", "SMTP", "POP"})
        table.setValue(f, "N");
    for (const auto &[field, value] : values)
        table.setValue(field, value);
    table.post();
}

// The live records of a table file, as bytes.
QByteArrayList liveRecordBytes(const QByteArray &file)
{
    QByteArrayList records;
    // Only whole records are taken, which leaves out a trailing end-of-file byte. With four
    // records the offsets are 353, 479, 605 and 731; the next, 857, has no 126 bytes after it and
    // ends the loop.
    for (qsizetype at = HeaderLength; at + RecordLength <= file.size(); at += RecordLength) {
        // The first byte of a dBase record is its deletion flag, a blank for a live one. Deleted
        // records stay in the file until it is packed, so they have to be skipped here.
        if (file.at(at) == ' ')
            records << file.mid(at, RecordLength);
    }
    return records;
}

// The bytes of one record by its number, deleted or not, as the header places it.
QByteArray recordBytes(const QByteArray &file, int recNo)
{
    // Header and record length are stored low byte first at offsets 8 and 10: 353 is 0x0161,
    // stored as 0x61 0x01, and 97 + 256 gives it back. Without the quint8 cast a byte of 0x80 or
    // more could turn negative and spoil the sum.
    const int header = int(quint8(file.at(8))) | int(quint8(file.at(9))) << 8;
    const int length = int(quint8(file.at(10))) | int(quint8(file.at(11))) << 8;
    // Records are numbered from 0 here, and deleted ones count, so a record keeps its number when
    // an earlier one is deleted. A number past the end gives an empty or shortened array.
    return file.mid(header + qsizetype(recNo) * length, length);
}

}   // namespace

// QtTest runs the private slots as tests and calls a slot with the suffix _data first, to supply
// the rows for the test of the same name. No state is kept in the class; tests set up their own
// folders and tables and do not depend on their order.
class TestServerCsv : public QObject
{
    Q_OBJECT

private slots:
    void roundTripGivesTheSameRecords();
    void exportLeavesPasswordsOutUnlessAsked();
    void importWithoutPasswords();
    void importAppliesThePageRules();
    void badRowIsRefusedAndNothingWritten_data();
    void badRowIsRefusedAndNothingWritten();
    void otherFailingRowsAreNamed();
    void ipv6AddressesFollowTheSetting_data();
    void ipv6AddressesFollowTheSetting();
    void formulasAreNeutralised_data();
    void formulasAreNeutralised();
    void fileTooLargeOrEndlessIsRefused_data();
    void fileTooLargeOrEndlessIsRefused();
    void tlsOptionsTravelOnlyWhenThereAreSome();
    void earlierExportsStillImport_data();
    void earlierExportsStillImport();
    void fieldOfALaterVersionSurvivesEditDeleteAndImport();
    void fieldNobodyKnowsIsRefused_data();
    void fieldNobodyKnowsIsRefused();
};

void TestServerCsv::roundTripGivesTheSameRecords()
{
    // Two folders, because openTable() gives both tables the same file name.
    QTemporaryDir from, to;
    auto source = openTable(from.path());
    addServer(*source, {{"IP", "10.0.0.7"}});
    addServer(*source,
              {{"IP", "server.example.sk"},
               {"HTTP", "Y"},
               {"FTP", "Y"},
               {"FTPNAME", QStringLiteral("Ľubomír Ďurčo")},
               {"FTPPASS", QStringLiteral("čšžý, \"áíé\"")},
               {"POP", "Y"},
               {"POPNAME", QStringLiteral("pošta")},
               {"POPPASS", QStringLiteral("ôäň")}});
    addServer(*source, {{"IP", "10.9.9.9"}});
    // Leaves a deleted record between live ones, so the export has to pass over it: four servers
    // are added, three are expected in the list.
    source->deleteCurrent();
    // The address is exactly 40 characters long, the full width of the IP field, so a limit that
    // is off by one would refuse or shorten it.
    addServer(*source, {{"IP", "server-with-a-long-name.branch.example.s"}, {"STAV", "N"}, {"SMTP", "Y"}});
    const QString csv = from.filePath("servers.csv");
    ServerCsv::exportFile(*source, csv, true);
    source->close();

    auto target = openTable(to.path());
    ServerCsv::ImportSummary summary;
    try {
        // An exception that escaped a test slot would not be reported as an ordinary failure of
        // this test; catching it here gives a failure with the program's own message.
        summary = ServerCsv::importFile(*target, csv, Anonymous);
    } catch (const ProgramError &error) {
        QFAIL(qPrintable(error.message()));
    }
    QCOMPARE(summary.imported, 3);
    QCOMPARE(summary.alreadyPresent, 0);
    target->close();

    // Only live records are compared, since the source file still holds the deleted one and the
    // target never received it. Equal bytes also prove that padding and code page came out the
    // same, which a comparison of decoded values would not show.
    const QByteArrayList expected = liveRecordBytes(fileBytes(source->filePath()));
    QCOMPARE(expected.size(), 3);
    QCOMPARE(liveRecordBytes(fileBytes(target->filePath())), expected);

    // An independent reader finds the Slovak letters in the table's code page.
    QProcess dump;
    dump.start("/usr/bin/python3", {SENTINEX_TEST_SOURCE_DIR "/dbf_dump.py", target->filePath()});
    // If the interpreter cannot be started at all, the wait returns false and the test fails; only
    // a script that ran and ended with an error leads to the skip below.
    QVERIFY(dump.waitForFinished(30000));
    if (dump.exitCode() != 0)
        QSKIP("/usr/bin/python3 with dbfread is missing (scripts/install-deps.sh installs python3-dbfread)");
    const QJsonArray rows = QJsonDocument::fromJson(dump.readAllStandardOutput()).array();
    QCOMPARE(rows.size(), 3);
    // Rows come in table order, so index 1 is server.example.sk, the one with accented letters, a
    // comma and quotes in its values.
    const QJsonObject second = rows[1].toObject();
    QCOMPARE(second["FTPNAME"].toString(), QStringLiteral("Ľubomír Ďurčo"));
    QCOMPARE(second["FTPPASS"].toString(), QStringLiteral("čšžý, \"áíé\""));
    QCOMPARE(second["POPPASS"].toString(), QStringLiteral("ôäň"));
}

void TestServerCsv::exportLeavesPasswordsOutUnlessAsked()
{
    QTemporaryDir dir;
    auto table = openTable(dir.path());
    addServer(*table,
              {{"IP", "10.0.0.1"},
               {"FTP", "Y"},
               {"FTPNAME", "jan"},
               {"FTPPASS", "tajne"},
               {"POP", "Y"},
               {"POPNAME", "posta"},
               {"POPPASS", "ine"}});

    const QString plain = dir.filePath("plain.csv");
    ServerCsv::exportFile(*table, plain, false);
    // Without passwords both columns disappear, heading included, instead of being left empty.
    // That is how the import can tell a list without passwords from one where a password was
    // forgotten.
    QCOMPARE(fileBytes(plain), "IP,STAV,HTTP,FTP,FTPNAME,SMTP,POP,POPNAME\r\n10.0.0.1,Y,N,Y,jan,N,Y,posta\r\n");

    const QString secret = dir.filePath("secret.csv");
    ServerCsv::exportFile(*table, secret, true);
    QCOMPARE(fileBytes(secret), Header + "10.0.0.1,Y,N,Y,jan,tajne,N,Y,posta,ine\r\n");
    // Qt reports the rights of the owner and, separately, those of the current user. The user bits
    // are masked out so that the comparison covers owner, group and others: only the owner may
    // read and write a list that contains passwords.
    QCOMPARE(QFile::permissions(secret) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
}

// A file without passwords goes back in: the names kept, the passwords left empty but the
// anonymous login's (the program's own setting), the checks of passwords skipped, and the rows
// that need one named.
void TestServerCsv::importWithoutPasswords()
{
    QTemporaryDir dir;
    auto table = openTable(dir.path());
    const QByteArray csv = "IP,STAV,HTTP,FTP,FTPNAME,SMTP,POP,POPNAME\r\n"
                           "10.0.0.1,Y,N,Y,jan,N,Y,posta\r\n"
                           "10.0.0.2,Y,N,Y,,N,N,\r\n"
                           "10.0.0.3,Y,Y,N,,N,N,\r\n"
                           "10.0.0.4,Y,N,Y,anonymous,N,N,\r\n";
    ServerCsv::ImportSummary summary;
    try {
        summary = ServerCsv::importText(*table, csv, Anonymous);
    } catch (const ProgramError &error) {
        QFAIL(qPrintable(error.message()));
    }
    QCOMPARE(summary.imported, 4);
    // Of the four rows only the first needs a password that nobody supplied. The second and fourth
    // use the anonymous login, which gets its password from the setting, and the third checks
    // neither FTP nor POP3.
    QCOMPARE(summary.withoutPasswords, QStringList({"10.0.0.1"}));
    QVERIFY2(ServerCsv::summaryText(summary).endsWith(QStringLiteral("serverom: 10.0.0.1")),
             qPrintable(ServerCsv::summaryText(summary)));
    // Takes a position among the live records, turns it into the table's own record through
    // recordAt() and reads what is stored there.
    const auto stored = [&](int row) { return table->storedRecord(table->recordAt(row)); };
    QCOMPARE(stored(0).value("FTPNAME") + "|" + stored(0).value("FTPPASS") + "|" + stored(0).value("POPNAME") + "|"
                 + stored(0).value("POPPASS"),
             "jan||posta|");
    // FTP is on and the name is empty in the list, so the import fills in both the name and the
    // password of the anonymous login.
    QCOMPARE(stored(1).value("FTPNAME") + "|" + stored(1).value("FTPPASS"), "anonymous|" + Anonymous);
    QCOMPARE(stored(3).value("FTPNAME") + "|" + stored(3).value("FTPPASS"), "anonymous|" + Anonymous);

    // The account names are still required.
    try {
        ServerCsv::importText(*table, "IP,STAV,HTTP,FTP,FTPNAME,SMTP,POP,POPNAME\r\n10.0.0.4,Y,N,N,,N,Y,\r\n",
                              Anonymous);
        QFAIL("a POP3 check without its account was imported");
    } catch (const CsvError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("Názov konta POP3 je povinná položka !!!")),
                 qPrintable(error.message()));
    }
    // The refused list added nothing: the four servers are those of the first import.
    QCOMPARE(table->liveCount(), 4);
}

void TestServerCsv::importAppliesThePageRules()
{
    QTemporaryDir dir;
    auto table = openTable(dir.path());
    addServer(*table, {{"IP", "10.0.0.1"}});
    // One list gathers the tolerated variations: a UTF-8 byte order mark, a heading in lower case,
    // a blank line, LF and CRLF line ends mixed, lower-case switches and quoted values.
    const QByteArray csv = "\xEF\xBB\xBF"
                           "ip,stav,http,ftp,ftpname,ftppass,smtp,pop,popname,poppass\n"
                           "10.0.0.2,Y,N,Y,,,N,N,,\n"   // FTP on, nothing given: the anonymous login
                           "\n"
                           "10.0.0.3,Y,N,Y,jan,,N,N,,\n"   // only the password is filled in
                           "10.0.0.1,y,n,N,jan,heslo,N,n,meno,heslo\r\n"   // switches off empty the credentials
                           "\"host.example.sk\",Y,N,N,,,N,Y,\"a,b\",\"\"\"\"\n";
    ServerCsv::ImportSummary summary;
    try {
        summary = ServerCsv::importText(*table, csv, Anonymous);
    } catch (const ProgramError &error) {
        QFAIL(qPrintable(error.message()));
    }
    QCOMPARE(summary.imported, 4);
    QCOMPARE(summary.alreadyPresent, 1);
    QCOMPARE(table->liveCount(), 5);

    const auto stored = [&](int row) { return table->storedRecord(table->recordAt(row)); };
    QCOMPARE(stored(1).value("FTPNAME"), "anonymous");
    QCOMPARE(stored(1).value("FTPPASS"), Anonymous);
    QCOMPARE(stored(2).value("FTPNAME"), "jan");
    // The password column exists here but is empty, so the anonymous password is used even for the
    // account jan. In a list without the column the same account keeps an empty password and is
    // named in the summary.
    QCOMPARE(stored(2).value("FTPPASS"), Anonymous);
    const ServerRecord off = stored(3);
    // The letters are stored in the case in which they were written, and a lower-case n still
    // counts as off: the credentials of both services are emptied, as the next comparison shows.
    QCOMPARE(off.STAV + off.value("HTTP") + off.value("POP"), "ynn");
    QCOMPARE(off.value("FTPNAME") + off.value("FTPPASS") + off.value("POPNAME") + off.value("POPPASS"), QString());
    QCOMPARE(stored(4).IP, "host.example.sk");
    QCOMPARE(stored(4).value("POPNAME"), "a,b");
    // Inside a quoted cell a doubled quote stands for one, so the four quote characters in the
    // list mean a value of a single quote.
    QCOMPARE(stored(4).value("POPPASS"), "\"");
}

void TestServerCsv::badRowIsRefusedAndNothingWritten_data()
{
    // A row holds the list, the line the error must name, counted from 1 with the heading
    // included, and a piece of text the message must contain.
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");

    const QByteArray good = "10.0.0.5,Y,N,N,,,N,N,,\r\n";
    QTest::newRow("bad address") << Header + good + "10.0.0.300,Y,N,N,,,N,N,,\r\n"
                                 << 3 << QStringLiteral("nie je adresa");
    QTest::newRow("name with a blank") << Header + "my host,Y,N,N,,,N,N,,\r\n" << 2 << QStringLiteral("nie je adresa");
    QTest::newRow("text after an address") << Header + "10.0.0.1 x,Y,N,N,,,N,N,,\r\n"
                                           << 2 << QStringLiteral("nie je adresa");
    QTest::newRow("command after an address") << Header + "127.0.0.1 $(touch /tmp/x),Y,N,N,,,N,N,,\r\n"
                                              << 2 << QStringLiteral("nie je adresa");
    // The control character is what gets reported here, although the value is no valid address
    // either.
    QTest::newRow("tab after an address") << Header + "\"10.0.0.1\tx\",Y,N,N,,,N,N,,\r\n"
                                          << 2 << QStringLiteral("riadiaci znak");
    QTest::newRow("no address") << Header + ",Y,N,N,,,N,N,,\r\n"
                                << 2 << QStringLiteral("IP adresa je povinná položka !!!");
    QTest::newRow("POP3 without account") << Header + good + "10.0.0.6,Y,N,N,,,N,Y,,heslo\r\n"
                                          << 3 << QStringLiteral("Názov konta POP3 je povinná položka !!!");
    QTest::newRow("POP3 without password") << Header + "10.0.0.6,Y,N,N,,,N,Y,meno,\r\n"
                                           << 2 << QStringLiteral("Heslo POP3 je povinná položka !!!");
    // The length is reported, with the count and the limit, although 41 digits are no address
    // either.
    QTest::newRow("address too long") << Header + QByteArray(41, '1') + ",Y,N,N,,,N,N,,\r\n"
                                      << 2 << QStringLiteral("IP: hodnota má 41 znakov, pole ich pojme najviac 40");
    // The limit counts characters as the table stores them, not UTF-8 bytes: 21 letters take 42
    // bytes in the list but are reported as 21, one more than the 20 the field holds.
    QTest::newRow("account too long in 852") << Header + good + good + "10.0.0.6,Y,N,Y," + QString(21, u'č').toUtf8()
            + ",x,N,N,,\r\n" << 4 << QStringLiteral("FTPNAME: hodnota má 21 znakov");
    QTest::newRow("switch too long") << Header + "10.0.0.6,YY,N,N,,,N,N,,\r\n"
                                     << 2 << QStringLiteral("STAV: hodnota má 2");
    QTest::newRow("switch not Y or N") << Header + "10.0.0.6,Y,A,N,,,N,N,,\r\n"
                                       << 2 << QStringLiteral("HTTP: hodnota musí byť Y alebo N");
    QTest::newRow("letter 852 lacks") << Header + "10.0.0.6,Y,N,Y,jan,cena€,N,N,,\r\n"
                                      << 2 << QStringLiteral("FTPPASS: znak „€“ sa nedá uložiť");
    QTest::newRow("quote inside a plain value") << Header + "10.0.0.6,Y,N,Y,ja\"n,x,N,N,,\r\n"
                                                << 2 << QStringLiteral("úvodzovka vnútri");
    QTest::newRow("text after a closing quote") << Header + good + "10.0.0.6,Y,N,Y,\"jan\"x,x,N,N,,\r\n"
                                                << 3 << QStringLiteral("za zatváracou úvodzovkou");
    QTest::newRow("quote never closed") << Header + good + "10.0.0.6,Y,N,Y,\"jan,x,N,N,,\r\n" + good << 3
                                        << QStringLiteral("nemá zatváraciu úvodzovku");
    QTest::newRow("line break inside quotes counts") << Header + "10.0.0.6,Y,N,Y,\"ja\nn\",x,N,N,,\r\n" + good
            + "10.0.0.300,Y,N,N,,,N,N,,\r\n" << 2 << QStringLiteral("riadiaci znak\nChybné sú aj riadky 5.");
    QTest::newRow("too few values") << Header + "10.0.0.6,Y,N,N,,,N,N,\r\n"
                                    << 2 << QStringLiteral("riadok má 9 hodnôt, treba 10");
    QTest::newRow("wrong header")
        << QByteArray("IP,STAV,HTTP,FTP,FTPNAME,FTPPASS,SMTP,POP3,POPNAME,POPPASS\r\n") + good << 1
        << QStringLiteral("prvý riadok musí byť IP,STAV,HTTP,FTP,FTPNAME,FTPPASS,SMTP,POP,POPNAME,POPPASS");
    QTest::newRow("empty file") << QByteArray() << 1 << QStringLiteral("súbor je prázdny");
    // Replaces the CRLF at the end of the ten-column heading by the nine option columns, 19 in
    // all. Rows under it need 19 values even where the options are empty.
    const QByteArray tlsHeader = Header.chopped(2)
        + ",HTTPTLS,FTPTLS,SMTPTLS,POPTLS,HTTPCERT,FTPCERT,SMTPCERT,POPCERT,SLOWMS\r\n";
    // The allowed modes depend on the service: O is accepted for SMTPTLS, as the next row's
    // message shows, but HTTPTLS takes only I.
    QTest::newRow("TLS mode the service lacks")
        << tlsHeader + "10.0.0.6,Y,Y,N,,,N,N,,,O,,,,,,,,\r\n"
        << 2 << QStringLiteral("HTTPTLS: hodnota musí byť prázdna alebo jedna z I");
    QTest::newRow("TLS mode unknown") << tlsHeader + "10.0.0.6,Y,N,N,,,Y,N,,,,,X,,,,,,\r\n"
                                      << 2 << QStringLiteral("SMTPTLS: hodnota musí byť prázdna alebo jedna z O, R, I");
    // Both letters are allowed modes by themselves, so this row catches a check that looks at
    // single letters and not at the whole value.
    QTest::newRow("TLS mode of two letters")
        << tlsHeader + "10.0.0.6,Y,N,N,,,Y,N,,,,,ri,,,,,,\r\n"
        << 2 << QStringLiteral("SMTPTLS: hodnota musí byť prázdna alebo jedna z O, R, I");
    QTest::newRow("pin too short") << tlsHeader + "10.0.0.6,Y,Y,N,,,N,N,,,I,,,,ABCD,,,,\r\n"
                                   << 2
                                   << QStringLiteral("HTTPCERT: odtlačok SHA-256 musí mať 64 šestnástkových číslic");
    QTest::newRow("TLS columns cut short") << tlsHeader + "10.0.0.6,Y,Y,N,,,N,N,,,I\r\n"
                                           << 2 << QStringLiteral("riadok má 11 hodnôt, treba 19");
    QTest::newRow("slow limit not a number")
        << tlsHeader + "10.0.0.6,Y,N,N,,,N,N,,,,,,,,,,,pol\r\n"
        << 2 << QStringLiteral("SLOWMS: hodnota musí byť prázdna alebo celé číslo 1 až 60000 (ms)");
    QTest::newRow("not UTF-8") << Header + good + "10.0.0.6,Y,N,Y,j\xE1n,x,N,N,,\r\n" << 3 << QStringLiteral("UTF-8");
}

void TestServerCsv::badRowIsRefusedAndNothingWritten()
{
    QFETCH(QByteArray, csv);
    QFETCH(int, line);
    QFETCH(QString, reason);

    // The row with the euro sign proves something only if the table's code page really lacks that
    // character, so this is checked first.
    QVERIFY(!CodePage::oemCanHold(QStringLiteral("€")));
    QTemporaryDir dir;
    auto table = openTable(dir.path());
    addServer(*table, {{"IP", "10.0.0.1"}});
    // Taken after the first server is stored, so that the comparison at the end also shows that
    // the existing record was not touched.
    const QByteArray before = fileBytes(table->filePath());
    try {
        ServerCsv::importText(*table, csv, Anonymous);
        QFAIL("the file was imported");
    } catch (const CsvError &error) {
        QCOMPARE(error.line(), line);
        QVERIFY2(error.message().startsWith(QStringLiteral("Riadok %1: ").arg(line)), qPrintable(error.message()));
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
    }
    // Checks the table in memory as well as the file: a rollback of only one of them would leave
    // the two out of step.
    QCOMPARE(table->liveCount(), 1);
    QCOMPARE(fileBytes(table->filePath()), before);
}

void TestServerCsv::otherFailingRowsAreNamed()
{
    QTemporaryDir dir;
    auto table = openTable(dir.path());
    const QByteArray noPassword = "10.0.0.6,Y,N,N,,,N,Y,meno,\r\n";
    const QByteArray good = "10.0.0.5,Y,N,N,,,N,N,,\r\n";
    try {
        ServerCsv::importText(*table, Header + good + noPassword + good + noPassword + noPassword, Anonymous);
        QFAIL("the file was imported");
    } catch (const CsvError &error) {
        QCOMPARE(error.line(), 3);
        QVERIFY2(error.message().endsWith(QStringLiteral("Chybné sú aj riadky 5, 6.")), qPrintable(error.message()));
    }
    QCOMPARE(table->liveCount(), 0);
}

// Off, an IPv6 address is refused as it always was; on, it is taken as written, as long as it
// fits the field and names the link of a link-local address.
void TestServerCsv::ipv6AddressesFollowTheSetting_data()
{
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason");   // empty: imported

    const QString notAddress = QStringLiteral("IP: „%1“ nie je adresa IPv4 ani názov počítača");
    const QString notAddress6 = QStringLiteral("IP: „%1“ nie je adresa IPv4, IPv6 ani názov počítača");
    QTest::newRow("off: loopback") << false << "::1" << notAddress.arg("::1");
    QTest::newRow("off: global") << false << "2001:db8::1" << notAddress.arg("2001:db8::1");
    QTest::newRow("on: loopback") << true << "::1"
                                  << "";
    QTest::newRow("on: global, as written") << true << "2001:DB8:0::1"
                                            << "";
    // Needs an interface called lo, the usual name of the loopback on Linux; the zone is checked
    // against the interfaces of the machine that runs the test.
    QTest::newRow("on: link-local with a zone") << true << "fe80::1%lo"
                                                << "";
    QTest::newRow("on: link-local without a zone") << true << "fe80::1"
                                                   << "je lokálna pre linku";
    QTest::newRow("on: unknown zone") << true << "fe80::1%nosuch0"
                                      << "zónu, ktorú tento počítač nepozná";
    // The name of an existing interface is accepted on a global address too, and it stays part of
    // the stored text.
    QTest::newRow("on: global with an interface's name") << true << "2001:db8::1%lo"
                                                         << "";
    QTest::newRow("on: two gaps") << true << "2001:db8::1::2" << notAddress6.arg("2001:db8::1::2");
    // A valid address may still be too long for the field: six groups with their colons take 30
    // characters and the IPv4 part 15, together 45 against a limit of 40.
    QTest::newRow("on: long IPv4-mapped form") << true << "0000:0000:0000:0000:0000:ffff:192.168.100.200"
                                               << "IP: hodnota má 45 znakov, pole ich pojme najviac 40";
    QTest::newRow("on: names and IPv4 as ever") << true << "10.0.0.300" << notAddress6.arg("10.0.0.300");
}

void TestServerCsv::ipv6AddressesFollowTheSetting()
{
    QFETCH(bool, ipv6);
    QFETCH(QString, address);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    auto table = openTable(dir.path());
    const QByteArray before = fileBytes(table->filePath());
    try {
        // The braces pass the anonymous password together with the IPv6 switch; the other tests
        // pass the password alone.
        ServerCsv::importText(*table, Header + address.toUtf8() + ",Y,N,N,,,N,N,,\r\n", {Anonymous, ipv6});
        QVERIFY2(reason.isEmpty(), "the file was imported");
        QCOMPARE(table->liveCount(), 1);
        // The address must come back exactly as typed: 2001:DB8:0::1 is neither put in lower case
        // nor shortened.
        QCOMPARE(ServerCsv::liveRecords(*table).constFirst().IP, address);
    } catch (const CsvError &error) {
        QVERIFY2(!reason.isEmpty() && error.message().contains(reason), qPrintable(error.message()));
        QCOMPARE(fileBytes(table->filePath()), before);
    }
    qunsetenv("XDG_CONFIG_HOME");
}

void TestServerCsv::formulasAreNeutralised_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("cell");
    QTest::newRow("formula") << "=1+1" << QByteArray("'=1+1");
    // The two kinds of quoting are nested: the apostrophe is put before the value first, then the
    // cell is wrapped in quotes and its inner quotes are doubled. The import has to undo them in
    // the reverse order.
    QTest::newRow("link with quotes") << "=HYPERLINK(\"x\")" << QByteArray("\"'=HYPERLINK(\"\"x\"\")\"");
    QTest::newRow("plus") << "+cmd" << QByteArray("'+cmd");
    QTest::newRow("minus") << "-2+3" << QByteArray("'-2+3");
    QTest::newRow("at") << "@SUM(1)" << QByteArray("'@SUM(1)");
    // A value that already begins with an apostrophe gets another one. Without it the import would
    // take the user's own apostrophe for the added one and strip it.
    QTest::newRow("quote") << "'x" << QByteArray("''x");
    QTest::newRow("two quotes") << "''" << QByteArray("'''");
    // The value fills all 20 characters of the field and its cell has 21, so the import must strip
    // the apostrophe before it measures the length.
    QTest::newRow("full width") << "=" + QString(19, u'a') << "'=" + QByteArray(19, 'a');
    QTest::newRow("quote inside") << "a'=b" << QByteArray("a'=b");
    QTest::newRow("plain") << "jan" << QByteArray("jan");
}

// Every list still round-trips: import strips exactly the one quote that export added.
void TestServerCsv::formulasAreNeutralised()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, cell);
    QTemporaryDir from, to;
    auto source = openTable(from.path());
    addServer(*source,
              {{"IP", "10.0.0.1"},
               {"FTP", "Y"},
               {"FTPNAME", value},
               {"FTPPASS", value},
               {"POP", "Y"},
               {"POPNAME", value},
               {"POPPASS", value}});
    const QByteArray text = ServerCsv::exportText(ServerCsv::liveRecords(*source), true);
    QCOMPARE(text, Header + "10.0.0.1,Y,N,Y," + cell + "," + cell + ",N,Y," + cell + "," + cell + "\r\n");

    auto target = openTable(to.path());
    try {
        ServerCsv::importText(*target, text, Anonymous);
    } catch (const ProgramError &error) {
        QFAIL(qPrintable(error.message()));
    }
    const ServerRecord back = target->storedRecord(target->recordAt(0));
    QCOMPARE(back.value("FTPNAME") + "|" + back.value("FTPPASS") + "|" + back.value("POPNAME") + "|"
                 + back.value("POPPASS"),
             value + "|" + value + "|" + value + "|" + value);

    // Cells that a table never stores but another list may hold.
    ServerRecord odd = recordOf({"10.0.0.2", "Y", "N", "N", "\tcmd", "", "N", "N", "\rcmd", ""});
    // A leading tab or carriage return gets the apostrophe too, and the carriage return also makes
    // the cell quoted. The line is cut at the LF, which leaves the CR of the line end as its last
    // character. The names are written although both services are off, so the export does not
    // apply the import's rule of emptying them.
    QCOMPARE(ServerCsv::exportText({odd}, false).split('\n').at(1), "10.0.0.2,Y,N,N,'\tcmd,N,N,\"'\rcmd\"\r");
}

void TestServerCsv::fileTooLargeOrEndlessIsRefused_data()
{
    QTest::addColumn<QString>("path");   // empty: a file of the given size
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("said");   // empty: read, and refused only by its content
    // Such a device never reports an end, so it has to be refused by its kind before it is read;
    // the size given here is not used.
    QTest::newRow("endless device") << "/dev/zero" << qint64(0) << QStringLiteral("nie je obyčajný súbor");
    QTest::newRow("one byte over the limit")
        << QString() << ServerCsv::MaxImportBytes + 1 << QStringLiteral("je väčší ako 2 MB");
    // The limit itself is still allowed. The file is read in full and fails only on its content,
    // which is how this row differs from the one a byte longer.
    QTest::newRow("at the limit") << QString() << ServerCsv::MaxImportBytes << QString();
}

void TestServerCsv::fileTooLargeOrEndlessIsRefused()
{
    QFETCH(QString, path);
    QFETCH(qint64, size);
    QFETCH(QString, said);
    QTemporaryDir dir;
    if (path.isEmpty()) {
        path = dir.filePath("big.csv");
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.write(Header + "10.0.0.1,Y,N,N,,,N,N,,\r\n") > 0);
        QVERIFY(big.resize(size));   // zero bytes after the row: control characters
    }
    auto table = openTable(dir.path());
    const QByteArray before = fileBytes(table->filePath());
    try {
        ServerCsv::importFile(*table, path, Anonymous);
        QFAIL("the file was imported");
    } catch (const CsvError &error) {
        // Two kinds of refusal are told apart: a CsvError means that the content was read and a
        // line was found faulty, while the other handler expects the file itself to have been
        // turned away.
        QVERIFY2(said.isEmpty(), qPrintable(error.message()));
        QCOMPARE(error.line(), 3);
    } catch (const ProgramError &error) {
        QVERIFY2(!said.isEmpty() && error.message().contains(said), qPrintable(error.message()));
    }
    QCOMPARE(fileBytes(table->filePath()), before);
}

// A list without TLS options is the ten-column file it always was; with one, the TLS columns
// follow, the import gives the table its TLS fields (keeping a copy) and the options come back.
void TestServerCsv::tlsOptionsTravelOnlyWhenThereAreSome()
{
    QTemporaryDir from, to;
    auto source = openTable(from.path());
    addServer(*source, {{"IP", "10.0.0.7"}});
    const QByteArray plain = ServerCsv::exportText(ServerCsv::liveRecords(*source), true);
    QCOMPARE(plain, Header + "10.0.0.7,Y,N,N,,,N,N,,\r\n");
    // The option columns depend on the values in the records, not on the fields of the table:
    // fields that are all empty leave the list byte for byte as it was.
    source->addOptionFields();
    QCOMPARE(ServerCsv::exportText(ServerCsv::liveRecords(*source), true), plain);   // fields alone add nothing

    // Sixteen digits four times make 64, the length of a SHA-256 fingerprint in hexadecimal.
    const QString pin = QStringLiteral("0123456789abcdef").repeated(4);
    addServer(*source,
              {{"IP", "mail.example.sk"},
               {"SMTP", "Y"},
               {"POP", "Y"},
               {"POPNAME", "anna"},
               {"POPPASS", "x"},
               {"SMTPTLS", "O"},
               {"POPTLS", "I"},
               {"POPCERT", pin.toUpper()},
               {"SLOWMS", "250"}});
    const QByteArray withTls = ServerCsv::exportText(ServerCsv::liveRecords(*source), false);
    QCOMPARE(withTls.left(withTls.indexOf('\n') + 1),
             "IP,STAV,HTTP,FTP,FTPNAME,SMTP,POP,POPNAME,HTTPTLS,FTPTLS,SMTPTLS,POPTLS,HTTPCERT,FTPCERT,SMTPCERT,"
             "POPCERT,SLOWMS\r\n");
    QVERIFY(withTls.contains("mail.example.sk,Y,N,N,,Y,Y,anna,,,O,I,,,," + pin.toUpper().toLatin1() + ",250\r\n"));

    auto target = openTable(to.path());
    addServer(*target, {{"IP", "10.0.0.1"}});
    const QByteArray before = fileBytes(target->filePath());
    // The pin may come as tools print it: with colons, in either case.
    QStringList pairs;
    for (int at = 0; at < pin.size(); at += 2)
        pairs << pin.mid(at, 2);
    // The pin is exchanged for its other spelling, 32 lower-case pairs joined by colons. The
    // import must bring it back to 64 plain upper-case digits, as the value compared further down
    // shows.
    const QByteArray colons = QByteArray(withTls).replace(pin.toUpper().toLatin1(), pairs.join(':').toLatin1());
    ServerCsv::ImportSummary summary;
    try {
        summary = ServerCsv::importText(*target, colons, Anonymous);
    } catch (const ProgramError &error) {
        QFAIL(qPrintable(error.message()));
    }
    QCOMPARE(summary.imported, 2);
    QCOMPARE(summary.tableCopy, to.filePath("tabip-pred-volbami.dbf"));
    // The copy must hold the table as it was before the option fields and the new rows went in, so
    // that the old state can be brought back from it.
    QCOMPARE(fileBytes(summary.tableCopy), before);
    QVERIFY(ServerCsv::summaryText(summary).contains(summary.tableCopy));
    const ServerRecord mail = target->storedRecord(target->recordAt(2));
    QCOMPARE(mail.IP, "mail.example.sk");
    QCOMPARE(mail.value("SMTPTLS"), "O");
    QCOMPARE(mail.value("POPTLS"), "I");
    QCOMPARE(mail.value("POPCERT"), pin.toUpper());
    QCOMPARE(mail.SLOWMS, QStringLiteral("250"));
    QVERIFY(!hasOptions(target->storedRecord(target->recordAt(0))));
}

// Lists written by earlier versions: without options, and with the TLS options before the slow
// limit came (16 columns without passwords, 18 with).
void TestServerCsv::earlierExportsStillImport_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("optionsAdded");
    const QByteArray tls = "HTTPTLS,FTPTLS,SMTPTLS,POPTLS,HTTPCERT,FTPCERT,SMTPCERT,POPCERT";
    QTest::newRow("10 columns") << Header + "10.0.0.2,Y,Y,N,,,N,N,,\r\n" << false;
    QTest::newRow("8 columns") << QByteArray("IP,STAV,HTTP,FTP,FTPNAME,SMTP,POP,POPNAME\r\n10.0.0.2,Y,Y,N,,N,N,\r\n")
                               << false;
    // The eight TLS columns come without SLOWMS, 10 + 8 = 18, and the row sets only HTTPTLS. One
    // such value is enough for the table to get the whole group of option fields.
    QTest::newRow("18 columns") << Header.trimmed() + "," + tls + "\r\n10.0.0.2,Y,Y,N,,,N,N,,,I,,,,,,,\r\n" << true;
    QTest::newRow("16 columns") << "IP,STAV,HTTP,FTP,FTPNAME,SMTP,POP,POPNAME," + tls
            + "\r\n10.0.0.2,Y,Y,N,,N,N,,I,,,,,,,\r\n"
                                << true;
}

void TestServerCsv::earlierExportsStillImport()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, optionsAdded);
    QTemporaryDir dir;
    auto table = openTable(dir.path());
    addServer(*table, {{"IP", "10.0.0.1"}});
    try {
        QCOMPARE(ServerCsv::importText(*table, text, Anonymous).imported, 1);
    } catch (const ProgramError &error) {
        QFAIL(qPrintable(error.message()));
    }
    const ServerRecord imported = table->storedRecord(table->recordAt(1));
    QCOMPARE(imported.IP, "10.0.0.2");
    QCOMPARE(imported.value("HTTP"), "Y");
    // A table without the option fields answers with an empty value, so the same line serves the
    // old lists and those with TLS columns.
    QCOMPARE(imported.value("HTTPTLS"), optionsAdded ? "I" : "");
    // The options come as one group, the slow limit with them, whatever the list named.
    QCOMPARE(table->hasOptionFields(), optionsAdded);
}

// A field a later version added to the table: this version keeps its values, byte for byte,
// when records are edited, deleted and imported, and carries it in the list in table order.
void TestServerCsv::fieldOfALaterVersionSurvivesEditDeleteAndImport()
{
    if (QStandardPaths::findExecutable("dbfcreate").isEmpty() || QStandardPaths::findExecutable("dbfadd").isEmpty())
        QSKIP("shapelib's dbfcreate/dbfadd are missing (scripts/install-deps.sh installs shapelib)");
    QTemporaryDir dir;
    const QString path = dir.filePath("tabip.dbf");
    // The unknown field LATER stands between the ten basic fields and the options, so code that
    // finds fields by a fixed position would read the wrong ones. External tools build the file,
    // because the table class would create only the fields it knows.
    QStringList create{path};
    const QList<QPair<QString, int>> fields{{"IP", 40},      {"STAV", 1},      {"HTTP", 1},     {"FTP", 1},
                                            {"FTPNAME", 20}, {"FTPPASS", 20},  {"SMTP", 1},     {"POP", 1},
                                            {"POPNAME", 20}, {"POPPASS", 20},  {"LATER", 30},   {"HTTPTLS", 1},
                                            {"FTPTLS", 1},   {"SMTPTLS", 1},   {"POPTLS", 1},   {"HTTPCERT", 64},
                                            {"FTPCERT", 64}, {"SMTPCERT", 64}, {"POPCERT", 64}, {"SLOWMS", 5}};
    for (const auto &[name, width] : fields)
        create << "-s" << name << QString::number(width);
    QCOMPARE(QProcess::execute("dbfcreate", create), 0);
    for (const char *server : {"10.0.0.1", "10.0.0.2", "10.0.0.3"})
        QCOMPARE(QProcess::execute("dbfadd", {path, server, "Y", "N", "N", "",
                                              "",   "N",    "N", "",  "",  QStringLiteral("later %1").arg(server),
                                              "",   "",     "",  "",  "",  "",
                                              "",   "",     ""}),
                 0);
    // Kept for later: neither the edit of record 0, the deletion of record 1 nor the appended row
    // may change a byte of record 2. A deletion only marks a record, so this one is still number 2
    // at the end.
    const QByteArray third = recordBytes(fileBytes(path), 2);

    auto table = openTable(dir.path());
    table->first();
    table->edit();
    table->setValue("HTTP", "Y");   // as the page saves an edit
    table->post();
    table->next();
    table->deleteCurrent();
    const QByteArray list = "IP,STAV,HTTP,FTP,FTPNAME,FTPPASS,SMTP,POP,POPNAME,POPPASS,LATER\r\n"
                            "10.0.0.4,Y,N,N,,,N,N,,,from the list\r\n";
    try {
        // An empty name means that no copy was made: the table already has every field the list
        // names, so its structure does not change.
        QCOMPARE(ServerCsv::importText(*table, list, Anonymous).tableCopy, QString());
    } catch (const ProgramError &error) {
        QFAIL(qPrintable(error.message()));
    }
    QStringList later;
    for (int row = 0; row < table->liveCount(); ++row)
        later << table->storedValue(table->recordAt(row), "LATER");
    QCOMPARE(later, QStringList({"later 10.0.0.1", "later 10.0.0.3", "from the list"}));
    QCOMPARE(table->storedValue(table->recordAt(0), "HTTP"), "Y");
    QCOMPARE(recordBytes(fileBytes(path), 2), third);

    // The fields after the first ten are handed to the export by name. Their columns are then
    // written even when the options are empty, in table order, with LATER ahead of the TLS fields.
    const QByteArray exported = ServerCsv::exportText(ServerCsv::liveRecords(*table), true,
                                                      table->fieldsOfFile().mid(10));
    QCOMPARE(exported.left(exported.indexOf('\n') + 1),
             Header.trimmed() + ",LATER,HTTPTLS,FTPTLS,SMTPTLS,POPTLS,HTTPCERT,FTPCERT,SMTPCERT,POPCERT,SLOWMS\r\n");
    // The value of LATER is followed by nine commas, one for each empty option column.
    QVERIFY(exported.contains("10.0.0.3,Y,N,N,,,N,N,,,later 10.0.0.3,,,,,,,,,\r\n"));
}

// A list that names a field neither the table has nor this version knows adds nothing, unless
// no row holds a value in it; one too long for the table's field neither.
void TestServerCsv::fieldNobodyKnowsIsRefused_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("error");
    QTest::newRow("a value") << QByteArray("x") << QStringLiteral("nemá pole LATER");
    QTest::newRow("no value") << QByteArray() << QString();
}

void TestServerCsv::fieldNobodyKnowsIsRefused()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, error);
    QTemporaryDir dir;
    auto table = openTable(dir.path());
    addServer(*table, {{"IP", "10.0.0.1"}});
    const QByteArray before = fileBytes(table->filePath());
    // The row ends in a comma and then the value under test, so an empty value still gives the
    // eleven cells that the heading asks for.
    const QByteArray list = Header.trimmed() + ",LATER\r\n10.0.0.2,Y,N,N,,,N,N,,," + value + "\r\n";
    QString said;
    try {
        ServerCsv::importText(*table, list, Anonymous);
    } catch (const ProgramError &e) {
        said = e.message();
    }
    QVERIFY2(error.isEmpty() ? said.isEmpty() : said.contains(error), qPrintable(said));
    // With an empty column the row is added to the one already there, which makes two; with a
    // value the import stops and only the first server remains.
    QCOMPARE(table->liveCount(), error.isEmpty() ? 2 : 1);
    if (!error.isEmpty())
        QCOMPARE(fileBytes(table->filePath()), before);
    // Holds in both cases: even an accepted list does not make the table grow a field that it does
    // not know.
    QCOMPARE(table->fieldsOfFile().size(), 10);
}

// The guiless main sets up a core application without a display, which is enough for the child
// processes used here. The moc file has to be included at the end because the class with Q_OBJECT
// is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestServerCsv)
#include "tst_servercsv.moc"
