// Opening a large report in the report window.
//   bench_viewer_open [megabytes, default 100] [seconds to give up after, default 600] [save-print]
// Writes a report of that size (Windows-1250 lines ended by CR LF, as the monitor writes them)
// in a temporary folder, opens it and prints: the time until the first screen of lines is
// painted, the time until the whole text is read, the time until the view has gone to the last
// line and painted it, the longest gap between the ticks of a 10 ms timer on the main thread
// meanwhile, and the peak resident memory (VmHWM) against the file's size and against the
// resident memory before the opening (the window already shown once with a small report). bench/bench_viewer_open.sh runs it for 10, 40 and 100 MB.
// With save-print it then also saves the report as rich text and prints it into a PDF file,
// through the window's own commands as the user would: the time and the peak memory after
// each, the longest gap between ticks meanwhile and when the progress dialog showed.
#include "viewer/reportlinesview.h"
#include "viewer/reportprinter.h"
#include "viewer/reportwindow.h"
#include "viewer/viewerboxes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPrinter>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// A field of /proc/self/status in kB: VmHWM (the peak) or VmRSS.
long statusKb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Notes the moment of each paint of the view that shows lines.
struct PaintClock : QObject
{
    std::function<void()> painted;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && painted)
            painted();
        return false;
    }
};

// Returns the number of lines written.
qint64 writeReport(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    const QByteArray block = "**********13.12.2026 10:00:01************\r\n"
                             "Adresa: '10.0.0.1'\r\n"
                             "Odoslan\xfd"
                             "ch: 56 bytov na 10.0.0.1 (10.0.0.1)\r\n"
                             "Prijat\xe9: 56 bytov z 10.0.0.1 za 1 ms\r\n"
                             "++++++++++HTTP++++++++++\r\n"
                             "HTTP - pripojenie OK\r\n";
    const qint64 blockLines = block.count('\n');
    QByteArray chunk;
    while (chunk.size() < (1 << 20))
        chunk += block;
    const qint64 chunkLines = chunk.count('\n');
    qint64 written = 0, lines = 0;
    while (written + chunk.size() <= bytes) {
        file.write(chunk);
        written += chunk.size();
        lines += chunkLines;
    }
    while (written + block.size() <= bytes) {
        file.write(block);
        written += block.size();
        lines += blockLines;
    }
    return lines;
}

// Answers Yes to the print question and saves to saveAs.
struct YesBoxes : ViewerBoxes
{
    QString saveAs;
    bool yesNo(QWidget *, const QString &, const QString &) override { return true; }
    QString saveFileName(QWidget *, const QString &, const QString &) override { return saveAs; }
    void error(QWidget *, const QString &text) override { std::printf("error: %s\n", qPrintable(text)); }
};

// The default printer is a PDF file.
struct PdfSource : PrinterSource
{
    QString pdf;
    std::unique_ptr<QPrinter> defaultPrinter() override
    {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return printer;
    }
};

// One job of the window (a save or a print) timed as it runs on the event loop.
struct JobClock
{
    const char *name = nullptr;
    QElapsedTimer clock;
    qint64 longestGapMs = 0;
    qint64 dialogShownMs = -1;

