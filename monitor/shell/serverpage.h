#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QShortcut;
class QTableView;
class QToolButton;
class ServerListModel;
class ServerTable;
class SwitchBox;
struct ServiceCheck;

// The page "IP adresy": the list of servers, the record navigator and the boxes of the
// current record, bound to the one cursor of the server table.
class ServerPage : public QWidget
{
    Q_OBJECT

public:
    enum class NavigateButton {
        Insert,
        Delete,
        Post,
        Cancel
    };

    explicit ServerPage(ServerTable &table, QWidget *parent = nullptr);

    // Runs once when the main window is first shown: first record, then the colours.
    void FormShow();
    void ColourCredentialEdits();

    // A navigator button; returns whether its action went ahead.
    bool pressNavigator(NavigateButton button);
    void deleteRequested();

    QToolButton *navigatorButton(NavigateButton button) const;

    // Puts value into field of the current record, which goes into editing first when only
    // browsed; the record is not saved.
    void setFieldInEditing(const QString &field, const QString &value);

    // A check's switch, and the box of the address or of a check's account or password, by the
    // field's name in the table; nullptr for another field.
    SwitchBox *switchOf(const QString &field) const;
    QLineEdit *editOf(const QString &field) const;

    QTableView *serverGrid = nullptr;
    QWidget *navigator = nullptr;
    QLineEdit *addressEdit = nullptr;   // IP
    QToolButton *lookupButton = nullptr;   // "IP": looks up the address of the host name
    SwitchBox *enabledSwitch = nullptr;   // STAV

private:
    // A check's switch and, when it logs in, its account and password.
    struct CheckBoxes
    {
        const ServiceCheck *check;
        SwitchBox *onSwitch;
        QLineEdit *account = nullptr;
        QLineEdit *password = nullptr;
    };

    void buildList();
    void buildCheckBoxes();
    QList<SwitchBox *> checkSwitches() const;
    QList<QLineEdit *> credentialEdits() const;
    void buildNavigator();
    QWidget *buildRecordBoxes();
    void orderTabStops();
    void bindRecordKeys();
    void bindEdit(QLineEdit *edit, const QString &field);
    void editField(QLineEdit *edit, const QString &field, const QString &text);
    void bindSwitch(SwitchBox *box, const QString &field, const std::function<void()> &rule);

    void TIPAfterInsert();
    bool beforeNavigating(NavigateButton button);
    bool checkBeforeSave();
    bool addressAccepted();
    void enabledSwitched();
    void loginSwitched(const CheckBoxes &boxes);

    void assignByRule(const QString &field, const QString &value);
    QString shownValue(const QString &field) const;
    void showRecord();
    void showField(QLineEdit *edit, const QString &field);
    void startEditing();
    void followCursorInList();
    void listRowChosen(int row);
    void updateNavigator();
    template<typename Action>
    bool guarded(Action action);

    ServerTable &m_table;
    ServerListModel *m_model = nullptr;
    QWidget *m_recordBoxes = nullptr;   // the boxes of the current record
    std::vector<CheckBoxes> m_checkBoxes;   // in the order of the table of checks
    QToolButton *m_buttons[4] = {};
    QShortcut *m_saveKey = nullptr;   // Enter in a box of the record being edited
    QShortcut *m_cancelKey = nullptr;   // Esc there
    // Values a rule showed while the record was only browsed: on the page, not in the record.
    QHash<QString, QString> m_shownOnly;
    bool m_showing = false;
    bool m_followingCursor = false;
};
