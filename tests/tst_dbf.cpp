/*
 * Checks the server table kept in a dBASE file, from the exact bytes on disk up to cursor moves,
 * edits, and failures. Most tests build a file in a temporary folder with tableBytes or addServer,
 * work on it through a ServerTable, and then compare both the table's answers and the raw bytes,
 * since either alone could hide a fault. Damage is made by patching bytes at known header offsets,
 * by a second writer, by a killed process or by a file size limit. Outside readers, where
 * installed, confirm that other programs understand the result. The date is pinned in makeTable,
 * because the header stores it.
 */
#include "monitor/checks/checktable.h"
#include "monitor/data/dbffile.h"
#include "monitor/data/servertable.h"
#include "tests/support/filebytes.h"
#include "tests/support/killedafter.h"
#include "tests/support/serverrecords.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>
#include <memory>
#include <optional>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// In the header this day is the three bytes 7E 0C 0D: 2026 - 1900 = 126, month 12, day 13.
const QDate Day(2026, 12, 13);
const QString FileName = QStringLiteral("tabip.dbf");
// 32 bytes of fixed header, ten field descriptors of 32 bytes and one closing byte: 32 + 320 + 1 =
// 353. The first record starts at this offset.
constexpr int HeaderLength = 353;
// One flag byte and the field widths 40 + 1 + 1 + 1 + 20 + 20 + 1 + 1 + 20 + 20 = 125 make 126.
constexpr int RecordLength = 126;
const QString ClosedDataset = QStringLiteral("Cannot perform this operation on a closed dataset");

// The permission bits, as chmod shows them.
int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Truncates and rewrites the file under its name, so a program that has it open sees its contents
// change beneath it. A failed check here returns from this helper only; the test is marked as
// failed, but its caller goes on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

quint32 headerCount(const QByteArray &file)
{
    // The record count is four bytes at offset 4, low byte first. The array must hold at least
    // eight bytes.
    return qFromLittleEndian<quint32>(file.constData() + 4);
}

// The table comes back closed, so a test can still change the date source, attach a spy or prepare
// the file before it calls open().
std::unique_ptr<ServerTable> makeTable(const QString &folder)
{
    auto table = std::make_unique<ServerTable>(CheckTable::layout());
    table->setFolder(folder);
    table->setFileName(FileName);
    // With a fixed date the header bytes can be compared exactly; a test that wants to see who
    // wrote the header sets another date.
    table->setDateSource([] { return Day; });
    return table;
}

// What the server page does for a new server saved with the defaults of a new record.
void addServer(ServerTable &table, const QString &ip, const QList<QPair<QString, QString>> &more = {})
{
    table.insert();
    table.setValue("STAV", "Y");
    for (const char *f : {"HTTP", "FTP", "SMTP", "POP"})
        table.setValue(f, "N");
    table.setValue("IP", ip);
    // These values come after the defaults, so a pair such as FTP and Y replaces the N set above.
    for (const auto &[field, value] : more)
        table.setValue(field, value);
    table.post();
}

// Lists the addresses of the live records in file order. It moves the cursor and leaves it past
// the end, and first() also leaves a record under edit, so call it only when the cursor no longer
// matters.
QStringList walk(ServerTable &table)
{
    QStringList ips;
    for (table.first(); !table.eof(); table.next())
        ips << table.value("IP");
    return ips;
}

// Builds the expected 32 bytes of one text field: the name from offset 0 filled up with zeros, the
// type C at offset 11 and the width as a single byte at offset 16, so a width may be 255 at most.
QByteArray descriptor(const QByteArray &name, int width)
{
    QByteArray d(32, '\0');
    d.replace(0, name.size(), name);
    d[11] = 'C';
    d[16] = char(width);
    return d;
}

// A closed table with the given servers, as bytes.
QByteArray tableBytes(const QStringList &ips)
{
    // The inner block ends the table's life before the file is read, and the folder is deleted on
    // return. The caller gets plain bytes that it can patch and write elsewhere.
    QTemporaryDir dir;
    {
        auto table = makeTable(dir.path());
        table->open();
        for (const QString &ip : ips)
            addServer(*table, ip);
        table->close();
    }
    return fileBytes(dir.filePath(FileName));
}

