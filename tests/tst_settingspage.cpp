/*
 * Drives the two settings pages of the monitor without a user and checks what they leave on disk.
 * init() gives each test row a new folder and a message recorder. A test then typically writes a
 * settings file, loads a page from it, edits the widgets, saves, and compares the file, the
 * recorded messages and a freshly loaded page with what it expects. The later tests cover the
 * advanced page: fields checked before a save, and the layout, scrolling and tab order of the
 * shown window. A page reads nothing until LoadSettings() is called, so tests that skip it begin
 * with the widgets as constructed.
 */
#include "common/settingsstore.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/settings/walksettings.h"
#include "monitor/shell/advancedpage.h"
#include "monitor/shell/mailsettingsbox.h"
#include "monitor/shell/mainwindow.h"
#include "monitor/shell/messageboxes.h"
#include "monitor/shell/metricssettingsbox.h"
#include "monitor/shell/settingspage.h"
#include "monitor/shell/shownsettings.h"
#include "tests/support/filebytes.h"
#include "tests/support/testfolder.h"

#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Answers the page's dialogs in place of a user.
class ScriptedPage : public SettingsPage
{
public:
    // An answer left empty stands for a cancelled dialog, which is how the cancel rows use it.
    QString programAnswer;
    QString folderAnswer;
    QString recipientAnswer;
    // Both folder-taking dialogs append here in call order, so its length also tells how many
    // dialogs were opened.
    QStringList startFolders;

protected:
    QString askProgramFile(const QString &startFolder) override
    {
        startFolders << startFolder;
        return programAnswer;
    }
    QString askFolder(const QString &startFolder) override
    {
        startFolders << startFolder;
        return folderAnswer;
    }
    QString askRecipient() override { return recipientAnswer; }
};

// Keeps the text of each message instead of showing it, so a test can count the messages and
// search their wording. Plain notices and errors go to separate lists because the tests expect a
// particular kind.
class RecordedBoxes : public MessageBoxes
{
public:
    QStringList errors;
    QStringList plains;
    void plain(QWidget *, const QString &text) override { plains << text; }
    void error(QWidget *, const QString &text) override { errors << text; }
};

// What a user reads or operates on the page: labels, buttons, spin boxes and line edits (not the
// line edit inside a spin box).
QList<QWidget *> controlsOf(QWidget *page)
{
    QList<QWidget *> controls;
    // findChildren() searches the whole tree below the page, so controls nested in group boxes and
    // scroll areas are found too.
    for (QWidget *w : page->findChildren<QWidget *>()) {
        const bool control = qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)
            || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w);
        // isVisibleTo() asks whether the control would show once the page does. A control scrolled
        // out of sight therefore still counts, while one hidden on purpose does not.
        if (control && !qobject_cast<QAbstractSpinBox *>(w->parentWidget()) && w->isVisibleTo(page))
            controls << w;
    }
    return controls;
}

// The search begins at the parent, so a scroll area passed in yields the one around it and not
// itself. Null means that nothing scrolls the widget, as the callers expect for the save button.
QScrollArea *scrollAreaOf(QWidget *w)
{
    for (QWidget *up = w->parentWidget(); up; up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up))
            return area;
    return nullptr;
}

// Where a control sits in what scrolls with it (or in the page when nothing scrolls), beside
// the one it is compared with; a control that scrolls is placed as its whole scroll area
// against one that does not.
QRect placeBeside(QWidget *w, QWidget *other, QWidget *page)
{
    // Mapping a scrolled control straight to the page could give a place under the save button
    // although the viewport cuts it off there. Against the save button a spin box is therefore
    // measured as the rectangle of its whole area.
    QScrollArea *area = scrollAreaOf(w);
    // Coordinates within area->widget() do not change as the area scrolls, so two controls of one
    // area can be compared at any scroll position.
    if (area && area == scrollAreaOf(other))
        return QRect(w->mapTo(area->widget(), QPoint()), w->size());
    if (area)
        return QRect(area->mapTo(page, QPoint()), area->size());
    return QRect(w->mapTo(page, QPoint()), w->size());
}

// Gives failure messages something readable: the control's own text, else the text of the label
// whose buddy it is, else its class name. Spin boxes and line edits get their name from the label.
QString nameOf(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    for (QLabel *label : w->window()->findChildren<QLabel *>())
        if (label->buddy() == w)
            return label->text();
    return QString::fromLatin1(w->metaObject()->className());
}

}   // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot ending in _data fills the table for the slot of the same name without that ending, which
// then runs once per row.
class TestSettingsPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void load_data();
    void load();
    void shownBeforeThePageIsMade_data();
    void shownBeforeThePageIsMade();
    void storedPolicyIsWhatThePageShows_data();
    void storedPolicyIsWhatThePageShows();
    void loadDropsUnsavedRecipients();
    void saveRoundTrip();
    void emptiedFieldKeepsStoredValue();
    void intervalTextSaved_data();
    void intervalTextSaved();
    void pauseKeepsEventsRunning();
    void storeFailureStopsSave();
    void recipientsFailureKeepsStore();
    void chooseProgram_data();
    void chooseProgram();
    void chooseReportFolder();
    void addRecipient_data();
    void addRecipient();
    void removeRecipient();
    void autostartMenuCommands();
    void advancedLoad_data();
    void advancedLoad();
    void advancedSaveRoundTrip();
    void desktopAlertSettingsWrittenOnlyOnceOn();
    void ipv6SettingIsWrittenOnlyOnceTurnedOn();
    void metricsAddressCheckedOnSave_data();
    void metricsAddressCheckedOnSave();
    void refusedAddressBroughtIntoSight();
    void mailLoginKeptOutOfTheSettingsFile();
    void alertmanagerAddressCheckedOnSave_data();
    void alertmanagerAddressCheckedOnSave();
    void certificateWarnDaysCheckedOnSave_data();
    void certificateWarnDaysCheckedOnSave();
    void advancedNothingClipped_data();
    void advancedNothingClipped();
    void advancedTabOrder();

private:
    // The path is asked of a new store on each call and not kept, since init() sets up a new
    // folder for each row.
    QString storeFile() const { return SettingsStore().filePath(); }
    void writeStore(const QByteArray &ini);
    std::unique_ptr<ScriptedPage> newPage();

    // Replaced in init() and dropped in cleanup(), so no test sees the files of the one before.
    std::unique_ptr<TestFolder> m_home;
    // MessageBoxes is given the address of this member, so init() resets it by assignment and
    // never replaces the object.
    RecordedBoxes m_boxes;
    // Just the path: init() does not create the file, and several tests depend on its absence or
    // put a folder in its place.
    QString m_recipients;
};

// Runs before each test function and again before each data row. When a check fails here, Qt Test
// skips the row.
void TestSettingsPage::init()
{
    m_home = std::make_unique<TestFolder>();
    QVERIFY(m_home->isValid());
    // The autostart test looks for its desktop entry below this folder, so the session entries of
    // the machine running the tests stay out of it.
    m_home->pointXdg("XDG_CONFIG_DIRS", "xdg");
    m_recipients = m_home->filePath("sentimail.txt");
    m_boxes = RecordedBoxes();
    MessageBoxes::install(&m_boxes);
}

void TestSettingsPage::cleanup()
{
    MessageBoxes::install(nullptr);
    m_home.reset();
}

