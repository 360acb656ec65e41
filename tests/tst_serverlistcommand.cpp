#include "serverlistcommand.h"
#include "servertable.h"
#include "singleinstance.h"

#include <QtTest>

#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

namespace {

const QByteArray Header = "IP,STAV,HTTP,FTP,FTPNAME,FTPPASS,SMTP,POP,POPNAME,POPPASS\r\n";

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestServerListCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void otherArgumentsAreNotOurs();
    void wrongArguments_data();
    void wrongArguments();
    void exportThenImport();
    void importRefusedWhileAMonitorRuns();

private:
    struct Result
    {
        std::optional<int> code;
        QString out, err;
    };
    Result run(const QStringList &arguments);

    QTemporaryDir m_runtime;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestServerListCommand::initTestCase()
{
    // The lock of the running monitor is looked for here, never in the user's own folder.
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void TestServerListCommand::init() { m_dir = std::make_unique<QTemporaryDir>(); }

TestServerListCommand::Result TestServerListCommand::run(const QStringList &arguments)
{
    Result result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.code = ServerListCommand::run(QStringList{"sentinex"} + arguments, m_dir->filePath("DATA"), out, err);
    return result;
}

void TestServerListCommand::otherArgumentsAreNotOurs()
{
    QVERIFY(!run({}).code);
    QVERIFY(!run({"--with-passwords"}).code);
    QVERIFY(!QFile::exists(m_dir->filePath("DATA")));
}

void TestServerListCommand::wrongArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no file") << QStringList{"--export-servers"};
    QTest::newRow("option for a file") << QStringList{"--import-servers", "--with-passwords"};
    QTest::newRow("both") << QStringList{"--export-servers", "a.csv", "--import-servers", "b.csv"};
    QTest::newRow("passwords on import") << QStringList{"--import-servers", "a.csv", "--with-passwords"};
    QTest::newRow("unknown") << QStringList{"--export-servers", "a.csv", "--everything"};
}

void TestServerListCommand::wrongArguments()
{
    QFETCH(QStringList, arguments);
    const Result result = run(arguments);
    QCOMPARE(result.code, 2);
    QVERIFY(!result.err.isEmpty());
    QVERIFY(!QFile::exists(m_dir->filePath("DATA")));
}

void TestServerListCommand::exportThenImport()
{
    const QString csv = m_dir->filePath("in.csv");
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Header + "10.0.0.1,Y,N,Y,,,N,Y,posta,heslo\r\nhost.example.sk,Y,Y,N,,,N,N,,\r\n");
    file.close();

    const Result missing = run({"--export-servers", m_dir->filePath("out.csv")});
    QCOMPARE(missing.code, 1);   // no table yet: none is made by an export

    const Result imported = run({"--import-servers", csv});
    QCOMPARE(imported.code, 0);
    QVERIFY2(imported.out.contains("2"), qPrintable(imported.out));

    const QString plain = m_dir->filePath("plain.csv");
    QCOMPARE(run({"--export-servers", plain}).code, 0);
    QCOMPARE(readAll(plain), Header + "10.0.0.1,Y,N,Y,anonymous,,N,Y,posta,\r\nhost.example.sk,Y,Y,N,,,N,N,,\r\n");
    const QString secret = m_dir->filePath("secret.csv");
    QCOMPARE(run({"--export-servers", secret, "--with-passwords"}).code, 0);
    QVERIFY(readAll(secret).contains(",posta,heslo\r\n"));
    QCOMPARE(QFile::permissions(secret) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);

    // Without passwords the POP3 row goes back in nowhere: line 2 lacks one, and nothing is added.
    const QByteArray table = readAll(m_dir->filePath("DATA/tabip.dbf"));
    const Result refused = run({"--import-servers", plain});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.startsWith(QStringLiteral("Riadok 2: Heslo POP3 je povinná položka !!!")), qPrintable(refused.err));
    QCOMPARE(readAll(m_dir->filePath("DATA/tabip.dbf")), table);
}

void TestServerListCommand::importRefusedWhileAMonitorRuns()
{
    const QString csv = m_dir->filePath("in.csv");
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Header + "10.0.0.1,Y,N,N,,,N,N,,\r\n");
    file.close();
    {
        SingleInstance running;
        QVERIFY(running.claim());
        const Result refused = run({"--import-servers", csv});
        QCOMPARE(refused.code, 3);
        QVERIFY2(refused.err.contains(QStringLiteral("Monitor je spustený")), qPrintable(refused.err));
        QVERIFY(!QFile::exists(m_dir->filePath("DATA/tabip.dbf")));
    }
    QCOMPARE(run({"--import-servers", csv}).code, 0);
    ServerTable table;
    table.setFolder(m_dir->filePath("DATA"));
    table.setFileName("tabip.dbf");
    table.open();
    QCOMPARE(table.liveCount(), 1);
}

QTEST_GUILESS_MAIN(TestServerListCommand)
#include "tst_serverlistcommand.moc"
