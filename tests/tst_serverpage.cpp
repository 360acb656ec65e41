/*
 * Drives the page that edits server records as a user would, with key presses, switches, navigator
 * buttons and the list, and then checks the widgets, the table's state and the bytes on disk. Each
 * test starts with an empty table in its own folder, an active window and scripted message boxes
 * that record what was shown. A typical path is Insert, typing an address, then Post, which either
 * writes the record or shows one message and keeps the record open. The byte checks rest on the
 * fixed dBASE layout, so a change of the fields moves their offsets.
 */
#include "common/storedvalues.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/shell/ipaddressfield.h"
#include "monitor/shell/messageboxes.h"
#include "monitor/shell/serverpage.h"
#include "monitor/shell/switchbox.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/servertables.h"
#include "tests/support/testfolder.h"

#include <QClipboard>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <optional>

#include "monitor/settings/walksettings.h"

namespace {

// The colour the box is drawn with, taken beside its right border where no text is.
QColor baseOf(QLineEdit *edit)
{
    // The colour is read from a rendering of the widget, so it is what the user sees and not what
    // the palette claims. In a picture 100 pixels wide and 20 high, the pixel taken is at 96, 10.
    const QImage image = edit->grab().toImage();
    return image.pixelColor(image.width() - 4, image.height() / 2);
}

// The background of a credential box that is disabled; an enabled one is white.
const QColor silver(0xC0, 0xC0, 0xC0);

// Types text as key presses, accented letters included.
void type(QWidget *widget, const QString &text)
{
    // Each character goes as the text of an event with an unknown key code, so no key has to exist
    // for it. The events are sent straight to the widget, which therefore needs no focus. A
    // character is one UTF-16 unit here.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The records as shapelib's dbfdump lists them, as many as the header counts: the address,
// and " (DELETED)" after a deleted one; nullopt when it did not run.
std::optional<QStringList> readByDbfdump(const QString &path)
{
    QProcess reader;
    reader.start(QStringLiteral("dbfdump"), {path});
    // waitForFinished is also false when the program cannot be started. An empty optional never
    // equals a list, so a failed reader cannot pass for an empty table in a comparison.
    if (!reader.waitForFinished(30000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
        return std::nullopt;
    QStringList records = QString::fromLatin1(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (!records.isEmpty())
        records.removeFirst();   // the field names
    // The first 41 characters take in the 40-character address column, and trimming removes its
    // padding. The mark of a deleted record stands at the end of the line, beyond that cut, so it
    // is looked for separately and put back.
    for (QString &record : records)
        record = record.left(41).trimmed() + (record.endsWith(QLatin1String("(DELETED)")) ? " (DELETED)" : "");
    return records;
}

}   // namespace

class TestServerPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newRecordShowsItsDefaults();
    void saveChecks_data();
    void saveChecks();
    void ftpSwitchFillsAndClearsCredentials();
    void popSwitchOffSavesBlankCredentials();
    void pingSwitchHidesServicesAndKeepsLetters();
    void otherLettersShowGreyed();
    void ruleWhileBrowsingOnlyShows();
    void typingIntoEmptyTableKeepsFirstKey();
    void pingOffHidesServicesWhenShown();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void anotherReaderSeesEverySaveAtOnce();
    void ctrlDeleteInListAsks();
    void listClickSavesChangedRecord();
    void closedTableShowsErrorOnFirstShow();
    void ipv6AddressChecks_data();
    void ipv6AddressChecks();
    void addressBeyondTheFieldIsSaid_data();
    void addressBeyondTheFieldIsSaid();

private:
    // A failed QVERIFY in this helper returns only from the helper. The calling test is marked as
    // failed but runs on.
    void fillAndSave(const QString &ip);
    QByteArray fileBytes() const;

    // The order of these members matters: they are destroyed from the last to the first, so the
    // page goes before the table it refers to, and the table before the folder with its file.
    std::unique_ptr<TestFolder> m_dir;
    std::unique_ptr<ServerTable> m_table;
    std::unique_ptr<ServerPage> m_page;
    ScriptedBoxes m_boxes;
};

void TestServerPage::init()
{
    m_dir = std::make_unique<TestFolder>();
    m_boxes = ScriptedBoxes();
    // The boxes are installed before the table and the page exist, so a message from opening
    // either is recorded instead of waiting for a user.
    MessageBoxes::install(&m_boxes);
    m_table = std::make_unique<ServerTable>(CheckTable::layout());
    openServerTable(*m_table, m_dir->path());
    m_page = std::make_unique<ServerPage>(*m_table);
    m_page->show();
    QApplication::setActiveWindow(m_page.get());
    // Several tests compare QApplication::focusWidget(), which needs an active window, so the
    // set-up waits for activation before going on.
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    // The tests call FormShow themselves, after show(); a test that builds another page has to do
    // the same.
    m_page->FormShow();
}

void TestServerPage::cleanup()
{
    // The page holds a reference to the table, so it has to go first. The folder stays until the
    // next init replaces it, by which time the table is closed.
    m_page.reset();
    if (m_table && m_table->isOpen())
        m_table->close();
    m_table.reset();
    MessageBoxes::install(nullptr);
}

QByteArray TestServerPage::fileBytes() const
{
    // Reads the file through a handle of its own while the table is open, so it sees what has been
    // written and not what the table still holds in memory.
    QFile file(m_table->filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Needs no credentials, because a new record has all four services off.
void TestServerPage::fillAndSave(const QString &ip)
{
    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Insert));
    type(m_page->addressEdit, ip);
    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Post));
}

void TestServerPage::newRecordShowsItsDefaults()
{
    // Taken before Insert and compared again below: a new record must not reach the file until it
    // is posted.
    const QByteArray before = fileBytes();
    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Insert));

    QCOMPARE(m_page->enabledSwitch->checkState(), Qt::Checked);
    for (SwitchBox *box :
         {m_page->switchOf("HTTP"), m_page->switchOf("FTP"), m_page->switchOf("SMTP"), m_page->switchOf("POP")}) {
        QVERIFY(box->isVisible());
        QCOMPARE(box->checkState(), Qt::Unchecked);
    }
    for (QLineEdit *edit :
         {m_page->editOf("FTPNAME"), m_page->editOf("FTPPASS"), m_page->editOf("POPNAME"), m_page->editOf("POPPASS")}) {
        QVERIFY(!edit->isEnabled());
        // The colour is checked besides the state, since a box could be disabled and still be
        // painted white.
        QCOMPARE(baseOf(edit), silver);
    }
    QCOMPARE(QApplication::focusWidget(), m_page->addressEdit);
    QCOMPARE(fileBytes(), before);
    // Post is available at once on a new record, before anything is typed.
    QVERIFY(m_page->navigatorButton(ServerPage::NavigateButton::Post)->isEnabled());

    type(m_page->addressEdit, QStringLiteral("10.0.0.7"));
    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Post));
    // The header takes 353 bytes: 32 fixed, 32 for each of the ten fields and 1 that ends the
    // list. A record takes 126: the deletion flag, 40 for the address, 3 switches, 40 for the FTP
    // credentials, 2 switches and 40 for the POP credentials.
    const QByteArray record = fileBytes().mid(353, 126);
    // The leading blank is the flag of a live record. The address has 8 characters, so 32 blanks
    // fill its field, and YNN says that only STAV is on.
    QCOMPARE(record,
             QByteArray(" 10.0.0.7") + QByteArray(32, ' ') + "YNN" + QByteArray(40, ' ') + "NN" + QByteArray(40, ' '));
    QVERIFY(!m_page->navigatorButton(ServerPage::NavigateButton::Post)->isEnabled());
}

