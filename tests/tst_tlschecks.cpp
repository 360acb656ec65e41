/*
 * Runs the HTTP, SMTP, POP3 and FTP checks over TLS and compares what they report with tables of
 * expected outcomes. initTestCase() has a Python script make the certificates into one temporary
 * folder, which the later tests, their servers and certificate() all share, so nothing here works
 * before it. One test needs no network and checks how a server entry becomes a CheckRequest. The
 * others fill a request by hand, start a Python peer for each data row, run a CheckRun against it
 * and wait for its one result. Expected lines are written as short strings of letters, which
 * lines() turns into the full report.
 */
#include "monitor/checks/checkrun.h"
#include "monitor/checks/checktable.h"
#include "monitor/checks/smtpidentity.h"
#include "monitor/data/serverrecord.h"
#include "tests/servicepeers.h"
#include "tests/support/serverrecords.h"

#include <QtTest>

#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <memory>

using namespace std::chrono_literals;

// The checks over TLS against real peers on loopback (tests/tls_peers.py), with certificates
// made for each run by a test CA that only the request trusts.
namespace {

using Tls = CheckRequest::Tls;

// Used in two ways: initTestCase() runs it as a program to make the certificates, and the tests
// hand its text to a Python server as code to execute.
const QString PeersScript = QStringLiteral(SENTINEX_TEST_SOURCE_DIR "/tls_peers.py");

// The name a check has in the table and in its report: "http" gives "HTTP", but "pop" gives
// "POP3", which upper case alone would not.
QString label(const QString &check)
{
    return check == "pop" ? QStringLiteral("POP3") : check.toUpper();
}

// The check must be in the table; the assertion that says so exists only in builds with assertions
// on. The result refers to the found entry and is no copy.
const ServiceCheck &checkOf(const QString &check)
{
    // Kept in a variable because the string view does not own its text; the bytes must live until
    // find() has returned.
    const QByteArray name = label(check).toLatin1();
    const ServiceCheck *found = CheckTable::find(QLatin1StringView(name));
    Q_ASSERT(found);
    return *found;
}

// "c" connected, "x" the certificate's fault, "f" failed, in the order said.
QStringList lines(const QString &check, const QString &outcome, const QString &fault)
{
    // The report opens with a header line, then has one line for each letter. For "smtp", "cxf"
    // and an expired certificate that is the header with SMTP, "SMTP - pripojenie OK", "SMTP -
    // certifikát: vypršala platnosť" and "SMTP - nie je odpoved !!!". An outcome always gives one
    // line more than it has letters.
    QStringList result{QStringLiteral("++++++++++%1++++++++++").arg(label(check))};
    for (QChar step : outcome) {
        if (step == 'c')
            result << label(check) + " - pripojenie OK";
        else if (step == 'x')
            result << label(check) + " - certifikát: " + fault;
        else
            result << label(check) + " - nie je odpoved !!!";
    }
    return result;
}

}   // namespace

// The slots depend on initTestCase(), which QtTest calls once before all others; the data
// functions only fill the tables for the tests whose names they carry.
class TestTlsChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void overRealPeers_data();
    void overRealPeers();
    void nameIsSentAsSni_data();
    void nameIsSentAsSni();
    void entryOptionsMakeTheRequest_data();
    void entryOptionsMakeTheRequest();

private:
    QSslCertificate certificate(const QString &name) const;

    // One folder for the whole run, removed with the test object. It holds the PEM files and also
    // the notes in which the HTTPS peer writes down the server names it was sent.
    QTemporaryDir m_certificates;
};

// A skip here skips every test of the class, the one without a network included. A Python that
// cannot be started at all, or that takes over a minute, is a failure and not a skip.
void TestTlsChecks::initTestCase()
{
    QVERIFY(m_certificates.isValid());
    QProcess maker;
    // Lets the script's own messages through to the test's output, where they explain a skip.
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(QStringLiteral("/usr/bin/python3"), {PeersScript, QStringLiteral("certs"), m_certificates.path()});
    QVERIFY(maker.waitForFinished(60000));
    if (maker.exitCode() != 0)
        QSKIP("python3-cryptography does not run here (scripts/install-deps.sh installs it)");
    // Checks the agreement on file names once, so that a missing certificate shows here and not as
    // an odd TLS fault later.
    QVERIFY(!certificate("good").isNull());
}

