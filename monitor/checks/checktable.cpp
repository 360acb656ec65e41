/*
 * Holds the fixed table of service checks and derives the rest from its order: the field list, the
 * label text, the lookup and the layout of the stored fields. A check joins by its entry in all(),
 * which the other functions walk. layoutOf() puts the checks of the first-table placement into the
 * base fields and a shared options group, and gives the others a group each.
 */
#include "monitor/checks/checktable.h"

#include <QStringList>

#include <vector>

// Each defined in the protocol's own file.
const ServiceCheck &httpCheck();
const ServiceCheck &ftpCheck();
const ServiceCheck &smtpCheck();
const ServiceCheck &popCheck();

namespace CheckTable {

std::span<const ServiceCheck *const> all()
{
    static const ServiceCheck *const checks[] = {
        &httpCheck(),
        &ftpCheck(),
        &smtpCheck(),
        &popCheck(),
    };
    return checks;
}

std::span<const CheckFields *const> fields()
{
    // Built once, on the first call; the pointers lead into the checks themselves, so those must
    // outlive the list.
    static const std::vector<const CheckFields *> list = [] {
        std::vector<const CheckFields *> made;
        for (const ServiceCheck *check : all())
            made.push_back(&check->fields);
        return made;
    }();
    return list;
}

QString labelsListed()
{
    QStringList labels;
    for (const ServiceCheck *check : all())
        labels << QString(check->label);
    // Needs a table that is not empty. With a single check nothing is left after this, and its
    // label stands alone without a joining word.
    const QString last = labels.takeLast();
    return labels.isEmpty() ? last : labels.join(QStringLiteral(", ")) + QStringLiteral(" a ") + last;
}

const ServiceCheck *find(QLatin1StringView name)
{
    for (const ServiceCheck *check : all()) {
        if (check->label == name || check->alertName == name)
            return check;
    }
    return nullptr;
}

namespace {

bool inFirstTable(const ServiceCheck *check)
{
    return check->fields.placement == CheckFields::Placement::FirstTable;
}

void append(std::vector<RecordField> &fields, const CheckField &field)
{
    if (field.exists())
        fields.push_back(field.stored);
}

}   // namespace

TableLayout layoutOf(std::span<const ServiceCheck *const> checks)
{
    TableLayout layout;
    layout.base = {AddressField, EchoSwitchField};
    std::vector<RecordField> serverOptions;
    for (const ServiceCheck *check : checks) {
        if (!inFirstTable(check))
            continue;
        for (const CheckField *field : {&check->fields.onSwitch, &check->fields.account, &check->fields.password})
            append(layout.base, *field);
        append(serverOptions, check->fields.tls);
    }
    // A second pass, so that the TLS modes come before the pins: HTTP and FTP alone give HTTPTLS,
    // FTPTLS, HTTPCERT, FTPCERT, then the slow limit.
    for (const ServiceCheck *check : checks)
        if (inFirstTable(check))
            append(serverOptions, check->fields.pin);
    // Added whatever the checks are, so the first group exists even for an empty span.
    serverOptions.push_back(SlowLimitField);
    layout.optionGroups.push_back(serverOptions);
    for (const ServiceCheck *check : checks) {
        if (!inFirstTable(check) || check->fields.options.empty())
            continue;
        std::vector<RecordField> own;
        for (const CheckField &field : check->fields.options)
            own.push_back(field.stored);
        layout.optionGroups.push_back(own);
    }
    for (const ServiceCheck *check : checks) {
        if (inFirstTable(check))
            continue;
        std::vector<RecordField> own;
        for (const CheckField *field : check->fields.all())
            own.push_back(field->stored);
        layout.optionGroups.push_back(own);
    }
    return layout;
}

const TableLayout &layout()
{
    static const TableLayout made = layoutOf(all());
    return made;
}

}   // namespace CheckTable
