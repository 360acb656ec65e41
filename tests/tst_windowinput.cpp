// The keys, the desktop's launcher and the file dialogs as a user meets them, on a real X server (the
// test runs under xvfb-run; xdotool moves the pointer and presses the keys).
#include "common/slovakqttexts.h"
#include "common/widgets/wheelneedsfocus.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/shell/menucommands.h"
#include "monitor/shell/messageboxes.h"
#include "monitor/shell/serverpage.h"
#include "monitor/shell/switchbox.h"
#include "monitor/shell/trayicon.h"
#include "tests/support/recordingsound.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/servertables.h"
#include "tests/support/testfolder.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Runs the tool to its end before returning, so steps keep their order. A failed QCOMPARE marks
// the running test failed but leaves only this helper; the calling code carries on.
void xdotool(const QStringList &arguments)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

// The pointer over the middle of widget; without a window manager the keys go where it is.
void pointAt(QWidget *widget)
{
    // xdotool takes screen coordinates, while rect() is local to the widget, hence the mapping.
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
}

void focus(QWidget *widget)
{
    pointAt(widget);
    widget->activateWindow();
    widget->setFocus();
    // Activation and focus come back from the X server as events, so the check is retried while
    // the event loop runs.
    QTRY_VERIFY(widget->hasFocus());
}

void pressKey(const char *key)
{
    // The key is an X key name such as Tab, KP_Enter or Escape, not a Qt key constant.
    xdotool({"key", QString::fromLatin1(key)});
    QTest::qWait(100);   // the key's way through the X server
}

// The boxes that show every file dialog the programs open; their title is of no interest here.
struct RealBoxes : ProgramBoxes
{
protected:
    QString title() const override { return QStringLiteral("sentinex"); }
};

}   // namespace

// Each test drives real widgets through xdotool and reads the result from the widgets, the table
// or the recorded boxes. init() runs before every test and every data row, so none sees the folder
// or the boxes of another.
class TestWindowInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tabReachesNavigatorAfterRecord();
    void recordKeysSaveAndCancel_data();
    void recordKeysSaveAndCancel();
    void manualWithoutLauncherIsSaid();
    void fileDialogShowsColumnsWholeInSlovak();
    void wheelTurnsOnlyTheFocusedBox_data();
    void wheelTurnsOnlyTheFocusedBox();

private:
    // Lives until the next init() replaces it or the test object goes, so it outlasts the tables
    // and files a test keeps in it.
    std::unique_ptr<TestFolder> m_dir;
    ScriptedBoxes m_boxes;
};

// A skip here skips all the tests of the class: on a platform other than xcb, xdotool's keys would
// not reach the windows.
void TestWindowInput::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("needs xdotool");
}

void TestWindowInput::init()
{
    m_dir = std::make_unique<TestFolder>();
    // Assigned in place: the installed pointer is the address of this member, and the fresh value
    // drops the boxes shown in the previous test.
    m_boxes = ScriptedBoxes();
    MessageBoxes::install(&m_boxes);
    TrayIcon::overrideAvailable(1);
}

// Runs after a failed test too, so the tray override and the installed boxes are undone here and
// not at the end of each test.
void TestWindowInput::cleanup()
{
    TrayIcon::overrideAvailable(-1);
    MessageBoxes::install(nullptr);
}

