/*
 * Drives the viewer's list window, its helpers for entry names and its message boxes against a
 * throwaway report tree on the real file system. Before each test row a new folder is built with
 * two visible days and a mix of entries that should and should not be listed, and a scripted box
 * object takes the place of the real dialogs. A typical test then makes a ReportBrowser, lets it
 * read the root, selects by caption, triggers an action, and compares three things: the captions
 * left, the files on disk or in the trash, and the texts of the boxes shown. The browser reads the
 * root when readReportRoot runs, so extra fixtures have to be made before that call.
 */
#include "common/datalocation.h"
#include "common/settingsstore.h"
#include "tests/support/realboxes.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/testfolder.h"
#include "viewer/entrylist.h"
#include "viewer/nativename.h"
#include "viewer/reportbrowser.h"
#include "viewer/reportcatalog.h"
#include "viewer/reportwindow.h"
#include "viewer/viewerboxes.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <clocale>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Qt Test runs the private slots in declaration order. A slot ending in _data fills the table for
// the slot of the same name, and init and cleanup run around each row of it, so no row sees files
// or answers left by another.
class TestViewerLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void attributes_data();
    void attributes();
    void patterns_data();
    void patterns();
    void nativeNames_data();
    void nativeNames();
    void namesThatAreNotUtf8();
    void listsFromReportRoot();
    void ipv6ReportsAreListedByTheirAddress();
    void onlyTheMonitorsDaysAreListed();
    void emptyDirMeansTheMonitorsRoot_data();
    void emptyDirMeansTheMonitorsRoot();
    void missingRootGivesEmptyList();
    void windowLooksAsItShould();
    void eachListHasItsPanelAndMenu_data();
    void eachListHasItsPanelAndMenu();
    void deletingReports_data();
    void deletingReports();
    void deletingWithoutSelectionAsksNothing();
    void deletingReportsAfterDayDeselected();
    void emptyClickKeepsReports();
    void opensFirstSelectedReport();
    void deletingDayMovesItToTrash_data();
    void deletingDayMovesItToTrash();
    void dayThatCannotGoToTrashStays();
    void deletingDayLeavesWhatTheMonitorDidNotWrite();
    void realBoxesKeepTheirCaptionAndDefault_data();
    void realBoxesKeepTheirCaptionAndDefault();

private:
    // Usable only between init and cleanup, because m_dir is null outside them. There is no
    // trailing slash here, while ReportBrowser::reportRoot() returns the path with one.
    QString root() const { return m_dir->filePath(QStringLiteral("reports")); }
    QString day() const { return root() + QStringLiteral("/13_12_2026"); }
    // 14.12.2026 holding nothing but a report.
    QString reportsOnlyDay();
    // The folder must already exist, as only the file is created; an existing file is truncated.
    void makeFile(const QString &path, const QByteArray &bytes = "x\r\n");
    // Returns the first column of the top-level rows, sorted, so expected lists have to be written
    // in sorted order.
    QStringList captions(const QTreeWidget *list) const;
    void selectDay(ReportBrowser &window, const QString &caption);
    void selectReports(ReportBrowser &window, const QStringList &captionsToSelect);

    // Owns the tree that all paths of a test lie in.
    std::unique_ptr<TestFolder> m_dir;
    // Installed by address, so it has to stay in place while a test runs; init resets it by
    // assignment and does not replace the object.
    ScriptedBoxes m_boxes;
};

// setlocale returns null when the locale is not installed. A failure in initTestCase keeps all the
// tests from running, which is clearer than day lists that come out wrong one by one.
void TestViewerLists::initTestCase()
{
    // The day folders of the fixtures are named as the monitor names them under sk_SK.
    QVERIFY2(std::setlocale(LC_TIME, "sk_SK.UTF-8"), "scripts/install-deps.sh generates sk_SK.UTF-8");
}

// Rebuilds everything for each data row. A failing check in here makes Qt Test skip that row's
// test function.
void TestViewerLists::init()
{
    m_dir = std::make_unique<TestFolder>();
    // The trash is expected under this folder: later tests look in data/Trash/files and
    // data/Trash/info. Without it a deleted fixture would land in the trash of whoever runs the
    // tests.
    m_dir->pointXdg("XDG_DATA_HOME", QStringLiteral("data"));
    m_dir->pointXdg("XDG_CACHE_HOME", QStringLiteral("cache"));
    // Clears the texts recorded so far and puts the answer back to its default, which several
    // deletion tests rely on being yes.
    m_boxes = ScriptedBoxes();
    ViewerBoxes::install(&m_boxes);

    // The layout the monitor writes, and what else may stand there.
    QDir().mkpath(day());
    // Of the entries made in this day five are listed: the three visible text files, the hidden
    // one and the folder x.txt. Tests count on that 5, so a new entry here changes their numbers.
    makeFile(day() + QStringLiteral("/10_0_0_1.TXT"));
    makeFile(day() + QStringLiteral("/my_host.TXT"));
    makeFile(day() + QStringLiteral("/lower_case.txt"));
    makeFile(day() + QStringLiteral("/.10_0_0_9.TXT"));   // hidden report: listed
    QDir().mkpath(day() + QStringLiteral("/x.txt"));   // a folder: listed as a report
    // This name and the next fail the "*.txt" pattern, the second because .bak follows the
    // extension. Both matter again when the day is deleted, since they have to stay behind.
    makeFile(day() + QStringLiteral("/notes.log"));
    makeFile(day() + QStringLiteral("/10_0_0_2.TXT.bak"));
    // The name fits the pattern, so only the kind of entry can keep it out of the list. The mode
    // 0600 is given without a file ever being opened, as opening a FIFO for reading may block.
    QVERIFY(mkfifo(QFile::encodeName(day() + QStringLiteral("/pipe.txt")).constData(), 0600) == 0);
    // Left empty on purpose: tests that need a day with reports only, or with none, start from
    // this one.
    QDir().mkpath(root() + QStringLiteral("/14_12_2026"));
    QDir().mkpath(root() + QStringLiteral("/.15_12_2026"));   // hidden day: left out
    makeFile(root() + QStringLiteral("/loose.txt"));   // a file is no day
    // The arguments are value, section, key and store. This is what makes readReportRoot() without
    // an argument find the fixture root.
    WriteSetting(root(), setsSection(), QStringLiteral("Dir"), QStringLiteral("sentinex"));
}

