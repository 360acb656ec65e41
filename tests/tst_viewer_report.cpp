#include "codepage.h"
#include "reportprinter.h"
#include "rtfreader.h"
#include "rtfview.h"
#include "viewerboxes_scripted.h"
#include "viewererror.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Prints into a PDF file in place of the default printer; none at all when pdfPath is empty.
struct PdfPrinter : PrinterSource
{
    QString pdfPath;
    int asked = 0;
    bool busyWhenAsked = false;

    std::unique_ptr<QPrinter> defaultPrinter() override
    {
        ++asked;
        busyWhenAsked = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        if (pdfPath.isEmpty())
            throw ViewerError(noDefaultPrinterMessage());
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdfPath);
        return printer;
    }
};

QString run(const QString &program, const QStringList &arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return QStringLiteral("<%1 is missing: scripts/install-deps.sh installs it>").arg(program);
    QProcess p;
    p.start(path, arguments);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestViewerReport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void copyExistsWhileOpenAndGoneAfter();
    void reportInProgramFolderIsKept();
    void unwritableProgramFolderUsesCache();
    void copyThatFailsSaysSo();
    void missingReportShowsNothing();
    void emptyAndRichReports_data();
    void emptyAndRichReports();
    void windowLooksAsItShould();
    void saveAsWritesRichText();
    void saveAsCancelledOrFailing();
    void printsToDefaultPrinter();
    void printAnsweredNo();
    void noDefaultPrinter();
    void printThatFailsSaysSo();

private:
    QString programFolder() const { return m_dir->filePath(QStringLiteral("bin")); }
    QString cacheFolder() const { return m_dir->filePath(QStringLiteral("cache/sentiview")); }
    QString writeReport(const QString &path, const QByteArray &bytes);
    // Opens path in a report window and runs whileOpen inside it before closing it.
    // Returns whether the window was shown.
    bool openWith(TForm2 &window, const QString &path, const std::function<void()> &whileOpen = {});

    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedViewerBoxes m_boxes;
    PdfPrinter m_printer;
    QString m_report;
    QByteArray m_reportBytes;
};

void TestViewerReport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QDir().mkpath(programFolder());
    m_boxes = ScriptedViewerBoxes();
    ViewerBoxes::install(&m_boxes);
    m_printer = PdfPrinter();
    PrinterSource::install(&m_printer);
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
    ViewerBoxes::install(nullptr);
    PrinterSource::install(nullptr);
    m_dir.reset();
}

QString TestViewerReport::writeReport(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

bool TestViewerReport::openWith(TForm2 &window, const QString &path, const std::function<void()> &whileOpen)
{
    bool shown = false;
    QTimer timer;   // dies with this call, so a window that never opens leaves nothing behind
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &window, [&] {
        shown = window.isVisible();
        if (whileOpen)
            whileOpen();
        window.Koniec1->trigger();
    });
    timer.start(0);
    window.OpenReport(path);
    return shown;
}

void TestViewerReport::copyExistsWhileOpenAndGoneAfter()
{
    // A file of the report's name already there is replaced by the copy.
    const QString copy = writeReport(programFolder() + QStringLiteral("/10_0_0_1.TXT"), "stale");
    TForm2 window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QString title, shownText, copyPath;
    QByteArray copyBytes;
    QVERIFY(openWith(window, m_report, [&] {
        title = window.windowTitle();
        shownText = window.MM->toPlainText();
        copyPath = window.copyPath();
        QFile f(copy);
        if (f.open(QIODevice::ReadOnly))
            copyBytes = f.readAll();
    }));
    QCOMPARE(title, QStringLiteral("10.0.0.1"));
    QCOMPARE(copyPath, copy);
    QCOMPARE(copyBytes, m_reportBytes);
    QVERIFY(shownText.contains(QStringLiteral("Odoslaných: 56 bytov na 10.0.0.1 (10.0.0.1)\nPrijaté:")));
    QVERIFY(!QFileInfo::exists(copy));
    QVERIFY(QFileInfo::exists(m_report));
    QVERIFY(!window.isVisible());
    QVERIFY(m_boxes.shown.isEmpty());
}

void TestViewerReport::reportInProgramFolderIsKept()
{
    const QString report = writeReport(programFolder() + QStringLiteral("/10_0_0_5.TXT"), m_reportBytes);
    TForm2 window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QString shownText;
    QVERIFY(openWith(window, report, [&] { shownText = window.MM->toPlainText(); }));
    QVERIFY(shownText.startsWith(QStringLiteral("**********13.12.2026")));
    QFile f(report);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), m_reportBytes);
    QVERIFY(m_boxes.shown.isEmpty());
}

