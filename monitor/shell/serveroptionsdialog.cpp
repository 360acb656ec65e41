/*
 * Lets the user edit one server's TLS modes, certificate pins, slow-ping limit and check options.
 * editCurrent() runs the whole path: it reloads the table, opens the dialog on the stored record
 * and, after OK, passes entry() to save(). The boxes hold the working state and m_entry stays as
 * it was opened. entry() builds a record from both, for saving and also for fetch(), which asks a
 * server for its certificate with the values on screen. accept() checks the boxes before the
 * dialog can close with OK.
 */
#include "monitor/shell/serveroptionsdialog.h"

#include "common/storedvalues.h"
#include "monitor/checks/certificatepin.h"
#include "monitor/checks/checkrun.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"
#include "monitor/shell/apptitle.h"
#include "monitor/shell/messageboxes.h"
#include "monitor/walk/checkrunner.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <optional>

using namespace std::chrono_literals;

namespace {

// What each service's modes are called; the order of the codes is the order in the list.
QString modeText(const ServiceCheck &check, QChar code)
{
    const QString label = QString(check.label);
    const QString command = QString(check.tlsCommand);
    if (code == u'I')
        return QStringLiteral("%1S (port %2)").arg(label).arg(check.implicitTlsPort);
    if (code == u'O')
        return QStringLiteral("%1, ak ho server ponúka").arg(command);
    return QStringLiteral("%1 povinne").arg(command);
}

QString certificateText(const QSslCertificate &certificate)
{
    // A certificate can carry several common names or none; they are joined, and none shows as a
    // dash.
    const auto names = [](const QStringList &parts) {
        return parts.isEmpty() ? QStringLiteral("-") : parts.join(", ");
    };
    // All five values go into one arg() call, which replaces the markers in a single pass. A "%2"
    // inside a name from the certificate is thus left as text, where chained calls would fill it
    // in.
    return QStringLiteral("Vydaný pre: %1\nVydavateľ: %2\nPlatí od %3 do %4\nSHA-256: %5")
        .arg(names(certificate.subjectInfo(QSslCertificate::CommonName)),
             names(certificate.issuerInfo(QSslCertificate::CommonName)),
             certificate.effectiveDate().toLocalTime().toString(QStringLiteral("d.M.yyyy")),
             certificate.expiryDate().toLocalTime().toString(QStringLiteral("d.M.yyyy")),
             CertificatePin::shown(CertificatePin::ofDigest(certificate.digest(QCryptographicHash::Sha256))));
}

}   // namespace

// One service's line in the grid. The widgets belong to their Qt parents, while run belongs to the
// row, so destroying the dialog during a fetch destroys the run too. A run that is set also means
// that the fetch button must stay disabled.
struct ServerOptionsDialog::Row
{
    const ServiceCheck *check = nullptr;
    QComboBox *mode = nullptr;
    QLineEdit *pin = nullptr;
    QPushButton *fetch = nullptr;
    std::unique_ptr<QObject> run;   // the certificate being asked for
};

ServerOptionsDialog::ServerOptionsDialog(const ServerRecord &entry, CheckRunner &runner, QWidget *parent)
    : QDialog(parent)
    , m_entry(entry)
    , m_runner(runner)
{
    setObjectName(QStringLiteral("ServerTls"));
    setWindowTitle(QStringLiteral("Nastavenia servera %1").arg(entry.IP.trimmed()));
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Služba")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("TLS")), 0, 1);
    grid->addWidget(
        new QLabel(QStringLiteral("Dôverovať certifikátu s odtlačkom SHA-256 (len vlastnému certifikátu servera)")), 0,
        2, 1, 2);
    auto *layout = new QVBoxLayout(this);
    // The grid has to be the first item of the outer layout and be in place before addRow() is
    // called, because addRow() finds it as item 0 and casts it without a check.
    layout->addLayout(grid);
    for (const ServiceCheck *check : CheckTable::all())
        addRow(*check);
    auto *note = new QLabel(
        QStringLiteral("Certifikát sa overuje voči systémovým certifikačným autoritám a menu servera %1.")
            .arg(entry.IP.trimmed()));
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *slowRow = new QHBoxLayout;
    auto *slowLabel = new QLabel(QStringLiteral("Pomalá odpoveď na ping nad ms (0 = ako pre všetky servery):"));
    m_slowLimit = new QSpinBox;
    m_slowLimit->setObjectName(QStringLiteral("SlowLimit"));
    m_slowLimit->setRange(0, 60000);
    // Empty or non-numeric text gives 0, and the range set above limits the rest: a stored 90000
    // shows as 60000.
    m_slowLimit->setValue(entry.SLOWMS.toInt());
    slowLabel->setBuddy(m_slowLimit);
    slowRow->addWidget(slowLabel, 1);
    slowRow->addWidget(m_slowLimit);
    layout->addLayout(slowRow);
    addOptions(layout);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Storno"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ServerOptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ServerOptionsDialog::reject);
    layout->addWidget(buttons);
}

