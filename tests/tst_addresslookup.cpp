#include "addresslookup.h"
#include "mainwindow.h"
#include "ping.h"
#include "scriptedboxes.h"
#include "serverpage.h"
#include "servertable.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Also notes whether the hourglass was still up when a box came.
struct CursorBoxes : ScriptedBoxes
{
    QList<bool> hourglass;

    void plain(QWidget *parent, const QString &text) override
    {
        hourglass << (QApplication::overrideCursor() != nullptr);
        ScriptedBoxes::plain(parent, text);
    }
    bool yesNo(QWidget *parent, const QString &caption, const QString &text) override
    {
        hourglass << (QApplication::overrideCursor() != nullptr);
        return ScriptedBoxes::yesNo(parent, caption, text);
    }
};

} // namespace

class TestAddressLookup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void button();
    void answers_data();
    void answers();
    void emptyFieldDoesNothing();
    void onlyTheLastLookupIsAnswered();

private:
    void startWith(const QString &ip);
    QByteArray fileBytes() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ServerTable> m_table;
    std::unique_ptr<MainWindow> m_window;
    CursorBoxes m_boxes;
};

void TestAddressLookup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toUtf8());
    m_boxes = CursorBoxes();
    MessageBoxes::install(&m_boxes);
}

void TestAddressLookup::cleanup()
{
    m_window.reset();
    m_table.reset();
    MessageBoxes::install(nullptr);
}

// One saved record holding ip, shown on the server page.
void TestAddressLookup::startWith(const QString &ip)
{
    const QString data = m_dir->filePath(QStringLiteral("DATA"));
    QVERIFY(QDir().mkpath(data));
    {
        ServerTable table;
        table.setFolder(data);
        table.setFileName(QStringLiteral("tabip.dbf"));
        table.open();
        table.insert();
        table.setValue(QStringLiteral("IP"), ip);
        table.setValue(QStringLiteral("STAV"), QStringLiteral("Y"));
        table.post();
    }
    m_table = std::make_unique<ServerTable>();
    m_window = std::make_unique<MainWindow>(*m_table);
    m_window->setDataFolder(data);
    m_window->FormCreate();
    m_window->show();
    QCOMPARE(m_table->state(), ServerTable::State::Browse);
    QCOMPARE(m_window->serverPage()->DBEdit5->text(), ip);
}

QByteArray TestAddressLookup::fileBytes() const
{
    QFile file(m_dir->filePath(QStringLiteral("DATA/tabip.dbf")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestAddressLookup::button()
{
    startWith(QStringLiteral("127.0.0.1"));
    QToolButton *ip = m_window->serverPage()->SpeedButton2;
    QCOMPARE(ip->text(), QStringLiteral("IP"));
    QVERIFY(ip->font().bold());
    QVERIFY(ip->isVisible());
    Ping &ping = m_window->addressLookup().Ping();
    QCOMPARE(ping.Size(), 56);
    QCOMPARE(ping.Timeout(), 4000);
    QCOMPARE(ping.TTL(), 64);
    QCOMPARE(ping.Flags(), 0);
}

void TestAddressLookup::answers_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("atOnce");
    QTest::addColumn<QString>("found"); // empty: the look-up fails

    QTest::newRow("host name, Yes") << QStringLiteral("localhost") << true << false << QStringLiteral("127.0.0.1");
    QTest::newRow("host name, No") << QStringLiteral("localhost") << false << false << QStringLiteral("127.0.0.1");
    QTest::newRow("short numeric, Yes") << QStringLiteral("10.1") << true << true << QStringLiteral("10.0.0.1");
    QTest::newRow("dotted, No") << QStringLiteral("127.0.0.1") << false << true << QStringLiteral("127.0.0.1");
    // Under .invalid and not a valid host name, so it fails before any resolver is asked.
    QTest::newRow("unresolvable") << QStringLiteral("nie je server.invalid") << true << false << QString();
}

void TestAddressLookup::answers()
{
    QFETCH(QString, ip);
    QFETCH(bool, yes);
    QFETCH(bool, atOnce);
    QFETCH(QString, found);
    startWith(ip);
    const QByteArray before = fileBytes();
    m_boxes.answer = yes;

    QTest::mouseClick(m_window->serverPage()->SpeedButton2, Qt::LeftButton);
    QVERIFY(!QApplication::overrideCursor());
    if (atOnce)
        QCOMPARE(m_boxes.shown.size(), 1);
    else
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.shown.size(), 1, 10000);

    const QString expected = found.isEmpty()
        ? QStringLiteral("DNS -Došlo k chybe pri zisťovaní IP adresy")
        : QStringLiteral("Sentinex|IP Adresa je \"%1\". Má sa touto adresou nahradiť pôvodná adresa?").arg(found);
    QCOMPARE(m_boxes.shown.first(), expected);
    QCOMPARE(m_boxes.hourglass, QList<bool>{false});

    const bool replaced = !found.isEmpty() && yes;
    QCOMPARE(m_table->value(QStringLiteral("IP")), replaced ? found : ip);
    QCOMPARE(m_window->serverPage()->DBEdit5->text(), replaced ? found : ip);
    QCOMPARE(m_table->state(), replaced ? ServerTable::State::Edit : ServerTable::State::Browse);
    QCOMPARE(fileBytes(), before); // not saved

    if (replaced) {
        QVERIFY(m_window->serverPage()->pressNavigator(ServerPage::NavigateButton::Post));
        QVERIFY(fileBytes().contains(found.toLatin1()));
        QVERIFY(!fileBytes().contains(ip.toLatin1() + ' '));
    }
    QTest::qWait(50);
    QCOMPARE(m_boxes.shown.size(), 1);
}

void TestAddressLookup::emptyFieldDoesNothing()
{
    startWith(QStringLiteral("127.0.0.1"));
    m_table->edit();
    m_table->setValue(QStringLiteral("IP"), QString());
    QTest::mouseClick(m_window->serverPage()->SpeedButton2, Qt::LeftButton);
    QVERIFY(!m_window->addressLookup().Ping().lookupPending());
    QTest::qWait(50);
    QVERIFY(m_boxes.shown.isEmpty());
    QVERIFY(!QApplication::overrideCursor());
}

// The second press drops the first look-up: one question, about the second name.
void TestAddressLookup::onlyTheLastLookupIsAnswered()
{
    startWith(QStringLiteral("nie je server.invalid"));
    m_boxes.answer = false;
    QTest::mouseClick(m_window->serverPage()->SpeedButton2, Qt::LeftButton);
    m_table->edit();
    m_table->setValue(QStringLiteral("IP"), QStringLiteral("localhost"));
    QTest::mouseClick(m_window->serverPage()->SpeedButton2, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.shown.size(), 1, 10000);
    QTest::qWait(200);
    QCOMPARE(m_boxes.shown, QStringList{QStringLiteral(
                                "Sentinex|IP Adresa je \"127.0.0.1\". Má sa touto adresou nahradiť pôvodná adresa?")});
}

QTEST_MAIN(TestAddressLookup)
#include "tst_addresslookup.moc"