// Runs change with the file size limit at limit bytes, standing in for a full disk: writes past
// it fail part-way, as on a full file system (SIGXFSZ ignored, so the write returns short
// instead of killing us). The TableError it threw, if any.
std::optional<TableError> onFullDisk(qint64 limit, const std::function<void()> &change)
{
    rlimit old = {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. The hard limit stays, which is what lets the process raise
    // the soft one again afterwards.
    rlimit small = old;
    small.rlim_cur = rlim_t(limit);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    std::optional<TableError> thrown;
    // The error is caught here so that the limit and the signal handler are put back before the
    // caller checks anything. Until then the limit holds for any file this process writes.
    try {
        change();
    } catch (const TableError &error) {
        thrown = error;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    return thrown;
}

bool haveProgram(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// Standard output of a program that ran to a clean end; nothing otherwise.
std::optional<QByteArray> run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // A program that could not start, ran over 30 seconds, crashed or returned a code other than 0
    // counts as failed. Its error output goes to the log, so a missing result can be explained.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << args << p.readAllStandardError();
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

}   // namespace

class TestDbf : public QObject
{
    Q_OBJECT

private slots:
    void newTableIsByteExact();
    void missingFolderIsAnError();
    void newTableIsOwnersOnlyAnOldOneKeepsItsMode();
    void exampleRecordIsByteExact();
    void textValues_data();
    void textValues();
    void readableByDbfread();
    void opensShapelibTable();
    void uncleanEndCorrectsCountAtClose();
    void tornAppendIsDroppedAndOverwritten();
    void appendsLeaveAWholeTableWhenKilled_data();
    void appendsLeaveAWholeTableWhenKilled();
    void recordSizeMismatch_data();
    void recordSizeMismatch();
    void leaveRecordRule_data();
    void leaveRecordRule();
    void editPostCancel();
    void browseAssignmentReachesFileOnlyWhenEditedAndSaved();
    void afterInsertDefaultsAreSavedOnLeaving();
    void deleteFlagsRecordAndMovesToNeighbour();
    void operationErrors_data();
    void operationErrors();
    void badInput_data();
    void badInput();
    void changedFileIsNeverWritten_data();
    void changedFileIsNeverWritten();
    void changedFileIsReadAgain();
    void dbfFileWritesNothingIntoAChangedFile_data();
    void dbfFileWritesNothingIntoAChangedFile();
    void readOnlyOpenWritesNothing();
    void appendOnAFullDiskKeepsTheFile_data();
    void appendOnAFullDiskKeepsTheFile();
    void optionFieldsAreAddedWithACopyKept();
    void optionFieldsKeepTheirRecordThroughEdits();
    void tlsCopyNeverTakesAnotherFilesName();
    void optionFieldsFailedLeaveTheTable_data();
    void optionFieldsFailedLeaveTheTable();
    void tlsOptionsNeedTheFields();
    void emptyTableGetsOptionFieldsWithoutACopy();
    void fieldsOfANewCheckComeOnFirstUse_data();
    void fieldsOfANewCheckComeOnFirstUse();
    void valueTypedIntoAFieldToComeIsSaved_data();
    void valueTypedIntoAFieldToComeIsSaved();
    void recordBeingAddedSurvivesAWidenedTable();
};

void TestDbf::newTableIsByteExact()
{
    QTemporaryDir dir;
    auto table = makeTable(dir.path() + "/");
    QCOMPARE(table->filePath(), dir.filePath(FileName));
    table->open();
    QCOMPARE(table->recordCount(), 0);
    QCOMPARE(table->liveCount(), 0);
    table->first();
    QVERIFY(table->eof());

    // The twelve bytes given in hex hold the date 7E 0C 0D, a count of 0, the header length 61 01
    // (0x0161 = 353) and the record length 7E 00 (126), low bytes first. Twenty zeros fill the 32
    // bytes.
    QByteArray expected = QByteArray::fromHex("037E0C0D0000000061017E00") + QByteArray(20, '\0');
    // The first descriptor is written out by hand, not through descriptor(), so that a mistake in
    // the helper cannot hide in every field. 0x28 is the width 40.
    expected += QByteArray::fromHex("4950") + QByteArray(9, '\0') + "\x43" + QByteArray(4, '\0') + "\x28"
        + QByteArray(15, '\0');
    expected += descriptor("STAV", 1) + descriptor("HTTP", 1) + descriptor("FTP", 1) + descriptor("FTPNAME", 20)
        + descriptor("FTPPASS", 20) + descriptor("SMTP", 1) + descriptor("POP", 1) + descriptor("POPNAME", 20)
        + descriptor("POPPASS", 20);
    // 0x0D closes the list of fields and 0x1A ends the file, which gives 353 + 1 = 354 bytes for a
    // table without records.
    expected += "\x0D\x1A";
    QCOMPARE(expected.size(), 354);

    // The new file must be complete as soon as it is open. Closing it on the same day then changes
    // no byte.
    QCOMPARE(fileBytes(table->filePath()), expected);
    table->close();
    QCOMPARE(fileBytes(table->filePath()), expected);
}

void TestDbf::missingFolderIsAnError()
{
    QTemporaryDir dir;
    // Opening makes the table's file but not the folder it belongs in. The message is compared
    // only up to the colon, because the reason after it comes from the system.
    auto table = makeTable(dir.filePath("DATA"));
    QString caught;
    try {
        table->open();
    } catch (const TableError &e) {
        caught = e.message();
    }
    QVERIFY2(caught.startsWith("Súbor " + dir.filePath("DATA/tabip.dbf") + " sa nedá vytvoriť: "), qPrintable(caught));
    QVERIFY(!table->isOpen());
    QVERIFY(!QFile::exists(table->filePath()));
}

// Its records hold passwords.
void TestDbf::newTableIsOwnersOnlyAnOldOneKeepsItsMode()
{
    QTemporaryDir dir;
    auto table = makeTable(dir.path());
    table->open();
    table->close();
    QCOMPARE(modeOf(table->filePath()), 0600);

    // The looser mode is set on purpose: if opening, adding or closing forced 0600 again or
    // replaced the file by a new one, it would show.
    QVERIFY(::chmod(QFile::encodeName(table->filePath()).constData(), 0644) == 0);
    table->open();
    addServer(*table, "10.0.0.1");
    table->close();
    QCOMPARE(modeOf(table->filePath()), 0644);
}

void TestDbf::exampleRecordIsByteExact()
{
    QTemporaryDir dir;
    auto table = makeTable(dir.path());
    table->open();
    addServer(*table, "10.0.0.7");

    // In order: a blank flag for a live record, IP filled to 40, STAV, HTTP and FTP, two blank
    // fields of 20, SMTP and POP, and two more blank fields: 1 + 40 + 3 + 40 + 2 + 40 = 126.
    const QByteArray record = " 10.0.0.7" + QByteArray(32, ' ') + "YNN" + QByteArray(40, ' ') + "NN"
        + QByteArray(40, ' ');
    QCOMPARE(record.size(), RecordLength);
    QByteArray file = fileBytes(table->filePath());
    QCOMPARE(file.size(), HeaderLength + RecordLength + 1);
    QCOMPARE(file.mid(HeaderLength, RecordLength), record);
    QCOMPARE(file.at(file.size() - 1), '\x1A');
    QCOMPARE(headerCount(file), 1u);   // written with the record, so that other readers see it
    QCOMPARE(file.mid(1, 3), QByteArray::fromHex("7E0C0D"));

    // A later date tells the header written at close from the one written with the record: 7F 01
    // 02 stands for 2027 - 1900 = 127, January, day 2.
    table->setDateSource([] { return QDate(2027, 1, 2); });
    table->close();
    file = fileBytes(table->filePath());
    QCOMPARE(headerCount(file), 1u);
    QCOMPARE(file.mid(1, 3), QByteArray::fromHex("7F0102"));
    QCOMPARE(file.mid(HeaderLength, RecordLength), record);
    QCOMPARE(file.size(), HeaderLength + RecordLength + 1);
}

void TestDbf::textValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("padded") << "IP"
                            << "10.0.0.7" << QByteArray("10.0.0.7") + QByteArray(32, ' ') << "10.0.0.7";
    // The 25 letters a to y are cut after the twentieth, t, without an error.
    QTest::newRow("cut to width") << "FTPNAME"
                                  << "abcdefghijklmnopqrstuvwxy" << QByteArray("abcdefghijklmnopqrst")
                                  << "abcdefghijklmnopqrst";
    // Leading blanks are stored as typed and are removed only when the value is read, so the bytes
    // and the value differ here.
    QTest::newRow("blanks trimmed on read") << "FTPNAME"
                                            << "  a b  " << QByteArray("  a b") + QByteArray(15, ' ') << "a b";
    QTest::newRow("control characters trimmed") << "POPPASS"
                                                << "\tpw\r\n"
                                                << QByteArray("\tpw\r\n") + QByteArray(15, ' ') << "pw";
    // Each accented letter takes one byte, so 13 letters leave 7 blanks in a field of 20. Counting
    // bytes of UTF-8 instead would give another padding.
    QTest::newRow("accented, code page 852")
        << "FTPNAME" << QStringLiteral("Ľubomír Ďurčo")
        << QByteArray::fromHex("9575626f6da17220d27572") + QByteArray("\x9fo") + QByteArray(7, ' ')
        << QStringLiteral("Ľubomír Ďurčo");
    QTest::newRow("only blanks is empty") << "IP"
                                          << "   " << QByteArray(40, ' ') << QString();
}

void TestDbf::textValues()
{
    QFETCH(QString, field);
    QFETCH(QString, input);
    QFETCH(QByteArray, stored);
    QFETCH(QString, readBack);

    QTemporaryDir dir;
    auto table = makeTable(dir.path());
    table->open();
    addServer(*table, "10.0.0.1", {{field, input}});
    table->close();

    // Offsets within a record, the flag byte being 0: IP starts at 1, FTPNAME at 1 + 40 + 3 = 44
    // and POPPASS at 44 + 40 + 2 + 20 = 106. A row for another field needs its own offset here.
    const int offset = field == "IP" ? 1 : field == "FTPNAME" ? 44 : 106;
    QCOMPARE(fileBytes(table->filePath()).mid(HeaderLength + offset, stored.size()), stored);

    // A second table object reads the value from the file, so nothing held in memory by the writer
    // can make the test pass.
    auto again = makeTable(dir.path());
    again->open();
    again->first();
    QCOMPARE(again->value(field), readBack);
    QCOMPARE(again->isEmpty(field), readBack.isEmpty());
    QCOMPARE(again->storedValue(0, field), readBack);
}

void TestDbf::readableByDbfread()
{
    if (!run("/usr/bin/python3", {"-c", "import dbfread"}))
        QSKIP("/usr/bin/python3 with dbfread is missing (scripts/install-deps.sh installs python3-dbfread)");

    QTemporaryDir dir;
    auto table = makeTable(dir.path());
    table->open();
    addServer(*table, "10.0.0.7");
    // This record is added only to be deleted: the cursor is on it after the save, and the outside
    // reader must not show it, so two rows come out of three.
    addServer(*table, "10.9.9.9");
    table->deleteCurrent();
    addServer(*table, "server.example.sk",
              {{"FTP", "Y"},
               {"FTPNAME", QStringLiteral("Ľubomír Ďurčo")},
               {"FTPPASS", QStringLiteral("čšžýáíé")},
               {"POP", "Y"},
               {"POPNAME", QStringLiteral("pošta")},
               {"POPPASS", "heslo"}});
    table->close();

    const QByteArray out =
        run("/usr/bin/python3", {SENTINEX_TEST_SOURCE_DIR "/dbf_dump.py", table->filePath()}).value_or("");
    // A failed script gives empty text, which parses to an empty array, so the size check below
    // fails before a row is used.
    const QJsonArray rows = QJsonDocument::fromJson(out).array();
    QCOMPARE(rows.size(), 2);
    const QJsonObject first = rows[0].toObject();
    const QJsonObject second = rows[1].toObject();
    QCOMPARE(first.keys().size(), 10);
    QCOMPARE(first["IP"].toString(), "10.0.0.7");
    QCOMPARE(first["STAV"].toString() + first["HTTP"].toString() + first["FTP"].toString() + first["SMTP"].toString()
                 + first["POP"].toString(),
             "YNNNN");
    QCOMPARE(first["FTPNAME"].toString(), QString());
    QCOMPARE(second["IP"].toString(), "server.example.sk");
    QCOMPARE(second["FTP"].toString(), "Y");
    QCOMPARE(second["FTPNAME"].toString(), QStringLiteral("Ľubomír Ďurčo"));
    QCOMPARE(second["FTPPASS"].toString(), QStringLiteral("čšžýáíé"));
    QCOMPARE(second["POPNAME"].toString(), QStringLiteral("pošta"));
    QCOMPARE(second["POPPASS"].toString(), "heslo");
}

void TestDbf::opensShapelibTable()
{
    if (!haveProgram("dbfcreate") || !haveProgram("dbfadd") || !haveProgram("dbfdump"))
        QSKIP("shapelib's dbfcreate/dbfadd/dbfdump are missing (scripts/install-deps.sh installs shapelib)");

    QTemporaryDir dir;
    const QString path = dir.filePath(FileName);
    // Lower-case names on purpose: names are matched upper-cased.
    QVERIFY(run("dbfcreate", {path, "-s", "ip",      "40", "-s", "STAV",    "1",  "-s", "HTTP", "1", "-s", "FTP",
                              "1",  "-s", "FTPNAME", "20", "-s", "FTPPASS", "20", "-s", "SMTP", "1", "-s", "POP",
                              "1",  "-s", "POPNAME", "20", "-s", "POPPASS", "20"})
                .has_value());
    QVERIFY(run("dbfadd", {path, "10.0.0.1", "Y", "N", "Y", "anonymous", "a@b.sk", "N", "N", "", ""}).has_value());
    QVERIFY(run("dbfadd", {path, "host.example", "Y", "Y", "N", "", "", "Y", "Y", "user", "pass"}).has_value());

    auto table = makeTable(dir.path());
    QSignalSpy notices(table.get(), &ServerTable::notice);
    table->open();
    // Silence means that the count and the record size written by the other program agree with
    // what is found in the file.
    QCOMPARE(notices.size(), 0);
    QCOMPARE(table->liveCount(), 2);
    QCOMPARE(table->storedValue(table->recordAt(0), "FTPPASS"), "a@b.sk");
    QCOMPARE(table->storedValue(table->recordAt(1), "POPNAME"), "user");
    QCOMPARE(walk(*table), QStringList({"10.0.0.1", "host.example"}));

    // The other direction: a record appended here to a table made by shapelib must be readable by
    // shapelib's own tool.
    addServer(*table, "10.0.0.3");
    table->close();
    const QByteArray dump = run("dbfdump", {path}).value_or("");
    QVERIFY2(dump.contains("10.0.0.3"), dump.constData());
    QCOMPARE(dump.count('\n'), 4);   // title line and three records
}

void TestDbf::uncleanEndCorrectsCountAtClose()
{
    QTemporaryDir dir;
    QByteArray crashed;
    {
        auto table = makeTable(dir.path());
        table->open();
        addServer(*table, "10.0.0.7");
        // The bytes are taken while the table is still open, so they are what is on disk after the
        // save and before any closing.
        crashed = fileBytes(table->filePath());
    }
    crashed[4] = 0;   // what a process that dies between the record and the header leaves
    // The damaged copy goes into a folder of its own, away from the file that the first table has
    // just been using.
    QTemporaryDir other;
    writeAll(other.filePath(FileName), crashed);

    auto table = makeTable(other.path());
    QSignalSpy notices(table.get(), &ServerTable::notice);
    table->open();
    QCOMPARE(notices.size(), 1);
    // The count is worked out from the length of the file, so the record is found although the
    // header says 0. The notice gives both numbers.
    QCOMPARE(notices[0][0].toString(), "Invalid Record Count,\nRecordCount in Hdr : 0\nexpected : 1");
    table->first();
    QCOMPARE(table->value("IP"), "10.0.0.7");
    QCOMPARE(table->recordCount(), 1);
    table->close();
    QCOMPARE(headerCount(fileBytes(table->filePath())), 1u);

    // Opening again adds no second notice, because the close has written the count of 1.
    table->open();
    QCOMPARE(notices.size(), 1);
}

void TestDbf::tornAppendIsDroppedAndOverwritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(FileName);
    QByteArray bytes = tableBytes({"10.0.0.1"});
    bytes.chop(1);
    // The torn piece is 9 + 50 = 59 bytes of the 126 a record needs. The header still counts one
    // record, which agrees with the whole ones, so no notice is due.
    bytes += " 10.0.0.2" + QByteArray(50, ' ');   // an append cut short, without its 0x1A
    writeAll(path, bytes);

    auto table = makeTable(dir.path());
    QSignalSpy notices(table.get(), &ServerTable::notice);
    table->open();
    QCOMPARE(notices.size(), 0);
    QCOMPARE(table->recordCount(), 1);
    addServer(*table, "10.0.0.3");
    QCOMPARE(walk(*table), QStringList({"10.0.0.1", "10.0.0.3"}));
    table->close();
    // The length is that of exactly two records and the end mark. The next append must start where
    // the torn piece began, not after it.
    QCOMPARE(fileBytes(path).size(), HeaderLength + 2 * RecordLength + 1);
}