// Defined here, where Row is a complete type, as deleting the rows through their unique_ptr needs
// it.
ServerOptionsDialog::~ServerOptionsDialog() = default;

// A box for each option of a check's own, its empty box showing what empty stands for.
void ServerOptionsDialog::addOptions(QVBoxLayout *layout)
{
    auto *form = new QFormLayout;
    for (const ServiceCheck *check : CheckTable::all())
        for (const CheckField &field : check->fields.options) {
            const QString name = QString::fromLatin1(field.stored.name);
            auto *edit = new QLineEdit(m_entry.value(name).trimmed());
            edit->setObjectName(name);
            // Keeps the typed text within the width of the stored field.
            edit->setMaxLength(field.stored.width);
            if (field.fallback)
                edit->setPlaceholderText(QString::fromUtf8(field.fallback));
            form->addRow(QString::fromUtf8(field.label) + u':', edit);
            // The field is kept beside its box, so that optionsValid() and entry() can find its
            // check and its stored name.
            m_options.push_back({&field, edit});
        }
    if (!m_options.empty())
        layout->addLayout(form);
}

// Each option in its stored form, or the first that cannot be stored said and focused.
bool ServerOptionsDialog::optionsValid()
{
    for (const OptionBox &option : m_options) {
        QString value = option.edit->text();
        // A field without a check function accepts any text.
        const QString problem = option.field->problem ? option.field->problem(value) : QString();
        if (!problem.isEmpty()) {
            MessageBoxes::current().error(
                this, QStringLiteral("%1: %2").arg(QString::fromLatin1(option.field->stored.name), problem));
            option.edit->setFocus();
            return false;
        }
        // The text goes back into the box, so entry() later reads the form that the check left in
        // value. Boxes ahead of a refused one have been rewritten by then.
        option.edit->setText(value);
    }
    return true;
}

void ServerOptionsDialog::addRow(const ServiceCheck &check)
{
    auto row = std::make_unique<Row>();
    row->check = &check;
    auto *grid = static_cast<QGridLayout *>(static_cast<QVBoxLayout *>(layout())->itemAt(0)->layout());
    // The headings take row 0, so the first service gets row 1.
    const int at = grid->rowCount();
    const QString label = QString(check.label);
    row->mode = new QComboBox;
    row->mode->setObjectName(label + QStringLiteral("Tls"));
    // The empty item data stands for the plain mode; entry() relies on it when it decides whether
    // to keep a pin.
    row->mode->addItem(QStringLiteral("bez šifrovania"), QString());
    for (QChar code : QString(check.tlsCodes))
        row->mode->addItem(modeText(check, code), QString(code));
    // A code of either case stands for its mode; one the check does not take is shown as it is
    // stored, never as plain, and OK refuses it until another mode is chosen.
    const QString stored = check.tlsCode(m_entry);
    if (const std::optional<CheckRequest::Tls> mode = check.tlsModeOf(stored)) {
        // codeOf() gives the code in the form the list uses, whichever case was stored. findData()
        // returns -1 when no item matches, and max() turns that into item 0.
        row->mode->setCurrentIndex(std::max(0, row->mode->findData(ServiceCheck::codeOf(*mode))));
    } else {
        // The stored code becomes the item's data, so accept() can recognise it as unknown and
        // name it in its message.
        row->mode->addItem(check.unknownTlsText(stored), stored);
        row->mode->setCurrentIndex(row->mode->count() - 1);
    }
    row->pin = new QLineEdit(CertificatePin::shown(check.pinOf(m_entry)));
    row->pin->setObjectName(label + QStringLiteral("Pin"));
    // Half the width of 95 letters F in the box's own font, so the minimum follows the font size.
    // Longer text scrolls inside the box.
    row->pin->setMinimumWidth(row->pin->fontMetrics().horizontalAdvance(QString(95, u'F')) / 2);
    row->fetch = new QPushButton(QStringLiteral("Načítať"));
    row->fetch->setObjectName(label + QStringLiteral("Fetch"));
    grid->addWidget(new QLabel(label), at, 0);
    grid->addWidget(row->mode, at, 1);
    grid->addWidget(row->pin, at, 2);
    grid->addWidget(row->fetch, at, 3);
    // Refers to the Row on the heap, not to the local pointer emptied on the next line. The
    // address stays the same when m_rows grows, which the lambdas below depend on.
    Row &added = *row;
    m_rows.push_back(std::move(row));
    connect(added.mode, &QComboBox::currentIndexChanged, this, [this, &added] { modeChanged(added); });
    connect(added.fetch, &QPushButton::clicked, this, [this, &added] { fetch(added); });
    // The mode was selected before the signal was connected, so the enabled state has to be set
    // once by hand.
    modeChanged(added);
}

