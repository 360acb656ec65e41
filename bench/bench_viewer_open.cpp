// Opening a large report in the report window.
//   bench_viewer_open [megabytes, default 100] [seconds to give up after, default 600]
// Writes a report of that size (Windows-1250 lines ended by CR LF, as the monitor writes them)
// in a temporary folder, opens it and prints: the time until the window shows the whole text,
// the time until it is laid out to its last line (scrolled to the end), the longest gap between
// the ticks of a 10 ms timer on the main thread meanwhile, and the peak resident memory
// (getrusage ru_maxrss) against the resident memory before the opening and the file's size.
#include "rtfview.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Returns the number of lines written.
qint64 writeReport(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    const QByteArray block = "**********13.12.2026 10:00:01************\r\n"
                             "Adresa: '10.0.0.1'\r\n"
                             "Odoslan\xfd" "ch: 56 bytov na 10.0.0.1 (10.0.0.1)\r\n"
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 100;
    const qint64 giveUpMs = (argc > 2 ? std::atoll(argv[2]) : 600) * 1000;
    std::setvbuf(stdout, nullptr, _IONBF, 0);   // figures so far survive a kill

    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("10_0_0_1.TXT"));
    const qint64 lines = writeReport(report, megabytes << 20);
    const qint64 size = QFileInfo(report).size();
    // CR LF becomes one line break; the document counts one more for its last block.
    const qint64 characters = size - lines + 1;
    QDir().mkpath(dir.filePath(QStringLiteral("bin")));

    TForm2 window;
    window.setCopyFolders(dir.filePath(QStringLiteral("bin")), dir.filePath(QStringLiteral("cache")));

    const long before = residentKb();
    std::printf("report: %lld bytes, %lld lines\n", size, lines);
    QElapsedTimer clock, sinceTick;
    qint64 shownMs = -1, laidOutMs = -1, longestGapMs = 0;
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, &window, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.restart());
        if (clock.elapsed() > giveUpMs) {
            std::printf("gave up after %lld ms\n", clock.elapsed());
            window.Koniec1->trigger();
        } else if (shownMs < 0 && window.isVisible() && window.MM->document()->characterCount() >= characters) {
            shownMs = clock.elapsed();
            std::printf("whole text shown after: %lld ms (peak so far %ld MB, longest gap so far %lld ms)\n", shownMs,
                        peakKb() / 1024, longestGapMs);
            window.MM->verticalScrollBar()->setValue(window.MM->verticalScrollBar()->maximum());
            window.MM->moveCursor(QTextCursor::End);
            window.MM->ensureCursorVisible();
        } else if (shownMs >= 0 && laidOutMs < 0) {
            window.MM->ensureCursorVisible();
            QScrollBar *bar = window.MM->verticalScrollBar();
            if (bar->value() == bar->maximum() && window.MM->cursorRect().bottom() <= window.MM->viewport()->height()
                && window.MM->cursorRect().top() >= 0) {
                laidOutMs = clock.elapsed();
                window.Koniec1->trigger();
            }
        }
    });
    clock.start();
    sinceTick.start();
    ticks.start();
    window.OpenReport(report);
    ticks.stop();

    std::printf("laid out to the last line after: %lld ms\n", laidOutMs);
    std::printf("longest main-thread gap: %lld ms\n", longestGapMs);
    std::printf("resident before opening: %ld MB, peak: %ld MB (%.2f times the file)\n", before / 1024,
                peakKb() / 1024, double(peakKb()) * 1024 / double(size));
    return shownMs >= 0 && laidOutMs >= 0 ? 0 : 1;
}
