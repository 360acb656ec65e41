#include "monitor/shell/settingspage.h"

#include "common/appfolder.h"
#include "common/widgets/busycursor.h"
#include "common/widgets/filedialogs.h"
#include "common/globa.h"
#include "monitor/shell/lazystyleicon.h"
#include "monitor/shell/messageboxes.h"
#include "common/recipientsfile.h"
#include "monitor/engine/storedsettings.h"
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
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QLocale>
#include <QTimer>
#include <QToolButton>

namespace {

QString sets() { return SetsSection(); }

template<class W>
W *place(W *widget, int left, int top, int width, int height)
{
    widget->setGeometry(left, top, width, height);
    return widget;
}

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

} // namespace

SettingsPage::SettingsPage(ReportBox *report, QWidget *parent)
    : QWidget(parent)
    , m_recipientsPath(RecipientsFile::defaultPath())
{
    build(report);
}

void SettingsPage::build(ReportBox *report)
{
    setMinimumSize(Size);

    Label2 = label(QStringLiteral("Interval v min.:"), this, 124, 11);
    Spin = place(new QSpinBox(this), 201, 6, 109, 22);
    // The places were made for a narrow face: a wider one moves the label left, not under the box.
    Label2->move(qMin(Label2->x(), Spin->x() - 2 - Label2->width()), Label2->y());
    Spin->setRange(StoredSettings::MinInterval, StoredSettings::MaxInterval);
    Spin->setValue(StoredSettings::DefaultInterval);
    Spin->findChild<QLineEdit *>()->setMaxLength(5);

    GroupBox1 = place(new QGroupBox(QStringLiteral("Zložka pre uloženie reportov:"), this), 2, 34, 474, 47);
    DE = place(new QLineEdit(GroupBox1), 5, 16, 459, 21);
    DEBrowse = DE->addAction(lazyStyleIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    connect(DEBrowse, &QAction::triggered, this, &SettingsPage::DEBrowseClick);

    buildAlertGroup();

    Label6 = label(QStringLiteral("Report:"), this, 4, 210);
    Rpt = report ? report : new ReportBox;
    Rpt->setParent(this);
    place(Rpt, 3, 225, 345, 108)->show();

    Button1 = place(new QPushButton(QStringLiteral("Uložiť nastavenia"), this), 357, 275, 110, 28);
    connect(Button1, &QPushButton::clicked, this, &SettingsPage::Button1Click);
}

void SettingsPage::buildAlertGroup()
{
    GroupBox2 = place(new QGroupBox(QStringLiteral("Systém výstrah"), this), 1, 84, 475, 121);

    Label1 = label(QStringLiteral("Odoslať na adresu:"), GroupBox2, 6, 20);
    ListBox1 = place(new QListWidget(GroupBox2), 7, 34, 120, 60);
    SpeedButton3 = place(new QToolButton(GroupBox2), 8, 97, 57, 21);
    SpeedButton3->setText(QStringLiteral("Pridať"));
    SpeedButton4 = place(new QToolButton(GroupBox2), 71, 97, 57, 21);
    SpeedButton4->setText(QStringLiteral("Vymazať"));
    // A wider face widens the two buttons under the list instead of cutting their captions.
    for (QToolButton *button : {SpeedButton3, SpeedButton4})
        button->resize(qMax(button->width(), button->sizeHint().width()), button->height());
    SpeedButton4->move(qMax(SpeedButton4->x(), SpeedButton3->geometry().right() + 7), SpeedButton4->y());

    Label3 = label(QStringLiteral("Cez SMTP server:"), GroupBox2, 135, 16);
    Edit3 = place(new QLineEdit(GroupBox2), 133, 32, 107, 21);
    Label4 = label(QStringLiteral("SMTP názov účtu:"), GroupBox2, 256, 16);
    Edit2 = place(new QLineEdit(GroupBox2), 253, 32, 107, 21);
    Label4->hide();
    Edit2->hide();
    VO = place(new QCheckBox(QStringLiteral("Výstražné okná"), GroupBox2), 373, 34, 97, 17);
    if (VO->sizeHint().width() > VO->width())
        VO->setGeometry(GroupBox2->width() - 3 - VO->sizeHint().width(), 34, VO->sizeHint().width(), 17);

    Label5 = label(QStringLiteral("Spustiť externý program"), GroupBox2, 134, 57);
    Edit4 = place(new QLineEdit(GroupBox2), 134, 73, 281, 21);
    Button3 = place(new QPushButton(QStringLiteral("..."), GroupBox2), 419, 73, 29, 22);
    makeBold(Button3);
    SpeedButton1 = place(new QToolButton(GroupBox2), 451, 73, 20, 22);
    SpeedButton1->setText(QStringLiteral("X"));
    makeBold(SpeedButton1);

    connect(SpeedButton3, &QToolButton::clicked, this, &SettingsPage::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &SettingsPage::SpeedButton4Click);
    connect(Button3, &QPushButton::clicked, this, &SettingsPage::Button3Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &SettingsPage::SpeedButton1Click);
}

QString SettingsPage::intervalText() const { return Spin->text(); }
bool SettingsPage::warningWindows() const { return VO->isChecked(); }
QString SettingsPage::externalProgram() const { return Edit4->text(); }
QString SettingsPage::reportRootText() const { return DE->text(); }

QStringList SettingsPage::recipients() const
{
    QStringList lines;
    for (int i = 0; i < ListBox1->count(); ++i)
        lines << ListBox1->item(i)->text();
    return lines;
}

void SettingsPage::setRecipientsPath(const QString &path) { m_recipientsPath = path; }
QString SettingsPage::recipientsPath() const { return m_recipientsPath; }

int SettingsPage::intervalToSave() const
{
    bool ok = false;
    const int minutes = Spin->text().toInt(&ok);
    return ok ? qBound(Spin->minimum(), minutes, Spin->maximum()) : Spin->minimum();
}

// What the monitor without a window reads, and the two SMTP fields only the page shows.
SettingsPage::Stored SettingsPage::readStored(const QString &recipientsPath)
{
    StoredSettings store(recipientsPath);
    Stored values;
    // A recipients file that cannot be read or created is reported, but the rest still loads:
    // it is read last.
    try {
        store.load();
    } catch (const StoreError &e) {
        values.failure = e.message();
    }
    values.alert = store.savedWarningWindows();
    values.smtp = ReadSetting(sets(), QStringLiteral("SMTP"));
    values.smtpServer = ReadSetting(sets(), QStringLiteral("SMTPMeno"));
    values.externalProgram = store.externalProgram();
    values.reportRoot = store.reportRootText();
    values.interval = store.intervalText().toInt();
    values.recipients = store.recipients();
    return values;
}

QString SettingsPage::intervalShown(int stored)
{
    return QLocale().toString(qBound(StoredSettings::MinInterval, stored, StoredSettings::MaxInterval));
}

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
    VO->setChecked(values.alert);
    Edit2->setText(values.smtp);
    Edit3->setText(values.smtpServer);
    Edit4->setText(values.externalProgram);
    ListBox1->clear();
    ListBox1->addItems(values.recipients);
    DE->setText(values.reportRoot);
    Spin->setValue(values.interval);
}

