#include "monitor/checks/smtpidentity.h"

#include <QHostAddress>

namespace SmtpIdentity {

QString literal(const QString &identity)
{
    QHostAddress address;
    if (!address.setAddress(identity) || address.protocol() != QAbstractSocket::IPv6Protocol)
        return identity;
    address.setScopeId({});   // a zone means something on this machine only
    return QStringLiteral("[IPv6:") + address.toString() + QLatin1Char(']');
}

}   // namespace SmtpIdentity
