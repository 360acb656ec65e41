/*
 * Checks a report window from end to end: reports are written into a temporary folder, opened,
 * shown, saved as rich text, printed to PDF, and the jobs are stopped midway. Before each test
 * init() makes a new folder and installs scripted message boxes and a PDF printer in place of the
 * real ones; cleanup() takes them out before the folder goes. openWith() runs a test's lambda
 * inside OpenReport while the window is up, so most tests copy what they see into locals there and
 * compare after the window has closed. Printed pages are judged by what pdftotext and pdfinfo read
 * from the PDF.
 */
#include "common/codepage.h"
#include "tests/smalldisk.h"
#include "tests/support/scriptedboxes.h"
#include "viewer/reportlinesview.h"
#include "viewer/reportprinter.h"
#include "viewer/reportreader.h"
#include "viewer/reportsavejob.h"
#include "viewer/reporttext.h"
#include "viewer/reportwindow.h"
#include "viewer/rtfreader.h"
#include "viewer/rtfwriter.h"
#include "viewer/viewerboxes.h"
#include "viewer/viewererror.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// A PDF printer that refuses to start a page after a number of them, as a printer that
// fails midway.
struct FailingPrinter : QPrinter
{
    // Counted down at each newPage, before the base class is reached. With 3, the first two calls
    // go through and the third returns false, as does each one after it. Qt begins the first page
    // without newPage, so three pages come out.
    int pagesLeft;
    explicit FailingPrinter(int pages) : QPrinter(QPrinter::HighResolution), pagesLeft(pages) {}
    bool newPage() override { return --pagesLeft > 0 && QPrinter::newPage(); }
};

// Prints into a PDF file in place of the default printer; none at all when pdfPath is empty.
struct PdfPrinter : PrinterSource
{
    QString pdfPath;
    int failAfterPages = 0;   // when not 0, the printer fails at that page
    // Counted before anything can throw, so a test can tell "no printer was asked for" from "a
    // printer was asked for and failed".
    int asked = 0;
    // Whether the hourglass was up at the moment of asking. It is sampled here because the cursor
    // is back to normal by the time a test can look.
    bool busyWhenAsked = false;

    std::unique_ptr<QPrinter> defaultPrinter() override
    {
        ++asked;
        busyWhenAsked = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        if (pdfPath.isEmpty())
            throw ViewerError(noDefaultPrinterMessage());
        // The two arms differ in type, and the failing printer's pointer converts to the plain
        // one, so the caller gets a QPrinter either way. newPage is virtual, which is how the
        // failure still reaches the print job through the base pointer.
        auto printer = failAfterPages ? std::make_unique<FailingPrinter>(failAfterPages)
                                      : std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdfPath);
        return printer;
    }
};

// Prints or saves and lets the event loop turn until the job has ended.
void triggerToEnd(ReportWindow &window, QAction *command)
{
    // When no job starts, as after a cancelled dialog, the wait below ends at once. A QVERIFY that
    // fails in here returns from this helper only: the test is marked as failed, but the caller's
    // lambda runs on and the window still gets closed.
    command->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !window.working(); }, 300000));
}

// A report over bytes (ReportWindow::TextEditBytes unless told) of many pages, every 50th line
// wrapping.
QByteArray manyPages(qsizetype bytesOver = ReportWindow::TextEditBytes)
{
    // The size is checked before each line is added, so the result is over bytesOver by one line
    // at most. Lines are numbered from 1 and each ends in CR LF, so the count of line feeds is
    // also the number of the last line; tests use that to look for the end of the report on paper.
    QByteArray bytes;
    for (int i = 1; bytes.size() <= bytesOver; ++i)
        bytes += "Riadok " + QByteArray::number(i) + " Prijat\xe9: 56 bytov z 10.0.0.1 za 1 ms"
            + (i % 50 ? QByteArray()
                      : " a tento riadok je dlhsi nez sirka strany, preto sa zalomi na dalsi riadok "
                        "rovnako ako v dokumente, ktory tlacil report doteraz")
            + "\r\n";
    return bytes;
}

int pdfPages(const QString &pdf);

QString run(const QString &program, const QStringList &arguments)
{
    // A missing tool comes back as readable text instead of an empty string, so a check that
    // prints its input names what has to be installed.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return QStringLiteral("<%1 is missing: scripts/install-deps.sh installs it>").arg(program);
    QProcess p;
    p.start(path, arguments);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString &pdf)
{
    // Gives 0 when pdfinfo is missing or prints no page count, since an unmatched capture is empty
    // and converts to 0. A check for more than some number of pages then fails.
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
}

}   // namespace

// Qt Test calls the private slots as tests, with init and cleanup around each of them and around
// each data row. A slot ending in _data fills the table for the test of the same name.
class TestViewerReport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void copyExistsWhileOpenAndGoneAfter_data();
    void copyExistsWhileOpenAndGoneAfter();
    void reportInProgramFolderIsKept();
    void unwritableProgramFolderUsesCache();
    void copyThatFailsSaysSo();
    void largeReportLoadsInPieces();
    void missingReportShowsNothing();
    void emptyAndRichReports_data();
    void emptyAndRichReports();
    void windowLooksAsItShould();
    void saveAsWritesRichText();
    void saveAsCancelledOrFailing();
    void saveAsOntoFullDiskKeepsTheOldFile();
    void printsToDefaultPrinter();
    void printAnsweredNo();
    void noDefaultPrinter();
    void printThatFailsSaysSo();
    void printThatFailsMidwaySaysSo();
    void saveIsWhatTheTextEditSaved_data();
    void saveIsWhatTheTextEditSaved();
    void largeReportPrintsAsTheDocumentPrinted();
    void largeReportAnswersWhileItLoads();
    void largeReportAnswersWhileWorking_data();
    void largeReportAnswersWhileWorking();
    void jobStoppedMidway_data();
    void jobStoppedMidway();

