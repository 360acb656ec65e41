// Every field a check declares is offered wherever a server's settings are shown or stored: the
// server page, the list of servers, the CSV file (out and back in) and the options dialog.

#include "monitor/checks/checktable.h"
#include "monitor/data/servercsv.h"
#include "monitor/data/servertable.h"
#include "monitor/shell/messageboxes.h"
#include "monitor/shell/serverlistmodel.h"
#include "monitor/shell/serveroptionsdialog.h"
#include "monitor/shell/serverpage.h"
#include "monitor/shell/switchbox.h"
#include "monitor/walk/checkrunner.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/servertables.h"
#include "tests/support/testfolder.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

enum class Kind {
    Switch,
    Account,
    Password,
    Tls,
    Pin
};

const CheckField &declared(const ServiceCheck &check, Kind kind)
{
    switch (kind) {
    case Kind::Switch:
        return check.fields.onSwitch;
    case Kind::Account:
        return check.fields.account;
    case Kind::Password:
        return check.fields.password;
    case Kind::Tls:
        return check.fields.tls;
    case Kind::Pin:
        break;
    }
    return check.fields.pin;
}

// A value the field takes that no new or emptied record holds.
QString valueFor(const ServiceCheck &check, Kind kind)
{
    switch (kind) {
    case Kind::Switch:
        return QStringLiteral("Y");
    case Kind::Account:
        return QStringLiteral("konto");
    case Kind::Password:
        return QStringLiteral("heslo");
    case Kind::Tls:
        return QString(check.tlsCodes.front());
    case Kind::Pin:
        break;
    }
    return QString(64, u'A');
}

// A row per declared field of every check, of the kinds given.
void addRows(std::initializer_list<Kind> kinds)
{
    QTest::addColumn<int>("checkAt");
    QTest::addColumn<int>("kind");
    const auto checks = CheckTable::all();
    for (qsizetype at = 0; at < qsizetype(checks.size()); ++at)
        for (Kind kind : kinds)
            if (const CheckField &field = declared(*checks[at], kind); field.exists())
                QTest::addRow("%s %s", checks[at]->label.data(), field.stored.name) << int(at) << int(kind);
}

// A server with every switch off and no options, with the one value given.
ServerRecord serverWith(const RecordField &stored, const QString &value)
{
    ServerRecord record;
    record.IP = QStringLiteral("10.0.0.1");
    record.STAV = QStringLiteral("Y");
    for (const ServiceCheck *check : CheckTable::all())
        record.setValue(QString::fromLatin1(check->fields.onSwitch.stored.name), QStringLiteral("N"));
    record.setValue(QString::fromLatin1(stored.name), value);
    return record;
}

// The record written to a CSV list with passwords and read back; what went wrong, if anything,
// in why. The named field must be a column of the list.
std::optional<ServerRecord> throughCsv(const ServerRecord &record, const char *field, QString &why)
{
    const QByteArray text = ServerCsv::exportText({record}, true);
    if (!text.left(text.indexOf("\r\n")).split(',').contains(QByteArray(field))) {
        why = QStringLiteral("no column %1 in\n%2").arg(QLatin1String(field), QString::fromUtf8(text));
        return std::nullopt;
    }
    try {
        const QList<ServerRecord> read = ServerCsv::parse(text, QStringLiteral("anon@example.sk"));
        if (read.size() == 1)
            return read.first();
        why = QStringLiteral("%1 records read back").arg(read.size());
    } catch (const CsvError &error) {
        why = error.message() + QStringLiteral("\n") + QString::fromUtf8(text);
    }
    return std::nullopt;
}

class NoRunner : public CheckRunner
{
public:
    std::unique_ptr<QObject> start(const ServiceCheck &, const CheckRequest &, Line, Done) override { return nullptr; }
};

}   // namespace

