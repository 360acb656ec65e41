// Opening the server table: the time and resident memory that 50,000 records add over
// an empty table. Run from a Release build: build/bin/bench_table [records]
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Odd, so that the median is the single middle sample, index 10 of 21.
constexpr int Runs = 21;

// Resident memory of this process as the kernel reports it, or -1 when it cannot be read. From
// "VmRSS:   5120 kB" the label is cut, the blanks trimmed and the first word, 5120, converted.
long rssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Read in one go because files in /proc report a size of 0, which a loop on atEnd() would take
    // for the end.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Writes the table file that the timed openings read later; with 0 records it leaves an empty
// table.
void fill(const QString &folder, int records)
{
    ServerTable table{CheckTable::layout()};
    table.setFolder(folder);
    table.setFileName(QStringLiteral("tabip.dbf"));
    table.open();
    for (int i = 0; i < records; ++i) {
        table.insert();
        // The index split into bytes gives each record its own address: record 70000 becomes
        // 10.1.17.112.
        table.setValue(QStringLiteral("IP"),
                       QStringLiteral("10.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255));
        table.setValue(QStringLiteral("STAV"), QStringLiteral("Y"));
        table.setValue(QStringLiteral("FTPNAME"), QStringLiteral("anonymous"));
        table.post();
        if (i % 10 == 9)
            table.deleteCurrent();   // a few deleted records, as a table in use has
    }
    table.close();
}

// Each run uses a new table object, so nothing kept in memory by an earlier one shortens the
// opening. Only open() lies inside the clock; setting the folder and closing do not.
double medianOpenMs(const QString &folder)
{
    std::vector<double> times;
    for (int i = 0; i < Runs; ++i) {
        ServerTable table{CheckTable::layout()};
        table.setFolder(folder);
        table.setFileName(QStringLiteral("tabip.dbf"));
        QElapsedTimer timer;
        timer.start();
        table.open();
        times.push_back(timer.nsecsElapsed() / 1e6);
        table.close();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}   // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // At least one record: 0, a negative number or text that is no number all become 1.
    const int records = argc > 1 ? std::max(1, atoi(argv[1])) : 50000;
    QTemporaryDir empty, full;
    fill(empty.path(), 0);
    fill(full.path(), records);
    const qint64 fileKiB = QFile(full.filePath(QStringLiteral("tabip.dbf"))).size() / 1024;

    const double emptyMs = medianOpenMs(empty.path());
    const double fullMs = medianOpenMs(full.path());

    // Resident memory held while the big table is open, against the empty one open.
    ServerTable small{CheckTable::layout()};
    small.setFolder(empty.path());
    small.setFileName(QStringLiteral("tabip.dbf"));
    small.open();
    // Read with the small table already open. It stays open past the second reading, so its cost
    // is in both and the difference is what the big table adds.
    const long before = rssKiB();
    ServerTable big{CheckTable::layout()};
    big.setFolder(full.path());
    big.setFileName(QStringLiteral("tabip.dbf"));
    big.open();
    const long after = rssKiB();

    QElapsedTimer timer;
    timer.start();
    // Counts the records whose IP is filled; reading a field makes the loop touch the data of each
    // record, not just move the position.
    int walked = 0;
    for (big.first(); !big.eof(); big.next())
        walked += big.isEmpty(QStringLiteral("IP")) ? 0 : 1;
    const double walkMs = timer.nsecsElapsed() / 1e6;

    QTextStream out(stdout);
    out << "open, 0 records:            " << QString::number(emptyMs, 'f', 3) << " ms (median of " << Runs << ")\n";
    out << "open, " << records << " records:       " << QString::number(fullMs, 'f', 3) << " ms (" << big.liveCount()
        << " live)\n";
    out << "added by the records:       " << QString::number(fullMs - emptyMs, 'f', 3)
        << " ms (target: at most 100 ms)\n";
    // Four bytes are reckoned per live record number: 45,000 live records give 180,000 bytes,
    // printed as 175 KiB because the division drops the remainder.
    out << "RSS added while open:       " << (after - before) << " KiB (file " << fileKiB
        << " KiB; live record numbers " << big.liveCount() * 4 / 1024 << " KiB)\n";
    out << "walk over the live records: " << QString::number(walkMs, 'f', 3) << " ms (" << walked << " records)\n";
    return 0;
}
