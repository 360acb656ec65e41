#include "codepage.h"
#include "servercsv.h"
#include "servertable.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int HeaderLength = 353;
constexpr int RecordLength = 126;
const QString Anonymous = QStringLiteral("anon@example.sk");
const QByteArray Header = "IP,STAV,HTTP,FTP,FTPNAME,FTPPASS,SMTP,POP,POPNAME,POPPASS\r\n";

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::unique_ptr<ServerTable> openTable(const QString &folder)
{
    auto table = std::make_unique<ServerTable>();
    table->setFolder(folder);
    table->setFileName(QStringLiteral("tabip.dbf"));
    table->setDateSource([] { return QDate(2026, 12, 13); });
    table->open();
    return table;
}

// A server saved the way the page saves one: defaults of a new record, then the values.
void addServer(ServerTable &table, const QList<QPair<QString, QString>> &values)
{
    table.insert();
    table.setValue("STAV", "Y");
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
    for (qsizetype at = HeaderLength; at + RecordLength <= file.size(); at += RecordLength) {
        if (file.at(at) == ' ')
            records << file.mid(at, RecordLength);
    }
    return records;
}

} // namespace

class TestServerCsv : public QObject
{
    Q_OBJECT

private slots:
    void roundTripGivesTheSameRecords();
    void exportLeavesPasswordsOutUnlessAsked();
    void importAppliesThePageRules();
    void badRowIsRefusedAndNothingWritten_data();
    void badRowIsRefusedAndNothingWritten();
    void otherFailingRowsAreNamed();
};

void TestServerCsv::roundTripGivesTheSameRecords()
{
    QTemporaryDir from, to;
    auto source = openTable(from.path());
    addServer(*source, {{"IP", "10.0.0.7"}});
    addServer(*source, {{"IP", "server.example.sk"}, {"HTTP", "Y"}, {"FTP", "Y"},
                        {"FTPNAME", QStringLiteral("Ľubomír Ďurčo")}, {"FTPPASS", QStringLiteral("čšžý, \"áíé\"")},
                        {"POP", "Y"}, {"POPNAME", QStringLiteral("pošta")}, {"POPPASS", QStringLiteral("ôäň")}});
    addServer(*source, {{"IP", "10.9.9.9"}});
    source->deleteCurrent();
    addServer(*source, {{"IP", "server-with-a-long-name.branch.example.s"}, {"STAV", "N"}, {"SMTP", "Y"}});
    const QString csv = from.filePath("servers.csv");
    ServerCsv::exportFile(*source, csv, true);
    source->close();

    auto target = openTable(to.path());
    ServerCsv::ImportSummary summary;
    try {
        summary = ServerCsv::importFile(*target, csv, Anonymous);
    } catch (const ProgramError &error) {
        QFAIL(qPrintable(error.message()));
    }
    QCOMPARE(summary.imported, 3);
    QCOMPARE(summary.alreadyPresent, 0);
    target->close();

    const QByteArrayList expected = liveRecordBytes(readAll(source->filePath()));
    QCOMPARE(expected.size(), 3);
    QCOMPARE(liveRecordBytes(readAll(target->filePath())), expected);

    // An independent reader finds the Slovak letters in the table's code page.
    QProcess dump;
    dump.start("/usr/bin/python3", {SENTINEX_TEST_SOURCE_DIR "/dbf_dump.py", target->filePath()});
    QVERIFY(dump.waitForFinished(30000));
    if (dump.exitCode() != 0)
        QSKIP("/usr/bin/python3 with dbfread is missing (scripts/install-deps.sh installs python3-dbfread)");
    const QJsonArray rows = QJsonDocument::fromJson(dump.readAllStandardOutput()).array();
    QCOMPARE(rows.size(), 3);
    const QJsonObject second = rows[1].toObject();
    QCOMPARE(second["FTPNAME"].toString(), QStringLiteral("Ľubomír Ďurčo"));
    QCOMPARE(second["FTPPASS"].toString(), QStringLiteral("čšžý, \"áíé\""));
    QCOMPARE(second["POPPASS"].toString(), QStringLiteral("ôäň"));
}

