#pragma once

#include "monitor/data/serverrecord.h"

#include <span>

// One field of a server's entry in which a service check keeps a setting.
struct CheckField
{
    RecordField stored{};   // its name in the table (at most 10 characters) and width
    const char *label = nullptr;   // in front of its box (UTF-8)
    const char *required = nullptr;   // said when it is empty while the check is on; nullptr: may be empty
    // For an option of the check's own: puts a value in its stored form (in place) and says
    // what is wrong with it, in Slovak; empty when it may be stored. nullptr: any text.
    QString (*problem)(QString &value) = nullptr;
    const char *fallback = nullptr;   // what an empty field stands for, shown in its empty box

    bool exists() const { return stored.name != nullptr; }
};

// The settings a service check keeps in a server's entry. A check without a login has no
// account and no password (their names are nullptr).
struct CheckFields
{
    // Where the fields lie in the table. FirstTable: the switch and the login among the fields
    // every table has, TLS mode and pin among the server options appended together on first
    // use; only the checks the table was made for. OwnGroup: all of them in a group of the
    // check's own, appended to a table when one of them is first set.
    enum class Placement {
        FirstTable,
        OwnGroup
    };
    Placement placement = Placement::OwnGroup;

    CheckField onSwitch{};   // off only when it holds "N"
    CheckField account{};
    CheckField password{};
    // Switched on with an empty account or password, the check logs in anonymously (the
    // account "anonymous" and the program's anonymous password); otherwise nothing is filled in.
    bool anonymousLogin = false;
    CheckField tls{};   // how it speaks TLS: empty, or one of the check's codes
    CheckField pin{};   // the SHA-256 (hex) of the one certificate trusted without an authority
    std::span<const CheckField> options{};   // settings of the check's own, in the order shown

    bool hasLogin() const { return account.exists(); }
    // The switch, the login, the TLS mode, the pin and the options, those it has, in that order.
    std::vector<const CheckField *> all() const
    {
        std::vector<const CheckField *> fields;
        for (const CheckField *field : {&onSwitch, &account, &password, &tls, &pin})
            if (field->exists())
                fields.push_back(field);
        for (const CheckField &field : options)
            fields.push_back(&field);
        return fields;
    }
};
