/*
 * Sorts Qt's TLS errors into the few kinds of CertificateFault and picks one by a fixed rank,
 * whatever order Qt lists them in. Both public functions go through faultOf(), so moving a code to
 * another kind there changes the fault told and also what onlyIssuerUnknown() accepts.
 */
#include "monitor/checks/certificatefault.h"

#include <algorithm>

namespace {

CertificateFault faultOf(QSslError::SslError error)
{
    switch (error) {
    case QSslError::CertificateExpired:
        return CertificateFault::Expired;
    case QSslError::CertificateNotYetValid:
        return CertificateFault::NotYetValid;
    case QSslError::HostNameMismatch:
        return CertificateFault::NameMismatch;
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
        return CertificateFault::SelfSigned;
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return CertificateFault::UnknownIssuer;
    default:
        return CertificateFault::Other;
    }
}

}   // namespace

CertificateFault certificateFaultOf(const QList<QSslError> &errors, bool issuerExcused)
{
    static constexpr CertificateFault order[] = {
        CertificateFault::Expired,       CertificateFault::NotYetValid,  CertificateFault::SelfSigned,
        CertificateFault::UnknownIssuer, CertificateFault::NameMismatch, CertificateFault::Other,
    };
    // The outer loop runs over the ranks, not the errors: HostNameMismatch followed by
    // CertificateExpired still gives Expired.
    for (CertificateFault fault : order) {
        // With the issuer excused, self-signed plus a name mismatch gives NameMismatch, and
        // self-signed alone ends at None.
        if (issuerExcused && (fault == CertificateFault::SelfSigned || fault == CertificateFault::UnknownIssuer))
            continue;
        if (std::any_of(errors.cbegin(), errors.cend(),
                        [fault](const QSslError &error) { return faultOf(error.error()) == fault; }))
            return fault;
    }
    return CertificateFault::None;
}

bool onlyIssuerUnknown(const QList<QSslError> &errors)
{
    // One expired date among issuer errors makes this false; an empty list gives true, as all_of
    // does.
    return std::all_of(errors.cbegin(), errors.cend(), [](const QSslError &error) {
        const CertificateFault fault = faultOf(error.error());
        return fault == CertificateFault::SelfSigned || fault == CertificateFault::UnknownIssuer;
    });
}
