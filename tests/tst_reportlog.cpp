/*
 * Qt Test suite for the text reports of a monitor: how lines become bytes and back, how day
 * folders and report files are named, how saves survive being cut short, and which old day folders
 * are removed. Most tests put exact bytes or folders into a temporary directory, call the report
 * classes and then look at the disk again. Several tests change state of the whole process, such
 * as LC_TIME or the file size limit, and restore it for the tests after them. The same program
 * also has a helper role, in which it writes one large report and exits, so that a test can start
 * a second copy of it and kill that copy.
 */
#include "common/appfolder.h"
#include "common/codepage.h"
#include "monitor/reports/reportbuffer.h"
#include "monitor/reports/reportlog.h"
#include "monitor/reports/reportretention.h"
#include "tests/support/filebytes.h"

#include <QtTest>

#include <clocale>
#include <csignal>

#include <sys/resource.h>

// Bytes this process has handed to write() so far; -1 where the kernel does not tell.
static qint64 bytesWrittenByUs()
{
    // The wchar counter covers the whole process, including output to a log or terminal, and
    // counts bytes when they are passed to write(), not when they reach the disk. A caller that
    // compares two readings must let nothing else write in between.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        // "wchar:" is six characters long, so mid(6) leaves the padded number: "wchar: 1234" gives
        // " 1234", then 1234.
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// Helper mode: "--write-report <path> <count>" saves <count> long lines to <path>, so that
// the test can kill the process while it writes.
static int writeReportAndExit(const QString &path, int count)
{
    // The fixed text has 46 characters and the filler 40, so with CR LF a line takes 88 bytes in
    // the one-byte ANSI encoding. A million of them make about 88 MB, which keeps the writer busy
    // long enough to be caught.
    const QString line = QStringLiteral("Odoslaných: 56 bytov na 127.0.0.1 (127.0.0.1) ")
        + QString(40, QLatin1Char('x'));
    ReportLog::write(path, QStringList(count, line));
    return 0;
}

// Whether process pid has a file in folder open with data already written to it.
static bool isWritingInto(qint64 pid, const QString &folder)
{
    // The links under /proc/<pid>/fd hold resolved paths, so the folder is resolved too; a
    // temporary directory reached through a link would otherwise not match. The closing slash
    // keeps a sibling with a longer name, such as "/tmp/ab" beside "/tmp/a", from matching. The
    // folder must exist, because canonicalFilePath() is empty for a missing one.
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath() + "/";
    // QDir::System is needed for links whose target cannot be found by name. An unnamed temporary
    // file is one of these: its link ends in " (deleted)" but still starts with the folder's path.
    for (const QFileInfo &fd : QDir(proc + "fd").entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (!fd.symLinkTarget().startsWith(canonicalFolder))
            continue;
        // The process keeps running while it is looked at, so a descriptor may be closed between
        // the listing and this open. Such an entry is skipped and is not an error.
        QFile info(proc + "fdinfo/" + fd.fileName());
        if (!info.open(QIODevice::ReadOnly))
            continue;
        const QByteArray pos = info.readLine();   // "pos:\t<offset>"
        if (pos.startsWith("pos:") && pos.mid(4).trimmed().toLongLong() > 0)
            return true;
    }
    return false;
}

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name without that ending, which then runs once for each row and picks up its values
// with QFETCH.
class TestReportLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readsEveryLineEnd_data();
    void readsEveryLineEnd();
    void writesAnsiWithCrLf_data();
    void writesAnsiWithCrLf();
    void dayFolderUnderRegionalDate_data();
    void dayFolderUnderRegionalDate();
    void rootFolder_data();
    void rootFolder();
    void reportFileName_data();
    void reportFileName();
    void ensureExistsCreatesEmptyKeepsExisting();
    void unwritableRootFailsAtFirstLoad();
    void killedSaveKeepsOldReport();
    void savesGiveWhatAWholeWriteGives_data();
    void savesGiveWhatAWholeWriteGives();
    void laterSavesWriteOnlyWhatWasAdded();
    void failedAppendIsCutBack();
    void fileChangedByAnotherProgramKeepsItsLines();
    void retentionRemovesOnlyOldDayFolders_data();
    void retentionRemovesOnlyOldDayFolders();
    void retentionRunsAtFirstWalkOfADay();
    void retentionLeavesFoldersNotOurs_data();
    void retentionLeavesFoldersNotOurs();
    void retentionNeverEntersLinkedDay();
    void retentionKeepsNewestDaysAfterClockJump_data();
    void retentionKeepsNewestDaysAfterClockJump();
    void retentionNamesLeftFolderOnce();
    void retentionRemovesDaysWrittenUnderC();
    void keepDaysFromStore_data();
    void keepDaysFromStore();

private:
    QString writeBytes(const QString &name, const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> m_tmp;   // a fresh folder for every test
};

// Qt Test calls this before each test function and again before each data row, so rows can reuse a
// name such as R.TXT without seeing what an earlier row left. Assigning the new directory destroys
// the old object, which deletes its folder.
void TestReportLog::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
}