// Replaces the whole store file. The QFile closes as it goes out of scope, so the bytes are on
// disk when the call returns. A failed QVERIFY here leaves this helper alone: the test is marked
// failed, but its caller runs on.
void TestSettingsPage::writeStore(const QByteArray &ini)
{
    // QFile does not create missing folders, and on a first start the folder of the store may not
    // exist yet.
    QVERIFY(QDir().mkpath(QFileInfo(storeFile()).path()));
    QFile file(storeFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini);
}

// The recipients path is set before the page is handed out, so loads and saves use the test
// folder. The page is not loaded yet; a test that wants the stored values calls LoadSettings()
// itself.
std::unique_ptr<ScriptedPage> TestSettingsPage::newPage()
{
    auto page = std::make_unique<ScriptedPage>();
    page->setRecipientsPath(m_recipients);
    return page;
}

// The rows pin how stored text becomes widget values. The warning box is ticked for the text "1"
// and stays clear for "true". An interval that is a number is brought into 1 to 720, and one that
// is not falls back to 60.
void TestSettingsPage::load_data()
{
    QTest::addColumn<QByteArray>("ini");   // empty: no store file at all
    QTest::addColumn<bool>("vo");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("smtpServer");

    QTest::newRow("first start") << QByteArray() << false << 60 << ""
                                 << "";
    QTest::newRow("alert 1") << QByteArray("[Sets]\nalert=1\n") << true << 60 << ""
                             << "";
    QTest::newRow("alert true") << QByteArray("[Sets]\nalert=true\n") << false << 60 << ""
                                << "";
    QTest::newRow("alert 0") << QByteArray("[Sets]\nalert=0\n") << false << 60 << ""
                             << "";
    QTest::newRow("interval 15") << QByteArray("[Sets]\nInterval=15\n") << false << 15 << ""
                                 << "";
    QTest::newRow("interval abc") << QByteArray("[Sets]\nInterval=abc\n") << false << 60 << ""
                                  << "";
    // A number out of range moves to the nearest limit, so 0 gives 1 and 5000 gives 720, whereas
    // "abc" above gives the default 60.
    QTest::newRow("interval 0") << QByteArray("[Sets]\nInterval=0\n") << false << 1 << ""
                                << "";
    QTest::newRow("interval 5000") << QByteArray("[Sets]\nInterval=5000\n") << false << 720 << ""
                                   << "";
    // The value does not fit an int, so it counts as no number and gives 60, not the upper limit
    // 720.
    QTest::newRow("interval too big for int") << QByteArray("[Sets]\nInterval=99999999999\n") << false << 60 << ""
                                              << "";
    // A key present without a value loads the same as a key that is absent.
    QTest::newRow("empty values") << QByteArray("[Sets]\nalert=\nInterval=\nDir=\nSMTPMeno=\n") << false << 60 << ""
                                  << "";
    // The file holds UTF-8: the two bytes in the folder name must come back as the one letter "á".
    QTest::newRow("texts") << QByteArray("[Sets]\nDir=/srv/spr\xc3\xa1vy\nSMTPMeno=mail.firma.sk\nInterval=5\n")
                           << false << 5 << QStringLiteral("/srv/správy") << "mail.firma.sk";
    QTest::newRow("other section") << QByteArray("[Other]\nalert=1\nInterval=5\n") << false << 60 << ""
                                   << "";
    // The length is given because the first byte is zero and would end a C string at once. Ten
    // takes in the literal's closing zero too.
    QTest::newRow("garbage") << QByteArray("\x00\x01[[\xff=\n=\n", 10) << false << 60 << ""
                             << "";
}

void TestSettingsPage::load()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, vo);
    QFETCH(int, interval);
    QFETCH(QString, dir);
    QFETCH(QString, smtpServer);
    if (!ini.isEmpty())
        writeStore(ini);

    auto page = newPage();
    // Values from before must not survive a load.
    page->warningWindowsBox->setChecked(!vo);
    page->externalProgramEdit->setText("stale");
    page->recipientList->addItem("stale@b.sk");
    page->LoadSettings();

    // The box was set to !vo before the load, so this holds only when the load itself set it, also
    // in the rows where the key is absent.
    QCOMPARE(page->warningWindowsBox->isChecked(), vo);
    QCOMPARE(page->intervalSpin->value(), interval);
    QCOMPARE(page->reportFolderEdit->text(), dir);
    QCOMPARE(page->mailServerEdit->text(), smtpServer);
    QCOMPARE(page->externalProgramEdit->text(), QString());
    QCOMPARE(page->mailAccountEdit->text(), QString());
    QCOMPARE(page->recipientList->count(), 0);
    // No recipients file yet: an empty one is made.
    QVERIFY(QFileInfo(m_recipients).isFile());
    QCOMPARE(QFileInfo(m_recipients).size(), 0);
    QCOMPARE(m_boxes.errors, QStringList());
    // The store exists from the first start on, left as it was when there was one.
    QVERIFY(QFileInfo(storeFile()).isFile());
    QFile store(storeFile());
    QVERIFY(store.open(QIODevice::ReadOnly));
    // On a first start ini is empty, so this expects an empty file to have been created. In the
    // other rows, the garbage included, loading must not rewrite a single byte.
    QCOMPARE(store.readAll(), ini);
}

void TestSettingsPage::shownBeforeThePageIsMade_data()
{
    // Takes over the columns and rows of load(). This test fetches ini alone, but a row must still
    // fill each column, hence the extra values in the rows added here.
    load_data();
    QTest::newRow("program") << QByteArray("[Sets]\nExtProgram=/opt/v\xc3\xbdstraha/spusti.sh --hned\nalert=1\n")
                             << true << 60 << ""
                             << "";
    // The dir column stays empty although the stored folder has 40,001 characters. Nothing reads
    // that column in this test, which compares the two ways of reading with each other.
    QTest::newRow("very long folder") << QByteArray("[Sets]\nDir=/" + QByteArray(40000, 'r') + "\n") << false << 60
                                      << ""
                                      << "";
}

// Until the page "Nastavenia" is made, the engine reads what it would show once loaded; from
// then on, what it shows.
void TestSettingsPage::shownBeforeThePageIsMade()
{
    QFETCH(QByteArray, ini);
    if (!ini.isEmpty())
        writeStore(ini);
    QFile recipients(m_recipients);
    QVERIFY(recipients.open(QIODevice::WriteOnly));
    recipients.write("jan@firma.sk\r\n\x8a"
                     "tef\xe1n <0905111222>\r\n");
    // Closing writes out the buffered bytes; readStored() below opens the same file by its path
    // and must find them there.
    recipients.close();

    ShownSettings shown;
    // No page exists at this point: readStored() is static and takes the recipients path, so the
    // values come from the files alone.
    shown.setStored(SettingsPage::readStored(m_recipients));
    auto page = newPage();
    page->LoadSettings();
    QCOMPARE(shown.intervalText(), page->intervalText());
    QCOMPARE(shown.warningWindows(), page->warningWindows());
    QCOMPARE(shown.externalProgram(), page->externalProgram());
    QCOMPARE(shown.recipients(), page->recipients());
    // Two empty lists would also agree, so the size shows that both ways really read the two
    // lines.
    QCOMPARE(shown.recipients().size(), 2);
    QCOMPARE(shown.reportRootText(), page->reportRootText());

    // From here on the page is the source. Neither edit below is saved, so "typed.sh" and "7" can
    // come only from the widgets.
    shown.setPage(page.get());
    page->externalProgramEdit->setText(QStringLiteral("typed.sh"));
    page->intervalSpin->setValue(7);
    QCOMPARE(shown.externalProgram(), QStringLiteral("typed.sh"));
    QCOMPARE(shown.intervalText(), QStringLiteral("7"));
}

