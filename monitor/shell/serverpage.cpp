/*
 * Builds the page that edits one server record: a list on the left with a row of action buttons
 * under it, and boxes for the fields on the right. User input in a box or switch puts the table
 * into editing and goes straight into the current record, while signals from the table bring
 * records back through showRecord. Rules tied to the switches run in both directions, so m_showing
 * tells a displayed record from a click, and m_shownOnly holds what the rules produced while a
 * record was merely browsed. m_followingCursor likewise keeps a selection made by code from moving
 * the table. Table work started by the user runs inside guarded, which turns a TableError into a
 * message box.
 */
#include "monitor/shell/serverpage.h"

#include "common/storedvalues.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/recordrules.h"
#include "monitor/data/servertable.h"
#include "monitor/data/tableerror.h"
#include "monitor/settings/walksettings.h"
#include "monitor/shell/ipaddressfield.h"
#include "monitor/shell/messageboxes.h"
#include "monitor/shell/serverlistmodel.h"
#include "monitor/shell/switchbox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>
#include <optional>
#include <utility>

namespace {

// Both limits count characters and go to setMaxLength; they are not widths in pixels.
constexpr int ipWidth = 40;
constexpr int credentialWidth = 20;

struct NavigatorButtonInfo
{
    const char *symbol;
    const char *hint;
};

// Insert, delete, save, cancel. The hints are kept as descriptions only: the window shows no tooltips.
const NavigatorButtonInfo navigatorButtons[] = {
    {"+", "Pridať novú adresu"},
    {"\u2212", "Vymazať adresu"},
    {"\u2713", "Uložiť vykonané zmeny"},
    {"\u2715", "Zrušiť vykonané zmeny"},
};

// The box is created without a parent; the form layout gives it one when its row is added.
QLineEdit *makeEdit(int maxLength, bool password)
{
    auto *edit = new QLineEdit;
    edit->setMaxLength(maxLength);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// The colour is set for all three palette groups because a disabled box paints from its own group
// and would otherwise ignore it.
void paintBase(QLineEdit *edit, const QColor &colour)
{
    QPalette palette = edit->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, colour);
    edit->setPalette(palette);
}

}   // namespace

ServerPage::ServerPage(ServerTable &table, QWidget *parent) : QWidget(parent), m_table(table)
{
    // The order of these steps matters. The tab order and the record keys use widgets that the
    // build functions create, setTabOrder needs its widgets in one window, which the layouts see
    // to, and updateNavigator touches the buttons, both shortcuts, the list and the record boxes.
    buildList();
    buildNavigator();

    auto *left = new QVBoxLayout;
    left->addWidget(serverGrid, 1);
    left->addWidget(navigator);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addWidget(buildRecordBoxes());
    orderTabStops();
    bindRecordKeys();

    connect(&m_table, &ServerTable::afterInsert, this, &ServerPage::TIPAfterInsert);
    connect(&m_table, &ServerTable::currentChanged, this, &ServerPage::showRecord);
    connect(&m_table, &ServerTable::stateChanged, this, &ServerPage::updateNavigator);
    // The list is reloaded first and the current record selected afterwards, since its row may
    // have changed.
    connect(&m_table, &ServerTable::recordsChanged, this, [this] {
        m_model->reload();
        followCursorInList();
    });
    updateNavigator();
}

void ServerPage::buildList()
{
    m_model = new ServerListModel(m_table, this);
    serverGrid = new QTableView;
    serverGrid->setModel(m_model);
    serverGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    serverGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    serverGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    serverGrid->verticalHeader()->hide();
    serverGrid->setTabKeyNavigation(false);   // Tab leaves the list: its cells are never edited
    // A wider face than the one the widths were made for must not cut the headers, and every
    // switch stays in sight, also once the list needs its scroll bar.
    int listWidth = 2 * serverGrid->frameWidth() + serverGrid->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The minimum width is the sum of both frames, the scroll bar and the columns. With a frame of
    // 1, a scroll bar of 16 and columns of 100 and 60, the list gets 2 + 16 + 160 = 178 pixels.
    // Each column takes the larger of its own width and what its header needs.
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const int width = qMax(ServerListModel::columnWidth(column),
                               serverGrid->horizontalHeader()->sectionSizeHint(column));
        serverGrid->setColumnWidth(column, width);
        listWidth += width;
    }
    serverGrid->setMinimumWidth(listWidth);
    // This has to follow setModel, which gives the view a new selection model; a connection to an
    // earlier one would go unheard.
    connect(serverGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { listRowChosen(current.row()); });

    auto *deleteKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), serverGrid);
    // The shortcut works while the list itself has the focus, so Ctrl+Delete in a text box keeps
    // its usual editing meaning.
    deleteKey->setContext(Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &ServerPage::deleteRequested);
}

