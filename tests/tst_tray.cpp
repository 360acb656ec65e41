/*
 * Drives a MainWindow with its tray icon, menus and boxes through triggered actions, emitted
 * signals and simulated input, and checks what the user would then see. init() lays out a fresh
 * folder, server table, scripted message boxes and URL recorder before each run, and makeWindow()
 * builds and shows a window on top of them. Whatever a window is to find at its start, such as a
 * setting or a file, is therefore put in place before makeWindow() is called. The outcome is read
 * from m_boxes.shown, m_urls.opened, the window's own state or files left in the folder.
 * Availability override, URL handlers and box hook reach beyond one window, so cleanup() takes
 * them out again.
 */
#include "common/regionaltime.h"
#include "common/settingsstore.h"
#include "monitor/alerts/alertcontrol.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/shell/aboutbox.h"
#include "monitor/shell/mainwindow.h"
#include "monitor/shell/menucommands.h"
#include "monitor/shell/messageboxes.h"
#include "monitor/shell/programicon.h"
#include "monitor/shell/reportbox.h"
#include "monitor/shell/serverpage.h"
#include "monitor/shell/settingspage.h"
#include "monitor/shell/trayicon.h"
#include "tests/support/recordingsound.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/testfolder.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimeEdit>
#include <QtTest>

namespace {

// Where QDesktopServices::openUrl would have gone.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // In the order of the calls. Tests compare the whole list, so an unexpected extra URL fails
    // them too; init() empties it.
    QList<QUrl> opened;

public slots:
    // Qt calls this through the name "open" given to setUrlHandler(), so it has to stay a slot
    // with this name and one QUrl argument.
    void open(const QUrl &url) { opened << url; }
};

// "name|caption" of every entry of a menu, separators as "name|-".
QStringList entries(const QMenu *menu)
{
    QStringList list;
    // A submenu counts as one entry under its own name; what is inside it is not listed.
    for (const QAction *action : menu->actions())
        list << action->objectName() + QLatin1Char('|')
                + (action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}

// An entry of the menu bar or of the tray's popup menu.
QAction *entry(const MainWindow *window, const QString &name)
{
    // The window's own descendants are searched first and win if a name occurs in both places. The
    // popup menu is asked separately, so its entries are found even if it is not a descendant of
    // the window.
    auto *action = window->findChild<QAction *>(name);
    if (!action)
        action = window->trayIcon->menu()->findChild<QAction *>(name);
    // A wrong name is a mistake in the test itself. Ending the whole run here spares the callers a
    // null check before trigger().
    if (!action)
        qFatal("no menu entry %s", qPrintable(name));
    return action;
}

QAction *entry(const MainWindow *window, const char *name)
{
    return entry(window, QString::fromLatin1(name));
}

// An executable shell script that leaves "<script>.ran" beside itself when it runs.
void writeMarkerProgram(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // "$0" is the path the script was started by, so the marker lands beside the very copy that
    // ran. That is how two programs of the same name are told apart.
    file.write("#!/bin/sh\necho ran > \"$0.ran\"\n");
    file.close();
    // The execute bit is added to the permissions the file already has; without it the script
    // could neither be started nor be found through PATH. A failing QVERIFY leaves just this
    // helper: the calling test is marked as failed but goes on.
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

}   // namespace

// QtTest runs the private slots in the order declared here. A slot named like a test with "_data"
// added supplies its rows, and init() and cleanup() surround each row, not just each test.
class TestTray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menusAsListed();
    void nothingClipped_data();
    void nothingClipped();
    void tooltipIsTheFirstCaption();
    void hideAndShow_data();
    void hideAndShow();
    void iconClickShowsWindow_data();
    void iconClickShowsWindow();
    void minimiseGoesToTray();
    void noTrayMinimisesAndSaysSoOnce();
    void quitFromTrayWhileHidden_data();
    void quitFromTrayWhileHidden();
    void fileCommands_data();
    void fileCommands();
    void soundNotHeardIsSaid_data();
    void soundNotHeardIsSaid();
    void viewerBesideThenOnPath_data();
    void viewerBesideThenOnPath();
    void aboutBoxMadeOnceAndClosedByKey_data();
    void aboutBoxMadeOnceAndClosedByKey();
    void supportAddressOpensMailOnly();
    void supportAddressIsNavy();
    void programIconPicksAsPlainIcon_data();
    void programIconPicksAsPlainIcon();
    void aboutBoxDoesNotHoldAWait();
    void muteFromTrayMenu_data();
    void muteFromTrayMenu();
    void muteUntilATimeOfDay();

private:
    std::unique_ptr<MainWindow> makeWindow();

    // Replaced by init(), so files left by one row are not there for the next.
    std::unique_ptr<TestFolder> m_dir;
    // A window works on this table by reference. The windows are locals of the tests and are gone
    // before init() puts a new table here.
    std::unique_ptr<ServerTable> m_table;
    // Its address is what MessageBoxes::install() gets, so init() resets it by assignment and does
    // not make a new object.
    ScriptedBoxes m_boxes;
    UrlRecorder m_urls;
};