// Each refused row leaves out something needed, and focus names the box the cursor must land in.
// Three blanks count as an address here, only an empty box is refused. In "address first" the
// address and all credentials are missing, yet only the address is reported, which fixes the order
// of the checks.
void TestServerPage::saveChecks_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("ftp");
    QTest::addColumn<QString>("ftpName");
    QTest::addColumn<QString>("ftpPass");
    QTest::addColumn<bool>("pop");
    QTest::addColumn<QString>("popName");
    QTest::addColumn<QString>("popPass");
    QTest::addColumn<QString>("message");   // empty: saved
    QTest::addColumn<QString>("focus");

    QTest::newRow("no address") << "" << false << ""
                                << "" << false << ""
                                << ""
                                << "IP adresa je povinná položka !!!"
                                << "IP";
    QTest::newRow("blank address passes") << "   " << false << ""
                                          << "" << false << ""
                                          << ""
                                          << ""
                                          << "";
    QTest::newRow("ftp without name") << "h" << true << ""
                                      << "p" << false << ""
                                      << ""
                                      << "Prihlasovacie meno FTP je povinná položka !!!"
                                      << "FTPNAME";
    QTest::newRow("ftp without password") << "h" << true << "u"
                                          << "" << false << ""
                                          << ""
                                          << "Prihlasovacie heslo FTP je povinná položka !!!"
                                          << "FTPPASS";
    QTest::newRow("pop without account") << "h" << false << ""
                                         << "" << true << ""
                                         << "x"
                                         << "Názov konta POP3 je povinná položka !!!"
                                         << "POPNAME";
    QTest::newRow("pop without password") << "h" << false << ""
                                          << "" << true << "a"
                                          << ""
                                          << "Heslo POP3 je povinná položka !!!"
                                          << "POPPASS";
    QTest::newRow("address first") << "" << true << ""
                                   << "" << true << ""
                                   << ""
                                   << "IP adresa je povinná položka !!!"
                                   << "IP";
    QTest::newRow("all filled") << "mail.example" << true << "u"
                                << "p" << true << "a"
                                << "b"
                                << ""
                                << "";
}