// The policy numbers have ranges of 1 to 10 for confirm and 0 to 1440 for remind. Unlike the
// interval, a number outside its range is not moved to the nearest limit but replaced by the
// default 1.
void TestSettingsPage::storedPolicyIsWhatThePageShows_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("confirm");
    QTest::addColumn<int>("remind");
    QTest::addColumn<bool>("flags");   // one per outage, recovery, acknowledge, notifications
    QTest::newRow("nothing stored") << QByteArray() << 1 << 1 << false;
    QTest::newRow("all set") << QByteArray("[Sets]\nAlertConfirm=3\nAlertRemind=10\nAlertOnePerOutage=1\n"
                                           "AlertRecovery=1\nAlertAcknowledge=1\nAlertNotifications=1\n")
                             << 3 << 10 << true;
    QTest::newRow("highest") << QByteArray("[Sets]\nAlertConfirm=10\nAlertRemind=1440\n") << 10 << 1440 << false;
    // 5000 is above 1440 and gives 1, not 1440.
    QTest::newRow("out of range") << QByteArray("[Sets]\nAlertConfirm=0\nAlertRemind=5000\n") << 1 << 1 << false;
    QTest::newRow("too high, below") << QByteArray("[Sets]\nAlertConfirm=11\nAlertRemind=-1\n") << 1 << 1 << false;
    // Spaces around a number are ignored, so " 7 " reads as 7. A flag needs the text "1", so
    // "true" leaves it off.
    QTest::newRow("not numbers") << QByteArray("[Sets]\nAlertConfirm=abc\nAlertRemind= 7 \nAlertRecovery=true\n") << 1
                                 << 7 << false;
}

// Until the page "Rozšírené" is made, the alert policy is the stored one; the page, once made,
// shows exactly that, its spin boxes' ranges included.
void TestSettingsPage::storedPolicyIsWhatThePageShows()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, confirm);
    QFETCH(int, remind);
    QFETCH(bool, flags);
    if (!ini.isEmpty())
        writeStore(ini);
    // Read before a page exists, as the engine does until the window is made.
    const AlertPolicySettings stored = AdvancedPage::fromStore();
    // The extra parentheses keep the preprocessor from splitting the braces at their commas. The
    // one flags column stands for all four switches, in the order of the struct.
    QCOMPARE(stored, (AlertPolicySettings{confirm, remind, flags, flags, flags, flags}));
    AdvancedPage page;
    page.LoadSettings();
    // If a spin box had a narrower range than fromStore() accepts, the page would cut the value
    // and differ here; 10 and 1440 in the "highest" row test the upper limits.
    QCOMPARE(page.policySettings(), stored);
}

void TestSettingsPage::loadDropsUnsavedRecipients()
{
    QFile file(m_recipients);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("jan@firma.sk\r\n\x8a"
               "tef\xe1n <0905111222>\r\n");
    file.close();

    auto page = newPage();
    page->LoadSettings();
    // The file keeps one recipient per line in a single-byte encoding, Windows-1250, where 0x8A is
    // "Š" and 0xE1 is "á".
    const QStringList stored{"jan@firma.sk", QStringLiteral("Štefán <0905111222>")};
    QCOMPARE(page->recipients(), stored);

    page->recipientAnswer = "new@firma.sk";
    page->addRecipient();
    page->recipientList->setCurrentRow(0);
    page->removeRecipient();
    QCOMPARE(page->recipients(), (QStringList{QStringLiteral("Štefán <0905111222>"), "new@firma.sk"}));

    page->LoadSettings();
    QCOMPARE(page->recipients(), stored);
}

void TestSettingsPage::saveRoundTrip()
{
    auto page = newPage();
    page->LoadSettings();
    page->warningWindowsBox->setChecked(true);
    page->externalProgramEdit->setText("/opt/alarm/zvonec.sh");
    page->intervalSpin->setValue(15);
    page->mailAccountEdit->setText(QStringLiteral("účet"));
    page->mailServerEdit->setText("mail.firma.sk");
    page->reportFolderEdit->setText(QStringLiteral("/srv/správy"));
    page->recipientList->addItems({QStringLiteral("Ľuboš@firma.sk"), "0905123456"});
    page->saveWithErrorBox();
    QCOMPARE(m_boxes.errors, QStringList());
    // An override cursor applies to the whole application until it is restored, so one still set
    // here would outlast the save.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    QCOMPARE(ReadSetting("Sets", "alert"), QStringLiteral("1"));
    QCOMPARE(ReadSetting("Sets", "Interval"), QStringLiteral("15"));
    // The list is written in Windows-1250 with CR LF after each entry, the last included: "Ľ"
    // becomes 0xBC and "š" becomes 0x9A. The settings store beside it uses UTF-8.
    QCOMPARE(fileBytes(m_recipients, "<unreadable>"), QByteArray("\xbcubo\x9a@firma.sk\r\n0905123456\r\n"));

    // A second page has none of the first one's widget state, so whatever it shows has come
    // through the files.
    auto again = newPage();
    again->LoadSettings();
    QCOMPARE(again->warningWindowsBox->isChecked(), true);
    QCOMPARE(again->externalProgramEdit->text(), QStringLiteral("/opt/alarm/zvonec.sh"));
    QCOMPARE(again->intervalSpin->value(), 15);
    QCOMPARE(again->mailAccountEdit->text(), QStringLiteral("účet"));
    QCOMPARE(again->mailServerEdit->text(), QStringLiteral("mail.firma.sk"));
    QCOMPARE(again->reportFolderEdit->text(), QStringLiteral("/srv/správy"));
    QCOMPARE(again->recipients(), page->recipients());

    // The same store is what the viewer reaches by its fixed name when the program is named so.
    QCOMPARE(QFileInfo(storeFile()).fileName(), QStringLiteral("tst_settingspage.ini"));
}

// Saving a cleared text field does not clear the stored value: the save leaves that key alone, and
// the next load shows the old text again. The check box and the recipients list do not follow this
// rule and are saved as they stand.
void TestSettingsPage::emptiedFieldKeepsStoredValue()
{
    auto page = newPage();
    page->LoadSettings();
    page->warningWindowsBox->setChecked(true);
    page->externalProgramEdit->setText("/opt/alarm/zvonec.sh");
    page->reportFolderEdit->setText("/srv/reports");
    page->mailServerEdit->setText("mail.firma.sk");
    page->recipientList->addItem("jan@firma.sk");
    // This first save puts real values into the store, so the second has something it could
    // wrongly overwrite.
    page->SaveSettings();

    // Empties the field on the page; the stored program stays, as the load further down shows.
    page->clearProgram();
    QCOMPARE(page->externalProgramEdit->text(), QString());
    page->reportFolderEdit->clear();
    page->mailServerEdit->clear();
    page->warningWindowsBox->setChecked(false);
    page->recipientList->clear();
    page->SaveSettings();

    page->LoadSettings();
    QCOMPARE(page->externalProgramEdit->text(), QStringLiteral("/opt/alarm/zvonec.sh"));
    QCOMPARE(page->reportFolderEdit->text(), QStringLiteral("/srv/reports"));
    QCOMPARE(page->mailServerEdit->text(), QStringLiteral("mail.firma.sk"));
    // An unchecked box is a value of its own, and an empty list an empty file.
    QCOMPARE(page->warningWindowsBox->isChecked(), false);
    QCOMPARE(page->recipientList->count(), 0);
    QCOMPARE(fileBytes(m_recipients, "<unreadable>"), QByteArray());
}