void TestDbf::appendsLeaveAWholeTableWhenKilled_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("live");   // the servers there after the kill
    QTest::addColumn<int>("count");   // records in the file, deleted ones included

    QTest::newRow("one saved") << "save" << QStringList{"10.0.0.1", "10.0.0.2"} << 2;
    QTest::newRow("three imported") << "import" << QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"} << 4;
    // Deleting only flags a record, so the file still holds two while one is live.
    QTest::newRow("saved, then deleted") << "delete" << QStringList{"10.0.0.1"} << 2;
}

// Killed after its change, the table was never closed: its header still counts every record,
// with the date of the last append, and the next start sees them all without a notice.
void TestDbf::appendsLeaveAWholeTableWhenKilled()
{
    QFETCH(QString, change);
    QFETCH(QStringList, live);
    QFETCH(int, count);
    QTemporaryDir dir;
    const QString path = dir.filePath(FileName);
    writeAll(path, tableBytes({"10.0.0.1"}));   // closed on Day

    QVERIFY(killedAfter([&] {
        auto table = makeTable(dir.path());
        // The file was closed on Day, so this other date can reach its header only through the
        // change made below.
        table->setDateSource([] { return QDate(2027, 1, 2); });
        table->open();
        if (change == "import") {
            QList<ServerRecord> records;
            for (const char *ip : {"10.0.0.2", "10.0.0.3", "10.0.0.4"})
                records << recordOf({ip, "Y", "N", "N", "", "", "N", "N", "", ""});
            table->appendRecords(records);
        } else {
            addServer(*table, "10.0.0.2");
        }
        if (change == "delete")
            table->deleteCurrent();
        killThisProcess();
    }));

    const QByteArray bytes = fileBytes(path);
    QCOMPARE(bytes.size(), HeaderLength + count * RecordLength + 1);
    QCOMPARE(headerCount(bytes), quint32(count));
    QCOMPARE(bytes.mid(1, 3), QByteArray::fromHex("7F0102"));

    auto table = makeTable(dir.path());
    QSignalSpy notices(table.get(), &ServerTable::notice);
    table->open();
    // The notice would come if the header's count were behind the records, so its absence shows
    // that the count was written together with the append.
    QCOMPARE(notices.size(), 0);
    QCOMPARE(walk(*table), live);
    table->abandon();

    if (!run("/usr/bin/python3", {"-c", "import dbfread"}))
        QSKIP("/usr/bin/python3 with dbfread is missing (scripts/install-deps.sh installs python3-dbfread)");
    const QByteArray out = run("/usr/bin/python3", {SENTINEX_TEST_SOURCE_DIR "/dbf_dump.py", path}).value_or("");
    QStringList read;
    for (const QJsonValue &row : QJsonDocument::fromJson(out).array())
        read << row.toObject()["IP"].toString();
    QCOMPARE(read, live);
}

void TestDbf::recordSizeMismatch_data()
{
    QTest::addColumn<int>("inHeader");
    QTest::newRow("longer") << 130;
    QTest::newRow("zero") << 0;
}

void TestDbf::recordSizeMismatch()
{
    QFETCH(int, inHeader);
    QTemporaryDir dir;
    QByteArray bytes = tableBytes({"10.0.0.1", "10.0.0.2"});
    // The record size is two bytes at offset 10. It is patched in the header only; the records
    // keep their 126 bytes.
    qToLittleEndian(quint16(inHeader), bytes.data() + 10);
    writeAll(dir.filePath(FileName), bytes);

    auto table = makeTable(dir.path());
    QSignalSpy notices(table.get(), &ServerTable::notice);
    table->open();
    QCOMPARE(notices.size(), 1);
    // The expected size is the sum of the field widths and the flag, and that sum is what records
    // are read by. The wrong header value, even 0, is reported and then corrected at close.
    QCOMPARE(notices[0][0].toString(),
             QStringLiteral("Invalid Record Size,\nRecord Size in Hdr : %1\nExpected : 126").arg(inHeader));
    QCOMPARE(walk(*table), QStringList({"10.0.0.1", "10.0.0.2"}));
    table->close();
    QCOMPARE(qFromLittleEndian<quint16>(fileBytes(table->filePath()).constData() + 10), quint16(RecordLength));
}