void TestServerPage::saveChecks()
{
    QFETCH(QString, ip);
    QFETCH(bool, ftp);
    QFETCH(QString, ftpName);
    QFETCH(QString, ftpPass);
    QFETCH(bool, pop);
    QFETCH(QString, popName);
    QFETCH(QString, popPass);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Insert));
    type(m_page->addressEdit, ip);
    // The switches are clicked before the credentials are typed, because the credential boxes are
    // disabled until their service is on.
    if (ftp)
        m_page->switchOf("FTP")->click();
    if (pop)
        m_page->switchOf("POP")->click();
    // Type over what the FTP rule filled in.
    for (auto [edit, text] : {std::pair{m_page->editOf("FTPNAME"), ftpName},
                              {m_page->editOf("FTPPASS"), ftpPass},
                              {m_page->editOf("POPNAME"), popName},
                              {m_page->editOf("POPPASS"), popPass}}) {
        // The boxes of a service that is off take no input, so they are left alone.
        if (!edit->isEnabled())
            continue;
        // Typing an empty text changes nothing, so without this clearing the row "ftp without
        // name" would keep the filled-in "anonymous" and be saved.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        type(edit, text);
    }
    // Taken after the typing and just before Post, so a difference later could come only from the
    // save.
    const QByteArray before = fileBytes();
    const bool saved = m_page->pressNavigator(ServerPage::NavigateButton::Post);

    QCOMPARE(saved, message.isEmpty());
    if (saved) {
        QCOMPARE(m_table->state(), ServerTable::State::Browse);
        QCOMPARE(m_table->liveCount(), 1);
        QVERIFY(m_boxes.shown.isEmpty());
        return;
    }
    // The list must hold exactly this one message, so a second complaint about the same record
    // would fail the test.
    QCOMPARE(m_boxes.shown, QStringList{message});
    QCOMPARE(QApplication::focusWidget(), m_page->editOf(focus));
    // The refused record stays open as a new one with its text kept, so the user can correct it
    // and press Post again.
    QCOMPARE(m_table->state(), ServerTable::State::Insert);
    QCOMPARE(m_page->addressEdit->text(), ip);
    QCOMPARE(fileBytes(), before);
}

void TestServerPage::ftpSwitchFillsAndClearsCredentials()
{
    fillAndSave(QStringLiteral("ftp.example"));
    m_page->switchOf("FTP")->click();
    QCOMPARE(m_page->editOf("FTPNAME")->text(), QStringLiteral("anonymous"));
    QCOMPARE(m_page->editOf("FTPPASS")->text(), anonymousLoginPassword());
    // Without this, the comparison above would also pass if the password and the box were both
    // empty.
    QVERIFY(!anonymousLoginPassword().isEmpty());
    for (QLineEdit *edit : {m_page->editOf("FTPNAME"), m_page->editOf("FTPPASS")}) {
        QVERIFY(edit->isEnabled());
        QCOMPARE(baseOf(edit), QColor(Qt::white));
    }
    // The click alone took the saved record from browsing to editing, with no Edit button pressed.
    QCOMPARE(m_table->state(), ServerTable::State::Edit);

    // Switching off clears the boxes as well as disabling them, so the filled-in login cannot be
    // saved with a service that is off.
    m_page->switchOf("FTP")->click();
    for (QLineEdit *edit : {m_page->editOf("FTPNAME"), m_page->editOf("FTPPASS")}) {
        QVERIFY(edit->text().isEmpty());
        QVERIFY(!edit->isEnabled());
        QCOMPARE(baseOf(edit), silver);
    }
}

