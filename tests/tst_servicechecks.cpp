/*
 * Runs the HTTP, FTP, SMTP and POP3 checks against loopback peers and compares the lines they
 * report, how they end and what the peer received. Most tests fill a CheckRequest through
 * requestTo(), pass it to runCheck(), which starts a CheckRun and turns the event loop until
 * finished() arrives, and then call verifyLines(). Those two helpers share m_run and m_said, so
 * verifyLines() has to follow runCheck(), and cleanup() clears both after a row. The _data methods
 * supply the rows, in which a short outcome such as "cf" stands for full report lines that lines()
 * spells out. Other tests leave that path: the table and the reply readers are called without a
 * network, and tests that drop or overlap checks own their CheckRun.
 */
#include "common/settingsstore.h"
#include "common/commandline.h"
#include "tests/httppeer.h"
#include "common/storedvalues.h"
#include "monitor/checks/checkrun.h"
#include "monitor/checks/checktable.h"
#include "monitor/checks/lineexchange.h"
#include "monitor/checks/replykinds.h"
#include "monitor/data/serverrecord.h"
#include "tests/servicepeers.h"
#include "tests/support/serverrecords.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Rows use lower-case names, and "pop" is the one whose label is not its upper-case form: "ftp"
// gives "FTP", "pop" gives "POP3".
QString label(const QString &check)
{
    return check == "pop" ? QStringLiteral("POP3") : check.toUpper();
}

// Returns the table's own entry, not a copy. The name must be in the table: where assertions are
// compiled out, nothing stops a null result from being dereferenced.
const ServiceCheck &checkOf(const QString &check)
{
    // A string view does not own its bytes, so the converted name stays in a local until find()
    // has returned.
    const QByteArray name = label(check).toLatin1();
    const ServiceCheck *found = CheckTable::find(QLatin1StringView(name));
    Q_ASSERT(found);
    return *found;
}

// The expected texts are built here and not taken from ServiceCheck, so a changed wording in a
// check makes the comparisons fail.
QString started(const QString &check)
{
    return QStringLiteral("++++++++++%1++++++++++").arg(label(check));
}
QString connected(const QString &check)
{
    return label(check) + " - pripojenie OK";
}
QString failed(const QString &check)
{
    return label(check) + " - nie je odpoved !!!";
}

// The lines of one check: started, then "c" (connected) and/or "f" (failed) as given.
QStringList lines(const QString &check, const QString &outcome)
{
    // The start line is there for any outcome, so lines("ftp", "") is that line alone, while
    // lines("ftp", "cf") is start, connected, failure in that order.
    QStringList result{started(check)};
    // Any character other than "c" counts as a failure line, so a mistyped outcome shows up as a
    // wrong expectation and not as an error.
    for (QChar step : outcome)
        result << (step == 'c' ? connected(check) : failed(check));
    return result;
}

// A numeric address, so the requests built from it need no name lookup; hostNameIsOneConnection()
// puts a name in its place.
const QString Host = QStringLiteral("127.0.0.1");

// Waits a second for each reply; the whole exchange gets four of them.
constexpr auto WaitEach = 1s;
// Comes to 4 s. The gap between the two bounds lets the timing tests tell which of them ended a
// check.
constexpr auto Whole = 4 * WaitEach;

CheckRequest requestTo(quint16 port, const QString &user = {}, const QString &password = {})
{
    // Fields that are not set below, such as tls, keep the defaults of CheckRequest; tests change
    // single fields on the returned copy.
    CheckRequest request;
    request.host = Host;
    request.port = port;
    request.user = user;
    request.password = password;
    request.heloName = QStringLiteral("localhost");
    request.waitEach = WaitEach;
    request.whole = Whole;
    return request;
}

// What a check said and how it ended, collected from its signals.
struct Said
{
    QStringList lines;
    QList<CheckResult> ends;
    // Stays true once set, so a later end outside start() cannot hide an earlier one inside it.
    bool endedInsideStart = false;

    // The lambdas keep this object's address and a reference to the flag, so both must stay in
    // place while the run can still emit. The flag is taken by reference because its value matters
    // at the moment finished() arrives, not at the time of connecting. With the run as context
    // object, the connections go when it is destroyed.
    void listen(CheckRun &run, const bool &starting)
    {
        QObject::connect(&run, &CheckRun::line, &run, [this](const QString &text) { lines << text; });
        QObject::connect(&run, &CheckRun::finished, &run, [this, &starting](const CheckResult &result) {
            ends << result;
            endedInsideStart = endedInsideStart || starting;
        });
    }
};

// An entry with every service on and the given field "N".
ServerRecord entryWithOff(const QString &field)
{
    // The address differs from Host, and the FTP and POP credentials differ from each other, so a
    // value taken from the wrong field shows up in a comparison.
    ServerRecord entry;
    entry.IP = QStringLiteral("127.0.0.2");
    entry.setValue("FTPNAME", QStringLiteral("fu"));
    entry.setValue("FTPPASS", QStringLiteral("fp"));
    entry.setValue("POPNAME", QStringLiteral("pu"));
    entry.setValue("POPPASS", QStringLiteral("pp"));
    for (const char *switchField : {"HTTP", "FTP", "SMTP", "POP"})
        entry.setValue(switchField, QStringLiteral("A"));
    // An empty field, as in entryWithOff({}), matches no branch and leaves all four services
    // switched on.
    if (field == "HTTP")
        entry.setValue("HTTP", "N");
    else if (field == "FTP")
        entry.setValue("FTP", "N");
    else if (field == "SMTP")
        entry.setValue("SMTP", "N");
    else if (field == "POP")
        entry.setValue("POP", "N");
    return entry;
}

// Flattens a verdict into one string so that a row can list its expectations as plain text: a pass
// with code 220 reads "passed 220", and a refusal carries its reason. The code of an unfinished
// reply is not shown, so no row can check it.
QString verdictText(const ReplyVerdict &verdict)
{
    switch (verdict.kind) {
    case ReplyVerdict::More:
        return QStringLiteral("more");
    case ReplyVerdict::Passed:
        return QStringLiteral("passed %1").arg(verdict.code);
    // Leaves the switch for the return at the end, which gives the function a return outside the
    // switch while each kind still has its own case.
    case ReplyVerdict::Refused:
        break;
    }
    return QStringLiteral("refused, ") + verdict.why;
}

}   // namespace

// Qt Test finds the tests through the private slots: initTestCase() runs once at the start,
// cleanup() after each row, and a slot with the suffix _data fills the table of the slot it is
// named after. The helpers sit in the plain private section so that they are not run as tests.
class TestServiceChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void tableListsTheChecksInWalkOrder_data();
    void tableListsTheChecksInWalkOrder();
    void replyReaders_data();
    void replyReaders();

    void scriptedExchanges_data();
    void scriptedExchanges();
    void unknownTlsCodeFailsTheCheck_data();
    void unknownTlsCodeFailsTheCheck();
    void closedPortFailsAtOnce_data();
    void closedPortFailsAtOnce();
    void resetWhileConnectingIsOneFailure_data();
    void resetWhileConnectingIsOneFailure();
    void hostNameIsOneConnection();
    void waitsAreBounded_data();
    void waitsAreBounded();
    void handshakeIsBounded_data();
    void handshakeIsBounded();
    void slowStepsPassDribbleIsCut_data();
    void slowStepsPassDribbleIsCut();
    void boundsAndNamesComeOnlyFromTheRequest();
    void endlessLineFailsWithBoundedMemory();
    void controlCharactersNeverReachTheWire_data();
    void controlCharactersNeverReachTheWire();

    void checksRunSideBySide();
    void droppedCheckSaysNothing_data();
    void droppedCheckSaysNothing();
    void droppedFromItsOwnEnd();

    void realFtpServer_data();
    void realFtpServer();
    void realSmtpServer();
    void httpOptionsAsStored_data();
    void httpOptionsAsStored();
    void httpRequestAgainstARealServer_data();
    void httpRequestAgainstARealServer();