void ServerPage::buildNavigator()
{
    navigator = new QWidget;
    auto *row = new QHBoxLayout(navigator);
    row->setContentsMargins(0, 0, 0, 0);
    // One index serves as the row of navigatorButtons, the NavigateButton value and the place in
    // m_buttons, so a change to the order of one has to be made in all three.
    for (int i = 0; i < 4; ++i) {
        auto *button = new QToolButton;
        button->setText(QString::fromUtf8(navigatorButtons[i].symbol));
        button->setAccessibleDescription(QString::fromUtf8(navigatorButtons[i].hint));
        const auto which = NavigateButton(i);
        connect(button, &QToolButton::clicked, this, [this, which] {
            // Deleting takes the path that asks for confirmation first; the other buttons act at
            // once.
            if (which == NavigateButton::Delete)
                deleteRequested();
            else
                pressNavigator(which);
        });
        row->addWidget(button);
        m_buttons[i] = button;
    }
    row->addStretch();
}

QWidget *ServerPage::buildRecordBoxes()
{
    addressEdit = makeEdit(ipWidth, false);
    enabledSwitch = new SwitchBox(QStringLiteral("Protokol PING"));
    // Has to run before credentialEdits and checkSwitches are used below, as both walk the list
    // filled here.
    buildCheckBoxes();
    // Room for a whole dotted address at the face in use.
    const int boxWidth = addressEdit->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + 16;
    for (QLineEdit *edit : QList<QLineEdit *>{addressEdit} + credentialEdits())
        edit->setMinimumWidth(boxWidth);

    bindEdit(addressEdit, QStringLiteral("IP"));
    new IpAddressField(addressEdit);
    bindSwitch(enabledSwitch, QStringLiteral("STAV"), [this] { enabledSwitched(); });

    auto *boxes = new QWidget;
    m_recordBoxes = boxes;
    auto *form = new QFormLayout(boxes);
    lookupButton = new QToolButton;
    lookupButton->setObjectName(QStringLiteral("lookupButton"));
    lookupButton->setText(QStringLiteral("IP"));
    QFont bold = lookupButton->font();
    bold.setBold(true);
    lookupButton->setFont(bold);
    auto *address = new QHBoxLayout;
    address->addWidget(addressEdit, 1);
    address->addWidget(lookupButton);
    form->addRow(QStringLiteral("IP adresa:"), address);
    form->addRow(enabledSwitch);
    for (SwitchBox *box : checkSwitches())
        form->addRow(box);
    // A check without a login has null boxes and gets no rows here, just its switch above.
    for (const CheckBoxes &check : m_checkBoxes) {
        if (!check.account)
            continue;
        form->addRow(QString::fromUtf8(check.check->fields.account.label), check.account);
        form->addRow(QString::fromUtf8(check.check->fields.password.label), check.password);
    }
    return boxes;
}