void TestViewerLists::cleanup()
{
    // Takes the scripted boxes out before the folder goes, so nothing installed outlives the test
    // that set it up.
    ViewerBoxes::install(nullptr);
    m_dir.reset();
}

// init has already made the folder, empty, so after this call the report is its only entry. That
// is the condition under which deleting a day moves the whole folder.
QString TestViewerLists::reportsOnlyDay()
{
    const QString only = root() + QStringLiteral("/14_12_2026");
    makeFile(only + QStringLiteral("/10_0_0_1.TXT"));
    return only;
}

void TestViewerLists::makeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed QVERIFY marks the test as failed but returns only from this helper; the calling
    // test goes on. The same holds for the checks in selectDay and selectReports.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList TestViewerLists::captions(const QTreeWidget *list) const
{
    QStringList shown;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        shown << list->topLevelItem(i)->text(0);
    shown.sort();   // the lists keep the file system's order
    return shown;
}

void TestViewerLists::selectDay(ReportBrowser &window, const QString &caption)
{
    const auto found = window.dayList->findItems(caption, Qt::MatchExactly);
    // Exactly one match is required, both so that first() has an item and so that two days with
    // the same caption do not pass unnoticed.
    QCOMPARE(found.size(), 1);
    window.dayList->setCurrentItem(found.first());   // as a click does: the other day is deselected
}

void TestViewerLists::selectReports(ReportBrowser &window, const QStringList &captionsToSelect)
{
    for (const QString &caption : captionsToSelect) {
        const auto found = window.reportList->findItems(caption, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        // Adds to the selection. The list uses ExtendedSelection and setSelected clears nothing,
        // so rows selected earlier stay selected.
        found.first()->setSelected(true);
    }
}

// The flags are a bit set: a leading dot adds Hidden to Archive or Directory. A FIFO is neither a
// file nor a folder and gives 0. The values are cast to int because that is the column type the
// test fetches.
void TestViewerLists::attributes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("file") << QStringLiteral("a.txt") << int(EntryAttr::Archive) << false;
    QTest::newRow("hidden file") << QStringLiteral(".a.txt") << int(EntryAttr::Archive | EntryAttr::Hidden) << false;
    QTest::newRow("folder") << QStringLiteral("dir") << int(EntryAttr::Directory) << false;
    QTest::newRow("hidden folder") << QStringLiteral(".dir") << int(EntryAttr::Directory | EntryAttr::Hidden) << false;
    QTest::newRow("fifo") << QStringLiteral("fifo") << 0 << false;
    QTest::newRow("read-only file") << QStringLiteral("ro.txt") << int(EntryAttr::Archive | EntryAttr::ReadOnly)
                                    << true;
}

void TestViewerLists::attributes()
{
    QFETCH(QString, name);
    QFETCH(int, expected);
    QFETCH(bool, readOnly);
    // Permission bits do not hold root back, so the read-only row would not come out as expected
    // there; the other rows still run.
    if (readOnly && geteuid() == 0)
        QSKIP("root may write any file");
    const QString path = m_dir->filePath(name);
    // The name alone decides what is made: "dir" anywhere in it gives a folder, which covers both
    // "dir" and ".dir". A new row for a file must not have those letters in its name.
    if (name.contains(QStringLiteral("dir")))
        QVERIFY(QDir().mkpath(path));
    else if (name == QStringLiteral("fifo"))
        QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    else
        makeFile(path);
    // Comes after the file is written, since the permission left is only the owner's read.
    if (readOnly)
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    QCOMPARE(entryAttributes(path), expected);
}

void TestViewerLists::patterns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    QTest::newRow("upper case extension") << QStringLiteral("10_0_0_1.TXT") << QStringLiteral("*.txt") << true;
    QTest::newRow("mixed case") << QStringLiteral("a.TxT") << QStringLiteral("*.txt") << true;
    QTest::newRow("other extension") << QStringLiteral("a.log") << QStringLiteral("*.txt") << false;
    QTest::newRow("txt inside the name") << QStringLiteral("a.txt.bak") << QStringLiteral("*.txt") << false;
    // "*.*" has to match names without a dot as well, unlike a usual glob. Day folders such as
    // 13_12_2026 have none.
    QTest::newRow("all, no dot") << QStringLiteral("13_12_2026") << QStringLiteral("*.*") << true;
    QTest::newRow("all, dotted") << QStringLiteral("a.b") << QStringLiteral("*.*") << true;
}

