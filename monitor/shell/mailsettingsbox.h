#pragma once

#include <QGroupBox>
#include <QString>

class QComboBox;
class QLineEdit;
class QSpinBox;

// How the alert mail reaches its server, for the page of further settings: the port, TLS and a
// login. The password goes to its own owner-only file, never into the settings file, and is
// never shown again: the field stays empty and says whether one is kept.
class MailSettingsBox : public QGroupBox
{
    Q_OBJECT

public:
    explicit MailSettingsBox(QWidget *parent = nullptr);

    void load();
    // Each value is written only when it differs from what is in force, so that a page saved
    // at the defaults leaves the settings file as it was. Throws StoreError.
    void save();

    QSpinBox *port = nullptr;
    QComboBox *tls = nullptr;   // data: "", "O", "R", "I" as stored in "SMTPTls"
    QLineEdit *user = nullptr;
    QLineEdit *password = nullptr;   // typed: replaces the kept one; empty: the kept one stays

private:
    void tlsChosen();
    void showKeptPassword();
};
