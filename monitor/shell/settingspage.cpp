/*
 * Builds the settings page at fixed coordinates and carries its values between the widgets, the
 * settings store and the recipients file. Loading runs through readStored, which needs no page,
 * then showStored and tellFailure; saving writes the store entries first and the recipients file
 * last. The getters read the widgets directly, so a caller gets what is typed before it is saved.
 * The dialogs sit behind virtual ask methods, and an empty answer from one leaves the page as it
 * was.
 */
#include "monitor/shell/settingspage.h"

#include "common/appfolder.h"
#include "common/autostart.h"
#include "common/recipientsfile.h"
#include "common/settingsstore.h"
#include "common/widgets/busycursor.h"
#include "common/widgets/filedialogs.h"
#include "monitor/settings/storedsettings.h"
#include "monitor/shell/lazystyleicon.h"
#include "monitor/shell/messageboxes.h"
#include "monitor/shell/reportbox.h"

#include <QAction>
#include <QCheckBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

// One source for the section name, so that readStored and SaveSettings address the same entries.
QString sets()
{
    return setsSection();
}

// Returns the widget with its own type, so creating and placing fit in one expression. The
// coordinates count from the parent's corner, which for the boxes in a group is the group, not the
// page.
template<class W>
W *place(W *widget, int left, int top, int width, int height)
{
    widget->setGeometry(left, top, width, height);
    return widget;
}

// No layout sizes the labels, so adjustSize fits each one to its text; build relies on that width
// to keep the interval label clear of its box.
QLabel *label(const QString &text, QWidget *parent, int left, int top)
{
    auto *l = new QLabel(text, parent);
    l->move(left, top);
    l->adjustSize();
    return l;
}

void makeBold(QAbstractButton *button)
{
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
}

}   // namespace

SettingsPage::SettingsPage(ReportBox *report, QWidget *parent)
    : QWidget(parent)
    , m_recipientsPath(RecipientsFile::defaultPath())
{
    build(report);
}

void SettingsPage::build(ReportBox *report)
{
    setMinimumSize(Size);

    intervalLabel = label(QStringLiteral("Interval v min.:"), this, 124, 11);
    // The label may reach to 2 pixels before the box: a label 90 wide gives 201 - 2 - 90 = 109,
    // which is less than 124, so it moves to 109. A narrower one stays at 124.
    intervalSpin = place(new QSpinBox(this), 201, 6, 109, 22);
    // The places were made for a narrow face: a wider one moves the label left, not under the box.
    intervalLabel->move(qMin(intervalLabel->x(), intervalSpin->x() - 2 - intervalLabel->width()), intervalLabel->y());
    // The range comes before the value because setValue clamps to the range in force at that
    // moment.
    intervalSpin->setRange(StoredSettings::MinInterval, StoredSettings::MaxInterval);
    intervalSpin->setValue(StoredSettings::DefaultInterval);
    // A spin box has no length limit of its own; it is set on the line edit that the spin box
    // keeps as a child.
    intervalSpin->findChild<QLineEdit *>()->setMaxLength(5);

    reportFolderGroup = place(new QGroupBox(QStringLiteral("Zložka pre uloženie reportov:"), this), 2, 34, 474, 47);
    reportFolderEdit = place(new QLineEdit(reportFolderGroup), 5, 16, 459, 21);
    reportFolderBrowse = reportFolderEdit->addAction(lazyStyleIcon(QStyle::SP_DirOpenIcon),
                                                     QLineEdit::TrailingPosition);
    connect(reportFolderBrowse, &QAction::triggered, this, &SettingsPage::browseReportFolder);

    buildAlertGroup();

    reportLabel = label(QStringLiteral("Report:"), this, 4, 210);
    // A box handed in is reparented as well, so from here on the page owns it and deletes it with
    // its other children.
    Rpt = report ? report : new ReportBox;
    Rpt->setParent(this);
    // setParent hides a widget, even one that was visible before, hence the explicit show().
    place(Rpt, 3, 225, 345, 108)->show();

    saveButton = place(new QPushButton(QStringLiteral("Uložiť nastavenia"), this), 357, 275, 110, 28);
    connect(saveButton, &QPushButton::clicked, this, &SettingsPage::saveWithErrorBox);
}