// The sound server is one that is not there, so that the machine's sound device never counts.
void TestTray::initTestCase()
{
    // Set before any window or sound is made, because the sound client looks at the variable when
    // it connects. The "sound there, no device" row of fileCommands() depends on it.
    qputenv("PULSE_SERVER", "unix:/nonexistent/sentinex-test-sound");
}

void TestTray::init()
{
    m_dir = std::make_unique<TestFolder>();
    // Forgets the boxes shown so far and the answer an earlier test asked for.
    m_boxes = ScriptedBoxes();
    MessageBoxes::install(&m_boxes);
    m_urls.opened.clear();
    // With a handler set, openUrl() calls the recorder's slot and starts no desktop program.
    // "file" covers the manual and "mailto" the support address.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_urls, "open");
    // 1 stands for a tray that is there, whatever the machine has; noTrayMinimisesAndSaysSoOnce()
    // changes it to 0.
    TrayIcon::overrideAvailable(1);
    m_table = std::make_unique<ServerTable>(CheckTable::layout());
}

void TestTray::cleanup()
{
    // Ends the override, so that it does not outlast the test.
    TrayIcon::overrideAvailable(-1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    // The hook points at a member of this object and must not be left behind.
    MessageBoxes::install(nullptr);
}

std::unique_ptr<MainWindow> TestTray::makeWindow()
{
    auto window = std::make_unique<MainWindow>(*m_table);
    // Both folders are given before FormCreate(), so that the start-up work already sees the
    // test's folder.
    window->setDataFolder(m_dir->filePath(QStringLiteral("DATA")));
    window->commands().setFolder(m_dir->path());
    window->FormCreate();
    // Shown here because the tests that hide or minimise start from a visible window.
    window->show();
    return window;
}

void TestTray::menusAsListed()
{
    const auto window = makeWindow();
    QMenuBar *bar = window->menuBar();
    QCOMPARE(bar->objectName(), QStringLiteral("mainMenu"));
    // Both menus are flattened into one list: a line for each menu, then its entries indented by
    // two spaces.
    QStringList shown;
    for (const QAction *menu : bar->actions()) {
        shown << menu->menu()->objectName() + QLatin1Char('|') + menu->text();
        for (const QString &line : entries(menu->menu()))
            shown << QStringLiteral("  ") + line;
    }
    // The popup menu has no caption to show, so its heading is the bare name, and the next line
    // checks that the menu really carries it.
    shown << QStringLiteral("menu");
    QCOMPARE(window->trayIcon->menu()->objectName(), QStringLiteral("menu"));
    for (const QString &line : entries(window->trayIcon->menu()))
        shown << QStringLiteral("  ") + line;

    const QStringList listed = {
        QStringLiteral("fileMenu|Súbor"),
        QStringLiteral("  startAction|Štart !"),
        QStringLiteral("  stopAction|Stop !"),
        QStringLiteral("  closeSeparator|-"),
        QStringLiteral("  closeWindowAction|Zatvoriť"),
        QStringLiteral("  quitSeparator|-"),
        QStringLiteral("  quitWindowAction|Ukončiť"),
        QStringLiteral("viewMenu|Zobraziť"),
        QStringLiteral("  reportsWindowAction|Zonam reportov"),
        QStringLiteral("toolsMenu|Nástroje"),
        QStringLiteral("  startWithSessionAction|Spúšťať pri štarte "),
        QStringLiteral("  stopStartingWithSessionAction|Nespúšťať pri štarte "),
        QStringLiteral("  soundSeparator|-"),
        QStringLiteral("  warningSoundAction|Prehrať zvukovú výstrahu"),
        QStringLiteral("  serverListSeparator|-"),
        QStringLiteral("  exportServersAction|Exportovať zoznam serverov..."),
        QStringLiteral("  importServersAction|Importovať zoznam serverov..."),
        QStringLiteral("  serverOptionsAction|Nastavenia servera (TLS, odozva)..."),
        QStringLiteral("  muteSeparator|-"),
        QStringLiteral("  muteMenu|Stlmiť upozornenia"),
        QStringLiteral("helpMenu|Pomoc"),
        QStringLiteral("  manualAction|Príručka"),
        QStringLiteral("  aboutAction|O programe"),
        QStringLiteral("menu"),
        QStringLiteral("  openAction|Otvoriť"),
        QStringLiteral("  closeAction|Zatvoriť"),
        QStringLiteral("  trayReportsSeparator|-"),
        QStringLiteral("  reportsAction|Reporty"),
        QStringLiteral("  muteMenu|Stlmiť upozornenia"),
        QStringLiteral("  trayQuitSeparator|-"),
        QStringLiteral("  quitAction|Ukončiť"),
    };
    // Order, captions (with their trailing spaces) and separators all count, so a new, moved or
    // renamed entry has to be entered in the list above as well.
    QCOMPARE(shown, listed);
    QVERIFY(!entry(window.get(), "startAction")->isChecked());
    QVERIFY(!entry(window.get(), "stopAction")->isChecked());
    QCOMPARE(window->closeButton->text(), QStringLiteral("Zatvoriť formulár"));
    QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    // The window has a fixed size: no maximise button, and the smallest size equals the largest.
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(window->minimumSize(), window->maximumSize());
}

void TestTray::nothingClipped_data()
{
    // Index of the tab to look at. Each page needs a row of its own, since widgets on the page
    // behind are not visible and are passed over.
    QTest::addColumn<int>("page");
    QTest::newRow("IP adresy") << 0;
    QTest::newRow("Nastavenia") << 1;
}

// At the fixed size every caption and box gets at least the room its text needs.
void TestTray::nothingClipped()
{
    QFETCH(int, page);
    const auto window = makeWindow();
    auto *pages = window->findChild<QTabWidget *>();
    pages->setCurrentIndex(page);
    // Lets the newly chosen page be laid out before anything is measured.
    QCoreApplication::processEvents();
    QStringList clipped;
    const QRect inside = window->rect();
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // Read as a property so that one loop serves every widget class; a class without "text"
        // yields an empty string and is skipped below.
        const QString text = widget->property("text").toString();
        if (!widget->isVisible() || text.isEmpty())
            continue;
        QSize need;
        // QCheckBox has to be asked for before QAbstractButton, which it also is; the button
        // branch would leave out the room for the tick box. For a plain button only the width is
        // worked out: a caption 60 wide needs 66.
        if (qobject_cast<QCheckBox *>(widget))
            need = widget->sizeHint();   // the box and its caption
        else if (qobject_cast<QAbstractButton *>(widget))   // the caption inside a frame of 3 on each side
            need = QSize(widget->fontMetrics().horizontalAdvance(text) + 6, 0);
        else if (qobject_cast<QLabel *>(widget))
            need = widget->minimumSizeHint();
        else
            continue;
        // Mapped to the window's coordinates, because a widget's own position is relative to its
        // parent. A widget sticking out of the window counts as clipped even if it is wide enough.
        const QRect place(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        if (widget->width() < need.width() || !inside.contains(place))
            clipped << QStringLiteral("%1 \"%2\" %3 < %4")
                           .arg(QString::fromLatin1(widget->metaObject()->className()), text)
                           .arg(widget->width())
                           .arg(need.width());
    }
    // Failures are gathered first, so one run names every clipped widget of the page with its
    // actual and needed width.
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
}

void TestTray::tooltipIsTheFirstCaption()
{
    const auto window = makeWindow();
    QCOMPARE(window->trayIcon->toolTip(), QStringLiteral(" Sentinex ver.1.20"));
    // The title changes all the time while the program runs; the tooltip must keep the caption the
    // window started with.
    window->setWindowTitle(QStringLiteral("12:00:00"));   // what every walk does
    QCOMPARE(window->trayIcon->toolTip(), QStringLiteral(" Sentinex ver.1.20"));
}

void TestTray::hideAndShow_data()
{
    QTest::addColumn<QString>("how");
    // Whether this way of closing puts the stored settings back over what was typed. The popup's
    // entry merely hides the window and keeps the typed text.
    QTest::addColumn<bool>("reloads");
    QTest::newRow("popup Zatvoriť") << QStringLiteral("closeAction") << false;
    QTest::newRow("menu Zatvoriť") << QStringLiteral("closeWindowAction") << true;
    QTest::newRow("Zatvoriť formulár") << QStringLiteral("closeButton") << true;
}

void TestTray::hideAndShow()
{
    QFETCH(QString, how);
    QFETCH(bool, reloads);
    // Stored before the window is built, so that the settings page loads it.
    WriteSetting(QStringLiteral("saved.sh"), setsSection(), QStringLiteral("ExtProgram"));
    const auto window = makeWindow();
    QCOMPARE(window->settingsPage()->externalProgramEdit->text(), QStringLiteral("saved.sh"));
    // Typed but not saved. The box now differs from the stored value, which lets the check after
    // closing tell a reload from plain hiding.
    window->settingsPage()->externalProgramEdit->setText(QStringLiteral("typed.sh"));

    // The form's button is a widget and not a menu action, so it is clicked and not looked up with
    // entry().
    if (how == u"closeButton")
        QTest::mouseClick(window->closeButton, Qt::LeftButton);
    else
        entry(window.get(), how)->trigger();
    QVERIFY(!window->isVisible());
    QCOMPARE(window->settingsPage()->externalProgramEdit->text(),
             reloads ? QStringLiteral("saved.sh") : QStringLiteral("typed.sh"));
    QVERIFY(m_boxes.shown.isEmpty());

    window->trayIcon->openAction->trigger();
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());

    window->trayIcon->closeAction->trigger();
    QVERIFY(!window->isVisible());
    // The second way back: the request signal itself, without going through the popup's "Otvoriť"
    // action.
    emit window->trayIcon->openRequested();
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());
    // Hiding is not quitting: the table stays open throughout.
    QVERIFY(m_table->isOpen());
    QVERIFY(!window->reportBox()->toPlainText().contains(MainWindow::noTrayNotice()));
}

