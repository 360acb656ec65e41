/*
 * Fills a small disk and then runs one writer at a time against it, checking both the file on the
 * disk and the error text. Each data row picks a writer, a path below the disk's root, whether a
 * file is there beforehand and whether a message is expected. The order is fixed: folder and old
 * file are written while there is still room, then the disk is filled, then the writer runs. The
 * server table used as the export's source lives in a separate temporary folder, so building it
 * takes nothing from the small disk.
 */
#include "common/autostart.h"
#include "common/programerror.h"
#include "common/recipientsfile.h"
#include "monitor/alerts/alertpolicy.h"
#include "monitor/alerts/alertstatefile.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/dbffile.h"
#include "monitor/data/servercsv.h"
#include "monitor/data/servertable.h"
#include "tests/smalldisk.h"
#include "tests/support/filebytes.h"
#include "tests/support/servertables.h"

#include <QtTest>

#include <QTemporaryDir>

// Every file the programs write whole, written onto a full disk: the write is said to have
// failed, and the file keeps what it had (a new file does not appear at all).
class TestFullDisk : public QObject
{
    Q_OBJECT

public:
    enum class Writer {
        Recipients,
        Autostart,
        ServerList,
        ServerListWithPasswords,
        AlertState,
        NewTable
    };
    Q_ENUM(Writer)

private slots:
    void writeFailsAndKeepsTheOldFile_data();
    void writeFailsAndKeepsTheOldFile();

private:
    // Brings the writers' two ways of reporting, a thrown ProgramError and a returned false with a
    // reason, down to one string.
    static QString attempt(Writer writer, const QString &target, const ServerTable &table);
};

namespace {

std::unique_ptr<ServerTable> tableWithOneServer(const QString &folder)
{
    auto table = std::make_unique<ServerTable>(CheckTable::layout());
    openServerTable(*table, folder);
    table->insert();
    // Paired by index with the values below, so both lists must keep the same length and order:
    // POPNAME gets admin, POPPASS gets secret.
    const QStringList fields{"IP", "STAV", "HTTP", "FTP", "SMTP", "POP", "POPNAME", "POPPASS"};
    const QStringList values{"10.0.0.1", "Y", "N", "N", "N", "Y", "admin", "secret"};
    for (int i = 0; i < fields.size(); ++i)
        table->setValue(fields[i], values[i]);
    table->post();
    return table;
}

}   // namespace

void TestFullDisk::writeFailsAndKeepsTheOldFile_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("hasOldFile");
    QTest::addColumn<bool>("said");   // the autostart command is silent whatever happens

    QTest::newRow("recipient list") << Writer::Recipients << "sentimail.txt" << true << true;
    // This path must match the one SetAutostart works out for itself, as the target is never
    // passed to it.
    QTest::newRow("autostart entry") << Writer::Autostart << "autostart/SentinexMMS.desktop" << true << false;
    QTest::newRow("server list") << Writer::ServerList << "servers.csv" << true << true;
    QTest::newRow("server list with passwords") << Writer::ServerListWithPasswords << "servers.csv" << true << true;
    QTest::newRow("alert state") << Writer::AlertState << "alertstate.json" << true << true;
    QTest::newRow("new table") << Writer::NewTable << "tabip.dbf" << false << true;
}

// Runs the writer; returns what it said of a failure, empty when it said nothing.
QString TestFullDisk::attempt(Writer writer, const QString &target, const ServerTable &table)
{
    try {
        switch (writer) {
        case Writer::Recipients:
            RecipientsFile::save(target, {QStringLiteral("admin@example.sk")});
            break;
        case Writer::Autostart:
            SetAutostart(true, QStringLiteral("/opt/sentinex/sentinex"));
            break;
        case Writer::ServerList:
        case Writer::ServerListWithPasswords:
            // One export serves both rows; the last argument is true just for
            // ServerListWithPasswords.
            ServerCsv::exportFile(table, target, writer == Writer::ServerListWithPasswords);
            break;
        case Writer::AlertState: {
            AlertPolicy policy;
            policy.failed(QStringLiteral("10.0.0.1"), AlertPolicy::pingCheck(), QDateTime::currentDateTime());
            QString why;
            // This writer returns its failure instead of throwing, so the reason is passed on here
            // and the catch below is not involved.
            return AlertStateFile(target).save(policy.states(), &why) ? QString() : why;
        }
        case Writer::NewTable:
            DbfFile::create(target, {{"IP", 'C', 40}}, QDate(2026, 12, 13));
            break;
        }
    } catch (const ProgramError &error) {
        return error.message();
    }
    return {};
}

void TestFullDisk::writeFailsAndKeepsTheOldFile()
{
    QFETCH(Writer, writer);
    QFETCH(QString, fileName);
    QFETCH(bool, hasOldFile);
    QFETCH(bool, said);

    // Declared before the table so that it is destroyed after it: the folder outlives the table
    // opened in it.
    QTemporaryDir elsewhere;
    const std::unique_ptr<ServerTable> table = tableWithOneServer(elsewhere.path());
    SmallDisk disk;
    QVERIFY(disk.isValid());
    const QString target = disk.filePath(fileName);
    // Needed for the autostart row, whose file sits one folder down; it has to exist before the
    // disk is full.
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    // The same "(none)" is handed to fileBytes below, so one comparison covers both the kept file
    // and the one that must not appear.
    const QByteArray old = hasOldFile ? QByteArray("what was there before\n") : QByteArray("(none)");
    if (hasOldFile) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), old.size());
    }
    // Leads SetAutostart to the small disk; set again for each row, since every row has a disk of
    // its own.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(disk.path()));
    QVERIFY(disk.fill());

    const QString message = attempt(writer, target, *table);

    QCOMPARE(fileBytes(target, "(none)"), old);
    QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files),
             hasOldFile ? QStringList{QFileInfo(target).fileName()} : QStringList());   // no temporary left
    // With said false the message is not looked at; the file checks above still apply.
    if (said)
        QVERIFY2(message.contains(disk.reason()), qPrintable(disk.reason() + " not in: " + message));
}

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
