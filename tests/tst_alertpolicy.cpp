/*
 * Drives an alert policy through pinned sequences of failed and answered checks, and checks that
 * its memory of each check survives a trip through the JSON state file. Most tests write a
 * sequence as a string, one character per walk, feed it to the policy in walk order and compare
 * the decisions, again one character each, with an expected string. The other tests take the
 * policy's states, encode or save them, and load them into a second policy that must carry on
 * where the first left off. All times derive from one fixed start with a fixed UTC offset, so
 * durations and file bytes come out the same on every run.
 */
#include "monitor/alerts/alertpolicy.h"
#include "monitor/alerts/alertstatefile.h"
#include "monitor/checks/certificateexpiry.h"

#include <QtTest>

// The enum travels through a QVariant as a column of test data in fileBeyondLimitIsNotRead_data(),
// which needs it known as a metatype.
Q_DECLARE_METATYPE(AlertStateFile::Loaded)

namespace {

// Walk i happens at T0 + i minutes: the pinned walk counter and clock.
const QDateTime T0(QDate(2026, 12, 13), QTime(22, 0, 0), QTimeZone(3600));
// The offset of 3600 seconds in T0 is what gives the files their "+01:00"; walk(1) is written as
// 2026-12-13T22:01:00+01:00 and walk(60) as 23:00:00. The literal JSON in the tests below depends
// on both the start and the offset.
QDateTime walk(int i)
{
    return T0.addSecs(60 * i);
}

// Days before expiry at which a warning is due. The certificate tests pick days left on either
// side of these: 30 reaches none, 10 and 9 reach 14, 6 and 5 reach 7.
const CertificateExpiry UsualWarnings({21, 14, 7});
// 32 bytes, so 64 hex digits in the state file. Only the length and the difference between the two
// values matter; no real certificate is parsed.
const QByteArray CertA = QByteArray(32, '\xa1');
const QByteArray CertB = QByteArray(32, '\x0b');
// Counts from walk 0, not from the walk under test, so at a later walk slightly less than the
// given days is left.
QDateTime inDays(int days)
{
    return walk(0).addDays(days);
}

// F failed, U name not looked up (quiet failure), . answered.
// - nothing, D down, S still down (reminder), B back.
char code(AlertDecision::Kind kind)
{
    // None, and whatever kind has no letter here, becomes '-', so an unexpected new kind would
    // show as silence in the compared strings.
    switch (kind) {
    case AlertDecision::Down:
        return 'D';
    case AlertDecision::StillDown:
        return 'S';
    case AlertDecision::Back:
        return 'B';
    default:
        return '-';
    }
}

// Turns one outcome letter into one call on the policy. Callers must go up in i, since the policy
// is told the time only through walk(i).
AlertDecision step(AlertPolicy &policy, const QString &server, const QString &check, char outcome, int i)
{
    // Only '.' is an answer. Any other letter counts as a failure, and 'U' differs from 'F' just
    // by the last argument, which lets the failure count without alerting.
    if (outcome == '.')
        return policy.answered(server, check, walk(i));
    return policy.failed(server, check, walk(i), outcome == 'U');
}

}   // namespace

// Qt Test runs each private slot as a test, and first calls the slot of the same name ending in
// _data to get its rows. The class has no fields: each test builds the policies and temporary
// folders it needs, so the tests don't depend on their order.
class TestAlertPolicy : public QObject
{
    Q_OBJECT

private slots:
    void sequence_data();
    void sequence();
    void onePerOutage_data();
    void onePerOutage();
    void serversAndChecksApart();
    void acknowledgedAndHeldBack_data();
    void acknowledgedAndHeldBack();
    void acknowledgementCoversTheServersAlertedChecks();
    void acknowledgementAndMuteKeptOverRestart();
    void settingsOutOfRangeFallBack();

    void stateKeptOverRestart();
    void unreadableFileMeansEveryCheckUp_data();
    void unreadableFileMeansEveryCheckUp();
    void saveLeavesNoTemporaryAndKeepsOldOnFailure();
    void linkInPlaceIsReplacedNotFollowed_data();
    void linkInPlaceIsReplacedNotFollowed();
    void fileBeyondLimitIsNotRead_data();
    void fileBeyondLimitIsNotRead();
    void removedServerDropsItsState();
    void fiveChecksWrittenAsBefore();
    void checkOfAnyNameKeptOverRestart();
    void certificateAlertedOncePerThreshold();
    void certificateStateKeptOverRestart();
};

