/*
 * Drives a MainWindow and its ServerTable in a folder of the test's own and checks what the user
 * meets at start-up, on the tabs, during a walk and at closing. A test normally makes the table,
 * gives it to the window, names the data folder, calls FormCreate and then show; the folder has to
 * be set first because FormCreate opens the table in it. Settings written with WriteSetting before
 * that are the ones the pages show later. Texts of message boxes land in m_boxes, so a test can
 * compare what was said, and in which order, without a box waiting for a click.
 */
#include "common/autostart.h"
#include "common/programerror.h"
#include "common/settingsstore.h"
#include "monitor/alerts/alertgate.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/engine/monitor.h"
#include "monitor/shell/advancedpage.h"
#include "monitor/shell/mainwindow.h"
#include "monitor/shell/messageboxes.h"
#include "monitor/shell/reportbox.h"
#include "monitor/shell/serveroptionsdialog.h"
#include "monitor/shell/serverpage.h"
#include "monitor/shell/settingspage.h"
#include "tests/scriptedchecks.h"
#include "tests/support/filebytes.h"
#include "tests/support/killedafter.h"
#include "tests/support/realboxes.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/serverrecords.h"
#include "tests/support/servertables.h"
#include "tests/support/testfolder.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

// QTest runs the private slots one by one, calls init and cleanup around each test and each data
// row, and takes a slot ending in _data as the source of rows for its namesake. A new test has to
// be declared among the slots to run.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsWithCaptionPagesAndTable();
    void startReadsTheSettingsFileOnce();
    void startupErrorLeavesTableClosed_data();
    void startupErrorLeavesTableClosed();
    void recordCountNoticeAtStart_data();
    void recordCountNoticeAtStart();
    void laterPagesAreMadeWhenFirstShown();
    void laterPageWidensTheWindowItNeeds();
    void reportLinesWaitForTheirPage();
    void autostartEntriesWithoutThePage();
    void tabLeavesLaterPagesForTheCloseButton_data();
    void tabLeavesLaterPagesForTheCloseButton();
    void startWalksTheTableIntoReportBox_data();
    void startWalksTheTableIntoReportBox();
    void walkUsesStoredCredentials();
    void reportBoxShowsLinesAsWritten();
    void applicationErrorNamesTheError();
    void realBoxesKeepTheirCaptionAndDefault_data();
    void realBoxesKeepTheirCaptionAndDefault();
    void closingAsksEveryTime_data();
    void closingAsksEveryTime();
    void toolsMenuOpensTheRowsTlsDialog();

private:
    // The member order is needed: the table is constructed before the window that is given it, and
    // destroyed after it.
    struct StartedWindow
    {
        ServerTable table{CheckTable::layout()};
        MainWindow window{table};
    };
    // Started with its data in the test's folder and shown; null when it never showed.
    std::unique_ptr<StartedWindow> startedWindow();

    // Replaced by init, so files left by one test or data row are not found by the next.
    std::unique_ptr<TestFolder> m_dir;
    // MessageBoxes is given this object's address, so it is a member and not a local of some test.
    // A test reads the texts from shown, oldest first, and sets answer before the step that asks a
    // question.
    ScriptedBoxes m_boxes;
};

void TestMainWindow::init()
{
    m_dir = std::make_unique<TestFolder>();
    // A fresh object drops the texts and the answer of the test before. Without it a comparison
    // such as shown.size() with 1 would count older boxes too.
    m_boxes = ScriptedBoxes();
    MessageBoxes::install(&m_boxes);
}

void TestMainWindow::cleanup()
{
    MessageBoxes::install(nullptr);
}

std::unique_ptr<TestMainWindow::StartedWindow> TestMainWindow::startedWindow()
{
    // A window can be neither copied nor moved, so the pair is made on the heap and the caller
    // gets the pointer.
    auto started = std::make_unique<StartedWindow>();
    started->window.setDataFolder(m_dir->filePath(QStringLiteral("app/DATA")));
    started->window.FormCreate();
    started->window.show();
    // Callers check for null before they use the result. If the window is not exposed within
    // QTest's default wait, started is destroyed on return and takes the window and the table with
    // it.
    return QTest::qWaitForWindowExposed(&started->window) ? std::move(started) : nullptr;
}