// The name is relative to the test's temporary folder, and its parent folder must exist already.
// An existing file is truncated. The file is closed on return, so the bytes are there for the code
// under test. A failure ends the run through qFatal(), because QVERIFY contains a plain return and
// cannot be used in a function that returns a value.
QString TestReportLog::writeBytes(const QString &name, const QByteArray &bytes)
{
    const QString path = m_tmp->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

void TestReportLog::readsEveryLineEnd_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("lone cr") << QByteArray("a\rb\r") << QStringList{"a", "b"};
    QTest::newRow("lone lf") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    // CR LF counts as one line end, and text after the last line end is still a line, so three
    // ends and a rest give four lines.
    QTest::newRow("mixed, last unterminated") << QByteArray("a\r\nb\rc\nd") << QStringList{"a", "b", "c", "d"};
    // The LF ends "a", the CR then ends an empty line, and "b" is the unterminated rest.
    QTest::newRow("lf cr is two ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    // Four line ends give four lines: the last one closes the final empty line and does not open a
    // fifth.
    QTest::newRow("empty lines kept") << QByteArray("\r\n\r\nx\r\n\r\n") << QStringList{"", "", "x", ""};
    // The source literals are UTF-8, where "á" takes two bytes. Replacing them with the single
    // byte E1 gives the Windows-1250 input, while the expected lines stay Unicode.
    QTest::newRow("windows-1250")
        << QByteArray("Neznámy host: 'x'\r\nAdresa nedostupná: (1.2.3.4)\r\n").replace("á", "\xe1")
        << QStringList{QStringLiteral("Neznámy host: 'x'"), QStringLiteral("Adresa nedostupná: (1.2.3.4)")};
}

void TestReportLog::readsEveryLineEnd()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(ReportLog::read(writeBytes("R.TXT", bytes)), lines);
}

void TestReportLog::writesAnsiWithCrLf_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("nothing") << QStringList() << QByteArray();
    // A list with one empty line and an empty list must stay distinct on disk: the first is two
    // bytes, the second none.
    QTest::newRow("one empty line") << QStringList{""} << QByteArray("\r\n");
    // The expected literal is split after \xfd because a hex escape takes in every hex digit that
    // follows, and the "c" of "ch" is one. After \xe9 the colon ends the escape by itself.
    QTest::newRow("slovak lines") << QStringList{QStringLiteral("Odoslaných: 56 bytov"),
                                                 QStringLiteral("Prijaté: 56 bytov")}
                                  << QByteArray("Odoslan\xfd"
                                                "ch: 56 bytov\r\nPrijat\xe9: 56 bytov\r\n");
}

void TestReportLog::writesAnsiWithCrLf()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, bytes);
    // The old content is longer than any of the new ones, so a write that left the old tail in
    // place would show up in the byte comparison.
    const QString path = writeBytes("R.TXT", "previous content that is longer than the new one\r\n");
    ReportLog::write(path, lines);
    QCOMPARE(fileBytes(path, "<missing>"), bytes);
    // Reading back must give the same list, which can hold because none of the lines contains a
    // line end itself.
    QCOMPARE(ReportLog::read(path), lines);
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files), QStringList{"R.TXT"});   // no temporary left
}

void TestReportLog::dayFolderUnderRegionalDate_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("day");
    QTest::newRow("sk_SK") << QByteArray("sk_SK.UTF-8") << QStringLiteral("13_12_2026");
    QTest::newRow("ISO (en_DK)") << QByteArray("en_DK.UTF-8") << QStringLiteral("2026-12-13");
    // The C locale writes this date as 12/13/26. The slashes have to become underscores, or the
    // one day would turn into three nested folders.
    QTest::newRow("C, slashes") << QByteArray("C") << QStringLiteral("12_13_26");
}

