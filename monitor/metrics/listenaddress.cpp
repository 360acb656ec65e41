/*
 * Turns typed text into a listening address in a fixed order: the word "localhost" first, then a
 * strict dotted IPv4 form, then IPv6, with a Slovak refusal when none fits.
 */
#include "monitor/metrics/listenaddress.h"

#include <QRegularExpression>

namespace {

QHostAddress ipv4(const QString &text)
{
    static const QRegularExpression dotted(QStringLiteral("^(0|[1-9][0-9]{0,2})(\\.(0|[1-9][0-9]{0,2})){3}$"));
    if (!dotted.match(text).hasMatch())
        return {};
    for (const QString &part : text.split(QLatin1Char('.'))) {
        if (part.toInt() > 255)
            return {};
    }
    return QHostAddress(text);
}

QHostAddress ipv6(QString text)
{
    // Brackets go only as a pair: "[::1]" is read as "::1".
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2);
    if (!text.contains(QLatin1Char(':')))
        return {};
    const QHostAddress address(text);
    return address.protocol() == QAbstractSocket::IPv6Protocol ? address : QHostAddress();
}

}   // namespace

ListenAddress ListenAddress::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return {QHostAddress(QHostAddress::LocalHost), {}};
    QHostAddress address = ipv4(trimmed);
    if (address.isNull())
        address = ipv6(trimmed);
    if (!address.isNull())
        return {address, {}};
    return {{},
            QStringLiteral("„%1“ nie je adresa IPv4 ani IPv6 (napríklad 127.0.0.1, 0.0.0.0 alebo ::1)").arg(trimmed)};
}
