#pragma once

#include "monitor/data/serverrecord.h"

#include <QDialog>

#include <memory>
#include <vector>

class CheckRunner;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class ServerTable;
struct CheckField;
struct CheckResult;
struct ServiceCheck;

// The options of one server: how its services speak TLS (a mode per service and the one
// certificate each may trust by its SHA-256 though no authority vouches for it) and its own
// limit of a slow echo, and the options of the checks' own (what a request asks, what answer is
// expected). "Načítať" asks the server for its certificate and shows it for the
// user to confirm before its fingerprint is taken.
class ServerOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    ServerOptionsDialog(const ServerRecord &entry, CheckRunner &runner, QWidget *parent = nullptr);
    ~ServerOptionsDialog() override;

    // The entry with its TLS fields as the dialog holds them.
    ServerRecord entry() const;

    void accept() override;   // refuses a fingerprint that is not one, saying which

    // The dialog for the table's current record; what was confirmed is saved into it (the
    // table gets its TLS fields the first time a server has an option).
    static void editCurrent(QWidget *window, ServerTable &table, CheckRunner &runner);
    // Stores the entry's TLS fields in record recNo; returns the copy of the table kept
    // before its fields were added, empty when none was needed. Throws TableError.
    static QString save(ServerTable &table, int recNo, const ServerRecord &entry);

private:
    struct Row;
    void addRow(const ServiceCheck &check);
    void addOptions(QVBoxLayout *layout);
    bool optionsValid();
    void fetch(Row &row);
    void fetched(Row &row, const CheckResult &result);
    static QString trustVerdict(const CheckResult &result);
    void modeChanged(Row &row);

    ServerRecord m_entry;
    CheckRunner &m_runner;
    std::vector<std::unique_ptr<Row>> m_rows;
    QSpinBox *m_slowLimit = nullptr;   // 0: the limit of all servers
    struct OptionBox
    {
        const CheckField *field;
        QLineEdit *edit;
    };
    std::vector<OptionBox> m_options;   // the checks' own options, in the table's order
};
