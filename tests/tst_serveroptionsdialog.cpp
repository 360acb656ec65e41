/*
 * Checks the dialog that edits a server's TLS options from three sides: fetching a certificate
 * from a peer run by a Python script, writing the chosen option into a server table, and judging a
 * stored mode code or a typed fingerprint. The certificates are made once for the whole run, while
 * each data row gets a fresh folder and fresh scripted message boxes, which answer for the user
 * and keep the texts shown. The tests drive widgets found by object name, such as HTTPTls or
 * SMTPPin, so renaming a widget breaks them. The Slovak texts are compared literally.
 */
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/shell/messageboxes.h"
#include "monitor/shell/serveroptionsdialog.h"
#include "monitor/walk/networkcheckrunner.h"
#include "tests/servicepeers.h"
#include "tests/support/filebytes.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/serverrecords.h"
#include "tests/support/servertables.h"
#include "tests/support/testfolder.h"

#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QSslCertificate>
#include <QTemporaryDir>

// The entry's TLS dialog: what it asks a real server for, what it saves into the table.
namespace {

// The macro must expand to a string literal, because it is joined to the file name at compile
// time.
const QString PeersScript = QStringLiteral(SENTINEX_TEST_SOURCE_DIR "/tls_peers.py");

QString shownPin(const QSslCertificate &certificate)
{
    // toHex(':') puts a colon between bytes, so the 32 bytes of SHA-256 become 95 characters: 64
    // digits and 31 colons. The table keeps the same digits without the colons.
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

}   // namespace

class TestServerOptionsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fetchShowsTheCertificateFirst_data();
    void fetchShowsTheCertificateFirst();
    void tableGetsFieldsOnlyForAnOption_data();
    void tableGetsFieldsOnlyForAnOption();
    void badPinIsRefused();
    void storedTlsCodeIsShownAsItIs_data();
    void storedTlsCodeIsShownAsItIs();

private:
    std::unique_ptr<ServerTable> openTable(const QStringList &servers);

    // Filled once by initTestCase and shared by the rows, unlike m_dir, which is replaced for each
    // of them.
    QTemporaryDir m_certificates;
    std::unique_ptr<TestFolder> m_dir;
    ScriptedBoxes m_boxes;
};

void TestServerOptionsDialog::initTestCase()
{
    QVERIFY(m_certificates.isValid());
    QProcess maker;
    maker.start(QStringLiteral("/usr/bin/python3"), {PeersScript, QStringLiteral("certs"), m_certificates.path()});
    // A python3 that cannot be started or runs past 60 seconds is a failure. A script that ran and
    // returned non-zero only skips, and a skip in initTestCase skips all the tests of the class.
    QVERIFY(maker.waitForFinished(60000));
    if (maker.exitCode() != 0)
        QSKIP("python3-cryptography does not run here (scripts/install-deps.sh installs it)");
}

void TestServerOptionsDialog::init()
{
    m_dir = std::make_unique<TestFolder>();
    // Drops the texts and the answer left by the row before, so a count of one box in a test means
    // one box of that row.
    m_boxes = ScriptedBoxes();
    MessageBoxes::install(&m_boxes);
}

void TestServerOptionsDialog::cleanup()
{
    MessageBoxes::install(nullptr);
    // The tables are locals of the test functions and are destroyed before cleanup runs, so none
    // is still open when the folder goes.
    m_dir.reset();
}

// Adds one posted record per address, with FTP and POP off and their credentials unset. The cursor
// stays where the last post leaves it, so a test that edits a certain record has to move there
// first.
std::unique_ptr<ServerTable> TestServerOptionsDialog::openTable(const QStringList &servers)
{
    auto table = std::make_unique<ServerTable>(CheckTable::layout());
    openServerTable(*table, m_dir->path());
    for (const QString &ip : servers) {
        table->insert();
        table->setValue("IP", ip);
        for (const char *f : {"STAV", "HTTP", "SMTP"})
            table->setValue(f, "Y");
        for (const char *f : {"FTP", "POP"})
            table->setValue(f, "N");
        table->post();
    }
    return table;
}