// The code is what the entry stores for the check: empty for plain, "I" for TLS from the first
// byte, "O" for a switch to TLS if the server offers it, "R" for a switch that must happen. The
// switching modes keep the plain port, as the talk begins unencrypted; only "I" moves to a port of
// its own, for example from 25 to 465.
void TestTlsChecks::entryOptionsMakeTheRequest_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("code");
    QTest::addColumn<Tls>("tls");
    QTest::addColumn<int>("port");

    QTest::newRow("http plain") << "http"
                                << "" << Tls::Plain << 80;
    QTest::newRow("https") << "http"
                           << "I" << Tls::Implicit << 443;
    // HTTP has no switch to TLS, so a code for one falls back to a plain check on port 80.
    QTest::newRow("http with a code it lacks") << "http"
                                               << "R" << Tls::Plain << 80;
    QTest::newRow("ftp auth tls offered") << "ftp"
                                          << "O" << Tls::StartTlsOffered << 21;
    QTest::newRow("ftp auth tls required") << "ftp"
                                           << "R" << Tls::StartTlsRequired << 21;
    QTest::newRow("smtp starttls offered") << "smtp"
                                           << "O" << Tls::StartTlsOffered << 25;
    QTest::newRow("smtp starttls required") << "smtp"
                                            << "R" << Tls::StartTlsRequired << 25;
    QTest::newRow("smtps") << "smtp"
                           << "I" << Tls::Implicit << 465;
    QTest::newRow("pop3 stls") << "pop"
                               << "R" << Tls::StartTlsRequired << 110;
    QTest::newRow("pop3s") << "pop"
                           << "I" << Tls::Implicit << 995;
}

// The entry's options become the request: the mode, its port, the entry's name to verify and
// send as SNI, the pin; a plain check is asked exactly as before.
void TestTlsChecks::entryOptionsMakeTheRequest()
{
    QFETCH(QString, check);
    QFETCH(QString, code);
    QFETCH(Tls, tls);
    QFETCH(int, port);
    const ServiceCheck &service = checkOf(check);
    // The name starts with a space on purpose: the expected peerName further down has none, so the
    // request must carry the trimmed name.
    ServerRecord entry = recordOf({" mail.example.sk", "Y", "Y", "Y", "anna", "tajne", "Y", "Y", "anna", "tajne"});
    entry.setValue(service.tlsFieldName(), code);
    // The pin is stored as 64 hex digits and used as 32 raw bytes: each pair "AA" becomes one byte
    // 0xAA.
    entry.setValue(QString::fromLatin1(service.fields.pin.stored.name), QString(64, u'A'));
    // Carries settings that do not come from the entry. heloName has to pass through requestFor()
    // unchanged.
    CheckRequest given;
    given.heloName = QStringLiteral("monitor");
    const CheckRequest request = service.requestFor(entry, QStringLiteral("192.0.2.5"), given);
    // The connection goes to the address given here, while the entry's name serves for the
    // certificate and SNI; the two must not be mixed up.
    QCOMPARE(request.host, QStringLiteral("192.0.2.5"));
    QCOMPARE(request.tls, tls);
    QCOMPARE(int(request.port), port);
    QCOMPARE(request.heloName, QStringLiteral("monitor"));
    // The entry holds a name and a pin in every row, yet a plain request must carry neither.
    const bool plain = tls == Tls::Plain;
    QCOMPARE(request.peerName, plain ? QString() : QStringLiteral("mail.example.sk"));
    QCOMPARE(request.trustedFingerprint, plain ? QByteArray() : QByteArray(32, char(0xAA)));
}

// Gives a null certificate when the file is missing or holds none. Names are those of the script
// without ".pem", such as "good", "self" or "ca".
QSslCertificate TestTlsChecks::certificate(const QString &name) const
{
    const QList<QSslCertificate> found = QSslCertificate::fromPath(m_certificates.filePath(name + ".pem"));
    return found.isEmpty() ? QSslCertificate() : found.constFirst();
}