void TestReportLog::dayFolderUnderRegionalDate()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, day);
    // With a null name setlocale() only asks for the current setting. The result is copied into a
    // QByteArray because a later setlocale() call may overwrite the string it points to.
    const QByteArray saved = std::setlocale(LC_TIME, nullptr);
    // A failed setlocale() changes nothing, so the test can be skipped here before the guard below
    // exists.
    if (!std::setlocale(LC_TIME, locale.constData()))
        QSKIP("locale not generated here (scripts/install-deps.sh makes it)");
    // A failing QCOMPARE returns from the function at once. The guard restores the locale on that
    // path too, so one failure does not change the day names in the tests that follow.
    const auto restore = qScopeGuard([&] { std::setlocale(LC_TIME, saved.constData()); });

    const QDateTime when(QDate(2026, 12, 13), QTime(22, 5, 7));
    const ReportLog::DayFolder folder = ReportLog::PrepareReportFolder(m_tmp->path() + "/reports", when);
    QCOMPARE(folder.ReportDay, day);
    QCOMPARE(folder.ReportFolder, m_tmp->path() + "/reports/" + day + "/");
    // One folder, made with the missing root above it, and nothing nested below.
    QVERIFY(QFileInfo(folder.ReportFolder).isDir());
    QCOMPARE(QDir(m_tmp->path() + "/reports").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{day});
    QVERIFY(QDir(folder.ReportFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

// Whatever the setting holds, the result ends in exactly one slash, so a day name can be appended
// to it directly.
void TestReportLog::rootFolder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("root");
    QTest::newRow("empty: beside the program") << QString() << AppFolder::path() + "/";
    QTest::newRow("no trailing slash") << QStringLiteral("/srv/rep") << QStringLiteral("/srv/rep/");
    QTest::newRow("trailing slash") << QStringLiteral("/srv/rep/") << QStringLiteral("/srv/rep/");
}

void TestReportLog::rootFolder()
{
    QFETCH(QString, text);
    QFETCH(QString, root);
    QCOMPARE(ReportLog::rootFolder(text), root);
}

void TestReportLog::reportFileName_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("name");
    QTest::newRow("dotted") << QStringLiteral("10.0.0.7") << QStringLiteral("10_0_0_7.TXT");
    QTest::newRow("name") << QStringLiteral("Mail.Example.sk") << QStringLiteral("Mail_Example_sk.TXT");
    QTest::newRow("port, comma, blank") << QStringLiteral("a,b c:8080") << QStringLiteral("a_b c_8080.TXT");
    QTest::newRow("slashes of a mistyped address")
        << QStringLiteral("http://srv/") << QStringLiteral("http___srv_.TXT");
}

void TestReportLog::reportFileName()
{
    QFETCH(QString, host);
    QFETCH(QString, name);
    QCOMPARE(ReportLog::reportFileName("/r/13_12_2026/", host), "/r/13_12_2026/" + name);
}

void TestReportLog::ensureExistsCreatesEmptyKeepsExisting()
{
    const QString fresh = m_tmp->filePath("NEW.TXT");
    ReportLog::ensureExists(fresh);
    QCOMPARE(fileBytes(fresh, "<missing>"), QByteArray(""));

    // The second half uses a file with content, since an open that truncates would pass the first
    // half and still lose a report.
    const QString old = writeBytes("OLD.TXT", "line\r\n");
    ReportLog::ensureExists(old);
    QCOMPARE(fileBytes(old, "<missing>"), QByteArray("line\r\n"));
}

void TestReportLog::unwritableRootFailsAtFirstLoad()
{
    // A root below a plain file cannot be made, not even by root.
    const QString blocker = writeBytes("plainfile", "x");
    // Preparing the folder is expected to return normally even though it cannot be made. The
    // problem surfaces as a ReportError from each later operation on the report, and a missing
    // file is an error for read(), unlike an empty one.
    const ReportLog::DayFolder folder = ReportLog::PrepareReportFolder(blocker + "/reports",
                                                                       QDateTime::currentDateTime());
    const QString report = ReportLog::reportFileName(folder.ReportFolder, "10.0.0.7");
    QVERIFY_THROWS_EXCEPTION(ReportError, ReportLog::ensureExists(report));
    QVERIFY_THROWS_EXCEPTION(ReportError, ReportLog::write(report, {"x"}));
    QVERIFY_THROWS_EXCEPTION(ReportError, ReportLog::read(report));
}