void TestDbf::leaveRecordRule_data()
{
    // Leaving a record saves it only if it was in edit or insert mode and something was changed.
    // Each row names the mode, whether a value is set, the way of leaving, whether the file must
    // change and where the cursor must end.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("change");
    QTest::addColumn<QString>("move");
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("currentAfter");

    // Servers A (record 0) and B (record 1); the cursor starts on A.
    QTest::newRow("edit changed, next") << "edit" << true << "next" << true << 1;
    QTest::newRow("edit changed, click") << "edit" << true << "click" << true << 1;
    QTest::newRow("edit unchanged, first") << "edit" << false << "first" << false << 0;
    QTest::newRow("browse assignment, next") << "browse" << true << "next" << false << 1;
    QTest::newRow("insert changed, first") << "insert" << true << "first" << true << 0;
    // The saved new record is the last one, so the step goes past the end from there.
    QTest::newRow("insert changed, next") << "insert" << true << "next" << true << 2;
    // A new record left untouched is dropped, and the step counts from A, where the cursor was
    // before, so it ends on B.
    QTest::newRow("insert unchanged, next") << "insert" << false << "next" << false << 1;
}

void TestDbf::leaveRecordRule()
{
    QFETCH(QString, mode);
    QFETCH(bool, change);
    QFETCH(QString, move);
    QFETCH(bool, written);
    QFETCH(int, currentAfter);

    QTemporaryDir dir;
    writeAll(dir.filePath(FileName), tableBytes({"10.0.0.1", "10.0.0.2"}));
    auto table = makeTable(dir.path());
    table->open();
    table->first();

    if (mode == "edit")
        table->edit();
    else if (mode == "insert")
        table->insert();
    if (change)
        table->setValue("FTPNAME", "changed");

    if (move == "first")
        table->first();
    else if (move == "next")
        table->next();
    else
        QVERIFY(table->moveToRecord(1));

    QCOMPARE(table->state(), ServerTable::State::Browse);
    QCOMPARE(table->currentRecord(), currentAfter);
    const QByteArray file = fileBytes(table->filePath());
    if (mode == "insert") {
        // In insert mode the count and the file's length must agree on whether the third record
        // was written; a record in the file but not in the table, or the reverse, fails.
        QCOMPARE(table->recordCount(), written ? 3 : 2);
        QCOMPARE(file.size(), HeaderLength + (written ? 3 : 2) * RecordLength + 1);
        if (written)
            QCOMPARE(table->storedValue(2, "FTPNAME"), "changed");
    } else {
        QCOMPARE(table->storedValue(0, "FTPNAME"), written ? "changed" : "");
    }
    // Only the step from the saved last record goes past the end. Its number, 2, is that of the
    // last record itself, so eof() is what tells the two positions apart.
    QCOMPARE(table->eof(), move == "next" && currentAfter == 2);
}

void TestDbf::editPostCancel()
{
    QTemporaryDir dir;
    writeAll(dir.filePath(FileName), tableBytes({"10.0.0.1", "10.0.0.2"}));
    auto table = makeTable(dir.path());
    table->open();
    QSignalSpy states(table.get(), &ServerTable::stateChanged);
    const QByteArray before = fileBytes(table->filePath());

    // The second record is edited so that the first one can show a write to the wrong place.
    QVERIFY(table->moveToRecord(1));
    table->edit();
    table->setValue("IP", "typed");
    QVERIFY(table->isModified());
    // Cancelling gives back the stored value and must not touch a single byte of the file.
    table->cancel();
    QCOMPARE(table->value("IP"), "10.0.0.2");
    QCOMPARE(table->state(), ServerTable::State::Browse);
    QCOMPARE(fileBytes(table->filePath()), before);

    table->edit();
    table->setValue("IP", "10.0.0.22");
    table->post();
    QCOMPARE(table->state(), ServerTable::State::Browse);
    QVERIFY(!table->isModified());
    QCOMPARE(table->storedValue(1, "IP"), "10.0.0.22");
    QCOMPARE(table->storedValue(0, "IP"), "10.0.0.1");
    QCOMPARE(fileBytes(table->filePath()).size(), before.size());   // rewritten in place
    QCOMPARE(states.size(), 4);   // Edit, Browse, Edit, Browse

    // Typing into an empty table starts a new record.
    QTemporaryDir emptyDir;
    auto empty = makeTable(emptyDir.path());
    empty->open();
    // The spy shows that the signal which fills in defaults is sent for a record started this way
    // too.
    QSignalSpy inserts(empty.get(), &ServerTable::afterInsert);
    empty->edit();
    QCOMPARE(empty->state(), ServerTable::State::Insert);
    QCOMPARE(inserts.size(), 1);
}

void TestDbf::browseAssignmentReachesFileOnlyWhenEditedAndSaved()
{
    QTemporaryDir dir;
    writeAll(dir.filePath(FileName), tableBytes({"10.0.0.1"}));
    auto table = makeTable(dir.path());
    table->open();
    table->first();

    table->setValue("FTPNAME", "anonymous");   // a rule filling in a box while browsing
    QVERIFY(!table->isModified());
    QCOMPARE(table->value("FTPNAME"), "anonymous");
    QCOMPARE(table->storedValue(0, "FTPNAME"), QString());

    table->edit();
    // Going into edit mode keeps the value assigned while browsing instead of reading the record
    // again. Setting FTP then marks the record as changed, and saving writes both values.
    QCOMPARE(table->value("FTPNAME"), "anonymous");
    table->setValue("FTP", "Y");
    table->post();
    QCOMPARE(table->storedValue(0, "FTPNAME"), "anonymous");
    QCOMPARE(table->storedValue(0, "FTP"), "Y");
}

void TestDbf::afterInsertDefaultsAreSavedOnLeaving()
{
    QTemporaryDir dir;
    writeAll(dir.filePath(FileName), tableBytes({"10.0.0.1"}));
    auto table = makeTable(dir.path());
    table->open();
    table->first();

    // Both start values differ from what is expected, so a signal that is never sent makes the
    // comparisons below fail.
    ServerTable::State stateSeen = ServerTable::State::Inactive;
    int currentSeen = 0;
    connect(table.get(), &ServerTable::afterInsert, this, [&] {
        stateSeen = table->state();
        currentSeen = table->currentRecord();
        // Values set inside the signal go into the new record, because the table is already in
        // insert mode when it sends it.
        table->setValue("STAV", "Y");
        for (const char *f : {"HTTP", "FTP", "SMTP", "POP"})
            table->setValue(f, "N");
    });
    table->insert();
    QCOMPARE(stateSeen, ServerTable::State::Insert);
    // A record being added has no number until it is saved, so the cursor reports -1.
    QCOMPARE(currentSeen, -1);
    QCOMPARE(table->value("IP"), QString());
    QCOMPARE(table->recordCount(), 1);   // nothing in the file until saved

    table->setValue("IP", "10.0.0.2");
    table->first();   // e.g. a walk falling due: saved without any checks
    QCOMPARE(table->recordCount(), 2);
    QCOMPARE(walk(*table), QStringList({"10.0.0.1", "10.0.0.2"}));
    QCOMPARE(table->storedValue(1, "STAV") + table->storedValue(1, "POP"), "YN");
}