// Saving always leaves a usable number in the store, even when the field held none.
void TestSettingsPage::intervalTextSaved_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("number") << "42"
                            << "42";
    // Text that is no number is saved as 1, the lower limit. That differs from loading, where an
    // unreadable stored interval gives 60.
    QTest::newRow("no integer") << "abc"
                                << "1";
    QTest::newRow("empty") << ""
                           << "1";
    QTest::newRow("above maximum") << "9999"
                                   << "720";
}

void TestSettingsPage::intervalTextSaved()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    auto page = newPage();
    // Setting the text of the inner line edit bypasses the spin box's validator, so letters,
    // nothing at all and 9999 can be tried.
    page->intervalSpin->findChild<QLineEdit *>()->setText(typed);
    // Before the save the interface hands out the raw text, for example "9999"; the limit is
    // applied to what is stored, "720".
    QCOMPARE(static_cast<LiveSettings &>(*page).intervalText(), typed);
    page->SaveSettings();
    QCOMPARE(ReadSetting("Sets", "Interval"), stored);
}

void TestSettingsPage::pauseKeepsEventsRunning()
{
    auto page = newPage();
    bool ticked = false;
    // The test does not run the event loop itself, so the flag can be set only if SaveSettings()
    // handles events for about 10 ms or longer before it returns. Without that the window would
    // freeze during the save.
    QTimer::singleShot(10, this, [&ticked] { ticked = true; });
    page->SaveSettings();
    QVERIFY(ticked);
}

// The settings store is written before the recipients file. When the store fails, the save ends
// there with one error naming its path, and the old recipients stay on disk.
void TestSettingsPage::storeFailureStopsSave()
{
    QFile file(m_recipients);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old@firma.sk\r\n");
    file.close();
    QVERIFY(QDir().mkpath(storeFile()));   // a folder where the store file belongs

    // The page is not loaded first, so the single error counted below belongs to the save.
    auto page = newPage();
    page->recipientList->addItem("new@firma.sk");
    page->warningWindowsBox->setChecked(true);
    page->saveWithErrorBox();

    QCOMPARE(m_boxes.errors.size(), 1);
    QVERIFY2(m_boxes.errors.first().contains(QDir::toNativeSeparators(storeFile())),
             qPrintable(m_boxes.errors.first()));
    QCOMPARE(fileBytes(m_recipients, "<unreadable>"), QByteArray("old@firma.sk\r\n"));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// The reverse of the previous test: the store has already been written when the recipients fail,
// so its new values stay. The save as a whole is not undone.
void TestSettingsPage::recipientsFailureKeepsStore()
{
    QVERIFY(QDir().mkpath(m_recipients));   // a folder where the recipients file belongs
    auto page = newPage();
    page->intervalSpin->setValue(33);
    page->reportFolderEdit->setText("/srv/reports");
    page->recipientList->addItem("new@firma.sk");
    page->saveWithErrorBox();

    QCOMPARE(m_boxes.errors.size(), 1);
    QVERIFY2(m_boxes.errors.first().contains("sentimail.txt"), qPrintable(m_boxes.errors.first()));
    QCOMPARE(ReadSetting("Sets", "Interval"), QStringLiteral("33"));
    QCOMPARE(ReadSetting("Sets", "Dir"), QStringLiteral("/srv/reports"));
    // The failed save must not have removed or replaced what stood in its way.
    QVERIFY(QFileInfo(m_recipients).isDir());

    // The same fault while loading is shown, and the rest of the page still loads.
    m_boxes.errors.clear();
    // 5 is put in without saving, so finding 33 afterwards proves that the load went on past the
    // failed recipients file.
    page->intervalSpin->setValue(5);
    page->LoadSettings();
    QCOMPARE(m_boxes.errors.size(), 1);
    QCOMPARE(page->intervalSpin->value(), 33);
    QCOMPARE(page->reportFolderEdit->text(), QStringLiteral("/srv/reports"));
}

void TestSettingsPage::chooseProgram_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("startFolder");
    QTest::addColumn<QString>("after");
    QTest::newRow("picked") << "/opt/tools/alarm.sh"
                            << "/usr/local/bin/beep"
                            << "/opt/tools"
                            << "/usr/local/bin/beep";
    // An empty answer leaves the field as it was; the dialog still counts as opened and its start
    // folder is recorded.
    QTest::newRow("cancel") << "/opt/tools/alarm.sh"
                            << ""
                            << "/opt/tools"
                            << "/opt/tools/alarm.sh";
    // With no program to take a folder from, the dialog is given an empty start folder.
    QTest::newRow("empty edit") << ""
                                << "/usr/local/bin/beep"
                                << ""
                                << "/usr/local/bin/beep";
}

void TestSettingsPage::chooseProgram()
{
    QFETCH(QString, before);
    QFETCH(QString, answer);
    QFETCH(QString, startFolder);
    QFETCH(QString, after);
    auto page = newPage();
    page->externalProgramEdit->setText(before);
    page->programAnswer = answer;
    // Going through the button also tests its connection to the page. One click must open exactly
    // one dialog, starting in the folder part of the current path: "/opt/tools/alarm.sh" gives
    // "/opt/tools".
    page->browseProgramButton->click();
    QCOMPARE(page->startFolders, QStringList{startFolder});
    QCOMPARE(page->externalProgramEdit->text(), after);
    // The engine's view of the page changes at once, with no save between.
    QCOMPARE(static_cast<LiveSettings &>(*page).externalProgram(), after);
}

// The current folder is itself the start folder here, with nothing cut off its end as is done for
// a program. The second, cancelled call starts in "/srv/new", the folder chosen just before it.
void TestSettingsPage::chooseReportFolder()
{
    auto page = newPage();
    page->reportFolderEdit->setText("/srv/old");
    page->folderAnswer = "/srv/new";
    page->reportFolderBrowse->trigger();
    QCOMPARE(page->reportFolderEdit->text(), QStringLiteral("/srv/new"));
    page->folderAnswer.clear();
    page->reportFolderBrowse->trigger();
    QCOMPARE(page->reportFolderEdit->text(), QStringLiteral("/srv/new"));
    QCOMPARE(page->startFolders, (QStringList{"/srv/old", "/srv/new"}));
}

void TestSettingsPage::addRecipient_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<bool>("refused");
    const QString first = "jan@firma.sk";
    QTest::newRow("address") << "eva@firma.sk" << QStringList{first, "eva@firma.sk"} << false;
    // The text is kept exactly as typed, with its outer spaces.
    QTest::newRow("mobile as typed") << " +421 905 111 222 " << QStringList{first, " +421 905 111 222 "} << false;
    // The same recipient may be listed twice; the page does not filter duplicates.
    QTest::newRow("duplicate") << first << QStringList{first, first} << false;
    QTest::newRow("empty or cancel") << "" << QStringList{first} << false;
    // The recipients file holds one entry per line, so an entry with a line break would come back
    // from it as two. The whole answer is refused, not shortened to its first line.
    QTest::newRow("line break") << "eva@firma.sk\r\nRCPT TO:<x@evil.sk>" << QStringList{first} << true;
    QTest::newRow("control character") << "eva@firma.sk\x07" << QStringList{first} << true;
}