private:
    // By default a failing Qt Test macro returns just from the function it stands in. When one
    // fails inside these helpers the test is marked as failed, but the calling slot goes on with
    // its next line.
    void runCheck(const QString &check, const CheckRequest &request);
    void verifyLines(const QStringList &expected);

    // Lives as long as the test object, because the settings written in initTestCase() are read by
    // later tests and realFtpServer() serves this directory.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<CheckRun> m_run;
    Said m_said;
    // True just while runCheck() is inside CheckRun::start(); m_said reads it through the
    // reference it was given in listen().
    bool m_starting = false;
};

// The settings store holds bounds and a name that no check may use: each takes its request's.
void TestServiceChecks::initTestCase()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Set ahead of the first WriteSetting(), so that a store located through this variable ends up
    // in the temporary directory and not in the user's own configuration.
    qputenv("XDG_CONFIG_HOME", m_home->filePath("config").toUtf8());
    WriteSetting(QStringLiteral("1"), setsSection(), "NetWaitSec");
    WriteSetting(QStringLiteral("1"), setsSection(), "NetCheckSec");
    WriteSetting(QStringLiteral("fromstore"), setsSection(), "HeloName");
    // Reading the values back shows that the store took them. If it had not,
    // boundsAndNamesComeOnlyFromTheRequest() could pass with nothing in the store to be confused
    // by.
    QCOMPARE(networkWaitSeconds(), 1);
    QCOMPARE(networkCheckSeconds(), 1);
    QCOMPARE(heloIdentity(), QStringLiteral("fromstore"));
}

void TestServiceChecks::cleanup()
{
    // The run goes first because its connections write into m_said; after that no signal of it can
    // reach the emptied record.
    m_run.reset();
    m_said = Said();
}

// Runs one check to its end: the start line before start() returns, the end never inside it.
void TestServiceChecks::runCheck(const QString &check, const CheckRequest &request)
{
    // Assigning a new value keeps the address of m_said, so the pointer captured by listen() stays
    // good. A test may therefore call runCheck() twice, as realSmtpServer() does, and start from
    // an empty record each time.
    m_said = Said();
    m_run = std::make_unique<CheckRun>(checkOf(check), request);
    // Connected before start(), since the start line is emitted while start() is still running and
    // would otherwise be missed.
    m_said.listen(*m_run, m_starting);
    m_starting = true;
    m_run->start();
    m_starting = false;
    // The event loop has not run since start() returned, so exactly the start line may be present.
    // Even a refused connection has to be reported later, from the loop.
    QCOMPARE(m_said.lines, QStringList{started(check)});
    QVERIFY(!m_run->isFinished());
    // Ten seconds on top of the request's own whole bound: 4 s gives 14000 ms. A check that hangs
    // then fails the test instead of blocking it, while a slow machine still has room.
    const qint64 bound = std::chrono::milliseconds(request.whole).count() + 10000;
    // The QTRY macro turns the event loop while it waits; a plain comparison would give the
    // connection no chance to progress.
    QTRY_COMPARE_WITH_TIMEOUT(m_said.ends.size(), 1, int(bound));
    QVERIFY(!m_said.endedInsideStart);
}

// The lines as they came, in the result handed to finished() and kept by the run; a last
// failure line and only that means not answered.
void TestServiceChecks::verifyLines(const QStringList &expected)
{
    QCOMPARE(m_said.lines, expected);
    // Also guards the constFirst() below, which must not be called on an empty list.
    QCOMPARE(m_said.ends.size(), 1);
    const CheckResult &result = m_said.ends.constFirst();
    QCOMPARE(result.lines, expected);
    // The expected flag is derived from the last expected line: "cf" ends in the failure text and
    // gives false, "c" gives true. The list passed in must therefore not be empty.
    QCOMPARE(result.answered, !expected.constLast().endsWith(QLatin1String("nie je odpoved !!!")));
    QVERIFY(m_run->isFinished());
    // The run keeps its result after the signal, so callers that ask later must see the same lines
    // and flag as those who listened.
    QCOMPARE(m_run->result().lines, expected);
    QCOMPARE(m_run->result().answered, result.answered);
}

void TestServiceChecks::tableListsTheChecksInWalkOrder_data()
{
    // Index of the entry in CheckTable::all(), which is how a change of order is noticed.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("alertName");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("switchField");
    // What requestFor() should take from the entry made by entryWithOff(): the FTP and POP fields
    // for those two checks, and empty strings for HTTP and SMTP.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("texts");   // start, connected, failure

    QTest::newRow("HTTP") << 0 << "HTTP"
                          << "HTTP" << 80 << "HTTP"
                          << ""
                          << ""
                          << QStringList{"++++++++++HTTP++++++++++", "HTTP - pripojenie OK",
                                         "HTTP - nie je odpoved !!!"};
    QTest::newRow("FTP") << 1 << "FTP"
                         << "FTP" << 21 << "FTP"
                         << "fu"
                         << "fp"
                         << QStringList{"++++++++++FTP++++++++++", "FTP - pripojenie OK", "FTP - nie je odpoved !!!"};
    QTest::newRow("SMTP") << 2 << "SMTP"
                          << "SMTP" << 25 << "SMTP"
                          << ""
                          << ""
                          << QStringList{"++++++++++SMTP++++++++++", "SMTP - pripojenie OK",
                                         "SMTP - nie je odpoved !!!"};
    // Here the names part: the label is "POP3", while the alert name and the switch field are
    // "POP".
    QTest::newRow("POP3") << 3 << "POP3"
                          << "POP" << 110 << "POP"
                          << "pu"
                          << "pp"
                          << QStringList{"++++++++++POP3++++++++++", "POP3 - pripojenie OK",
                                         "POP3 - nie je odpoved !!!"};
}

void TestServiceChecks::tableListsTheChecksInWalkOrder()
{
    QFETCH(int, position);
    QFETCH(QString, label);
    QFETCH(QString, alertName);
    QFETCH(int, port);
    QFETCH(QString, switchField);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QStringList, texts);

    const auto all = CheckTable::all();
    // Checked before the indexing below; the rows use positions 0 to 3, which are valid just when
    // there are four entries.
    QCOMPARE(all.size(), std::size_t(4));
    const ServiceCheck &check = *all[std::size_t(position)];
    QCOMPARE(QString(check.label), label);
    QCOMPARE(QString(check.alertName), alertName);
    QCOMPARE(int(check.port), port);
    QCOMPARE((QStringList{check.startLine(), check.connectedLine(), check.failureLine()}), texts);
    // Pointers are compared, so both names must lead to the very same entry. For the last row this
    // means that "POP3" and "POP" find one check.
    QCOMPARE(CheckTable::find(QLatin1StringView(label.toLatin1())), &check);
    QCOMPARE(CheckTable::find(QLatin1StringView(alertName.toLatin1())), &check);
    QCOMPARE(CheckTable::find(QLatin1StringView("IMAP")), nullptr);

    // Wanted unless its own switch is "N"; another switch off changes nothing.
    QVERIFY(check.wanted(entryWithOff({})));
    QVERIFY(!check.wanted(entryWithOff(switchField)));
    // For the HTTP row this turns off FTP, SMTP and POP one after another; the name passed as the
    // message tells which switch was wrongly obeyed.
    for (const char *other : {"HTTP", "FTP", "SMTP", "POP"}) {
        if (switchField != QLatin1String(other))
            QVERIFY2(check.wanted(entryWithOff(QString::fromLatin1(other))), other);
    }

    // The entry's address, the check's port and credentials; the bounds and the name as given.
    CheckRequest given = requestTo(1, QStringLiteral("stale"), QStringLiteral("stale"));
    given.heloName = QStringLiteral("mon.example");
    // Three and seven seconds differ from the 1 s and 4 s of requestTo(), so a request rebuilt
    // from defaults would not pass.
    given.waitEach = 3s;
    given.whole = 7s;
    const CheckRequest request = check.requestFor(entryWithOff({}), QStringLiteral("127.0.0.2"), given);
    QCOMPARE(request.host, QStringLiteral("127.0.0.2"));
    QCOMPARE(int(request.port), port);
    // For HTTP and SMTP the expected user is empty, so "stale" must be cleared and not merely left
    // alone when the check has no credentials.
    QCOMPARE(request.user, user);
    QCOMPARE(request.password, password);
    QCOMPARE(request.heloName, QStringLiteral("mon.example"));
    QCOMPARE(request.waitEach, std::chrono::milliseconds(3s));
    QCOMPARE(request.whole, std::chrono::milliseconds(7s));
}

