// The walk that checks all servers at once beside the ordinary walk, in one run. Run it where
// 192.0.2.0/24 is routed into loopback, so that its addresses never answer, and only loopback is
// up (bench_concurrent_walk.sh makes such a place). Four figures:
//   outage    200 entries, 50 silent: both walks' times, the longest gap of the main thread's
//             event handling during the concurrent walk and, with a display, the longest a
//             typed key waited for a window;
//   services  200 entries with all four services against loopback peers, 20 of them accepting
//             and never answering (NetWaitSec 2): the concurrent walk's time;
//   fping     1,000 answering entries: the concurrent walk against fping on the same addresses,
//             and the resident memory over 100 walks.
//   scale     10,000 answering entries in one walk against `fping -i 2` (the walk's own pace), and
//             the peak resident memory (not in "all": it takes about a minute);
//   bench_concurrent_walk [outage|services|fping|scale|all]
#include "bench/benchwalk.h"
#include "bench/keyprobe.h"
#include "monitor/checks/checktable.h"

#include "common/settingsstore.h"
#include "monitor/walk/networkcheckrunner.h"

#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

QString address(int i, int silentEvery, int silentUpTo)
{
    if (silentEvery > 0 && i % silentEvery == 0 && i / silentEvery < silentUpTo)
        return QStringLiteral("192.0.2.%1").arg(i / silentEvery + 1);
    return QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
}

void fill(ServerTable &table, const QString &folder, const QStringList &addresses, bool services)
{
    table.setFolder(folder);
    table.setFileName(QStringLiteral("tabip.dbf"));
    table.open();
    const QString on = services ? QStringLiteral("Y") : QStringLiteral("N");
    for (const QString &ip : addresses) {
        table.insert();
        table.setValue(QStringLiteral("IP"), ip);
        table.setValue(QStringLiteral("STAV"), QStringLiteral("Y"));
        for (const char *field : {"HTTP", "FTP", "SMTP", "POP"})
            table.setValue(QLatin1String(field), on);
        for (const char *field : {"FTPNAME", "FTPPASS", "POPNAME", "POPPASS"})
            table.setValue(QLatin1String(field), QStringLiteral("bench"));
        table.post();
    }
}

struct Walker
{
    QTemporaryDir dir;
    ServerTable table{CheckTable::layout()};
    BenchSettings settings;
    Monitor monitor{table, settings};
    NetworkCheckRunner checks;

    Walker(const QStringList &addresses, bool services)
    {
        fill(table, dir.path(), addresses, services);
        settings.root = dir.filePath(QStringLiteral("reports"));
        if (services)
            monitor.walk().setServiceChecks(&checks);
    }
    double walkSeconds(bool concurrent) { return timedWalk(monitor, settings, concurrent); }
};

// The four services on every loopback address, on a thread of their own; the addresses in
// silent accept and never answer.
class ServicePeers : public QThread
{
public:
    explicit ServicePeers(QStringList silent) : m_silent(std::move(silent)) {}

protected:
    void run() override
    {
        std::vector<std::unique_ptr<QTcpServer>> servers;
        const std::pair<quint16, QByteArray> greetings[] = {{quint16(80), {}},
                                                            {quint16(21), "220 ready\r\n"},
                                                            {quint16(25), "220 mail\r\n"},
                                                            {quint16(110), "+OK ready\r\n"}};
        for (const auto &[port, greeting] : greetings) {
            auto server = std::make_unique<QTcpServer>();
            server->setMaxPendingConnections(1000);
            server->listen(QHostAddress::AnyIPv4, port);
            QTcpServer *s = server.get();
            QObject::connect(s, &QTcpServer::newConnection, s, [this, s, greeting] {
                while (QTcpSocket *socket = s->nextPendingConnection())
                    serve(socket, greeting);
            });
            servers.push_back(std::move(server));
        }
        exec();
    }

private:
    void serve(QTcpSocket *socket, const QByteArray &greeting)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (m_silent.contains(QHostAddress(socket->localAddress().toIPv4Address()).toString()))
            return;
        socket->write(greeting);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine().trimmed().toLower();
                socket->write(line.startsWith("user") && socket->localPort() == quint16(21)       ? "331 pw\r\n"
                                  : line.startsWith("pass") && socket->localPort() == quint16(21) ? "230 in\r\n"
                                  : line.startsWith("type")                                       ? "200 ok\r\n"
                                  : line.startsWith("syst")                                       ? "215 UNIX\r\n"
                                  : line.startsWith("helo")                                       ? "250 hi\r\n"
                                  : line.startsWith("quit") && socket->localPort() == quint16(25) ? "221 bye\r\n"
                                                                                                  : "+OK\r\n");
            }
        });
    }

    QStringList m_silent;
};

void outage(bool display)
{
    QStringList addresses;
    for (int i = 0; i < 200; ++i)
        addresses << address(i, 4, 50);
    Walker walker(addresses, false);
    std::unique_ptr<KeyProbe> keys;
    if (display)
        keys = std::make_unique<KeyProbe>();
    double concurrent = 0;
    double gapMs = 0;
    {
        LoopGapMeter gaps;
        concurrent = walker.walkSeconds(true);
        gapMs = gaps.longestGapMs();
    }
    if (keys)
        keys->finish();
    const double sequential = walker.walkSeconds(false);
    std::printf("outage, 200 entries, 50 silent: concurrent walk %.2f s (longest event-loop gap %.1f ms), "
                "ordinary walk %.1f s\n",
                concurrent, gapMs, sequential);
    if (keys)
        keys->print();
}