// In each row the two strings have the same length: character i of the expected one is the
// decision for outcome i.
void TestAlertPolicy::sequence_data()
{
    QTest::addColumn<int>("confirm");
    QTest::addColumn<int>("remind");
    QTest::addColumn<bool>("recovery");
    QTest::addColumn<QString>("outcomes");
    QTest::addColumn<QString>("expected");

    // Defaults: every failure alerts, nothing is said on recovery.
    QTest::newRow("defaults") << 1 << 1 << false << "FFF.F."
                              << "DSS-D-";
    QTest::newRow("defaults, recovery") << 1 << 1 << true << "FFF.F."
                                        << "DSSBDB";
    QTest::newRow("defaults, first walk answers") << 1 << 1 << true << "..F"
                                                  << "--D";
    // The answer at index 2 sets the count back to zero, so the two failures before it don't help.
    // The new run starts at index 3 and reaches three at index 5, hence the D there. With
    // reminders at 0 the rest is silent until the B.
    QTest::newRow("confirm 3, never remind, recovery") << 3 << 0 << true << "FF.FFFFF."
                                                       << "-----D--B";
    QTest::newRow("confirm 3, unconfirmed outage says nothing back") << 3 << 0 << true << "FF.FF."
                                                                     << "------";
    // The second failure alerts, at index 1. From then on every second failure reminds: indexes 3
    // and 5. The count runs from the last alert, not from the start of the outage.
    QTest::newRow("confirm 2, remind every 2") << 2 << 2 << false << "FFFFFF."
                                               << "-D-S-S-";
    QTest::newRow("never remind, no recovery") << 1 << 0 << false << "FFFF.FF"
                                               << "D----D-";
    // Ten is the highest confirm value the policy accepts (see settingsOutOfRangeFallBack). The
    // tenth failure, index 9, alerts and the eleventh already reminds.
    QTest::newRow("confirm 10") << 10 << 1 << true << "FFFFFFFFFFF."
                                << "---------DSB";
    QTest::newRow("remind every 3") << 1 << 3 << false << "FFFFFFF"
                                    << "D--S--S";
    // A name not looked up counts for the state and never alerts of its own.
    QTest::newRow("unresolved counts, confirm 2") << 2 << 0 << true << "UF.UUU."
                                                  << "-DB----";
    // The first real failure alerts at once because the alert was only waiting for one. The U
    // after it gives no reminder although reminders come every walk, yet it keeps the outage open,
    // so the answer still says Back.
    QTest::newRow("unresolved at defaults") << 1 << 1 << true << "UUFU."
                                            << "--D-B";
}

// Besides the letters, checks the times in each decision against an outage start the test tracks
// by itself. In "FF.FFFFF." the second outage starts at index 3 and is back at index 8, so Back
// must report 300 seconds, although the alert itself came only at index 5.
void TestAlertPolicy::sequence()
{
    QFETCH(int, confirm);
    QFETCH(int, remind);
    QFETCH(bool, recovery);
    QFETCH(QString, outcomes);
    QFETCH(QString, expected);

    AlertPolicy policy;
    // The values are, in order: failures needed to confirm, reminder interval, one alert per
    // outage, and recovery messages.
    policy.setSettings({confirm, remind, false, recovery});
    QString got;
    int outageStart = -1;
    for (int i = 0; i < outcomes.size(); ++i) {
        const char outcome = outcomes[i].toLatin1();
        // A U opens the outage as well: for "UUFU." the Down at index 2 must name walk 0 as its
        // start.
        if (outcome != '.' && outageStart < 0)
            outageStart = i;
        const AlertDecision d = step(policy, "srv", "HTTP", outcome, i);
        got += QLatin1Char(code(d.kind));
        if (d.kind != AlertDecision::None)
            QCOMPARE(d.since, walk(outageStart));   // the outage's first failure, also for Back
        if (d.kind == AlertDecision::Back)
            QCOMPARE(d.outageSeconds, qint64(60 * (i - outageStart)));
        // Must come after the comparisons above, because a Back on this very walk still needs the
        // start of the outage it ends.
        if (outcome == '.')
            outageStart = -1;
    }
    QCOMPARE(got, expected);
}