void TestTray::iconClickShowsWindow_data()
{
    using Reasons = QList<QSystemTrayIcon::ActivationReason>;
    QTest::addColumn<Reasons>("reasons");
    QTest::addColumn<bool>("hiddenFirst");
    // Whether the window is visible at the end, not whether the click changed anything. That is
    // why a click on an open window expects true.
    QTest::addColumn<bool>("shows");
    // A status-notifier tray (most desktops) reports a click as Trigger and nothing else.
    QTest::newRow("click") << Reasons{QSystemTrayIcon::Trigger} << true << true;
    QTest::newRow("double click") << Reasons{QSystemTrayIcon::DoubleClick} << true << true;
    // An embedding tray reports a double click as Trigger, then DoubleClick.
    QTest::newRow("click then double click")
        << Reasons{QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick} << true << true;
    QTest::newRow("middle click") << Reasons{QSystemTrayIcon::MiddleClick} << true << false;
    QTest::newRow("right click") << Reasons{QSystemTrayIcon::Context} << true << false;
    QTest::newRow("unknown") << Reasons{QSystemTrayIcon::Unknown} << true << false;
    // A click does not toggle: an open window stays open.
    QTest::newRow("click while open") << Reasons{QSystemTrayIcon::Trigger} << false << true;
    QTest::newRow("click then double click while open")
        << Reasons{QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick} << false << true;
}