// Each row gives one value per column, in the order of the columns. The outcome tells how far the
// check came: "c" is success, "xf" a bad certificate before anything was said, "cxf" a plain
// connection followed by a bad certificate at the switch, and "cf" a connection given up without a
// certificate being blamed.
void TestTlsChecks::overRealPeers_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("peer");   // the kind tls_peers.py serves
    QTest::addColumn<QString>("cert");   // the server's certificate
    QTest::addColumn<Tls>("tls");
    QTest::addColumn<QString>("host");
    // Empty means that the certificate has to match the host itself.
    QTest::addColumn<QString>("peerName");
    QTest::addColumn<QString>("pinned");   // the certificate whose fingerprint is trusted
    QTest::addColumn<bool>("testCa");   // the test CA trusted beside the system's store
    QTest::addColumn<QString>("outcome");
    // Must stay empty unless the outcome has an "x", since only that letter uses it.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("encrypted");   // the result carries the server's certificate

    const QString ip = QStringLiteral("127.0.0.1");
    // The wording that follows "certifikát: " in the report. Each kind of fault has its own, so a
    // row also proves that the right reason is given and not just that the check failed.
    const QString expired = QStringLiteral("vypršala platnosť");
    const QString notYet = QStringLiteral("nie je ešte platný");
    const QString name = QStringLiteral("nezodpovedá menu servera");
    const QString issuer = QStringLiteral("neznámy vydavateľ");
    const QString self = QStringLiteral("podpísaný sám sebou");

    // HTTPS: verification of the certificate and the name.
    QTest::newRow("https good, address") << "http"
                                         << "https"
                                         << "good" << Tls::Implicit << ip << ""
                                         << "" << true << "c"
                                         << "" << true;
    QTest::newRow("https good, name") << "http"
                                      << "https"
                                      << "good" << Tls::Implicit << "localhost"
                                      << ""
                                      << "" << true << "c"
                                      << "" << true;
    // There is no "c" line first: with TLS from the start the certificate is judged before the
    // service counts as connected.
    QTest::newRow("https expired") << "http"
                                   << "https"
                                   << "expired" << Tls::Implicit << ip << ""
                                   << "" << true << "xf" << expired << false;
    QTest::newRow("https not yet valid") << "http"
                                         << "https"
                                         << "notyet" << Tls::Implicit << ip << ""
                                         << "" << true << "xf" << notYet << false;
    QTest::newRow("https wrong name") << "http"
                                      << "https"
                                      << "wrongname" << Tls::Implicit << ip << ""
                                      << "" << true << "xf" << name << false;
    // The certificate fits the address, but another name is asked for, and that name decides.
    // Without this row a check that compared only the host would pass.
    QTest::newRow("https name asked differs") << "http"
                                              << "https"
                                              << "good" << Tls::Implicit << ip << "other.invalid"
                                              << "" << true << "xf" << name << false;
    // Differs from the first row only in the CA, which shows that the trust comes from the request
    // and not from the machine's own store.
    QTest::newRow("https test CA not trusted") << "http"
                                               << "https"
                                               << "good" << Tls::Implicit << ip << ""
                                               << "" << false << "xf" << issuer << false;
    // Trusting the test CA does not help here, as no CA has signed this certificate; it gets its
    // own wording, apart from the unknown issuer.
    QTest::newRow("https self-signed") << "http"
                                       << "https"
                                       << "self" << Tls::Implicit << ip << ""
                                       << "" << true << "xf" << self << false;
    // The pin makes up for the missing issuer, and the result carries the certificate as for any
    // other good one.
    QTest::newRow("https self-signed pinned") << "http"
                                              << "https"
                                              << "self" << Tls::Implicit << ip << ""
                                              << "self" << true << "c"
                                              << "" << true;
    // A pin vouches for who issued the certificate, not for whom: a name that does not fit is
    // still a fault, and now the one reported.
    QTest::newRow("https self-signed pinned, another name") << "http"
                                                            << "https"
                                                            << "self" << Tls::Implicit << ip << "other.invalid"
                                                            << "self" << true << "xf" << name << false;
    // A pin that does not match changes nothing: the fault is the same as with no pin at all.
    QTest::newRow("https another pinned") << "http"
                                          << "https"
                                          << "self" << Tls::Implicit << ip << ""
                                          << "good" << true << "xf" << self << false;
    // The pin matches the very certificate served, so the fault can only come from its dates.
    QTest::newRow("https pin does not excuse expiry") << "http"
                                                      << "https"
                                                      << "expired" << Tls::Implicit << ip << ""
                                                      << "expired" << true << "xf" << expired << false;
    QTest::newRow("https pin does not excuse the name") << "http"
                                                        << "https"
                                                        << "wrongname" << Tls::Implicit << ip << ""
                                                        << "wrongname" << true << "xf" << name << false;
    // The peer speaks TLS and the check does not. It still counts as answered, and the result must
    // carry no certificate.
    QTest::newRow("plain talk to https") << "http"
                                         << "https"
                                         << "good" << Tls::Plain << ip << ""
                                         << "" << true << "c"
                                         << "" << false;

    // SMTP: aiosmtpd with STARTTLS (required by the server), without, and SMTPS.
    QTest::newRow("smtp starttls") << "smtp"
                                   << "starttls"
                                   << "good" << Tls::StartTlsRequired << ip << ""
                                   << "" << true << "c"
                                   << "" << true;
    // When the server offers the switch, the offered mode has to take it: the result shows the
    // certificate and not just a connection.
    QTest::newRow("smtp starttls offered") << "smtp"
                                           << "starttls"
                                           << "good" << Tls::StartTlsOffered << ip << ""
                                           << "" << true << "c"
                                           << "" << true;
    // Once the switch has begun, a bad certificate ends the check. The offered mode must not go on
    // unencrypted, which would hide the fault.
    QTest::newRow("smtp starttls expired") << "smtp"
                                           << "starttls"
                                           << "expired" << Tls::StartTlsOffered << ip << ""
                                           << "" << true << "cxf" << expired << false;
    // With no offer the check goes on unencrypted and succeeds, and the empty certificate in the
    // result is the only sign of it.
    QTest::newRow("smtp not offered, offered mode") << "smtp"
                                                    << "smtp"
                                                    << "good" << Tls::StartTlsOffered << ip << ""
                                                    << "" << true << "c"
                                                    << "" << false;
    // The same server as in the row above, but the mode insists on TLS, so the check fails after
    // connecting. No certificate was seen, hence no "x".
    QTest::newRow("smtp not offered, required") << "smtp"
                                                << "smtp"
                                                << "good" << Tls::StartTlsRequired << ip << ""
                                                << "" << true << "cf"
                                                << "" << false;
    QTest::newRow("smtps") << "smtp"
                           << "smtps"
                           << "good" << Tls::Implicit << ip << ""
                           << "" << true << "c"
                           << "" << true;
    QTest::newRow("smtps self-signed") << "smtp"
                                       << "smtps"
                                       << "self" << Tls::Implicit << ip << ""
                                       << "" << true << "xf" << self << false;
    // Bytes sent in the clear ahead of the TLS handshake must not be taken for part of the
    // encrypted talk; the check is expected to fail.
    QTest::newRow("smtp bytes before the switch") << "smtp"
                                                  << "smtpinject"
                                                  << "good" << Tls::StartTlsRequired << ip << ""
                                                  << "" << true << "cf"
                                                  << "" << false;

    // POP3: a peer of our own with STLS, without, POP3S.
    QTest::newRow("pop3 stls") << "pop"
                               << "stls"
                               << "good" << Tls::StartTlsRequired << ip << ""
                               << "" << true << "c"
                               << "" << true;
    // The offered mode again, with a certificate whose name does not fit: connected first, then
    // the fault, then no answer.
    QTest::newRow("pop3 stls wrong name") << "pop"
                                          << "stls"
                                          << "wrongname" << Tls::StartTlsOffered << ip << ""
                                          << "" << true << "cxf" << name << false;
    QTest::newRow("pop3 not offered, offered mode") << "pop"
                                                    << "nostls"
                                                    << "good" << Tls::StartTlsOffered << ip << ""
                                                    << "" << true << "c"
                                                    << "" << false;
    QTest::newRow("pop3 not offered, required") << "pop"
                                                << "nostls"
                                                << "good" << Tls::StartTlsRequired << ip << ""
                                                << "" << true << "cf"
                                                << "" << false;
    // CAPA is how a POP3 server lists what it can do. One that does not know the command counts as
    // offering no STLS, so the offered mode goes on in the clear.
    QTest::newRow("pop3 without capa, offered mode") << "pop"
                                                     << "nocapa"
                                                     << "good" << Tls::StartTlsOffered << ip << ""
                                                     << "" << true << "c"
                                                     << "" << false;
    // Here the missing list has to be fatal, as the required mode may not assume anything in the
    // server's favour.
    QTest::newRow("pop3 without capa, required") << "pop"
                                                 << "nocapa"
                                                 << "good" << Tls::StartTlsRequired << ip << ""
                                                 << "" << true << "cf"
                                                 << "" << false;
    QTest::newRow("pop3s") << "pop"
                           << "pop3s"
                           << "good" << Tls::Implicit << ip << ""
                           << "" << true << "c"
                           << "" << true;
    QTest::newRow("pop3s not yet valid") << "pop"
                                         << "pop3s"
                                         << "notyet" << Tls::Implicit << ip << ""
                                         << "" << true << "xf" << notYet << false;
    // As for SMTP, but in the offered mode: even there the check must fail and not fall back to an
    // unencrypted talk.
    QTest::newRow("pop3 bytes before the switch") << "pop"
                                                  << "inject"
                                                  << "good" << Tls::StartTlsOffered << ip << ""
                                                  << "" << true << "cf"
                                                  << "" << false;

    // FTP: pyftpdlib with AUTH TLS, and without.
    QTest::newRow("ftp auth tls") << "ftp"
                                  << "ftptls"
                                  << "good" << Tls::StartTlsRequired << ip << ""
                                  << "" << true << "c"
                                  << "" << true;
    QTest::newRow("ftp auth tls self-signed") << "ftp"
                                              << "ftptls"
                                              << "self" << Tls::StartTlsRequired << ip << ""
                                              << "" << true << "cxf" << self << false;
    // Pinning has to work after a switch as well, not only with TLS from the first byte.
    QTest::newRow("ftp auth tls self-signed pinned") << "ftp"
                                                     << "ftptls"
                                                     << "self" << Tls::StartTlsOffered << ip << ""
                                                     << "self" << true << "c"
                                                     << "" << true;
    QTest::newRow("ftp not offered, offered mode") << "ftp"
                                                   << "ftp"
                                                   << "good" << Tls::StartTlsOffered << ip << ""
                                                   << "" << true << "c"
                                                   << "" << false;
    QTest::newRow("ftp not offered, required") << "ftp"
                                               << "ftp"
                                               << "good" << Tls::StartTlsRequired << ip << ""
                                               << "" << true << "cf"
                                               << "" << false;

    // The same peers on ::1: the four services over IPv6, plain and over TLS; the certificate
    // names ::1 among its addresses, the one of the wrong name does not.
    const QString ip6 = QStringLiteral("::1");
    // Plain HTTP is asked of the TLS peer here too, with the same expectation as over IPv4.
    QTest::newRow("IPv6: http plain") << "http"
                                      << "https"
                                      << "good" << Tls::Plain << ip6 << ""
                                      << "" << true << "c"
                                      << "" << false;
    QTest::newRow("IPv6: https") << "http"
                                 << "https"
                                 << "good" << Tls::Implicit << ip6 << ""
                                 << "" << true << "c"
                                 << "" << true;
    // An IPv6 address is matched against the certificate just like an IPv4 one, so the fault is
    // the name and not the connection.
    QTest::newRow("IPv6: https wrong name") << "http"
                                            << "https"
                                            << "wrongname" << Tls::Implicit << ip6 << ""
                                            << "" << true << "xf" << name << false;
    QTest::newRow("IPv6: smtp plain") << "smtp"
                                      << "smtp"
                                      << "good" << Tls::Plain << ip6 << ""
                                      << "" << true << "c"
                                      << "" << false;
    QTest::newRow("IPv6: smtp starttls") << "smtp"
                                         << "starttls"
                                         << "good" << Tls::StartTlsRequired << ip6 << ""
                                         << "" << true << "c"
                                         << "" << true;
    QTest::newRow("IPv6: smtps") << "smtp"
                                 << "smtps"
                                 << "good" << Tls::Implicit << ip6 << ""
                                 << "" << true << "c"
                                 << "" << true;
    // Plain mode against a server without STLS: no switch is tried, so the result has no
    // certificate.
    QTest::newRow("IPv6: pop3 plain") << "pop"
                                      << "nostls"
                                      << "good" << Tls::Plain << ip6 << ""
                                      << "" << true << "c"
                                      << "" << false;
    QTest::newRow("IPv6: pop3 stls") << "pop"
                                     << "stls"
                                     << "good" << Tls::StartTlsRequired << ip6 << ""
                                     << "" << true << "c"
                                     << "" << true;
    QTest::newRow("IPv6: pop3s") << "pop"
                                 << "pop3s"
                                 << "good" << Tls::Implicit << ip6 << ""
                                 << "" << true << "c"
                                 << "" << true;
    QTest::newRow("IPv6: ftp plain") << "ftp"
                                     << "ftp"
                                     << "good" << Tls::Plain << ip6 << ""
                                     << "" << true << "c"
                                     << "" << false;
    QTest::newRow("IPv6: ftp auth tls") << "ftp"
                                        << "ftptls"
                                        << "good" << Tls::StartTlsRequired << ip6 << ""
                                        << "" << true << "c"
                                        << "" << true;
}