// Each check's switch and login boxes, bound to its fields; the older names point at them.
void ServerPage::buildCheckBoxes()
{
    for (const ServiceCheck *check : CheckTable::all()) {
        const CheckFields &fields = check->fields;
        CheckBoxes boxes{check, new SwitchBox(QString::fromUtf8(fields.onSwitch.label))};
        if (fields.hasLogin()) {
            boxes.account = makeEdit(credentialWidth, false);
            boxes.password = makeEdit(credentialWidth, true);
        }
        m_checkBoxes.push_back(boxes);
    }
    // Binding waits until the list is complete: each switch handler keeps a reference to its
    // element, and adding further elements could move them and leave that reference dangling.
    for (const CheckBoxes &boxes : m_checkBoxes) {
        const CheckFields &fields = boxes.check->fields;
        if (boxes.account) {
            // Matches a switch that is off. A switch that does not change state emits nothing, so
            // without this the boxes would stay open until its first change.
            boxes.account->setEnabled(false);
            boxes.password->setEnabled(false);
            bindEdit(boxes.account, QString::fromLatin1(fields.account.stored.name));
            bindEdit(boxes.password, QString::fromLatin1(fields.password.stored.name));
        }
        bindSwitch(boxes.onSwitch, QString::fromLatin1(fields.onSwitch.stored.name),
                   [this, &boxes] { loginSwitched(boxes); });
    }
}

// Searches the switches of the checks, not enabledSwitch, and returns null when no check stores
// its switch under that name.
SwitchBox *ServerPage::switchOf(const QString &field) const
{
    for (const CheckBoxes &boxes : m_checkBoxes)
        if (field == QLatin1StringView(boxes.check->fields.onSwitch.stored.name))
            return boxes.onSwitch;
    return nullptr;
}

QList<SwitchBox *> ServerPage::checkSwitches() const
{
    QList<SwitchBox *> switches;
    for (const CheckBoxes &boxes : m_checkBoxes)
        switches << boxes.onSwitch;
    return switches;
}

// Account and password of each check that logs in, in the order of the checks.
QList<QLineEdit *> ServerPage::credentialEdits() const
{
    QList<QLineEdit *> edits;
    for (const CheckBoxes &boxes : m_checkBoxes)
        if (boxes.account)
            edits << boxes.account << boxes.password;
    return edits;
}

