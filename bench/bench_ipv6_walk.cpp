// The walk over IPv6 servers beside the same walk over IPv4 ones. Run it where 2001:db8:7::/64
// is local to loopback, so that every address there answers, and only loopback is up
// (bench_ipv6_walk.sh makes such a place). For 1,000 answering entries of each family, one
// server at a time and all at once: the walk's seconds; and for the walk all at once over both
// families together, its seconds.
//   bench_ipv6_walk
#include "bench/benchwalk.h"
#include "monitor/checks/checktable.h"

#include <QCoreApplication>
#include <QDirIterator>

#include <cstdio>

namespace {

QString v4(int i)
{
    return QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
}
QString v6(int i)
{
    return QStringLiteral("2001:db8:7::%1").arg(i + 1, 0, 16);
}

struct Walker
{
    QTemporaryDir dir;
    ServerTable table{CheckTable::layout()};
    BenchSettings settings;
    Monitor monitor{table, settings};

    explicit Walker(const QStringList &addresses)
    {
        table.setFolder(dir.path());
        table.setFileName(QStringLiteral("tabip.dbf"));
        table.open();
        for (const QString &ip : addresses) {
            table.insert();
            table.setValue(QStringLiteral("IP"), ip);
            for (const char *field : {"STAV", "HTTP", "FTP", "SMTP", "POP"})
                table.setValue(QLatin1String(field), QLatin1String(qstrcmp(field, "STAV") == 0 ? "Y" : "N"));
            table.post();
        }
        settings.root = dir.filePath(QStringLiteral("reports"));
        settings.snapshot.ipv6 = true;
    }
};

// Report files the walks wrote: each server has one, or the walk ended early.
int reports(const QString &root)
{
    int count = 0;
    for (QDirIterator it(root, {QStringLiteral("*.TXT")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();
         it.next())
        ++count;
    return count;
}

QStringList addresses(int count, QString (*of)(int))
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << of(i);
    return list;
}

}   // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int Servers = 1000;
    for (const auto &[name, of] : {std::pair{"IPv4", &v4}, std::pair{"IPv6", &v6}}) {
        Walker walker(addresses(Servers, of));
        const double one = timedWalk(walker.monitor, walker.settings, false);
        const double all = timedWalk(walker.monitor, walker.settings, true);
        std::printf("%d answering %s entries: one at a time %.2f s, all at once %.2f s (%d reports)\n", Servers, name,
                    one, all, reports(walker.settings.root));
    }
    QStringList both;
    for (int i = 0; i < Servers / 2; ++i)
        both << v4(i) << v6(i);
    Walker mixed(both);
    std::printf("%d answering entries, half of each family: all at once %.2f s\n", Servers,
                timedWalk(mixed.monitor, mixed.settings, true));
    return 0;
}