// Through the activation signal of the real tray icon, as the desktop's tray delivers it.
void TestTray::iconClickShowsWindow()
{
    using Reasons = QList<QSystemTrayIcon::ActivationReason>;
    QFETCH(Reasons, reasons);
    QFETCH(bool, hiddenFirst);
    QFETCH(bool, shows);
    const auto window = makeWindow();
    // The Qt icon sits inside the program's own TrayIcon, and the signal has to come from it to
    // pass through the real connection.
    auto *icon = window->trayIcon->findChild<QSystemTrayIcon *>();
    QVERIFY(icon);
    if (hiddenFirst) {
        window->trayIcon->closeAction->trigger();
        QVERIFY(!window->isVisible());
    }
    // The signals are handled one after the other within emit, so in the two-signal rows
    // DoubleClick arrives when Trigger has already shown the window. It must not hide it again.
    for (QSystemTrayIcon::ActivationReason reason : reasons)
        emit icon->activated(reason);
    QCOMPARE(window->isVisible(), shows);
    QVERIFY(!window->isMinimized());
    // Activation is reported by the window system some time after show(), hence the waiting
    // comparison.
    if (shows)
        QTRY_COMPARE(QApplication::activeWindow(), window.get());
    QVERIFY(m_boxes.shown.isEmpty());
    QCOMPARE(QApplication::topLevelWidgets().count(window.get()), 1);
}

void TestTray::minimiseGoesToTray()
{
    const auto window = makeWindow();
    // Written after the window has loaded its settings, so the page does not know this value. Had
    // minimising reloaded the settings, the box would read "saved.sh" below.
    WriteSetting(QStringLiteral("saved.sh"), setsSection(), QStringLiteral("ExtProgram"));
    window->settingsPage()->externalProgramEdit->setText(QStringLiteral("typed.sh"));
    window->showMinimized();
    // The change of window state reaches the window as an event, so the hiding is waited for.
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(window->settingsPage()->externalProgramEdit->text(), QStringLiteral("typed.sh"));   // kept
    window->trayIcon->openAction->trigger();
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());
}

// A desktop without a notification area would leave no way back to a hidden window.
void TestTray::noTrayMinimisesAndSaysSoOnce()
{
    // Replaces the 1 set by init() before the window is built; cleanup() ends it.
    TrayIcon::overrideAvailable(0);
    const auto window = makeWindow();
    // Two rounds, because the notice is due at the first closing and must not be repeated at the
    // second.
    for (int round = 0; round < 2; ++round) {
        entry(window.get(), "closeWindowAction")->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(window->isMinimized());
        QTest::qWait(20);   // a minimised window stays in the task bar
        QVERIFY(window->isVisible());
        // Restores the window, so the next round starts from the same state as the first.
        window->trayIcon->openAction->trigger();
        QVERIFY(!window->isMinimized());
    }
    // The notice goes to the report box and not to a message box, which would need an answer.
    QCOMPARE(window->reportBox()->toPlainText().count(MainWindow::noTrayNotice()), 1);
    QVERIFY(m_boxes.shown.isEmpty());
}

void TestTray::quitFromTrayWhileHidden_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void TestTray::quitFromTrayWhileHidden()
{
    QFETCH(bool, answer);
    const auto window = makeWindow();
    QSignalSpy closed(window.get(), &MainWindow::closed);
    window->trayIcon->closeAction->trigger();
    // Set before quitting, because the scripted box replies at once with this value and waits for
    // nobody.
    m_boxes.answer = answer;
    window->trayIcon->quitAction->trigger();
    // A shown box is recorded as "title|text". Exactly one question is expected, although the
    // window is hidden when it is asked.
    QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("Sentinex|") + MainWindow::closeQuestion()});
    QCOMPARE(closed.size(), answer ? 1 : 0);
    // "No" must leave everything running: no closed signal, the table still open and, as checked
    // next, the window still in the tray.
    QCOMPARE(m_table->isOpen(), !answer);
    QVERIFY(!window->isVisible());
}