private:
    // The folder the copy was made in, below which parent it stands, and that it is the
    // only entry there.
    static QString copyFolderBelow(const QString &copyPath, const QString &parent);
    // init() makes this folder, and only this one; the cache folder is left for the window to make
    // when it needs it.
    QString programFolder() const { return m_dir->filePath(QStringLiteral("bin")); }
    QString cacheFolder() const { return m_dir->filePath(QStringLiteral("cache/sentiview")); }
    QString writeReport(const QString &path, const QByteArray &bytes);
    // Opens path in a report window and runs whileOpen inside it before closing it.
    // Returns whether the window was shown.
    bool openWith(ReportWindow &window, const QString &path, const std::function<void()> &whileOpen = {});

    // Held by pointer so that init() can put a new folder in its place. Resetting it deletes the
    // folder with all that the test left there.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Installed by address, so the object must stay put; init() resets it by assigning a new
    // value. Tests set the answers beforehand (saveAs, answer) and read the boxes shown, in order,
    // from shown.
    ScriptedBoxes m_boxes;
    PdfPrinter m_printer;
    QString m_report;
    QByteArray m_reportBytes;
};

void TestViewerReport::init()
{
    // The new values assigned below wipe the answers, recorded messages and printer settings of
    // the test before. Without that a leftover failAfterPages or saveAs would change the next
    // test.
    m_dir = std::make_unique<QTemporaryDir>();
    QDir().mkpath(programFolder());
    m_boxes = ScriptedBoxes();
    ViewerBoxes::install(&m_boxes);
    m_printer = PdfPrinter();
    PrinterSource::install(&m_printer);
    // Written as readable text and turned into the single-byte code page, which is the form in
    // which a plain report lies on disk. The accents therefore test the decoding as well.
    m_reportBytes = CodePage::toAnsi(QStringLiteral("**********13.12.2026 10:00:01************\r\n"
                                                    "Adresa: '10.0.0.1'\r\n"
                                                    "Odoslaných: 56 bytov na 10.0.0.1 (10.0.0.1)\r\n"
                                                    "Prijaté: 56 bytov z 10.0.0.1 za 1 ms\r\n"
                                                    "++++++++++HTTP++++++++++\r\n"
                                                    "HTTP - pripojenie OK\r\n"));
    m_report = writeReport(m_dir->filePath(QStringLiteral("reports/13_12_2026/10_0_0_1.TXT")), m_reportBytes);
}

void TestViewerReport::cleanup()
{
    // Qt Test runs this after a failed test too, so a test may return early from a QVERIFY without
    // leaving its boxes or printer installed for the next one.
    ViewerBoxes::install(nullptr);
    PrinterSource::install(nullptr);
    m_dir.reset();
}

QString TestViewerReport::writeReport(const QString &path, const QByteArray &bytes)
{
    // Makes the folders first, so a test can name a path of any depth. An existing file is
    // truncated, and the path is returned unchanged so that a call can stand where the path is
    // needed.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

bool TestViewerReport::openWith(ReportWindow &window, const QString &path, const std::function<void()> &whileOpen)
{
    // Stays false when OpenReport returns without showing a window: the timer can fire only in the
    // event loop that turns while the window is open. That is how a test learns that a report was
    // refused.
    bool shown = false;
    QTimer timer;   // dies with this call, so a window that never opens leaves nothing behind
    timer.setSingleShot(true);
    // The lambda holds references to locals of this call. That holds because OpenReport comes back
    // only after the window has closed, and the timer ends with the call.
    connect(&timer, &QTimer::timeout, &window, [&] {
        shown = window.isVisible();
        if (whileOpen)
            whileOpen();
        // This is what lets OpenReport return. It runs even when a QVERIFY inside whileOpen fails,
        // since that leaves only whileOpen. A test that has closed the window itself makes this a
        // second trigger.
        window.closeAction->trigger();
    });
    // Has to be started before OpenReport, which does not return until the window is closed.
    timer.start(0);
    window.OpenReport(path);
    return shown;
}

QString TestViewerReport::copyFolderBelow(const QString &copyPath, const QString &parent)
{
    // Steps up twice from the copy. For bin/x/10_0_0_1.TXT the folder is bin/x and its parent is
    // bin, so with bin as parent the answer is bin/x. A copy lying straight in bin gives the
    // folder bin, whose parent is not bin, and the answer is empty.
    const QString folder = QFileInfo(copyPath).absolutePath();
    return QFileInfo(folder).absolutePath() == QFileInfo(parent).absoluteFilePath() ? folder : QString();
}

void TestViewerReport::copyExistsWhileOpenAndGoneAfter_data()
{
    QTest::addColumn<QString>("reportName");
    QTest::addColumn<bool>("besideIsFolder");
    QTest::newRow("file of the report's name") << QStringLiteral("10_0_0_1.TXT") << false;
    // The monitor's recipient list lives beside the programs.
    QTest::newRow("recipient list") << QStringLiteral("sentimail.txt") << false;
    // A folder in the way is a case of its own: it cannot be overwritten like a file, and a
    // careless removal would take its contents along.
    QTest::newRow("folder of the report's name") << QStringLiteral("10_0_0_1.TXT") << true;
}

void TestViewerReport::copyExistsWhileOpenAndGoneAfter()
{
    QFETCH(QString, reportName);
    QFETCH(bool, besideIsFolder);
    const QString report = writeReport(m_dir->filePath(QStringLiteral("reports/13_12_2026/") + reportName),
                                       m_reportBytes);
    // Something of the report's name already stands beside the programs: the viewer did not
    // make it, so it must neither replace nor delete it.
    const QString beside = programFolder() + u'/' + reportName;
    // Differs from the report's bytes, so a copy written over this file shows up in the
    // comparison.
    const QByteArray besideBytes = "alerts@example.org\r\nnoc@example.org\r\n";
    if (besideIsFolder)
        QVERIFY(QDir().mkpath(beside + QStringLiteral("/inside")));
    else
        writeReport(beside, besideBytes);
    // Asked twice, while the window is open and after it has closed, because the copying could
    // replace the entry and the tidying up could delete it. For a folder the check is on its inner
    // folder, which a recursive delete would take.
    const auto besideIntact = [&] {
        if (besideIsFolder)
            return QFileInfo(beside + QStringLiteral("/inside")).isDir();
        QFile f(beside);
        return f.open(QIODevice::ReadOnly) && f.readAll() == besideBytes;
    };

    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    // Filled while the window is open and compared later, as the copy no longer exists once
    // openWith has returned.
    QString title, shownText, copyPath;
    QByteArray copyBytes;
    bool intactWhileOpen = false;
    QVERIFY(openWith(window, report, [&] {
        title = window.windowTitle();
        shownText = window.textView->toPlainText();
        copyPath = window.copyPath();
        intactWhileOpen = besideIntact();
        QFile f(copyPath);
        if (f.open(QIODevice::ReadOnly))
            copyBytes = f.readAll();
    }));
    QCOMPARE(title, QFileInfo(reportName).completeBaseName().replace(u'_', u'.'));
    QVERIFY(intactWhileOpen);
    QVERIFY2(!copyFolderBelow(copyPath, programFolder()).isEmpty(), qPrintable(copyPath));
    QCOMPARE(QFileInfo(copyPath).fileName(), reportName);
    QCOMPARE(copyBytes, m_reportBytes);
    QVERIFY(shownText.contains(QStringLiteral("Odoslaných: 56 bytov na 10.0.0.1 (10.0.0.1)\nPrijaté:")));
    // Afterwards the copy and its folder are gone, and only what was there before stays.
    QVERIFY(besideIntact());
    // Hidden entries are listed too, so a leftover folder whose name begins with a dot would also
    // fail this.
    QCOMPARE(QDir(programFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList(reportName));
    QVERIFY(QFileInfo::exists(report));
    QVERIFY(!window.isVisible());
    QVERIFY(m_boxes.shown.isEmpty());
}

void TestViewerReport::reportInProgramFolderIsKept()
{
    // Here the report itself lies in the folder where the copy is made, under the name the copy
    // bears. Removing the copy at closing must not touch it.
    const QString report = writeReport(programFolder() + QStringLiteral("/10_0_0_5.TXT"), m_reportBytes);
    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QString shownText;
    QVERIFY(openWith(window, report, [&] { shownText = window.textView->toPlainText(); }));
    QVERIFY(shownText.startsWith(QStringLiteral("**********13.12.2026")));
    QFile f(report);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), m_reportBytes);
    QVERIFY(m_boxes.shown.isEmpty());
}