void TestServiceChecks::replyReaders_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArrayList>("replyLines");
    // One text per reply line, in the form made by verdictText().
    QTest::addColumn<QStringList>("verdicts");   // one for each line

    using L = QByteArrayList;
    using V = QStringList;
    QTest::newRow("numbered, one line") << "numbered" << L{"220 ready"} << V{"passed 220"};
    QTest::newRow("numbered, code only") << "numbered" << L{"250"} << V{"passed 250"};
    // "220-" opens a reply that ends at a line with the same code followed by a blank. The lines
    // between come close without being the end: "220-230 two" has a dash after the code, "230
    // other" another code, and "2201" a digit where the blank should be.
    QTest::newRow("numbered, continued to the same code and a blank")
        << "numbered" << L{"220-one", "220-230 two", "230 other", "2201", "220 last"}
        << V{"more", "more", "more", "more", "passed 220"};
    QTest::newRow("numbered, continued to the code only")
        << "numbered" << L{"220-one", "220"} << V{"more", "passed 220"};
    // Inside an open reply free text and even an empty line are accepted, although the same lines
    // are refused as the first line of a reply.
    QTest::newRow("numbered, continuation lines need no code")
        << "numbered" << L{"220-one", "free text", "", "220 end"} << V{"more", "more", "more", "passed 220"};
    QTest::newRow("numbered, no code") << "numbered" << L{"hello"} << V{"refused, not a numbered reply"};
    QTest::newRow("numbered, two digits") << "numbered" << L{"22"} << V{"refused, not a numbered reply"};
    // The code must be followed by a blank, a dash or the end of the line; three digits in front
    // are not enough.
    QTest::newRow("numbered, code run on") << "numbered" << L{"220x"} << V{"refused, not a numbered reply"};
    QTest::newRow("numbered, empty line") << "numbered" << L{""} << V{"refused, not a numbered reply"};
    // A status reply has no number, so its pass is reported with code 0.
    QTest::newRow("status, +OK") << "status" << L{"+OK ready"} << V{"passed 0"};
    QTest::newRow("status, +OK alone") << "status" << L{"+OK"} << V{"passed 0"};
    QTest::newRow("status, -ERR") << "status" << L{"-ERR full"} << V{"refused, refused: -ERR full"};
    QTest::newRow("status, lower case") << "status" << L{"+ok"} << V{"refused, refused: +ok"};
    // The list ends at a line that is exactly one dot. A dot with a blank after it and a double
    // dot go on, so this reply is still open after its last line.
    QTest::newRow("status list, to the dot")
        << "statusList" << L{"+OK list", "STLS", "", ". ", ".."} << V{"more", "more", "more", "more", "more"};
    QTest::newRow("status list, ended") << "statusList" << L{"+OK", "USER", "."} << V{"more", "more", "passed 0"};
    QTest::newRow("status list, empty") << "statusList" << L{"+OK", "."} << V{"more", "passed 0"};
    // The first line alone decides a refusal; no closing dot is awaited after it.
    QTest::newRow("status list, -ERR") << "statusList" << L{"-ERR no"} << V{"refused, refused: -ERR no"};
}

// Each reply starts with an empty state, as the exchange gives it.
void TestServiceChecks::replyReaders()
{
    QFETCH(QString, reader);
    QFETCH(QByteArrayList, replyLines);
    QFETCH(QStringList, verdicts);
    // Any name besides "numbered" and "status" selects the list reader, so a misspelt reader name
    // in a row would go there too.
    const ReplyReader read = reader == "numbered" ? &ReplyKinds::numberedReply
        : reader == "status"                      ? &ReplyKinds::statusReply
                                                  : &ReplyKinds::statusListReply;
    // Carries an unfinished reply from one line to the next; the readers take it by reference, and
    // it has to be the same object for the whole reply.
    QByteArray state;
    QStringList seen;
    // as_const keeps the range loop from detaching the shared Qt list just to read it.
    for (const QByteArray &line : std::as_const(replyLines))
        seen << verdictText(read(line, state));
    QCOMPARE(seen, verdicts);
    // An open reply is left out, since its state is still needed for the lines to come.
    if (!verdicts.constLast().startsWith(QLatin1String("more")))
        QVERIFY(state.isEmpty());   // a reply read to its end leaves nothing for the next one
}