// An acknowledgement takes up an index of its own, so it moves the clock on by a minute but is not
// counted as a failure. The rows cover what it silences and what a mute leaves to be told
// afterwards.
void TestAlertPolicy::acknowledgedAndHeldBack_data()
{
    QTest::addColumn<int>("confirm");
    QTest::addColumn<QString>("outcomes");
    QTest::addColumn<QString>("expected");
    // As in sequence(), remind every walk, recovery on; A: the user acknowledges between two
    // walks (a: something was acknowledged, x: nothing); m: a failure while muted (held back),
    // n: an answer while muted.
    QTest::newRow("no reminders until back") << 1 << "FFAFF.F"
                                             << "DSa--BD";
    // With confirm 2 one failure has alerted nothing, so there is nothing to acknowledge. The
    // attempt must leave no trace: the next failure is the second, alerts as usual, and the one
    // after it reminds.
    QTest::newRow("nothing alerted yet") << 2 << "FAFF"
                                         << "-xDS";
    QTest::newRow("answered: nothing to acknowledge") << 1 << "F.A"
                                                      << "DBx";
    QTest::newRow("a new outage alerts again") << 1 << "FA.FF"
                                               << "DaBDS";
    // The failures inside the mute go untold but the outage is remembered. The first one after it
    // gives a Down rather than a reminder, since the user has not heard of it yet.
    QTest::newRow("mute: under way, alerts once after") << 1 << "mmmFF"
                                                        << "---DS";
    // Even an outage told before the mute is announced afresh after it, as D and not as S.
    QTest::newRow("mute: alerted before, still down after") << 1 << "FmmF"
                                                            << "D--D";
    // Held back failures still count towards confirm. The third falls inside the mute, so the
    // first failure after it alerts immediately instead of starting to count again.
    QTest::newRow("mute: unconfirmed before, confirmed inside") << 3 << "FFmmF"
                                                                << "----D";
    // The user never heard of this outage, so neither the answer inside the mute nor the one after
    // it says Back.
    QTest::newRow("mute: began and ended inside") << 1 << "mmn.F"
                                                  << "----D";
    // Holding back must not undo an acknowledgement: the failure after the mute stays silent. The
    // recovery is still told, because the outage had been alerted at index 0.
    QTest::newRow("mute: acknowledged stays quiet") << 1 << "FAmmF."
                                                    << "Da---B";
}

void TestAlertPolicy::acknowledgedAndHeldBack()
{
    QFETCH(int, confirm);
    QFETCH(QString, outcomes);
    QFETCH(QString, expected);
    AlertPolicy policy;
    // The fifth value is set in each test that acknowledges. Reminders on every walk make the
    // silence after an acknowledgement visible, since without it each later failure would give an
    // S.
    policy.setSettings({confirm, 1, false, true, true});
    QString got;
    for (int i = 0; i < outcomes.size(); ++i) {
        const char outcome = outcomes[i].toLatin1();
        if (outcome == 'A') {
            // acknowledge() returns the checks it newly took, so an empty list means there was
            // nothing to acknowledge.
            got += policy.acknowledge("srv", walk(i)).isEmpty() ? u'x' : u'a';
        } else if (outcome == 'm') {
            // failed() comes first so that the failure is counted and the state moves on;
            // holdBack() then tells the policy that the resulting decision was not delivered. Its
            // decision is dropped here, and the row always expects '-'.
            policy.failed("srv", "HTTP", walk(i));
            policy.holdBack("srv", "HTTP");
            got += u'-';
        } else {
            got += QLatin1Char(code(step(policy, "srv", "HTTP", outcome == 'n' ? '.' : outcome, i).kind));
        }
    }
    QCOMPARE(got, expected);
}

// An acknowledgement takes the server's checks alerted as down, not another server's nor a
// check not alerted; the report's line for it is given once.
void TestAlertPolicy::acknowledgementCoversTheServersAlertedChecks()
{
    AlertPolicy policy;
    // With confirm 2 the loop below gets PING alerted on both servers, while the single HTTP
    // failure stays unconfirmed. That leaves one check for the acknowledgement to take.
    policy.setSettings({2, 1, false, false, true});
    for (int i = 0; i < 2; ++i) {
        policy.failed("srv", "PING", walk(i));
        policy.failed("other", "PING", walk(i));
    }
    policy.failed("srv", "HTTP", walk(1));   // once: not alerted yet
    QCOMPARE(policy.acknowledge("srv", walk(2)), QStringList{"PING"});
    QCOMPARE(policy.acknowledge("srv", walk(3)), QStringList());   // already
    // Still the time of the first acknowledgement: the second call, at walk 3, must not move it.
    QCOMPARE(policy.state("srv", "PING").acknowledged, walk(2));
    QVERIFY(!policy.state("other", "PING").acknowledged.isValid());
    QCOMPARE(policy.takeUnwrittenAcknowledgement("srv", "PING"), walk(2));
    QVERIFY(!policy.takeUnwrittenAcknowledgement("srv", "PING").isValid());
    QVERIFY(!policy.takeUnwrittenAcknowledgement("srv", "HTTP").isValid());
    // An answer ends the outage and clears its acknowledgement with it, so the next outage can
    // alert again.
    policy.answered("srv", "PING", walk(4));
    QVERIFY(!policy.state("srv", "PING").acknowledged.isValid());
}