void TestViewerReport::unwritableProgramFolderUsesCache()
{
    // A plain file stands where a folder would be needed, so nothing can be made below it, whoever
    // runs the test. Taking away write permission would not stop root.
    writeReport(m_dir->filePath(QStringLiteral("plainfile")), "x");
    ReportWindow window;
    window.setCopyFolders(m_dir->filePath(QStringLiteral("plainfile/bin")), cacheFolder());
    QString copyPath;
    bool existed = false;
    QVERIFY(openWith(window, m_report, [&] {
        copyPath = window.copyPath();
        existed = QFileInfo::exists(copyPath);
    }));
    QVERIFY2(!copyFolderBelow(copyPath, cacheFolder()).isEmpty(), qPrintable(copyPath));
    QCOMPARE(QFileInfo(copyPath).fileName(), QStringLiteral("10_0_0_1.TXT"));
    QVERIFY(existed);
    QVERIFY(!QFileInfo::exists(copyPath));
    // Checks for the copy's own folder as well: removing just the file would leave an entry here.
    QVERIFY(QDir(cacheFolder()).isEmpty());
    QVERIFY(m_boxes.shown.isEmpty());
}

void TestViewerReport::copyThatFailsSaysSo()
{
    // Neither the program folder nor the cache folder can be made: both lie below a file.
    writeReport(m_dir->filePath(QStringLiteral("plainfile")), "x");
    ReportWindow window;
    window.setCopyFolders(m_dir->filePath(QStringLiteral("plainfile/bin")),
                          m_dir->filePath(QStringLiteral("plainfile/cache")));
    // False means that the window never opened: without a copy the report is not shown at all, and
    // the one message is all the user gets.
    QVERIFY(!openWith(window, m_report));
    QCOMPARE(m_boxes.shown, QStringList(QStringLiteral("Nepodarilo sa prekopirovat subor Reportu!!!")));
    QVERIFY(window.copyPath().isEmpty());
}

// A report of many pieces shows while it is still being read, under the busy cursor, and
// ends up as the same text as when read whole: a CR LF across the end of a piece, a lone
// CR, a line longer than a piece and accented letters.
void TestViewerReport::largeReportLoadsInPieces()
{
    // The pieces are cut at fixed byte counts, so the odd spots are placed by arithmetic on
    // PieceBytes instead of being left to chance.
    QByteArray bytes;
    const QByteArray line = "Prijat\xe9: 56 bytov z 10.0.0.1 za 1 ms\r\n";
    while (bytes.size() < ReportReader::PieceBytes - 1 - line.size())
        bytes += line;
    // The loop stops with between 1 and line.size() bytes to go, so the padding is never negative.
    // It brings the size to PieceBytes - 1, and the CR added next takes that index, with its LF as
    // the first byte of the second piece.
    bytes += QByteArray(ReportReader::PieceBytes - 1 - bytes.size(), 'a');
    bytes += "\r\n";   // the CR is the last byte of the first piece
    QVERIFY(bytes.indexOf("\r\n", ReportReader::PieceBytes - 1) == ReportReader::PieceBytes - 1);
    bytes += "lone CR\rnext\r\n";
    // Three pieces long, so wherever it starts at least two whole pieces hold no line end, and the
    // reader has to carry an unfinished line across them.
    bytes += QByteArray(3 * ReportReader::PieceBytes, '\x9a') + "\r\n";   // š
    while (bytes.size() < 1024 * 1024)
        bytes += line;
    bytes += "last line without end";
    const QString report = writeReport(m_dir->filePath(QStringLiteral("reports/13_12_2026/big.TXT")), bytes);

    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    // The starting values are those that fail, for instance busyAfter is true, so a lambda that
    // never ran cannot pass the checks below.
    bool loadingWhenShown = false, busyWhenShown = false, finished = false, busyAfter = true, linesView = false;
    qsizetype shownAtFirst = -1;
    QString shownText;
    QVERIFY(openWith(window, report, [&] {
        loadingWhenShown = window.loading();
        linesView = window.linesView->isVisible() && !window.textView->isVisible() && window.linesView->lines();
        busyWhenShown = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        // Compared later with half the size of the file. A length above 0 and below half proves
        // that the window was shown on part of the text and did not wait for all of it.
        shownAtFirst = linesView ? window.linesView->lines()->text().size() : -1;
        // Waiting here lets the event loop turn with the window still open, and that is what
        // carries the reading on to its end.
        finished = QTest::qWaitFor([&] { return !window.loading(); }, 300000);
        busyAfter = QApplication::overrideCursor() != nullptr;
        shownText = linesView ? window.linesView->lines()->text() : QString();
    }));
    QVERIFY(linesView);
    QVERIFY(loadingWhenShown);
    QVERIFY(busyWhenShown);
    QVERIFY(shownAtFirst > 0 && shownAtFirst < bytes.size() / 2);
    QVERIFY(finished);
    QVERIFY(!busyAfter);
    const QString expected = ReportText::fromBytes(bytes);
    // Sizes come first because they make a short message. The texts are compared with a plain ==
    // so that a mismatch does not print a megabyte of report.
    QCOMPARE(shownText.size(), expected.size());
    QVERIFY(shownText == expected);
    QVERIFY(m_boxes.shown.isEmpty());

    // The same window shows a small report in its text edit again.
    bool textEdit = false;
    // Reopening the same window catches state left by the large report, such as the lines view
    // still showing or loading still set.
    QVERIFY(openWith(window, m_report, [&] {
        textEdit = window.textView->isVisible() && !window.linesView->isVisible() && !window.loading();
        shownText = window.textView->toPlainText();
    }));
    QVERIFY(textEdit);
    QCOMPARE(shownText, ReportText::fromBytes(m_reportBytes));
}

