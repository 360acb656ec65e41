#pragma once

#include "monitor/data/checkfields.h"
#include "monitor/data/serverrecord.h"

#include <QString>

#include <functional>
#include <optional>
#include <span>

// What happens to a server's record before it is saved, wherever it comes from (the page or
// an imported file): the switch rules fill in or empty the credentials of each check, and the
// checks before saving name the first required value that is missing. checks: the fields of
// every service check, in the page's order.
namespace RecordRules {

using Checks = std::span<const CheckFields *const>;

// A check box shows "Y" (either case) as checked; anything else counts as unchecked.
bool checked(const QString &switchValue);

struct Credentials
{
    QString name, password;
};

// Off: both are emptied. On with an anonymous login: an empty account becomes "anonymous" and
// an empty password the anonymous password. On otherwise: nothing is filled in.
Credentials login(const CheckFields &check, bool on, const Credentials &current, const QString &anonymousPassword);

// The rules applied to a whole record, as when its switches were set on the page.
void applySwitchRules(ServerRecord &record, Checks checks, const QString &anonymousPassword);
// Empties the passwords of a record that goes into a list without passwords. The anonymous
// login's password is the program's own setting, not a secret of the list: it stays.
void dropPasswords(ServerRecord &record, Checks checks);
// Whether a check that is on logs in without a password.
bool lacksPassword(const ServerRecord &record, Checks checks);

struct SaveCheck
{
    const char *field;   // IP, or a check's account or password
    const char *message;   // UTF-8, shown as it stands
};

// The first check that fails, in the page's order: the address, then the login of each check
// that is on. isEmpty tells whether a field's text has no characters at all (a text of blanks
// passes).
std::optional<SaveCheck> firstFailedCheck(Checks checks, const std::function<bool(const CheckFields &)> &isOn,
                                          const std::function<bool(const char *field)> &isEmpty);
// passwordsGiven false: a record from a list without passwords, not held to their checks.
std::optional<SaveCheck> firstFailedCheck(const ServerRecord &record, Checks checks, bool passwordsGiven = true);

}   // namespace RecordRules
