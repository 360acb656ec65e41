/*
 * Presses the look-up button of the server page in a real MainWindow and checks what the user is
 * asked, what lands in the table and what reaches the file. A test calls startWith to write
 * tabip.dbf and open the window on it, then clicks and compares three things: the boxes recorded
 * in m_boxes, the table's value and state, and the bytes on disk. An accepted address changes the
 * table only; the file changes with the Post that follows. main tries for a private network first
 * and keeps the result in g_isolated, on which the rows with .test names depend.
 */
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/echo/ping.h"
#include "monitor/shell/addresslookup.h"
#include "monitor/shell/mainwindow.h"
#include "monitor/shell/messageboxes.h"
#include "monitor/shell/serverpage.h"
#include "tests/privatenetwork.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/servertables.h"
#include "tests/support/testfolder.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "monitor/settings/walksettings.h"

// The names of the look-ups come from the hosts file of a namespace of our own (see main):
// six.test has an IPv6 address only, dual.test both.
static bool g_isolated = false;

namespace {

// Also notes whether the hourglass was still up when a box came.
struct CursorBoxes : ScriptedBoxes
{
    // One entry per box, in the order they came, so comparing with a list of one false checks the
    // number of boxes and the cursor together.
    QList<bool> hourglass;

    void plain(QWidget *parent, const QString &text) override
    {
        // Noted before the base class is called, so it is the cursor at the moment the box was
        // asked for.
        hourglass << (QApplication::overrideCursor() != nullptr);
        ScriptedBoxes::plain(parent, text);
    }
    bool yesNo(QWidget *parent, const QString &caption, const QString &text) override
    {
        hourglass << (QApplication::overrideCursor() != nullptr);
        return ScriptedBoxes::yesNo(parent, caption, text);
    }
};

}   // namespace

// Qt runs init and cleanup around each data row, not just around each slot, so rows share no
// folder, table or window.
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
    void cursorMovedAwayDropsTheAnswer_data();
    void cursorMovedAwayDropsTheAnswer();
    void questionDoesNotHoldAWait_data();
    void questionDoesNotHoldAWait();

private:
    void startWith(const QString &ip, const QString &secondIp = QString());
    QByteArray fileBytes() const;

    // The window is built on the table and the table's file lies in the folder, so they are
    // declared in that order and destroyed in reverse. m_boxes would go before all three, which is
    // why cleanup has to drop the window and the table first.
    std::unique_ptr<TestFolder> m_dir;
    std::unique_ptr<ServerTable> m_table;
    std::unique_ptr<MainWindow> m_window;
    CursorBoxes m_boxes;
};

void TestAddressLookup::init()
{
    // The new folder is made before the assignment destroys the previous one. That is harmless for
    // XDG_CONFIG_HOME, because the destructor only deletes files and leaves the variable at the
    // new folder.
    m_dir = std::make_unique<TestFolder>();
    // Clears the texts, answers and cursor notes of the row before. The object keeps its address,
    // which is what gets installed.
    m_boxes = CursorBoxes();
    MessageBoxes::install(&m_boxes);
}

void TestAddressLookup::cleanup()
{
    // The window goes before the table it refers to, and the boxes are uninstalled last, so a
    // message raised while closing would still be scripted and not wait for a user.
    m_window.reset();
    m_table.reset();
    MessageBoxes::install(nullptr);
}

// One saved record holding ip (and a second one after it when secondIp is given), the first
// shown on the server page.
void TestAddressLookup::startWith(const QString &ip, const QString &secondIp)
{
    const QString data = m_dir->filePath(QStringLiteral("DATA"));
    QVERIFY(QDir().mkpath(data));
    {
        // A table of its own writes the records and is gone at the end of this block, before the
        // window's table comes to the same file.
        ServerTable table{CheckTable::layout()};
        openServerTable(table, data);
        table.insert();
        table.setValue(QStringLiteral("IP"), ip);
        table.setValue(QStringLiteral("STAV"), QStringLiteral("Y"));
        table.post();
        if (!secondIp.isEmpty()) {
            table.insert();
            table.setValue(QStringLiteral("IP"), secondIp);
            table.setValue(QStringLiteral("STAV"), QStringLiteral("Y"));
            table.post();
        }
    }
    // This table gets no folder here; the window is told the data folder before FormCreate. The
    // checks below make sure that it is then open in Browse with the first record on the page,
    // which the tests take for granted.
    m_table = std::make_unique<ServerTable>(CheckTable::layout());
    m_window = std::make_unique<MainWindow>(*m_table);
    m_window->setDataFolder(data);
    m_window->FormCreate();
    m_window->show();
    QCOMPARE(m_table->state(), ServerTable::State::Browse);
    QCOMPARE(m_window->serverPage()->addressEdit->text(), ip);
}