void TestTray::fileCommands_data()
{
    QTest::addColumn<QString>("entryName");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("present");
    // An empty message means that no box may appear.
    QTest::addColumn<QString>("message");
    QTest::newRow("sound missing") << QStringLiteral("warningSoundAction") << QStringLiteral("warning.wav") << false
                                   << QStringLiteral("Chýba súbor \"warning.waw\" !!!");
    QTest::newRow("sound there, no device")
        << QStringLiteral("warningSoundAction") << QStringLiteral("warning.wav") << true
        << QStringLiteral("Zvuk výstrahy sa nedá prehrať: počítač nemá žiadne zvukové zariadenie.");
    QTest::newRow("manual missing") << QStringLiteral("manualAction") << QStringLiteral("sentinex.rtf") << false
                                    << QStringLiteral("Chýba uživateľská príručka (súbor sentinex.rtf).");
    QTest::newRow("manual there") << QStringLiteral("manualAction") << QStringLiteral("sentinex.rtf") << true
                                  << QString();
}

void TestTray::fileCommands()
{
    QFETCH(QString, entryName);
    QFETCH(QString, file);
    QFETCH(bool, present);
    QFETCH(QString, message);
    const QString path = m_dir->filePath(file);
    if (present)
        QVERIFY(QFile::copy(QStringLiteral(SENTINEX_TEST_SOURCE_DIR "/../assets/") + file, path));
    // The working folder never counts: only the program's folder does.
    QFile decoy(QDir::current().filePath(file));
    // The decoy is made just for the rows where the file is missing, and not if the working folder
    // already has such a file, which must be neither overwritten nor removed. Finding the decoy
    // would suppress the expected message.
    const bool madeDecoy = !present && !decoy.exists() && decoy.open(QIODevice::WriteOnly);
    decoy.close();

    const auto window = makeWindow();
    entry(window.get(), entryName)->trigger();
    // Removed before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the file behind.
    if (madeDecoy)
        decoy.remove();
    QCOMPARE(m_boxes.shown, message.isEmpty() ? QStringList() : QStringList{message});
    const bool manual = file.endsWith(u".rtf");
    // A URL is expected in one case: the manual, when it is there. It has to point into the test's
    // folder.
    QCOMPARE(m_urls.opened, manual && present ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>());
}

void TestTray::soundNotHeardIsSaid_data()
{
    // What the player reports as the reason; empty when the sound was heard. The box shows the
    // same words after the colon.
    QTest::addColumn<QString>("unheard");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("heard") << QString() << QStringList();
    QTest::newRow("file not read") << QStringLiteral("súbor zvuku sa nedá prečítať")
                                   << QStringList{QStringLiteral(
                                          "Zvuk výstrahy sa nedá prehrať: súbor zvuku sa nedá prečítať.")};
}

// A sound the player started and then could not make heard is said in a box.
void TestTray::soundNotHeardIsSaid()
{
    QFETCH(QString, unheard);
    QFETCH(QStringList, shown);
    QVERIFY(QFile::copy(QStringLiteral(SENTINEX_TEST_SOURCE_DIR "/../assets/warning.wav"),
                        m_dir->filePath(QStringLiteral("warning.wav"))));
    QStringList played;
    RecordingSound sound(&played);
    sound.unheard = unheard;
    QWidget window;
    // The commands get a plain widget as parent and the recording sound, so the result depends
    // neither on a main window nor on a sound device.
    MenuCommands commands(&window, sound);
    commands.setFolder(m_dir->path());
    commands.playWarningSound();
    // The same in both rows: the sound was started, and the difference lies just in what was
    // reported afterwards.
    QCOMPARE(played, QStringList{QStringLiteral("sound warning.wav")});
    QCOMPARE(m_boxes.shown, shown);
}

void TestTray::viewerBesideThenOnPath_data()
{
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("onPath");
    QTest::addColumn<QString>("entryName");
    QTest::newRow("beside and on PATH") << true << true << QStringLiteral("reportsWindowAction");
    QTest::newRow("on PATH only") << false << true << QStringLiteral("reportsAction");
    QTest::newRow("nowhere") << false << false << QStringLiteral("reportsWindowAction");
    QTest::newRow("nowhere, popup") << false << false << QStringLiteral("reportsAction");
}