void TestDbf::deleteFlagsRecordAndMovesToNeighbour()
{
    QTemporaryDir dir;
    writeAll(dir.filePath(FileName), tableBytes({"A", "B", "C"}));
    auto table = makeTable(dir.path());
    table->open();
    QSignalSpy rows(table.get(), &ServerTable::recordsChanged);
    const qint64 length = fileBytes(table->filePath()).size();

    QVERIFY(table->moveToRecord(1));
    table->edit();
    // Text typed before the deletion is given up: only the flag byte may change, and the old B
    // must still stand after it.
    table->setValue("IP", "dropped");
    table->deleteCurrent();
    QCOMPARE(table->state(), ServerTable::State::Browse);
    // The next live record becomes current. Record numbers are places in the file, so C keeps the
    // number 2.
    QCOMPARE(table->currentRecord(), 2);
    QCOMPARE(table->value("IP"), "C");
    QCOMPARE(rows.size(), 1);

    QByteArray file = fileBytes(table->filePath());
    QCOMPARE(file.size(), length);
    QCOMPARE(file.at(HeaderLength + RecordLength), '*');
    QCOMPARE(file.mid(HeaderLength + RecordLength + 1, 1), QByteArray("B"));   // the rest stays as it was
    QCOMPARE(table->liveCount(), 2);
    // Rows count live records only, so record 2 is row 1 once B is gone. Code that mixes the two
    // numbers works until the first deletion.
    QCOMPARE(table->rowOf(2), 1);
    QVERIFY(!table->moveToRecord(1));
    QCOMPARE(walk(*table), QStringList({"A", "C"}));

    QVERIFY(table->moveToRecord(2));
    table->deleteCurrent();   // the last one: the previous becomes current
    QCOMPARE(table->currentRecord(), 0);
    QCOMPARE(walk(*table), QStringList({"A"}));

    table->insert();
    table->deleteCurrent();   // deleting a record being added drops it
    // The three records in the file include two deleted ones; the dropped new one adds nothing,
    // and the cursor returns to record 0.
    QCOMPARE(table->recordCount(), 3);
    QCOMPARE(table->currentRecord(), 0);

    table->close();
    // The header counts deleted records as well, since they still take up their place in the file.
    QCOMPARE(headerCount(fileBytes(table->filePath())), 3u);
    table->open();
    QCOMPARE(table->liveCount(), 1);
    QCOMPARE(table->recordCount(), 3);
}

void TestDbf::operationErrors_data()
{
    QTest::addColumn<bool>("openFirst");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("message");

    for (const char *op : {"first", "next", "eof", "value", "insert", "recordCount"})
        QTest::newRow(qPrintable(QStringLiteral("closed: %1").arg(op))) << false << op << ClosedDataset;
    QTest::newRow("unknown field") << true << "value"
                                   << "Field NOPE not found";
    QTest::newRow("save while browsing") << true << "post"
                                         << "Dataset not in edit or insert mode";
    QTest::newRow("delete in an empty table") << true << "delete"
                                              << "Cannot perform this operation on an empty dataset";
}

void TestDbf::operationErrors()
{
    QFETCH(bool, openFirst);
    QFETCH(QString, operation);
    QFETCH(QString, message);

    // One table of calls serves all rows. "value" asks for a field that does not exist: on a
    // closed table the closed error has to come first, on an open one the field's name is
    // reported.
    const QHash<QString, std::function<void(ServerTable &)>> operations = {
        {"first", [](ServerTable &t) { t.first(); }},   {"next", [](ServerTable &t) { t.next(); }},
        {"eof", [](ServerTable &t) { t.eof(); }},       {"value", [](ServerTable &t) { t.value("NOPE"); }},
        {"insert", [](ServerTable &t) { t.insert(); }}, {"recordCount", [](ServerTable &t) { t.recordCount(); }},
        {"post", [](ServerTable &t) { t.post(); }},     {"delete", [](ServerTable &t) { t.deleteCurrent(); }},
    };
    QTemporaryDir dir;
    auto table = makeTable(dir.path());
    if (openFirst)
        table->open();
    QString caught;
    try {
        operations.value(operation)(*table);
    } catch (const TableError &e) {
        caught = e.message();
    }
    QCOMPARE(caught, message);
    // These two calls do not throw, on a closed table or an empty one: they answer 0 and an empty
    // text, so a caller may ask without checking first.
    QCOMPARE(table->liveCount(), 0);
    QCOMPARE(table->storedValue(0, "IP"), QString());
}

void TestDbf::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");   // empty: any message

    const QByteArray good = tableBytes({"10.0.0.1"});
    // The header length is two bytes at offset 8. Only this number is changed; the bytes it
    // describes stay as they were.
    auto withHeaderLength = [&](quint16 length) {
        QByteArray b = good;
        qToLittleEndian(length, b.data() + 8);
        return b;
    };
    QByteArray renamed = good;
    // The new name has the same length, so every offset still fits and the missing field is the
    // only thing wrong.
    renamed.replace("FTPPASS", "FTPPAS_");
    QByteArray wide = QByteArray::fromHex("03") + QByteArray(31, '\0');
    const int wideFields = 300;
    // 300 fields of 255 bytes and the flag byte add up to 76501, more than the 65535 that the
    // two-byte record size can express. The header length, 32 + 9600 + 1 = 9633, is itself valid.
    qToLittleEndian(quint16(32 + 32 * wideFields + 1), wide.data() + 8);
    for (int i = 0; i < wideFields; ++i)
        wide += descriptor("F" + QByteArray::number(i), 255);
    wide += "\x0D\x1A";
    QByteArray noise(4096, '\0');
    // The fixed seed gives the same bytes in each run, so a failure can be repeated. The message
    // is left open because it depends on which check the noise meets first.
    QRandomGenerator random(20261213);
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);

    QTest::newRow("empty file") << QByteArray()
                                << "Invalid table tabip.dbf: the file is 0 bytes long, shorter than a header";
    QTest::newRow("31 bytes") << good.left(31)
                              << "Invalid table tabip.dbf: the file is 31 bytes long, shorter than a header";
    // The counts in these rows fit (length - 32) / 32, rounded toward zero: a length of 0 gives -1
    // and 63 gives 0.
    QTest::newRow("header length 0") << withHeaderLength(0) << "Invalid field count : -1 (must be between 1 and 4095)";
    QTest::newRow("header length 63") << withHeaderLength(63) << "Invalid field count : 0 (must be between 1 and 4095)";
    QTest::newRow("header past the end") << good.left(
        300) << "Invalid table tabip.dbf: the header length 353 runs past the end of the file (300 bytes)";
    // The good table is 353 + 126 + 1 = 480 bytes long, so a header of 65535 cannot lie within it.
    QTest::newRow("huge header length") << withHeaderLength(
        0xFFFF) << "Invalid table tabip.dbf: the header length 65535 runs past the end of the file (480 bytes)";
    QTest::newRow("field missing") << renamed << "Field FTPPASS not found";
    QTest::newRow("fields wider than a record")
        << wide << "Invalid table tabip.dbf: the fields add up to 76501 bytes, more than a record can hold";
    // A length of 160 has room for IP, STAV, HTTP and FTP only, so FTPNAME is the first field that
    // is missed.
    QTest::newRow("descriptors only") << withHeaderLength(32 + 32 * 4) << "Field FTPNAME not found";
    QTest::newRow("noise") << noise << QString();
}

void TestDbf::badInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString path = dir.filePath(FileName);
    writeAll(path, bytes);
    auto table = makeTable(dir.path());
    QString caught;
    try {
        table->open();
    } catch (const TableError &e) {
        caught = e.message();
    }
    // Whatever the bytes are, opening has to end in a TableError, leave the table inactive and
    // keep the file as it is. The close() further down must be harmless after a failed open.
    QVERIFY(!caught.isEmpty());
    if (!message.isEmpty())
        QCOMPARE(caught, message);
    QVERIFY(!table->isOpen());
    QCOMPARE(table->state(), ServerTable::State::Inactive);
    table->close();
    QCOMPARE(fileBytes(path), bytes);
}

void TestDbf::changedFileIsNeverWritten_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<ServerTable::State>("state");
    // Three ways of changing the file with three states of the table give nine rows. Copying over
    // keeps the same file with new contents, renaming puts a different file under the name, and
    // growing only adds to the end.
    for (const char *how : {"copied over", "renamed into place", "grown by another program"}) {
        QTest::addRow("%s, browsing", how) << how << ServerTable::State::Browse;
        QTest::addRow("%s, editing", how) << how << ServerTable::State::Edit;
        QTest::addRow("%s, adding", how) << how << ServerTable::State::Insert;
    }
}