void TestMainWindow::startsWithCaptionPagesAndTable()
{
    ServerTable table{CheckTable::layout()};
    MainWindow window(table);
    // Nothing in the test makes app/DATA, so the file size compared below also shows that
    // FormCreate made the folder and a table in it.
    window.setDataFolder(m_dir->filePath(QStringLiteral("app/DATA")));
    window.FormCreate();
    window.show();

    // The blank at the front belongs to the window's title; the caption expected of the message
    // boxes in realBoxesKeepTheirCaptionAndDefault_data has none.
    QCOMPARE(window.windowTitle(), QStringLiteral(" Sentinex ver.1.20"));
    auto *pages = window.findChild<QTabWidget *>();
    QVERIFY(pages);
    QCOMPARE(pages->tabText(0), QStringLiteral("IP adresy"));
    QCOMPARE(pages->tabText(1), QStringLiteral("Nastavenia"));
    QCOMPARE(pages->tabText(2), QStringLiteral("Rozšírené"));
    QCOMPARE(pages->count(), 3);
    QVERIFY(window.size().width() >= window.minimumSizeHint().width());
    QVERIFY(table.isOpen());
    QCOMPARE(QFileInfo(m_dir->filePath(QStringLiteral("app/DATA/tabip.dbf"))).size(), 354);
    QVERIFY(m_boxes.shown.isEmpty());
    QVERIFY(window.serverPage()->navigatorButton(ServerPage::NavigateButton::Insert)->isEnabled());
}

// Both pages show what the store holds, read from the file once for all of start-up.
void TestMainWindow::startReadsTheSettingsFileOnce()
{
    WriteSetting(QStringLiteral("smtp.example.test"), "Sets", "SMTP");
    WriteSetting("45", "Sets", "Interval");
    WriteSetting("9", "Sets", "KeepDays");
    ServerTable table{CheckTable::layout()};
    MainWindow window(table);
    window.setDataFolder(m_dir->filePath(QStringLiteral("app/DATA")));
    // The counter is static and runs on through the whole program, so the difference is compared
    // and not the count. It is read after the settings are written and the window is constructed,
    // which leaves FormCreate as the one step measured.
    const quint64 before = SettingsStore::fileReadings();
    window.FormCreate();

    QCOMPARE(SettingsStore::fileReadings() - before, quint64(1));
    // FormCreate leaves these two pages unmade; settingsPage() and advancedPage() make them on
    // request, without a tab being clicked.
    QCOMPARE(window.settingsPage()->mailAccountEdit->text(), QStringLiteral("smtp.example.test"));
    QCOMPARE(window.settingsPage()->intervalSpin->value(), 45);
    QCOMPARE(window.advancedPage()->KeepSpin->value(), 9);
    QVERIFY(table.isOpen());
}

void TestMainWindow::startupErrorLeavesTableClosed_data()
{
    QTest::addColumn<QByteArray>("tableBytes");   // empty: DATA is a file, so no folder can be made
    QTest::addColumn<QString>("message");
    QTest::newRow("data folder blocked") << QByteArray() << QStringLiteral("Zložku ");
    // The message column is empty here because the wording is not pinned for this row; the test
    // then asks just for an error box with some text in it.
    QTest::newRow("not a table") << QByteArray("hello") << QString();
}