void TestSettingsPage::addRecipient()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, list);
    QFETCH(bool, refused);
    auto page = newPage();
    page->recipientList->addItem("jan@firma.sk");
    page->recipientAnswer = answer;
    page->addRecipientButton->click();
    QCOMPARE(page->recipients(), list);
    // A refusal is a plain notice, not an error, and an empty answer gives no message at all. Both
    // refused rows are expected to show the same wording.
    QCOMPARE(m_boxes.plains.size(), refused ? 1 : 0);
    if (refused)
        QVERIFY(m_boxes.plains.first().contains(QStringLiteral("zalomenie riadku")));
    QVERIFY(!QFileInfo::exists(m_recipients));   // only the page changes until a save
}

void TestSettingsPage::removeRecipient()
{
    auto page = newPage();
    page->recipientList->addItems({"a@firma.sk", "b@firma.sk", "c@firma.sk"});
    // No row is current yet, so the button must do nothing: no entry is removed and no message
    // appears.
    page->removeRecipientButton->click();
    QCOMPARE(page->recipientList->count(), 3);

    page->recipientList->setCurrentRow(1);
    page->removeRecipientButton->click();
    QCOMPARE(page->recipients(), (QStringList{"a@firma.sk", "c@firma.sk"}));
    QCOMPARE(m_boxes.plains, QStringList());
}

// Both commands can be repeated: starting twice leaves one entry, and stopping with no entry left
// does no harm.
void TestSettingsPage::autostartMenuCommands()
{
    const QString entry = m_home->filePath("xdg/autostart/SentinexMMS.desktop");
    auto page = newPage();
    page->startWithSession();
    page->startWithSession();
    QCOMPARE(QDir(m_home->filePath("xdg/autostart")).entryList(QDir::Files), QStringList{"SentinexMMS.desktop"});
    const QByteArray exec = "Exec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\"";
    // Whole lines are compared, so arguments after the quoted program path would fail the test.
    // The quotes let the path contain spaces.
    QVERIFY(fileBytes(entry, "<unreadable>").split('\n').contains(exec));
    page->stopStartingWithSession();
    QVERIFY(!QFileInfo::exists(entry));
    page->stopStartingWithSession();
    QVERIFY(!QFileInfo::exists(entry));
}

// Expected widget states of the advanced page for a given store. ConcurrentWalk has a column of
// its own because it is a setting of the walk and not part of the alert policy.
void TestSettingsPage::advancedLoad_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("confirm");
    QTest::addColumn<int>("remind");
    QTest::addColumn<bool>("onePerOutage");
    QTest::addColumn<bool>("recovery");
    QTest::addColumn<bool>("concurrent");
    QTest::addColumn<bool>("acknowledge");
    QTest::addColumn<bool>("notifications");
    QTest::newRow("absent: the defaults")
        << QByteArray("[Sets]\nInterval=5\n") << 1 << 1 << false << false << false << false << false;
    // A remind value of 0 lies within the range and is kept as 0; it does not fall back to 1.
    QTest::newRow("stored") << QByteArray(
        "[Sets]\nAlertConfirm=3\nAlertRemind=0\nAlertOnePerOutage=1\nAlertRecovery=1\n"
        "ConcurrentWalk=1\nAlertAcknowledge=1\nAlertNotifications=1\n")
                            << 3 << 0 << true << true << true << true << true;
    // A flag is on for the text "1" alone, so "yes" and even "2" leave it off.
    QTest::newRow("out of range and not numbers")
        << QByteArray("[Sets]\nAlertConfirm=11\nAlertRemind=abc\nAlertOnePerOutage=yes\nAlertRecovery=0\n"
                      "ConcurrentWalk=yes\nAlertAcknowledge=yes\nAlertNotifications=2\n")
        << 1 << 1 << false << false << false << false << false;
    QTest::newRow("lowest") << QByteArray("[Sets]\nAlertConfirm=0\nAlertRemind=-2\nConcurrentWalk=0\n") << 1 << 1
                            << false << false << false << false << false;
}

void TestSettingsPage::advancedLoad()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, confirm);
    QFETCH(int, remind);
    QFETCH(bool, onePerOutage);
    QFETCH(bool, recovery);
    QFETCH(bool, concurrent);
    QFETCH(bool, acknowledge);
    QFETCH(bool, notifications);
    writeStore(ini);
    QCOMPARE(concurrentWalkSetting(), concurrent);   // what the walk reads, with or without the window
    AdvancedPage page;
    page.LoadSettings();
    // The widgets are checked one by one as well as through policySettings(), so two switches
    // wired crosswise would show up.
    QCOMPARE(page.ConcurrentWalk->isChecked(), concurrent);
    QCOMPARE(page.ConfirmSpin->value(), confirm);
    QCOMPARE(page.RemindSpin->value(), remind);
    QCOMPARE(page.OnePerOutage->isChecked(), onePerOutage);
    QCOMPARE(page.Recovery->isChecked(), recovery);
    QCOMPARE(page.Acknowledge->isChecked(), acknowledge);
    QCOMPARE(page.Notifications->isChecked(), notifications);
    QCOMPARE(page.policySettings(),
             (AlertPolicySettings{confirm, remind, onePerOutage, recovery, acknowledge, notifications}));
}

// What the page shows is what the engine reads at once; saved, it comes back the same, and the
// other settings stay as they were.
void TestSettingsPage::advancedSaveRoundTrip()
{
    // Interval and alert belong to the other settings page. They are here to show that saving this
    // page does not touch them.
    writeStore("[Sets]\nInterval=5\nalert=1\n");
    AdvancedPage page;
    page.LoadSettings();
    page.ConfirmSpin->setValue(4);
    page.RemindSpin->setValue(0);
    page.Recovery->setChecked(true);
    page.ConcurrentWalk->setChecked(true);
    // Members left out of the braces keep their defaults, here acknowledge and notifications, both
    // off. ConcurrentWalk is not part of the struct and needs checks of its own.
    QCOMPARE(page.policySettings(), (AlertPolicySettings{4, 0, false, true}));
    // The page already shows 4 and 0, but the store has no policy keys, so fromStore() still gives
    // the defaults.
    QCOMPARE(AdvancedPage::fromStore(), AlertPolicySettings());   // not saved yet
    QVERIFY(!concurrentWalkSetting());
    page.SaveButton->click();
    QCOMPARE(AdvancedPage::fromStore(), (AlertPolicySettings{4, 0, false, true}));
    QCOMPARE(ReadSetting(setsSection(), "ConcurrentWalk"), QStringLiteral("1"));
    QCOMPARE(ReadSetting(setsSection(), "Interval"), QStringLiteral("5"));
    QCOMPARE(ReadSetting(setsSection(), "alert"), QStringLiteral("1"));
    AdvancedPage again;
    again.LoadSettings();
    QCOMPARE(again.policySettings(), (AlertPolicySettings{4, 0, false, true}));
    QVERIFY(again.ConcurrentWalk->isChecked());
    // Turning the switch off again must reach the store too; a save that wrote only switches that
    // are on would leave the "1" behind.
    again.ConcurrentWalk->setChecked(false);
    again.SaveButton->click();
    QVERIFY(!concurrentWalkSetting());
    QVERIFY(m_boxes.errors.isEmpty());
}