void TestViewerLists::patterns()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(matchesPattern(name, pattern), matches);
}

// The valid column says whether the bytes are well-formed UTF-8. The false rows each break it in a
// different way, because a decoder may catch one kind and let another through.
void TestViewerLists::nativeNames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << QByteArray("13_12_2026") << true;
    QTest::newRow("two-byte letter") << QByteArray("Prijat\xc3\xa9") << true;
    // Its second half is U+DC80, the first kept byte's own code.
    QTest::newRow("four-byte character") << QByteArray("a\xf0\x9f\x92\x80") << true;
    // 0xE9 opens a three-byte sequence in UTF-8, but "." follows and is no continuation byte.
    QTest::newRow("Windows-1250 letter") << QByteArray("Prijat\xe9.TXT") << false;
    // The first two bytes of a three-byte sequence, with the name ending before the third.
    QTest::newRow("cut sequence") << QByteArray("a\xe2\x82") << false;
    // Read leniently these two bytes would give "/", which would turn one file name into a path
    // with two parts.
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf") << false;
    // Would decode to U+D800, half of a UTF-16 pair. Strict UTF-8 refuses it.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false;
    // Would decode to U+110000, one past the last code point.
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    // The first four bytes are a whole character and become the pair D83D DC80. The stray 0x80
    // after it is kept as DC80 too, so the same code unit is once half of a character and once a
    // raw byte, and only its neighbour tells which.
    QTest::newRow("kept byte after a pair") << QByteArray("\xf0\x9f\x92\x80\x80") << false;
}

void TestViewerLists::nativeNames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    const QString name = NativeName::decode(bytes);
    // The round trip must give back the same bytes for valid and invalid names alike; opening and
    // deleting depend on it.
    QCOMPARE(NativeName::encode(name), bytes);
    QCOMPARE(NativeName::hasRawBytes(name), !valid);
    const QString shown = NativeName::display(name);
    if (valid) {
        // For well-formed names decode must agree with Qt's own conversion, so paths made the
        // usual way compare equal to decoded ones.
        QCOMPARE(name, QString::fromUtf8(bytes));
        QCOMPARE(shown, name);
    } else {
        QVERIFY(shown.contains(QChar::ReplacementCharacter));
        // A lone surrogate cannot pass through UTF-8: toUtf8 replaces it, and the text comes back
        // changed. Equality therefore shows that display() left none in.
        QVERIFY(QString::fromUtf8(shown.toUtf8()) == shown);   // nothing of the kept bytes left
    }
}