void TestMainWindow::startupErrorLeavesTableClosed()
{
    QFETCH(QByteArray, tableBytes);
    QFETCH(QString, message);
    const QString app = m_dir->filePath(QStringLiteral("app"));
    QDir().mkpath(app);
    // The path of the file that stands in the way: DATA itself, holding "x", in the row without
    // bytes, or tabip.dbf inside a proper DATA folder, holding "hello", in the other.
    QString blocker = app + QStringLiteral("/DATA");
    if (!tableBytes.isEmpty()) {
        QDir().mkpath(blocker);
        blocker += QStringLiteral("/tabip.dbf");
    }
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(tableBytes.isEmpty() ? QByteArray("x") : tableBytes);
    file.close();

    ServerTable table{CheckTable::layout()};
    MainWindow window(table);
    window.setDataFolder(app + QStringLiteral("/DATA"));
    window.FormCreate();
    QCOMPARE(m_boxes.shown.size(), 1);
    QVERIFY(m_boxes.shown.first().startsWith(QStringLiteral("error: ") + message));
    // "error: " is 7 characters long, so a size above 10 demands a real text behind it, also in
    // the row whose message is empty.
    QVERIFY(m_boxes.shown.first().size() > 10);
    QVERIFY(!table.isOpen());

    // The window is shown all the same; its first showing reports the closed table.
    window.show();
    QVERIFY(window.isVisible());
    QCOMPARE(m_boxes.shown.last(), QStringLiteral("error: Cannot perform this operation on a closed dataset"));
    QVERIFY(!window.serverPage()->navigatorButton(ServerPage::NavigateButton::Insert)->isEnabled());
    // A failed start must not touch what it found: the file is read back and has to hold the same
    // bytes as before.
    QFile again(blocker);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), tableBytes.isEmpty() ? QByteArray("x") : tableBytes);
}

void TestMainWindow::recordCountNoticeAtStart_data()
{
    QTest::addColumn<bool>("headerBehind");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("killed after a save") << false << QStringList();
    QTest::newRow("killed between the record and the header")
        << true << QStringList{QStringLiteral("Invalid Record Count,\nRecordCount in Hdr : 0\nexpected : 1")};
}

