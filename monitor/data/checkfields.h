#pragma once

#include "serverrecord.h"

// One field of a server's entry in which a service check keeps a setting.
struct CheckField
{
    RecordField stored{};              // its name in the table (at most 10 characters), width, member
    const char *label = nullptr;       // in front of its box on the server page (UTF-8)
    const char *required = nullptr;    // said when it is empty while the check is on; nullptr: may be empty

    bool exists() const { return stored.name != nullptr; }
};

// The settings a service check keeps in a server's entry. A check without a login has no
// account and no password (their names are nullptr).
struct CheckFields
{
    CheckField onSwitch{};    // off only when it holds "N"
    CheckField account{};
    CheckField password{};
    // Switched on with an empty account or password, the check logs in anonymously (the
    // account "anonymous" and the program's anonymous password); otherwise nothing is filled in.
    bool anonymousLogin = false;
    CheckField tls{};         // how it speaks TLS: empty, or one of the check's codes
    CheckField pin{};         // the SHA-256 (hex) of the one certificate trusted without an authority

    bool hasLogin() const { return account.exists(); }
};
