/*
 * Turns the constant description of a service into the report lines about it and into the request
 * for one server. The texts depend only on the label, and the request combines the caller's
 * settings with the port and the entry's login.
 */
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

QString ServiceCheck::certificateLine(CertificateFault fault) const
{
    QString what;
    switch (fault) {
    case CertificateFault::Expired:
        what = QStringLiteral("vypršala platnosť");
        break;
    case CertificateFault::NotYetValid:
        what = QStringLiteral("nie je ešte platný");
        break;
    case CertificateFault::NameMismatch:
        what = QStringLiteral("nezodpovedá menu servera");
        break;
    case CertificateFault::UnknownIssuer:
        what = QStringLiteral("neznámy vydavateľ");
        break;
    case CertificateFault::SelfSigned:
        what = QStringLiteral("podpísaný sám sebou");
        break;
    case CertificateFault::None:
    // None shares the general text, so the line is complete for each listed value.
    case CertificateFault::Other:
        what = QStringLiteral("neplatný");
        break;
    }
    return QStringLiteral("%1 - certifikát: %2").arg(label, what);
}

CheckRequest ServiceCheck::requestFor(const ServerRecord &entry, const QString &address, CheckRequest request) const
{
    // The request is the caller's copy; fields not set here, such as heloName, pass through
    // unchanged.
    request.host = address;
    request.port = port;
    // A check without login has a null function here, and user and password then take their
    // defaults.
    const CheckCredentials login = credentials ? credentials(entry) : CheckCredentials{};
    request.user = login.user;
    request.password = login.password;
    return request;
}