// Starts the peer for the row, fills a request by hand, runs the check once and compares the
// report, the verdict and the certificate. How an entry becomes a request is tested apart, in
// entryOptionsMakeTheRequest().
void TestTlsChecks::overRealPeers()
{
    QFETCH(QString, check);
    QFETCH(QString, peer);
    QFETCH(QString, cert);
    QFETCH(Tls, tls);
    QFETCH(QString, host);
    QFETCH(QString, peerName);
    QFETCH(QString, pinned);
    QFETCH(bool, testCa);
    QFETCH(QString, outcome);
    QFETCH(QString, fault);
    QFETCH(bool, encrypted);

    PythonServer server;
    // The server is started from Python code and not from a file, so the code reads the script and
    // executes it. The path stands between single quotes and must not contain one itself.
    const QString script = QStringLiteral("exec(open('%1').read())").arg(PeersScript);
    // Among the hosts in the table only an IPv6 address contains a colon.
    const bool v6 = host.contains(':');
    // Tells the script which address to listen on; the server's process inherits it. It is removed
    // right after the start, before a possible skip, so that no later test starts its peer on the
    // wrong address.
    qputenv("SENTINEX_PEER_HOST", v6 ? "::1" : "127.0.0.1");
    const bool started = server.start(script, {peer, m_certificates.path(), cert});
    qunsetenv("SENTINEX_PEER_HOST");
    // Skips this row only; rows whose peers can run are still tested.
    if (!started)
        QSKIP("the TLS peers do not run here (scripts/install-deps.sh installs python3-aiosmtpd, python3-pyftpdlib, "
              "python3-openssl)");

    CheckRequest request;
    request.host = host;
    // The port the peer got, not the usual one of the service, so the tests need no privileged
    // ports.
    request.port = server.port();
    request.user = QStringLiteral("anna");
    request.password = QStringLiteral("tajne");
    // Greeted from an address, a mail server is told it as its literal.
    request.heloName = v6 ? SmtpIdentity::literal(host) : QStringLiteral("localhost");
    // Five seconds for each wait and twenty for the whole check. Both are below the 30 seconds the
    // test waits, so a check that hangs ends by its own limit and reports it.
    request.waitEach = 5s;
    request.whole = 20s;
    request.tls = tls;
    request.peerName = peerName;
    // The fingerprint is the raw 32 bytes of the SHA-256, the same form that requestFor() makes
    // out of the stored hex digits.
    if (!pinned.isEmpty())
        request.trustedFingerprint = certificate(pinned).digest(QCryptographicHash::Sha256);
    // Given with the request alone, so the trust in the test CA ends with this one check and rows
    // without it start clean.
    if (testCa)
        request.extraAuthorities = {certificate("ca")};

    CheckRun run(checkOf(check), request);
    QList<CheckResult> ends;
    // Connected before start(), so that a result cannot be missed however early it comes.
    connect(&run, &CheckRun::finished, this, [&ends](const CheckResult &result) { ends << result; });
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 30000);

    const CheckResult &result = ends.constFirst();
    // The whole report is compared, so a line too many, too few or out of order fails as well.
    QCOMPARE(result.lines, lines(check, outcome, fault));
    // The verdict follows the last letter: "c" means answered, while "xf", "cf" and "cxf" all end
    // in "f" and mean not answered.
    QCOMPARE(result.answered, !outcome.endsWith('f'));
    const QSslCertificate served = certificate(cert);
    // A certificate is reported only when the check succeeded over TLS. After a fault both the
    // fingerprint and the expiry stay empty, even though the server did show a certificate.
    QCOMPARE(result.certificateFingerprint, encrypted ? served.digest(QCryptographicHash::Sha256) : QByteArray());
    QCOMPARE(result.certificateExpiry, encrypted ? served.expiryDate() : QDateTime());
}

