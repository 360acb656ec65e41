// A walk of 200 entries with all four services over TLS beside the same walk in plain text,
// against peers of this program's own in another process (so that the walk's memory is its own):
// HTTPS on 443, FTP with AUTH TLS on 21, SMTP with STARTTLS on 25, POP3 with STLS on 110, one
// self-signed EC certificate for 127.0.0.1 to 127.0.0.200 that every entry trusts by its
// fingerprint. Run it where those ports of loopback are free: bench_tls_walk.sh makes a private
// network namespace. Each mode in a process of its own:
//   bench_tls_walk peers plain|tls DIR   the peers (DIR holds bench.pem, bench.key)
//   bench_tls_walk walk plain|tls DIR    one walk one server at a time, one all at once; times,
//                                        failed checks and the peak resident memory (VmHWM)
#include "bench/benchwalk.h"
#include "monitor/checks/checktable.h"

#include "monitor/walk/networkcheckrunner.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Servers = 200;

// One listening port; every connection gets the same line-by-line replies, and switches to TLS
// where the protocol's command asks for it (or at once on 443).
class Peer : public QTcpServer
{
public:
    Peer(quint16 port, bool tls, QSslCertificate certificate, QSslKey key)
        : m_port(port)
        , m_tls(tls)
        , m_certificate(std::move(certificate))
        , m_key(std::move(key))
    {
        setMaxPendingConnections(1000);
        listen(QHostAddress::AnyIPv4, port);
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] { answer(socket); });
        if (m_port == 443)
            return m_tls ? socket->startServerEncryption() : void();
        socket->write(m_port == 21 ? "220 ready\r\n" : m_port == 25 ? "220 mail\r\n" : "+OK ready\r\n");
    }

private:
    void answer(QSslSocket *socket)
    {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine().trimmed().toLower();
            const bool plain = !socket->isEncrypted();
            const bool switches = m_tls && (line == "auth tls" || line == "starttls" || line == "stls");
            socket->write(reply(line, plain));
            if (switches)
                socket->startServerEncryption();
        }
    }

    QByteArray reply(const QByteArray &line, bool plain) const
    {
        if (line == "auth tls")
            return "234 go\r\n";
        if (line == "starttls")
            return "220 go\r\n";
        if (line.startsWith("ehlo"))
            return plain && m_tls ? "250-hi\r\n250 STARTTLS\r\n" : "250 hi\r\n";
        if (line == "capa")
            return plain && m_tls ? "+OK\r\nSTLS\r\n.\r\n" : "+OK\r\n.\r\n";
        if (m_port == 21)
            return line.startsWith("user") ? "331 pw\r\n"
                : line.startsWith("pass")  ? "230 in\r\n"
                : line.startsWith("type")  ? "200 ok\r\n"
                : line.startsWith("syst")  ? "215 UNIX\r\n"
                                           : "221 bye\r\n";
        if (m_port == 25)
            return line.startsWith("helo") ? "250 hi\r\n" : "221 bye\r\n";
        return "+OK\r\n";
    }

    quint16 m_port;
    bool m_tls;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int peers(bool tls, const QString &dir)
{
    const QSslCertificate certificate(readAll(dir + "/bench.pem"));
    const QSslKey key(readAll(dir + "/bench.key"), QSsl::Ec);
    std::vector<std::unique_ptr<Peer>> listening;
    for (quint16 port : {quint16(tls ? 443 : 80), quint16(21), quint16(25), quint16(110)}) {
        listening.push_back(std::make_unique<Peer>(port, tls, certificate, key));
        if (!listening.back()->isListening()) {
            std::fprintf(stderr, "port %u: %s\n", port, qPrintable(listening.back()->errorString()));
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int walk(bool tls, const QString &dir)
{
    const QSslCertificate certificate(readAll(dir + "/bench.pem"));
    const QString pin = QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex().toUpper());
    QTemporaryDir folder;
    ServerTable table{CheckTable::layout()};
    table.setFolder(folder.path());
    table.setFileName(QStringLiteral("tabip.dbf"));
    table.open();
    if (tls)
        table.addOptionFields();
    for (int i = 1; i <= Servers; ++i) {
        table.insert();
        table.setValue("IP", QStringLiteral("127.0.0.%1").arg(i));
        for (const char *field : {"STAV", "HTTP", "FTP", "SMTP", "POP"})
            table.setValue(field, "Y");
        for (const char *field : {"FTPNAME", "FTPPASS", "POPNAME", "POPPASS"})
            table.setValue(field, "bench");
        if (tls) {
            for (const auto &[mode, code] :
                 {std::pair{"HTTPTLS", "I"}, {"FTPTLS", "R"}, {"SMTPTLS", "R"}, {"POPTLS", "R"}})
                table.setValue(mode, code);
            for (const char *field : {"HTTPCERT", "FTPCERT", "SMTPCERT", "POPCERT"})
                table.setValue(field, pin);
        }
        table.post();
    }
    BenchSettings settings;
    settings.root = folder.filePath("reports");
    Monitor monitor(table, settings);
    NetworkCheckRunner checks;
    monitor.walk().setServiceChecks(&checks);
    long failures = 0;
    long certificateLines = 0;
    QObject::connect(&monitor, &Monitor::reportLine, [&](const QString &line) {
        failures += line.endsWith(QStringLiteral(" - nie je odpoved !!!"));
        certificateLines += line.contains(QStringLiteral(" - certifikát platí ešte "));
    });
    const double oneAtATime = timedWalk(monitor, settings, false);
    const double allAtOnce = timedWalk(monitor, settings, true);
    std::printf("%s: %d entries x 4 services: one at a time %.2f s, all at once %.2f s; failed checks %ld, "
                "certificate lines %ld; peak resident memory %lld KB\n",
                tls ? "TLS  " : "plain", Servers, oneAtATime, allAtOnce, failures, certificateLines,
                procFigure("status", "VmHWM:"));
    return failures == 0 ? 0 : 1;
}

}   // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args[2] != "plain" && args[2] != "tls")) {
        std::fprintf(stderr, "usage: bench_tls_walk peers|walk plain|tls DIR\n");
        return 2;
    }
    const bool tls = args[2] == "tls";
    return args[1] == "peers" ? peers(tls, args[3]) : walk(tls, args[3]);
}
