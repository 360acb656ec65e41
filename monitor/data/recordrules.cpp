#include "recordrules.h"

#include <cstring>
#include <utility>

namespace RecordRules {

namespace {

enum class When { Always, Ftp, Pop };

struct Check
{
    When when;
    SaveCheck check;
};

const Check checks[] = {
    {When::Always, {"IP", "IP adresa je povinná položka !!!"}},
    {When::Ftp, {"FTPNAME", "Prihlasovacie meno FTP je povinná položka !!!"}},
    {When::Ftp, {"FTPPASS", "Prihlasovacie heslo FTP je povinná položka !!!"}},
    {When::Pop, {"POPNAME", "Názov konta POP3 je povinná položka !!!"}},
    {When::Pop, {"POPPASS", "Heslo POP3 je povinná položka !!!"}},
};

} // namespace

bool checked(const QString &switchValue) { return switchValue.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0; }

Credentials ftpCredentials(bool on, const Credentials &current, const QString &anonymousPassword)
{
    if (!on)
        return {};
    Credentials result = current;
    if (result.name.trimmed().isEmpty())
        result.name = QStringLiteral("anonymous");
    if (result.password.trimmed().isEmpty())
        result.password = anonymousPassword;
    return result;
}

Credentials popCredentials(bool on, const Credentials &current) { return on ? current : Credentials{}; }

void applySwitchRules(ServerRecord &record, const QString &anonymousPassword)
{
    const Credentials ftp = ftpCredentials(checked(record.FTP), {record.FTPNAME, record.FTPPASS}, anonymousPassword);
    record.FTPNAME = ftp.name;
    record.FTPPASS = ftp.password;
    const Credentials pop = popCredentials(checked(record.POP), {record.POPNAME, record.POPPASS});
    record.POPNAME = pop.name;
    record.POPPASS = pop.password;
}

const SaveCheck *firstFailedCheck(bool ftpOn, bool popOn, const std::function<bool(const char *field)> &isEmpty)
{
    for (const Check &c : checks) {
        const bool applies = c.when == When::Always || (c.when == When::Ftp && ftpOn) || (c.when == When::Pop && popOn);
        if (applies && isEmpty(c.check.field))
            return &c.check;
    }
    return nullptr;
}

const SaveCheck *firstFailedCheck(const ServerRecord &record, bool passwordsGiven)
{
    const auto isEmpty = [&record, passwordsGiven](const char *field) {
        const std::pair<const char *, const QString *> values[] = {
            {"IP", &record.IP}, {"FTPNAME", &record.FTPNAME}, {"FTPPASS", passwordsGiven ? &record.FTPPASS : nullptr},
            {"POPNAME", &record.POPNAME}, {"POPPASS", passwordsGiven ? &record.POPPASS : nullptr},
        };
        for (const auto &[name, value] : values) {
            if (std::strcmp(name, field) == 0)
                return value && value->isEmpty();
        }
        return false;
    };
    return firstFailedCheck(checked(record.FTP), checked(record.POP), isEmpty);
}

} // namespace RecordRules
