/*
 * Builds a scrolling page of settings and moves their values between its controls and the settings
 * store. The constructor makes the sections with starting values, and LoadSettings() replaces
 * these with the stored ones. On the way back saveClicked() first tests the typed fields that can
 * be wrong, and only when all pass does SaveSettings() write key by key. Several keys are written
 * only when the value differs from the one in force, so a default that was never stored does not
 * become a stored value merely by saving the page.
 */
#include "monitor/shell/advancedpage.h"

#include "common/settingsstore.h"
#include "common/storedvalues.h"
#include "common/storeerror.h"
#include "monitor/reports/reportretention.h"
#include "monitor/settings/alertpolicystore.h"
#include "monitor/settings/storedsnapshot.h"
#include "monitor/settings/walksettings.h"
#include "monitor/shell/mailsettingsbox.h"
#include "monitor/shell/messageboxes.h"
#include "monitor/shell/metricssettingsbox.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

AdvancedPage::AdvancedPage(QWidget *parent) : QWidget(parent)
{
    SaveButton = new QPushButton(QStringLiteral("Uložiť nastavenia"));
    connect(SaveButton, &QPushButton::clicked, this, &AdvancedPage::saveClicked);

    auto *page = new QVBoxLayout(this);
    page->addWidget(scrolledSections(), 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SaveButton);
    page->addLayout(buttons);
}

// The sections one below the other; they scroll when the page is lower than they are, never
// sideways: the page is at least as wide as the widest of them beside a scroll bar. Tab visits
// the controls in the order they join the page, so a section goes in where it is shown.
QScrollArea *AdvancedPage::scrolledSections()
{
    // Has no parent at first; setWidget() below hands it to the scroll area, which owns it from
    // then on.
    auto *column = new QWidget;
    auto *sections = new QVBoxLayout(column);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->addWidget(alertSection());
    MailBox = new MailSettingsBox;
    sections->addWidget(MailBox);
    sections->addWidget(alertmanagerSection());
    sections->addWidget(tlsSection());
    sections->addWidget(reportSection());
    MetricsBox = new MetricsSettingsBox;
    sections->addWidget(MetricsBox);
    sections->addWidget(walkSection());
    // Takes up the spare height when the page is taller than the sections, which would otherwise
    // be spread apart.
    sections->addStretch(1);
    Sections = new QScrollArea;
    Sections->setFrameShape(QFrame::NoFrame);
    Sections->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the column follow the width of the page; otherwise it would keep its own size and leave
    // the rest empty.
    Sections->setWidgetResizable(true);
    Sections->setWidget(column);
    // Has to follow the last section, as the width is measured once, here. If the column needs 420
    // pixels and the scroll bar 16, the area gets no narrower than 436, which makes up for the
    // horizontal bar being switched off.
    Sections->setMinimumWidth(column->minimumSizeHint().width() + Sections->verticalScrollBar()->sizeHint().width());
    return Sections;
}