void TestTray::viewerBesideThenOnPath()
{
    QFETCH(bool, beside);
    QFETCH(bool, onPath);
    QFETCH(QString, entryName);
    const QString pathFolder = m_dir->filePath(QStringLiteral("path"));
    QVERIFY(QDir().mkpath(pathFolder));
    const QString besideProgram = m_dir->filePath(QStringLiteral("sentiview"));
    const QString pathProgram = pathFolder + QStringLiteral("/sentiview");
    if (beside)
        writeMarkerProgram(besideProgram);
    if (onPath)
        writeMarkerProgram(pathProgram);
    // Kept so that the change can be undone; the environment belongs to the whole process.
    const QByteArray oldPath = qgetenv("PATH");
    // The test's folder goes first, so its viewer is found before any other of that name on PATH.
    qputenv("PATH", pathFolder.toUtf8() + ':' + oldPath);

    const auto window = makeWindow();
    entry(window.get(), entryName)->trigger();
    // Put back before the checks, which may leave the test early.
    qputenv("PATH", oldPath);

    // The script runs as a process of its own, so its marker may appear after trigger() has
    // returned.
    if (beside)
        QTRY_VERIFY(QFile::exists(besideProgram + QStringLiteral(".ran")));
    else if (onPath)
        QTRY_VERIFY(QFile::exists(pathProgram + QStringLiteral(".ran")));
    QTest::qWait(200);   // time for a wrong one to run as well
    // The copy on PATH may run just when there is none beside the program: with both present this
    // expects false, with PATH alone it expects true.
    QCOMPARE(QFile::exists(pathProgram + QStringLiteral(".ran")), onPath && !beside);
    // When no viewer is found the entry does nothing at all: no box and no URL.
    QVERIFY(m_boxes.shown.isEmpty());
    QVERIFY(m_urls.opened.isEmpty());
}

void TestTray::aboutBoxMadeOnceAndClosedByKey_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void TestTray::aboutBoxMadeOnceAndClosedByKey()
{
    QFETCH(int, key);
    WriteSetting(QStringLiteral("podpora@sentinex.test"), setsSection(), QStringLiteral("SupportMail"));
    WriteSetting(QStringLiteral("Ján Kováč"), setsSection(), QStringLiteral("Author"));
    const auto window = makeWindow();
    // The box is made at its first use, not together with the window.
    QVERIFY(!window->aboutBox());
    QVERIFY(!window->findChild<AboutBox *>());

    QList<QWidget *> shown;
    // Queues the key press before the box is opened. The timer fires in whichever event loop runs
    // next, so this works whether or not the box runs a loop of its own. The modal widget is noted
    // even when null, which makes the comparison of the list fail.
    const auto pressWhenShown = [&] {
        QTimer::singleShot(0, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            shown << modal;
            if (modal)
                QTest::keyClick(modal, Qt::Key(key));
        });
    };
    pressWhenShown();
    entry(window.get(), "aboutAction")->trigger();   // opens the box and returns
    AboutBox *box = window->aboutBox();
    QVERIFY(box);
    QTRY_COMPARE(shown, QList<QWidget *>{box});
    QTRY_VERIFY(!box->isVisible());

    pressWhenShown();
    entry(window.get(), "aboutAction")->trigger();
    // The second opening shows the same object again, and the count further down confirms that no
    // other was made.
    QCOMPARE(window->aboutBox(), box);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QTRY_COMPARE(shown, (QList<QWidget *>{box, box}));
    QTRY_VERIFY(!box->isVisible());
    QCOMPARE(window->findChildren<AboutBox *>().size(), 1);

    QCOMPARE(box->windowTitle(), QStringLiteral("O programe"));
    QCOMPARE(box->ProductName->text(), QStringLiteral("Program Sentinex"));
    QCOMPARE(box->Version->text(), QStringLiteral("verzia 1.20"));
    QCOMPARE(box->supportAddressLabel->text(), QStringLiteral("podpora@sentinex.test"));
    QCOMPARE(box->authorCaption->text(), QStringLiteral("Autor programu:"));
    QCOMPARE(box->authorLabel->text(), QStringLiteral("Ján Kováč"));
    QCOMPARE(box->OKButton->text(), QStringLiteral("OK"));
    // Being the default button is what lets Enter close the box.
    QVERIFY(box->OKButton->isDefault());
    QVERIFY(!box->ProgramIcon->pixmap().isNull());
}

// A "?" in the address must not add headers or attachments to the new message.
void TestTray::supportAddressOpensMailOnly()
{
    WriteSetting(QStringLiteral("podpora@sentinex.test?attach=/etc/passwd"), setsSection(),
                 QStringLiteral("SupportMail"));
    AboutBox box;
    box.show();
    QTest::mouseClick(box.supportAddressLabel, Qt::LeftButton);
    QCOMPARE(m_urls.opened.size(), 1);
    const QUrl url = m_urls.opened.first();
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    // The whole setting stays in the path: the "?" is kept as part of the address and does not
    // start a query.
    QCOMPARE(url.path(), QStringLiteral("podpora@sentinex.test?attach=/etc/passwd"));
    QVERIFY(!url.hasQuery());

    WriteSetting(QStringLiteral("podpora@sentinex.test"), setsSection(), QStringLiteral("SupportMail"));
    // A new box, since it is to take up the setting just changed.
    AboutBox plain;
    plain.show();
    QTest::mouseClick(plain.supportAddressLabel, Qt::LeftButton);
    // The first click is still in the list, so the newest entry is compared.
    QCOMPARE(m_urls.opened.last(), QUrl(QStringLiteral("mailto:podpora@sentinex.test")));
}