void TestViewerReport::missingReportShowsNothing()
{
    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QVERIFY(!openWith(window, m_dir->filePath(QStringLiteral("reports/13_12_2026/gone.TXT"))));
    // This path exists, as init() wrote a report into it, but it is a folder. It is refused as
    // silently as the missing file above, and neither leaves a copy behind.
    QVERIFY(!openWith(window, m_dir->filePath(QStringLiteral("reports/13_12_2026"))));
    QVERIFY(m_boxes.shown.isEmpty());
    QVERIFY(QDir(programFolder()).isEmpty());
}

void TestViewerReport::emptyAndRichReports_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    // The escapes are bytes of code page 1250: e9 is é and fd is ý. \par becomes the one line
    // feed, the bold group leaves just its text, and the closing braces add no line at the end.
    QTest::newRow("rich text") << QByteArray(
        "{\\rtf1\\ansi\\ansicpg1250{\\fonttbl{\\f0 Courier;}}\\f0 Prijat\\'e9\\par {\\b druh\\'fd}}")
                               << QStringLiteral("Prijaté\ndruhý");
}

void TestViewerReport::emptyAndRichReports()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString report = writeReport(m_dir->filePath(QStringLiteral("reports/13_12_2026/my_host.TXT")), bytes);
    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QString shownText, title;
    QVERIFY(openWith(window, report, [&] {
        shownText = window.textView->toPlainText();
        title = window.windowTitle();
    }));
    QCOMPARE(shownText, text);
    // Each underscore turns into a dot, in a host name as well as in an address.
    QCOMPARE(title, QStringLiteral("my.host"));
}

void TestViewerReport::windowLooksAsItShould()
{
    ReportWindow window;
    QCOMPARE(window.size(), QSize(544, 375));
    QCOMPARE(window.pos(), QPoint(191, 107));
    QVERIFY(window.textView->isReadOnly());
    QCOMPARE(window.textView->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(window.textView->lineWrapMode(), QTextEdit::WidgetWidth);
    // The window is never shown in this test, so isVisible would be false for every child.
    // isVisibleTo tells what would appear if the window were shown.
    QVERIFY(window.textView->isVisibleTo(&window));
    QVERIFY(!window.linesView->isVisibleTo(&window));
    QCOMPARE(window.linesView->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(window.linesView->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(window.saveAsAction->text(), QStringLiteral("Uložiť ako ..."));
    QCOMPARE(window.printAction->text(), QStringLiteral("Tlačiť ..."));
    QCOMPARE(window.closeAction->text(), QStringLiteral("Koniec"));
    QVERIFY(window.windowFlags() & Qt::WindowMaximizeButtonHint);
}

void TestViewerReport::saveAsWritesRichText()
{
    // Accents, a character outside the code page and the three escaped characters.
    const QString text = QStringLiteral("Ďurčo {ťažký} C:\\cesta\\ Ω\nPrijaté: 56 bytov\n");
    const QString report = writeReport(
        m_dir->filePath(QStringLiteral("reports/13_12_2026/a.TXT")),
        "{\\rtf1 "
            + QByteArray("\\'cfur\\'e8o \\{\\'9da\\'9ek\\'fd\\} C:\\\\cesta\\\\ \\u937?\\par "
                         "Prijat\\'e9: 56 bytov\\par }"));
    // The chosen name has no extension and exists: it is replaced as it is.
    const QString target = writeReport(m_dir->filePath(QStringLiteral("saved/report")), "old content");
    m_boxes.saveAs = target;
    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QString shownText;
    QVERIFY(openWith(window, report, [&] {
        shownText = window.textView->toPlainText();
        triggerToEnd(window, window.saveAsAction);
    }));
    QCOMPARE(shownText, text);
    QCOMPARE(m_boxes.shown, QStringList(QStringLiteral("save: Report uložiť ako|Textové súbory *TXT (*.txt)")));
    // The dialog's filter offers *.txt, yet the chosen name must be used as given, with no
    // extension added.
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".txt")));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray rtf = saved.readAll();
    QVERIFY(rtf.startsWith("{\\rtf1"));
    QCOMPARE(RtfReader::read(rtf), text);

    // Loading the saved file again shows the same text.
    QString again;
    // The file's name has no extension, so only its contents can tell that it is rich text and not
    // a plain report.
    QVERIFY(openWith(window, target, [&] { again = window.textView->toPlainText(); }));
    QCOMPARE(again, text);
}