void TestServiceChecks::scriptedExchanges_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QByteArrayList>("replies");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("outcome");   // c: connected line, f: failure line
    // Commands appear without their line ends. A row that breaks off early shows here that nothing
    // more was sent after the refusal.
    QTest::addColumn<QByteArrayList>("wire");   // the lines the peer received

    using L = QByteArrayList;
    const QByteArray ftpReady = "220 FTP ready\r\n";
    // With none of the HTTP options set, the TCP connection itself is the whole test, so the peer
    // must receive nothing at all.
    QTest::newRow("http: connect and close, no request") << "http" << QByteArray() << L{} << ""
                                                         << ""
                                                         << "c" << L{};
    // The line "220-230 is not the end" contains a success code but still belongs to the greeting.
    // "331" then makes the check send the password.
    QTest::newRow("ftp: multi-line greeting, password asked")
        << "ftp" << QByteArray("220-Welcome\r\n220-230 is not the end\r\n220 ready\r\n")
        << L{"331 Password required\r\n", "230 Logged in\r\n", "200 Type set to I\r\n", "215 UNIX Type: L8\r\n"}
        << "anna"
        << "tajne"
        << "c" << L{"user anna", "pass tajne", "type I", "syst"};
    // Lines have to be put together before they are judged, because a packet may end inside a code
    // or between CR and LF. Since "230" already accepts the user, no "pass" appears on the wire.
    // The "500" given to "syst" still counts as a pass.
    QTest::newRow("ftp: replies split across packets, bare LF, code-only last line")
        << "ftp" << QByteArray("2<split>20-first\r<split>\n220<split>\r\n")
        << L{"2<split>30 in\n", "200<split> ok\r\n", "500 unknown command\r\n"} << "anna"
        << ""
        << "c" << L{"user anna", "type I", "syst"};
    QTest::newRow("ftp: syst answered 200") << "ftp" << ftpReady << L{"230 in\r\n", "200 ok\r\n", "200 ok\r\n"} << "u"
                                            << "p"
                                            << "c" << L{"user u", "type I", "syst"};
    QTest::newRow("ftp: wrong password") << "ftp" << ftpReady << L{"331 pw\r\n", "530 Login incorrect\r\n"} << "anna"
                                         << "zle"
                                         << "cf" << L{"user anna", "pass zle"};
    QTest::newRow("ftp: user rejected") << "ftp" << ftpReady << L{"530 Not allowed\r\n"} << "jozo"
                                        << "x"
                                        << "cf" << L{"user jozo"};
    // The login has already succeeded here; a refused "type I" is still a failure, and "syst" is
    // not sent.
    QTest::newRow("ftp: binary type refused") << "ftp" << ftpReady << L{"230 in\r\n", "504 no\r\n"} << "u"
                                              << "p"
                                              << "cf" << L{"user u", "type I"};
    // "syst" passes with 215, 200 or 500 in the rows above, but 502 fails it, so not every answer
    // is good enough.
    QTest::newRow("ftp: syst answered 502") << "ftp" << ftpReady << L{"230 in\r\n", "200 ok\r\n", "502 no\r\n"} << "u"
                                            << "p"
                                            << "cf" << L{"user u", "type I", "syst"};
    // The FTP check says connected as soon as the connection stands, before it has judged the
    // greeting, so a bad greeting gives "cf" and not "f".
    QTest::newRow("ftp: greeting 120") << "ftp" << QByteArray("120 later\r\n") << L{} << "u"
                                       << "p"
                                       << "cf" << L{};
    QTest::newRow("ftp: greeting without a code") << "ftp" << QByteArray("hello\r\n") << L{} << "u"
                                                  << "p"
                                                  << "cf" << L{};
    QTest::newRow("ftp: closed right after accepting") << "ftp" << QByteArray("<close>") << L{} << "u"
                                                       << "p"
                                                       << "cf" << L{};
    // The connection ends while the greeting is still open; a half-read reply must count as a
    // failure and not as a pass.
    QTest::newRow("ftp: closed inside a multi-line reply")
        << "ftp" << QByteArray("220-one\r\n<split><close>") << L{} << "u"
        << "p"
        << "cf" << L{};

    QTest::newRow("smtp: greeting, HELO, QUIT") << "smtp" << QByteArray("220-mx.example ESMTP\r\n220 welcome\r\n")
                                                << L{"250 mx.example\r\n", "221 bye\r\n"} << ""
                                                << ""
                                                << "c" << L{"HELO localhost", "QUIT"};
    // Unlike FTP and POP3, the SMTP check says connected no earlier than after a good HELO, so a
    // bad greeting leaves the failure line alone.
    QTest::newRow("smtp: greeting 421") << "smtp" << QByteArray("421 busy\r\n") << L{} << ""
                                        << ""
                                        << "f" << L{};
    QTest::newRow("smtp: HELO refused") << "smtp" << QByteArray("220 mx\r\n") << L{"550 go away\r\n"} << ""
                                        << ""
                                        << "f" << L{"HELO localhost"};
    // A well-formed reply is not enough for HELO: 354 is no refusal, yet it fails the check.
    QTest::newRow("smtp: HELO answered 354") << "smtp" << QByteArray("220 mx\r\n") << L{"354 odd\r\n"} << ""
                                             << ""
                                             << "f" << L{"HELO localhost"};
    // HELO has passed, so the connected line is already out when QUIT is refused, and the failure
    // line follows it.
    QTest::newRow("smtp: QUIT refused after a good HELO")
        << "smtp" << QByteArray("220 mx\r\n") << L{"250 ok\r\n", "500 what\r\n"} << ""
        << ""
        << "cf" << L{"HELO localhost", "QUIT"};

    // Three commands but two replies: "Quit" is sent without an answer being awaited, and the
    // check passes all the same.
    QTest::newRow("pop: USER, PASS, Quit")
        << "pop" << QByteArray("+OK POP3 ready\r\n") << L{"+OK\r\n", "+OK logged in\r\n"} << "marek"
        << "heslo"
        << "c" << L{"USER marek", "PASS heslo", "Quit"};
    QTest::newRow("pop: -ERR after USER")
        << "pop" << QByteArray("+OK ready\r\n") << L{"-ERR no such user\r\n"} << "marek"
        << "heslo"
        << "cf" << L{"USER marek"};
    QTest::newRow("pop: -ERR after PASS")
        << "pop" << QByteArray("+OK ready\r\n") << L{"+OK\r\n", "-ERR bad\r\n"} << "marek"
        << "zle"
        << "cf" << L{"USER marek", "PASS zle"};
    // A refused greeting ends the exchange before the user name is sent.
    QTest::newRow("pop: greeting -ERR") << "pop" << QByteArray("-ERR full\r\n") << L{} << "m"
                                        << "h"
                                        << "cf" << L{};
}

void TestServiceChecks::scriptedExchanges()
{
    QFETCH(QString, check);
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArrayList, replies);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, outcome);
    QFETCH(QByteArrayList, wire);

    ScriptedPeer peer;
    peer.greeting = greeting;
    peer.replies = replies;
    runCheck(check, requestTo(peer.port(), user, password));
    verifyLines(lines(check, outcome));
    // A second connection would mean that the check had tried again after a failure or had probed
    // the port first.
    QCOMPARE(peer.connections, 1);
    // "Quit" is sent without waiting: it may land after the check ended.
    QTRY_COMPARE_WITH_TIMEOUT(peer.received, wire, 2000);
    // Turns the event loop a little longer, so that a second end or a stray line would show up in
    // the two comparisons that follow.
    QTest::qWait(50);
    QCOMPARE(m_said.ends.size(), 1);   // ended once
    QCOMPARE(m_said.lines, lines(check, outcome));
}

void TestServiceChecks::unknownTlsCodeFailsTheCheck_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("code");   // the TLS field as another program stored it
    QTest::addColumn<QStringList>("said");   // after the start line
    QTest::addColumn<QByteArrayList>("wire");   // what the peer received

    using L = QByteArrayList;
    // The peer's reply to EHLO offers no TLS. The check reports the connection, then the failure,
    // and the wire must stop at EHLO with neither HELO nor QUIT in plain text.
    const QStringList required{connected("smtp"), failed("smtp")};
    QTest::newRow("smtp R") << "smtp"
                            << "R" << required << L{"EHLO localhost"};
    QTest::newRow("smtp r, as R") << "smtp"
                                  << "r" << required << L{"EHLO localhost"};
    // The value is quoted as it was stored, together with the field it came from, and the check
    // ends before anything is sent.
    QTest::newRow("smtp X") << "smtp"
                            << "X" << QStringList{QStringLiteral("SMTP - SMTPTLS: neznáma hodnota „X“"), failed("smtp")}
                            << L{};
    // The whole value has to match a code; "ri" must not pass for "r" because of its first letter.
    QTest::newRow("smtp ri") << "smtp"
                             << "ri"
                             << QStringList{QStringLiteral("SMTP - SMTPTLS: neznáma hodnota „ri“"), failed("smtp")}
                             << L{};
    // Codes are judged per check, so this one is refused for HTTP by name, with the HTTP field in
    // the message.
    QTest::newRow("http o, a mode http has not")
        << "http"
        << "o" << QStringList{QStringLiteral("HTTP - HTTPTLS: neznáma hodnota „o“"), failed("http")} << L{};
}

// A code in lower case is its mode; any other code fails the check, named in its line, and
// nothing is asked of the server in plain text in its place.
void TestServiceChecks::unknownTlsCodeFailsTheCheck()
{
    QFETCH(QString, check);
    QFETCH(QString, code);
    QFETCH(QStringList, said);
    QFETCH(QByteArrayList, wire);
    ScriptedPeer peer;   // a plain server that offers no TLS and answers every command
    peer.greeting = "220 mx\r\n";
    peer.replies = {"250 mx\r\n", "221 bye\r\n"};
    const ServiceCheck &service = checkOf(check);
    ServerRecord entry = entryWithOff({});
    entry.setValue(service.tlsFieldName(), code);
    // requestFor() puts in the check's usual port, 25 for SMTP, whatever the given request holds.
    // The peer's port can therefore be set just after this call.
    CheckRequest request = service.requestFor(entry, Host, requestTo(0));
    request.port = peer.port();
    runCheck(check, request);
    verifyLines(QStringList{started(check)} + said);
    QVERIFY(!m_said.ends.constFirst().answered);
    QTRY_COMPARE_WITH_TIMEOUT(peer.received, wire, 2000);
    // An unknown code must not even open a connection; the other rows make exactly one.
    QCOMPARE(peer.connections, wire.isEmpty() ? 0 : 1);
}

