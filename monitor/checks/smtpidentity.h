#pragma once

#include <QString>

namespace SmtpIdentity {

// The name a mail check greets with: an IPv6 address goes as the address literal "[IPv6:…]"
// that HELO and EHLO require; a name, an IPv4 address or a literal already bracketed as given.
QString literal(const QString &identity);

}   // namespace SmtpIdentity