// Tab goes in reading order: the list, the boxes of the record down the right side, then the
// navigator's buttons, which act on what was typed there.
void ServerPage::orderTabStops()
{
    QList<QWidget *> stops = {serverGrid, addressEdit, lookupButton, enabledSwitch};
    for (SwitchBox *box : checkSwitches())
        stops << box;
    for (QLineEdit *edit : credentialEdits())
        stops << edit;
    stops << m_buttons[0] << m_buttons[1] << m_buttons[2] << m_buttons[3];
    // Each call links one neighbouring pair, so the chain is built from front to back: first to
    // second, then second to third, and so on.
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

// Enter in a box of the record being edited saves it as the save button does, Esc abandons it
// as the cancel button does; the keys are free while the record is only browsed.
void ServerPage::bindRecordKeys()
{
    const auto bind = [this](QList<QKeySequence> keys, NavigateButton button) {
        auto *shortcut = new QShortcut(m_recordBoxes);
        // Return on the main block and Enter on the number pad are different keys to Qt, so both
        // are listed.
        shortcut->setKeys(keys);
        // The keys work while the focus is inside the record boxes, so Enter in the list or on a
        // navigator button does not save.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // Going through the button's click gives the keys the same checks before saving, and a
        // disabled button ignores the click.
        connect(shortcut, &QShortcut::activated, navigatorButton(button), &QToolButton::click);
        return shortcut;
    };
    m_saveKey = bind({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}, NavigateButton::Post);
    m_cancelKey = bind({QKeySequence(Qt::Key_Escape)}, NavigateButton::Cancel);
}

void ServerPage::bindEdit(QLineEdit *edit, const QString &field)
{
    // Typing puts the record into editing by itself.
    connect(edit, &QLineEdit::textEdited, this,
            [this, edit, field](const QString &text) { guarded([&] { editField(edit, field, text); }); });
}

// The record must be in editing before setValue. In an empty table, typing "1" starts a new
// record, and showing it blanks the box, so the typed text is put back afterwards. That setText
// does not emit textEdited, so this method is not entered again.
void ServerPage::editField(QLineEdit *edit, const QString &field, const QString &text)
{
    startEditing();
    m_table.setValue(field, text);
    if (edit->text() != text)   // starting to edit an empty table showed a new record first
        edit->setText(text);
    m_model->refreshCurrentRow();
}

// Fills a field from code as if the user had typed it. It calls editField directly because setting
// a box's text does not trigger the typing handler. A field that has no box is ignored.
void ServerPage::setFieldInEditing(const QString &field, const QString &value)
{
    if (QLineEdit *edit = editOf(field))
        guarded([&] { editField(edit, field, value); });
}

// Returns null for a name that belongs to no box, which includes the login fields of a check
// without a login.
QLineEdit *ServerPage::editOf(const QString &field) const
{
    if (field == QLatin1StringView(AddressField.name))
        return addressEdit;
    for (const CheckBoxes &boxes : m_checkBoxes) {
        if (boxes.account && field == QLatin1StringView(boxes.check->fields.account.stored.name))
            return boxes.account;
        if (boxes.account && field == QLatin1StringView(boxes.check->fields.password.stored.name))
            return boxes.password;
    }
    return nullptr;
}

void ServerPage::bindSwitch(SwitchBox *box, const QString &field, const std::function<void()> &rule)
{
    connect(box, &QCheckBox::stateChanged, this, [this, box, field, rule] {
        guarded([&] {
            // The rule runs after editing has started, so for a click the values it assigns go
            // into the record and not into m_shownOnly.
            if (!m_showing) {   // a click of the user; a record becoming current only runs the rule
                startEditing();
                m_table.setValue(field, box->value());
                m_model->refreshCurrentRow();
            }
            rule();
        });
    });
}

// Returns true when the action finished and false when it raised a TableError, which has then
// already been shown. Other exceptions pass through, and changes made before the error are not
// undone here.
template<typename Action>
bool ServerPage::guarded(Action action)
{
    try {
        action();
        return true;
    } catch (const TableError &error) {
        MessageBoxes::current().error(window(), error.message());
        return false;
    }
}

// What the rules showed while the record was only browsed goes into it once it is edited.
void ServerPage::startEditing()
{
    // A record already being edited or inserted needs nothing more, so this can be called for
    // every keystroke.
    if (m_table.state() != ServerTable::State::Browse)
        return;
    // The values are taken out before edit() because starting a new record runs showRecord, which
    // clears m_shownOnly. If a new record was started, they are dropped, as they belonged to what
    // was shown before.
    const QHash<QString, QString> shown = std::exchange(m_shownOnly, {});
    m_table.edit();
    if (m_table.state() != ServerTable::State::Edit)
        return;   // an empty table starts a new record instead
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        m_table.setValue(it.key(), it.value());
}

// Keeps browsing free of changes: stepping onto a record may fill its boxes by rule, but the table
// is not written until the user edits it.
void ServerPage::assignByRule(const QString &field, const QString &value)
{
    if (m_table.state() == ServerTable::State::Browse)
        m_shownOnly.insert(field, value);
    else
        m_table.setValue(field, value);
}

// A value put forward by a rule wins over the stored one. Without either, as with a closed table,
// the result is empty.
QString ServerPage::shownValue(const QString &field) const
{
    if (const auto it = m_shownOnly.constFind(field); it != m_shownOnly.cend())
        return *it;
    return m_table.isOpen() ? m_table.value(field) : QString();
}

// The boxes are coloured even when moving to the first record fails, since guarded has already
// dealt with the error.
void ServerPage::FormShow()
{
    guarded([this] { m_table.first(); });
    ColourCredentialEdits();
}

void ServerPage::ColourCredentialEdits()
{
    // The colour follows isEnabled, so this has to be called after the boxes are enabled or
    // disabled.
    for (QLineEdit *edit : credentialEdits())
        paintBase(edit, edit->isEnabled() ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0));
}

// The defaults are written before showRecord so that the boxes show them, and the focus goes to
// the address, ready for typing.
void ServerPage::TIPAfterInsert()
{
    m_table.setValue(QStringLiteral("STAV"), QStringLiteral("Y"));
    // A switch of a check's own group is off while blank: a new record does not bring the group.
    for (const ServiceCheck *check : CheckTable::all())
        if (check->fields.placement == CheckFields::Placement::FirstTable)
            m_table.setValue(QString::fromLatin1(check->fields.onSwitch.stored.name), QStringLiteral("N"));
    showRecord();
    addressEdit->setFocus();
}