// Saved at their defaults, the two settings of desktop alerts leave the settings file as it was;
// once turned on they are written, and turned off again they say so.
void TestSettingsPage::desktopAlertSettingsWrittenOnlyOnceOn()
{
    writeStore("[Sets]\nInterval=5\n");
    AdvancedPage page;
    page.LoadSettings();
    page.SaveButton->click();
    // Opens the file anew on each call, so each check sees what the latest click left on disk. A
    // file that cannot be read gives empty bytes.
    const auto stored = [this] {
        QFile file(storeFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // This older neighbour is written even at its default, which also proves that the click saved
    // something.
    QVERIFY(stored().contains("AlertRecovery=0"));
    QVERIFY(!stored().contains("AlertAcknowledge"));
    QVERIFY(!stored().contains("AlertNotifications"));
    page.Acknowledge->setChecked(true);
    page.SaveButton->click();
    QVERIFY(stored().contains("AlertAcknowledge=1"));
    // The rule holds for each key separately: writing one does not bring in the other.
    QVERIFY(!stored().contains("AlertNotifications"));
    QCOMPARE(AdvancedPage::fromStore().acknowledge, true);
    page.Acknowledge->setChecked(false);
    page.Notifications->setChecked(true);
    page.SaveButton->click();
    // The key is in the file by now, so turning it off must write 0; leaving the key alone would
    // keep the old 1.
    QVERIFY(stored().contains("AlertAcknowledge=0"));
    QVERIFY(stored().contains("AlertNotifications=1"));
    QCOMPARE(AdvancedPage::fromStore(), (AlertPolicySettings{1, 1, false, false, false, true}));
    QVERIFY(m_boxes.errors.isEmpty());
}

// Off by default; saved off while it was never on, the key stays out of the store.
void TestSettingsPage::ipv6SettingIsWrittenOnlyOnceTurnedOn()
{
    writeStore("[Sets]\nInterval=5\n");
    AdvancedPage page;
    page.LoadSettings();
    QVERIFY(!page.Ipv6->isChecked());
    QVERIFY(!ipv6Setting());
    page.SaveButton->click();
    QCOMPARE(ReadSetting(setsSection(), "Ipv6"), QString());
    // ReadSetting() gives an empty text both for a missing key and for one stored empty, so the
    // raw bytes are searched to tell them apart.
    QVERIFY(!fileBytes(storeFile(), "<unreadable>").contains("Ipv6"));

    page.Ipv6->setChecked(true);
    QVERIFY(!ipv6Setting());   // not saved yet
    page.SaveButton->click();
    QVERIFY(ipv6Setting());
    QCOMPARE(ReadSetting(setsSection(), "Ipv6"), QStringLiteral("1"));
    AdvancedPage again;
    again.LoadSettings();
    QVERIFY(again.Ipv6->isChecked());
    again.Ipv6->setChecked(false);
    again.SaveButton->click();
    QVERIFY(!ipv6Setting());
    QCOMPARE(ReadSetting(setsSection(), "Ipv6"), QStringLiteral("0"));   // once on, off is said
    QVERIFY(m_boxes.errors.isEmpty());
}

void TestSettingsPage::metricsAddressCheckedOnSave_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");   // what the store holds after the click; "before": left as it was
    QTest::newRow("IPv4") << "0.0.0.0"
                          << "0.0.0.0";
    QTest::newRow("IPv6") << "::1"
                          << "::1";
    QTest::newRow("localhost") << "localhost"
                               << "localhost";
    QTest::newRow("empty: the stored one stays") << ""
                                                 << "10.0.0.5";
    QTest::newRow("a part beyond 255") << "999.1.1.1"
                                       << "before";
    // Host names are refused, with localhost as the exception shown above.
    QTest::newRow("a name") << "monitor.example.org"
                            << "before";
}

// An address the endpoint cannot listen on is refused with its reason, and nothing of the page
// is saved.
void TestSettingsPage::metricsAddressCheckedOnSave()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    writeStore("[Sets]\nMetricsPort=9464\nMetricsAddress=10.0.0.5\nKeepDays=3\n");
    AdvancedPage page;
    page.LoadSettings();
    // KeepDays shows whether the rest of the page was saved: 7 after an accepted address, still 3
    // after a refused one.
    page.KeepSpin->setValue(7);
    page.MetricsBox->address->setText(typed);
    page.SaveButton->click();
    if (stored == "before") {
        QCOMPARE(m_boxes.errors.size(), 1);
        // The message quotes the refused text as typed, so the user can see which entry is meant.
        QVERIFY2(m_boxes.errors.first().contains("„" + typed + "“ nie je adresa IPv4 ani IPv6"),
                 qPrintable(m_boxes.errors.first()));
        QCOMPARE(ReadSetting(setsSection(), "MetricsAddress"), QStringLiteral("10.0.0.5"));
        QCOMPARE(ReadSetting(setsSection(), "KeepDays"), QStringLiteral("3"));
    } else {
        QVERIFY2(m_boxes.errors.isEmpty(), qPrintable(m_boxes.errors.join('\n')));
        QCOMPARE(ReadSetting(setsSection(), "MetricsAddress"), stored);
        QCOMPARE(ReadSetting(setsSection(), "KeepDays"), QStringLiteral("7"));
    }
}

// However little of the page shows, the refused address is scrolled to and takes the focus.
void TestSettingsPage::refusedAddressBroughtIntoSight()
{
    AdvancedPage page;
    // At its smallest size the page cannot show all its sections, so the address starts below the
    // visible part.
    page.resize(page.minimumSizeHint());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QLineEdit *address = page.MetricsBox->address;
    QScrollArea *area = scrollAreaOf(address);
    QVERIFY(area);
    const auto inSight = [&] {
        // The field must lie wholly within the viewport; a visible edge does not count as in
        // sight.
        return area->viewport()->rect().contains(QRect(address->mapTo(area->viewport(), QPoint()), address->size()));
    };
    // Without this check the test would also pass when nothing had to be scrolled.
    QVERIFY(!inSight());   // the page shows its top
    address->setText(QStringLiteral("999.1.1.1"));
    page.SaveButton->click();
    QCOMPARE(m_boxes.errors.size(), 1);
    QVERIFY(inSight());
    // focusWidget() names the page's focused child even when the window system has not made the
    // window active.
    QCOMPARE(page.focusWidget(), address);
}