void TestServiceChecks::closedPortFailsAtOnce_data()
{
    QTest::addColumn<QString>("check");
    for (const char *check : {"http", "ftp", "smtp", "pop"})
        QTest::newRow(check) << QString::fromLatin1(check);
}

void TestServiceChecks::closedPortFailsAtOnce()
{
    QFETCH(QString, check);
    // A port without a listener, so the system answers the connection attempt with a refusal.
    CheckRequest request = requestTo(freePort());
    request.waitEach = 60s;
    QElapsedTimer clock;
    clock.start();
    runCheck(check, request);
    verifyLines(lines(check, "f"));
    // Refused is an answer: no waiting for the minute-long bound.
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
}

void TestServiceChecks::resetWhileConnectingIsOneFailure_data()
{
    // Takes over the four rows, one per service. The called method adds its column to the table of
    // the test being prepared, so both tests have the same "check" column.
    closedPortFailsAtOnce_data();
}

// The peer accepts and resets the connection before the check has looked at it: that one
// connection is the check's failure, with no connected line, and no other connection is made.
void TestServiceChecks::resetWhileConnectingIsOneFailure()
{
    QFETCH(QString, check);
    ResettingPeer peer;
    QVERIFY(peer.port() != 0);
    // runCheck() is not used here because it turns the event loop right after start(). This test
    // has to keep the loop still until the peer has reset the connection.
    CheckRun run(checkOf(check), requestTo(peer.port()));
    Said said;
    // listen() needs a flag to refer to; it stays false because endedInsideStart is not looked at
    // in this test.
    const bool starting = false;
    said.listen(run, starting);
    run.start();
    QVERIFY(peer.waitForResets(1));   // this thread, its event loop too, stood still meanwhile
    QTRY_COMPARE_WITH_TIMEOUT(said.ends.size(), 1, 10000);
    QCOMPARE(said.lines, lines(check, "f"));
    QCOMPARE(said.ends.constFirst().answered, false);
    // The peer's own count, taken at the end, so a second attempt made after the failure would be
    // seen as well.
    QCOMPARE(peer.stop(), 1);
}

// A name is looked up first; its IPv4 address gets the one connection.
void TestServiceChecks::hostNameIsOneConnection()
{
    ScriptedPeer peer;   // on 127.0.0.1 only, while localhost may name ::1 first
    CheckRequest request = requestTo(peer.port());
    request.host = QStringLiteral("localhost");
    // Ten seconds in place of one and four leave room for a slow name lookup, which is not what is
    // being timed.
    request.waitEach = 10s;
    request.whole = 10s;
    runCheck("http", request);
    verifyLines(lines("http", "c"));
    QCOMPARE(peer.connections, 1);
}

void TestServiceChecks::waitsAreBounded_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<ScriptedPeer::Mode>("mode");
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QByteArrayList>("replies");
    QTest::addColumn<int>("replyDelayMs");
    QTest::addColumn<QString>("outcome");

    using M = ScriptedPeer::Mode;
    // FTP and POP3 have said connected before the missing greeting is noticed, hence "cf", while
    // SMTP gives "f".
    QTest::newRow("ftp: accepts, never answers") << "ftp" << M::Silent << QByteArray() << QByteArrayList{} << 0 << "cf";
    QTest::newRow("smtp: accepts, never answers")
        << "smtp" << M::Silent << QByteArray() << QByteArrayList{} << 0 << "f";
    QTest::newRow("pop: accepts, never answers") << "pop" << M::Silent << QByteArray() << QByteArrayList{} << 0 << "cf";
    // Bytes keep arriving but never complete a line. A wait that began anew with each byte would
    // go on for ever.
    QTest::newRow("smtp: drips a byte every 100 ms")
        << "smtp" << M::Drip << QByteArray() << QByteArrayList{} << 0 << "f";
    // Each reply well inside its bound, the exchange as a whole not.
    QTest::newRow("ftp: every reply 600 ms late")
        << "ftp" << M::Scripted << QByteArray("220 ready\r\n")
        << QByteArrayList{"331 pw\r\n", "230 in\r\n", "200 ok\r\n", "215 UNIX\r\n"} << 600 << "cf";
    // A complete line every 300 ms satisfies the 1 s wait again and again, so the whole bound has
    // to end it.
    QTest::newRow("ftp: greeting lines dribble on for ever")
        << "ftp" << M::DripLines << QByteArray() << QByteArrayList{} << 300 << "cf";
    QTest::newRow("smtp: greeting lines dribble on for ever")
        << "smtp" << M::DripLines << QByteArray() << QByteArrayList{} << 300 << "f";
    // The greeting comes after 2500 ms, past both the 1 s wait and the 2 s whole, so a late answer
    // must not rescue the check.
    QTest::newRow("pop: answers, but only after the bound")
        << "pop" << M::Scripted << QByteArray("+OK ready\r\n") << QByteArrayList{} << 2500 << "cf";
}

void TestServiceChecks::waitsAreBounded()
{
    QFETCH(QString, check);
    QFETCH(ScriptedPeer::Mode, mode);
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArrayList, replies);
    QFETCH(int, replyDelayMs);
    QFETCH(QString, outcome);

    // Half of the usual whole bound. In the row with 600 ms replies the greeting and four replies
    // take 5 x 600 = 3000 ms, over this bound, though each stays under its own wait of 1000 ms.
    constexpr auto WholeBound = 2s;
    ScriptedPeer peer;
    peer.mode = mode;
    peer.greeting = greeting;
    peer.replies = replies;
    peer.replyDelayMs = replyDelayMs;
    CheckRequest request = requestTo(peer.port(), "u", "p");
    request.whole = WholeBound;

    QElapsedTimer clock;
    clock.start();
    runCheck(check, request);
    const qint64 elapsed = clock.elapsed();
    verifyLines(lines(check, outcome));
    // The whole bound is two seconds; the slack is for a loaded machine, not a speed target.
    QVERIFY2(elapsed < 2000 + 4000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    // The clock was started before start() and read after the end, so the time measured by the run
    // itself must fit inside it.
    QVERIFY2(m_run->result().elapsedMs <= elapsed, qPrintable(QStringLiteral("%1 ms").arg(m_run->result().elapsedMs)));
}

// With the whole bound at four waits: a server that takes half the bound of a wait at every
// step passes, though all its steps together take longer than one wait; a peer that sends a
// greeting line every half wait and never ends it is cut by the whole bound.
// A peer that takes the connection and never answers the TLS handshake: one wait, then the
// failure, with no word about a certificate it never saw.
void TestServiceChecks::handshakeIsBounded_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("outcome");
    // Only the failure line: with TLS from the first byte, connected is not said when the TCP
    // connection stands but after the handshake, which never completes here.
    QTest::newRow("https") << "http"
                           << "f";
    QTest::newRow("smtps") << "smtp"
                           << "f";
    QTest::newRow("pop3s") << "pop"
                           << "f";   // connected once the handshake is done
}

void TestServiceChecks::handshakeIsBounded()
{
    QFETCH(QString, check);
    QFETCH(QString, outcome);
    QTcpServer peer;   // the kernel takes the connection; nobody reads the client's hello
    QVERIFY(peer.listen(QHostAddress::LocalHost));
    CheckRequest request = requestTo(peer.serverPort(), "u", "p");
    request.tls = CheckRequest::Tls::Implicit;
    // Raised far above the 1 s wait, so that a quick end can come just from the wait for the
    // handshake. runCheck() allows 70 s for this request.
    request.whole = 60s;
    runCheck(check, request);
    verifyLines(lines(check, outcome));
    // Far below the whole bound: the handshake's own wait (one second) ended it.
    QVERIFY2(m_run->result().elapsedMs < 30000, qPrintable(QString::number(m_run->result().elapsedMs)));
    // No certificate arrived, so the result must hold neither a fingerprint nor an expiry date
    // that a caller could take for real.
    QVERIFY(m_run->result().certificateFingerprint.isEmpty());
    QVERIFY(!m_run->result().certificateExpiry.isValid());
}