// With ping off the switches of the checks are hidden, but neither their state nor the stored
// values change.
void ServerPage::enabledSwitched()
{
    const bool ping = enabledSwitch->isOn();
    for (SwitchBox *box : checkSwitches())
        box->setVisible(ping);
}

// A check without a login only repaints; with one, the rules fill in or empty its boxes.
void ServerPage::loginSwitched(const CheckBoxes &boxes)
{
    if (!boxes.account) {
        ColourCredentialEdits();
        return;
    }
    const CheckFields &fields = boxes.check->fields;
    const QString name = QString::fromLatin1(fields.account.stored.name);
    const QString password = QString::fromLatin1(fields.password.stored.name);
    const bool on = boxes.onSwitch->isOn();
    if (m_table.isOpen()) {
        // The values come from the record and not from the boxes. When another record is being
        // shown, the switches change first and the boxes still hold the previous record's login,
        // which would otherwise leak into this one.
        const RecordRules::Credentials shown{shownValue(name), shownValue(password)};
        const QString anonymousPassword = on && fields.anonymousLogin ? anonymousLoginPassword() : QString();
        const auto now = RecordRules::login(fields, on, shown, anonymousPassword);
        // With the switch on, a field is assigned just when the rule answers something new: if
        // "ftp" is shown and the rule gives "ftp", nothing is written. With it off, both fields
        // are assigned regardless.
        if (!on || now.name != shown.name)
            assignByRule(name, now.name);
        if (!on || now.password != shown.password)
            assignByRule(password, now.password);
    }
    showField(boxes.account, name);
    showField(boxes.password, password);
    boxes.account->setEnabled(on);
    boxes.password->setEnabled(on);
    ColourCredentialEdits();
}

// Equal text is left alone because setText would move the cursor to the end and drop the undo
// history while the user is typing.
void ServerPage::showField(QLineEdit *edit, const QString &field)
{
    const QString value = shownValue(field);
    if (edit->text() != value)
        edit->setText(value);
}

void ServerPage::showRecord()
{
    const auto switchValue = [this](const char *field) {
        return m_table.isOpen() ? m_table.value(QString::fromLatin1(field)) : QString();
    };
    // Has to come before the switches are shown: their handlers may put new values here, and those
    // of the previous record must not be seen in this one.
    m_shownOnly.clear();
    // Until this is reset, a changing switch runs its rule without starting to edit the record.
    m_showing = true;
    enabledSwitch->showValue(switchValue("STAV"));
    for (const CheckBoxes &boxes : m_checkBoxes)
        boxes.onSwitch->showValue(switchValue(boxes.check->fields.onSwitch.stored.name));
    showField(addressEdit, QStringLiteral("IP"));
    // The login boxes follow the switches, so that they show what the rules have just put forward
    // in place of the stored values.
    for (const CheckBoxes &boxes : m_checkBoxes) {
        if (boxes.account) {
            showField(boxes.account, QString::fromLatin1(boxes.check->fields.account.stored.name));
            showField(boxes.password, QString::fromLatin1(boxes.check->fields.password.stored.name));
        }
    }
    enabledSwitched();   // also when the record keeps the state the box had
    m_showing = false;
    m_model->refreshCurrentRow();
    followCursorInList();
    updateNavigator();
}

void ServerPage::followCursorInList()
{
    const int row = m_table.isOpen() ? m_table.rowOf(m_table.currentRecord()) : -1;
    // Selecting a row fires currentRowChanged, which calls listRowChosen; the flag makes it return
    // at once, so the table is not moved in answer to its own move.
    m_followingCursor = true;
    if (row >= 0)
        serverGrid->selectRow(row);
    else
        serverGrid->clearSelection();
    m_followingCursor = false;
}