// A day and a report whose names are not UTF-8 are listed, and open and delete reach them.
void TestViewerLists::namesThatAreNotUtf8()
{
    // Paths are kept as bytes and handled with POSIX calls throughout, since a QString made from
    // them in the usual way would lose the byte 0xE9.
    const QByteArray dayBytes = QFile::encodeName(root()) + "/16_12_2026";
    const QByteArray reportBytes = dayBytes + "/Prijat\xe9.TXT";
    const QByteArray otherBytes = dayBytes + "/10_0_0_1.TXT";
    const QByteArray oldBytes = dayBytes + "/Star\xe9.TXT";
    const QByteArray notesBytes = dayBytes + "/notes.log";
    QVERIFY(::mkdir(dayBytes.constData(), 0700) == 0);
    for (const QByteArray &file : {reportBytes, otherBytes, oldBytes, notesBytes}) {
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        // The literal is 20 bytes: 18 characters of text and the line end of two.
        QVERIFY(::write(fd, "Adresa: '10.0.0.1'\r\n", 20) == 20);
        ::close(fd);
    }

    ReportWindow reportWindow;
    reportWindow.setCopyFolders(m_dir->filePath(QStringLiteral("bin")),
                                m_dir->filePath(QStringLiteral("cache/sentiview")));
    ReportBrowser window(reportWindow);
    window.readReportRoot();
    window.show();
    const QString dayCaption = QStringLiteral("16.12.2026");
    QCOMPARE(captions(window.dayList),
             (QStringList{QStringLiteral("13.12.2026"), QStringLiteral("14.12.2026"), dayCaption}));
    selectDay(window, dayCaption);
    // The list drops the extension and shows the byte 0xE9 as one replacement character. The
    // caption can no longer name the file, which is why the row keeps the path as well.
    const QString reportCaption = QStringLiteral("Prijat") + QChar(QChar::ReplacementCharacter);
    const QString oldCaption = QStringLiteral("Star") + QChar(QChar::ReplacementCharacter);
    QCOMPARE(captions(window.reportList), (QStringList{QStringLiteral("10.0.0.1"), reportCaption, oldCaption}));
    const auto found = window.reportList->findItems(reportCaption, Qt::MatchExactly);
    // Encoding the path kept in the row gives the exact bytes on disk, although the caption has
    // lost one of them.
    QCOMPARE(NativeName::encode(ReportBrowser::keptPath(found.value(0))), reportBytes);

    // Opening shows the report under the name the list shows.
    found.value(0)->setSelected(true);
    QString title, text;
    // The timer is set before the action because triggering it returns only after the report
    // window is closed. The lambda runs while that window is open, reads it, and closes it;
    // otherwise the test would hang at trigger().
    QTimer::singleShot(0, &reportWindow, [&] {
        title = reportWindow.windowTitle();
        text = reportWindow.textView->toPlainText();
        reportWindow.closeAction->trigger();
    });
    window.openAction->trigger();
    QCOMPARE(title, reportCaption);
    // The file ends its line with \r\n, and the text view gives it back as a single \n.
    QCOMPARE(text, QStringLiteral("Adresa: '10.0.0.1'\n"));
    QCOMPARE(::access(reportBytes.constData(), F_OK), 0);

    window.deleteReportAction->trigger();
    // access() takes the bytes as they are, so it asks about this very file and not one with a
    // similar converted name.
    QVERIFY(::access(reportBytes.constData(), F_OK) != 0);
    QCOMPARE(::access(otherBytes.constData(), F_OK), 0);
    QCOMPARE(captions(window.reportList), (QStringList{QStringLiteral("10.0.0.1"), oldCaption}));

    // The day keeps the notes; each report goes to the trash by its bytes, with the info file
    // that lets it be restored.
    selectDay(window, dayCaption);
    window.deleteDayAction->trigger();
    QCOMPARE(::access(notesBytes.constData(), F_OK), 0);
    QVERIFY(::access(oldBytes.constData(), F_OK) != 0);
    QVERIFY(::access(otherBytes.constData(), F_OK) != 0);
    const QByteArray trash = QFile::encodeName(m_dir->filePath(QStringLiteral("data/Trash")));
    QCOMPARE(::access((trash + "/files/Star\xe9.TXT").constData(), F_OK), 0);
    QCOMPARE(::access((trash + "/files/10_0_0_1.TXT").constData(), F_OK), 0);
    QFile info;
    // Opened by descriptor because the name of the info file holds the raw byte as well.
    // AutoCloseHandle passes the descriptor to the QFile, which closes it.
    const int fd = ::open((trash + "/info/Star\xe9.TXT.trashinfo").constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    QVERIFY(info.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    const QByteArray infoText = info.readAll();
    // "/" is excluded from the percent encoding, so the path stays readable as a path while 0xE9
    // becomes %E9.
    QVERIFY2(infoText.startsWith("[Trash Info]\nPath=" + oldBytes.toPercentEncoding("/") + "\nDeletionDate="),
             infoText.constData());
    // Checks the encoded form as a fixed text, so the result does not rest only on the same Qt
    // function that built the expectation above.
    QVERIFY(infoText.contains("/Star%E9.TXT\n"));
    QCOMPARE(m_boxes.shown.last(),
             QStringLiteral("Deň 16.12.2026 sa nevymazal celý: zostalo v ňom, čo monitor nezapisuje: „notes.log“"));
    QCOMPARE(captions(window.dayList),
             (QStringList{QStringLiteral("13.12.2026"), QStringLiteral("14.12.2026"), dayCaption}));
}

// A report file of an IPv6 server is named with its ":" folded; the list shows the address.
void TestViewerLists::ipv6ReportsAreListedByTheirAddress()
{
    const QString ipv6Day = root() + QStringLiteral("/14_12_2026");
    // The first three names are folded IPv6 addresses: "__1" stands for "::1", and "fe80__2%sx6a"
    // keeps what follows "%" unchanged. The IPv4 name is there to show that its underscores still
    // become dots in the same list.
    for (const char *name : {"__1.TXT", "2001_db8_6__2.TXT", "fe80__2%sx6a.TXT", "10_0_0_1.TXT"})
        makeFile(ipv6Day + u'/' + QLatin1String(name));
    ReportWindow reportWindow;
    ReportBrowser window(reportWindow);
    window.readReportRoot();
    window.show();
    selectDay(window, QStringLiteral("14.12.2026"));
    QCOMPARE(captions(window.reportList),
             (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("2001:db8:6::2"), QStringLiteral("::1"),
                          QStringLiteral("fe80::2%sx6a")}));
    const auto found = window.reportList->findItems(QStringLiteral("::1"), Qt::MatchExactly);
    // The row keeps the folded file name, not the address shown; a path built from the caption
    // would lead to no file.
    QCOMPARE(ReportBrowser::keptPath(found.value(0)), ipv6Day + QStringLiteral("/__1.TXT"));
}

void TestViewerLists::listsFromReportRoot()
{
    ReportWindow reportWindow;
    ReportBrowser window(reportWindow);
    window.readReportRoot();
    QCOMPARE(window.reportRoot(), root() + u'/');
    window.show();
    // Reading a root that exists must not bring up a box.
    QVERIFY(m_boxes.shown.isEmpty());

    QCOMPARE(captions(window.dayList), (QStringList{QStringLiteral("13.12.2026"), QStringLiteral("14.12.2026")}));
    // No day is selected after reading, so there are no reports to show yet.
    QCOMPARE(window.reportList->topLevelItemCount(), 0);

    selectDay(window, QStringLiteral("13.12.2026"));
    // Captions lose the extension in either case and get dots for underscores, so lower_case.txt
    // becomes "lower.case". The FIFO, notes.log and the .bak file are missing here.
    QCOMPARE(captions(window.reportList),
             (QStringList{QStringLiteral(".10.0.0.9"), QStringLiteral("10.0.0.1"), QStringLiteral("lower.case"),
                          QStringLiteral("my.host"), QStringLiteral("x")}));
    const auto first = window.reportList->findItems(QStringLiteral("10.0.0.1"), Qt::MatchExactly);
    QCOMPARE(ReportBrowser::keptPath(first.value(0)), day() + QStringLiteral("/10_0_0_1.TXT"));
    const auto dayItem = window.dayList->findItems(QStringLiteral("13.12.2026"), Qt::MatchExactly);
    QCOMPARE(ReportBrowser::keptPath(dayItem.value(0)), day());

    selectDay(window, QStringLiteral("14.12.2026"));
    // Selecting the empty day must clear the five reports of the day before.
    QCOMPARE(window.reportList->topLevelItemCount(), 0);
}

// Beside the days under the root: the monitor's table folder, a folder of the user's, a link
// named like a day and a file named like one. A day written under the C locale is a day.
void TestViewerLists::onlyTheMonitorsDaysAreListed()
{
    QVERIFY(QDir().mkpath(root() + QStringLiteral("/DATA")));
    makeFile(root() + QStringLiteral("/DATA/tabip.dbf"));
    QVERIFY(QDir().mkpath(root() + QStringLiteral("/Fotky")));
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    makeFile(elsewhere + QStringLiteral("/10_0_0_1.TXT"));
    // The link leads to a real folder with a report in it, so following it would list a day, and
    // deleting that day would reach outside the root.
    QVERIFY(QFile::link(elsewhere, root() + QStringLiteral("/12_12_2026")));
    makeFile(root() + QStringLiteral("/11_12_2026"));
    // The C locale writes dates as month, day and two-digit year, so this is 16 December 2026 and
    // is shown as "12.16.26".
    QVERIFY(QDir().mkpath(root() + QStringLiteral("/12_16_26")));

    ReportWindow reportWindow;
    ReportBrowser window(reportWindow);
    window.readReportRoot();
    window.show();
    QCOMPARE(captions(window.dayList),
             (QStringList{QStringLiteral("12.16.26"), QStringLiteral("13.12.2026"), QStringLiteral("14.12.2026")}));
    QVERIFY(m_boxes.shown.isEmpty());
}

// The last column counts the boxes saying that there is no root. One is expected only where the
// root has not been made.
void TestViewerLists::emptyDirMeansTheMonitorsRoot_data()
{
    QTest::addColumn<bool>("besidePrograms");   // the programs' folder can be written
    QTest::addColumn<bool>("rootMade");   // the monitor has made its root
    QTest::addColumn<QStringList>("days");
    QTest::addColumn<int>("boxes");
    QTest::newRow("beside the programs") << true << true << QStringList(QStringLiteral("13.12.2026")) << 0;
    QTest::newRow("installed") << false << true << QStringList(QStringLiteral("13.12.2026")) << 0;
    QTest::newRow("installed, nothing written yet") << false << false << QStringList() << 1;
}

// With an empty "Dir" the viewer reads where the monitor of the same programs' folder writes;
// beside the programs that folder holds DATA and the programs too, which are no days.
void TestViewerLists::emptyDirMeansTheMonitorsRoot()
{
    QFETCH(bool, besidePrograms);
    QFETCH(bool, rootMade);
    QFETCH(QStringList, days);
    QFETCH(int, boxes);
    // Without the settings file there is no "Dir" to read, which undoes what init wrote.
    QFile::remove(SettingsStore(viewerStoreKey()).filePath());
    const QString programs = m_dir->filePath(QStringLiteral("programs"));
    QVERIFY(QDir().mkpath(programs + QStringLiteral("/DATA")));
    makeFile(programs + QStringLiteral("/DATA/tabip.dbf"));
    makeFile(programs + QStringLiteral("/sentinex"));
    const DataLocation location(programs, besidePrograms);
    // The empty string stands for the empty "Dir". The result ends with a slash, as the day's name
    // is appended to it directly below.
    const QString monitorRoot = location.reportRoot(QString());
    if (rootMade)
        QVERIFY(QDir().mkpath(monitorRoot + QStringLiteral("13_12_2026")));

    ReportWindow reportWindow;
    ReportBrowser window(reportWindow);
    // The location is handed in so that the test can choose the programs' folder; the other tests
    // use the call without an argument.
    window.readReportRoot(location);
    window.show();
    // Holds in the third row too: the root is reported even if it does not exist yet.
    QCOMPARE(window.reportRoot(), monitorRoot);
    QCOMPARE(captions(window.dayList), days);
    // The list constructor repeats the message as many times as the column says, so 0 gives an
    // empty list and means no box at all.
    QCOMPARE(m_boxes.shown, QStringList(boxes, ReportBrowser::noRootMessage()));
}

void TestViewerLists::missingRootGivesEmptyList()
{
    // Unlike an empty "Dir" without a root, a "Dir" that is set but leads nowhere gives an empty
    // list and no box.
    WriteSetting(m_dir->filePath(QStringLiteral("nowhere")), setsSection(), QStringLiteral("Dir"), viewerStoreKey());
    ReportWindow reportWindow;
    ReportBrowser window(reportWindow);
    window.readReportRoot();
    window.show();
    QVERIFY(m_boxes.shown.isEmpty());
    QCOMPARE(window.dayList->topLevelItemCount(), 0);
}

void TestViewerLists::windowLooksAsItShould()
{
    ReportWindow reportWindow;
    ReportBrowser window(reportWindow);
    QCOMPARE(window.windowTitle(), QStringLiteral("Prehliadač reportov programu Sentinex"));
    // Compared before show(), so the size is the one the window gives itself and not one a window
    // manager has changed.
    QCOMPARE(window.size(), QSize(311, 375));
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(window.dayList->headerItem()->text(0), QStringLiteral("Zoznam dní"));
    QCOMPARE(window.reportList->headerItem()->text(0), QStringLiteral("Zoznam reportov"));
    QCOMPARE(window.dayList->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(window.reportList->selectionMode(), QAbstractItemView::ExtendedSelection);
    QStringList menus;
    for (QAction *a : window.menuBar()->actions())
        menus << a->text();
    QCOMPARE(menus, (QStringList{QStringLiteral("Súbor"), QStringLiteral("Nástroje")}));
    QCOMPARE(window.deleteSelectedDayAction->text(), QStringLiteral("Vymazať vybraný deň ..."));
    QCOMPARE(window.deleteSelectedReportsAction->text(), QStringLiteral("Vymazať vybrané reporty ..."));
    QCOMPARE(window.deleteReportAction->text(), QStringLiteral("Vymazať report ..."));
    QCOMPARE(window.deleteDayAction->text(), QStringLiteral("Vymazať deň ..."));
}

// The lists, panels and menus are looked up by their object names, so renaming one in the window
// breaks these rows although nothing visible changes.
void TestViewerLists::eachListHasItsPanelAndMenu_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("panelWidth");   // 0: takes the rest of the window
    QTest::addColumn<int>("columnWidth");
    QTest::addColumn<QString>("menu");
    QTest::newRow("days") << "dayList"
                          << "dayPanel" << 102 << 95 << "dayMenu";
    QTest::newRow("reports") << "reportList"
                             << "reportPanel" << 0 << 195 << "reportMenu";
}

// Each list fills a panel of its own and opens its own menu where it is right-clicked.
void TestViewerLists::eachListHasItsPanelAndMenu()
{
    QFETCH(QString, list);
    QFETCH(QString, panel);
    QFETCH(int, panelWidth);
    QFETCH(int, columnWidth);
    QFETCH(QString, menu);
    ReportWindow reportWindow;
    ReportBrowser window(reportWindow);
    window.readReportRoot();
    window.show();
    auto *tree = window.findChild<QTreeWidget *>(list);
    QVERIFY(tree);
    QWidget *around = tree->parentWidget();
    QCOMPARE(around->objectName(), panel);
    // A 0 in the table is turned into QWIDGETSIZE_MAX, Qt's value for a widget without a maximum
    // width.
    QCOMPARE(around->maximumWidth(), panelWidth ? panelWidth : QWIDGETSIZE_MAX);
    // Geometry is in the parent's coordinates, so equality with the parent's rect means that the
    // list fills the panel with no margin.
    QCOMPARE(tree->geometry(), around->rect());
    QCOMPARE(tree->columnWidth(0), columnWidth);

    const QPoint at(20, 30);
    // The signal is emitted by hand in place of a real right click. The slot has to return with
    // the menu still open, or the checks below would not be reached.
    emit tree->customContextMenuRequested(at);
    auto *opened = window.findChild<QMenu *>(menu);
    QVERIFY(opened);
    QTRY_VERIFY(opened->isVisible());
    // The point is relative to the viewport and not to the tree, whose header would shift the menu
    // by its own height.
    QCOMPARE(opened->pos(), tree->viewport()->mapToGlobal(at));
    // Only the menu of this row may be visible, so the two lists cannot have been given each
    // other's menus.
    for (const char *other : {"dayMenu", "reportMenu"})
        QCOMPARE(window.findChild<QMenu *>(QLatin1String(other))->isVisible(), menu == QLatin1String(other));
    opened->close();
}

// The answer to the question, and whether the command came from the context menu.
static void addAnswerRows()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("fromContextMenu");
    QTest::newRow("yes") << true << false;
    QTest::newRow("yes, context menu") << true << true;
    QTest::newRow("no") << false << false;
}

