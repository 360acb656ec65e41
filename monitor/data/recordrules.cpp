/*
 * Fills in or empties the logins of a server record and finds the first required value that is
 * missing. login() decides for a single check, and applySwitchRules() writes its result back for
 * each check that has a login. That step belongs before dropPasswords(), which knows an anonymous
 * login by the account name login() fills in, and before firstFailedCheck(), which could otherwise
 * report an anonymous login left blank. No state is kept between calls: everything is read from
 * and written to the record passed in.
 */
#include "monitor/data/recordrules.h"

#include <cstring>

namespace RecordRules {

namespace {

constexpr SaveCheck addressRequired{"IP", "IP adresa je povinná položka !!!"};

QString valueOf(const ServerRecord &record, const CheckField &field)
{
    return record.value(QLatin1StringView(field.stored.name));
}

void setValueOf(ServerRecord &record, const CheckField &field, const QString &value)
{
    record.setValue(QLatin1StringView(field.stored.name), value);
}

bool isOn(const ServerRecord &record, const CheckFields &check)
{
    return checked(valueOf(record, check.onSwitch));
}

}   // namespace

bool checked(const QString &switchValue)
{
    return switchValue.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
}

Credentials login(const CheckFields &check, bool on, const Credentials &current, const QString &anonymousPassword)
{
    if (!on)
        return {};
    Credentials result = current;
    if (!check.anonymousLogin)
        return result;
    // Blanks count as empty here, so an account of two spaces becomes "anonymous". Account and
    // password are filled in separately: a typed account with no password keeps its name and gets
    // the anonymous password.
    if (result.name.trimmed().isEmpty())
        result.name = QStringLiteral("anonymous");
    if (result.password.trimmed().isEmpty())
        result.password = anonymousPassword;
    return result;
}

void applySwitchRules(ServerRecord &record, Checks checks, const QString &anonymousPassword)
{
    for (const CheckFields *check : checks) {
        if (!check->hasLogin())
            continue;
        const Credentials now = login(*check, isOn(record, *check),
                                      {valueOf(record, check->account), valueOf(record, check->password)},
                                      anonymousPassword);
        setValueOf(record, check->account, now.name);
        setValueOf(record, check->password, now.password);
    }
}

void dropPasswords(ServerRecord &record, Checks checks)
{
    for (const CheckFields *check : checks) {
        if (!check->hasLogin())
            continue;
        // The comparison is exact: "Anonymous" or a personal account on the same check loses its
        // password, and so does a check that is off.
        const bool anonymous = check->anonymousLogin && isOn(record, *check)
            && valueOf(record, check->account) == QLatin1String("anonymous");
        if (!anonymous)
            setValueOf(record, check->password, {});
    }
}

bool lacksPassword(const ServerRecord &record, Checks checks)
{
    for (const CheckFields *check : checks)
        if (check->hasLogin() && isOn(record, *check) && valueOf(record, check->password).isEmpty())
            return true;
    return false;
}

std::optional<SaveCheck> firstFailedCheck(Checks checks, const std::function<bool(const CheckFields &)> &isOn,
                                          const std::function<bool(const char *field)> &isEmpty)
{
    if (isEmpty(addressRequired.field))
        return addressRequired;
    for (const CheckFields *check : checks) {
        if (!check->hasLogin() || !isOn(*check))
            continue;
        // Account comes before password, so a login missing both reports the account. A null
        // required marks a field that may stay empty; otherwise it is the message to show.
        for (const CheckField *field : {&check->account, &check->password})
            if (field->required && isEmpty(field->stored.name))
                return SaveCheck{field->stored.name, field->required};
    }
    return std::nullopt;
}

std::optional<SaveCheck> firstFailedCheck(const ServerRecord &record, Checks checks, bool passwordsGiven)
{
    const auto isEmpty = [&record, checks, passwordsGiven](const char *field) {
        if (std::strcmp(field, addressRequired.field) == 0)
            return record.IP.isEmpty();
        for (const CheckFields *check : checks) {
            if (check->hasLogin() && std::strcmp(field, check->account.stored.name) == 0)
                return valueOf(record, check->account).isEmpty();
            // Without given passwords this one reports "not empty", so a missing password passes
            // while a missing account still fails.
            if (check->hasLogin() && std::strcmp(field, check->password.stored.name) == 0)
                return passwordsGiven && valueOf(record, check->password).isEmpty();
        }
        return false;
    };
    return firstFailedCheck(
        checks, [&record](const CheckFields &check) { return isOn(record, check); }, isEmpty);
}

}   // namespace RecordRules
