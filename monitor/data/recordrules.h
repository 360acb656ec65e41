#pragma once

#include "serverrecord.h"

#include <QString>

#include <functional>

// What happens to a server's record before it is saved, wherever it comes from (the page or
// an imported file): the switch rules fill in or empty the credentials, and the checks
// before saving name the first required value that is missing.
namespace RecordRules {

// A check box shows "Y" (either case) as checked; anything else counts as unchecked.
bool checked(const QString &switchValue);

struct Credentials
{
    QString name, password;
};

// FTP on: an empty account becomes "anonymous" and an empty password the anonymous
// password. FTP off: both are emptied.
Credentials ftpCredentials(bool on, const Credentials &current, const QString &anonymousPassword);
// POP3 off: both are emptied; on: nothing is filled in.
Credentials popCredentials(bool on, const Credentials &current);

// Both rules applied to a whole record, as when its switches were set on the page.
void applySwitchRules(ServerRecord &record, const QString &anonymousPassword);

struct SaveCheck
{
    const char *field;     // IP, FTPNAME, FTPPASS, POPNAME or POPPASS
    const char *message;   // UTF-8, shown as it stands
};

// The first check that fails, in the page's order, or nullptr. isEmpty tells whether a
// field's text has no characters at all (a text of blanks passes).
const SaveCheck *firstFailedCheck(bool ftpOn, bool popOn, const std::function<bool(const char *field)> &isEmpty);
// passwordsGiven false: a record from a list without passwords, not held to their checks.
const SaveCheck *firstFailedCheck(const ServerRecord &record, bool passwordsGiven = true);

} // namespace RecordRules