// The page saved at its defaults adds none of the mail's keys; a login's password goes to an
// owner-only file of its own, is never shown again, and goes with the login.
void TestSettingsPage::mailLoginKeptOutOfTheSettingsFile()
{
    writeStore("[Sets]\nKeepDays=3\n");
    const QString passwordFile = m_home->filePath("config/tst_settingspage.mailpassword");
    {
        AdvancedPage page;
        page.LoadSettings();
        page.SaveButton->click();
    }
    // These settings are written only once they are given a value of their own, so an untouched
    // page leaves the store without them.
    for (const char *key :
         {"SMTPPort", "SMTPTls", "SMTPUser", "AlertmanagerUrl", "MonitorName", "SlowEchoMs", "SlowEchoWalks"})
        QVERIFY2(!fileBytes(storeFile()).contains(key), key);
    QVERIFY(!QFile::exists(passwordFile));

    AdvancedPage page;
    page.LoadSettings();
    QVERIFY(!page.MailBox->user->isEnabled());   // no login over a connection that may stay plain
    // The entry is found by the code stored with it, not by its position or its translated label.
    // Picking this one also sets the port to 465.
    page.MailBox->tls->setCurrentIndex(page.MailBox->tls->findData("I"));
    QCOMPARE(page.MailBox->port->value(), 465);
    page.MailBox->tls->setCurrentIndex(page.MailBox->tls->findData("R"));
    // The port is set after the connection type because choosing a type can change the port.
    page.MailBox->port->setValue(587);
    QVERIFY(page.MailBox->user->isEnabled());
    page.MailBox->user->setText("anna");
    page.MailBox->password->setText(QStringLiteral("tajné heslo"));
    page.SaveButton->click();
    QVERIFY2(m_boxes.errors.isEmpty(), qPrintable(m_boxes.errors.join('\n')));
    QCOMPARE(ReadSetting(setsSection(), "SMTPPort"), "587");
    QCOMPARE(ReadSetting(setsSection(), "SMTPTls"), "R");
    QCOMPARE(ReadSetting(setsSection(), "SMTPUser"), "anna");
    // Only the plain ASCII start of the password is searched for, since the letter after it could
    // be written in more than one way.
    QVERIFY(!fileBytes(storeFile()).contains("tajn"));
    QCOMPARE(fileBytes(passwordFile), QStringLiteral("tajné heslo").toUtf8());
    // Qt reports the owner's rights and those of the current user separately, so both pairs are
    // expected; together they mean mode 0600, with nothing for the group or others.
    QCOMPARE(QFile::permissions(passwordFile),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // The field is emptied after the save, and the placeholder alone tells the user that a
    // password is stored.
    QCOMPARE(page.MailBox->password->text(), QString());
    QCOMPARE(page.MailBox->password->placeholderText(), QStringLiteral("(uložené)"));

    page.SaveButton->click();   // an empty field keeps the password
    QCOMPARE(fileBytes(passwordFile), QStringLiteral("tajné heslo").toUtf8());
    // Saving without a user name also deletes the password file, so no password remains for a
    // login that is gone.
    page.MailBox->user->clear();
    page.SaveButton->click();
    QCOMPARE(ReadSetting(setsSection(), "SMTPUser").trimmed(), QString());
    QVERIFY(!QFile::exists(passwordFile));
}

void TestSettingsPage::alertmanagerAddressCheckedOnSave_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");   // "absent": not in the file
    QTest::newRow("http") << "http://127.0.0.1:9093"
                          << "http://127.0.0.1:9093";
    // Outer spaces are cut off before the address is checked and stored, unlike in the recipients
    // list.
    QTest::newRow("https with a path") << " https://am.example.sk/alertmanager "
                                       << "https://am.example.sk/alertmanager";
    // Empty is a valid answer here and means that the feature is off, so it raises no error.
    QTest::newRow("off") << ""
                         << "absent";
    QTest::newRow("no scheme") << "127.0.0.1:9093"
                               << "absent";
    QTest::newRow("another scheme") << "ftp://am.example.sk"
                                    << "absent";
}

void TestSettingsPage::alertmanagerAddressCheckedOnSave()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    writeStore("[Sets]\nKeepDays=3\n");
    AdvancedPage page;
    page.LoadSettings();
    page.AlertmanagerUrlEdit->setText(typed);
    page.SaveButton->click();
    QCOMPARE(ReadSetting(setsSection(), "AlertmanagerUrl"), stored == "absent" ? QString() : stored);
    // Two kinds of row end with no stored key: an empty field, which is accepted silently, and a
    // refused address, which must give one error.
    const bool refused = stored == "absent" && !typed.isEmpty();
    QCOMPARE(m_boxes.errors.size(), refused ? 1 : 0);
    if (refused)
        QVERIFY2(m_boxes.errors.first().contains("nie je adresa http:// ani https://"),
                 qPrintable(m_boxes.errors.first()));
}

void TestSettingsPage::certificateWarnDaysCheckedOnSave_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");   // the key after the click; "absent": not in the file
    QTest::addColumn<QString>("error");
    // The text shown at the default equals the days in force, so saving it writes no key.
    QTest::newRow("the default as shown") << "21, 14, 7"
                                          << "absent"
                                          << "";
    // Order and spacing do not count: "7,21 ,14" names the same three days and is not stored
    // either.
    QTest::newRow("the default in another order") << "7,21 ,14"
                                                  << "absent"
                                                  << "";
    // The list is stored in a tidy form, with a comma and a space between the days, whatever the
    // spacing typed.
    QTest::newRow("other days") << "30,10"
                                << "30, 10"
                                << "";
    // One bad day refuses the whole list, although 14 on its own would be accepted.
    QTest::newRow("zero") << "14, 0"
                          << "absent"
                          << "„14, 0“ nie je zoznam celých dní 1 až 3650";
    QTest::newRow("a word") << "týždeň"
                            << "absent"
                            << "„týždeň“ nie je zoznam";
    // Unlike the empty metrics address, an empty list of days is refused.
    QTest::newRow("nothing") << ""
                             << "absent"
                             << "„“ nie je zoznam";
}

// The days are saved only when they differ from those in force; a list that is none is
// refused, and then nothing of the page is saved.
void TestSettingsPage::certificateWarnDaysCheckedOnSave()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, error);
    writeStore("[Sets]\nKeepDays=3\n");
    AdvancedPage page;
    page.LoadSettings();
    QCOMPARE(page.CertWarnDays->text(), QStringLiteral("21, 14, 7"));
    // As in the metrics test, KeepDays tells whether the page was saved as a whole: 7 when it was,
    // 3 when the list was refused.
    page.KeepSpin->setValue(7);
    page.CertWarnDays->setText(typed);
    page.SaveButton->click();
    QCOMPARE(ReadSetting(setsSection(), "CertWarnDays"), stored == "absent" ? QString() : stored);
    if (error.isEmpty()) {
        QVERIFY2(m_boxes.errors.isEmpty(), qPrintable(m_boxes.errors.join('\n')));
        QCOMPARE(ReadSetting(setsSection(), "KeepDays"), QStringLiteral("7"));
    } else {
        QCOMPARE(m_boxes.errors.size(), 1);
        QVERIFY2(m_boxes.errors.first().contains(error), qPrintable(m_boxes.errors.first()));
        QCOMPARE(ReadSetting(setsSection(), "KeepDays"), QStringLiteral("3"));
    }
}

void TestSettingsPage::advancedNothingClipped_data()
{
    QTest::addColumn<bool>("inWindow");   // false: the page alone at its smallest size
    QTest::addColumn<int>("furtherSettings");   // check boxes of a further section below the others
    QTest::newRow("alone") << false << 0;
    QTest::newRow("in the main window") << true << 0;
    QTest::newRow("in the main window, a further section") << true << 8;
}