    void start(const char *jobName)
    {
        name = jobName;
        longestGapMs = 0;
        dialogShownMs = -1;
        clock.start();
    }
    // A tick while the job runs; false once it has ended, after printing its figures.
    bool tick(ReportWindow &window, qint64 gap, const QString &file)
    {
        longestGapMs = std::max(longestGapMs, gap);
        auto *dialog = window.findChild<QProgressDialog *>();
        if (dialogShownMs < 0 && dialog && dialog->isVisible())
            dialogShownMs = clock.elapsed();
        if (window.working())
            return true;
        std::printf("%s on the event loop after: %lld ms (%lld bytes), peak so far %ld MB; "
                    "longest main-thread gap meanwhile: %lld ms; progress dialog shown after %lld ms\n",
                    name, clock.elapsed(), QFileInfo(file).size(), statusKb("VmHWM") / 1024, longestGapMs,
                    dialogShownMs);
        return false;
    }
};

}   // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 100;
    const qint64 giveUpMs = (argc > 2 ? std::atoll(argv[2]) : 600) * 1000;
    const bool savePrint = argc > 3 && qstrcmp(argv[3], "save-print") == 0;
    std::setvbuf(stdout, nullptr, _IONBF, 0);   // figures so far survive a kill

    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("10_0_0_1.TXT"));
    const qint64 lines = writeReport(report, megabytes << 20);
    const qint64 size = QFileInfo(report).size();
    QDir().mkpath(dir.filePath(QStringLiteral("bin")));

    ReportWindow window;
    window.setCopyFolders(dir.filePath(QStringLiteral("bin")), dir.filePath(QStringLiteral("cache")));
    ReportLinesView *view = window.linesView;

    // The window shown once with a small report first, so that what the report adds is
    // told apart from what showing a window costs.
    const QString small = dir.filePath(QStringLiteral("10_0_0_2.TXT"));
    writeReport(small, 1024);
    QTimer::singleShot(0, &window, [&] { window.closeAction->trigger(); });
    window.OpenReport(small);

    const long before = statusKb("VmRSS");
    std::printf("report: %lld bytes, %lld lines\n", size, lines);
    QElapsedTimer clock, sinceTick;
    qint64 firstScreenMs = -1, wholeMs = -1, lastLineMs = -1, longestGapMs = 0;
    bool atLastLine = false, wholeRight = false;
    PaintClock paints;
    paints.painted = [&] {
        if (firstScreenMs < 0 && view->lines() && view->lines()->count() > 0)
            firstScreenMs = clock.elapsed();
        else if (atLastLine && lastLineMs < 0)
            lastLineMs = clock.elapsed();
    };
    view->viewport()->installEventFilter(&paints);
    YesBoxes yes;
    PdfSource pdf;
    pdf.pdf = dir.filePath(QStringLiteral("printed.pdf"));
    ViewerBoxes::install(&yes);
    PrinterSource::install(&pdf);
    yes.saveAs = dir.filePath(QStringLiteral("saved.rtf"));
    JobClock job;
    enum class Phase {
        Opening,
        Saving,
        Printing
    } phase = Phase::Opening;
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, &window, [&] {
        const qint64 gap = sinceTick.restart();
        if (phase == Phase::Saving && !job.tick(window, gap, yes.saveAs)) {
            phase = Phase::Printing;
            job.start("printed to PDF");
            sinceTick.restart();
            window.printAction->trigger();
        } else if (phase == Phase::Printing && !job.tick(window, gap, pdf.pdf)) {
            window.closeAction->trigger();
        }
        if (phase != Phase::Opening)
            return;
        longestGapMs = std::max(longestGapMs, gap);
        if (clock.elapsed() > giveUpMs) {
            std::printf("gave up after %lld ms\n", clock.elapsed());
            window.closeAction->trigger();
        } else if (wholeMs < 0 && !window.loading()) {
            wholeMs = clock.elapsed();
            // The monitor's report ends with a line end: one empty line after the last.
            wholeRight = view->lines()->count() == lines + 1;
            atLastLine = true;
            QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QApplication::sendEvent(view, &end);
        } else if (lastLineMs >= 0) {
            if (!savePrint) {
                window.closeAction->trigger();
                return;
            }
            phase = Phase::Saving;
            job.start("saved as rich text");
            sinceTick.restart();
            window.saveAsAction->trigger();
        }
    });
    clock.start();
    sinceTick.start();
    ticks.start();
    window.OpenReport(report);
    ticks.stop();

    const long peak = statusKb("VmHWM");
    std::printf("first screen painted after: %lld ms\n", firstScreenMs);
    std::printf("whole text read after: %lld ms (%s)\n", wholeMs, wholeRight ? "every line there" : "LINES MISSING");
    std::printf("last line painted after: %lld ms\n", lastLineMs);
    std::printf("longest main-thread gap: %lld ms\n", longestGapMs);
    std::printf("resident before opening: %ld MB, peak (VmHWM): %ld MB = %.2f times the file; "
                "added by the report: %.2f times the file\n",
                before / 1024, peak / 1024, double(peak) * 1024 / double(size),
                double(peak - before) * 1024 / double(size));
    return firstScreenMs >= 0 && wholeRight && lastLineMs >= 0 ? 0 : 1;
}