// Both go into the state file only when there is one: the file of a run without them is as it
// was (fiveChecksWrittenAsBefore), and they come back after a restart.
void TestAlertPolicy::acknowledgementAndMuteKeptOverRestart()
{
    QTemporaryDir dir;
    const AlertStateFile file(dir.filePath("alertstate.json"));
    AlertPolicy before;
    before.setSettings({1, 1, false, false, true});
    before.failed("srv", "PING", walk(0));
    // Encoded without a mute and before the acknowledgement, so neither key may appear.
    const QByteArray plain = AlertStateFile::encode(before.states());
    QVERIFY(!plain.contains("acknowledged") && !plain.contains("mutedUntil"));
    before.acknowledge("srv", walk(1));
    QVERIFY(file.save(before.states(), nullptr, walk(60)));
    // Encoded with the same states and the same mute as the save above, so these bytes can be
    // checked, and damaged further down, without reading the file.
    const QByteArray kept = AlertStateFile::encode(before.states(), walk(60));
    QVERIFY(kept.contains("\"acknowledged\": \"2026-12-13T22:01:00+01:00\""));
    QVERIFY(kept.contains("\"mutedUntil\": \"2026-12-13T23:00:00+01:00\""));

    AlertStateFile::States states;
    QDateTime mutedUntil;
    QCOMPARE(file.load(&states, &mutedUntil), AlertStateFile::Loaded::Fine);
    QCOMPARE(mutedUntil, walk(60));
    AlertPolicy after;
    after.setSettings({1, 1, false, false, true});
    after.setStates(states);
    QCOMPARE(after.state("srv", "PING"), before.state("srv", "PING"));
    // Reminders are due every walk here, so without the restored acknowledgement this would be
    // StillDown.
    QCOMPARE(after.failed("srv", "PING", walk(2)).kind, AlertDecision::None);   // no reminder

    // A mute that is not a time makes the file unreadable, as any damage does.
    QByteArray damaged = kept;
    damaged.replace("2026-12-13T23:00:00+01:00", "soon");
    QVERIFY(!AlertStateFile::decode(damaged, &states, &mutedUntil));
    // mutedUntil still held walk(60) from the load above, so this shows that a failed decode
    // clears it instead of leaving the old value.
    QVERIFY(!mutedUntil.isValid());
}

void TestAlertPolicy::onePerOutage_data()
{
    QTest::addColumn<bool>("onePerOutage");
    QTest::addColumn<QStringList>("walks");   // per walk: ping, then HTTP
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("off: each check alerts") << false << QStringList{"FF", "FF", ".."} << QStringList{"DD", "SS", "BB"};
    // The ping covers the services of its walks; they say nothing back either.
    QTest::newRow("on: the ping alone") << true << QStringList{"FF", "FF", ".."} << QStringList{"D-", "S-", "B-"};
    // Ping back but HTTP still down: HTTP's outage is its own from now on.
    QTest::newRow("on: a service outlasting the ping")
        << true << QStringList{"FF", ".F", ".F", ".."} << QStringList{"D-", "BD", "-S", "-B"};
    QTest::newRow("on: a service down alone") << true << QStringList{".F", ".."} << QStringList{"-D", "-B"};
}

// The ping of a walk must be stepped before its services: whether HTTP stays silent depends on
// what the policy already knows of the ping. In walk 1 of "a service outlasting the ping" the
// ping's answer gives B, and HTTP, failing since walk 0 but untold until then, gives D in the same
// walk.
void TestAlertPolicy::onePerOutage()
{
    QFETCH(bool, onePerOutage);
    QFETCH(QStringList, walks);
    QFETCH(QStringList, expected);
    AlertPolicy policy;
    policy.setSettings({1, 1, onePerOutage, true});
    QStringList got;
    for (int i = 0; i < walks.size(); ++i) {
        QString codes;
        codes += QLatin1Char(code(step(policy, "srv", "PING", walks[i][0].toLatin1(), i).kind));
        codes += QLatin1Char(code(step(policy, "srv", "HTTP", walks[i][1].toLatin1(), i).kind));
        got << codes;
    }
    QCOMPARE(got, expected);
}

// The policy keeps its count by server and check together. With confirm 2, one failure each of
// a/PING, b/PING and a/FTP would reach two if any of them were counted together; instead only the
// second failure of a/PING alerts.
void TestAlertPolicy::serversAndChecksApart()
{
    AlertPolicy policy;
    policy.setSettings({2, 0, false, true});
    QCOMPARE(policy.failed("a", "PING", walk(0)).kind, AlertDecision::None);
    QCOMPARE(policy.failed("b", "PING", walk(0)).kind, AlertDecision::None);
    QCOMPARE(policy.failed("a", "FTP", walk(0)).kind, AlertDecision::None);
    QCOMPARE(policy.failed("a", "PING", walk(1)).kind, AlertDecision::Down);
    QCOMPARE(policy.state("a", "FTP").failures, 1);
    QCOMPARE(policy.state("b", "PING").failures, 1);
    QCOMPARE(policy.answered("b", "PING", walk(1)).kind, AlertDecision::None);
    QVERIFY(policy.state("a", "PING").down);
}