void ServerPage::listRowChosen(int row)
{
    // The row is negative when the list has no current row.
    if (m_followingCursor || row < 0 || !m_table.isOpen())
        return;
    const int recNo = m_table.recordAt(row);
    // Rows and record numbers are different countings, so the row is translated first. Choosing
    // the current record again does not move the table.
    if (recNo != m_table.currentRecord())
        guarded([&] { m_table.moveToRecord(recNo); });
}

// Returns false both when the checks refuse to save and when the table reports an error, so true
// means the action went through.
bool ServerPage::pressNavigator(NavigateButton button)
{
    if (!beforeNavigating(button))
        return false;
    return guarded([&] {
        switch (button) {
        case NavigateButton::Insert:
            m_table.insert();
            break;
        case NavigateButton::Delete:
            m_table.deleteCurrent();
            break;
        case NavigateButton::Post:
            m_table.post();
            break;
        case NavigateButton::Cancel:
            m_table.cancel();
            break;
        }
    });
}

// Shared by the delete button and Ctrl+Delete. A negative record number means there is no current
// record, and then no question is asked.
void ServerPage::deleteRequested()
{
    if (!m_table.isOpen() || m_table.currentRecord() < 0)
        return;
    if (MessageBoxes::current().okCancel(window(), QStringLiteral("Potvrdenie"),
                                         QStringLiteral("Má sa vymazať záznam?")))
        pressNavigator(NavigateButton::Delete);
}

// Saving alone is checked; inserting, deleting and cancelling go ahead without looking at the
// boxes.
bool ServerPage::beforeNavigating(NavigateButton button)
{
    return button != NavigateButton::Post || checkBeforeSave();
}

bool ServerPage::checkBeforeSave()
{
    // A field without a box of its own falls back to the address box, so the text test and the
    // focus below have a widget to use.
    const auto box = [this](const char *field) {
        QLineEdit *edit = editOf(field);
        return edit ? edit : addressEdit;
    };
    const auto isOn = [this](const CheckFields &fields) {
        for (const CheckBoxes &boxes : m_checkBoxes)
            if (&boxes.check->fields == &fields)
                return boxes.onSwitch->isOn();
        return false;
    };
    const std::optional<RecordRules::SaveCheck> failed = RecordRules::firstFailedCheck(
        CheckTable::fields(), isOn, [&](const char *field) { return box(field)->text().isEmpty(); });
    // The form of the address is looked at once the rules find nothing wrong, so the user gets one
    // message at a time.
    if (!failed)
        return addressAccepted();
    MessageBoxes::current().plain(window(), QString::fromUtf8(failed->message));
    box(failed->field)->setFocus();
    return false;
}

// With IPv6 servers allowed, an address the walk could not use is refused here.
bool ServerPage::addressAccepted()
{
    // An empty text means the address is acceptable. The IPv6 setting is read at each save, so a
    // change to it applies to the next one.
    const QString problem = IpAddressField::problem(addressEdit->text(), ipv6Setting());
    if (problem.isEmpty())
        return true;
    MessageBoxes::current().plain(window(), problem);
    addressEdit->setFocus();
    return false;
}

QToolButton *ServerPage::navigatorButton(NavigateButton button) const
{
    return m_buttons[int(button)];
}

// Runs after each change of state or record. Saving and cancelling, by button or key, are open
// while a record is edited or inserted, and deleting needs an open table with a current record.
void ServerPage::updateNavigator()
{
    const bool open = m_table.isOpen();
    const auto state = m_table.state();
    const bool editing = state == ServerTable::State::Edit || state == ServerTable::State::Insert;
    navigatorButton(NavigateButton::Insert)->setEnabled(open);
    navigatorButton(NavigateButton::Delete)->setEnabled(open && m_table.currentRecord() >= 0);
    navigatorButton(NavigateButton::Post)->setEnabled(editing);
    navigatorButton(NavigateButton::Cancel)->setEnabled(editing);
    m_saveKey->setEnabled(editing);
    m_cancelKey->setEnabled(editing);
    serverGrid->setEnabled(open);
    // A closed table has no record to edit: keys typed there would only raise errors.
    m_recordBoxes->setEnabled(open);
}