void TestServerCsv::exportLeavesPasswordsOutUnlessAsked()
{
    QTemporaryDir dir;
    auto table = openTable(dir.path());
    addServer(*table, {{"IP", "10.0.0.1"}, {"FTP", "Y"}, {"FTPNAME", "jan"}, {"FTPPASS", "tajne"},
                       {"POP", "Y"}, {"POPNAME", "posta"}, {"POPPASS", "ine"}});

    const QString plain = dir.filePath("plain.csv");
    ServerCsv::exportFile(*table, plain, false);
    QCOMPARE(readAll(plain), Header + "10.0.0.1,Y,N,Y,jan,,N,Y,posta,\r\n");

    const QString secret = dir.filePath("secret.csv");
    ServerCsv::exportFile(*table, secret, true);
    QCOMPARE(readAll(secret), Header + "10.0.0.1,Y,N,Y,jan,tajne,N,Y,posta,ine\r\n");
    QCOMPARE(QFile::permissions(secret) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);

    // Without passwords it goes back in only where the rules need none: POP3 needs one.
    try {
        ServerCsv::importText(*table, readAll(plain), Anonymous);
        QFAIL("a POP3 check without its password was imported");
    } catch (const CsvError &error) {
        QCOMPARE(error.line(), 2);
        QVERIFY2(error.message().contains(QStringLiteral("Heslo POP3 je povinná položka !!!")), qPrintable(error.message()));
    }
}

void TestServerCsv::importAppliesThePageRules()
{
    QTemporaryDir dir;
    auto table = openTable(dir.path());
    addServer(*table, {{"IP", "10.0.0.1"}});
    const QByteArray csv = "\xEF\xBB\xBF" "ip,stav,http,ftp,ftpname,ftppass,smtp,pop,popname,poppass\n"
                           "10.0.0.2,Y,N,Y,,,N,N,,\n"          // FTP on, nothing given: the anonymous login
                           "\n"
                           "10.0.0.3,Y,N,Y,jan,,N,N,,\n"       // only the password is filled in
                           "10.0.0.1,y,n,N,jan,heslo,N,n,meno,heslo\r\n" // switches off empty the credentials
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
    QCOMPARE(stored(1).FTPNAME, "anonymous");
    QCOMPARE(stored(1).FTPPASS, Anonymous);
    QCOMPARE(stored(2).FTPNAME, "jan");
    QCOMPARE(stored(2).FTPPASS, Anonymous);
    const ServerRecord off = stored(3);
    QCOMPARE(off.STAV + off.HTTP + off.POP, "ynn");
    QCOMPARE(off.FTPNAME + off.FTPPASS + off.POPNAME + off.POPPASS, QString());
    QCOMPARE(stored(4).IP, "host.example.sk");
    QCOMPARE(stored(4).POPNAME, "a,b");
    QCOMPARE(stored(4).POPPASS, "\"");
}