// A value out of range is replaced by 1, not clamped to the nearest limit: 11 gives 1 and not 10.
// The last part shows that 10 and 0 are in range, 0 being the way to switch reminders off.
void TestAlertPolicy::settingsOutOfRangeFallBack()
{
    AlertPolicy policy;
    policy.setSettings({0, -1, true, true});
    QCOMPARE(policy.settings().confirm, 1);
    QCOMPARE(policy.settings().remindEvery, 1);
    policy.setSettings({11, AlertPolicySettings::MaxRemind + 1, false, false});
    QCOMPARE(policy.settings().confirm, 1);
    QCOMPARE(policy.settings().remindEvery, 1);
    policy.setSettings({10, 0, false, false});
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    QCOMPARE(policy.settings(), (AlertPolicySettings{10, 0, false, false}));
}

// An outage alerted before a restart is not alerted again after it when reminders are off,
// and its recovery still tells the whole length.
void TestAlertPolicy::stateKeptOverRestart()
{
    QTemporaryDir dir;
    const AlertStateFile file(dir.filePath("alertstate.json"));
    // Reminders off and recovery on: any alert after the restart would show that the state was
    // lost, and the later Back shows that the start of the outage was kept.
    const AlertPolicySettings settings{1, 0, false, true};
    {
        // The first policy ends with this block, so the file alone carries the state on.
        AlertPolicy before;
        before.setSettings(settings);
        QCOMPARE(before.failed("10.0.0.1", "SMTP", walk(0)).kind, AlertDecision::Down);
        QCOMPARE(before.failed("mail.example.test", "PING", walk(0), true).kind, AlertDecision::None);
        QVERIFY(file.save(before.states()));
    }
    AlertStateFile::States states;
    QCOMPARE(file.load(&states), AlertStateFile::Loaded::Fine);
    AlertPolicy after;
    after.setSettings(settings);
    after.setStates(states);
    // The values are down, since, failures, alerted and walks since the alert. The name that was
    // not looked up differs only in alerted being false: it is down, but nobody was told.
    QCOMPARE(after.state("10.0.0.1", "SMTP"), (AlertCheckState{true, walk(0), 1, true, 0}));
    QCOMPARE(after.state("mail.example.test", "PING"), (AlertCheckState{true, walk(0), 1, false, 0}));
    QCOMPARE(after.failed("10.0.0.1", "SMTP", walk(5)).kind, AlertDecision::None);
    const AlertDecision back = after.answered("10.0.0.1", "SMTP", walk(9));
    QCOMPARE(back.kind, AlertDecision::Back);
    // Length comes from the times, not from the number of walks seen: the policy was called only
    // at walks 0, 5 and 9 but reports nine minutes, 540 seconds.
    QCOMPARE(back.outageSeconds, qint64(9 * 60));
}

// Each row damages an otherwise good file in one place. The replacements must match the encoder's
// text exactly, spacing included; if that text changes they replace nothing, the file loads as
// Fine and the row fails.
void TestAlertPolicy::unreadableFileMeansEveryCheckUp_data()
{
    QTest::addColumn<QByteArray>("content");
    AlertPolicy policy;
    policy.failed("10.0.0.1", "PING", walk(0));
    const QByteArray whole = AlertStateFile::encode(policy.states());
    QTest::newRow("half written") << whole.left(whole.size() / 2);
    // The length is given because the data begins with a zero byte, at which a plain string
    // constructor would stop.
    QTest::newRow("garbage") << QByteArray("\x00\xff not json", 11);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("other version") << QByteArray(whole).replace("\"version\": 1", "\"version\": 7");
    QTest::newRow("bad check") << QByteArray(whole).replace("\"PING\"", "\"ping check\"");
    QTest::newRow("bad time") << QByteArray(whole).replace("2026-12-13", "2026-13-13");
    QTest::newRow("negative count") << QByteArray(whole).replace("\"failures\": 1", "\"failures\": -4");

    policy.answered("10.0.0.1", "HTTP", walk(0));
    // Ten days left is within 14 but not within 7, which is why the rows below look for 14 as the
    // alerted day.
    policy.certificateSeen("10.0.0.1", "HTTP", CertA, inDays(10), walk(0), UsualWarnings);
    const QByteArray withCertificate = AlertStateFile::encode(policy.states());
    const QByteArray hex = CertA.toHex();
    // What remains is still valid JSON, so it is the lone certificate that must be refused: the
    // certificate and its alerted day belong together.
    QTest::newRow("certificate without its day")
        << QByteArray(withCertificate).replace("\"certificateAlerted\": 14,", "");
    QTest::newRow("certificate's day zero")
        << QByteArray(withCertificate).replace("\"certificateAlerted\": 14", "\"certificateAlerted\": 0");
    QTest::newRow("certificate not hex") << QByteArray(withCertificate).replace(hex, QByteArray(64, 'x'));
    // 62 digits are valid hex but make 31 bytes instead of 32, so the length is checked apart from
    // the digits.
    QTest::newRow("certificate short") << QByteArray(withCertificate).replace(hex, hex.left(62));
}

