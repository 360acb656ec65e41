// Walks a table of loopback addresses (ping only) a given number of times.
//   bench_walk <walks> [servers, default 200]
// Prints the time of the first and of the later walks, and the resident memory after the
// first walk and after the last one.
#include "livesettings.h"
#include "monitor.h"
#include "servertable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct Settings : LiveSettings
{
    QString root;
    QString intervalText() const override { return QStringLiteral("60"); }
    bool warningWindows() const override { return false; }
    QString externalProgram() const override { return {}; }
    QStringList recipients() const override { return {}; }
    QString reportRootText() const override { return root; }
};

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line; !(line = status.readLine()).isEmpty();)
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int walks = argc > 1 ? std::atoi(argv[1]) : 1;
    const int servers = argc > 2 ? std::atoi(argv[2]) : 200;

    QTemporaryDir dir;
    ServerTable table;
    table.setFolder(dir.path());
    table.setFileName(QStringLiteral("tabip.dbf"));
    table.open();
    for (int i = 0; i < servers; ++i) {
        table.insert();
        table.setValue(QStringLiteral("IP"), QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1));
        for (const char *field : {"STAV", "HTTP", "FTP", "SMTP", "POP"})
            table.setValue(QLatin1String(field), QLatin1String(qstrcmp(field, "STAV") == 0 ? "Y" : "N"));
        table.post();
    }
    Settings settings;
    settings.root = dir.filePath(QStringLiteral("reports"));
    Monitor monitor(table, settings);

    long lines = 0;
    QObject::connect(&monitor, &Monitor::reportLine, [&lines] { ++lines; });
    QEventLoop loop;
    QObject::connect(&monitor, &Monitor::walkEnded, &loop, &QEventLoop::quit);

    QElapsedTimer clock;
    qint64 firstMs = 0;
    long rssAfterFirst = 0;
    clock.start();
    for (int walk = 1; walk <= walks; ++walk) {
        monitor.tart1Click();
        if (monitor.walkUnderWay())
            loop.exec();
        if (walk == 1) {
            firstMs = clock.elapsed();
            rssAfterFirst = residentKb();
        }
    }
    const qint64 totalMs = clock.elapsed();
    std::fprintf(stderr, "walks %d x %d servers: first %lld ms, later %.1f ms each; %ld report lines; "
                 "RSS after first %ld kB, after last %ld kB\n",
                 walks, servers, static_cast<long long>(firstMs),
                 walks > 1 ? double(totalMs - firstMs) / (walks - 1) : 0.0, lines, rssAfterFirst, residentKb());
    return lines == long(walks) * servers * 5 ? 0 : 1;   // every server answered
}