// Another program changed the table while it was open here: whatever we do next (close,
// save, delete, add) writes nothing into that file.
void TestDbf::changedFileIsNeverWritten()
{
    QFETCH(QString, how);
    QFETCH(ServerTable::State, state);
    QTemporaryDir dir;
    const QString path = dir.filePath(FileName);
    writeAll(path, tableBytes({"10.0.0.1"}));
    auto table = makeTable(dir.path());
    table->setDateSource([] { return Day.addDays(1); });   // a header written by us would show
    table->open();
    table->first();
    if (state == ServerTable::State::Edit) {
        table->edit();
        table->setValue("IP", "10.0.0.99");
    } else if (state == ServerTable::State::Insert) {
        table->insert();
        table->setValue("IP", "10.0.0.98");
    }

    if (how == "copied over") {
        writeAll(path, tableBytes({"10.0.0.2", "10.0.0.3", "10.0.0.4"}));
    } else if (how == "renamed into place") {
        writeAll(path + ".new", tableBytes({"10.0.0.2", "10.0.0.3", "10.0.0.4"}));
        // After the rename the table still has the replaced file open, so comparing lengths or
        // dates through that open file would show no change.
        QCOMPARE(std::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
    } else {
        auto other = makeTable(dir.path());
        other->open();
        other->appendRecords({recordOf({"10.0.0.5", "Y", "N", "N", "", "", "N", "N", "", ""})});
        other.reset();
    }
    // What the other program left is the measure from here on, so it is read after the change and
    // before this table does anything more.
    const QByteArray theirs = fileBytes(path);

    if (state == ServerTable::State::Browse) {
        table->close();
    } else {
        QSignalSpy notices(table.get(), &ServerTable::notice);
        QString said;
        try {
            // Saving finds the foreign change, reads the table again and throws in place of
            // writing. The two branches below differ in what remains: a new record can still be
            // saved later, while an edit has lost the record it belonged to.
            table->post();
        } catch (const TableError &error) {
            said = error.message();
        }
        QVERIFY2(said.contains(QStringLiteral("zmenil iný program")), qPrintable(said));
        QCOMPARE(notices.size(), 0);   // said once, by the error
        QCOMPARE(fileBytes(path), theirs);
        if (state == ServerTable::State::Insert) {
            // The new record stays on the page and goes into the table read again when saved.
            QCOMPARE(table->state(), ServerTable::State::Insert);
            QCOMPARE(table->value("IP"), "10.0.0.98");
            QVERIFY(said.contains(QStringLiteral("Nový záznam zostal rozpísaný")));
        } else {
            QCOMPARE(table->state(), ServerTable::State::Browse);
            QVERIFY2(said.contains(QStringLiteral("Zmeny záznamu „10.0.0.99“ sa neuložili")), qPrintable(said));
        }
        table->cancel();
        table.reset();   // closes: the file is as we read it again, so the header may be written
        const QByteArray after = fileBytes(path);
        QCOMPARE(after.size(), theirs.size());
        // Only the first 32 bytes, with the date and the count, may differ after closing; the
        // descriptors and the records must be the other program's, byte for byte.
        QCOMPARE(after.mid(32), theirs.mid(32));
        return;
    }
    QCOMPARE(fileBytes(path), theirs);
}

void TestDbf::changedFileIsReadAgain()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(FileName);
    writeAll(path, tableBytes({"10.0.0.1"}));
    auto table = makeTable(dir.path());
    table->open();
    // The return value tells whether a reload took place. It is false for an untouched file, true
    // once after the foreign change and false again when that change has been read.
    QVERIFY(!table->reloadIfChanged());
    writeAll(path, tableBytes({"10.0.0.2", "10.0.0.3"}));
    QSignalSpy notices(table.get(), &ServerTable::notice);
    QVERIFY(table->reloadIfChanged());
    QCOMPARE(notices.size(), 1);
    QCOMPARE(walk(*table), QStringList({"10.0.0.2", "10.0.0.3"}));
    QVERIFY(!table->reloadIfChanged());
    // The table has to take note of its own append, or its next check would take it for a foreign
    // one and read the file again.
    addServer(*table, "10.0.0.4");   // our own writes are no change
    QVERIFY(!table->reloadIfChanged());
    QCOMPARE(walk(*table), QStringList({"10.0.0.2", "10.0.0.3", "10.0.0.4"}));
}

void TestDbf::dbfFileWritesNothingIntoAChangedFile_data()
{
    QTest::addColumn<QString>("write");
    QTest::newRow("record") << "record";
    QTest::newRow("flag") << "flag";
    QTest::newRow("append") << "append";
    QTest::newRow("close") << "close";
}

// The last guard, below the table's own check: whatever comes in between.
void TestDbf::dbfFileWritesNothingIntoAChangedFile()
{
    QFETCH(QString, write);
    QTemporaryDir dir;
    const QString path = dir.filePath(FileName);
    writeAll(path, tableBytes({"10.0.0.1", "10.0.0.2"}));
    // DbfFile is used without a ServerTable above it, so only its own check can stop the write.
    DbfFile file;
    file.open(path);
    writeAll(path, tableBytes({"10.0.0.3", "10.0.0.4", "10.0.0.5"}));
    const QByteArray theirs = fileBytes(path);
    QVERIFY(file.changedOnDisk());
    const QByteArray record = file.blankRecord();
    if (write == "close") {
        // Closing is the one call here that does not throw: it leaves out the header and lets go
        // of the file. The later date would show if the header were written.
        file.close(Day.addDays(1));
    } else {
        QVERIFY_THROWS_EXCEPTION(TableError, [&] {
            if (write == "record")
                file.writeRecord(0, record);
            else if (write == "flag")
                file.writeFlag(1, DbfFile::DeletedFlag);
            else
                file.appendAll(record + record, Day);
        }());
    }
    QCOMPARE(fileBytes(path), theirs);
}

// A table whose header is stale (count, date) stays byte for byte as it is.
void TestDbf::readOnlyOpenWritesNothing()
{
    QTemporaryDir dir;
    QByteArray bytes = tableBytes({"10.0.0.1", "10.0.0.2"});
    bytes[4] = 0;   // count 0 in the header
    writeAll(dir.filePath(FileName), bytes);
    auto table = makeTable(dir.path());
    // A date one year on, together with the wrong count, would make any header written at close
    // visible.
    table->setDateSource([] { return Day.addYears(1); });
    table->open(ServerTable::Access::ReadOnly);
    // The count of 0 in the header is not believed in read-only mode either; both records are
    // found.
    QCOMPARE(walk(*table), QStringList({"10.0.0.1", "10.0.0.2"}));
    // A change is refused with an error, so a caller cannot take it for done.
    QVERIFY_THROWS_EXCEPTION(TableError, table->deleteCurrent());
    table->close();
    QCOMPARE(fileBytes(dir.filePath(FileName)), bytes);
}

void TestDbf::appendOnAFullDiskKeepsTheFile_data()
{
    QTest::addColumn<int>("room");   // bytes the file may still grow by
    // The rows stop the write at its start, within the first record and after some whole records.
    // The last is the hard one, since records that did fit must be taken back too.
    QTest::newRow("no room at all") << 0;
    QTest::newRow("room for half a record") << RecordLength / 2;
    QTest::newRow("room for five records") << 5 * RecordLength;
}

void TestDbf::appendOnAFullDiskKeepsTheFile()
{
    QFETCH(int, room);
    QTemporaryDir dir;
    QByteArray bytes = tableBytes({"10.0.0.1", "10.0.0.2"});
    bytes.chop(1);
    bytes += " 10.0.0.3";   // a torn append after the last record, kept as it is
    writeAll(dir.filePath(FileName), bytes);
    auto table = makeTable(dir.path());
    table->open();
    QList<ServerRecord> records;
    for (int i = 0; i < 1000; ++i)
        records << recordOf(
            {QStringLiteral("10.1.%1.%2").arg(i / 256).arg(i % 256), "Y", "N", "N", "", "", "N", "N", "", ""});

    // The limit is counted from the file's present length, torn piece included. The call has to
    // throw, and the file must then equal its old bytes, so a partial import cannot remain.
    QVERIFY(onFullDisk(bytes.size() + room, [&] { table->appendRecords(records); }));
    QCOMPARE(fileBytes(dir.filePath(FileName)), bytes);
    QCOMPARE(table->liveCount(), 2);
    QCOMPARE(table->recordCount(), 2);

    // With room again, the same rows go in whole.
    table->appendRecords(records);
    // The failed attempt leaves the table open and fit for use: its two records and the thousand
    // new ones make 1002, with no repeated rows.
    QCOMPARE(table->liveCount(), 1002);
    table->close();
    QCOMPARE(fileBytes(dir.filePath(FileName)).size(), HeaderLength + 1002 * RecordLength + 1);
}

namespace {

constexpr int OptionsHeaderLength = HeaderLength + 9 * 32;
// Nine fields are added: four of width 1, four of width 64 and one of width 5, together 265 bytes,
// so a record grows from 126 to 391. The header grows by 9 * 32 to 641.
constexpr int OptionsRecordLength = RecordLength + 4 + 4 * 64 + 5;
const QString CopyName = QStringLiteral("tabip-pred-volbami.dbf");

}   // namespace