void TestViewerReport::saveAsCancelledOrFailing()
{
    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    // No file name chosen means a cancelled dialog, so no job starts and triggerToEnd returns at
    // once.
    m_boxes.saveAs.clear();
    QVERIFY(openWith(window, m_report, [&] { triggerToEnd(window, window.saveAsAction); }));
    QCOMPARE(m_boxes.shown.size(), 1);   // the dialog only

    m_boxes.shown.clear();
    writeReport(m_dir->filePath(QStringLiteral("plainfile")), "x");
    // The path leads through a plain file, so the target cannot be created. The error box has to
    // follow the dialog, which makes two entries.
    m_boxes.saveAs = m_dir->filePath(QStringLiteral("plainfile/out.rtf"));
    QVERIFY(openWith(window, m_report, [&] { triggerToEnd(window, window.saveAsAction); }));
    QCOMPARE(m_boxes.shown.size(), 2);
    QVERIFY2(m_boxes.shown.at(1).startsWith(QStringLiteral("error: Súbor \"")), qPrintable(m_boxes.shown.at(1)));
}

void TestViewerReport::saveAsOntoFullDiskKeepsTheOldFile()
{
    SmallDisk disk;
    QVERIFY(disk.isValid());
    // Written while there is still room. The old contents are what a failed save has to leave in
    // place.
    const QString target = writeReport(disk.filePath(QStringLiteral("saved.rtf")), "old content");
    m_boxes.saveAs = target;
    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    bool filled = false;
    QVERIFY(openWith(window, m_report, [&] {
        filled = disk.fill();   // only now: the window's own copy is made first
        triggerToEnd(window, window.saveAsAction);
    }));
    QVERIFY(filled);
    QCOMPARE(m_boxes.shown.size(), 2);
    QVERIFY2(m_boxes.shown.at(1).startsWith(QStringLiteral("error: Do súboru \"")), qPrintable(m_boxes.shown.at(1)));
    // The message must carry the system's own reason, so that the user learns that the disk is
    // full and not merely that saving failed.
    QVERIFY2(m_boxes.shown.at(1).contains(disk.reason()), qPrintable(m_boxes.shown.at(1)));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("old content"));
    // The new text must not reach the target until it is written whole, and a half-written file
    // beside it must not be left lying about after the failure.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{QStringLiteral("saved.rtf")});
}

void TestViewerReport::printsToDefaultPrinter()
{
    // Enough lines for several pages; each line shows on paper.
    QByteArray bytes = m_reportBytes;
    // Together with the six lines of the standard report this is too much for one page. The first
    // and the last numbered lines are looked for below, so a job that drops its later pages fails.
    for (int i = 1; i <= 150; ++i)
        bytes += "Riadok " + QByteArray::number(i) + " Prijat\xe9\r\n";
    const QString report = writeReport(m_dir->filePath(QStringLiteral("reports/13_12_2026/10_0_0_7.TXT")), bytes);
    m_printer.pdfPath = m_dir->filePath(QStringLiteral("printed.pdf"));
    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QVERIFY(openWith(window, report, [&] { triggerToEnd(window, window.printAction); }));

    QCOMPARE(m_boxes.shown, QStringList(QStringLiteral("SENTINEX|Má sa report vytlačiť ?")));
    QCOMPARE(m_printer.asked, 1);
    // The hourglass has to be up before the printer is looked for, and not only once the pages are
    // being drawn.
    QVERIFY(m_printer.busyWhenAsked);
    QVERIFY(!QApplication::overrideCursor());
    const QString text = run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-layout"), m_printer.pdfPath, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("Odoslaných: 56 bytov na 10.0.0.1 (10.0.0.1)")), qPrintable(text.left(500)));
    QVERIFY(text.contains(QStringLiteral("++++++++++HTTP++++++++++")));
    QVERIFY(text.contains(QStringLiteral("Riadok 1 Prijaté")));
    QVERIFY(text.contains(QStringLiteral("Riadok 150 Prijaté")));
    const QString info = run(QStringLiteral("pdfinfo"), {m_printer.pdfPath});
    // The job is named after the report's file, extension and underscores included, unlike the
    // window's title.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+10_0_0_7\\.TXT\\n"))), qPrintable(info));
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    QVERIFY(pages.hasMatch());
    QVERIFY(pages.captured(1).toInt() >= 2);
}

void TestViewerReport::printAnsweredNo()
{
    m_boxes.answer = false;
    // A path is set although nothing may be printed: if the answer were ignored, the PDF would
    // appear here and be noticed.
    m_printer.pdfPath = m_dir->filePath(QStringLiteral("printed.pdf"));
    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QVERIFY(openWith(window, m_report, [&] { triggerToEnd(window, window.printAction); }));
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_printer.asked, 0);
    QVERIFY(!QFileInfo::exists(m_printer.pdfPath));
}

// The system's own default printer: none can be reached here.
void TestViewerReport::noDefaultPrinter()
{
    // Takes out the PDF printer that init() installed, so the real source is asked. The server is
    // pointed at a socket that does not exist, and PRINTER and LPDEST are unset because either
    // could name a default printer. These settings last for the rest of the process, while later
    // tests get the PDF printer back from init().
    PrinterSource::install(nullptr);
    qputenv("CUPS_SERVER", m_dir->filePath(QStringLiteral("no-cups.sock")).toUtf8());
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QVERIFY(openWith(window, m_report, [&] { triggerToEnd(window, window.printAction); }));
    QCOMPARE(m_boxes.shown,
             (QStringList{QStringLiteral("SENTINEX|Má sa report vytlačiť ?"),
                          QStringLiteral("error: Nie je zvolená žiadna predvolená tlačiareň.")}));
    QVERIFY(!QApplication::overrideCursor());
}

void TestViewerReport::printThatFailsSaysSo()
{
    writeReport(m_dir->filePath(QStringLiteral("plainfile")), "x");
    // The PDF cannot be created below a plain file, so this job fails at its start, unlike the one
    // that fails midway.
    m_printer.pdfPath = m_dir->filePath(QStringLiteral("plainfile/printed.pdf"));
    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QVERIFY(openWith(window, m_report, [&] { triggerToEnd(window, window.printAction); }));
    QCOMPARE(m_boxes.shown.size(), 2);
    QVERIFY2(m_boxes.shown.at(1).startsWith(QStringLiteral("error: ")), qPrintable(m_boxes.shown.at(1)));
    QVERIFY(!QApplication::overrideCursor());
}