// A monitor killed after a save leaves a table the next start opens without a word; only a
// header left one append behind is said, and the record is there either way.
void TestMainWindow::recordCountNoticeAtStart()
{
    QFETCH(bool, headerBehind);
    QFETCH(QStringList, boxes);
    const QString data = m_dir->filePath(QStringLiteral("DATA"));
    QVERIFY(QDir().mkpath(data));
    // The table is filled in a process that ends itself right after post(), so the table's
    // destructor does not run there. What the window opens later is what post() alone had put on
    // disk.
    QVERIFY(killedAfter([&data] {
        ServerTable table{CheckTable::layout()};
        openServerTable(table, data);
        table.insert();
        table.setValue(QStringLiteral("IP"), QStringLiteral("127.0.0.1"));
        table.post();
        killThisProcess();
    }));
    if (headerBehind) {
        QFile file(data + QStringLiteral("/tabip.dbf"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // In a .dbf header the record count is a little-endian number starting at byte 4. Clearing
        // its lowest byte turns the count 1 into 0 while the record stays in the file, which gives
        // the "Hdr : 0, expected : 1" of the notice.
        QVERIFY(file.seek(4));
        QVERIFY(file.putChar('\0'));
    }
    ServerTable table{CheckTable::layout()};
    MainWindow window(table);
    window.setDataFolder(data);
    window.FormCreate();
    QCOMPARE(m_boxes.shown, boxes);
    window.show();
    QCOMPARE(window.serverPage()->addressEdit->text(), QStringLiteral("127.0.0.1"));
}

// The window opens with the first page only; the others are made when shown, at the size the
// window has at this font, and they show what was loaded at start, not what the file says now.
void TestMainWindow::laterPagesAreMadeWhenFirstShown()
{
    WriteSetting(QStringLiteral("/srv/reporty"), "Sets", "Dir");
    WriteSetting("9", "Sets", "KeepDays");
    WriteSetting("2", "Sets", "AlertConfirm");
    const auto started = startedWindow();
    QVERIFY(started);
    MainWindow &window = started->window;
    QVERIFY(!window.findChild<SettingsPage *>());
    QVERIFY(!window.findChild<AdvancedPage *>());
    const QSize atStart = window.size();
    // These values differ from the ones loaded at start, so a page that read the file when it is
    // made would show 3 for KeepDays and not the 9 expected below.
    WriteSetting(QStringLiteral("/srv/ine"), "Sets", "Dir");   // another program edits the file
    WriteSetting("3", "Sets", "KeepDays");
    WriteSetting("5", "Sets", "AlertConfirm");

    auto *pages = window.findChild<QTabWidget *>();
    pages->setCurrentIndex(1);
    auto *settings = window.findChild<SettingsPage *>();
    QVERIFY(settings && settings->isVisible());
    QCOMPARE(settings->reportFolderEdit->text(), QStringLiteral("/srv/reporty"));
    QVERIFY(!window.findChild<AdvancedPage *>());
    pages->setCurrentIndex(2);
    auto *advanced = window.findChild<AdvancedPage *>();
    QVERIFY(advanced && advanced->isVisible());
    QCOMPARE(advanced->KeepSpin->value(), 9);
    QCOMPARE(advanced->ConfirmSpin->value(), 2);
    QCOMPARE(window.size(), atStart);
    // expandedTo takes the larger width and the larger height of two sizes, so the result equals
    // the page's size just when the page is big enough both ways. A page of 400x300 with a minimum
    // of 380x320 gives 400x320 and fails.
    for (QWidget *page : {pages->widget(1), pages->widget(2)})
        QVERIFY(page->size().expandedTo(page->minimumSizeHint()) == page->size());
    // The accessors must hand out the pages that the tabs made, not make a second pair.
    QCOMPARE(window.settingsPage(), settings);
    QCOMPARE(window.advancedPage(), advanced);
}

// At a face so wide that the page "Rozšírené" needs more than the window opened with, the
// window widens when the page is made, so that nothing on it is cut.
void TestMainWindow::laterPageWidensTheWindowItNeeds()
{
    QFont wide = QApplication::font("QCheckBox");
    // Absolute spacing adds 6 pixels per letter, so a caption of 40 letters grows by about 240
    // pixels, whatever font the machine has.
    wide.setLetterSpacing(QFont::AbsoluteSpacing, 6);   // the long captions are check boxes' there
    QApplication::setFont(wide, "QCheckBox");
    // The font is set for the whole application, so it is put back on the way out, also when a
    // QVERIFY returns early. As the guard is made before the window, it acts after the window is
    // gone.
    const auto restore = qScopeGuard([] { QApplication::setFont(QApplication::font(), "QCheckBox"); });
    const auto started = startedWindow();
    QVERIFY(started);
    MainWindow &window = started->window;
    auto *pages = window.findChild<QTabWidget *>();
    const int before = window.width();
    const int pagesBefore = pages->width();

    pages->setCurrentIndex(2);
    QWidget *page = pages->widget(2);
    QVERIFY(page->minimumSizeHint().width() > pagesBefore);   // the case this is about
    QVERIFY(window.width() > before);
    QVERIFY(page->size().expandedTo(page->minimumSizeHint()) == page->size());
}

// Lines reported before "Nastavenia" is first shown are in its report box, which shows the last.
void TestMainWindow::reportLinesWaitForTheirPage()
{
    const auto started = startedWindow();
    QVERIFY(started);
    MainWindow &window = started->window;
    // Forty lines are more than a box 108 pixels high can show. With a few lines the scroll bar's
    // maximum would be 0, and its end could not be told from its beginning.
    for (int i = 1; i <= 40; ++i)
        emit window.monitor().reportLine(QStringLiteral("Riadok %1").arg(i));
    QVERIFY(!window.findChild<SettingsPage *>());

    window.findChild<QTabWidget *>()->setCurrentIndex(1);
    // Lets the events posted by the change of page run, so that the box has its place and its
    // scroll range before they are compared.
    QCoreApplication::processEvents();
    ReportBox *box = window.settingsPage()->Rpt;
    // The report box exists before the page does and takes the lines meanwhile. Once made, the
    // page holds that same object as its child, so the earlier lines are in it.
    QCOMPARE(box, window.reportBox());
    QVERIFY(box->isVisible());
    QCOMPARE(box->parentWidget(), window.settingsPage());
    QCOMPARE(box->geometry(), QRect(3, 225, 345, 108));
    QVERIFY(box->toPlainText().endsWith(QStringLiteral("\nRiadok 40")));
    QScrollBar *bar = box->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    emit window.monitor().reportLine(QStringLiteral("Riadok 41"));
    QCOMPARE(bar->value(), bar->maximum());
}

// "Spúšťať pri štarte " and "Nespúšťať pri štarte " in "Nástroje" need no page made.
void TestMainWindow::autostartEntriesWithoutThePage()
{
    // The system-wide autostart folders are looked up through this variable. It points into the
    // test's folder, so an entry installed on the machine has no say in the outcome.
    m_dir->pointXdg("XDG_CONFIG_DIRS", QStringLiteral("xdg"));
    const auto started = startedWindow();
    QVERIFY(started);
    MainWindow &window = started->window;
    const QString entry = autostartEntryPath();
    // Checked before either action is triggered: with a path outside the test's folder they would
    // write and remove an entry of the user who runs the test.
    QVERIFY(entry.startsWith(m_dir->path()));
    QVERIFY(!QFile::exists(entry));

    window.findChild<QAction *>(QStringLiteral("startWithSessionAction"))->trigger();
    QVERIFY(QFile::exists(entry));
    QVERIFY(fileBytes(entry).contains("Exec="));
    window.findChild<QAction *>(QStringLiteral("stopStartingWithSessionAction"))->trigger();
    QVERIFY(!QFile::exists(entry));
    QVERIFY(!window.findChild<SettingsPage *>());
}

void TestMainWindow::tabLeavesLaterPagesForTheCloseButton_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("Nastavenia") << 1;
    QTest::newRow("Rozšírené") << 2;
}

// Tab goes through a page made later as through one made with the window: from the tabs into
// the page, and from its last control to "Zatvoriť formulár".
void TestMainWindow::tabLeavesLaterPagesForTheCloseButton()
{
    QFETCH(int, page);
    const auto started = startedWindow();
    QVERIFY(started);
    MainWindow &window = started->window;
    window.activateWindow();
    // Keyboard focus follows the active window, so the keys are sent after the window has become
    // active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *pages = window.findChild<QTabWidget *>();
    pages->setCurrentIndex(page);
    QWidget *last = page == 1 ? static_cast<QWidget *>(window.settingsPage()->saveButton)
                              : window.advancedPage()->SaveButton;
    last->setFocus();
    QTest::keyClick(last, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window.closeButton);
    // The first Tab goes from the close button round to the tabs, the second from there into the
    // page. isAncestorOf accepts whichever control of the page comes first, but not the page
    // itself.
    QTest::keyClick(window.closeButton, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(pages->widget(page)->isAncestorOf(QApplication::focusWidget()));
}

void TestMainWindow::startWalksTheTableIntoReportBox_data()
{
    QTest::addColumn<bool>("typed");   // the report folder typed on the page, or only stored
    QTest::newRow("typed on the page") << true;
    QTest::newRow("stored, the page never shown") << false;
}

void TestMainWindow::startWalksTheTableIntoReportBox()
{
    QFETCH(bool, typed);
    const QString reports = m_dir->filePath(QStringLiteral("reports"));
    // In the stored row the folder has to be in the file before FormCreate, which loads the
    // settings.
    if (!typed)
        WriteSetting(reports, "Sets", "Dir");
    WriteSetting("3", "Sets", "AlertConfirm");
    WriteSetting("1", "Sets", "AlertRecovery");
    ServerTable table{CheckTable::layout()};
    MainWindow window(table);
    window.setDataFolder(m_dir->filePath(QStringLiteral("DATA")));
    window.FormCreate();
    window.show();
    QVERIFY(window.serverPage()->pressNavigator(ServerPage::NavigateButton::Insert));
    QTest::keyClicks(window.serverPage()->addressEdit, QStringLiteral("127.0.0.1"));
    QVERIFY(window.serverPage()->pressNavigator(ServerPage::NavigateButton::Post));
    if (typed)
        window.settingsPage()->reportFolderEdit->setText(reports);
    QVERIFY(!window.startAction->isChecked() && !window.stopAction->isChecked());

    // The spy is connected before the start, so the end of a walk cannot slip by between the two.
    QSignalSpy ended(&window.monitor(), &Monitor::walkEnded);
    window.startAction->trigger();
    QVERIFY(window.startAction->isChecked());
    QVERIFY(!window.stopAction->isChecked());
    QVERIFY(ended.wait(15000));

    const QString rpt = window.reportBox()->toPlainText();
    QVERIFY2(rpt.contains(QStringLiteral("127.0.0.1")), qPrintable(rpt));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{1,2}:\\d\\d:\\d\\d")).match(window.windowTitle()).hasMatch());
    QDir day(reports);
    const QStringList days = day.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(days.size(), 1);
    QVERIFY(QFile::exists(day.filePath(days.first() + QStringLiteral("/127_0_0_1.TXT"))));

    window.stopAction->trigger();
    QVERIFY(!window.startAction->isChecked());
    QVERIFY(window.stopAction->isChecked());
    // The typed row made the page itself by calling settingsPage(). In the stored row it must
    // still be missing after a whole walk, so the walk does not need it.
    QCOMPARE(window.findChild<SettingsPage *>() != nullptr, typed);
    // "Rozšírené" never shown: the walk went by the policy as stored.
    QVERIFY(!window.findChild<AdvancedPage *>());
    QCOMPARE(window.alertGate().policy().settings().confirm, 3);
    QVERIFY(window.alertGate().policy().settings().recovery);
}

void TestMainWindow::reportBoxShowsLinesAsWritten()
{
    ServerTable table{CheckTable::layout()};
    MainWindow window(table);
    // Tags, an entity, runs of blanks and an empty line: a box that took its lines as HTML would
    // swallow the tags, turn the entity into a plain ampersand and merge the blanks.
    const QStringList lines{QStringLiteral("Adresa: '<b>x</b>'"), QStringLiteral("a &amp;  b   <br>c"), QString()};
    for (const QString &line : lines)
        emit window.monitor().reportLine(line);
    QCOMPARE(window.reportBox()->toPlainText(), lines.join(QLatin1Char('\n')));
}

void TestMainWindow::applicationErrorNamesTheError()
{
    QCOMPARE(MessageBoxes::applicationErrorText(ProgramError(QStringLiteral("Ping nefunguje"))),
             QStringLiteral("ProgramError: Ping nefunguje"));
    // In libstdc++ what() of this exception is its own class name, so the name stands once as the
    // type and once as the message.
    QCOMPARE(MessageBoxes::applicationErrorText(std::bad_alloc()), QStringLiteral("std::bad_alloc: std::bad_alloc"));
}

void TestMainWindow::realBoxesKeepTheirCaptionAndDefault_data()
{
    realBoxRows(QStringLiteral("Sentinex ver.1.20"), true);
}

// The monitor's own boxes: its application title, and Enter answers a question Yes.
void TestMainWindow::realBoxesKeepTheirCaptionAndDefault()
{
    MessageBoxes::install(nullptr);
    compareRealBox(realBoxShows(MessageBoxes::current()));
}

// The page fills FTP credentials into what it shows; the walk must try the stored, empty ones.
void TestMainWindow::walkUsesStoredCredentials()
{
    ScriptedChecks checks;

    const QString data = m_dir->filePath(QStringLiteral("DATA"));
    QVERIFY(QDir().mkpath(data));
    {
        // The block ends this table's life before the window's table opens the same file.
        ServerTable table{CheckTable::layout()};
        openServerTable(table, data);
        // Two records with the same address, FTP off in the first and on in the second, so exactly
        // one ftp call is expected from the walk.
        for (const char *ftp : {"N", "Y"}) {
            table.insert();
            table.setValue(QStringLiteral("IP"), QStringLiteral("127.0.0.1"));
            table.setValue(QStringLiteral("STAV"), QStringLiteral("Y"));
            table.setValue(QStringLiteral("FTP"), QString::fromLatin1(ftp));
            table.post();
        }
    }
    ServerTable table{CheckTable::layout()};
    MainWindow window(table);
    window.setDataFolder(data);
    window.FormCreate();
    window.show();
    window.settingsPage()->reportFolderEdit->setText(m_dir->filePath(QStringLiteral("reports")));
    window.monitor().walk().setServiceChecks(&checks);

    QSignalSpy ended(&window.monitor(), &Monitor::walkEnded);
    window.startAction->trigger();
    QVERIFY(ended.wait(15000));
    QCOMPARE(checks.calls.filter(QStringLiteral("ftp")), QStringList({"ftp 127.0.0.1 /"}));
    // Shows that the page did fill in a name of its own. Without this the check above would pass
    // just as well if nothing had been filled in.
    QCOMPARE(window.serverPage()->editOf("FTPNAME")->text(), QStringLiteral("anonymous"));
    window.monitor().walk().setServiceChecks(nullptr);
}

void TestMainWindow::closingAsksEveryTime_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void TestMainWindow::closingAsksEveryTime()
{
    QFETCH(bool, answer);
    ServerTable table{CheckTable::layout()};
    MainWindow window(table);
    window.setDataFolder(m_dir->filePath(QStringLiteral("DATA")));
    window.FormCreate();
    window.show();
    m_boxes.answer = answer;
    window.close();
    QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("Sentinex|") + MainWindow::closeQuestion()});
    QVERIFY(MainWindow::closeQuestion().contains(QStringLiteral("(PING)!!!\r\n                      Má sa")));
    // Yes closes both the window and the table; No must leave both as they were, so that
    // monitoring can go on.
    QCOMPARE(window.isVisible(), !answer);
    QCOMPARE(table.isOpen(), !answer);
}