// The first option of a server: the file as it was is kept beside it byte for byte, and the
// table is the same table with nine more fields, every record (a deleted one too) in its place.
void TestDbf::optionFieldsAreAddedWithACopyKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(FileName);
    writeAll(path, tableBytes({"10.0.0.1", "mail.example.net", "10.0.0.3"}));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    auto table = makeTable(dir.path());
    table->open();
    table->moveToRecord(1);
    // A deleted record is put in the middle so that widening the table shows whether it keeps its
    // place; if it were dropped, the third server would become record 1.
    table->deleteCurrent();
    const QByteArray before = fileBytes(path);
    QVERIFY(!table->hasOptionFields());

    QCOMPARE(table->addOptionFields(), dir.filePath(CopyName));
    QCOMPARE(fileBytes(dir.filePath(CopyName)), before);
    QCOMPARE(modeOf(dir.filePath(CopyName)), 0600);
    QCOMPARE(modeOf(path), 0600);
    QVERIFY(table->hasOptionFields());
    QCOMPARE(walk(*table), QStringList({"10.0.0.1", "10.0.0.3"}));
    const ServerRecord third = table->storedRecord(2);
    QCOMPARE(third.IP, "10.0.0.3");
    QCOMPARE(third.STAV, "Y");
    QVERIFY(!hasOptions(third));
    // An empty result means that nothing had to be added. The fields are there already, so no
    // second copy is made.
    QCOMPARE(table->addOptionFields(), QString());   // once only
    table->close();

    const QByteArray after = fileBytes(path);
    QCOMPARE(after.size(), OptionsHeaderLength + 3 * OptionsRecordLength + 1);
    QCOMPARE(qFromLittleEndian<quint16>(after.constData() + 8), OptionsHeaderLength);
    QCOMPARE(qFromLittleEndian<quint16>(after.constData() + 10), OptionsRecordLength);
    QCOMPARE(after.mid(32, 320), before.mid(32, 320));   // the ten fields as they were
    // 352 = 32 + 10 * 32 is the place where the closing byte stood before, and the new descriptors
    // start there. The two checks after it pick the eighth and the ninth.
    QCOMPARE(after.mid(352, 32), descriptor("HTTPTLS", 1));
    QCOMPARE(after.mid(352 + 7 * 32, 32), descriptor("POPCERT", 64));
    QCOMPARE(after.mid(352 + 8 * 32, 32), descriptor("SLOWMS", 5));
    for (int recNo = 0; recNo < 3; ++recNo) {
        // The old 126 bytes, with the flag in front, must open the wider record, followed by 265
        // blanks. This also proves that the deleted record is still flagged.
        const QByteArray old = before.mid(HeaderLength + recNo * RecordLength, RecordLength);
        QCOMPARE(after.mid(OptionsHeaderLength + recNo * OptionsRecordLength, OptionsRecordLength),
                 old + QByteArray(265, ' '));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);   // no temporary left
}

// Options belong to their record: an edit of the page's fields, the IP included, keeps
// them, and two entries of the same address keep their own.
void TestDbf::optionFieldsKeepTheirRecordThroughEdits()
{
    QTemporaryDir dir;
    auto table = makeTable(dir.path());
    table->open();
    addServer(*table, "10.0.0.1");
    // The same address twice: options looked up by address instead of by record would show up on
    // both.
    addServer(*table, "10.0.0.1");
    table->addOptionFields();
    table->moveToRecord(1);
    table->edit();
    table->setValue("HTTPTLS", "I");
    // 64 letters fill the field to its full width, so a value cut short or shifted by one byte
    // would show.
    table->setValue("HTTPCERT", QString(64, u'A'));
    table->post();

    table->moveToRecord(1);
    table->edit();
    table->setValue("IP", "www.example.net");
    table->setValue("HTTP", "Y");
    table->post();
    table->close();
    table->open();
    const ServerRecord edited = table->storedRecord(1);
    QCOMPARE(edited.IP, "www.example.net");
    QCOMPARE(edited.value("HTTPTLS"), "I");
    QCOMPARE(edited.value("HTTPCERT"), QString(64, u'A'));
    // The first record, which shares the address, must still have no options.
    QVERIFY(!hasOptions(table->storedRecord(0)));
}

void TestDbf::tlsCopyNeverTakesAnotherFilesName()
{
    QTemporaryDir dir;
    writeAll(dir.filePath(FileName), tableBytes({"10.0.0.1"}));
    writeAll(dir.filePath(CopyName), "the user's own file");
    auto table = makeTable(dir.path());
    table->open();
    // The name is already taken, so the copy gets -2 before its extension and the existing file
    // keeps its contents.
    QCOMPARE(table->addOptionFields(), dir.filePath("tabip-pred-volbami-2.dbf"));
    QCOMPARE(fileBytes(dir.filePath(CopyName)), QByteArray("the user's own file"));
}

void TestDbf::optionFieldsFailedLeaveTheTable_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("changed by another program") << "changed";
    QTest::newRow("disk full for the new table") << "full";
    QTest::newRow("folder not writable") << "readonly folder";
}

void TestDbf::optionFieldsFailedLeaveTheTable()
{
    QFETCH(QString, failure);
    QTemporaryDir dir;
    const QString path = dir.filePath(FileName);
    writeAll(path, tableBytes({"10.0.0.1", "10.0.0.2"}));
    auto table = makeTable(dir.path());
    table->open();
    if (failure == "changed")
        writeAll(path, tableBytes({"10.0.0.7"}));
    // Without the write permission neither the copy nor a new table can be made in the folder,
    // although the table itself can still be read.
    if (failure == "readonly folder")
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    const QByteArray before = fileBytes(path);

    // With a full disk: room for the copy, none for the wider table.
    const qint64 limit = failure == "full" ? before.size() + 100 : RLIM_INFINITY;
    // For the full disk the limit is 606 + 100 = 706 bytes. The copy needs 606 and fits, while the
    // wider table needs 641 + 2 * 391 + 1 = 1424, so the failure comes after the copy has been
    // made.
    const std::optional<TableError> thrown = onFullDisk(limit, [&] { table->addOptionFields(); });
    const QString said = thrown ? thrown->message() : QString();
    // The permissions are given back before any check can return, so that the temporary folder can
    // be removed. In the other rows this changes nothing that matters.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Root is not held back by a folder's mode, so under root that failure cannot be produced.
    if (failure == "readonly folder" && QFileInfo(dir.path()).isWritable() && ::geteuid() == 0)
        QSKIP("root writes into a read-only folder");
    QVERIFY2(!said.isEmpty(), "the failure was not reported");
    QCOMPARE(fileBytes(path), before);
    QVERIFY(!table->hasOptionFields());
    if (failure == "changed")
        QVERIFY(!QFile::exists(dir.filePath(CopyName)));   // nothing made beside a table not ours to change
    // A failed widening must not close the table; the page goes on with the old fields.
    QVERIFY(table->isOpen());
}

void TestDbf::tlsOptionsNeedTheFields()
{
    QTemporaryDir dir;
    writeAll(dir.filePath(FileName), tableBytes({"10.0.0.1"}));
    const QByteArray before = fileBytes(dir.filePath(FileName));
    auto table = makeTable(dir.path());
    table->open();
    ServerRecord withTls = recordOf({"10.0.0.2", "Y", "Y", "N", "", "", "N", "N", "", ""});
    withTls.setValue("HTTPTLS", "I");
    // An option with no field to hold it has to be refused. Leaving it out silently would store a
    // server that is checked in another way than was asked for.
    QVERIFY_THROWS_EXCEPTION(TableError, table->appendRecords({withTls}));
    QCOMPARE(table->liveCount(), 1);
    table->abandon();
    QCOMPARE(fileBytes(dir.filePath(FileName)), before);
}

void TestDbf::emptyTableGetsOptionFieldsWithoutACopy()
{
    QTemporaryDir dir;
    auto table = makeTable(dir.path());
    table->open();
    // With no record there is nothing to keep a copy of, so the returned name is empty and the
    // folder holds just the table.
    QCOMPARE(table->addOptionFields(), QString());
    QVERIFY(table->hasOptionFields());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{FileName});
}