// A printer that fails after the job has gone on over a few turns of the event loop: the
// standard error message once, the hourglass gone before it, the commands back.
void TestViewerReport::printThatFailsMidwaySaysSo()
{
    const QString report = writeReport(m_dir->filePath(QStringLiteral("reports/13_12_2026/10_0_0_8.TXT")), manyPages());
    m_printer.pdfPath = m_dir->filePath(QStringLiteral("printed.pdf"));
    // Counted in steps of the job, so the failure comes after several turns of the event loop
    // whatever the size of a step.
    m_printer.failAfterPages = 3 * ReportPrint::PagesPerStep;
    struct : ScriptedBoxes
    {
        // Starts as true, so the test also fails if the error box is never shown. The cursor has
        // to be read inside error(), since it will be gone afterwards in any case.
        bool busyAtError = true;
        void error(QWidget *parent, const QString &text) override
        {
            busyAtError = QApplication::overrideCursor() != nullptr;
            ScriptedBoxes::error(parent, text);
        }
    } boxes;
    // Replaces the boxes from init() for this test. The object is declared before the window and
    // so outlives it, and cleanup() drops the pointer before the next test.
    ViewerBoxes::install(&boxes);
    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    bool printingAfterTrigger = false;
    QVERIFY(openWith(window, report, [&] {
        window.printAction->trigger();
        // Still working right after the trigger means that the command returned with the job under
        // way and did not print everything in one go.
        printingAfterTrigger = window.working();
        QVERIFY(QTest::qWaitFor([&] { return !window.working(); }, 300000));
    }));
    QVERIFY(printingAfterTrigger);
    QCOMPARE(boxes.shown,
             (QStringList{QStringLiteral("SENTINEX|Má sa report vytlačiť ?"),
                          QStringLiteral("error: Tlač reportu \"10_0_0_8.TXT\" sa nepodarila.")}));
    QVERIFY(!boxes.busyAtError);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(window.printAction->isEnabled() && window.saveAsAction->isEnabled());
}

// The text a text edit gave back after showing text, as the window showed every report
// before: its lines in one block, separated by line separators.
static QString throughTextEdit(const QString &text)
{
    QTextEdit edit;
    QTextCursor cursor(edit.document());
    QString separated = text;
    // Line separators keep the whole text in one block. toPlainText gives them back as line feeds
    // but also turns no-break spaces into ordinary ones, so the result can differ from the text
    // put in; the expected files are built from this result.
    separated.replace(u'\n', QChar::LineSeparator);
    cursor.insertText(separated);
    return edit.toPlainText();
}

void TestViewerReport::saveIsWhatTheTextEditSaved_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // No-break spaces, bytes the code page lacks, a lone CR, tabs, RTF's own characters.
    const QByteArray plain = "Adresa:\xa0'10.0.0.1' {x} C:\\cesta\r\nOdoslan\xfd"
                             "ch:\t56\x98\x81 bytov\rPrijat\xe9\n\r\n";
    const QByteArray rich = "{\\rtf1\\ansi\\ansicpg1250 Prijat\\'e9\\'a0x\\par a\\'0db\\line \\u8232?c\\u8233?d"
                            "\\u-560?e\\'00f\\tab g\\par }";
    // Adds units until the size is over TextEditBytes, so the report lands in the lines view, and
    // only then adds the tail. The tail thus stays the true end of the file.
    const auto repeated = [](const QByteArray &unit, QByteArray head, QByteArray tail) {
        while (head.size() <= ReportWindow::TextEditBytes)
            head += unit;
        return head + tail;
    };
    QTest::newRow("small plain report") << plain;
    QTest::newRow("large plain report") << repeated(plain, {}, "last line without end\xa0");
    QTest::newRow("small rich report") << rich;
    // The closing brace is cut from the head and put back as the tail, so the repeated paragraphs
    // lie inside the RTF group.
    QTest::newRow("large rich report") << repeated("Riadok \\'e9\\'a0\\'0d\\par ", rich.chopped(1), "}");
}

// Saving writes byte for byte what the window saved when every report showed in a text edit.
void TestViewerReport::saveIsWhatTheTextEditSaved()
{
    QFETCH(QByteArray, bytes);
    const QString report = writeReport(m_dir->filePath(QStringLiteral("reports/13_12_2026/10_0_0_2.TXT")), bytes);
    m_boxes.saveAs = m_dir->filePath(QStringLiteral("saved.rtf"));
    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    bool large = false;
    QVERIFY(openWith(window, report, [&] {
        large = window.linesView->isVisible();
        triggerToEnd(window, window.saveAsAction);
    }));
    // Makes sure that each row took the path its name promises: a report of up to TextEditBytes
    // shows in the text edit, a larger one in the lines view.
    QCOMPARE(large, bytes.size() > ReportWindow::TextEditBytes);
    QFile saved(m_boxes.saveAs);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray expected = RtfWriter::write(throughTextEdit(ReportText::fromBytes(bytes)));
    const QByteArray rtf = saved.readAll();
    QCOMPARE(rtf.size(), expected.size());
    QVERIFY(rtf == expected);
    QCOMPARE(m_boxes.shown.size(), 1);   // the dialog, no error
}