void TestViewerReport::unwritableProgramFolderUsesCache()
{
    writeReport(m_dir->filePath(QStringLiteral("plainfile")), "x");
    TForm2 window;
    window.setCopyFolders(m_dir->filePath(QStringLiteral("plainfile/bin")), cacheFolder());
    QString copyPath;
    bool existed = false;
    QVERIFY(openWith(window, m_report, [&] {
        copyPath = window.copyPath();
        existed = QFileInfo::exists(copyPath);
    }));
    QCOMPARE(copyPath, cacheFolder() + QStringLiteral("/10_0_0_1.TXT"));
    QVERIFY(existed);
    QVERIFY(!QFileInfo::exists(copyPath));
    QVERIFY(m_boxes.shown.isEmpty());
}

void TestViewerReport::copyThatFailsSaysSo()
{
    // A folder of the report's name cannot be deleted, so the copy cannot be made.
    QDir().mkpath(programFolder() + QStringLiteral("/10_0_0_1.TXT/inside"));
    TForm2 window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QVERIFY(!openWith(window, m_report));
    QCOMPARE(m_boxes.shown, QStringList(QStringLiteral("Nepodarilo sa prekopirovat subor Reportu!!!")));
    QVERIFY(QFileInfo(programFolder() + QStringLiteral("/10_0_0_1.TXT/inside")).isDir());
}

void TestViewerReport::missingReportShowsNothing()
{
    TForm2 window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QVERIFY(!openWith(window, m_dir->filePath(QStringLiteral("reports/13_12_2026/gone.TXT"))));
    QVERIFY(!openWith(window, m_dir->filePath(QStringLiteral("reports/13_12_2026"))));
    QVERIFY(m_boxes.shown.isEmpty());
    QVERIFY(QDir(programFolder()).isEmpty());
}

void TestViewerReport::emptyAndRichReports_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("rich text") << QByteArray("{\\rtf1\\ansi\\ansicpg1250{\\fonttbl{\\f0 Courier;}}\\f0 Prijat\\'e9\\par {\\b druh\\'fd}}")
                               << QStringLiteral("Prijaté\ndruhý");
}

void TestViewerReport::emptyAndRichReports()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString report = writeReport(m_dir->filePath(QStringLiteral("reports/13_12_2026/my_host.TXT")), bytes);
    TForm2 window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QString shownText, title;
    QVERIFY(openWith(window, report, [&] {
        shownText = window.MM->toPlainText();
        title = window.windowTitle();
    }));
    QCOMPARE(shownText, text);
    QCOMPARE(title, QStringLiteral("my.host"));
}

void TestViewerReport::windowLooksAsItShould()
{
    TForm2 window;
    QCOMPARE(window.size(), QSize(544, 375));
    QCOMPARE(window.pos(), QPoint(191, 107));
    QVERIFY(window.MM->isReadOnly());
    QCOMPARE(window.MM->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(window.MM->lineWrapMode(), QTextEdit::WidgetWidth);
    QCOMPARE(window.Uloiako1->text(), QStringLiteral("Uložiť ako ..."));
    QCOMPARE(window.Tlai1->text(), QStringLiteral("Tlačiť ..."));
    QCOMPARE(window.Koniec1->text(), QStringLiteral("Koniec"));
    QVERIFY(window.windowFlags() & Qt::WindowMaximizeButtonHint);
}

void TestViewerReport::saveAsWritesRichText()
{
    // Accents, a character outside the code page and the three escaped characters.
    const QString text = QStringLiteral("Ďurčo {ťažký} C:\\cesta\\ Ω\nPrijaté: 56 bytov\n");
    const QString report = writeReport(m_dir->filePath(QStringLiteral("reports/13_12_2026/a.TXT")),
                                       "{\\rtf1 " + QByteArray("\\'cfur\\'e8o \\{\\'9da\\'9ek\\'fd\\} C:\\\\cesta\\\\ \\u937?\\par "
                                                               "Prijat\\'e9: 56 bytov\\par }"));
    // The chosen name has no extension and exists: it is replaced as it is.
    const QString target = writeReport(m_dir->filePath(QStringLiteral("saved/report")), "old content");
    m_boxes.saveAs = target;
    TForm2 window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QString shownText;
    QVERIFY(openWith(window, report, [&] {
        shownText = window.MM->toPlainText();
        window.Uloiako1->trigger();
    }));
    QCOMPARE(shownText, text);
    QCOMPARE(m_boxes.shown, QStringList(QStringLiteral("save: Report uložiť ako|Textové súbory *TXT (*.txt)")));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".txt")));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray rtf = saved.readAll();
    QVERIFY(rtf.startsWith("{\\rtf1"));
    QCOMPARE(RtfReader::read(rtf), text);

    // Loading the saved file again shows the same text.
    QString again;
    QVERIFY(openWith(window, target, [&] { again = window.MM->toPlainText(); }));
    QCOMPARE(again, text);
}