void TestViewerLists::deletingReports_data()
{
    addAnswerRows();
}

void TestViewerLists::deletingReports()
{
    QFETCH(bool, answer);
    QFETCH(bool, fromContextMenu);
    // Must be set before the action is triggered, because the question is answered while trigger()
    // runs.
    m_boxes.answer = answer;
    ReportWindow reportWindow;
    ReportBrowser window(reportWindow);
    window.readReportRoot();
    window.show();
    selectDay(window, QStringLiteral("13.12.2026"));
    selectReports(window, {QStringLiteral("10.0.0.1"), QStringLiteral("my.host"), QStringLiteral(".10.0.0.9")});

    (fromContextMenu ? window.deleteSelectedReportsAction : window.deleteReportAction)->trigger();

    // The whole list is compared, so the question must be asked exactly once and nothing may be
    // reported after it.
    QCOMPARE(m_boxes.shown, QStringList(QStringLiteral("VELTA|") + ReportBrowser::deleteReportsQuestion()));
    const QStringList files{QStringLiteral("10_0_0_1.TXT"), QStringLiteral("my_host.TXT"),
                            QStringLiteral(".10_0_0_9.TXT")};
    for (const QString &f : files)
        QCOMPARE(QFileInfo::exists(day() + u'/' + f), !answer);
    QVERIFY(QFileInfo::exists(day() + QStringLiteral("/lower_case.txt")));
    // Five rows less the three deleted leaves "lower.case" and "x"; after a no all five are still
    // there.
    QCOMPARE(window.reportList->topLevelItemCount(), answer ? 2 : 5);
}

