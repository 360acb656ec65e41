/*
 * Edits the mail connection: load fills the fields from the stored setting, and save compares them
 * with a fresh reading and writes the differences. The TLS choice governs the rest, since each
 * change of it decides whether the login fields are enabled and may move the port. The password
 * takes a separate path through MailPassword.
 */
#include "monitor/shell/mailsettingsbox.h"

#include "common/mailpassword.h"
#include "common/settingsstore.h"
#include "common/storedvalues.h"
#include "common/storeerror.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

namespace {

void writeWhenChanged(const QString &ident, const QString &value, const QString &inForce)
{
    // An empty value is stored as a single space: clearing the name "ops" writes " ", while a name
    // that was already empty writes nothing.
    if (value != inForce)
        WriteSetting(value.isEmpty() ? QStringLiteral(" ") : value, setsSection(), ident);
}

}   // namespace

MailSettingsBox::MailSettingsBox(QWidget *parent) : QGroupBox(QStringLiteral("E-mail upozornenia"), parent)
{
    port = new QSpinBox;
    port->setRange(1, 65535);
    port->setValue(25);
    tls = new QComboBox;
    tls->addItem(QStringLiteral("bez šifrovania"), QString());
    tls->addItem(QStringLiteral("STARTTLS, ak ho server ponúka"), QStringLiteral("O"));
    tls->addItem(QStringLiteral("STARTTLS povinne"), QStringLiteral("R"));
    tls->addItem(QStringLiteral("SMTPS"), QStringLiteral("I"));
    user = new QLineEdit;
    password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Port poštového servera:"), port);
    form->addRow(QStringLiteral("Šifrovanie:"), tls);
    form->addRow(QStringLiteral("Prihlasovacie meno:"), user);
    form->addRow(QStringLiteral("Heslo:"), password);
    connect(tls, &QComboBox::currentIndexChanged, this, &MailSettingsBox::tlsChosen);
    // The combo box chose its first entry before the connection was made, so the login fields are
    // set to match it here.
    tlsChosen();
}

// A login goes only over TLS that is required; SMTPS on the plain port moves to its own.
void MailSettingsBox::tlsChosen()
{
    const QString chosen = tls->currentData().toString();
    const bool secure = chosen == u"R" || chosen == u"I";
    user->setEnabled(secure);
    password->setEnabled(secure);
    // Only 25 is replaced: a port such as 587 stays, and leaving SMTPS later does not bring 25
    // back.
    if (chosen == u"I" && port->value() == 25)
        port->setValue(465);
    user->setToolTip(secure ? QString()
                            : QStringLiteral("Prihlásenie len so šifrovaním STARTTLS povinne alebo SMTPS."));
}

void MailSettingsBox::showKeptPassword()
{
    // Clearing also keeps a password just saved from being written again by the next save. Only
    // the file's existence is looked at, not its content.
    password->clear();
    password->setPlaceholderText(QFileInfo::exists(MailPassword::path()) ? QStringLiteral("(uložené)") : QString());
}

void MailSettingsBox::load()
{
    const MailConnectionSetting stored = mailConnection();
    port->setValue(stored.port);
    // findData gives -1 for a stored value that is not in the list; the first entry, without
    // encryption, is then shown.
    tls->setCurrentIndex(std::max(0, tls->findData(stored.tls)));
    user->setText(stored.user);
    showKeptPassword();
}

void MailSettingsBox::save()
{
    const MailConnectionSetting inForce = mailConnection();
    writeWhenChanged(QStringLiteral("SMTPPort"), QString::number(port->value()), QString::number(inForce.port));
    writeWhenChanged(QStringLiteral("SMTPTls"), tls->currentData().toString(), inForce.tls);
    writeWhenChanged(QStringLiteral("SMTPUser"), user->text().trimmed(), inForce.user);
    // A password without a name to log in with is of no use: it is not kept.
    const QString typed = user->text().trimmed().isEmpty() ? QString() : password->text();
    // A name with an empty password skips the write and leaves the file alone. Without a name,
    // write is called with an empty string even if something was typed.
    if (!typed.isEmpty() || user->text().trimmed().isEmpty()) {
        // The three settings above are already written when this throws.
        if (const QString problem = MailPassword::write(typed); !problem.isEmpty())
            throw StoreError(problem);
    }
    showKeptPassword();
}
