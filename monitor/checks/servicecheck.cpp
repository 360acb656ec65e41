/*
 * Turns the constant description of a service into its report texts and into the request for one
 * server entry. requestFor() joins the parts: it reads login, options and TLS code through the
 * described fields and has tlsModeOf() choose the mode. One small table translates between stored
 * codes and modes in both directions.
 */
#include "monitor/checks/servicecheck.h"

#include "monitor/data/serverrecord.h"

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

QString ServiceCheck::localCauseLine(const QString &cause) const
{
    // Both texts go into a single arg() call, so a "%1" or "%2" inside the cause stays as it is.
    return QStringLiteral("%1 - nedá sa skontrolovať: %2").arg(label, cause);
}

QString ServiceCheck::certificateFaultText(CertificateFault fault)
{
    switch (fault) {
    case CertificateFault::Expired:
        return QStringLiteral("vypršala platnosť");
    case CertificateFault::NotYetValid:
        return QStringLiteral("nie je ešte platný");
    case CertificateFault::NameMismatch:
        return QStringLiteral("nezodpovedá menu servera");
    case CertificateFault::UnknownIssuer:
        return QStringLiteral("neznámy vydavateľ");
    case CertificateFault::SelfSigned:
        return QStringLiteral("podpísaný sám sebou");
    // These have no wording of their own and share the general one after the switch.
    case CertificateFault::None:
    case CertificateFault::Other:
        break;
    }
    return QStringLiteral("neplatný");
}

QString ServiceCheck::certificateLine(CertificateFault fault) const
{
    return QStringLiteral("%1 - certifikát: %2").arg(label, certificateFaultText(fault));
}

namespace {

constexpr struct
{
    char code;
    CheckRequest::Tls mode;
} TlsCodes[] = {
    {'I', CheckRequest::Tls::Implicit},
    {'O', CheckRequest::Tls::StartTlsOffered},
    {'R', CheckRequest::Tls::StartTlsRequired},
};

}   // namespace

std::optional<CheckRequest::Tls> ServiceCheck::tlsModeOf(const QString &code) const
{
    // Tested before front(), which needs a non-empty string.
    if (code.isEmpty())
        return CheckRequest::Tls::Plain;
    const QChar upper = code.front().toUpper();
    // The service's own list decides before the table does: with "OR", an "i" is not taken
    // although the table knows it. With "ORI", "o" gives StartTlsOffered and "OR" gives nothing,
    // being two characters.
    if (code.size() != 1 || !tlsCodes.contains(upper.toLatin1()))
        return std::nullopt;
    for (const auto &known : TlsCodes)
        if (known.code == upper)
            return known.mode;
    return std::nullopt;
}

QString ServiceCheck::tlsFieldName() const
{
    return QString::fromLatin1(fields.tls.stored.name);
}

QString ServiceCheck::tlsCode(const ServerRecord &entry) const
{
    return entry.value(QLatin1StringView(fields.tls.stored.name));
}

QString ServiceCheck::pinOf(const ServerRecord &entry) const
{
    return entry.value(QLatin1StringView(fields.pin.stored.name));
}

QString ServiceCheck::unknownTlsText(const QString &code) const
{
    return QStringLiteral("%1: neznáma hodnota „%2“").arg(tlsFieldName(), code);
}

QString ServiceCheck::codeOf(CheckRequest::Tls mode)
{
    for (const auto &known : TlsCodes)
        if (known.mode == mode)
            return QString(QLatin1Char(known.code));
    // Plain is not in the table and gives an empty code, which tlsModeOf() reads back as Plain.
    return {};
}

// The request comes in by value, so the caller's own copy is untouched and fields not set here,
// such as the waits, keep what the caller gave.
CheckRequest ServiceCheck::requestFor(const ServerRecord &entry, const QString &address, CheckRequest request) const
{
    request.host = address;
    request.serverName = entry.IP.trimmed();
    request.port = port;
    const CheckCredentials login = credentials ? credentials(entry) : CheckCredentials{};
    request.user = login.user;
    request.password = login.password;
    for (const CheckField &option : fields.options)
        request.options.insert(QString::fromLatin1(option.stored.name),
                               entry.value(QString::fromLatin1(option.stored.name)));
    // Only another program writes a code this check does not take (the import and the entry's
    // dialog refuse one): the check fails rather than ask in plain what was to be encrypted.
    const QString code = tlsCode(entry);
    const std::optional<CheckRequest::Tls> tls = tlsModeOf(code);
    if (!tls) {
        // request.tls is still the caller's value here, so the refusal has to be looked at before
        // the mode.
        request.refusal = QStringLiteral("%1 - %2").arg(label, unknownTlsText(code));
        return request;
    }
    request.tls = *tls;
    // Peer name and fingerprint matter only with TLS; a plain request leaves them as they came.
    if (request.tls == CheckRequest::Tls::Plain)
        return request;
    // For POP3, "I" moves the port from 110 to 995, while "O" and "R" stay on 110 and switch
    // there.
    if (request.tls == CheckRequest::Tls::Implicit)
        request.port = implicitTlsPort;
    request.peerName = entry.IP.trimmed();
    // fromHex() skips characters that are not hex digits, so a fingerprint written with colons
    // gives the same bytes; an empty field gives an empty fingerprint.
    request.trustedFingerprint = QByteArray::fromHex(pinOf(entry).toLatin1());
    return request;
}
