#pragma once

// What the walk benchmarks share: live settings of their own and a table of loopback entries.
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/engine/livesettings.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include "monitor/engine/monitor.h"

struct BenchSettings : LiveSettings
{
    QString root;
    QString intervalText() const override { return QStringLiteral("60"); }
    bool warningWindows() const override { return false; }
    QString externalProgram() const override { return {}; }
    QStringList recipients() const override { return {}; }
    QString reportRootText() const override { return root; }
    WalkSnapshot snapshot;
    WalkSnapshot walkSnapshot() const override { return snapshot; }
    MailServerSetting mailServer() const override { return {}; }
};

// Opens tabip.dbf in folder and appends servers entries 127.0.x.y, ping only.
inline void fillLoopbackTable(ServerTable &table, const QString &folder, int servers)
{
    table.setFolder(folder);
    table.setFileName(QStringLiteral("tabip.dbf"));
    table.open();
    for (int i = 0; i < servers; ++i) {
        table.insert();
        table.setValue(QStringLiteral("IP"), QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1));
        for (const char *field : {"STAV", "HTTP", "FTP", "SMTP", "POP"})
            table.setValue(QLatin1String(field), QLatin1String(qstrcmp(field, "STAV") == 0 ? "Y" : "N"));
        table.post();
    }
}

// A table of loopback entries in a folder of its own, and the monitor that walks it with the
// reports in that folder too.
struct LoopbackWalk
{
    QTemporaryDir dir;
    ServerTable table{CheckTable::layout()};
    BenchSettings settings;
    Monitor monitor{table, settings};

    explicit LoopbackWalk(int servers)
    {
        fillLoopbackTable(table, dir.path(), servers);
        settings.root = dir.filePath(QStringLiteral("reports"));
    }
};

// Starts a walk and returns when it has ended.
inline void walkOnce(Monitor &monitor)
{
    QEventLoop loop;
    QObject::connect(&monitor, &Monitor::walkEnded, &loop, &QEventLoop::quit);
    monitor.start();
    if (monitor.walkUnderWay())
        loop.exec();
}

// One walk at the pace asked for, stopped after it; its seconds.
inline double timedWalk(Monitor &monitor, BenchSettings &settings, bool allAtOnce)
{
    settings.snapshot.allAtOnce = allAtOnce;
    QElapsedTimer clock;
    clock.start();
    walkOnce(monitor);
    monitor.stop();
    return double(clock.elapsed()) / 1000;
}

// A figure of /proc/self/<file>, e.g. ("status", "VmRSS:") or ("io", "wchar:"); -1 when unknown.
inline long long procFigure(const char *file, const char *name)
{
    QFile status(QStringLiteral("/proc/self/") + QLatin1String(file));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line; !(line = status.readLine()).isEmpty();)
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A 10 ms timer on the main thread: the longest gap between its ticks is the longest time the
// window would not have painted or answered input.
struct LoopGapMeter
{
    QTimer ticker;
    QElapsedTimer sinceTick;
    qint64 longestGapUs = 0;
    long ticks = 0;

    LoopGapMeter()
    {
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            if (sinceTick.isValid())
                longestGapUs = std::max(longestGapUs, sinceTick.nsecsElapsed() / 1000);
            sinceTick.restart();
            ++ticks;
        });
        ticker.start(10);
    }
    double longestGapMs() const { return double(longestGapUs) / 1000; }
};
