#include "servicecheck.h"

#include "serverrecord.h"

QString ServiceCheck::startLine() const
{
    return QStringLiteral("++++++++++%1++++++++++").arg(label);
}

QString ServiceCheck::connectedLine() const
{
    return QStringLiteral("%1 - pripojenie OK").arg(label);
}

QString ServiceCheck::failureLine() const
{
    return QStringLiteral("%1 - nie je odpoved !!!").arg(label);
}

CheckRequest ServiceCheck::requestFor(const ServerRecord &entry, const QString &address, CheckRequest request) const
{
    request.host = address;
    request.port = port;
    const CheckCredentials login = credentials ? credentials(entry) : CheckCredentials{};
    request.user = login.user;
    request.password = login.password;
    return request;
}