void services()
{
    QStringList addresses, silent;
    for (int i = 0; i < 200; ++i)
        addresses << address(i, 0, 0);
    for (int i = 0; i < 200; i += 10)
        silent << addresses[i];
    ServicePeers peers(silent);
    peers.start();
    QThread::msleep(300);
    Walker walker(addresses, true);
    walker.settings.snapshot.netWait = {2, {}};
    walker.settings.snapshot.netCheck = {8, {}};
    long failures = 0;
    QObject::connect(&walker.monitor, &Monitor::reportLine, [&failures](const QString &line) {
        failures += line.endsWith(QStringLiteral(" - nie je odpoved !!!"));
    });
    const double concurrent = walker.walkSeconds(true);
    std::printf("services, 200 entries x 4 services, 20 with hung peers (NetWaitSec 2): concurrent walk %.2f s, "
                "%ld failed checks\n",
                concurrent, failures);
    peers.quit();
    peers.wait();
}

// fping with its defaults; its peak resident memory as GNU time tells it (the forked child's
// figure from getrusage would count this program's pages too).
double fpingSeconds(const QStringList &addresses, long *maxRssKb, const QStringList &options = {})
{
    QProcess fping;
    QElapsedTimer clock;
    clock.start();
    fping.start(
        QStringLiteral("/usr/bin/time"),
        QStringList{QStringLiteral("-f"), QStringLiteral("rss %M"), QStringLiteral("fping"), QStringLiteral("-q")}
            + options + addresses);
    fping.waitForFinished(600000);
    const double seconds = double(clock.elapsed()) / 1000;
    const QList<QByteArray> lines = fping.readAllStandardError().trimmed().split('\n');
    *maxRssKb = lines.last().startsWith("rss ") ? lines.last().mid(4).toLong() : -1;
    return seconds;
}

// count answering loopback addresses, when fping and GNU time are there to compare with.
std::optional<QStringList> answeringAddresses(int count, const char *figure)
{
    if (QStandardPaths::findExecutable(QStringLiteral("fping")).isEmpty()
        || !QFile::exists(QStringLiteral("/usr/bin/time"))) {
        std::printf("%s: fping or GNU time not installed (apt-get install fping time)\n", figure);
        return std::nullopt;
    }
    QStringList addresses;
    for (int i = 0; i < count; ++i)
        addresses << address(i, 0, 0);
    return addresses;
}

void againstFping()
{
    const std::optional<QStringList> answering = answeringAddresses(1000, "fping");
    if (!answering)
        return;
    const QStringList &addresses = *answering;
    long fpingRss = 0;
    const double fpingTime = fpingSeconds(addresses, &fpingRss);
    Walker walker(addresses, false);
    const double first = walker.walkSeconds(true);
    const long long rssFirst = procFigure("status", "VmRSS:");
    long long rss10 = 0;
    double slowest = first;
    for (int walk = 2; walk <= 100; ++walk) {
        slowest = std::max(slowest, walker.walkSeconds(true));
        if (walk == 10)
            rss10 = procFigure("status", "VmRSS:");
    }
    const long long rss100 = procFigure("status", "VmRSS:");
    std::printf("1000 answering entries: fping %.2f s (max RSS %ld KB); concurrent walk %.2f s (%.2f x fping), "
                "slowest of 100 walks %.2f s; RSS after walk 1 / 10 / 100: %lld / %lld / %lld KB\n",
                fpingTime, fpingRss, first, first / fpingTime, slowest, rssFirst, rss10, rss100);
}

// 10,000 answering entries in one walk against fping at the walk's own pace (-i 2: an echo every
// 2 ms), and the walk's peak resident memory.
void scale()
{
    const std::optional<QStringList> answering = answeringAddresses(10000, "scale");
    if (!answering)
        return;
    const QStringList &addresses = *answering;
    long fpingRss = 0;
    const double fpingTime = fpingSeconds(addresses, &fpingRss, {QStringLiteral("-i"), QStringLiteral("2")});
    const long long rssBefore = procFigure("status", "VmHWM:");
    Walker walker(addresses, false);
    const double walk = walker.walkSeconds(true);
    std::printf("10000 answering entries: fping -i 2 %.2f s (max RSS %ld KB); walk all at once %.2f s (%.2f x fping); "
                "peak RSS %lld KB (%lld KB before the table was made)\n",
                fpingTime, fpingRss, walk, walk / fpingTime, procFigure("status", "VmHWM:"), rssBefore);
}

}   // namespace

int main(int argc, char **argv)
{
    bool display = false;
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv, &display);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString which = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("all");
    if (which == QLatin1String("outage") || which == QLatin1String("all"))
        outage(display);
    if (which == QLatin1String("services") || which == QLatin1String("all"))
        services();
    if (which == QLatin1String("fping") || which == QLatin1String("all"))
        againstFping();
    if (which == QLatin1String("scale"))
        scale();
    return 0;
}