void TestViewerLists::deletingWithoutSelectionAsksNothing()
{
    ReportWindow reportWindow;
    ReportBrowser window(reportWindow);
    window.readReportRoot();
    window.show();
    // Three cases in turn: no report selected, no day selected, and a day selected without a
    // report in it.
    window.deleteReportAction->trigger();
    window.deleteDayAction->trigger();
    selectDay(window, QStringLiteral("13.12.2026"));
    window.deleteReportAction->trigger();
    QVERIFY(m_boxes.shown.isEmpty());
}

// A folder listed as a report stays, and the list is rebuilt from the day it shows even
// when no day is selected any more.
void TestViewerLists::deletingReportsAfterDayDeselected()
{
    ReportWindow reportWindow;
    ReportBrowser window(reportWindow);
    window.readReportRoot();
    window.show();
    selectDay(window, QStringLiteral("13.12.2026"));
    // Takes away the selection only; the reports of 13.12.2026 stay listed, and the deletion has
    // to find its day without the day list.
    window.dayList->clearSelection();
    selectReports(window, {QStringLiteral("x"), QStringLiteral("lower.case")});
    window.deleteReportAction->trigger();
    // The one box is the question. The folder that stays behind is not reported.
    QCOMPARE(m_boxes.shown.size(), 1);
    QVERIFY(QFileInfo(day() + QStringLiteral("/x.txt")).isDir());
    QVERIFY(!QFileInfo::exists(day() + QStringLiteral("/lower_case.txt")));
    QCOMPARE(captions(window.reportList),
             (QStringList{QStringLiteral(".10.0.0.9"), QStringLiteral("10.0.0.1"), QStringLiteral("my.host"),
                          QStringLiteral("x")}));
}