void TestReportLog::killedSaveKeepsOldReport()
{
    const QByteArray old = "**********13.12.2026 10:00:01************\r\nAdresa: '127.0.0.1'\r\n";
    const QString path = writeBytes("127_0_0_1.TXT", old);

    QProcess writer;
    // This starts the running test program once more; with these three arguments main() takes the
    // helper branch and runs no tests.
    writer.start(QCoreApplication::applicationFilePath(), {"--write-report", path, "1000000"});
    QVERIFY(writer.waitForStarted());

    // Kill it once the new text has begun to reach the disk: an open file of the writer in
    // the report's folder (a named or an unnamed temporary) whose position has moved.
    bool caughtMidWrite = false;
    // waitForFinished(1) is both the one-millisecond pause between looks and the exit check. If
    // the writer finishes first, the loop ends with caughtMidWrite still false and the test fails,
    // so it cannot pass without having tested anything.
    while (!caughtMidWrite && !writer.waitForFinished(1))
        caughtMidWrite = isWritingInto(writer.processId(), m_tmp->path());
    writer.kill();
    writer.waitForFinished();
    QVERIFY2(caughtMidWrite, "the writer was not caught while writing");
    // A killed process is reported as CrashExit. A normal exit would mean that the writer had
    // finished before the signal came, and the file would rightly hold the new text.
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

    QCOMPARE(fileBytes(path, "<missing>"), old);
}

void TestReportLog::savesGiveWhatAWholeWriteGives_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("new file") << QByteArray();
    QTest::newRow("CR LF") << QByteArray("**********13.12.2026 10:00:01************\r\nAdresa: '10.0.0.7'\r\n");
    QTest::newRow("bare LF") << QByteArray("first\nsecond\n");
    // Appending blindly would glue the first new line onto "second", so the missing line end has
    // to be supplied as well.
    QTest::newRow("no final line end") << QByteArray("first\r\nsecond");
    QTest::newRow("lone CR and an empty line") << QByteArray("first\rsecond\r\n\r\n");
    QTest::newRow("Windows-1250 text") << QByteArray("Adresa nedostupn\xe1: (10.0.0.7)\r\n");
}

void TestReportLog::savesGiveWhatAWholeWriteGives()
{
    QFETCH(QByteArray, before);
    const QString path = writeBytes("10_0_0_7.TXT", before);
    const QStringList walk1{"**********13.12.2026 10:05:01************", QStringLiteral("Prijaté: 56 bytov")};
    const QStringList walk2{QStringLiteral("Mail upozornenia nebol odoslany !!!"), "++++++++++HTTP++++++++++"};

    // One buffer serves both walks, as load, append and save in turn, so the second load meets a
    // file that this same buffer saved. After each save the file must equal the old lines and the
    // new ones encoded in one go, which also means that bare LF or CR ends in the old text come
    // out as CR LF.
    ReportBuffer buffer;
    buffer.load(path);
    for (const QString &line : walk1)
        buffer.append(line);
    buffer.save();
    QCOMPARE(fileBytes(path, "<missing>"), ReportLog::encode(ReportLog::parse(before) + walk1));

    buffer.load(path);   // the next walk
    for (const QString &line : walk2)
        buffer.append(line);
    buffer.save();
    buffer.save();   // nothing new: nothing changes
    QCOMPARE(fileBytes(path, "<missing>"), ReportLog::encode(ReportLog::parse(before) + walk1 + walk2));
    // Saved lines no longer count as added; otherwise the next save would write them again.
    QVERIFY(buffer.added().isEmpty());
}

void TestReportLog::laterSavesWriteOnlyWhatWasAdded()
{
    const QString path = writeBytes("127_0_0_1.TXT", QByteArray());
    // Each line is 45 characters, or 47 bytes with CR LF, so a block is 235 bytes and 200 walks
    // build a file of 47000 bytes. The measured save may hand over 235 bytes, whereas rewriting
    // the whole file would take 47235.
    const QStringList block(5, QStringLiteral("Odoslaných: 56 bytov na 127.0.0.1 (127.0.0.1)"));
    ReportBuffer buffer;
    for (int walk = 0; walk < 200; ++walk) {
        buffer.load(path);
        for (const QString &line : block)
            buffer.append(line);
        buffer.save();
    }
    const qint64 sizeBefore = QFileInfo(path).size();
    const qint64 writtenBefore = bytesWrittenByUs();
    if (writtenBefore < 0)
        QSKIP("/proc/self/io is not readable here");
    buffer.load(path);
    for (const QString &line : block)
        buffer.append(line);
    buffer.save();
    const qint64 added = QFileInfo(path).size() - sizeBefore;
    QCOMPARE(added, ReportLog::encode(block).size());
    // The growth of the file alone would not reveal a full rewrite, because both ways end at the
    // same size. The byte counter tells them apart.
    QCOMPARE(bytesWrittenByUs() - writtenBefore, added);
}