void ServerOptionsDialog::modeChanged(Row &row)
{
    const std::optional<CheckRequest::Tls> mode = row.check->tlsModeOf(row.mode->currentData().toString());
    // An unknown code gives no mode and counts like plain here: neither the pin nor the fetch
    // button can be used.
    const bool tls = mode && *mode != CheckRequest::Tls::Plain;
    row.pin->setEnabled(tls);
    // While a run is under way the button stays disabled even if the user switches modes, so a
    // second run cannot replace the first.
    row.fetch->setEnabled(tls && !row.run);
}

// The check as the walk would run it, without the pin, so that the certificate is seen as the
// server presents it; it ends within the check's own bounds.
void ServerOptionsDialog::fetch(Row &row)
{
    // Built from the boxes, so a mode that is chosen but not yet saved is the one used for the
    // connection.
    ServerRecord asked = entry();
    asked.setValue(QString::fromLatin1(row.check->fields.pin.stored.name), QString());
    CheckRequest bounds;
    bounds.heloName = heloIdentity();
    bounds.waitEach = 10s;
    bounds.whole = 20s;
    const CheckRequest request = row.check->requestFor(asked, asked.IP.trimmed(), bounds);
    row.fetch->setEnabled(false);
    row.fetch->setText(QStringLiteral("Načítava sa…"));
    // Keeping the returned object in the row marks the fetch as running and ties its life to the
    // dialog. The first callback ignores what it is given, since fetched() shows the lines of the
    // finished result.
    row.run = m_runner.start(
        *row.check, request, [](const QString &) {}, [this, &row](const CheckResult &result) { fetched(row, result); });
}

void ServerOptionsDialog::fetched(Row &row, const CheckResult &result)
{
    row.run.release()->deleteLater();   // its finished() is still under way
    row.fetch->setText(QStringLiteral("Načítať"));
    // Has to come after the release above: with run empty, the button is enabled again if the mode
    // now selected uses TLS.
    modeChanged(row);
    const QString server = m_entry.IP.trimmed();
    // Without a certificate there is nothing to trust, so the lines of the check are shown to
    // explain why.
    if (result.presented.isNull()) {
        MessageBoxes::current().openError(this,
                                          QStringLiteral("Server %1 neposlal certifikát pre %2.\n%3")
                                              .arg(server, QString(row.check->label), result.lines.join("\n")));
        return;
    }
    // Copied into the callback below, which answers after this method has returned, when result
    // may no longer exist.
    const QString pin = CertificatePin::ofDigest(result.presented.digest(QCryptographicHash::Sha256));
    const QString verdict = trustVerdict(result);
    MessageBoxes::current().openYesNo(
        this, applicationTitle(),
        QStringLiteral("Certifikát servera %1 pre %2:\n%3\n\n%4\n\nDôverovať tomuto certifikátu?")
            .arg(server, QString(row.check->label), certificateText(result.presented), verdict),
        this, [&row, pin](bool yes) {
            // Only the box is filled: the pin reaches the table through OK and save(), and Storno
            // drops it. The answer "no" leaves the text that was there.
            if (yes)
                row.pin->setText(CertificatePin::shown(pin));
        });
}

// What trusting the certificate would change: the check fails for no fault of the certificate's
// then, or it passes, or it still fails for a fault that no pin excuses.
QString ServerOptionsDialog::trustVerdict(const CheckResult &result)
{
    if (result.certificateFault == CertificateFault::None)
        return QStringLiteral("Certifikát je overený, odtlačok netreba.");
    const QString fault = ServiceCheck::certificateFaultText(result.certificateFault);
    // faultPinned is the fault that is left when the pin is taken into account, so None means that
    // trusting the certificate is enough.
    if (result.faultPinned == CertificateFault::None)
        return QStringLiteral("Certifikát nie je overený: %1. Ak mu budete dôverovať, kontrola ho prijme.").arg(fault);
    const QString remains = ServiceCheck::certificateFaultText(result.faultPinned);
    // When the pin changes nothing, both texts are equal and the fault is named once. When a
    // different fault remains, both are named: the present one and the one that would still fail
    // the check.
    return remains == fault
        ? QStringLiteral("Certifikát nie je overený: %1. Ani s odtlačkom ho kontrola neprijme.").arg(fault)
        : QStringLiteral("Certifikát nie je overený: %1. Ani s odtlačkom ho kontrola neprijme: %2.")
              .arg(fault, remains);
}