// Every control, scrolled to, is whole inside what shows it; none lies over another; the save
// button stays in sight below the sections however many there are.
void TestSettingsPage::advancedNothingClipped()
{
    QFETCH(bool, inWindow);
    QFETCH(int, furtherSettings);
    // Declared before the window, so it is destroyed after it and the window never outlives its
    // table.
    ServerTable table{CheckTable::layout()};
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<AdvancedPage> alone;
    AdvancedPage *page = nullptr;
    if (inWindow) {
        window = std::make_unique<MainWindow>(table);
        page = window->advancedPage();
    } else {
        alone = std::make_unique<AdvancedPage>();
        page = alone.get();
    }
    if (furtherSettings > 0) {
        QScrollArea *area = page->findChild<QScrollArea *>();
        QVERIFY2(area, "the sections do not scroll");
        auto *column = qobject_cast<QVBoxLayout *>(area->widget()->layout());
        QVERIFY(column);
        // Neither new object is given to a smart pointer: the layout puts the box under the widget
        // that scrolls, and that widget deletes it with the rest of the page.
        auto *further = new QGroupBox(QStringLiteral("Ďalšie"));
        auto *rows = new QVBoxLayout(further);
        for (int i = 0; i < furtherSettings; ++i)
            rows->addWidget(new QCheckBox(QStringLiteral("Ďalšie nastavenie %1").arg(i)));
        // The last item of the column is its stretch, so inserting at count() - 1 puts the box
        // after the sections but before the stretch.
        column->insertWidget(column->count() - 1, further);   // above the closing stretch
    }
    QWidget *shown = page;
    if (inWindow) {
        window->findChild<QTabWidget *>()->setCurrentWidget(page->parentWidget());   // the tab that holds it
        shown = window.get();
    } else {
        page->resize(page->minimumSizeHint());
    }
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));

    const QList<QWidget *> controls = controlsOf(page);
    // Makes sure that controlsOf() finds something; with an empty list the loop below would check
    // nothing and pass.
    QVERIFY(controls.contains(page->SaveButton) && controls.contains(page->ConcurrentWalk));
    QVERIFY(controls.contains(page->Acknowledge) && controls.contains(page->Notifications));
    for (QWidget *w : controls) {
        const QString name = nameOf(w);
        // Less width than the size hint could cut off text. For the height the minimum hint is
        // enough, since controls may be squeezed a little from top to bottom.
        QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(name));
        QVERIFY2(w->height() >= w->minimumSizeHint().height(), qPrintable(name));
        QWidget *frame = page;
        if (QScrollArea *area = scrollAreaOf(w)) {
            // Scrolls just far enough to show the control, with no margin. From here on the
            // control is judged against the viewport and no longer against the page.
            area->ensureWidgetVisible(w, 0, 0);
            frame = area->viewport();
            // The viewport must itself lie within the page, or a control whole inside it could
            // still be cut off.
            QVERIFY(page->rect().contains(QRect(frame->mapTo(page, QPoint()), frame->size())));
        }
        QVERIFY2(frame->rect().contains(QRect(w->mapTo(frame, QPoint()), w->size())), qPrintable(name));
        // Repeated after each scroll, because the button must stay put wherever the sections are
        // scrolled to.
        QVERIFY2(page->rect().contains(QRect(page->SaveButton->mapTo(page, QPoint()), page->SaveButton->size())),
                 qPrintable(name));
        for (QWidget *other : controls) {
            if (other == w)
                continue;
            // The arguments are swapped so that both rectangles use the same coordinates: within
            // the scroll area when both controls are in it, on the page otherwise.
            QVERIFY2(!placeBeside(w, other, page).intersects(placeBeside(other, w, page)),
                     qPrintable(name + QStringLiteral(" / ") + nameOf(other)));
        }
    }
    // It fits the window the two classic pages give.
    QVERIFY2(
        page->minimumSizeHint().width() <= 480 && page->minimumSizeHint().height() <= 340,
        qPrintable(QStringLiteral("%1x%2").arg(page->minimumSizeHint().width()).arg(page->minimumSizeHint().height())));
}

// Tab walks the sections top to bottom, each control once, and ends on the save button.
void TestSettingsPage::advancedTabOrder()
{
    ServerTable table{CheckTable::layout()};
    MainWindow window(table);
    AdvancedPage *page = window.advancedPage();
    window.findChild<QTabWidget *>()->setCurrentWidget(page->parentWidget());   // the tab that holds it
    window.show();
    // Keyboard focus is given only in an active window, so being exposed is not enough for this
    // test.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The mail user field is missing on purpose: it is disabled until a suitable connection type
    // is chosen, and Tab passes over disabled widgets.
    const QList<QWidget *> expected{
        page->ConfirmSpin,    page->RemindSpin,    page->OnePerOutage,        page->Recovery,
        page->SlowSpin,       page->SlowWalksSpin, page->Acknowledge,         page->Notifications,
        page->MailBox->port,  page->MailBox->tls,  page->AlertmanagerUrlEdit, page->MonitorNameEdit,
        page->CertWarnDays,   page->KeepSpin,      page->MetricsBox->port,    page->MetricsBox->address,
        page->ConcurrentWalk, page->Ipv6,          page->SaveButton};
    QList<QWidget *> visited;
    page->ConfirmSpin->setFocus(Qt::TabFocusReason);
    for (int step = 0; step < expected.size(); ++step) {
        QWidget *focused = nullptr;
        // Searching among the page's controls makes the test fail as soon as Tab leaves the page,
        // for instance for the tab bar.
        for (QWidget *w : controlsOf(page))
            if (w->hasFocus())
                focused = w;
        QVERIFY2(focused, qPrintable(QStringLiteral("nothing of the page has focus at step %1").arg(step)));
        visited << focused;
        // What Tab reaches is in sight.
        if (QScrollArea *area = scrollAreaOf(focused))
            QVERIFY2(
                area->viewport()->rect().contains(QRect(focused->mapTo(area->viewport(), QPoint()), focused->size())),
                qPrintable(nameOf(focused)));
        // The key goes to whatever holds the focus now, so each step depends on the one before,
        // and a wrong turn shows up in the list of visited names.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QStringList names;
    for (QWidget *w : visited)
        names << nameOf(w);
    // Compares the whole sequence at once, which also catches a control visited twice. On failure
    // the names show the order actually taken.
    QVERIFY2(visited == expected, qPrintable(names.join(QStringLiteral(", "))));
    // The order on the screen is the same: each control below the previous one, or right of it
    // on the same row.
    for (int i = 1; i < expected.size(); ++i) {
        const QRect before(expected[i - 1]->mapTo(page, QPoint()), expected[i - 1]->size());
        const QRect after(expected[i]->mapTo(page, QPoint()), expected[i]->size());
        // The last pair, Ipv6 and the save button, is left out because the button does not scroll:
        // its distance from a scrolled control depends on the scroll position.
        if (scrollAreaOf(expected[i - 1]) == scrollAreaOf(expected[i])) {
            // For example, a control with its top at 40 follows one covering 10 to 30 as below it.
            // One with its top at 12 shares that row and must start at or beyond the other's right
            // edge.
            const bool below = after.top() >= before.bottom();
            const bool right = after.left() >= before.right() && after.top() < before.bottom();
            QVERIFY2(below || right, qPrintable(nameOf(expected[i])));
        }
    }
}

// Provides main() with a QApplication, which the widgets need. The include after it brings in the
// generated meta-object code, required because the class with Q_OBJECT is defined in a source file
// and not in a header.
QTEST_MAIN(TestSettingsPage)
#include "tst_settingspage.moc"