// The address is drawn in navy on the panel, not in the panel's own text colour.
void TestTray::supportAddressIsNavy()
{
    WriteSetting(QStringLiteral("podpora@sentinex.test"), setsSection(), QStringLiteral("SupportMail"));
    AboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // In this format each pixel is a plain opaque colour and can be compared with a qRgb() value
    // directly.
    const QImage shot = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = box.devicePixelRatioF();
    const QRect place(box.supportAddressLabel->mapTo(&box, QPoint(0, 0)), box.supportAddressLabel->size());
    // The label's place is in logical units, the picture in device pixels. At a ratio of 2 a label
    // at (10, 20) starts at pixel (20, 40).
    const QRect pixels((QPointF(place.topLeft()) * ratio).toPoint(), (QSizeF(place.size()) * ratio).toSize());
    // Taken from the label's top left corner, where no letter is expected.
    const QRgb background = shot.pixel(pixels.topLeft());
    const QRgb navy = qRgb(0x00, 0x00, 0x80);
    int navyPixels = 0;
    int otherInk = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            // Smoothed edges are mixtures of navy and the light panel, with blue between 0x80 and
            // the panel's own. They equal neither colour but stay above 0x60, so they count as
            // neither navy nor other ink; black, with blue 0, does count.
            if (pixel == navy)
                ++navyPixels;
            else if (pixel != background && qBlue(pixel) < 0x60)   // ink of another colour: black, grey
                ++otherInk;
        }
    }
    QVERIFY2(navyPixels > 20, qPrintable(QStringLiteral("%1 navy pixels").arg(navyPixels)));
    QCOMPARE(otherInk, 0);
}

void TestTray::programIconPicksAsPlainIcon_data()
{
    QTest::addColumn<int>("side");
    // 16, 32, 64 and 256 have a picture of their own; 20, 40 and 200 fall between two pictures and
    // 400 lies beyond the largest, so both choosing and scaling are compared.
    for (int side : {16, 20, 32, 40, 64, 200, 256, 400})
        QTest::addRow("%d", side) << side;
}

// The icon reads its pictures only when drawn; it must still draw what an icon holding every
// picture draws, at every size and look.
void TestTray::programIconPicksAsPlainIcon()
{
    QFETCH(int, side);
    // The yardstick: an ordinary QIcon given the same pictures, whose choices programIcon() has to
    // match.
    QIcon plain;
    plain.addFile(QStringLiteral(":/icons/sentinex-32-16colours.png"), QSize(32, 32));
    for (int size : {16, 22, 24, 48, 64, 128, 256})
        plain.addFile(QStringLiteral(":/icons/sentinex-%1.png").arg(size), QSize(size, size));
    const QIcon icon = programIcon();
    // Just the set of sizes matters, not the order in which an icon lists them, so both lists are
    // sorted by width.
    const auto sides = [](const QList<QSize> &sizes) {
        QList<int> list;
        for (const QSize &size : sizes)
            list << size.width();
        std::sort(list.begin(), list.end());
        return list;
    };
    QCOMPARE(sides(icon.availableSizes()), sides(plain.availableSizes()));
    const QSize size(side, side);
    QCOMPARE(icon.actualSize(size), plain.actualSize(size));
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
        QCOMPARE(icon.pixmap(size, mode).toImage(), plain.pixmap(size, mode).toImage());
    // Size 32 is also compared with the picture itself, so that agreement between the two icons is
    // not the sole proof. Both sides are converted first, since images of different formats do not
    // compare equal.
    if (side == 32)
        QCOMPARE(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
                 QImage(QStringLiteral(":/icons/sentinex-32-16colours.png")).convertToFormat(QImage::Format_ARGB32));
}

// Opened from the tray in the middle of a walk, the box must not keep the walk's wait
// running until the user closes it.
void TestTray::aboutBoxDoesNotHoldAWait()
{
    const auto window = makeWindow();
    bool openDuringWait = false;
    // Fires 20 ms into the 200 ms wait below, as a click in the middle of a walk would.
    QTimer::singleShot(20, window.get(), [&] {
        entry(window.get(), "aboutAction")->trigger();
        // Reached when trigger() returns. If opening the box blocked until it was closed, it would
        // no longer be visible here and the flag would stay false.
        openDuringWait = window->aboutBox() && window->aboutBox()->isVisible();
    });
    // Should the box hold the wait after all, close it so that the test fails instead of hanging.
    QTimer rescue;   // goes with this test
    rescue.setSingleShot(true);
    connect(&rescue, &QTimer::timeout, this, [&] {
        if (window->aboutBox())
            window->aboutBox()->reject();
    });
    // Well beyond the 2000 ms limit checked below, so a wait that had to be rescued is certain to
    // fail that check.
    rescue.start(4000);

    QEventLoop wait;   // 200 ms of events, as a walk's wait gives them
    QTimer::singleShot(200, &wait, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    wait.exec();
    const qint64 took = clock.elapsed();
    QVERIFY(openDuringWait);
    // Ten times the planned 200 ms, which leaves room for a slow machine and still lies below the
    // rescue's 4000 ms.
    QVERIFY2(took < 2000, qPrintable(QStringLiteral("the wait took %1 ms").arg(took)));
    QVERIFY(window->aboutBox()->isVisible());   // still up, waiting for the user
    QCOMPARE(QApplication::activeModalWidget(), window->aboutBox());

    QTest::keyClick(window->aboutBox(), Qt::Key_Escape);
    QTRY_VERIFY(!window->aboutBox()->isVisible());
}

void TestTray::muteFromTrayMenu_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("hours");
    QTest::newRow("1 hour") << "Stlmi1h" << 1;
    QTest::newRow("4 hours") << "Stlmi4h" << 4;
}