void SettingsPage::buildAlertGroup()
{
    mailGroup = place(new QGroupBox(QStringLiteral("Systém výstrah"), this), 1, 84, 475, 121);

    recipientsLabel = label(QStringLiteral("Odoslať na adresu:"), mailGroup, 6, 20);
    recipientList = place(new QListWidget(mailGroup), 7, 34, 120, 60);
    addRecipientButton = place(new QToolButton(mailGroup), 8, 97, 57, 21);
    addRecipientButton->setText(QStringLiteral("Pridať"));
    removeRecipientButton = place(new QToolButton(mailGroup), 71, 97, 57, 21);
    removeRecipientButton->setText(QStringLiteral("Vymazať"));
    // A wider face widens the two buttons under the list instead of cutting their captions.
    for (QToolButton *button : {addRecipientButton, removeRecipientButton})
        button->resize(qMax(button->width(), button->sizeHint().width()), button->height());
    // right() is the last pixel inside the button: at the planned width it is 8 + 57 - 1 = 64, and
    // 64 + 7 gives the planned 71. An add button widened to 80 ends at 87 and pushes its neighbour
    // to 94.
    removeRecipientButton->move(qMax(removeRecipientButton->x(), addRecipientButton->geometry().right() + 7),
                                removeRecipientButton->y());

    mailServerLabel = label(QStringLiteral("Cez SMTP server:"), mailGroup, 135, 16);
    mailServerEdit = place(new QLineEdit(mailGroup), 133, 32, 107, 21);
    mailAccountLabel = label(QStringLiteral("SMTP názov účtu:"), mailGroup, 256, 16);
    mailAccountEdit = place(new QLineEdit(mailGroup), 253, 32, 107, 21);
    // Hidden, yet still filled by showStored and written by SaveSettings, so a stored value is
    // carried through a save instead of being blanked.
    mailAccountLabel->hide();
    mailAccountEdit->hide();
    // A caption that needs more than 97 pixels makes the box grow to the left, with 3 pixels kept
    // free at the group's right edge: a hint of 110 puts it at 475 - 3 - 110 = 362.
    warningWindowsBox = place(new QCheckBox(QStringLiteral("Výstražné okná"), mailGroup), 373, 34, 97, 17);
    if (warningWindowsBox->sizeHint().width() > warningWindowsBox->width())
        warningWindowsBox->setGeometry(mailGroup->width() - 3 - warningWindowsBox->sizeHint().width(), 34,
                                       warningWindowsBox->sizeHint().width(), 17);

    externalProgramLabel = label(QStringLiteral("Spustiť externý program"), mailGroup, 134, 57);
    externalProgramEdit = place(new QLineEdit(mailGroup), 134, 73, 281, 21);
    browseProgramButton = place(new QPushButton(QStringLiteral("..."), mailGroup), 419, 73, 29, 22);
    makeBold(browseProgramButton);
    clearProgramButton = place(new QToolButton(mailGroup), 451, 73, 20, 22);
    clearProgramButton->setText(QStringLiteral("X"));
    makeBold(clearProgramButton);

    connect(addRecipientButton, &QToolButton::clicked, this, &SettingsPage::addRecipient);
    connect(removeRecipientButton, &QToolButton::clicked, this, &SettingsPage::removeRecipient);
    connect(browseProgramButton, &QPushButton::clicked, this, &SettingsPage::browseProgram);
    connect(clearProgramButton, &QToolButton::clicked, this, &SettingsPage::clearProgram);
}

// The text as it stands in the box, which may be half typed or empty; intervalToSave is what
// brings it into range.
QString SettingsPage::intervalText() const
{
    return intervalSpin->text();
}
bool SettingsPage::warningWindows() const
{
    return warningWindowsBox->isChecked();
}
QString SettingsPage::externalProgram() const
{
    return externalProgramEdit->text();
}
QString SettingsPage::reportRootText() const
{
    return reportFolderEdit->text();
}