void TestServerPage::popSwitchOffSavesBlankCredentials()
{
    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Insert));
    type(m_page->addressEdit, QStringLiteral("pop.example"));
    m_page->switchOf("POP")->click();
    type(m_page->editOf("POPNAME"), QStringLiteral("účet"));
    type(m_page->editOf("POPPASS"), QStringLiteral("tajné"));
    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Post));
    // The number stays good for the rest of the test, since the second Post rewrites the same
    // record.
    const int recNo = m_table->currentRecord();
    // An accented name has to survive the way into the file's encoding and back.
    QCOMPARE(m_table->storedValue(recNo, QStringLiteral("POPNAME")), QStringLiteral("účet"));

    m_page->switchOf("POP")->click();
    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Post));
    QCOMPARE(m_table->storedValue(recNo, QStringLiteral("POP")), QStringLiteral("N"));
    QCOMPARE(m_table->storedValue(recNo, QStringLiteral("POPNAME")), QString());
    QCOMPARE(m_table->storedValue(recNo, QStringLiteral("POPPASS")), QString());
    // Both POP fields start 86 bytes into the record: 1 for the flag, 40 for the address, 3
    // switches, 40 for the FTP credentials and 2 switches. Checking the bytes shows that the old
    // password is gone from the file too, not only from what the table returns.
    QCOMPARE(fileBytes().mid(353 + 86, 40), QByteArray(40, ' '));
}

void TestServerPage::pingSwitchHidesServicesAndKeepsLetters()
{
    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Insert));
    type(m_page->addressEdit, QStringLiteral("web.example"));
    m_page->switchOf("HTTP")->click();   // HTTP on
    // Switching STAV off only hides the service switches. HTTP, set just before, must keep its
    // "Y", so the choice is still there when the server is enabled again.
    m_page->enabledSwitch->click();   // PING off
    for (SwitchBox *box :
         {m_page->switchOf("HTTP"), m_page->switchOf("FTP"), m_page->switchOf("SMTP"), m_page->switchOf("POP")})
        QVERIFY(!box->isVisible());
    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Post));
    const int recNo = m_table->currentRecord();
    QCOMPARE(m_table->storedValue(recNo, QStringLiteral("STAV")), QStringLiteral("N"));
    QCOMPARE(m_table->storedValue(recNo, QStringLiteral("HTTP")), QStringLiteral("Y"));
}

void TestServerPage::otherLettersShowGreyed()
{
    fillAndSave(QStringLiteral("a"));
    // The values are set in the table directly, because the page's own switches have no way to
    // store such letters.
    m_table->setValue(QStringLiteral("HTTP"), QStringLiteral("x"));
    m_table->setValue(QStringLiteral("SMTP"), QStringLiteral("y"));
    m_table->setValue(QStringLiteral("FTP"), QString());
    // Emitted by hand so that the page reads the record again. It must then show "x" and the empty
    // value as greyed, but the lower-case "y" as checked.
    emit m_table->currentChanged();
    QCOMPARE(m_page->switchOf("HTTP")->checkState(), Qt::PartiallyChecked);
    QCOMPARE(m_page->switchOf("FTP")->checkState(), Qt::PartiallyChecked);
    QCOMPARE(m_page->switchOf("SMTP")->checkState(), Qt::Checked);
    // Greyed counts as unchecked: no FTP credentials to fill or to check.
    QVERIFY(!m_page->editOf("FTPNAME")->isEnabled());
    QCOMPARE(baseOf(m_page->editOf("FTPNAME")), silver);
    // Post has to succeed with blank FTP credentials, which it would refuse if FTP counted as on.
    m_table->edit();
    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Post));
    // A click on a greyed box checks it and stores "Y".
    m_page->switchOf("HTTP")->click();
    QCOMPARE(m_table->value(QStringLiteral("HTTP")), QStringLiteral("Y"));
}