// The tray's entry mutes the alerts: the tooltip and the report box say until when, the state
// file keeps it; ending the mute gives the tooltip back as it was.
void TestTray::muteFromTrayMenu()
{
    // This local hides the helper function entry(), so the action is looked up with findChild()
    // instead.
    QFETCH(QString, entry);
    QFETCH(int, hours);
    const auto window = makeWindow();
    const QString tip = window->trayIcon->toolTip();
    QMenu *popup = window->trayIcon->menu();
    // Searched from the popup alone, because the menu bar has a muteMenu too. findChild() also
    // reaches into the submenu.
    QAction *mute = popup->findChild<QAction *>(entry);
    QVERIFY(mute);
    // The end of the mute must lie between this moment and the same sum taken afterwards; for 4
    // hours that is 14400 seconds from now. One second is allowed below it, so that an end kept in
    // whole seconds passes as well.
    const QDateTime before = QDateTime::currentDateTime().addSecs(hours * 3600);
    mute->trigger();
    const QDateTime until = window->alertControl().mutedUntil();
    QVERIFY(until >= before.addSecs(-1) && until <= QDateTime::currentDateTime().addSecs(hours * 3600));
    // The mute is added as a second line below the usual tooltip, which itself stays unchanged.
    QCOMPARE(window->trayIcon->toolTip(),
             tip + QStringLiteral("\nUpozornenia stlmené do ") + RegionalTime::fullYearDate(until) + QLatin1Char(' ')
                 + RegionalTime::longTime(until));
    QVERIFY(window->reportBox()->toPlainText().contains(AlertControl::mutedLine(until)));
    QFile state(m_dir->filePath(QStringLiteral("DATA/alertstate.json")));
    QVERIFY(state.open(QIODevice::ReadOnly));
    // Read straight after the trigger, so the state has to be written at once and not at the next
    // walk or at exit.
    QVERIFY(state.readAll().contains("\"mutedUntil\""));

    QAction *unmute = popup->findChild<QAction *>(QStringLiteral("Zrusstlmenie"));
    QVERIFY(unmute);
    unmute->trigger();
    // An invalid time is how "not muted" is expressed.
    QVERIFY(!window->alertControl().mutedUntil().isValid());
    QCOMPARE(window->trayIcon->toolTip(), tip);
    QVERIFY(window->reportBox()->toPlainText().endsWith(AlertControl::unmutedLine()));
}

// "Do času..." asks for the time in a box that holds nothing up; OK mutes until the next such
// time, Cancel changes nothing.
void TestTray::muteUntilATimeOfDay()
{
    const auto window = makeWindow();
    QAction *until = window->findChild<QAction *>(QStringLiteral("StlmiDo"));
    QVERIFY(until);
    // Cancel comes first, while nothing is muted, so the mute found in the second round can come
    // from OK alone.
    for (const bool accept : {false, true}) {
        // Returns with the box still open, which is what allows the test to go on and fill it in.
        until->trigger();
        auto *box = window->findChild<QDialog *>(QStringLiteral("StlmiDoDialog"));
        QVERIFY(box);
        QVERIFY(box->isVisible() && box->isModal());
        auto *time = box->findChild<QTimeEdit *>();
        QVERIFY(time);
        time->setTime(QTime(3, 30));
        if (accept)
            box->accept();
        else
            box->reject();
        // Waits until the closed box is gone altogether, so that the second round finds a new box
        // and not this one.
        QTRY_VERIFY(!window->findChild<QDialog *>(QStringLiteral("StlmiDoDialog")));
        const QDateTime muted = window->alertControl().mutedUntil();
        if (!accept) {
            QVERIFY(!muted.isValid());
            continue;
        }
        // At 02:00 this means 03:30 today, at 10:00 it means 03:30 tomorrow. The two checks below
        // hold in both cases: later than now, and at most one day ahead.
        QCOMPARE(muted.time(), QTime(3, 30));
        QVERIFY(muted > QDateTime::currentDateTime());
        QVERIFY(muted <= QDateTime::currentDateTime().addDays(1));
    }
}

// Creates the application object that the widgets need and runs the slots of TestTray. The moc
// output is included after it because the classes with Q_OBJECT are defined in this source file
// and not in a header.
QTEST_MAIN(TestTray)
#include "tst_tray.moc"