// Printed as the text document printed the whole text: the same pages with the same lines.
void TestViewerReport::largeReportPrintsAsTheDocumentPrinted()
{
    const QByteArray bytes = manyPages();
    const QString report = writeReport(m_dir->filePath(QStringLiteral("reports/13_12_2026/10_0_0_8.TXT")), bytes);
    m_printer.pdfPath = m_dir->filePath(QStringLiteral("printed.pdf"));
    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QVERIFY(openWith(window, report, [&] { triggerToEnd(window, window.printAction); }));
    QCOMPARE(m_printer.asked, 1);

    const QString expectedPdf = m_dir->filePath(QStringLiteral("document.pdf"));
    {
        // The reference print. Its printer comes straight from a second source that is never
        // installed, so it has the same format and resolution as the one the window used. The
        // block ends both printer and document before pdftotext reads the file.
        PdfPrinter source;
        source.pdfPath = expectedPdf;
        std::unique_ptr<QPrinter> printer = source.defaultPrinter();
        printer->setDocName(QStringLiteral("10_0_0_8.TXT"));
        QTextDocument document;
        // Set before the text, so that the lines are measured and wrapped in the printer's
        // resolution and not the screen's.
        document.documentLayout()->setPaintDevice(printer.get());
        document.setDocumentMargin(0);
        document.setPlainText(ReportText::fromBytes(bytes));
        // With a page size set, print() keeps this pagination; without one it would lay out a copy
        // with margins of its own, and the pages would break elsewhere.
        document.setPageSize(printer->pageLayout().paintRectPixels(printer->resolution()).size());
        document.print(printer.get());
    }
    const QStringList args{QStringLiteral("-layout")};
    const QString printed = run(QStringLiteral("pdftotext"),
                                args + QStringList{m_printer.pdfPath, QStringLiteral("-")});
    const QString expected = run(QStringLiteral("pdftotext"), args + QStringList{expectedPdf, QStringLiteral("-")});
    QVERIFY(printed.contains(QStringLiteral("Riadok 1 Prijaté")));
    QVERIFY(printed.contains(QStringLiteral("Riadok %1 Prijaté").arg(bytes.count('\n'))));
    // Keeps the comparison from passing on nothing: two empty outputs would also have equal page
    // counts. pdftotext ends each page with a form feed, so their number is the number of pages.
    QVERIFY(expected.count(u'\f') > 10);
    QCOMPARE(printed.count(u'\f'), expected.count(u'\f'));   // pages
    // Page by page the same lines. The document also drew, clipped away at the foot of a
    // page, a sliver of the row that opens the next one; text extraction still finds it.
    const QStringList printedPages = printed.split(u'\f');
    const QStringList expectedPages = expected.split(u'\f');
    for (qsizetype page = 0; page < expectedPages.size(); ++page) {
        QStringList want = expectedPages.at(page).split(u'\n', Qt::SkipEmptyParts);
        const QStringList next = page + 1 < expectedPages.size()
            ? expectedPages.at(page + 1).split(u'\n', Qt::SkipEmptyParts)
            : QStringList();
        // Neighbouring rows of this report always differ, since each line carries its number and
        // the wrapped text differs from it. A last row equal to the first of the next page can
        // therefore only be that sliver, and it is dropped from the expected page.
        if (!want.isEmpty() && !next.isEmpty() && want.last() == next.first())
            want.removeLast();
        QCOMPARE(printedPages.at(page).split(u'\n', Qt::SkipEmptyParts), want);
    }
    const QString info = run(QStringLiteral("pdfinfo"), {m_printer.pdfPath});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+10_0_0_8\\.TXT\\n"))), qPrintable(info));
}

// While a large report is read, the window paints and answers: the first lines are there
// before the rest, a key scrolls to the end of what has arrived, and the event loop turns
// between pieces.
void TestViewerReport::largeReportAnswersWhileItLoads()
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < 40 * ReportReader::PieceBytes; ++i)
        bytes += "Riadok " + QByteArray::number(i) + " Prijat\xe9: 56 bytov z 10.0.0.1 za 1 ms\r\n";
    // One more than the line feeds, because the text after the last CR LF counts as a line, though
    // an empty one.
    const qsizetype allLines = bytes.count('\n') + 1;
    const QString report = writeReport(m_dir->filePath(QStringLiteral("reports/13_12_2026/big.TXT")), bytes);
    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    int turnsWhileLoading = 0;
    qsizetype linesAtFirst = 0, topAfterEnd = 0, topAtTheEnd = 0;
    bool loadingAfterKey = false;
    QString firstLine;
    QVERIFY(openWith(window, report, [&] {
        ReportLinesView *view = window.linesView;
        linesAtFirst = view->lines()->count();
        firstLine = view->lines()->line(0);
        QTimer turns;
        // Adds 1 only for a turn that falls into the loading, so turns after its end cannot make
        // up the count.
        connect(&turns, &QTimer::timeout, [&] { turnsWhileLoading += window.loading(); });
        turns.start(0);
        // The wait also ends if loading finishes early. The checks on turnsWhileLoading and
        // loadingAfterKey then fail, and the test does not hang for five minutes.
        QTest::qWaitFor([&] { return turnsWhileLoading >= 3 || !window.loading(); }, 300000);
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        topAfterEnd = view->topLine();
        loadingAfterKey = window.loading();
        QTest::qWaitFor([&] { return !window.loading(); }, 300000);
        // The same key once more with all lines there. The first press must stop at what had
        // arrived by then, so its top line has to lie above this one.
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        topAtTheEnd = view->topLine();
    }));
    QVERIFY(linesAtFirst > 0);
    QVERIFY(linesAtFirst < allLines / 4);
    QCOMPARE(firstLine, QStringLiteral("Riadok 0 Prijaté: 56 bytov z 10.0.0.1 za 1 ms"));
    QVERIFY(turnsWhileLoading >= 3);
    QVERIFY(loadingAfterKey);
    QVERIFY(topAfterEnd > linesAtFirst / 2);
    QVERIFY(topAfterEnd < topAtTheEnd);
    // topLine is the first row in view, not the last, so at the very end it lies a windowful of
    // lines short of the total. 50 leaves room for that.
    QVERIFY(topAtTheEnd > allLines - 50);
}

void TestViewerReport::largeReportAnswersWhileWorking_data()
{
    QTest::addColumn<bool>("saving");
    QTest::newRow("printing") << false;
    QTest::newRow("saving") << true;
}