QGroupBox *AdvancedPage::alertSection()
{
    // The engine reads these controls as they stand, so they need usable values even before
    // LoadSettings() has run; a default-made AlertPolicySettings supplies them.
    const AlertPolicySettings defaults;
    AlertGroup = new QGroupBox(QStringLiteral("Výstrahy pri výpadku"));

    ConfirmLabel = new QLabel(QStringLiteral("Upozorniť až po N neúspešných kontrolách za sebou:"));
    ConfirmSpin = new QSpinBox;
    // Starts at 1, since an alert needs at least one failed check. The reminder below starts at 0,
    // where 0 means no reminders.
    ConfirmSpin->setRange(1, AlertPolicySettings::MaxConfirm);
    ConfirmSpin->setValue(defaults.confirm);
    ConfirmLabel->setBuddy(ConfirmSpin);

    RemindLabel = new QLabel(QStringLiteral("Pripomenúť výpadok po každých M kontrolách (0 = nie):"));
    RemindSpin = new QSpinBox;
    RemindSpin->setRange(0, AlertPolicySettings::MaxRemind);
    RemindSpin->setValue(defaults.remindEvery);
    RemindLabel->setBuddy(RemindSpin);

    SlowLabel = new QLabel(QStringLiteral("Pomalá odpoveď na ping nad ms (0 = nie):"));
    SlowSpin = new QSpinBox;
    // No value is set here: a new spin box stands at 0, which means off, until LoadSettings()
    // brings the stored limit.
    SlowSpin->setRange(0, 60000);
    SlowLabel->setBuddy(SlowSpin);
    SlowWalksLabel = new QLabel(QStringLiteral("… pri toľkých kontrolách za sebou:"));
    SlowWalksSpin = new QSpinBox;
    // At least one slow walk is needed for an alert; the switch for off is the limit above, not
    // this count.
    SlowWalksSpin->setRange(1, 100);
    SlowWalksSpin->setValue(3);
    SlowWalksLabel->setBuddy(SlowWalksSpin);

    OnePerOutage = new QCheckBox(QStringLiteral("Jedna výstraha pri výpadku servera (bez výstrah služieb)"));
    Recovery = new QCheckBox(QStringLiteral("Oznámiť, keď je server opäť dostupný"));
    Acknowledge = new QCheckBox(QStringLiteral("Kliknutím potvrdiť výpadok: bez pripomienok do obnovenia"));
    Acknowledge->setToolTip(QStringLiteral("Klik na výstražné okno alebo „Potvrdiť“ v upozornení pracovnej plochy."));
    Notifications = new QCheckBox(QStringLiteral("Upozornenia pracovnej plochy"));
    Notifications->setToolTip(
        QStringLiteral("Kritické upozornenie služby upozornení pracovnej plochy pri každej výstrahe."));

    auto *grid = new QGridLayout(AlertGroup);
    grid->addWidget(ConfirmLabel, 0, 0);
    grid->addWidget(ConfirmSpin, 0, 1);
    grid->addWidget(RemindLabel, 1, 0);
    grid->addWidget(RemindSpin, 1, 1);
    grid->addWidget(OnePerOutage, 2, 0, 1, 2);
    grid->addWidget(Recovery, 3, 0, 1, 2);
    grid->addWidget(SlowLabel, 4, 0);
    grid->addWidget(SlowSpin, 4, 1);
    grid->addWidget(SlowWalksLabel, 5, 0);
    grid->addWidget(SlowWalksSpin, 5, 1);
    grid->addWidget(Acknowledge, 6, 0, 1, 2);
    grid->addWidget(Notifications, 7, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    return AlertGroup;
}

QGroupBox *AdvancedPage::alertmanagerSection()
{
    AlertmanagerGroup = new QGroupBox(QStringLiteral("Alertmanager"));
    AlertmanagerUrlEdit = new QLineEdit;
    AlertmanagerUrlEdit->setPlaceholderText(QStringLiteral("vypnuté, napr. http://127.0.0.1:9093"));
    MonitorNameEdit = new QLineEdit;
    // Shown only while the field is empty, so the user sees a name without it counting as typed
    // text that a save would store.
    MonitorNameEdit->setPlaceholderText(monitorName());
    auto *form = new QFormLayout(AlertmanagerGroup);
    form->addRow(QStringLiteral("Adresa:"), AlertmanagerUrlEdit);
    form->addRow(QStringLiteral("Meno monitora:"), MonitorNameEdit);
    return AlertmanagerGroup;
}

// Why the Alertmanager's address is none, in words; empty when it is one or empty (off).
QString AdvancedPage::alertmanagerProblem() const
{
    const QString text = AlertmanagerUrlEdit->text().trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
        return QStringLiteral("„%1“ nie je adresa http:// ani https://").arg(text);
    return {};
}

QGroupBox *AdvancedPage::tlsSection()
{
    TlsGroup = new QGroupBox(QStringLiteral("Certifikáty (TLS)"));
    CertWarnLabel = new QLabel(QStringLiteral("Upozorniť dní pred koncom certifikátu:"));
    CertWarnDays = new QLineEdit(daysListText(certificateWarnDays().days));
    // The limit follows the font: twice the width of a sample list of four numbers, so the field
    // does not take the room of its label.
    CertWarnDays->setMaximumWidth(CertWarnDays->fontMetrics().horizontalAdvance(QStringLiteral("21, 14, 7, 3 ")) * 2);
    CertWarnDays->setToolTip(QStringLiteral("Dni oddelené čiarkami; pri každom sa upozorní raz za certifikát."));
    CertWarnLabel->setBuddy(CertWarnDays);
    auto *where = new QLabel(
        QStringLiteral("Šifrovanie služieb sa volí pre každý server: Nástroje → Nastavenia servera (TLS, odozva)..."));
    where->setWordWrap(true);
    auto *grid = new QGridLayout(TlsGroup);
    grid->addWidget(CertWarnLabel, 0, 0);
    grid->addWidget(CertWarnDays, 0, 1);
    grid->addWidget(where, 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    return TlsGroup;
}

QGroupBox *AdvancedPage::reportSection()
{
    ReportGroup = new QGroupBox(QStringLiteral("Reporty"));
    KeepLabel = new QLabel(QStringLiteral("Uchovávať reporty dní (0 = všetky):"));
    KeepSpin = new QSpinBox;
    KeepSpin->setRange(0, 3650);
    KeepSpin->setValue(0);
    KeepLabel->setBuddy(KeepSpin);
    auto *reportRow = new QHBoxLayout(ReportGroup);
    reportRow->addWidget(KeepLabel, 1);
    reportRow->addWidget(KeepSpin);
    return ReportGroup;
}

QGroupBox *AdvancedPage::walkSection()
{
    WalkGroup = new QGroupBox(QStringLiteral("Kontrola serverov"));
    ConcurrentWalk = new QCheckBox(QStringLiteral("Kontrolovať servery súbežne"));
    ConcurrentWalk->setToolTip(QStringLiteral("Všetky servery naraz. Mailový server, ktorý raz zlyhal, sa v tej istej "
                                              "kontrole už neskúša."));
    Ipv6 = new QCheckBox(QStringLiteral("Servery aj cez IPv6"));
    Ipv6->setToolTip(QStringLiteral(
        "Server môže byť adresa IPv6 alebo meno s adresou IPv6. Meno s oboma adresami sa kontroluje na tej, "
        "ktorú systém dá prvú; keď neodpovedá, druhá sa neskúša a report povie, ktorá adresa sa kontrolovala."));
    auto *walkRows = new QVBoxLayout(WalkGroup);
    walkRows->addWidget(ConcurrentWalk);
    walkRows->addWidget(Ipv6);
    return WalkGroup;
}

AlertPolicySettings AdvancedPage::policySettings() const
{
    // The values are matched to the members by position. Four of them are bools, so two in the
    // wrong order would still compile and quietly swap settings; a change to the struct's order
    // has to be repeated here. normalized() is applied to the result before anyone gets it.
    return AlertPolicySettings{ConfirmSpin->value(),  RemindSpin->value(),      OnePerOutage->isChecked(),
                               Recovery->isChecked(), Acknowledge->isChecked(), Notifications->isChecked()}
        .normalized();
}

AlertPolicySettings AdvancedPage::fromStore()
{
    return AlertPolicyStore::read();
}

void AdvancedPage::LoadSettings()
{
    // Everything below overwrites what the page shows, so input not yet saved is lost when this is
    // called.
    const AlertPolicySettings stored = fromStore();
    ConfirmSpin->setValue(stored.confirm);
    RemindSpin->setValue(stored.remindEvery);
    OnePerOutage->setChecked(stored.onePerOutage);
    Recovery->setChecked(stored.recovery);
    Acknowledge->setChecked(stored.acknowledge);
    Notifications->setChecked(stored.notifications);
    KeepSpin->setValue(StoredSnapshot::keepDays());
    MetricsBox->load();
    MailBox->load();
    ConcurrentWalk->setChecked(concurrentWalkSetting());
    CertWarnDays->setText(daysListText(certificateWarnDays().days));
    // The limit and the count come from one call and belong together; SaveSettings() compares each
    // of them with its own key's value.
    const SlowEchoSetting slow = slowEchoLimit();
    SlowSpin->setValue(slow.limitMs);
    SlowWalksSpin->setValue(slow.walks);
    AlertmanagerUrlEdit->setText(alertmanagerUrl());
    // Reads the key itself and not monitorName(), because a name used in place of a missing one
    // would then appear as typed text, and the next save would store it.
    const QString name = ReadSetting(setsSection(), QStringLiteral("MonitorName")).trimmed();
    MonitorNameEdit->setText(name);
    Ipv6->setChecked(ipv6Setting());
}

void AdvancedPage::SaveSettings()
{
    // Does not test the Alertmanager address: a caller other than saveClicked() has to do that
    // first. A StoreError from one step leaves the method at once, and the steps after it do not
    // run.
    AlertPolicyStore::write(policySettings());
    WriteSetting(QString::number(KeepSpin->value()), setsSection(), QStringLiteral("KeepDays"));
    MetricsBox->save();
    MailBox->save();
    writeConcurrentWalkSetting(ConcurrentWalk->isChecked());
    writeIpv6Setting(Ipv6->isChecked());
    saveCertificateWarnDays();
    // Blank clears a stored value (an empty one would not be written); nothing stored stays so.
    const auto keep = [](const QString &ident, const QString &typed) {
        // With "a" stored and the field emptied, a single blank is written. The next read trims it
        // to an empty text, equal to the empty field, so a further save writes nothing.
        if (typed != ReadSetting(setsSection(), ident).trimmed())
            WriteSetting(typed.isEmpty() ? QStringLiteral(" ") : typed, setsSection(), ident);
    };
    keep(QStringLiteral("AlertmanagerUrl"), AlertmanagerUrlEdit->text().trimmed());
    const SlowEchoSetting slow = slowEchoLimit();
    // Each key is compared by itself: with 0 and 3 in force, a page showing 200 and 3 writes
    // SlowEchoMs and leaves SlowEchoWalks alone.
    if (SlowSpin->value() != slow.limitMs)
        WriteSetting(QString::number(SlowSpin->value()), setsSection(), QStringLiteral("SlowEchoMs"));
    if (SlowWalksSpin->value() != slow.walks)
        WriteSetting(QString::number(SlowWalksSpin->value()), setsSection(), QStringLiteral("SlowEchoWalks"));
    keep(QStringLiteral("MonitorName"), MonitorNameEdit->text().trimmed());
}

// Written only when it differs from what is in force, so that saving the page leaves a
// settings file without the key as it was.
void AdvancedPage::saveCertificateWarnDays()
{
    const DaysListSetting typed = daysList(CertWarnDays->text());
    // A list with a notice is passed over without a word, since saveClicked() has already reported
    // it; a direct caller of SaveSettings() keeps the old days. The parsed lists are compared, not
    // the texts, so the same days typed in another way write nothing.
    if (typed.notice.isEmpty() && typed.days != certificateWarnDays().days)
        WriteSetting(daysListText(typed.days), setsSection(), QStringLiteral("CertWarnDays"));
}

void AdvancedPage::saveClicked()
{
    // All three tests come before the first write, so a refused field leaves the store untouched.
    // The first problem ends the click, and with several wrong fields the user meets them one at a
    // time, from one click to the next.
    if (const QString problem = MetricsBox->problem(); !problem.isEmpty()) {
        MessageBoxes::current().error(this, QStringLiteral("Adresa metrík: %1. Nastavenia sa neuložili.").arg(problem));
        // The field may be scrolled out of sight; it is brought into view before it gets the
        // focus, so that the user sees what to correct.
        Sections->ensureWidgetVisible(MetricsBox->address);
        MetricsBox->address->setFocus();
        return;
    }
    if (const QString problem = alertmanagerProblem(); !problem.isEmpty()) {
        MessageBoxes::current().error(this, QStringLiteral("Alertmanager: %1. Nastavenia sa neuložili.").arg(problem));
        Sections->ensureWidgetVisible(AlertmanagerUrlEdit);
        AlertmanagerUrlEdit->setFocus();
        return;
    }
    // Uses the same parser as saveCertificateWarnDays(), so a list that passes here is not passed
    // over there.
    if (const DaysListSetting days = daysList(CertWarnDays->text()); !days.notice.isEmpty()) {
        MessageBoxes::current().error(
            this, QStringLiteral("Upozornenie na certifikát: %1. Nastavenia sa neuložili.").arg(days.notice));
        Sections->ensureWidgetVisible(CertWarnDays);
        CertWarnDays->setFocus();
        return;
    }
    try {
        SaveSettings();
    } catch (const StoreError &e) {
        // The controls stay as they are, so after a failed write the user can press the button
        // again without retyping.
        MessageBoxes::current().error(this, e.message());
    }
}