namespace {

// A check the table was not made for: all its fields are a group of its own.
constexpr CheckField LaterOptions[] = {{{"LATERPATH", 60}, "Cesta:"}};
// The group is as wide as 1 + 20 + 20 + 60 bytes. It is a constant because switchedOn takes it as
// a template argument below.
constexpr CheckFields LaterFields{
    .onSwitch = {{"LATER", 1}, "Neskôr"},
    .account = {{"LATERNAME", 20}, "Konto:"},
    .password = {{"LATERPASS", 20}, "Heslo:"},
    .options = LaterOptions,
};
// Only the fields and the wanted function matter to these tests. The dialogue is empty and the
// credentials are null because no walk is run with this check.
const ServiceCheck LaterCheck{
    .label = QLatin1StringView("LATER"),
    .alertName = QLatin1StringView("LATER"),
    .port = 1,
    .wanted = &switchedOn<LaterFields>,
    .credentials = nullptr,
    .dialogue = [](const CheckRequest &) { return Dialogue{}; },
    .implicitTlsPort = 0,
    .tlsCodes = {},
    .tlsCommand = {},
    .fields = LaterFields,
};

void openIn(ServerTable &table, const QString &folder)
{
    table.setFolder(folder);
    table.setFileName(FileName);
    table.open();
}

// The later check is put after the existing ones, and the order of the checks decides the order of
// the groups in the layout. The list holds pointers, so a check in it must live as long as the
// layout is used.
TableLayout layoutWithLaterCheck()
{
    std::vector<const ServiceCheck *> checks(CheckTable::all().begin(), CheckTable::all().end());
    checks.push_back(&LaterCheck);
    return CheckTable::layoutOf(checks);
}

}   // namespace

// A check added later keeps its fields in a group of its own, appended whole when a record first
// sets one of them, with a copy of the table as it was; the server options stay away until
// one of them is set, and a table that has them gets the next copy's name.
void TestDbf::fieldsOfANewCheckComeOnFirstUse_data()
{
    QTest::addColumn<bool>("withOptions");
    QTest::addColumn<QStringList>("fieldsAfter");
    QTest::addColumn<QString>("copy");
    const QStringList base{"IP", "STAV", "HTTP", "FTP", "FTPNAME", "FTPPASS", "SMTP", "POP", "POPNAME", "POPPASS"};
    const QStringList options{"HTTPTLS", "FTPTLS",   "SMTPTLS", "POPTLS", "HTTPCERT",
                              "FTPCERT", "SMTPCERT", "POPCERT", "SLOWMS"};
    const QStringList later{"LATER", "LATERNAME", "LATERPASS", "LATERPATH"};
    // The fields of the file follow the order in which groups were added: the later group comes
    // straight after the ten base fields, or after the nine options when those were there first.
    QTest::newRow("first table") << false << base + later << CopyName;
    QTest::newRow("with the server options") << true << base + options + later << "tabip-pred-volbami-2.dbf";
}

void TestDbf::fieldsOfANewCheckComeOnFirstUse()
{
    QFETCH(bool, withOptions);
    QFETCH(QStringList, fieldsAfter);
    QFETCH(QString, copy);
    QTemporaryDir dir;
    writeAll(dir.filePath(FileName), tableBytes({"10.0.0.1", "10.0.0.2"}));
    ServerTable table(layoutWithLaterCheck());
    openIn(table, dir.path());
    // A record that sets no field of a missing group changes nothing, so plain servers can be
    // added without widening the table.
    if (withOptions)
        QCOMPARE(table.addFieldsFor({recordOf({"10.0.0.9"})}), QString());   // no option set: nothing added
    if (withOptions) {
        ServerRecord slow = recordOf({"10.0.0.9"});
        // One option is enough to bring its whole group of nine fields. This first widening also
        // uses up the first copy name.
        slow.SLOWMS = QStringLiteral("300");
        QCOMPARE(table.addFieldsFor({slow}), dir.filePath(CopyName));
    }
    // Read after the options were added, since the second copy must show the table as it stood
    // just before the second widening.
    const QByteArray before = fileBytes(dir.filePath(FileName));

    ServerRecord imap = recordOf({"10.0.0.3", "Y", "N", "N", "", "", "N", "N", "", ""});
    imap.setValue("LATER", "Y");
    imap.setValue("LATERPATH", "/inbox");
    QCOMPARE(table.addFieldsFor({imap}), dir.filePath(copy));
    QCOMPARE(fileBytes(dir.filePath(copy)), before);
    QCOMPARE(table.fieldsOfFile(), fieldsAfter);
    QCOMPARE(table.addFieldsFor({imap}), QString());   // once only
    table.appendRecords({imap});
    const ServerRecord stored = table.storedRecord(2);
    QCOMPARE(stored.value("LATERPATH"), "/inbox");
    QCOMPARE(stored.value("LATER"), "Y");
    // Records from before the widening have blanks in the new switch, and blank has to mean that
    // the check is off; otherwise old servers would suddenly be checked.
    QCOMPARE(table.storedRecord(0).value("LATER"), QString());   // blank: the check is off
    QVERIFY(!LaterCheck.wanted(table.storedRecord(0)));
    QVERIFY(LaterCheck.wanted(stored));
    table.close();
}

// The page types into a field of a group the table lacks yet: the value is held with the
// record, and saving it brings the group, every typed value kept, a copy named in a notice.
void TestDbf::valueTypedIntoAFieldToComeIsSaved_data()
{
    QTest::addColumn<bool>("adding");
    QTest::newRow("new record") << true;
    QTest::newRow("edited record") << false;
}

void TestDbf::valueTypedIntoAFieldToComeIsSaved()
{
    QFETCH(bool, adding);
    QTemporaryDir dir;
    writeAll(dir.filePath(FileName), tableBytes({"10.0.0.1", "10.0.0.2"}));
    ServerTable table(layoutWithLaterCheck());
    openIn(table, dir.path());
    QSignalSpy notices(&table, &ServerTable::notice);
    table.moveToRecord(1);
    if (adding)
        table.insert();
    else
        table.edit();
    table.setValue("IP", "10.0.0.3");
    // A field known to the layout but not yet in the file reads as empty, while a name unknown to
    // both throws, as the check with NOPE shows.
    QCOMPARE(table.value("LATER"), QString());
    // Lower case on purpose: names are matched in upper case for fields still to come as well.
    table.setValue("later", "Y");
    table.setValue("LATERPATH", "/inbox");
    QCOMPARE(table.value("LATERPATH"), "/inbox");
    QCOMPARE(table.fieldsOfFile().size(), 10);   // nothing written before the save
    QVERIFY_THROWS_EXCEPTION(TableError, table.setValue("NOPE", "x"));

    // Saving has to widen the file first and write the record afterwards, and the values typed for
    // old and new fields must both survive that step.
    table.post();
    QCOMPARE(table.state(), ServerTable::State::Browse);
    QCOMPARE(table.fieldsOfFile().size(), 14);
    // The current record is asked for, not a fixed number: it is 2 for the new record and 1 for
    // the edited one.
    const ServerRecord saved = table.storedRecord(table.currentRecord());
    QCOMPARE(saved.IP, "10.0.0.3");
    QCOMPARE(saved.value("LATER"), "Y");
    QCOMPARE(saved.value("LATERPATH"), "/inbox");
    QCOMPARE(table.liveCount(), adding ? 3 : 2);
    QCOMPARE(table.storedRecord(0).IP, "10.0.0.1");
    // One save gives one notice, even though two fields of the new group were set, because the
    // group is added as a whole.
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices[0][0].toString().endsWith(dir.filePath(CopyName)));
    table.close();
}

// Another program gives the table more fields while a record is being added here: the record
// keeps what was typed and is saved in the new layout, every record readable after it.
void TestDbf::recordBeingAddedSurvivesAWidenedTable()
{
    QTemporaryDir dir;
    writeAll(dir.filePath(FileName), tableBytes({"10.0.0.1"}));
    auto table = makeTable(dir.path());
    table->open();
    table->insert();
    table->setValue("IP", "10.0.0.2");
    table->setValue("FTP", "Y");
    // An accented name shows that the value survives the change of layout and the code page
    // together.
    table->setValue("FTPNAME", QStringLiteral("Ďurčo"));
    {
        auto other = makeTable(dir.path());
        other->open();
        other->addOptionFields();
        other->close();
    }
    // The record under way was begun with 126 bytes and has to be carried over to 391 by its
    // fields. Saved in its old length, it would shift whatever is read after it.
    QVERIFY(table->reloadIfChanged());
    QCOMPARE(table->state(), ServerTable::State::Insert);
    table->post();
    table->close();

    // A fresh table reads the result from disk, so the check does not depend on what the first one
    // still holds in memory.
    auto again = makeTable(dir.path());
    again->open();
    QVERIFY(again->hasOptionFields());
    QCOMPARE(walk(*again), QStringList({"10.0.0.1", "10.0.0.2"}));
    const ServerRecord added = again->storedRecord(1);
    QCOMPARE(added.value("FTPNAME"), QStringLiteral("Ďurčo"));
    QCOMPARE(added.value("FTP"), "Y");
    QCOMPARE(added.SLOWMS, QString());
}

// Runs the tests without a graphical session: nothing here needs a window, only an application
// object without one.
QTEST_GUILESS_MAIN(TestDbf)
#include "tst_dbf.moc"