void TestWindowInput::tabReachesNavigatorAfterRecord()
{
    ServerTable table{CheckTable::layout()};
    openServerTable(table, m_dir->path());
    QWidget window;
    // Created without a parent; the layout hands it to window, which deletes it. The table is
    // declared before window and so outlives the page that refers to it.
    auto *page = new ServerPage(table);
    auto *close = new QPushButton(QStringLiteral("Zatvoriť formulár"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(page);
    layout->addWidget(close);
    window.move(0, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    page->FormShow();
    QVERIFY(page->pressNavigator(ServerPage::NavigateButton::Insert));
    page->addressEdit->setText(QStringLiteral("10.0.0.1"));
    page->setFieldInEditing(QStringLiteral("IP"), QStringLiteral("10.0.0.1"));
    QVERIFY(page->pressNavigator(ServerPage::NavigateButton::Post));
    page->switchOf("POP")->click();   // the POP3 boxes open, the record goes into editing
    QVERIFY(page->editOf("POPPASS")->isEnabled());

    focus(page->editOf("POPPASS"));
    using B = ServerPage::NavigateButton;
    // The order Tab has to follow from the POP3 password: the four navigator buttons, then the
    // button outside the page, which shows that the focus can leave it.
    const QList<QWidget *> expected = {page->navigatorButton(B::Insert), page->navigatorButton(B::Delete),
                                       page->navigatorButton(B::Post), page->navigatorButton(B::Cancel), close};
    // The stops are gathered first and compared as a whole, so a failure tells at which Tab the
    // order went wrong.
    QList<QWidget *> reached;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        pressKey("Tab");
        reached << QApplication::focusWidget();
    }
    QCOMPARE(reached, expected);
}

void TestWindowInput::recordKeysSaveAndCancel_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Enter") << QStringLiteral("Return") << true;
    QTest::newRow("keypad Enter") << QStringLiteral("KP_Enter") << true;
    QTest::newRow("Esc") << QStringLiteral("Escape") << false;
}

void TestWindowInput::recordKeysSaveAndCancel()
{
    QFETCH(QString, key);
    QFETCH(bool, saved);
    ServerTable table{CheckTable::layout()};
    openServerTable(table, m_dir->path());
    ServerPage page(table);
    page.move(0, 0);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.FormShow();
    QVERIFY(page.pressNavigator(ServerPage::NavigateButton::Insert));
    focus(page.addressEdit);
    xdotool({"type", "10.0.0.7"});
    // All eight characters must have arrived before the closing key is sent, as the row for Enter
    // expects the whole address in the table.
    QTRY_COMPARE(page.addressEdit->text(), QStringLiteral("10.0.0.7"));
    pressKey(key.toLatin1().constData());

    // Saving and cancelling both end in Browse, so the record count tells them apart: 1 after
    // Enter, 0 after Esc, since the cancelled insert leaves no record.
    QTRY_COMPARE(table.state(), ServerTable::State::Browse);
    QCOMPARE(table.recordCount(), saved ? 1 : 0);
    if (saved)
        QCOMPARE(table.value(QStringLiteral("IP")), QStringLiteral("10.0.0.7"));
    QVERIFY(m_boxes.shown.isEmpty());
}

// No xdg-open nor any browser on PATH: Qt finds nothing to open the manual with.
void TestWindowInput::manualWithoutLauncherIsSaid()
{
    const QString manual = m_dir->filePath(QStringLiteral("sentinex.rtf"));
    // The manual does exist in the folder, so what fails is the launch and not the search for the
    // file.
    QVERIFY(QFile::copy(QStringLiteral(SENTINEX_TEST_SOURCE_DIR "/../assets/sentinex.rtf"), manual));
    const QString emptyFolder = m_dir->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(emptyFolder));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", emptyFolder.toUtf8());
    // Qt can also learn of a browser or a desktop from these variables, so an empty PATH alone is
    // not enough.
    for (const char *variable : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        qunsetenv(variable);
    QStringList played;
    RecordingSound sound(&played);
    QWidget window;
    MenuCommands commands(&window, sound);
    commands.setFolder(m_dir->path());
    commands.openManual();
    // Put back before the check, which leaves the function when it fails: later tests find xdotool
    // through PATH.
    qputenv("PATH", path);
    QCOMPARE(m_boxes.shown,
             QStringList{QStringLiteral("Príručku sa nepodarilo otvoriť: v systéme nie je program, "
                                        "ktorý by ju zobrazil.\nPríručka je v súbore ")
                         + manual});
}

// A save dialog over a folder with a CSV file of 351 bytes: the size, the kind and the date are
// Slovak and whole, and the list is wide enough for all its columns.
void TestWindowInput::fileDialogShowsColumnsWholeInSlovak()
{
    QVERIFY(SlovakQtTexts::install());
    QFile csv(m_dir->filePath(QStringLiteral("servers.csv")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write(QByteArray(351, 'x'));
    csv.close();
    // The dialog is given no folder, so the test's own is made current for the call. The old one
    // returns before the first check on the result can end the test.
    const QString workingFolder = QDir::currentPath();
    QDir::setCurrent(m_dir->path());

    QStringList texts;
    QStringList cut;
    bool listFits = false;
    bool seen = false;
    QTimer look;
    look.setInterval(100);
    QElapsedTimer waited;
    waited.start();
    // saveFileName() blocks until the dialog closes, so the inspection runs from this timer inside
    // the dialog's own event loop. It tries again every 100 ms until the list is visible and holds
    // the file.
    connect(&look, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *list = dialog ? dialog->findChild<QTreeView *>(QStringLiteral("treeView")) : nullptr;
        if (!list || !list->isVisible())
            return;
        const QModelIndex folder = list->rootIndex();
        const QAbstractItemModel *model = list->model();
        int row = 0;
        while (row < model->rowCount(folder) && model->index(row, 0, folder).data().toString() != u"servers.csv")
            ++row;
        // After ten seconds it goes on without the row: no texts are gathered, the dialog is still
        // closed, and the count of texts fails the test instead of leaving it hanging.
        if (row == model->rowCount(folder) && !waited.hasExpired(10000))
            return;
        QTest::qWait(500);   // the columns settle once the folder is read
        // Room the item view leaves beside the text on both sides: a style metric of 2 gives 2 *
        // (2 + 1) = 6 pixels. A text 50 wide then needs a column of 56, and at 55 it counts as
        // cut.
        const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        for (int column = 1; column < 4 && row < model->rowCount(folder); ++column) {
            const QString text = model->index(row, column, folder).data().toString();
            texts << text;
            if (list->fontMetrics().horizontalAdvance(text) + margin > list->header()->sectionSize(column))
                cut << text;
        }
        listFits = list->header()->length() <= list->viewport()->width();
        seen = true;
        // Ends the dialog's event loop, which lets saveFileName() return.
        dialog->reject();
    });
    look.start();
    RealBoxes boxes;
    boxes.saveFileName(nullptr, QStringLiteral("Report uložiť ako"), QStringLiteral("Súbory CSV (*.csv)"));
    look.stop();
    QDir::setCurrent(workingFolder);

    QVERIFY(seen);
    // Checked before at() is used, which must not be called past the end of the list.
    QCOMPARE(texts.size(), 3);
    QCOMPARE(texts.at(0), QStringLiteral("351 B"));
    QCOMPARE(texts.at(1), QStringLiteral("Súbor CSV"));
    QCOMPARE(texts.at(2),
             QLocale(QLocale::Slovak, QLocale::Slovakia).toString(QFileInfo(csv).lastModified(), QLocale::ShortFormat));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    QVERIFY(listFits);
}

void TestWindowInput::wheelTurnsOnlyTheFocusedBox_data()
{
    QTest::addColumn<bool>("spin");   // else the combo box
    QTest::addColumn<bool>("focused");
    QTest::newRow("spin box, no focus: the page scrolls") << true << false;
    QTest::newRow("spin box, focused: its value turns") << true << true;
    QTest::newRow("combo box, no focus: the page scrolls") << false << false;
    QTest::newRow("combo box, focused: its value turns") << false << true;
}

// A page taller than its window, scrolled with the wheel: a box the pointer passes on the way
// keeps its value unless it has the focus.
void TestWindowInput::wheelTurnsOnlyTheFocusedBox()
{
    QFETCH(bool, spin);
    QFETCH(bool, focused);
    WheelNeedsFocus::install();
    QScrollArea window;
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *first = new QLineEdit;   // where the focus is, when not in the box
    layout->addWidget(first);
    // With 300 pixels above the boxes and 900 below, the page is over 1200 tall in a window of
    // 400: the boxes show without scrolling and there is plenty left to scroll.
    layout->addSpacing(300);
    auto *port = new QSpinBox;
    port->setRange(1, 65535);
    port->setValue(25);
    auto *mode = new QComboBox;
    mode->addItems({QStringLiteral("žiadne"), QStringLiteral("STARTTLS"), QStringLiteral("SMTPS")});
    layout->addWidget(port);
    layout->addWidget(mode);
    layout->addSpacing(900);
    // Set only once the page is filled, because the scroll area takes the page's size from its
    // layout at this point.
    window.setWidget(page);
    window.resize(300, 400);
    window.move(0, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget *box = spin ? static_cast<QWidget *>(port) : mode;
    focus(focused ? box : first);
    const auto value = [&] { return spin ? port->value() : mode->currentIndex(); };
    const int before = value();
    // Needed when the focus went to the line edit, since focus() left the pointer there.
    pointAt(box);
    QTest::qWait(100);
    // A step down can change either box: the port goes from 25 to 24, the mode from index 0 to 1.
    // A step up would leave the mode at its first entry.
    xdotool({"click", "5"});   // the wheel one step down
    QTest::qWait(300);
    if (focused) {
        QVERIFY(value() != before);
    } else {
        // An unchanged value alone would also pass if the wheel event got lost; the moved scroll
        // bar proves that it arrived and went to the page.
        QCOMPARE(value(), before);
        QVERIFY(window.verticalScrollBar()->value() > 0);   // the page went down
    }
}

QTEST_MAIN(TestWindowInput)
#include "tst_windowinput.moc"