// The last column is the server name that the peer should have been sent; empty means none at all.
void TestTlsChecks::nameIsSentAsSni_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("peerName");
    QTest::addColumn<QString>("sent");
    QTest::newRow("host name") << "localhost"
                               << ""
                               << "localhost";
    // The address is used to connect and the given name for SNI, as happens when a server entry's
    // name was resolved beforehand.
    QTest::newRow("name given for an address") << "127.0.0.1"
                                               << "localhost"
                                               << "localhost";
    // The TLS standard allows only host names in SNI, no literal addresses, so the peer must hear
    // nothing.
    QTest::newRow("an address is never sent") << "127.0.0.1"
                                              << ""
                                              << "";
}

// Looks at the peer's side of the handshake: the report of the check cannot tell which name was
// sent, so the server's own note is read.
void TestTlsChecks::nameIsSentAsSni()
{
    QFETCH(QString, host);
    QFETCH(QString, peerName);
    QFETCH(QString, sent);
    PythonServer server;
    if (!server.start(QStringLiteral("exec(open('%1').read())").arg(PeersScript),
                      {"https", m_certificates.path(), "good"}))
        QSKIP("the TLS peers do not run here");
    CheckRequest request;
    request.host = host;
    request.port = server.port();
    request.tls = Tls::Implicit;
    request.peerName = peerName;
    request.extraAuthorities = {certificate("ca")};
    CheckRun run(checkOf("http"), request);
    QList<CheckResult> ends;
    connect(&run, &CheckRun::finished, this, [&ends](const CheckResult &result) { ends << result; });
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 30000);
    QVERIFY(ends.constFirst().answered);

    // The port in the file name keeps the notes of the different peers apart, as all of them write
    // into the same folder.
    QFile heard(m_certificates.filePath(QStringLiteral("sni-%1.txt").arg(server.port())));
    // The peer is a process of its own and may write its note after the check has already
    // finished.
    QTRY_VERIFY(heard.exists());
    QVERIFY(heard.open(QIODevice::ReadOnly));
    // The note ends with a line end even when no name came, so the row without SNI expects just
    // "\n" and not an empty file.
    QCOMPARE(QString::fromUtf8(heard.readAll()), sent + "\n");
}

QTEST_GUILESS_MAIN(TestTlsChecks)
#include "tst_tlschecks.moc"