class TestCheckFields : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageOffersField_data() { addRows({Kind::Switch, Kind::Account, Kind::Password}); }
    void pageOffersField();
    void listShowsSwitch_data() { addRows({Kind::Switch}); }
    void listShowsSwitch();
    void csvCarriesField_data() { addRows({Kind::Switch, Kind::Account, Kind::Password, Kind::Tls, Kind::Pin}); }
    void csvCarriesField();
    void optionsDialogOffersField_data() { addRows({Kind::Tls, Kind::Pin}); }
    void optionsDialogOffersField();
    void optionTravels_data();
    void optionTravels();

private:
    std::unique_ptr<TestFolder> m_dir;
    std::unique_ptr<ServerTable> m_table;
    ScriptedBoxes m_boxes;
};

void TestCheckFields::init()
{
    m_dir = std::make_unique<TestFolder>();
    MessageBoxes::install(&m_boxes);
    m_table = std::make_unique<ServerTable>(CheckTable::layout());
    openServerTable(*m_table, m_dir->path());
}

void TestCheckFields::cleanup()
{
    if (m_table->isOpen())
        m_table->close();
    m_table.reset();
    MessageBoxes::install(nullptr);
}

// The switch is a box with the field's label that sets the field; a login field is a box
// behind the field's label that shows and takes the field's value.
void TestCheckFields::pageOffersField()
{
    QFETCH(int, checkAt);
    QFETCH(int, kind);
    const ServiceCheck &check = *CheckTable::all()[checkAt];
    const CheckField &field = declared(check, Kind(kind));
    const QString name = QString::fromLatin1(field.stored.name);
    ServerPage page(*m_table);
    page.FormShow();
    QVERIFY(page.pressNavigator(ServerPage::NavigateButton::Insert));

    if (Kind(kind) == Kind::Switch) {
        SwitchBox *box = nullptr;
        for (SwitchBox *candidate : page.findChildren<SwitchBox *>())
            if (candidate->text() == QString::fromUtf8(field.label))
                box = candidate;
        QVERIFY(box);
        QCOMPARE(m_table->value(name), QStringLiteral("N"));
        box->click();
        QCOMPARE(m_table->value(name), QStringLiteral("Y"));
        return;
    }
    QLineEdit *edit = nullptr;
    for (QLabel *label : page.findChildren<QLabel *>())
        if (label->text() == QString::fromUtf8(field.label))
            edit = qobject_cast<QLineEdit *>(label->buddy());
    QVERIFY(edit);
    page.setFieldInEditing(name, QStringLiteral("hodnota"));
    QCOMPARE(edit->text(), QStringLiteral("hodnota"));
    QCOMPARE(m_table->value(name), QStringLiteral("hodnota"));
}

void TestCheckFields::listShowsSwitch()
{
    QFETCH(int, checkAt);
    const CheckField &field = CheckTable::all()[checkAt]->fields.onSwitch;
    m_table->appendRecords({serverWith(field.stored, QStringLiteral("Y"))});
    ServerListModel model(*m_table);
    int column = -1;
    for (int at = 0; at < model.columnCount(); ++at)
        if (model.headerData(at, Qt::Horizontal, Qt::DisplayRole).toString() == QLatin1String(field.stored.name))
            column = at;
    QVERIFY(column > 0);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0, column), Qt::DisplayRole).toString(), QStringLiteral("Y"));
}

// Exported with passwords, the field is a column of its own name, and it is read back as it was.
void TestCheckFields::csvCarriesField()
{
    QFETCH(int, checkAt);
    QFETCH(int, kind);
    const ServiceCheck &check = *CheckTable::all()[checkAt];
    const CheckField &field = declared(check, Kind(kind));
    const QString value = valueFor(check, Kind(kind));
    ServerRecord record = serverWith(field.stored, value);
    // A login is kept only while the check is on, and a check that is on needs its whole login.
    if (Kind(kind) == Kind::Switch || Kind(kind) == Kind::Account || Kind(kind) == Kind::Password) {
        record.setValue(QString::fromLatin1(check.fields.onSwitch.stored.name), valueFor(check, Kind::Switch));
        if (check.fields.hasLogin()) {
            record.setValue(QString::fromLatin1(check.fields.account.stored.name), valueFor(check, Kind::Account));
            record.setValue(QString::fromLatin1(check.fields.password.stored.name), valueFor(check, Kind::Password));
        }
    }
    if (Kind(kind) == Kind::Pin)
        record.setValue(QString::fromLatin1(check.fields.tls.stored.name),
                        valueFor(check, Kind::Tls));   // a pin belongs to a TLS mode

    QString why;
    const std::optional<ServerRecord> read = throughCsv(record, field.stored.name, why);
    QVERIFY2(read, qPrintable(why));
    QCOMPARE(read->value(QString::fromLatin1(field.stored.name)), value);
}