// "Nástroje – Nastavenia servera (TLS, odozva)..." opens the dialog of the row shown on the server page;
// what is chosen there reaches that record, and the walk's copy of it.
void TestMainWindow::toolsMenuOpensTheRowsTlsDialog()
{
    ServerTable table{CheckTable::layout()};
    MainWindow window(table);
    window.setDataFolder(m_dir->filePath(QStringLiteral("app/DATA")));
    window.FormCreate();
    window.show();
    for (const char *ip : {"10.0.0.1", "www.example.net"}) {
        table.insert();
        table.setValue("IP", ip);
        for (const char *f : {"STAV", "HTTP"})
            table.setValue(f, "Y");
        for (const char *f : {"FTP", "SMTP", "POP"})
            table.setValue(f, "N");
        table.post();
    }
    table.moveToRecord(1);
    QAction *entry = nullptr;
    for (QMenu *menu : window.findChildren<QMenu *>())
        if (menu->title() == QStringLiteral("Nástroje"))
            for (QAction *action : menu->actions())
                if (action->text() == QStringLiteral("Nastavenia servera (TLS, odozva)..."))
                    entry = action;
    QVERIFY2(entry, "no such entry in the menu Nástroje");
    QString title;
    // The dialog runs an event loop of its own inside trigger(), which returns after the dialog is
    // closed. The timer is therefore set beforehand; it fires in that loop, makes the choice and
    // accepts the dialog.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<ServerOptionsDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        title = dialog->windowTitle();
        auto *modes = dialog->findChild<QComboBox *>("HTTPTls");
        modes->setCurrentIndex(modes->findData("I"));
        dialog->accept();
    });
    entry->trigger();
    QCOMPARE(title, QStringLiteral("Nastavenia servera www.example.net"));
    QCOMPARE(table.storedRecord(1).value("HTTPTLS"), QStringLiteral("I"));
    // The other record must keep its empty value: the choice belongs to the row shown, not to the
    // table.
    QCOMPARE(table.storedRecord(0).value("HTTPTLS"), QString());
    QCOMPARE(m_boxes.shown.size(), 1);   // the copy of the table is named
    QVERIFY(m_boxes.shown.first().contains(QStringLiteral("tabip-pred-volbami.dbf")));
}

// The class with Q_OBJECT is defined in a .cpp, so moc's output for it has to be included here,
// after the class.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