void TestReportLog::failedAppendIsCutBack()
{
    const QByteArray old = "**********13.12.2026 10:00:01************\r\nAdresa: '127.0.0.1'\r\n";
    const QString path = writeBytes("127_0_0_1.TXT", old);
    ReportBuffer buffer;
    buffer.load(path);
    buffer.append("known");
    buffer.save();
    const QByteArray saved = fileBytes(path, "<missing>");

    // The disk fills up in the middle of the next save: the file may grow by 10 bytes only.
    buffer.load(path);
    buffer.append(QString(100, QLatin1Char('x')));
    rlimit limit{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit is lowered. Keeping the hard limit is what lets an ordinary process
    // raise the soft one again afterwards. The line to be saved needs 102 bytes and just 10 fit,
    // so the write stops partway.
    const rlimit full{rlim_t(saved.size() + 10), limit.rlim_max};
    // By default SIGXFSZ ends the process. Once it is ignored, a write beyond the limit fails with
    // an error that save() can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
    bool failed = false;
    // The exception is caught by hand and noted in a flag, so that the limit and the signal
    // handler are restored before a check can leave the function. With the limit still in force,
    // later tests could not write larger files.
    try {
        buffer.save();
    } catch (const ReportError &) {
        failed = true;
    }
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(failed);
    // The 10 bytes that did fit must be gone again, or the report would end in a broken line.
    QCOMPARE(fileBytes(path, "<missing>"), saved);
}

void TestReportLog::fileChangedByAnotherProgramKeepsItsLines()
{
    const QString path = writeBytes("127_0_0_1.TXT", "ours\r\n");
    ReportBuffer buffer;
    buffer.load(path);
    buffer.append("walk 1");
    buffer.save();
    // The file grows behind the buffer's back, after its own save. The next load must notice this:
    // relying on what the buffer remembers would lose "theirs", and appending without a check
    // would leave its bare LF in the file.
    QFile other(path);
    QVERIFY(other.open(QIODevice::Append));
    other.write("theirs\n");
    other.close();

    buffer.load(path);
    buffer.append("walk 2");
    buffer.save();
    QCOMPARE(fileBytes(path, "<missing>"), QByteArray("ours\r\nwalk 1\r\ntheirs\r\nwalk 2\r\n"));
}

// Day folders of the last days, named as the walk names them, beside folders that are not.
void TestReportLog::retentionRemovesOnlyOldDayFolders_data()
{
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<QList<int>>("removedDaysBack");
    // Zero days means no limit, so nothing is removed.
    QTest::newRow("keep all") << 0 << QList<int>{};
    QTest::newRow("keep today only") << 1 << QList<int>{1, 2, 3, 400};
    // Today counts as the first kept day: 0, 1 and 2 days back stay, 3 and 400 go.
    QTest::newRow("keep three days") << 3 << QList<int>{3, 400};
    QTest::newRow("keep more than there are") << 500 << QList<int>{};
}

void TestReportLog::retentionRemovesOnlyOldDayFolders()
{
    QFETCH(int, keepDays);
    QFETCH(QList<int>, removedDaysBack);
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
    const QString root = m_tmp->path() + "/";
    const QList<int> daysBack{0, 1, 2, 3, 400};
    for (int back : daysBack) {
        const QString day = root + ReportLog::dayName(now.addDays(-back));
        QVERIFY(QDir().mkpath(day));
        // day is an absolute path here, while writeBytes() expects one relative to the temporary
        // folder, which is also the root.
        writeBytes(QDir(root).relativeFilePath(day + "/10_0_0_7.TXT"), "x\r\n");
    }
    // Not the walk's: another name, and an old day folder holding a file it does not write.
    QVERIFY(QDir().mkpath(root + "DATA"));
    const QString foreignDay = ReportLog::dayName(now.addDays(-20));
    QVERIFY(QDir().mkpath(root + foreignDay));
    writeBytes(foreignDay + "/notes.odt", "mine");

    const ReportRetention::Sweep sweep = ReportRetention::removeOldDays(root, now, keepDays);
    // The count catches a removal beyond the expected ones, and the loop below checks each folder
    // on disk in both directions.
    QCOMPARE(sweep.removed.size(), removedDaysBack.size());
    for (int back : daysBack)
        QCOMPARE(QFileInfo::exists(root + ReportLog::dayName(now.addDays(-back))), !removedDaysBack.contains(back));
    QVERIFY(QFileInfo::exists(root + "DATA"));
    QVERIFY(QFileInfo::exists(root + foreignDay + "/notes.odt"));
}

void TestReportLog::retentionRunsAtFirstWalkOfADay()
{
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
    const QString old = m_tmp->path() + "/" + ReportLog::dayName(now.addDays(-5));
    ReportRetention retention;
    QVERIFY(QDir().mkpath(m_tmp->path() + "/" + ReportLog::dayName(now)));
    QVERIFY(retention.dayStarted(m_tmp->path(), now, 2).removed.isEmpty());   // nothing old yet
    QVERIFY(QDir().mkpath(old));
    // The folder from five days back exists by now and is past the limit of two days, yet it
    // stays, because the sweep for this date has already run in this object.
    QVERIFY(retention.dayStarted(m_tmp->path(), now.addSecs(3600), 2).removed.isEmpty());   // same day: not again
    QVERIFY(QFileInfo::exists(old));
    QVERIFY(QDir().mkpath(m_tmp->path() + "/" + ReportLog::dayName(now.addDays(1))));
    // On the 14th the limit of two covers the 14th and the 13th, so the folder of the 8th goes.
    QCOMPARE(retention.dayStarted(m_tmp->path(), now.addDays(1), 2).removed, QStringList{QFileInfo(old).fileName()});
    QVERIFY(!QFileInfo::exists(old));
}

void TestReportLog::retentionLeavesFoldersNotOurs_data()
{
    QTest::addColumn<QStringList>("files");   // in an old day folder; a trailing "/" makes a folder
    QTest::addColumn<QString>("why");   // empty: the folder goes
    QTest::newRow("only reports") << QStringList{"10_0_0_7.TXT", "host_sk.TXT"} << QString();
    QTest::newRow("empty") << QStringList{} << QString();
    // The extension is compared with its case: reports end in ".TXT", so "notes.txt" belongs to
    // someone else and saves the report beside it too.
    QTest::newRow("lower-case txt") << QStringList{"10_0_0_7.TXT", "notes.txt"} << QStringLiteral("notes.txt");
    QTest::newRow("user file") << QStringList{"taxes.txt"} << QStringLiteral("taxes.txt");
    // reportFileName() turns the dots of a host into underscores, so a name with a second dot is
    // not one that it makes.
    QTest::newRow("hidden report name") << QStringList{".hidden.TXT"} << QStringLiteral(".hidden.TXT");
    QTest::newRow("mixed case") << QStringList{"A.Txt"} << QStringLiteral("A.Txt");
    QTest::newRow("just the extension") << QStringList{".TXT"} << QStringLiteral(".TXT");
    QTest::newRow("subfolder") << QStringList{"10_0_0_7.TXT", "old.TXT/"} << QStringLiteral("old.TXT");
}

// Anything the monitor does not write keeps the whole folder, and the user is told why.
void TestReportLog::retentionLeavesFoldersNotOurs()
{
    QFETCH(QStringList, files);
    QFETCH(QString, why);
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
    const QString root = m_tmp->path() + "/";
    // Three recent folders fill the limit of three, which makes the one from 60 days back surplus.
    // What happens to it then depends on its content alone.
    for (int back = 0; back < 3; ++back)
        QVERIFY(QDir().mkpath(root + ReportLog::dayName(now.addDays(-back))));
    const QString day = ReportLog::dayName(now.addDays(-60));
    QVERIFY(QDir().mkpath(root + day));
    for (const QString &file : files) {
        if (file.endsWith('/'))
            QVERIFY(QDir().mkpath(root + day + "/" + file));
        else
            writeBytes(day + "/" + file, "x\r\n");
    }

    const ReportRetention::Sweep sweep = ReportRetention::removeOldDays(root, now, 3);
    if (why.isEmpty()) {
        QCOMPARE(sweep.removed, QStringList{day});
        QVERIFY(sweep.left.isEmpty());
        QVERIFY(!QFileInfo::exists(root + day));
        return;
    }
    QVERIFY(sweep.removed.isEmpty());
    QCOMPARE(sweep.left.size(), 1);
    // An entry in left starts with the day's name, followed by the reason in parentheses, and the
    // reason must name the item that kept the folder.
    QVERIFY2(sweep.left.first().startsWith(day + " (") && sweep.left.first().contains(why),
             qPrintable(sweep.left.first()));
    for (const QString &file : files)   // not one file less
        QVERIFY2(QFileInfo::exists(root + day + "/" + file), qPrintable(file));
    QVERIFY(ReportRetention::leftLine(sweep).startsWith(QStringLiteral("Ponechané staré priečinky reportov: ")));
}

// A link named like an old day, and a link to a report inside a day folder: neither is followed.
void TestReportLog::retentionNeverEntersLinkedDay()
{
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
    // The root is a subfolder here, so that "elsewhere" lies outside the tree being swept.
    const QString root = m_tmp->path() + "/reports/";
    QVERIFY(QDir().mkpath(root + ReportLog::dayName(now)));
    const QString elsewhere = m_tmp->path() + "/elsewhere";
    QVERIFY(QDir().mkpath(elsewhere));
    writeBytes("elsewhere/KEEP.TXT", "mine\r\n");
    const QString linkedDay = ReportLog::dayName(now.addDays(-30));
    QVERIFY(QFile::link(elsewhere, root + linkedDay));
    const QString dayWithLink = ReportLog::dayName(now.addDays(-31));
    QVERIFY(QDir().mkpath(root + dayWithLink));
    // The link bears a valid report name, so the name alone would let the folder go. Being a link
    // has to be enough to keep it.
    QVERIFY(QFile::link(elsewhere + "/KEEP.TXT", root + dayWithLink + "/10_0_0_7.TXT"));

    const ReportRetention::Sweep sweep = ReportRetention::removeOldDays(root, now, 1);
    QVERIFY(sweep.removed.isEmpty());
    QCOMPARE(sweep.left.size(), 2);
    QVERIFY2(sweep.left.join('|').contains(linkedDay + " (je to odkaz, nie priečinok)"),
             qPrintable(sweep.left.join('|')));
    QCOMPARE(fileBytes(elsewhere + "/KEEP.TXT", "<missing>"), QByteArray("mine\r\n"));
    // isSymLink() looks at the link itself, whereas exists() would follow it and answer for the
    // target.
    QVERIFY(QFileInfo(root + linkedDay).isSymLink());
    QVERIFY(QFileInfo(root + dayWithLink + "/10_0_0_7.TXT").isSymLink());
}

void TestReportLog::retentionKeepsNewestDaysAfterClockJump_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("sk_SK, with the century") << QByteArray("sk_SK.UTF-8");
    // With two-digit years the century has to be worked out before the days can be put in order:
    // 01_17_28, the day after the jump, must rank as newer than 12_13_26.
    QTest::newRow("C, without the century") << QByteArray("C");
}