void TestAlertPolicy::unreadableFileMeansEveryCheckUp()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QFile raw(dir.filePath("alertstate.json"));
    QVERIFY(raw.open(QIODevice::WriteOnly));
    raw.write(content);
    raw.close();
    // Starts with an entry so that the check for empty proves that load() clears the result, not
    // just that it added nothing.
    AlertStateFile::States states{{"left over", {}}};
    QCOMPARE(AlertStateFile(raw.fileName()).load(&states), AlertStateFile::Loaded::Unreadable);
    QVERIFY(states.isEmpty());
}

void TestAlertPolicy::saveLeavesNoTemporaryAndKeepsOldOnFailure()
{
    QTemporaryDir dir;
    AlertPolicy policy;
    policy.failed("a", "POP3", walk(0));
    const AlertStateFile file(dir.filePath("alertstate.json"));
    QVERIFY(file.save(policy.states()));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"alertstate.json"});
    // A folder that cannot be written (as a full disk would refuse): the good file stays.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    policy.failed("b", "POP3", walk(0));
    const bool saved = file.save(policy.states());
    // Restored before anything can leave the test, since the temporary folder could not be removed
    // otherwise and the macros below return early.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (saved)
        QSKIP("this user writes into read-only folders (root)");
    AlertStateFile::States states;
    QCOMPARE(file.load(&states), AlertStateFile::Loaded::Fine);
    // Only "a" is there: the state with "b" did not reach the file, not even in part.
    QCOMPARE(states.keys(), QList<QString>{"a"});
}

void TestAlertPolicy::linkInPlaceIsReplacedNotFollowed_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("link to a file") << true;
    QTest::newRow("dangling link") << false;
}

// Saving must put a regular file where the link was and leave whatever the link names alone. Both
// rows matter: writing through the link would overwrite an existing target, and through a dangling
// one would create it.
void TestAlertPolicy::linkInPlaceIsReplacedNotFollowed()
{
    QFETCH(bool, targetExists);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("elsewhere"));
    const QString target = dir.filePath("elsewhere/notes");
    if (targetExists) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not ours\n");
    }
    const QString path = dir.filePath("alertstate.json");
    QVERIFY(QFile::link(target, path));
    const AlertStateFile file(path);
    AlertStateFile::States states{{"left over", {}}};
    QCOMPARE(file.load(&states), AlertStateFile::Loaded::Unreadable);   // not read through either
    QVERIFY(states.isEmpty());

    AlertPolicy policy;
    policy.failed("10.0.0.1", "PING", walk(0));
    QVERIFY(file.save(policy.states()));
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(file.load(&states), AlertStateFile::Loaded::Fine);
    QCOMPARE(states.keys(), QList<QString>{"10.0.0.1"});
    // For the dangling link this checks that the target was not created; for the other row, that
    // it was not removed.
    QCOMPARE(QFileInfo::exists(target), targetExists);
    if (targetExists) {
        QFile notes(target);
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), QByteArray("not ours\n"));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"alertstate.json"});
}

// The limit itself is still allowed, so the two rows differ by a single byte and pin the
// comparison exactly.
void TestAlertPolicy::fileBeyondLimitIsNotRead_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<AlertStateFile::Loaded>("loaded");
    QTest::newRow("at the limit") << AlertStateFile::MaxSize << AlertStateFile::Loaded::Fine;
    QTest::newRow("one byte over") << AlertStateFile::MaxSize + 1 << AlertStateFile::Loaded::Unreadable;
}

// A good state padded with blanks to the size.
void TestAlertPolicy::fileBeyondLimitIsNotRead()
{
    QFETCH(qint64, size);
    QFETCH(AlertStateFile::Loaded, loaded);
    AlertPolicy policy;
    policy.failed("10.0.0.1", "PING", walk(0));
    QByteArray bytes = AlertStateFile::encode(policy.states());
    // Blanks after the closing brace are valid JSON, so size alone decides between the two rows.
    bytes += QByteArray(size - bytes.size(), ' ');
    QTemporaryDir dir;
    QFile raw(dir.filePath("alertstate.json"));
    QVERIFY(raw.open(QIODevice::WriteOnly));
    QCOMPARE(raw.write(bytes), size);
    raw.close();
    AlertStateFile::States states;
    QCOMPARE(AlertStateFile(raw.fileName()).load(&states), loaded);
    QCOMPARE(states.size(), loaded == AlertStateFile::Loaded::Fine ? 1 : 0);
}