QByteArray TestAddressLookup::fileBytes() const
{
    // Opened anew for each call, so the result is what has been written to disk and not what the
    // table holds in memory. It is empty when the file cannot be opened.
    QFile file(m_dir->filePath(QStringLiteral("DATA/tabip.dbf")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestAddressLookup::button()
{
    startWith(QStringLiteral("127.0.0.1"));
    QToolButton *ip = m_window->serverPage()->lookupButton;
    QCOMPARE(ip->text(), QStringLiteral("IP"));
    QVERIFY(ip->font().bold());
    QVERIFY(ip->isVisible());
    // Nothing is clicked here: these are the values the look-up's Ping has as soon as the window
    // is built.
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
    // True where the text is numeric: the question must then be there when the click returns.
    // Names are given up to ten seconds.
    QTest::addColumn<bool>("atOnce");
    QTest::addColumn<QString>("found");   // empty: the look-up fails
    QTest::addColumn<bool>("ipv6");   // the setting of the page Rozšírené

    QTest::newRow("host name, Yes") << QStringLiteral("localhost") << true << false << QStringLiteral("127.0.0.1")
                                    << false;
    QTest::newRow("host name, No") << QStringLiteral("localhost") << false << false << QStringLiteral("127.0.0.1")
                                   << false;
    // In the short form the last number fills the remaining bytes, so 10.1 stands for 10.0.0.1. It
    // is the full form that is offered and stored.
    QTest::newRow("short numeric, Yes") << QStringLiteral("10.1") << true << true << QStringLiteral("10.0.0.1")
                                        << false;
    QTest::newRow("dotted, No") << QStringLiteral("127.0.0.1") << false << true << QStringLiteral("127.0.0.1") << false;
    // Under .invalid and not a valid host name, so it fails before any resolver is asked.
    QTest::newRow("unresolvable") << QStringLiteral("nie je server.invalid") << true << false << QString() << false;
    // IPv6 only when the page says so.
    QTest::newRow("IPv6 only, off") << QStringLiteral("six.test") << true << false << QString() << false;
    QTest::newRow("IPv6 only, on") << QStringLiteral("six.test") << true << false << QStringLiteral("2001:db8:6::2")
                                   << true;
    QTest::newRow("both, off") << QStringLiteral("dual.test") << true << false << QStringLiteral("192.0.2.2") << false;
    QTest::newRow("both, on: the system's first")
        << QStringLiteral("dual.test") << true << false << QStringLiteral("2001:db8:6::2") << true;
    // The answer is the address in its usual lower-case spelling, not the text as typed.
    QTest::newRow("IPv6 literal, on") << QStringLiteral("2001:DB8:6::2") << false << true
                                      << QStringLiteral("2001:db8:6::2") << true;
}

void TestAddressLookup::answers()
{
    QFETCH(QString, ip);
    QFETCH(bool, yes);
    QFETCH(bool, atOnce);
    QFETCH(QString, found);
    QFETCH(bool, ipv6);
    // Comes before startWith, so a skipped row opens no window.
    if (ip.endsWith(QLatin1String(".test")) && !g_isolated)
        QSKIP("no namespace of our own here: the names of the test are nobody's");
    startWith(ip);
    // Written when the window is already up, so the look-up has to go by the setting as it is at
    // the press, not as it was at the start.
    writeIpv6Setting(ipv6);
    const QByteArray before = fileBytes();
    m_boxes.answer = yes;

    QTest::mouseClick(m_window->serverPage()->lookupButton, Qt::LeftButton);
    QVERIFY(!QApplication::overrideCursor());
    if (atOnce)
        QCOMPARE(m_boxes.shown.size(), 1);
    else
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.shown.size(), 1, 10000);

    // A plain message is recorded as its text alone, a question as caption, bar and text. The
    // comparison therefore also tells which kind of box came.
    const QString expected = found.isEmpty()
        ? QStringLiteral("DNS -Došlo k chybe pri zisťovaní IP adresy")
        : QStringLiteral("Sentinex|IP Adresa je \"%1\". Má sa touto adresou nahradiť pôvodná adresa?").arg(found);
    QCOMPARE(m_boxes.shown.first(), expected);
    QCOMPARE(m_boxes.hourglass, QList<bool>{false});

    const bool replaced = !found.isEmpty() && yes;
    QCOMPARE(m_table->value(QStringLiteral("IP")), replaced ? found : ip);
    QCOMPARE(m_window->serverPage()->addressEdit->text(), replaced ? found : ip);
    QCOMPARE(m_table->state(), replaced ? ServerTable::State::Edit : ServerTable::State::Browse);
    QCOMPARE(fileBytes(), before);   // not saved

    if (replaced) {
        QVERIFY(m_window->serverPage()->pressNavigator(ServerPage::NavigateButton::Post));
        QVERIFY(fileBytes().contains(found.toLatin1()));
        // The blank is the padding behind a value in its fixed-width field, so only the whole old
        // text at the end of a value counts as a leftover.
        QVERIFY(!fileBytes().contains(ip.toLatin1() + ' '));
    }
    // Lets events run on, so that a second box arriving late would be counted.
    QTest::qWait(50);
    QCOMPARE(m_boxes.shown.size(), 1);
}

void TestAddressLookup::emptyFieldDoesNothing()
{
    startWith(QStringLiteral("127.0.0.1"));
    m_table->edit();
    m_table->setValue(QStringLiteral("IP"), QString());
    QTest::mouseClick(m_window->serverPage()->lookupButton, Qt::LeftButton);
    QVERIFY(!m_window->addressLookup().Ping().lookupPending());
    QTest::qWait(50);
    QVERIFY(m_boxes.shown.isEmpty());
    QVERIFY(!QApplication::overrideCursor());
}

// The second press drops the first look-up: one question, about the second name.
void TestAddressLookup::onlyTheLastLookupIsAnswered()
{
    // This name fails with the DNS message while localhost leads to a question, so the text shown
    // tells which of the two look-ups was answered.
    startWith(QStringLiteral("nie je server.invalid"));
    m_boxes.answer = false;
    QTest::mouseClick(m_window->serverPage()->lookupButton, Qt::LeftButton);
    m_table->edit();
    m_table->setValue(QStringLiteral("IP"), QStringLiteral("localhost"));
    QTest::mouseClick(m_window->serverPage()->lookupButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.shown.size(), 1, 10000);
    QTest::qWait(200);
    QCOMPARE(m_boxes.shown,
             QStringList{
                 QStringLiteral("Sentinex|IP Adresa je \"127.0.0.1\". Má sa touto adresou nahradiť pôvodná adresa?")});
}

// The walk moves the shared cursor while the look-up runs or while the question is open;
// the address found for the first record must not land in the second.
void TestAddressLookup::cursorMovedAwayDropsTheAnswer_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("duringLookup");   // else while the question is open

    // Only a name can be used here: a numeric text is answered within the click and leaves no time
    // to move the cursor.
    QTest::newRow("during the look-up") << QStringLiteral("localhost") << true;
    QTest::newRow("question open, name") << QStringLiteral("localhost") << false;
    QTest::newRow("question open, numeric") << QStringLiteral("10.1") << false;
}

void TestAddressLookup::cursorMovedAwayDropsTheAnswer()
{
    QFETCH(QString, ip);
    QFETCH(bool, duringLookup);
    const QString second = QStringLiteral("10.9.9.9");
    startWith(ip, second);
    const QByteArray before = fileBytes();
    const int clicked = m_table->currentRecord();
    // The question stays open until answerPending, which leaves room to move the cursor between
    // question and answer.
    m_boxes.answerLater = true;

    QTest::mouseClick(m_window->serverPage()->lookupButton, Qt::LeftButton);
    if (duringLookup) {
        QVERIFY(m_window->addressLookup().Ping().lookupPending());
        m_table->next();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->addressLookup().Ping().lookupPending(), 10000);
        QCOMPARE(m_boxes.pendingCount(), 0);   // no question about a record no longer current
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.pendingCount(), 1, 10000);
        m_table->next();
        m_boxes.answerPending(true);
    }
    // Makes sure the cursor did move; without that the checks below would prove nothing.
    QVERIFY(m_table->currentRecord() != clicked);
    QCOMPARE(m_table->value(QStringLiteral("IP")), second);
    QCOMPARE(m_window->serverPage()->addressEdit->text(), second);
    QCOMPARE(m_table->state(), ServerTable::State::Browse);
    m_table->first();   // the walk's next move: nothing to save
    QCOMPARE(m_table->value(QStringLiteral("IP")), ip);
    QCOMPARE(fileBytes(), before);
    // Both ways end with this notice: in place of the question when the cursor moved early, after
    // the question when it moved late.
    QCOMPARE(m_boxes.shown.last(), AddressLookup::recordChangedMessage());
}