// Keeps the order of the list and any duplicates; SaveSettings hands this same list to the
// recipients file.
QStringList SettingsPage::recipients() const
{
    QStringList lines;
    for (int i = 0; i < recipientList->count(); ++i)
        lines << recipientList->item(i)->text();
    return lines;
}

void SettingsPage::setRecipientsPath(const QString &path)
{
    m_recipientsPath = path;
}
QString SettingsPage::recipientsPath() const
{
    return m_recipientsPath;
}

// Works from the typed text: "15" stays 15, "0" is raised to the minimum, and an empty box fails
// to parse and gives the minimum too.
int SettingsPage::intervalToSave() const
{
    bool ok = false;
    const int minutes = intervalSpin->text().toInt(&ok);
    return ok ? qBound(intervalSpin->minimum(), minutes, intervalSpin->maximum()) : intervalSpin->minimum();
}

// What the monitor without a window reads, and the two SMTP fields only the page shows.
SettingsPage::Stored SettingsPage::readStored(const QString &recipientsPath)
{
    StoredSettings store(recipientsPath);
    Stored values;
    // A recipients file that cannot be read or created is reported, but the rest still loads:
    // it is read last.
    try {
        // Only a StoreError becomes text in the result; the values below are read either way, and
        // the caller decides through tellFailure whether to show it.
        store.load();
    } catch (const StoreError &e) {
        values.failure = e.message();
    }
    values.alert = store.savedWarningWindows();
    // The entry "SMTP" belongs to mailAccountEdit and "SMTPMeno" to mailServerEdit. SaveSettings
    // writes the same pairing; changing one side alone would swap the two values at the next load.
    values.smtp = ReadSetting(sets(), QStringLiteral("SMTP"));
    values.smtpServer = ReadSetting(sets(), QStringLiteral("SMTPMeno"));
    values.externalProgram = store.externalProgram();
    values.reportRoot = store.reportRootText();
    // toInt gives 0 for text that is no number; the spin box and intervalShown both raise that to
    // the minimum.
    values.interval = store.intervalText().toInt();
    values.recipients = store.recipients();
    return values;
}

// Bounds and formats without a widget, as the spin box would: with the range 1 to 720, a stored
// 900 gives "720" and 0 gives "1".
QString SettingsPage::intervalShown(int stored)
{
    return QLocale().toString(qBound(StoredSettings::MinInterval, stored, StoredSettings::MaxInterval));
}

// Does the cut that setText makes on the page's line edits, so the text is the same with or
// without a page. Shorter text comes back whole.
QString SettingsPage::fieldShown(const QString &stored)
{
    constexpr int lineEditLength = 32767;   // QLineEdit's maxLength unless set
    return stored.left(lineEditLength);
}

void SettingsPage::tellFailure(QWidget *parent, const Stored &values)
{
    if (!values.failure.isEmpty())
        MessageBoxes::current().error(parent, values.failure);
}

void SettingsPage::showStored(const Stored &values)
{
    warningWindowsBox->setChecked(values.alert);
    mailAccountEdit->setText(values.smtp);
    mailServerEdit->setText(values.smtpServer);
    externalProgramEdit->setText(values.externalProgram);
    // addItems appends, so without the clear a second load would list every recipient twice.
    recipientList->clear();
    recipientList->addItems(values.recipients);
    reportFolderEdit->setText(values.reportRoot);
    intervalSpin->setValue(values.interval);
}

void SettingsPage::LoadSettings()
{
    const Stored values = readStored(m_recipientsPath);
    showStored(values);
    // Comes last, so the page already shows everything that could be read when the error box
    // opens.
    tellFailure(this, values);
}