void TestServerPage::ruleWhileBrowsingOnlyShows()
{
    // A record with FTP on and no credentials, after one with FTP off.
    fillAndSave(QStringLiteral("plain"));
    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Insert));
    type(m_page->addressEdit, QStringLiteral("ftp.example"));
    // Set in the table and not by the switch, because a click would fill in the anonymous login
    // and the record would no longer lack its credentials.
    m_table->setValue(QStringLiteral("FTP"), QStringLiteral("Y"));
    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Post));
    const int ftpRecord = m_table->currentRecord();
    // Going back to the record with FTP off makes the next step a real change from off to on in
    // what the page shows.
    m_table->first();

    m_table->next();   // as the walk moves the cursor
    QCOMPARE(m_page->editOf("FTPNAME")->text(), QStringLiteral("anonymous"));
    // The page shows "anonymous" while the record stays blank. If the rule wrote here, merely
    // moving through the list would change records.
    QCOMPARE(m_table->value(QStringLiteral("FTPNAME")), QString());
    QCOMPARE(m_table->value(QStringLiteral("FTPPASS")), QString());
    QCOMPARE(m_table->state(), ServerTable::State::Browse);

    // Once the user edits the record, what the page shows is what is saved.
    type(m_page->addressEdit, QStringLiteral("x"));
    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Post));
    QCOMPARE(m_table->storedValue(ftpRecord, QStringLiteral("FTPNAME")), QStringLiteral("anonymous"));
    QCOMPARE(m_table->storedValue(ftpRecord, QStringLiteral("FTPPASS")), anonymousLoginPassword());
}

void TestServerPage::typingIntoEmptyTableKeepsFirstKey()
{
    type(m_page->addressEdit, QStringLiteral("10.0.0.1"));
    QCOMPARE(m_table->state(), ServerTable::State::Insert);
    QCOMPARE(m_page->addressEdit->text(), QStringLiteral("10.0.0.1"));
    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Post));
    QCOMPARE(m_table->storedValue(m_table->currentRecord(), QStringLiteral("IP")), QStringLiteral("10.0.0.1"));
}

void TestServerPage::pingOffHidesServicesWhenShown()
{
    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Insert));
    type(m_page->addressEdit, QStringLiteral("quiet"));
    m_page->enabledSwitch->click();
    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Post));

    // A new page starts with the box unchecked, so showing "N" changes no state.
    m_page = std::make_unique<ServerPage>(*m_table);
    m_page->show();
    // If the services were hidden only on a change of the switch, they would be visible here, so
    // the page has to apply the rule when it shows a record too.
    m_page->FormShow();
    QCOMPARE(m_page->enabledSwitch->checkState(), Qt::Unchecked);
    for (SwitchBox *box :
         {m_page->switchOf("HTTP"), m_page->switchOf("FTP"), m_page->switchOf("SMTP"), m_page->switchOf("POP")})
        QVERIFY(!box->isVisible());
}

void TestServerPage::deleteAsksFirst_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("OK") << true;
    QTest::newRow("Storno") << false;
}

void TestServerPage::deleteAsksFirst()
{
    QFETCH(bool, answer);
    fillAndSave(QStringLiteral("first"));
    fillAndSave(QStringLiteral("second"));
    // Deleting only flags a record, so the file must keep its length whatever the answer is.
    const qint64 size = fileBytes().size();
    m_boxes.answer = answer;
    m_page->navigatorButton(ServerPage::NavigateButton::Delete)->click();

    QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("Potvrdenie|Má sa vymazať záznam?")});
    const QByteArray bytes = fileBytes();
    QCOMPARE(bytes.size(), size);
    // The offset 353 + 126 = 479 is the first byte of the second record, its deletion flag: an
    // asterisk when deleted, a blank when live.
    QCOMPARE(bytes.at(353 + 126), answer ? '*' : ' ');
    QCOMPARE(m_table->liveCount(), answer ? 1 : 2);
    QCOMPARE(m_page->serverGrid->model()->rowCount(), answer ? 1 : 2);
    // After the deletion the page moves to the record that is left; after a refusal it stays on
    // the one it had.
    QCOMPARE(m_page->addressEdit->text(), answer ? QStringLiteral("first") : QStringLiteral("second"));
}