// A yes does not have to give a pin, hence two columns: in the smtp row the server sends no
// certificate, so there is nothing to take. The expired row is pinned although its text warns that
// the check will refuse the server anyway. The column said holds a fragment of the box's text, and
// its prefix "error" marks the row without a certificate.
void TestServerOptionsDialog::fetchShowsTheCertificateFirst_data()
{
    QTest::addColumn<QString>("service");   // the row asked
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("mode");   // the row's mode, as stored
    QTest::addColumn<bool>("yes");   // the user's answer
    QTest::addColumn<QString>("said");   // in the box shown
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<QString>("cert");   // the server's certificate (tls_peers.py)

    const QString passes = QStringLiteral(
        "Certifikát nie je overený: podpísaný sám sebou. Ak mu budete dôverovať, kontrola ho prijme.");
    QTest::newRow("https self-signed, trusted") << "HTTP"
                                                << "https"
                                                << "I" << true << passes << true << "self";
    QTest::newRow("https self-signed, not trusted") << "HTTP"
                                                    << "https"
                                                    << "I" << false << passes << false << "self";
    // Its issuer is unknown here as well, but a pin does not excuse the date.
    QTest::newRow("https expired, trusted")
        << "HTTP"
        << "https"
        << "I" << true
        << QStringLiteral("Certifikát nie je overený: vypršala platnosť. Ani s odtlačkom ho kontrola neprijme.") << true
        << "expired";
    QTest::newRow("smtps self-signed, trusted") << "SMTP"
                                                << "smtps"
                                                << "I" << true << "Vydaný pre: localhost" << true << "self";
    QTest::newRow("smtp without starttls")
        << "SMTP"
        << "smtp"
        << "R" << true << "error: Server 127.0.0.1 neposlal certifikát" << false << "self";
}

// "Načítať" runs the check without the pin; the certificate the server presented is shown and
// its fingerprint taken only on the user's yes.
void TestServerOptionsDialog::fetchShowsTheCertificateFirst()
{
    QFETCH(QString, service);
    QFETCH(QString, peer);
    QFETCH(QString, mode);
    QFETCH(bool, yes);
    QFETCH(QString, said);
    QFETCH(bool, pinned);
    QFETCH(QString, cert);
    // Declared before the runner and the dialog, so it is destroyed after them and the peer
    // outlives whatever may still ask it.
    PythonServer server;
    if (!server.start(QStringLiteral("exec(open('%1').read())").arg(PeersScript), {peer, m_certificates.path(), cert}))
        QSKIP("the TLS peers do not run here");
    NetworkCheckRunner runner;
    // The port is known only from the started server, so this has to follow start. The smtps and
    // smtp rows both redirect SMTP, the https rows HTTP.
    runner.setPort(service == "SMTP" ? "SMTP" : "HTTP", server.port());
    m_boxes.answer = yes;

    ServerRecord entry = recordOf({"127.0.0.1", "Y", "Y", "N", "", "", "Y", "N", "", ""});
    ServerOptionsDialog dialog(entry, runner);
    auto *modes = dialog.findChild<QComboBox *>(service + "Tls");
    QVERIFY(modes);
    // findData looks for the stored code, not for the visible text. A code the list lacks gives
    // -1, which would leave the box with nothing selected.
    modes->setCurrentIndex(modes->findData(mode));
    auto *fetch = dialog.findChild<QPushButton *>(service + "Fetch");
    QVERIFY(fetch->isEnabled());
    fetch->click();
    // The server's answer comes through the event loop, which has not run since the click. The
    // wait on the next line is what lets the check go on.
    QVERIFY(!fetch->isEnabled());   // one question at a time
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.shown.size(), 1, 30000);
    QVERIFY2(m_boxes.shown.first().contains(said), qPrintable(m_boxes.shown.first()));
    // The expected fingerprint comes from the file the script wrote, not from anything the dialog
    // reports. Despite the variable's name, it is the expired certificate in the row that asks for
    // that one.
    const QSslCertificate self = QSslCertificate::fromPath(m_certificates.filePath(cert + ".pem")).first();
    if (!said.startsWith("error")) {
        QVERIFY2(m_boxes.shown.first().contains(shownPin(self)), qPrintable(m_boxes.shown.first()));
        QVERIFY2(!m_boxes.shown.first().contains("nie je odpoved"), qPrintable(m_boxes.shown.first()));   // it answered
    }
    auto *pin = dialog.findChild<QLineEdit *>(service + "Pin");
    QCOMPARE(pin->text(), pinned ? shownPin(self) : QString());
    QTRY_VERIFY(fetch->isEnabled());
    const ServerRecord chosen = dialog.entry();
    // What the dialog shows as AB:CD... is stored as ABCD..., 64 digits without separators.
    const QString stored = pinned ? QString::fromLatin1(self.digest(QCryptographicHash::Sha256).toHex().toUpper())
                                  : QString();
    QCOMPARE(service == "SMTP" ? chosen.value("SMTPCERT") : chosen.value("HTTPCERT"), stored);
}