void SettingsPage::LoadSettings()
{
    const Stored values = readStored(m_recipientsPath);
    showStored(values);
    tellFailure(this, values);
}

void SettingsPage::SaveSettings()
{
    BusyCursor hourglass;
    WriteSetting(VO->isChecked() ? QStringLiteral("1") : QStringLiteral("0"), sets(), QStringLiteral("alert"));
    WriteSetting(Edit4->text(), sets(), QStringLiteral("ExtProgram"));
    WriteSetting(QString::number(intervalToSave()), sets(), QStringLiteral("Interval"));
    WriteSetting(Edit2->text(), sets(), QStringLiteral("SMTP"));
    WriteSetting(Edit3->text(), sets(), QStringLiteral("SMTPMeno"));
    WriteSetting(DE->text(), sets(), QStringLiteral("Dir"));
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
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void SettingsPage::Button1Click()
{
    try {
        SaveSettings();
    } catch (const StoreError &e) {
        MessageBoxes::current().error(this, e.message());
    } catch (const std::exception &e) {
        MessageBoxes::current().error(this, QString::fromLocal8Bit(e.what()));
    }
}

void SettingsPage::Button3Click()
{
    const QString current = Edit4->text();
    const QString startFolder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    const QString chosen = askProgramFile(startFolder);
    if (!chosen.isEmpty())
        Edit4->setText(chosen);
}

void SettingsPage::SpeedButton1Click() { Edit4->clear(); }

void SettingsPage::SpeedButton3Click()
{
    const QString recipient = askRecipient();
    if (recipient.isEmpty())
        return;
    if (!RecipientsFile::isAcceptable(recipient)) {
        MessageBoxes::current().plain(this, QStringLiteral("Adresa ani číslo nesmú obsahovať zalomenie riadku "
                                                           "ani iné riadiace znaky. Príjemca nebol pridaný."));
        return;
    }
    ListBox1->addItem(recipient);
}

void SettingsPage::SpeedButton4Click()
{
    const int row = ListBox1->currentRow();
    if (row >= 0 && ListBox1->item(row)->isSelected())
        delete ListBox1->takeItem(row);
}

void SettingsPage::DEBrowseClick()
{
    const QString chosen = askFolder(DE->text());
    if (!chosen.isEmpty())
        DE->setText(chosen);
}

void SettingsPage::Spapritarte1Click() { SetAutostart(true, AppFolder::executable()); }
void SettingsPage::Nespapritarte1Click() { SetAutostart(false, AppFolder::executable()); }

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

QString SettingsPage::askRecipient()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("E-Mail adresa / mobil"),
                                               QStringLiteral("Zadajte E-Mail, alebo číslo mobilu:"),
                                               QLineEdit::Normal, QString(), &ok);
    return ok ? text : QString();
}