// While the page is open, a reader of the file (another dBase tool, the export) sees each saved
// server at once; a deleted one is only flagged and stays counted in the header.
void TestServerPage::anotherReaderSeesEverySaveAtOnce()
{
    // Only a missing tool skips the test. One that is installed but fails gives no list and makes
    // the comparisons fail.
    if (QStandardPaths::findExecutable(QStringLiteral("dbfdump")).isEmpty())
        QSKIP("shapelib's dbfdump is missing (scripts/install-deps.sh installs shapelib)");

    fillAndSave(QStringLiteral("10.0.0.1"));
    fillAndSave(QStringLiteral("10.0.0.2"));
    QCOMPARE(readByDbfdump(m_table->filePath()), QStringList({"10.0.0.1", "10.0.0.2"}));

    m_boxes.answer = true;
    m_page->navigatorButton(ServerPage::NavigateButton::Delete)->click();
    fillAndSave(QStringLiteral("10.0.0.3"));
    // The third server is added at the end and does not reuse the place of the deleted one.
    QCOMPARE(readByDbfdump(m_table->filePath()), QStringList({"10.0.0.1", "10.0.0.2 (DELETED)", "10.0.0.3"}));
    // The table was open throughout, so the reader saw the records without a close to write them
    // out.
    QVERIFY(m_table->isOpen());
}

void TestServerPage::ctrlDeleteInListAsks()
{
    fillAndSave(QStringLiteral("only"));
    m_page->serverGrid->setFocus();
    QTest::keyClick(m_page->serverGrid, Qt::Key_Delete, Qt::ControlModifier);
    // No answer is set in this test, so the deletion relies on a fresh ScriptedBoxes agreeing to
    // the question.
    QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("Potvrdenie|Má sa vymazať záznam?")});
    QCOMPARE(m_table->liveCount(), 0);
    // Insert in the list adds nothing.
    QTest::keyClick(m_page->serverGrid, Qt::Key_Insert);
    QCOMPARE(m_table->state(), ServerTable::State::Browse);
}

void TestServerPage::listClickSavesChangedRecord()
{
    fillAndSave(QStringLiteral("one"));
    fillAndSave(QStringLiteral("two"));
    type(m_page->addressEdit, QStringLiteral("x"));
    QCOMPARE(m_table->state(), ServerTable::State::Edit);
    // Moving to another row while a record is being edited saves that record first, without
    // asking.
    m_page->serverGrid->selectRow(0);
    QCOMPARE(m_table->state(), ServerTable::State::Browse);
    QCOMPARE(m_page->addressEdit->text(), QStringLiteral("one"));
    // The "x" was added at the end of "two". recordAt turns the row of the list into a record
    // number, which storedValue expects.
    QCOMPARE(m_table->storedValue(m_table->recordAt(1), QStringLiteral("IP")), QStringLiteral("twox"));
    QVERIFY(m_boxes.shown.isEmpty());
}

void TestServerPage::closedTableShowsErrorOnFirstShow()
{
    // The page from init is kept and only its table is closed, so FormShow meets a closed table.
    m_table->close();
    m_page->FormShow();
    QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("error: Cannot perform this operation on a closed dataset")});
    QVERIFY(!m_page->navigatorButton(ServerPage::NavigateButton::Insert)->isEnabled());

    // The record boxes take no keys while there is no table: no error box per keystroke.
    m_boxes.shown.clear();
    for (QWidget *box :
         std::initializer_list<QWidget *>{m_page->addressEdit, m_page->enabledSwitch, m_page->editOf("FTPNAME")})
        QVERIFY(!box->isEnabled());
    // A disabled widget ignores the keys, so neither text nor another error box may appear.
    QTest::keyClicks(m_page->addressEdit, QStringLiteral("10.0.0.7"));
    QVERIFY(m_boxes.shown.isEmpty());
    QCOMPARE(m_page->addressEdit->text(), QString());

    // Opening the table is enough to enable the boxes again; FormShow is not called a second time.
    m_table->open();
    QVERIFY(m_page->addressEdit->isEnabled());
}