// The clock jumps 400 days ahead: the reports written so far are all "old", yet the newest
// keepDays day folders stay, today's new one among them.
void TestReportLog::retentionKeepsNewestDaysAfterClockJump()
{
    QFETCH(QByteArray, locale);
    const QByteArray saved = std::setlocale(LC_TIME, nullptr);
    if (!std::setlocale(LC_TIME, locale.constData()))
        QSKIP("locale not generated here (scripts/install-deps.sh makes it)");
    const auto restore = qScopeGuard([&] { std::setlocale(LC_TIME, saved.constData()); });

    const QDateTime real(QDate(2026, 12, 13), QTime(10, 0));
    const QString root = m_tmp->path() + "/";
    QStringList days;   // newest first
    for (int back = 0; back < 5; ++back) {
        days << ReportLog::dayName(real.addDays(-back));
        QVERIFY(QDir().mkpath(root + days.last()));
        writeBytes(days.last() + "/10_0_0_7.TXT", "x\r\n");
    }
    const QDateTime jumped = real.addDays(400);
    QVERIFY(QDir().mkpath(root + ReportLog::dayName(jumped)));   // the walk makes today's first

    const ReportRetention::Sweep sweep = ReportRetention::removeOldDays(root, jumped, 3);
    // The limit of three is filled by the jumped-to day, 17 January 2028, and by 13 and 12
    // December 2026. The 11th, 10th and 9th go, listed newest first.
    QCOMPARE(sweep.removed, (QStringList{days[2], days[3], days[4]}));
    QVERIFY(QFileInfo::exists(root + ReportLog::dayName(jumped)));
    QVERIFY(QFileInfo::exists(root + days[0] + "/10_0_0_7.TXT"));
    QVERIFY(QFileInfo::exists(root + days[1] + "/10_0_0_7.TXT"));

    // Back to the real date: the folder of the jumped-to day is in the future and stays.
    const ReportRetention::Sweep back = ReportRetention::removeOldDays(root, real, 1);
    // With one day kept, the folder of 13 December is today's and stays, while that of the 12th
    // goes.
    QCOMPARE(back.removed, QStringList{days[1]});
    QVERIFY(QFileInfo::exists(root + ReportLog::dayName(jumped)));
}