ServerRecord ServerOptionsDialog::entry() const
{
    // Starts from the opened record, so fields that have no box in this dialog pass through
    // unchanged.
    ServerRecord result = m_entry;
    for (const auto &row : m_rows) {
        const QString mode = row->mode->currentData().toString();
        const CheckFields &fields = row->check->fields;
        result.setValue(QString::fromLatin1(fields.tls.stored.name), mode);
        // A plain mode clears the pin even if text is left in its disabled box. Text that cannot
        // be read as a pin becomes empty here; accept() stops that before saving, but fetch()
        // calls this method without such a check.
        result.setValue(QString::fromLatin1(fields.pin.stored.name),
                        mode.isEmpty() ? QString() : CertificatePin::stored(row->pin->text()).value_or(QString()));
    }
    // 0 is stored as an empty field, which the constructor reads back as 0; 250 is stored as
    // "250".
    result.SLOWMS = m_slowLimit->value() > 0 ? QString::number(m_slowLimit->value()) : QString();
    for (const OptionBox &option : m_options)
        result.setValue(QString::fromLatin1(option.field->stored.name), option.edit->text().trimmed());
    return result;
}

void ServerOptionsDialog::accept()
{
    // The first problem found is told, its box gets the focus and the dialog stays open with all
    // entries kept. The service rows are checked before the options.
    for (const auto &row : m_rows) {
        const QString mode = row->mode->currentData().toString();
        if (!row->check->tlsModeOf(mode)) {
            MessageBoxes::current().error(
                this, row->check->unknownTlsText(mode) + QStringLiteral("; vyberte režim zo zoznamu."));
            row->mode->setFocus();
            return;
        }
        // A disabled pin box is skipped, so leftover text in it does not block a service set to
        // plain; entry() drops that text anyway.
        if (row->pin->isEnabled() && !CertificatePin::stored(row->pin->text())) {
            MessageBoxes::current().error(this,
                                          QStringLiteral("%1: odtlačok SHA-256 musí mať 64 šestnástkových číslic.")
                                              .arg(QString(row->check->label)));
            row->pin->setFocus();
            return;
        }
    }
    if (!optionsValid())
        return;
    // Reached only when all checks have passed; it ends the exec() in editCurrent() with Accepted.
    QDialog::accept();
}

// Writes the option fields of entry into record recNo. Returns the path of the copy holding the
// table's earlier form when fields had to be added, otherwise an empty string. Throws TableError
// when the record is gone.
QString ServerOptionsDialog::save(ServerTable &table, int recNo, const ServerRecord &entry)
{
    // A table gets the fields of an option only when one is set; without them, nothing is kept.
    const QString copy = table.addFieldsFor({entry});
    // Read after addFieldsFor(), so that fields it has just added are included.
    const QStringList fields = table.fieldsOfFile();
    const bool anyOption = std::any_of(fields.begin(), fields.end(),
                                       [&table](const QString &name) { return !table.layout().isBase(name); });
    // A file with base fields alone has no place for options, and the record is left untouched.
    if (!anyOption)
        return copy;
    // recNo was taken before the dialog opened, and the record may have been removed while the
    // user was editing.
    if (!table.moveToRecord(recNo))
        throw TableError(QStringLiteral("Záznam servera %1 už v tabuľke nie je.").arg(entry.IP.trimmed()));
    table.edit();
    // Only option fields that the file has are set. Base fields such as the address are not
    // written, so the dialog cannot overwrite them with the values it was opened with.
    for (const RecordField &field : table.layout().optionFields())
        if (fields.contains(QString::fromLatin1(field.name)))
            table.setValue(QString::fromLatin1(field.name), entry.value(QString::fromLatin1(field.name)));
    // Completes the change begun by edit(); the values set in between belong to one update of the
    // record.
    table.post();
    return copy;
}

void ServerOptionsDialog::editCurrent(QWidget *window, ServerTable &table, CheckRunner &runner)
{
    try {
        // Comes before the record number is read, because a reload may change which record is
        // current or whether the table is open.
        table.reloadIfChanged();
        const int recNo = table.currentRecord();
        // A negative number means there is no stored record to attach options to, as with a new
        // server that has not been saved.
        if (!table.isOpen() || recNo < 0) {
            MessageBoxes::current().plain(window, QStringLiteral("Najprv uložte záznam servera."));
            return;
        }
        ServerOptionsDialog dialog(table.storedRecord(recNo), runner, window);
        if (dialog.exec() != QDialog::Accepted)
            return;
        const QString copy = save(table, recNo, dialog.entry());
        // The path is empty when the table already had the fields or needed none, and then nothing
        // is said.
        if (!copy.isEmpty())
            MessageBoxes::current().plain(
                window,
                QStringLiteral("Tabuľka serverov dostala polia pre voľby serverov; jej pôvodná podoba je v súbore %1")
                    .arg(copy));
    } catch (const TableError &error) {
        // Also shows the error thrown by save(); the dialog has been closed by then, so the
        // choices have to be entered again.
        MessageBoxes::current().error(window, error.message());
    }
}