// An address the walk could not use is refused with a word on what to change, by the rule the
// import of a list keeps too.
void TestServerPage::ipv6AddressChecks_data()
{
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("message");   // empty: saved

    // With IPv6 off, such an address is neither an IPv4 address nor a host name, and the message
    // names both.
    QTest::newRow("off: an IPv6 address")
        << false << "fe80::1" << QStringLiteral("IP: „fe80::1“ nie je adresa IPv4 ani názov počítača");
    QTest::newRow("off: a blank inside") << false << "server 1"
                                         << QStringLiteral("IP: „server 1“ nie je adresa IPv4 ani názov počítača");
    QTest::newRow("off: a name") << false << "mail.example"
                                 << "";
    QTest::newRow("on: link-local without a zone") << true << "fe80::1"
                                                   << "IP: Adresa 'fe80::1' je lokálna pre linku: napíšte za ňu aj "
                                                      "rozhranie, cez ktoré sa k nej ide (napr. fe80::1%eth0).";
    QTest::newRow("on: unknown zone") << true << "fe80::1%nosuch0"
                                      << "IP: Adresa 'fe80::1%nosuch0' má zónu, ktorú tento počítač nepozná: za % musí "
                                         "byť meno jeho sieťového rozhrania "
                                         "(napr. fe80::1%eth0).";
    // The zone "lo" is the loopback interface of Linux, so the row does not depend on the
    // machine's network cards. A link-local address needs such a zone, while the global ones below
    // pass with or without it.
    QTest::newRow("on: link-local with its zone") << true << "fe80::1%lo"
                                                  << "";
    QTest::newRow("on: global") << true << "2001:db8::1"
                                << "";
    QTest::newRow("on: global with an interface's name") << true << "2001:db8::1%lo"
                                                         << "";
    QTest::newRow("on: names as ever") << true << "mail.example"
                                       << "";
}

void TestServerPage::ipv6AddressChecks()
{
    QFETCH(bool, ipv6);
    QFETCH(QString, ip);
    QFETCH(QString, message);
    // Written for both values, so a row does not depend on the setting left by the one before. The
    // page was built earlier, in init, so it has to notice a setting changed afterwards.
    writeIpv6Setting(ipv6);

    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Insert));
    type(m_page->addressEdit, ip);
    const QByteArray before = fileBytes();
    const bool saved = m_page->pressNavigator(ServerPage::NavigateButton::Post);
    QCOMPARE(saved, message.isEmpty());
    QCOMPARE(m_boxes.shown, message.isEmpty() ? QStringList() : QStringList{message});
    if (saved) {
        // The 1 skips the deletion flag. For "fe80::1%lo" the field holds its 10 characters and 30
        // blanks, so the zone is stored with the address.
        QCOMPARE(fileBytes().mid(353 + 1, 40), ip.toLatin1().leftJustified(40, ' '));
        return;
    }
    // The refusal puts the user back in the address box, with the new record still open and
    // nothing written.
    QCOMPARE(QApplication::focusWidget(), m_page->addressEdit);
    QCOMPARE(m_table->state(), ServerTable::State::Insert);
    QCOMPARE(fileBytes(), before);
}

// The field holds 40 characters. What goes beyond is cut as ever; with IPv6 on, the page says so.
void TestServerPage::addressBeyondTheFieldIsSaid_data()
{
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QStringList>("shown");

    // The expected text comes from the field's own function, so a new wording needs no change in
    // the rows.
    const QStringList said{IpAddressField::tooLongMessage()};
    QTest::newRow("off, typed") << false << false << QStringList();
    QTest::newRow("off, pasted") << false << true << QStringList();
    QTest::newRow("on, typed") << true << false << said;   // five keys beyond the end
    QTest::newRow("on, pasted") << true << true << said;
}

void TestServerPage::addressBeyondTheFieldIsSaid()
{
    QFETCH(bool, ipv6);
    QFETCH(bool, paste);
    QFETCH(QStringList, shown);
    writeIpv6Setting(ipv6);

    // This has 45 characters: six groups with their colons make 30 and the IPv4 part 15. Cut to 40
    // it ends in "192.168.10", so the end of the address is lost.
    const QString longForm = QStringLiteral("0000:0000:0000:0000:0000:ffff:192.168.100.200");
    QVERIFY(m_page->pressNavigator(ServerPage::NavigateButton::Insert));
    // A paste brings the whole text in one step and typing brings it key by key, so the cut has to
    // work on both ways in.
    if (paste) {
        QApplication::clipboard()->setText(longForm);
        m_page->addressEdit->paste();
    } else {
        type(m_page->addressEdit, longForm);
    }
    QCOMPARE(m_page->addressEdit->text(), longForm.left(40));
    QCOMPARE(m_boxes.shown, shown);   // once, however many keys went beyond
    // The rows compare the message with itself, so its content is checked here: it must name the
    // limit of 40.
    QVERIFY(IpAddressField::tooLongMessage().contains(QStringLiteral("najviac 40 znakov")));
}

// QTEST_MAIN also runs each test function once per row of its _data function, with init and
// cleanup around every run.
QTEST_MAIN(TestServerPage)
#include "tst_serverpage.moc"