void TestServiceChecks::slowStepsPassDribbleIsCut_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<ScriptedPeer::Mode>("mode");
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QByteArrayList>("replies");
    QTest::addColumn<QString>("outcome");

    using M = ScriptedPeer::Mode;
    // Five waits of 500 ms each: 2.5 s in all.
    QTest::newRow("ftp: every step 500 ms")
        << "ftp" << M::Scripted << QByteArray("220 ready\r\n")
        << QByteArrayList{"331 pw\r\n", "230 in\r\n", "200 ok\r\n", "215 UNIX\r\n"} << "c";
    // Greeting, HELO and QUIT take 3 x 500 = 1500 ms: longer than one wait, which therefore has to
    // begin anew at each step, and well under the 4 s whole. The POP3 row needs the same time.
    QTest::newRow("smtp: every step 500 ms")
        << "smtp" << M::Scripted << QByteArray("220 mx\r\n") << QByteArrayList{"250 mx\r\n", "221 bye\r\n"} << "c";
    QTest::newRow("pop: every step 500 ms")
        << "pop" << M::Scripted << QByteArray("+OK ready\r\n") << QByteArrayList{"+OK\r\n", "+OK in\r\n"} << "c";
    // Each line falls inside the 1 s wait and the greeting never ends, so the end must come from
    // the whole bound at about 4 s.
    QTest::newRow("ftp: greeting lines every 500 ms, for ever")
        << "ftp" << M::DripLines << QByteArray() << QByteArrayList{} << "cf";
}

void TestServiceChecks::slowStepsPassDribbleIsCut()
{
    QFETCH(QString, check);
    QFETCH(ScriptedPeer::Mode, mode);
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArrayList, replies);
    QFETCH(QString, outcome);
    ScriptedPeer peer;
    peer.mode = mode;
    peer.greeting = greeting;
    peer.replies = replies;
    peer.replyDelayMs = 500;

    QElapsedTimer clock;
    clock.start();
    runCheck(check, requestTo(peer.port(), "u", "p"));
    const qint64 elapsed = clock.elapsed();
    verifyLines(lines(check, outcome));
    // The upper and lower limits apply to the endless greeting alone; for the other rows the
    // passed outcome is the proof.
    if (mode == ScriptedPeer::Mode::DripLines) {
        // Cut by the whole bound, not by the bound of one wait; the time counts from start().
        const qint64 whole = std::chrono::milliseconds(Whole).count();
        // With the bound at 4000 ms the run must report at least 3900 ms; the 100 ms allow for a
        // timer that fires slightly early. An end after about 1 s would mean that a single wait
        // had been taken for the limit.
        QVERIFY2(m_run->result().elapsedMs >= whole - 100,
                 qPrintable(QStringLiteral("%1 ms").arg(m_run->result().elapsedMs)));
        QVERIFY2(elapsed < whole + 4000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    }
}

// The store says one second for every wait and for the whole, and another name: a check that
// read it would give up on this peer, which takes 1.5 s at every step, or say the wrong HELO.
void TestServiceChecks::boundsAndNamesComeOnlyFromTheRequest()
{
    // Makes sure that the store's short bound is really in force now, as the test would prove
    // nothing without it.
    QCOMPARE(networkWaitSeconds(), 1);
    ScriptedPeer peer;
    peer.greeting = "220 mx\r\n";
    peer.replies = {"250 mx\r\n", "221 bye\r\n"};
    // Three steps of 1.5 s make 4.5 s: each is over the store's one second, and all are inside the
    // request's 5 s and 20 s.
    peer.replyDelayMs = 1500;
    CheckRequest request = requestTo(peer.port());
    request.heloName = QStringLiteral("fromrequest");
    request.waitEach = 5s;
    request.whole = 20s;
    runCheck("smtp", request);
    verifyLines(lines("smtp", "c"));
    // Compared without waiting, unlike the POP3 "Quit": the SMTP check ends after the reply to
    // QUIT, so the peer must have received that line already.
    QCOMPARE(peer.received, (QByteArrayList{"HELO fromrequest", "QUIT"}));
}

void TestServiceChecks::endlessLineFailsWithBoundedMemory()
{
    ScriptedPeer peer;
    peer.mode = ScriptedPeer::Mode::Flood;
    // Drives the exchange directly, because the reason for a failure is read from failure() and
    // the lines of a check do not carry it. Both bounds are 60 s and the test waits 30 s at most,
    // so time cannot be what ends the exchange.
    LineExchange exchange(60s, 60s);
    // Attached before start(), so that an early end is not missed.
    QSignalSpy finished(&exchange, &LineExchange::finished);
    exchange.start(Host, peer.port(), checkOf("ftp").dialogue(requestTo(peer.port(), "u", "p")));
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    // Refused for its length, not by running out of time: nothing more was buffered.
    QCOMPARE(exchange.failure(), QStringLiteral("reply line too long"));
}

void TestServiceChecks::controlCharactersNeverReachTheWire_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("helo");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QByteArrayList>("wire");

    // The user name is refused as a whole, not cut at the line break. The greeting has passed by
    // then, so the connection is reported and the wire stays empty.
    QTest::newRow("ftp user with CR LF") << "ftp"
                                         << "anna\r\nDELE report.txt"
                                         << "tajne"
                                         << ""
                                         << "cf" << QByteArrayList{};
    // The user name is harmless and goes out first, and the password is refused when its turn
    // comes, so exactly one command is on the wire.
    QTest::newRow("ftp password with LF") << "ftp"
                                          << "anna"
                                          << "tajne\nSITE EXEC x"
                                          << ""
                                          << "cf" << QByteArrayList{"user anna"};
    QTest::newRow("pop user with CR") << "pop"
                                      << "marek\rDELE 1"
                                      << "heslo"
                                      << ""
                                      << "cf" << QByteArrayList{};
    // The length is given because the NUL would otherwise end the string: h, e, s, NUL, l, o are
    // six characters.
    QTest::newRow("pop password with NUL") << "pop"
                                           << "marek" << QString::fromLatin1("hes\0lo", 6) << ""
                                           << "cf" << QByteArrayList{"USER marek"};
    // The hex escape ends at "l", which is no hex digit, so this is one DEL character between
    // "hes" and "lo".
    QTest::newRow("pop password with DEL") << "pop"
                                           << "marek"
                                           << "hes\x7flo"
                                           << ""
                                           << "cf" << QByteArrayList{"USER marek"};
    // Without the refusal, the part after the line break would reach the server as a command of
    // its own.
    QTest::newRow("helo with CR LF") << "smtp"
                                     << ""
                                     << ""
                                     << "mon\r\nMAIL FROM:<x@y>"
                                     << "f" << QByteArrayList{};
    // This control character lies above ASCII, so a test for codes below 32 alone would let it
    // through.
    QTest::newRow("helo with a C1 control") << "smtp"
                                            << ""
                                            << "" << QStringLiteral("mon\u0085x") << "f" << QByteArrayList{};
}