// keepOnly() returns whether it dropped anything: true when "gone" goes, false on the second call.
// A listed server without state, like "new", gets no entry, and asking for a dropped check gives
// the default state.
void TestAlertPolicy::removedServerDropsItsState()
{
    AlertPolicy policy;
    policy.failed("kept", "PING", walk(0));
    policy.failed("gone", "HTTP", walk(0));
    QVERIFY(policy.keepOnly({"kept", "new"}));
    QCOMPARE(policy.states().keys(), QList<QString>{"kept"});
    QVERIFY(!policy.keepOnly({"kept"}));
    QCOMPARE(policy.state("gone", "HTTP"), AlertCheckState());
}

// A server with all five checks, each in a state of its own: the file's bytes as they have
// always been written (keys in this order), and read back to the same states.
void TestAlertPolicy::fiveChecksWrittenAsBefore()
{
    AlertPolicy policy;
    // With confirm 2 and reminders every 2, PING's second failure alerts and leaves sinceAlert at
    // 0, while POP3's third failure is one past its alert and leaves 1.
    policy.setSettings({2, 2, false, false});
    policy.failed("10.0.0.1", "PING", walk(0));
    policy.failed("10.0.0.1", "PING", walk(1));
    policy.answered("10.0.0.1", "HTTP", walk(0));
    policy.failed("10.0.0.1", "FTP", walk(2), true);
    policy.failed("10.0.0.1", "SMTP", walk(0));
    // The answer sets failures back to 0 and moves since to walk 3, so the file says 22:03 and no
    // longer 22:00, when the failure began.
    policy.answered("10.0.0.1", "SMTP", walk(3));
    for (int i = 0; i < 3; ++i)
        policy.failed("10.0.0.1", "POP3", walk(i));
    policy.answered("mail.example.test", "PING", walk(1));
    const QByteArray expected = "{\n"
                                "    \"servers\": {\n"
                                "        \"10.0.0.1\": {\n"
                                "            \"FTP\": {\n"
                                "                \"alerted\": false,\n"
                                "                \"down\": true,\n"
                                "                \"failures\": 1,\n"
                                "                \"since\": \"2026-12-13T22:02:00+01:00\",\n"
                                "                \"sinceAlert\": 0\n"
                                "            },\n"
                                "            \"HTTP\": {\n"
                                "                \"alerted\": false,\n"
                                "                \"down\": false,\n"
                                "                \"failures\": 0,\n"
                                "                \"since\": \"2026-12-13T22:00:00+01:00\",\n"
                                "                \"sinceAlert\": 0\n"
                                "            },\n"
                                "            \"PING\": {\n"
                                "                \"alerted\": true,\n"
                                "                \"down\": true,\n"
                                "                \"failures\": 2,\n"
                                "                \"since\": \"2026-12-13T22:00:00+01:00\",\n"
                                "                \"sinceAlert\": 0\n"
                                "            },\n"
                                "            \"POP3\": {\n"
                                "                \"alerted\": true,\n"
                                "                \"down\": true,\n"
                                "                \"failures\": 3,\n"
                                "                \"since\": \"2026-12-13T22:00:00+01:00\",\n"
                                "                \"sinceAlert\": 1\n"
                                "            },\n"
                                "            \"SMTP\": {\n"
                                "                \"alerted\": false,\n"
                                "                \"down\": false,\n"
                                "                \"failures\": 0,\n"
                                "                \"since\": \"2026-12-13T22:03:00+01:00\",\n"
                                "                \"sinceAlert\": 0\n"
                                "            }\n"
                                "        },\n"
                                "        \"mail.example.test\": {\n"
                                "            \"PING\": {\n"
                                "                \"alerted\": false,\n"
                                "                \"down\": false,\n"
                                "                \"failures\": 0,\n"
                                "                \"since\": \"2026-12-13T22:01:00+01:00\",\n"
                                "                \"sinceAlert\": 0\n"
                                "            }\n"
                                "        }\n"
                                "    },\n"
                                "    \"version\": 1\n"
                                "}\n";
    // Compared byte for byte, so a change of indentation, key order or time format fails here even
    // if the file could still be read back.
    QCOMPARE(AlertStateFile::encode(policy.states()), expected);
    AlertStateFile::States states;
    QVERIFY(AlertStateFile::decode(expected, &states));
    QCOMPARE(states, policy.states());
}