void TestServerOptionsDialog::tableGetsFieldsOnlyForAnOption_data()
{
    QTest::addColumn<QString>("mode");   // HTTP's, chosen in the dialog
    QTest::addColumn<bool>("accept");
    QTest::newRow("nothing chosen") << "" << true;
    QTest::newRow("https, cancelled") << "I" << false;
    QTest::newRow("https") << "I" << true;
}

// The dialog of the menu for the current record: the table keeps its first layout, byte for
// byte, until an option is saved; then the copy is named and the option is in that record only.
void TestServerOptionsDialog::tableGetsFieldsOnlyForAnOption()
{
    QFETCH(QString, mode);
    QFETCH(bool, accept);
    // The middle one of three records is edited, so an option that leaked into a neighbour on
    // either side would be seen.
    auto table = openTable({"10.0.0.1", "10.0.0.2", "10.0.0.3"});
    table->moveToRecord(1);
    const QByteArray before = fileBytes(table->filePath());
    NetworkCheckRunner runner;
    // editCurrent does not return until its modal dialog is closed, so the user's part is queued
    // beforehand and runs inside the dialog's own event loop. Placed after the call, it would
    // never be reached.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<ServerOptionsDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto *modes = dialog->findChild<QComboBox *>("HTTPTls");
        modes->setCurrentIndex(modes->findData(mode));
        accept ? dialog->accept() : dialog->reject();
    });
    ServerOptionsDialog::editCurrent(nullptr, *table, runner);

    const QString copy = m_dir->filePath("tabip-pred-volbami.dbf");
    if (mode.isEmpty() || !accept) {
        QCOMPARE(m_boxes.shown, QStringList());
        QVERIFY(!table->hasOptionFields());
        QVERIFY(!QFile::exists(copy));
        table->close();
        // The first 32 bytes are the fixed part of a dBASE header, which holds the date of the
        // last update. They are left out, so what must match is the field descriptions and the
        // records.
        QCOMPARE(fileBytes(table->filePath()).mid(32), before.mid(32));
        return;
    }
    QCOMPARE(m_boxes.shown,
             QStringList("Tabuľka serverov dostala polia pre voľby serverov; jej pôvodná podoba je v súbore " + copy));
    // Here the header counts too: the copy has to be the whole file as it was before the dialog
    // opened.
    QCOMPARE(fileBytes(copy), before);
    QCOMPARE(table->storedRecord(1).value("HTTPTLS"), QStringLiteral("I"));
    QVERIFY(!hasOptions(table->storedRecord(0)));
    QVERIFY(!hasOptions(table->storedRecord(2)));
    // Adding the fields changes the table's layout, and the cursor must still be on the record the
    // user had.
    QCOMPARE(table->currentRecord(), 1);
}