void TestServerCsv::badRowIsRefusedAndNothingWritten_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");

    const QByteArray good = "10.0.0.5,Y,N,N,,,N,N,,\r\n";
    QTest::newRow("bad address") << Header + good + "10.0.0.300,Y,N,N,,,N,N,,\r\n" << 3 << QStringLiteral("nie je adresa");
    QTest::newRow("name with a blank") << Header + "my host,Y,N,N,,,N,N,,\r\n" << 2 << QStringLiteral("nie je adresa");
    QTest::newRow("no address") << Header + ",Y,N,N,,,N,N,,\r\n" << 2 << QStringLiteral("IP adresa je povinná položka !!!");
    QTest::newRow("POP3 without account") << Header + good + "10.0.0.6,Y,N,N,,,N,Y,,heslo\r\n" << 3
                                          << QStringLiteral("Názov konta POP3 je povinná položka !!!");
    QTest::newRow("POP3 without password") << Header + "10.0.0.6,Y,N,N,,,N,Y,meno,\r\n" << 2
                                           << QStringLiteral("Heslo POP3 je povinná položka !!!");
    QTest::newRow("address too long") << Header + QByteArray(41, '1') + ",Y,N,N,,,N,N,,\r\n" << 2
                                      << QStringLiteral("IP: hodnota má 41 znakov, pole ich pojme najviac 40");
    QTest::newRow("account too long in 852") << Header + good + good + "10.0.0.6,Y,N,Y," + QString(21, u'č').toUtf8()
                                                    + ",x,N,N,,\r\n"
                                             << 4 << QStringLiteral("FTPNAME: hodnota má 21 znakov");
    QTest::newRow("switch too long") << Header + "10.0.0.6,YY,N,N,,,N,N,,\r\n" << 2 << QStringLiteral("STAV: hodnota má 2");
    QTest::newRow("switch not Y or N") << Header + "10.0.0.6,Y,A,N,,,N,N,,\r\n" << 2 << QStringLiteral("HTTP: hodnota musí byť Y alebo N");
    QTest::newRow("letter 852 lacks") << Header + "10.0.0.6,Y,N,Y,jan,cena€,N,N,,\r\n" << 2
                                      << QStringLiteral("FTPPASS: znak „€“ sa nedá uložiť");
    QTest::newRow("quote inside a plain value") << Header + "10.0.0.6,Y,N,Y,ja\"n,x,N,N,,\r\n" << 2 << QStringLiteral("úvodzovka vnútri");
    QTest::newRow("text after a closing quote") << Header + good + "10.0.0.6,Y,N,Y,\"jan\"x,x,N,N,,\r\n" << 3
                                                << QStringLiteral("za zatváracou úvodzovkou");
    QTest::newRow("quote never closed") << Header + good + "10.0.0.6,Y,N,Y,\"jan,x,N,N,,\r\n" + good << 3
                                        << QStringLiteral("nemá zatváraciu úvodzovku");
    QTest::newRow("line break inside quotes counts") << Header + "10.0.0.6,Y,N,Y,\"ja\nn\",x,N,N,,\r\n" + good
                                                             + "10.0.0.300,Y,N,N,,,N,N,,\r\n"
                                                     << 2 << QStringLiteral("riadiaci znak\nChybné sú aj riadky 5.");
    QTest::newRow("too few values") << Header + "10.0.0.6,Y,N,N,,,N,N,\r\n" << 2 << QStringLiteral("riadok má 9 hodnôt, treba 10");
    QTest::newRow("wrong header") << QByteArray("IP,STAV,HTTP,FTP,FTPNAME,FTPPASS,SMTP,POP3,POPNAME,POPPASS\r\n") + good << 1
                                  << QStringLiteral("prvý riadok musí byť IP,STAV,HTTP,FTP,FTPNAME,FTPPASS,SMTP,POP,POPNAME,POPPASS");
    QTest::newRow("empty file") << QByteArray() << 1 << QStringLiteral("súbor je prázdny");
    QTest::newRow("not UTF-8") << Header + good + "10.0.0.6,Y,N,Y,j\xE1n,x,N,N,,\r\n" << 3 << QStringLiteral("UTF-8");
}

void TestServerCsv::badRowIsRefusedAndNothingWritten()
{
    QFETCH(QByteArray, csv);
    QFETCH(int, line);
    QFETCH(QString, reason);

    QVERIFY(!CodePage::oemCanHold(QStringLiteral("€")));
    QTemporaryDir dir;
    auto table = openTable(dir.path());
    addServer(*table, {{"IP", "10.0.0.1"}});
    const QByteArray before = readAll(table->filePath());
    try {
        ServerCsv::importText(*table, csv, Anonymous);
        QFAIL("the file was imported");
    } catch (const CsvError &error) {
        QCOMPARE(error.line(), line);
        QVERIFY2(error.message().startsWith(QStringLiteral("Riadok %1: ").arg(line)), qPrintable(error.message()));
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
    }
    QCOMPARE(table->liveCount(), 1);
    QCOMPARE(readAll(table->filePath()), before);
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

QTEST_GUILESS_MAIN(TestServerCsv)
#include "tst_servercsv.moc"