// A monitor run once as a service under C named its days 11_01_26; the desktop's, under sk_SK,
// keeps them for as long as its own.
void TestReportLog::retentionRemovesDaysWrittenUnderC()
{
    const QByteArray saved = std::setlocale(LC_TIME, nullptr);
    // This locale is required and not skipped when absent, since the test is about names from two
    // locales lying side by side.
    QVERIFY2(std::setlocale(LC_TIME, "sk_SK.UTF-8"), "scripts/install-deps.sh generates sk_SK.UTF-8");
    const auto restore = qScopeGuard([&] { std::setlocale(LC_TIME, saved.constData()); });
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
    const QString root = m_tmp->path() + "/";
    for (int back = 0; back < 3; ++back)
        QVERIFY(QDir().mkpath(root + ReportLog::dayName(now.addDays(-back))));
    // Under C the month comes first, so these are 1 November and 12 December 2026. The second lies
    // within the last three days and shares its date with the sk_SK folder 12_12_2026. Both stay,
    // so four folders remain under a limit of three days.
    for (const char *day : {"11_01_26", "12_12_26"}) {
        QVERIFY(QDir().mkpath(root + day));
        writeBytes(QString::fromLatin1(day) + "/10_0_0_7.TXT", "x\r\n");
    }

    const ReportRetention::Sweep sweep = ReportRetention::removeOldDays(root, now, 3);
    QCOMPARE(sweep.removed, QStringList{"11_01_26"});
    QVERIFY(QFileInfo::exists(root + "12_12_26/10_0_0_7.TXT"));
}

