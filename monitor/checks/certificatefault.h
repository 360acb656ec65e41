#pragma once

#include <QList>
#include <QSslError>

// What was wrong with a server's certificate, in the few kinds a user is told about.
enum class CertificateFault {
    None,
    Expired,
    NotYetValid,
    NameMismatch,
    UnknownIssuer,
    SelfSigned,
    Other
};

// The one fault a failed verification is told by: the certificate's own dates first, then whom
// it comes from, then the name. issuerExcused (the certificate is pinned): whom it comes from is
// no fault, and the first other one is told.
CertificateFault certificateFaultOf(const QList<QSslError> &errors, bool issuerExcused = false);
// Errors that say only that nobody known vouches for the certificate: pinning it answers them.
bool onlyIssuerUnknown(const QList<QSslError> &errors);