void TestServiceChecks::controlCharactersNeverReachTheWire()
{
    QFETCH(QString, check);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, helo);
    QFETCH(QString, outcome);
    QFETCH(QByteArrayList, wire);

    // A peer that would take anything.
    ScriptedPeer peer;
    peer.greeting = check == "pop" ? "+OK ready\r\n" : "220 ready\r\n";
    peer.replies = check == "pop" ? QByteArrayList(5, "+OK\r\n")
                                  : QByteArrayList{"331 pw\r\n", "230 in\r\n", "200 ok\r\n", "215 x\r\n"};
    CheckRequest request = requestTo(peer.port(), user, password);
    // Rows without a HELO name keep the "localhost" from requestTo().
    if (!helo.isEmpty())
        request.heloName = helo;

    runCheck(check, request);
    verifyLines(lines(check, outcome));
    // A fixed wait rather than a QTRY comparison, which would stop at the first match and miss a
    // forbidden line arriving a moment later.
    QTest::qWait(100);
    QCOMPARE(peer.received, wire);
}

// Three checks against peers that accept and never answer: all are under way at once, so
// each one's connection stands before the first one runs out of time.
void TestServiceChecks::checksRunSideBySide()
{
    // In the same order as the peers below; the loops pair them by index.
    const QStringList checkNames{"ftp", "smtp", "pop"};
    ScriptedPeer ftpPeer, smtpPeer, popPeer;
    const std::vector<ScriptedPeer *> peers{&ftpPeer, &smtpPeer, &popPeer};
    for (ScriptedPeer *peer : peers)
        peer->mode = ScriptedPeer::Mode::Silent;

    QStringList log;
    std::vector<std::unique_ptr<CheckRun>> running;
    // Given its full size before the lambdas are connected, since they reach their list by index
    // through a reference.
    std::vector<QStringList> said(peers.size());
    bool queuedRan = false;
    // Queued before the first start(), so it would run as soon as any of them turned the event
    // loop. If the flag is still false after the loop below, all three calls returned without
    // waiting.
    QMetaObject::invokeMethod(
        this, [&] { queuedRan = true; }, Qt::QueuedConnection);
    for (size_t i = 0; i < peers.size(); ++i) {
        const QString check = checkNames.at(qsizetype(i));
        running.push_back(std::make_unique<CheckRun>(checkOf(check), requestTo(peers[i]->port(), "u", "p")));
        connect(running.back().get(), &CheckRun::line, this, [&log, &said, i, check](const QString &text) {
            said[i] << text;
            // One log shared by all checks, with the name in front, keeps the order between them,
            // which the separate lists in said cannot show.
            log << check + ": " + text;
        });
        connect(running.back().get(), &CheckRun::finished, this, [&log, check] { log << check + ": done"; });
        running.back()->start();
    }
    QVERIFY2(!queuedRan, "start() let the event loop run");
    // Nothing has been handled by the loop before this point; from here on all three exchanges
    // progress together.
    QTRY_COMPARE_WITH_TIMEOUT(log.filter(": done").size(), 3, 15000);

    for (size_t i = 0; i < peers.size(); ++i) {
        const QString &check = checkNames.at(qsizetype(i));
        QCOMPARE(peers[i]->connections, 1);
        QCOMPARE(said[i], lines(check, check == "smtp" ? "f" : "cf"));
        QCOMPARE(running[i]->result().answered, false);
    }
    // Every check had started, and the last connection stood, before the first one gave up.
    const qsizetype firstFailure = log.indexOf(QRegularExpression(".* - nie je odpoved !!!"));
    QVERIFY2(firstFailure >= 0, qPrintable(log.join('\n')));
    // POP3 was started last, so its connection is the telling one. indexOf() cannot give -1 here,
    // because the comparison of said above has shown that the line was reported. SMTP is left out
    // as it reports no connection to a silent peer.
    QVERIFY2(log.indexOf("pop: " + connected("pop")) < firstFailure, qPrintable(log.join('\n')));
    for (const QString &check : checkNames)
        QVERIFY2(log.indexOf(check + ": " + started(check)) < firstFailure, qPrintable(log.join('\n')));
}

void TestServiceChecks::droppedCheckSaysNothing_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("outcome");   // the lines said before the drop
    // The outcome "c" also tells the test to wait until the connection stands before it drops the
    // check.
    QTest::newRow("dropped while it waits for the greeting") << true << "c";
    // Nothing but the start line, since the run is destroyed before the event loop could deliver
    // the refusal.
    QTest::newRow("dropped before the refusal came") << false << "";
}

// Dropping a check ends it quietly: no failure line, no end.
void TestServiceChecks::droppedCheckSaysNothing()
{
    QFETCH(bool, listening);
    QFETCH(QString, outcome);
    ScriptedPeer silent;
    silent.mode = ScriptedPeer::Mode::Silent;
    QStringList said;
    int ends = 0;
    auto run = std::make_unique<CheckRun>(checkOf("ftp"), requestTo(listening ? silent.port() : freePort(), "u", "p"));
    connect(run.get(), &CheckRun::line, this, [&said](const QString &text) { said << text; });
    connect(run.get(), &CheckRun::finished, this, [&ends] { ++ends; });
    run->start();
    if (listening)
        QTRY_COMPARE_WITH_TIMEOUT(said, lines("ftp", outcome), 5000);
    // In the second row this follows start() directly, with a connection attempt still under way;
    // destroying the run has to cancel it as well.
    run.reset();
    // Past the bound of a reply: the check would have failed by now.
    QTest::qWait(int(std::chrono::milliseconds(WaitEach).count()) + 500);
    // 1000 ms of reply wait and 500 ms more have passed by now, so a timer or socket that survived
    // the run would have spoken.
    QCOMPARE(said, lines("ftp", outcome));
    QCOMPARE(ends, 0);
}

// The one who waits for the end may drop the check right there, on each way it ends.
void TestServiceChecks::droppedFromItsOwnEnd()
{
    ScriptedPeer peer;
    // An open port and a closed one, so that both the passed and the failed end are covered.
    for (const quint16 port : {peer.port(), freePort()}) {
        // A bare pointer, because the run is deleted inside its own signal; an owning pointer here
        // would delete it a second time.
        auto *run = new CheckRun(checkOf("http"), requestTo(port));
        QPointer<CheckRun> watched(run);
        int ends = 0;
        // The receiver destroys the sender while finished() is still being delivered, so CheckRun
        // must not use its own members after emitting it. The delete stands last in the lambda for
        // the same reason.
        connect(run, &CheckRun::finished, this, [run, &ends] {
            ++ends;
            delete run;
        });
        run->start();
        // A QPointer becomes null when its object is destroyed, so it can be asked without
        // touching the deleted run.
        QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), 10000);
        QTest::qWait(50);
        QCOMPARE(ends, 1);
    }
}

// pyftpdlib on loopback with one user and anonymous access.
static const char *const FtpServerScript = R"(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.ERROR)
port, home = int(sys.argv[1]), sys.argv[2]
authorizer = DummyAuthorizer()
authorizer.add_user("anna", "tajne", home)
authorizer.add_anonymous(home)
FTPHandler.authorizer = authorizer
FTPHandler.auth_failed_timeout = 0
server = FTPServer(("127.0.0.1", port), FTPHandler)
print("ready", flush=True)
server.serve_forever()
)";

void TestServiceChecks::realFtpServer_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("good login") << "anna"
                                << "tajne"
                                << "c";
    QTest::newRow("wrong password") << "anna"
                                    << "zle"
                                    << "cf";
    // Empty strings are no way to an anonymous login; the server must turn them down like a wrong
    // password.
    QTest::newRow("empty credentials") << ""
                                       << ""
                                       << "cf";
    QTest::newRow("anonymous") << "anonymous"
                               << "sentinex@localhost"
                               << "c";
}

void TestServiceChecks::realFtpServer()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, outcome);
    PythonServer server;
    // The script reads the port as its first argument and the served directory as its second,
    // which is the one passed here. A machine without the Python package skips the test and does
    // not fail it.
    if (!server.start(FtpServerScript, {m_home->path()}))
        QSKIP("pyftpdlib does not run here (scripts/install-deps.sh installs python3-pyftpdlib)");

    runCheck("ftp", requestTo(server.port(), user, password));
    verifyLines(lines("ftp", outcome));
}