void TestServerOptionsDialog::badPinIsRefused()
{
    NetworkCheckRunner runner;
    ServerRecord entry = recordOf({"10.0.0.1", "Y", "Y", "N", "", "", "N", "N", "", ""});
    ServerOptionsDialog dialog(entry, runner);
    auto *modes = dialog.findChild<QComboBox *>("HTTPTls");
    modes->setCurrentIndex(modes->findData("I"));
    dialog.findChild<QLineEdit *>("HTTPPin")->setText("AB:CD");
    dialog.accept();
    // A QDialog starts with result 0, which is Rejected, so this shows that accept() did not go
    // through. The box checked next tells why: AB:CD has 4 digits, not 64.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(m_boxes.shown, QStringList("error: HTTP: odtlačok SHA-256 musí mať 64 šestnástkových číslic."));
    // A pin of a plain service is dropped, not refused.
    modes->setCurrentIndex(0);
    // The same dialog is accepted after the refusal, once the mode no longer uses a pin.
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.entry().value("HTTPCERT"), QString());
    // The server's own slow-answer limit; 0 is none of its own.
    QCOMPARE(dialog.entry().SLOWMS, QString());
    dialog.findChild<QSpinBox *>("SlowLimit")->setValue(250);
    // entry() follows the widgets even after the dialog was accepted, so the new limit is in it
    // without another OK.
    QCOMPARE(dialog.entry().SLOWMS, QStringLiteral("250"));
}

// The shown text serves twice, as the current text of the list and as the start of the refusal.
// The value "ri" begins with a known letter, so it fails only if the whole stored value is judged.
void TestServerOptionsDialog::storedTlsCodeIsShownAsItIs_data()
{
    QTest::addColumn<QString>("stored");   // SMTPTLS as another program wrote it
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("taken");   // OK takes it as it is
    QTest::newRow("R") << "R"
                       << "STARTTLS povinne" << true;
    QTest::newRow("r, as R") << "r"
                             << "STARTTLS povinne" << true;
    QTest::newRow("X") << "X" << QStringLiteral("SMTPTLS: neznáma hodnota „X“") << false;
    QTest::newRow("ri") << "ri" << QStringLiteral("SMTPTLS: neznáma hodnota „ri“") << false;
}

// A code in lower case is its mode; any other is shown as it is stored, never as plain, and
// OK refuses it until a mode of the list is chosen.
void TestServerOptionsDialog::storedTlsCodeIsShownAsItIs()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(bool, taken);
    NetworkCheckRunner runner;
    ServerRecord entry = recordOf({"10.0.0.1", "Y", "N", "N", "", "", "Y", "N", "", ""});
    entry.setValue("SMTPTLS", stored);
    ServerOptionsDialog dialog(entry, runner);
    auto *modes = dialog.findChild<QComboBox *>("SMTPTls");
    QCOMPARE(modes->currentText(), shown);
    // The pin can be edited only when the stored code was recognised as a mode.
    QCOMPARE(dialog.findChild<QLineEdit *>("SMTPPin")->isEnabled(), taken);
    dialog.accept();
    if (taken) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(m_boxes.shown, QStringList());
        // A lower-case "r" comes back as "R", so an accepted dialog also normalises the code.
        QCOMPARE(dialog.entry().value("SMTPTLS"), QStringLiteral("R"));
        return;
    }
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(m_boxes.shown, QStringList("error: " + shown + QStringLiteral("; vyberte režim zo zoznamu.")));
    // The refusal leaves the dialog usable: choosing a mode from the list is enough for the next
    // OK to pass.
    modes->setCurrentIndex(modes->findData("O"));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.entry().value("SMTPTLS"), QStringLiteral("O"));
}

// The generated main creates the QApplication the widgets need. The .moc include has to stay after
// the class, because a Q_OBJECT class declared in a .cpp file gets its meta-object code that way.
QTEST_MAIN(TestServerOptionsDialog)
#include "tst_serveroptionsdialog.moc"