void TestViewerLists::emptyClickKeepsReports()
{
    ReportWindow reportWindow;
    ReportBrowser window(reportWindow);
    window.readReportRoot();
    // Made taller so that the two days leave free space at the bottom of the list for the click.
    window.resize(311, 600);
    window.show();
    // A click at a position needs the final layout, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    selectDay(window, QStringLiteral("13.12.2026"));
    QCOMPARE(window.reportList->topLevelItemCount(), 5);
    // Below the last day.
    QWidget *viewport = window.dayList->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(10, viewport->height() - 5));
    QVERIFY(window.dayList->selectedItems().isEmpty());
    // The click deselects the day, but the five reports stay.
    QCOMPARE(window.reportList->topLevelItemCount(), 5);
}

void TestViewerLists::opensFirstSelectedReport()
{
    ReportWindow reportWindow;
    const QString program = m_dir->filePath(QStringLiteral("bin"));
    QDir().mkpath(program);
    reportWindow.setCopyFolders(program, m_dir->filePath(QStringLiteral("cache/sentiview")));
    ReportBrowser window(reportWindow);
    window.readReportRoot();
    window.show();
    selectDay(window, QStringLiteral("13.12.2026"));

    // Select two files (x.txt is a folder and opens nothing), the one lower in the list
    // first: the one higher in the list opens.
    QTreeWidget *list = window.reportList;
    // The rows are in the file system's order, which differs between machines, so the two files
    // are picked by index at run time and not by caption.
    QList<int> files;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0) != QStringLiteral("x"))
            files << i;
    }
    QVERIFY(files.size() >= 2);
    // Selecting the lower row first tells "highest in the list" apart from "selected first", which
    // would otherwise give the same result.
    list->topLevelItem(files.at(1))->setSelected(true);
    list->topLevelItem(files.at(0))->setSelected(true);
    const QString expected = list->topLevelItem(files.at(0))->text(0);

    QString title;
    bool shown = false;
    // Runs while the report window is open and closes it, so that trigger() below can return.
    QTimer::singleShot(0, &reportWindow, [&] {
        shown = reportWindow.isVisible();
        title = reportWindow.windowTitle();
        reportWindow.closeAction->trigger();
    });
    window.openAction->trigger();
    QVERIFY(shown);
    QCOMPARE(title, expected);
    QVERIFY(!reportWindow.isVisible());
}

void TestViewerLists::deletingDayMovesItToTrash_data()
{
    addAnswerRows();
}

void TestViewerLists::deletingDayMovesItToTrash()
{
    QFETCH(bool, answer);
    QFETCH(bool, fromContextMenu);
    m_boxes.answer = answer;
    const QString only = reportsOnlyDay();
    ReportWindow reportWindow;
    ReportBrowser window(reportWindow);
    window.readReportRoot();
    window.show();
    selectDay(window, QStringLiteral("14.12.2026"));
    QCOMPARE(window.reportList->topLevelItemCount(), 1);

    (fromContextMenu ? window.deleteSelectedDayAction : window.deleteDayAction)->trigger();

    // After a yes there is still just the question: a day moved whole needs no further message.
    QCOMPARE(m_boxes.shown, QStringList(QStringLiteral("VELTA|") + ReportBrowser::deleteDayQuestion()));
    QCOMPARE(QFileInfo::exists(only), !answer);
    // The day goes to the trash as one folder with its report inside, so it can be restored in one
    // step.
    const QString trashed = m_dir->filePath(QStringLiteral("data/Trash/files/14_12_2026/10_0_0_1.TXT"));
    QCOMPARE(QFileInfo::exists(trashed), answer);   // the data folder did not exist before
    if (answer) {
        QCOMPARE(captions(window.dayList), QStringList(QStringLiteral("13.12.2026")));
        // The deleted day was the one shown, so its reports must leave the list with it.
        QCOMPARE(window.reportList->topLevelItemCount(), 0);
    } else {
        QCOMPARE(window.dayList->topLevelItemCount(), 2);
    }
}