// The entries are written one after another with nothing rolled back: when one fails, those before
// it are already stored and the recipients file is not touched.
void SettingsPage::SaveSettings()
{
    BusyCursor hourglass;
    WriteSetting(warningWindowsBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"), sets(),
                 QStringLiteral("alert"));
    WriteSetting(externalProgramEdit->text(), sets(), QStringLiteral("ExtProgram"));
    // Writes the bounded number in plain digits, not the text of the box, so an empty box never
    // reaches the store.
    WriteSetting(QString::number(intervalToSave()), sets(), QStringLiteral("Interval"));
    WriteSetting(mailAccountEdit->text(), sets(), QStringLiteral("SMTP"));
    WriteSetting(mailServerEdit->text(), sets(), QStringLiteral("SMTPMeno"));
    WriteSetting(reportFolderEdit->text(), sets(), QStringLiteral("Dir"));
    // The wait below runs an event loop in which the page itself can be deleted. The guarded
    // pointer then turns null, and the method must leave without touching a member.
    QPointer<SettingsPage> alive(this);
    pause(100);
    if (!alive)
        return;
    RecipientsFile::save(m_recipientsPath, recipients());
}

// A short wait that keeps the window painting and the clock ticking, but lets no click or
// key through, so the save cannot start again inside itself.
void SettingsPage::pause(int ms)
{
    // The timer has the loop as its context, so it cannot fire into a loop that is gone. User
    // input held back here is not dropped; it is delivered once the outer loop runs again.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// The slot behind the save button: an exception must not travel on into Qt's event loop.
// StoreError carries a QString message, while what() must first be decoded from the local 8-bit
// encoding.
void SettingsPage::saveWithErrorBox()
{
    try {
        SaveSettings();
    } catch (const StoreError &e) {
        MessageBoxes::current().error(this, e.message());
    } catch (const std::exception &e) {
        MessageBoxes::current().error(this, QString::fromLocal8Bit(e.what()));
    }
}

void SettingsPage::browseProgram()
{
    const QString current = externalProgramEdit->text();
    // Opens the dialog beside the program already entered: "/opt/tools/alarm" starts it in
    // "/opt/tools".
    const QString startFolder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    const QString chosen = askProgramFile(startFolder);
    if (!chosen.isEmpty())
        externalProgramEdit->setText(chosen);
}

void SettingsPage::clearProgram()
{
    externalProgramEdit->clear();
}

void SettingsPage::addRecipient()
{
    const QString recipient = askRecipient();
    if (recipient.isEmpty())
        return;
    // A refused text leaves the list unchanged. An accepted one goes in exactly as typed, without
    // trimming or a search for duplicates.
    if (!RecipientsFile::isAcceptable(recipient)) {
        MessageBoxes::current().plain(this,
                                      QStringLiteral("Adresa ani číslo nesmú obsahovať zalomenie riadku "
                                                     "ani iné riadiace znaky. Príjemca nebol pridaný."));
        return;
    }
    recipientList->addItem(recipient);
}

void SettingsPage::removeRecipient()
{
    // The current row can outlive its selection, so both are checked and nothing unmarked is
    // removed. The row is -1 when there is no current item, and takeItem hands over ownership,
    // hence the delete.
    const int row = recipientList->currentRow();
    if (row >= 0 && recipientList->item(row)->isSelected())
        delete recipientList->takeItem(row);
}

void SettingsPage::browseReportFolder()
{
    const QString chosen = askFolder(reportFolderEdit->text());
    if (!chosen.isEmpty())
        reportFolderEdit->setText(chosen);
}

// Static and separate from SaveSettings: the menu entry needs no page, and its effect does not
// wait for the save button.
void SettingsPage::startWithSession()
{
    SetAutostart(true, AppFolder::executable());
}
void SettingsPage::stopStartingWithSession()
{
    SetAutostart(false, AppFolder::executable());
}

QString SettingsPage::askProgramFile(const QString &startFolder)
{
    // Programs here carry no ".exe": the filter keeps its name but shows every file.
    return FileDialogs::openFileName(this, QStringLiteral("Výber externého programu"), startFolder,
                                     QStringLiteral("Program (*)"));
}

QString SettingsPage::askFolder(const QString &startFolder)
{
    return FileDialogs::existingFolder(this, QString(), startFolder);
}

// Cancel and an accepted empty field both come back as empty text, which addRecipient treats as
// nothing to add.
QString SettingsPage::askRecipient()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("E-Mail adresa / mobil"),
                                               QStringLiteral("Zadajte E-Mail, alebo číslo mobilu:"), QLineEdit::Normal,
                                               QString(), &ok);
    return ok ? text : QString();
}