// A check the five do not include is one more name: its state is kept and read back as theirs.
void TestAlertPolicy::checkOfAnyNameKeptOverRestart()
{
    AlertPolicy before;
    before.setSettings({1, 0, false, true});
    QCOMPARE(before.failed("10.0.0.1", "IMAP", walk(0)).kind, AlertDecision::Down);
    // Asking for a check that was never reported gives the default state, here beside another
    // check of the same server.
    QCOMPARE(before.state("10.0.0.1", "PING"), AlertCheckState());
    AlertStateFile::States states;
    QVERIFY(AlertStateFile::decode(AlertStateFile::encode(before.states()), &states));
    AlertPolicy after;
    after.setSettings({1, 0, false, true});
    after.setStates(states);
    QCOMPARE(after.state("10.0.0.1", "IMAP"), (AlertCheckState{true, walk(0), 1, true, 0}));
    QCOMPARE(after.answered("10.0.0.1", "IMAP", walk(2)).kind, AlertDecision::Back);
}

// Walk after walk, up or down: each warning day once per certificate; a new one starts afresh.
void TestAlertPolicy::certificateAlertedOncePerThreshold()
{
    AlertPolicy policy;
    // The expiry is moved on by the same minutes as the walk, so exactly daysLeft days remain at
    // each call. The result is the warning day now due, or 0 when there is nothing new to tell.
    const auto seen = [&](const QByteArray &certificate, int daysLeft, int walkNo) {
        return policy.certificateSeen("10.0.0.1", "HTTP", certificate, inDays(daysLeft).addSecs(60 * walkNo),
                                      walk(walkNo), UsualWarnings);
    };
    QCOMPARE(seen(CertA, 30, 0), 0);
    // Ten days is past both 21 and 14, yet one warning is given, for the nearer of the two. The 21
    // that was skipped does not come up later.
    QCOMPARE(seen(CertA, 10, 1), 14);
    QCOMPARE(seen(CertA, 10, 2), 0);
    // An outage and recovery of the same check between two sightings must not clear what was
    // already warned: nine days left still gives 0.
    policy.failed("10.0.0.1", "HTTP", walk(3));
    policy.answered("10.0.0.1", "HTTP", walk(4));
    QCOMPARE(seen(CertA, 9, 5), 0);
    QCOMPARE(seen(CertA, 6, 6), 7);
    QCOMPARE(seen(CertA, 5, 7), 0);
    QCOMPARE(seen(CertB, 5, 8), 7);   // renewed, and as near again
    QCOMPARE(seen(CertB, 5, 9), 0);
    // The same certificate on another check warns again, since the memory is kept per check.
    QCOMPARE(policy.certificateSeen("10.0.0.1", "SMTP", CertB, inDays(5), walk(9), UsualWarnings), 7);
}

// The certificate's part is written only where there is one, and read back as it was.
void TestAlertPolicy::certificateStateKeptOverRestart()
{
    AlertPolicy before;
    before.answered("10.0.0.1", "HTTP", walk(0));
    QCOMPARE(before.certificateSeen("10.0.0.1", "HTTP", CertA, inDays(10), walk(0), UsualWarnings), 14);
    before.answered("10.0.0.1", "SMTP", walk(0));
    // The two certificate keys appear under HTTP only. SMTP, where no certificate was seen, has
    // the same keys as a check written without certificates.
    const QByteArray expected = "{\n"
                                "    \"servers\": {\n"
                                "        \"10.0.0.1\": {\n"
                                "            \"HTTP\": {\n"
                                "                \"alerted\": false,\n"
                                "                \"certificate\": \""
        + CertA.toHex()
        + "\",\n"
          "                \"certificateAlerted\": 14,\n"
          "                \"down\": false,\n"
          "                \"failures\": 0,\n"
          "                \"since\": \"2026-12-13T22:00:00+01:00\",\n"
          "                \"sinceAlert\": 0\n"
          "            },\n"
          "            \"SMTP\": {\n"
          "                \"alerted\": false,\n"
          "                \"down\": false,\n"
          "                \"failures\": 0,\n"
          "                \"since\": \"2026-12-13T22:00:00+01:00\",\n"
          "                \"sinceAlert\": 0\n"
          "            }\n"
          "        }\n"
          "    },\n"
          "    \"version\": 1\n"
          "}\n";
    QCOMPARE(AlertStateFile::encode(before.states()), expected);
    AlertStateFile::States states;
    QVERIFY(AlertStateFile::decode(expected, &states));
    QCOMPARE(states, before.states());
    AlertPolicy after;
    after.setStates(states);
    // Slightly under nine days is still in the range already warned at 14, so the restored policy
    // is silent. Below, under six days crosses 7 and warns, which shows that the restored day is
    // compared and does not just block all warnings.
    QCOMPARE(after.certificateSeen("10.0.0.1", "HTTP", CertA, inDays(9), walk(1), UsualWarnings), 0);
    QCOMPARE(after.certificateSeen("10.0.0.1", "HTTP", CertA, inDays(6), walk(2), UsualWarnings), 7);
}

// Runs the slots with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestAlertPolicy)
#include "tst_alertpolicy.moc"