// The look-up's answer comes inside the walk's echo wait. Its question must open without a
// loop of its own, so that the wait still ends on time; the answer is taken when given.
void TestAddressLookup::questionDoesNotHoldAWait_data()
{
    QTest::addColumn<bool>("moveBeforeYes");
    QTest::newRow("same record") << false;
    QTest::newRow("cursor moved") << true;
}

void TestAddressLookup::questionDoesNotHoldAWait()
{
    QFETCH(bool, moveBeforeYes);
    // Scripted boxes open no window and so could not hold up an event loop; only the real ones can
    // show this.
    MessageBoxes::install(nullptr);   // the real boxes
    startWith(QStringLiteral("10.1"), QStringLiteral("10.9.9.9"));
    const QByteArray before = fileBytes();

    // Filters by visibility because a closed box may remain a child of the window for a while.
    const auto openBoxes = [this] {
        QList<QMessageBox *> open;
        for (QMessageBox *box : m_window->findChildren<QMessageBox *>())
            if (box->isVisible())
                open << box;
        return open;
    };
    // Should a box hold the wait after all, close it so that the test fails instead of hanging.
    QTimer rescue;   // goes with this test
    rescue.setSingleShot(true);
    connect(&rescue, &QTimer::timeout, this, [&] {
        for (QMessageBox *box : openBoxes())
            box->reject();
    });
    // Twice the limit checked below: a box with a loop of its own would be closed after about 4000
    // ms, and the wait would then be measured well above 2000.
    rescue.start(4000);
    // Fires once wait is running, so the click and its question happen inside that loop.
    QTimer::singleShot(20, this, [this] { m_window->serverPage()->lookupButton->click(); });

    QEventLoop wait;   // 200 ms of events, as a walk's wait gives them
    QTimer::singleShot(200, &wait, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    wait.exec();
    const qint64 took = clock.elapsed();
    QVERIFY2(took < 2000, qPrintable(QStringLiteral("the wait took %1 ms").arg(took)));

    QList<QMessageBox *> open = openBoxes();
    QCOMPARE(open.size(), 1);
    QMessageBox *question = open.first();
    QCOMPARE(question->text(), AddressLookup::question(QStringLiteral("10.0.0.1")));
    QCOMPARE(question->windowTitle(), QStringLiteral("Sentinex"));
    QCOMPARE(question->windowModality(), Qt::WindowModal);
    QCOMPARE(m_table->value(QStringLiteral("IP")), QStringLiteral("10.1"));   // nothing before the answer

    if (moveBeforeYes)
        m_table->next();
    QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
    if (moveBeforeYes) {
        // The notice opens only after the question has been answered, so it is waited for, not
        // expected at once.
        QTRY_COMPARE(openBoxes().size(), 1);
        QMessageBox *notice = openBoxes().first();
        QCOMPARE(notice->text(), AddressLookup::recordChangedMessage());
        QTest::mouseClick(notice->button(QMessageBox::Ok), Qt::LeftButton);
        QCOMPARE(m_table->value(QStringLiteral("IP")), QStringLiteral("10.9.9.9"));
        QCOMPARE(m_table->state(), ServerTable::State::Browse);
        m_table->first();
        QCOMPARE(m_table->value(QStringLiteral("IP")), QStringLiteral("10.1"));
    } else {
        QCOMPARE(m_table->value(QStringLiteral("IP")), QStringLiteral("10.0.0.1"));
        QCOMPARE(m_table->state(), ServerTable::State::Edit);
    }
    QTRY_VERIFY(openBoxes().isEmpty());
    QCOMPARE(fileBytes(), before);   // not saved
}

int main(int argc, char **argv)
{
    // Called before QApplication, which takes the options it knows out of argc and argv, so the
    // helper still gets the full command line.
    g_isolated = enterIpv6Network(argc, argv, "SENTINEX_ADDRESSLOOKUP_NETNS");
    QApplication app(argc, argv);
    TestAddressLookup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_addresslookup.moc"