void TestReportLog::retentionNamesLeftFolderOnce()
{
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
    const QString day = ReportLog::dayName(now.addDays(-10));
    QVERIFY(QDir().mkpath(m_tmp->path() + "/" + ReportLog::dayName(now)));
    QVERIFY(QDir().mkpath(m_tmp->path() + "/" + day));
    writeBytes(day + "/notes.txt", "mine");
    // The same object has to see both days, since it remembers which folders it has already named.
    // On the second day the folder is still kept but no longer listed, so the user is not told
    // about it daily.
    ReportRetention retention;
    QCOMPARE(retention.dayStarted(m_tmp->path(), now, 1).left.size(), 1);
    QVERIFY(retention.dayStarted(m_tmp->path(), now.addDays(1), 1).left.isEmpty());
    QVERIFY(QFileInfo::exists(m_tmp->filePath(day + "/notes.txt")));
}

void TestReportLog::keepDaysFromStore_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("days");
    QTest::newRow("missing: keep all") << QString() << 0;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("negative") << "-3" << 0;
    // Text that is not a whole number counts as 0, which keeps everything; reading the leading 30
    // would delete reports on the strength of a mistyped setting.
    QTest::newRow("not a number") << "30d" << 0;
    QTest::newRow("thirty") << "30" << 30;
    QTest::newRow("blanks around") << " 7 " << 7;
}

void TestReportLog::keepDaysFromStore()
{
    QFETCH(QString, stored);
    QFETCH(int, days);
    QCOMPARE(ReportRetention::keepDaysFromStore(stored), days);
}

int main(int argc, char **argv)
{
    // The helper form is checked before Qt Test sees the arguments, because qExec() would take
    // them for its own options. The count of four includes the program's name.
    if (argc == 4 && qstrcmp(argv[1], "--write-report") == 0) {
        QCoreApplication app(argc, argv);
        return writeReportAndExit(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    QCoreApplication app(argc, argv);
    TestReportLog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportlog.moc"