// aiosmtpd on loopback, accepting everything.
static const char *const SmtpServerScript = R"(
import sys
from aiosmtpd.controller import Controller
from aiosmtpd.handlers import Sink
controller = Controller(Sink(), hostname="127.0.0.1", port=int(sys.argv[1]))
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()
)";

void TestServiceChecks::realSmtpServer()
{
    // Kept outside the inner block because the port is used again once the server has been
    // destroyed at the end of that block.
    quint16 port = 0;
    {
        PythonServer server;
        // The script serves until its standard input closes, which ties its life to the process
        // that holds the other end.
        if (!server.start(SmtpServerScript))
            QSKIP("aiosmtpd does not run here (scripts/install-deps.sh installs python3-aiosmtpd)");
        port = server.port();
        runCheck("smtp", requestTo(port));
        verifyLines(lines("smtp", "c"));
    }
    // The server is gone: the same port now refuses.
    runCheck("smtp", requestTo(port));
    // The second runCheck() began with an empty record, so none of the lines from the passed run
    // are mixed in.
    verifyLines(lines("smtp", "f"));
}

// Sockets and timers need an application object with an event loop but no display. The .moc file
// is included below because a class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestServiceChecks)
#include "tst_servicechecks.moc"

// With a path, codes or a text, the HTTP check asks for the page and judges the status and the
// first 64 KiB of the body; without any, it connects and closes as ever, asking nothing.
void TestServiceChecks::httpRequestAgainstARealServer_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("why");   // the line before the failure line; empty: passed

    QTest::newRow("no option: no request") << "" << "" << "" << "";
    QTest::newRow("200") << "/ok" << "" << "" << "";
    // With the codes left empty, 200-399 is what counts as good, and the message names that range.
    QTest::newRow("503") << "/down" << "" << "" << "stav 503, očakávaný 200-399";
    // A given list replaces the usual range, so 503 passes here although it would fail without the
    // list.
    QTest::newRow("503 accepted") << "/down" << "200,503" << "" << "";
    // The redirect is judged by its own status, 301, which lies inside 200-399; it is not
    // followed.
    QTest::newRow("a redirect is a status") << "/moved" << "" << "" << "";
    QTest::newRow("a redirect not accepted") << "/moved" << "200-299" << "" << "stav 301, očakávaný 200-299";
    QTest::newRow("text found") << "/ok" << "" << "Všetko v poriadku" << "";
    QTest::newRow("text not found") << "/ok" << "" << "chyba" << "text „chyba“ sa v odpovedi nenašiel";
    // The text comes after the part of the body that is searched, so it counts as missing although
    // the page contains it.
    QTest::newRow("text beyond 64 KiB") << "/big" << "" << "konec" << "text „konec“ sa v odpovedi nenašiel";
    // The path is empty, so "/" is requested and the peer answers 404. The message is about the
    // status and not the text, which shows that the status is judged first.
    QTest::newRow("text alone asks for /") << "" << "" << "x" << "stav 404, očakávaný 200-399";
}

void TestServiceChecks::httpRequestAgainstARealServer()
{
    QFETCH(QString, path);
    QFETCH(QString, codes);
    QFETCH(QString, text);
    QFETCH(QString, why);

    HttpPeer peer;
    QVERIFY(peer.start());
    ServerRecord entry = entryWithOff({});
    entry.IP = Host;
    entry.setValue("HTTPPATH", path);
    entry.setValue("HTTPCODES", codes);
    entry.setValue("HTTPTEXT", text);
    CheckRequest request = checkOf("http").requestFor(entry, Host, requestTo(0));
    // requestFor() has filled in port 80, so the peer's own port is put in afterwards.
    request.port = peer.port();
    runCheck("http", request);
    // The connected line is expected in all rows, also where the answer is refused: the reason and
    // the failure line come after it.
    QStringList expected{started("http"), connected("http")};
    if (!why.isEmpty())
        expected << "HTTP - " + why << failed("http");
    verifyLines(expected);

    // One filled option out of the three is enough to make the check send a request.
    const bool asked = !(path + codes + text).isEmpty();
    // Where a request is due it gets up to 5 s to arrive; where none is, 300 ms are spent looking
    // for one that should not come.
    const QList<QJsonObject> requests = peer.requests(asked ? 1 : 0, asked ? 5000 : 300);
    QCOMPARE(requests.size(), asked ? 1 : 0);
    if (!asked)
        return;
    const QJsonObject got = requests.first();
    QCOMPARE(got.value("path").toString(), path.isEmpty() ? QStringLiteral("/") : path);
    // The port belongs in the Host header because the peer does not listen on HTTP's default port.
    QCOMPARE(got.value("host").toString(), QStringLiteral("%1:%2").arg(Host).arg(peer.port()));
    QCOMPARE(got.value("agent").toString(), "Sentinex/" + CommandLine::version());
    QCOMPARE(got.value("connection").toString(), QStringLiteral("close"));
}

// What the HTTP options take, in their stored form; a path or codes that could not go into the
// request as typed are refused, never sent.
void TestServiceChecks::httpOptionsAsStored_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");   // empty with a problem: refused

    // Blanks around the value are dropped and accepted, whereas a blank inside the path is refused
    // further down.
    QTest::newRow("path") << "HTTPPATH" << " /stav?x=1 " << "/stav?x=1";
    QTest::newRow("path empty") << "HTTPPATH" << "" << "";
    QTest::newRow("path without /") << "HTTPPATH" << "stav" << "";
    QTest::newRow("path with a blank") << "HTTPPATH" << "/a b" << "";
    // A line break in the path would end the request line, and the rest would become a header of
    // its own.
    QTest::newRow("path with a line break") << "HTTPPATH" << "/a\r\nX-Evil: 1" << "";
    QTest::newRow("path with a letter beyond ASCII") << "HTTPPATH" << "/stránka" << "";
    // Blanks around the dash and the commas go, so that the stored form has one spelling.
    QTest::newRow("codes") << "HTTPCODES" << " 200 - 399 , 404 " << "200-399,404";
    QTest::newRow("codes empty") << "HTTPCODES" << "  " << "";
    QTest::newRow("code below 100") << "HTTPCODES" << "99" << "";
    QTest::newRow("code above 599") << "HTTPCODES" << "600" << "";
    QTest::newRow("range backwards") << "HTTPCODES" << "399-200" << "";
    // Both ends of a range must be given; an open one is not read as "200 and above".
    QTest::newRow("range open") << "HTTPCODES" << "200-" << "";
    QTest::newRow("not a number") << "HTTPCODES" << "2xx" << "";
}

void TestServiceChecks::httpOptionsAsStored()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const CheckFields &fields = checkOf("http").fields;
    const auto option = std::find_if(fields.options.begin(), fields.options.end(),
                                     [&field](const CheckField &f) { return field == QLatin1String(f.stored.name); });
    QVERIFY(option != fields.options.end());
    // The option's function pointer or callable may be empty, so it is checked before it is
    // called.
    QVERIFY(option->problem);
    // problem() rewrites its argument into the stored form, so it gets a copy; typed is still
    // needed for the test below.
    QString value = typed;
    const QString problem = option->problem(value);
    // An empty stored value has two meanings, and the typed text tells them apart: "  " is
    // accepted as no codes at all, while "stav" is refused as a path.
    const bool refused = stored.isEmpty() && !typed.trimmed().isEmpty();
    QCOMPARE(problem.isEmpty(), !refused);
    // The rewritten value is compared just for accepted input; what a refusal leaves in it is not
    // examined.
    if (!refused)
        QCOMPARE(value, stored);
}