void TestViewerLists::dayThatCannotGoToTrashStays()
{
    // No trash can be made below a plain file; nothing may land in the working folder.
    const QString before = QDir::currentPath();
    // If a trash path came out relative, it would end up in the test folder, where the last check
    // looks for "files".
    QDir::setCurrent(m_dir->path());
    // A guard is needed because a failed check returns early, and the tests after this one would
    // then run with a working folder that has been deleted.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
    makeFile(m_dir->filePath(QStringLiteral("blocked")));
    const QString only = reportsOnlyDay();
    // "blocked" is a plain file, so no folder can be made below it. This replaces the data folder
    // that init set.
    qputenv("XDG_DATA_HOME", m_dir->filePath(QStringLiteral("blocked/data")).toUtf8());
    ReportWindow reportWindow;
    ReportBrowser window(reportWindow);
    window.readReportRoot();
    window.show();
    selectDay(window, QStringLiteral("14.12.2026"));
    window.deleteDayAction->trigger();
    QCOMPARE(m_boxes.shown.size(), 1);
    QVERIFY(QFileInfo::exists(only + QStringLiteral("/10_0_0_1.TXT")));
    QCOMPARE(captions(window.dayList), (QStringList{QStringLiteral("13.12.2026"), QStringLiteral("14.12.2026")}));
    // The day stays in the list but its reports are no longer shown, even though the report is
    // still on disk.
    QCOMPARE(window.reportList->topLevelItemCount(), 0);
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("files"))));
}

// The day holds what the monitor does not write: its reports go to the trash, the rest stays
// and is named.
void TestViewerLists::deletingDayLeavesWhatTheMonitorDidNotWrite()
{
    ReportWindow reportWindow;
    ReportBrowser window(reportWindow);
    window.readReportRoot();
    window.show();
    selectDay(window, QStringLiteral("13.12.2026"));
    window.deleteDayAction->trigger();

    // These two are moved one by one and lie directly in the trash's files folder, not in a day
    // folder as when a whole day goes.
    for (const char *report : {"10_0_0_1.TXT", "my_host.TXT"}) {
        QVERIFY2(!QFileInfo::exists(day() + u'/' + QLatin1String(report)), report);
        QVERIFY2(QFileInfo::exists(m_dir->filePath(QStringLiteral("data/Trash/files/")) + QLatin1String(report)),
                 report);
    }
    // The first three appear in the report list and yet count as not written by the monitor: a
    // lower-case extension, a hidden name and a folder. What is listed and what goes with the day
    // are two different rules.
    const QStringList others{
        QStringLiteral("lower_case.txt"), QStringLiteral(".10_0_0_9.TXT"),    QStringLiteral("x.txt"),
        QStringLiteral("notes.log"),      QStringLiteral("10_0_0_2.TXT.bak"), QStringLiteral("pipe.txt")};
    for (const QString &other : others)
        QVERIFY2(QFileInfo::exists(day() + u'/' + other) || QFileInfo(day() + u'/' + other).isSymLink(),
                 qPrintable(other));
    // The question comes first, then the notice of what stayed.
    QCOMPARE(m_boxes.shown.size(), 2);
    const QString said = m_boxes.shown.last();
    QVERIFY2(
        said.startsWith(QStringLiteral("Deň 13.12.2026 sa nevymazal celý: zostalo v ňom, čo monitor nezapisuje: ")),
        qPrintable(said));
    // Each entry left behind must be named with its full file name in quotes, not with the caption
    // the list gives it.
    for (const QString &other : others)
        QVERIFY2(said.contains(QStringLiteral("„%1“").arg(other)), qPrintable(other));
    QCOMPARE(captions(window.dayList), (QStringList{QStringLiteral("13.12.2026"), QStringLiteral("14.12.2026")}));
}

void TestViewerLists::realBoxesKeepTheirCaptionAndDefault_data()
{
    // The expected title is this test program's own file name, so renaming the test target means
    // changing it here.
    realBoxRows(QStringLiteral("tst_viewer_lists"), false);
}

// The viewer's own boxes: the program's file name as title, and Enter answers a question No.
void TestViewerLists::realBoxesKeepTheirCaptionAndDefault()
{
    // Undoes what init installed, so that current() gives the viewer's real boxes. cleanup repeats
    // the call with the same result.
    ViewerBoxes::install(nullptr);
    compareRealBox(realBoxShows(ViewerBoxes::current()));
}

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// meta-object code of a class declared in a .cpp file; without it the program would not link.
QTEST_MAIN(TestViewerLists)
#include "tst_viewer_lists.moc"