// The check's row shows the mode and the pin the entry holds, and gives them back.
void TestCheckFields::optionsDialogOffersField()
{
    QFETCH(int, checkAt);
    QFETCH(int, kind);
    const ServiceCheck &check = *CheckTable::all()[checkAt];
    const CheckField &field = declared(check, Kind(kind));
    ServerRecord entry = serverWith(check.fields.tls.stored, valueFor(check, Kind::Tls));
    entry.setValue(QString::fromLatin1(check.fields.pin.stored.name), valueFor(check, Kind::Pin));
    NoRunner runner;
    ServerOptionsDialog dialog(entry, runner);
    const QString label = QString(check.label);
    if (Kind(kind) == Kind::Tls) {
        auto *mode = dialog.findChild<QComboBox *>(label + QStringLiteral("Tls"));
        QVERIFY(mode);
        QCOMPARE(mode->currentData().toString(), valueFor(check, Kind::Tls));
    } else {
        auto *pin = dialog.findChild<QLineEdit *>(label + QStringLiteral("Pin"));
        QVERIFY(pin);
        QVERIFY(pin->isEnabled());
        QCOMPARE(pin->text().remove(u':').remove(u' '), valueFor(check, Kind::Pin));
    }
    QCOMPARE(dialog.entry().value(QString::fromLatin1(field.stored.name)),
             entry.value(QString::fromLatin1(field.stored.name)));
}

void TestCheckFields::optionTravels_data()
{
    QTest::addColumn<int>("checkAt");
    QTest::addColumn<int>("optionAt");
    const auto checks = CheckTable::all();
    for (qsizetype at = 0; at < qsizetype(checks.size()); ++at)
        for (qsizetype option = 0; option < qsizetype(checks[at]->fields.options.size()); ++option)
            QTest::addRow("%s %s", checks[at]->label.data(), checks[at]->fields.options[option].stored.name)
                << int(at) << int(option);
}

// An option of a check's own goes out to the CSV file and back, and the options dialog shows it
// in a box of its name and gives it back.
void TestCheckFields::optionTravels()
{
    QFETCH(int, checkAt);
    QFETCH(int, optionAt);
    const CheckField &field = CheckTable::all()[checkAt]->fields.options[optionAt];
    const QString name = QString::fromLatin1(field.stored.name);
    QString value;
    for (QString candidate : {QStringLiteral("/stav"), QStringLiteral("200,204"), QStringLiteral("Hotovo")}) {
        const QString typed = candidate;
        if (!field.problem || (field.problem(candidate).isEmpty() && candidate == typed)) {
            value = typed;
            break;
        }
    }
    QVERIFY2(!value.isEmpty(), "no sample value the option takes");
    const ServerRecord record = serverWith(field.stored, value);

    QString why;
    const std::optional<ServerRecord> read = throughCsv(record, field.stored.name, why);
    QVERIFY2(read, qPrintable(why));
    QCOMPARE(read->value(name), value);

    NoRunner runner;
    ServerOptionsDialog dialog(record, runner);
    auto *box = dialog.findChild<QLineEdit *>(name);
    QVERIFY(box);
    QCOMPARE(box->text(), value);
    QCOMPARE(dialog.entry().value(name), value);
}

QTEST_MAIN(TestCheckFields)
#include "tst_checkfields.moc"