// The window paints and answers while a large report prints or is saved: the event loop
// turns, under the hourglass, with printing and saving out of reach until the job has ended,
// and the job is whole at its end.
void TestViewerReport::largeReportAnswersWhileWorking()
{
    QFETCH(bool, saving);
    // A save goes faster than a print: more lines, for as many turns.
    const QByteArray bytes = manyPages((saving ? 4 : 1) * ReportWindow::TextEditBytes);
    const QString report = writeReport(m_dir->filePath(QStringLiteral("reports/13_12_2026/10_0_0_8.TXT")), bytes);
    m_printer.pdfPath = m_dir->filePath(QStringLiteral("printed.pdf"));
    m_boxes.saveAs = m_dir->filePath(QStringLiteral("saved.rtf"));
    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    int turns = 0, busyTurns = 0, commandsOffTurns = 0;
    bool workingAfterTrigger = false;
    QVERIFY(openWith(window, report, [&] {
        QTimer turn;
        connect(&turn, &QTimer::timeout, [&] {
            // Turns before the start and after the end of the job are left out, so the two counts
            // below can be held against turns for equality: a single turn without hourglass or
            // with a command enabled fails.
            if (!window.working())
                return;
            ++turns;
            busyTurns += QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            commandsOffTurns += !window.printAction->isEnabled() && !window.saveAsAction->isEnabled();
        });
        // Runs before the command is triggered, so the first turns of the job are counted too.
        turn.start(0);
        (saving ? window.saveAsAction : window.printAction)->trigger();
        workingAfterTrigger = window.working();
        QVERIFY(QTest::qWaitFor([&] { return !window.working(); }, 300000));
    }));
    QVERIFY(workingAfterTrigger);
    QVERIFY2(turns >= 2, qPrintable(QString::number(turns)));
    QCOMPARE(busyTurns, turns);
    QCOMPARE(commandsOffTurns, turns);
    QVERIFY(window.printAction->isEnabled() && window.saveAsAction->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(m_boxes.shown.size(), 1);   // the question or the dialog, no error
    if (saving) {
        // Guards the test itself: if LinesPerStep grew so far that the report fitted into a few
        // steps, the count of turns would prove little. The page check in the other branch does
        // the same for printing.
        QVERIFY(bytes.count('\n') > 8 * ReportSaveJob::LinesPerStep);
        QFile saved(m_boxes.saveAs);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll() == RtfWriter::write(throughTextEdit(ReportText::fromBytes(bytes))));
    } else {
        const QString text = run(QStringLiteral("pdftotext"), {m_printer.pdfPath, QStringLiteral("-")});
        QVERIFY(text.contains(QStringLiteral("Riadok %1 Prijaté").arg(bytes.count('\n'))));
        QVERIFY(pdfPages(m_printer.pdfPath) > 3 * ReportPrint::PagesPerStep);
    }
}

void TestViewerReport::jobStoppedMidway_data()
{
    QTest::addColumn<bool>("saving");
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("print, Zrušiť in the progress dialog") << false << false;
    QTest::newRow("print, the window closed") << false << true;
    QTest::newRow("save, Zrušiť in the progress dialog") << true << false;
    QTest::newRow("save, the window closed") << true << true;
}

// A print or a save dropped before its end, by the dialog's button or by closing the window,
// says nothing, leaves no hourglass and does not go on: the last line never reaches the
// printer, and the file saved over keeps what it had. Closing also removes the copy as ever.
void TestViewerReport::jobStoppedMidway()
{
    QFETCH(bool, saving);
    QFETCH(bool, byClosing);
    // Long enough that neither job can end within a turn or two.
    const QByteArray bytes = manyPages(4 * ReportWindow::TextEditBytes);
    const QString report = writeReport(m_dir->filePath(QStringLiteral("reports/13_12_2026/10_0_0_8.TXT")), bytes);
    m_printer.pdfPath = m_dir->filePath(QStringLiteral("printed.pdf"));
    m_boxes.saveAs = writeReport(m_dir->filePath(QStringLiteral("saved/saved.rtf")), "old content");
    ReportWindow window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QString copyPath, label, cancelText;
    // workingAfter starts as true, so it passes only if the cancel button was really reached and
    // clicked.
    bool workingBefore = false, workingAfter = true;
    QVERIFY(openWith(window, report, [&] {
        copyPath = window.copyPath();
        (saving ? window.saveAsAction : window.printAction)->trigger();
        QTest::qWait(0);   // a turn of the event loop: the job is on its way
        workingBefore = window.working();
        if (byClosing) {
            // Closes the window with the job running. The dialog checks are skipped, and the close
            // that openWith triggers next finds the window already closed.
            window.closeAction->trigger();
            return;
        }
        auto *dialog = window.findChild<QProgressDialog *>();
        QVERIFY(dialog);
        label = dialog->labelText();
        // A progress dialog has a single push button, its cancel button, so searching by type
        // finds it without a name.
        auto *cancel = dialog->findChild<QPushButton *>();
        QVERIFY(cancel);
        cancelText = cancel->text();
        cancel->click();
        // Read with no event loop turn in between: the click itself has to end the job, not some
        // later step. The wait after it gives a step still queued the chance to run and be noticed
        // by the checks at the end.
        workingAfter = window.working();
        QTest::qWait(0);
    }));
    QVERIFY(workingBefore);
    if (!byClosing) {
        QCOMPARE(label, saving ? QStringLiteral("Ukladá sa report ...") : QStringLiteral("Tlačí sa report ..."));
        QCOMPARE(cancelText, QStringLiteral("Zrušiť"));
        QVERIFY(!workingAfter);
    }
    QVERIFY(!window.working());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(m_boxes.shown.size(), 1);   // the question or the dialog, nothing after
    QVERIFY(!copyPath.isEmpty());
    QVERIFY(!QFileInfo::exists(copyPath));
    if (saving) {
        QFile saved(m_boxes.saveAs);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("old content"));
        // Hidden files are listed too, so a partial file left beside the target by the dropped
        // save would show.
        QCOMPARE(QDir(QFileInfo(m_boxes.saveAs).path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("saved.rtf")});
    } else {
        // Qt's PDF printer cannot drop a job it has begun: it gets the pages so far.
        const QString text = run(QStringLiteral("pdftotext"), {m_printer.pdfPath, QStringLiteral("-")});
        QVERIFY(!text.contains(QStringLiteral("Riadok %1 Prijaté").arg(bytes.count('\n'))));
    }
}

// Provides a main with a QApplication, which the widgets and the override cursor need. The moc
// file is included below because the Q_OBJECT class is declared in this source and not in a
// header.
QTEST_MAIN(TestViewerReport)
#include "tst_viewer_report.moc"