void TestViewerReport::saveAsCancelledOrFailing()
{
    TForm2 window;
    window.setCopyFolders(programFolder(), cacheFolder());
    m_boxes.saveAs.clear();
    QVERIFY(openWith(window, m_report, [&] { window.Uloiako1->trigger(); }));
    QCOMPARE(m_boxes.shown.size(), 1);   // the dialog only

    m_boxes.shown.clear();
    writeReport(m_dir->filePath(QStringLiteral("plainfile")), "x");
    m_boxes.saveAs = m_dir->filePath(QStringLiteral("plainfile/out.rtf"));
    QVERIFY(openWith(window, m_report, [&] { window.Uloiako1->trigger(); }));
    QCOMPARE(m_boxes.shown.size(), 2);
    QVERIFY2(m_boxes.shown.at(1).startsWith(QStringLiteral("error: Cannot create file")), qPrintable(m_boxes.shown.at(1)));
}

void TestViewerReport::printsToDefaultPrinter()
{
    // Enough lines for several pages; each line shows on paper.
    QByteArray bytes = m_reportBytes;
    for (int i = 1; i <= 150; ++i)
        bytes += "Riadok " + QByteArray::number(i) + " Prijat\xe9\r\n";
    const QString report = writeReport(m_dir->filePath(QStringLiteral("reports/13_12_2026/10_0_0_7.TXT")), bytes);
    m_printer.pdfPath = m_dir->filePath(QStringLiteral("printed.pdf"));
    TForm2 window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QVERIFY(openWith(window, report, [&] { window.Tlai1->trigger(); }));

    QCOMPARE(m_boxes.shown, QStringList(QStringLiteral("SENTINEX|Má sa report vytlačiť ?")));
    QCOMPARE(m_printer.asked, 1);
    QVERIFY(m_printer.busyWhenAsked);
    QVERIFY(!QApplication::overrideCursor());
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), m_printer.pdfPath, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("Odoslaných: 56 bytov na 10.0.0.1 (10.0.0.1)")), qPrintable(text.left(500)));
    QVERIFY(text.contains(QStringLiteral("++++++++++HTTP++++++++++")));
    QVERIFY(text.contains(QStringLiteral("Riadok 1 Prijaté")));
    QVERIFY(text.contains(QStringLiteral("Riadok 150 Prijaté")));
    const QString info = run(QStringLiteral("pdfinfo"), {m_printer.pdfPath});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+10_0_0_7\\.TXT\\n"))), qPrintable(info));
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    QVERIFY(pages.hasMatch());
    QVERIFY(pages.captured(1).toInt() >= 2);
}

void TestViewerReport::printAnsweredNo()
{
    m_boxes.answer = false;
    m_printer.pdfPath = m_dir->filePath(QStringLiteral("printed.pdf"));
    TForm2 window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QVERIFY(openWith(window, m_report, [&] { window.Tlai1->trigger(); }));
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_printer.asked, 0);
    QVERIFY(!QFileInfo::exists(m_printer.pdfPath));
}

// The system's own default printer: none can be reached here.
void TestViewerReport::noDefaultPrinter()
{
    PrinterSource::install(nullptr);
    qputenv("CUPS_SERVER", m_dir->filePath(QStringLiteral("no-cups.sock")).toUtf8());
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    TForm2 window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QVERIFY(openWith(window, m_report, [&] { window.Tlai1->trigger(); }));
    QCOMPARE(m_boxes.shown, (QStringList{QStringLiteral("SENTINEX|Má sa report vytlačiť ?"),
                                         QStringLiteral("error: ") + noDefaultPrinterMessage()}));
    QVERIFY(!QApplication::overrideCursor());
}

void TestViewerReport::printThatFailsSaysSo()
{
    writeReport(m_dir->filePath(QStringLiteral("plainfile")), "x");
    m_printer.pdfPath = m_dir->filePath(QStringLiteral("plainfile/printed.pdf"));
    TForm2 window;
    window.setCopyFolders(programFolder(), cacheFolder());
    QVERIFY(openWith(window, m_report, [&] { window.Tlai1->trigger(); }));
    QCOMPARE(m_boxes.shown.size(), 2);
    QVERIFY2(m_boxes.shown.at(1).startsWith(QStringLiteral("error: ")), qPrintable(m_boxes.shown.at(1)));
    QVERIFY(!QApplication::overrideCursor());
}

QTEST_MAIN(TestViewerReport)
#include "tst_viewer_report.moc"
