/*
 * Converts a SHA-256 fingerprint between typed text, the stored upper-case hex and the colon form
 * shown.
 */
#include "monitor/checks/certificatepin.h"

#include <QRegularExpression>

namespace CertificatePin {

std::optional<QString> stored(const QString &typed)
{
    static const QRegularExpression separators(QStringLiteral("[:\\s]"));
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    QString digits = typed;
    digits.remove(separators);
    // Tested before the pattern, which an empty text would fail: nullopt means malformed, an empty
    // string means no pin.
    if (digits.isEmpty())
        return QString();
    if (!hex.match(digits).hasMatch())
        return std::nullopt;
    return digits.toUpper();
}

QString shown(const QString &stored)
{
    QStringList pairs;
    for (qsizetype at = 0; at < stored.size(); at += 2)
        pairs << stored.mid(at, 2);
    return pairs.join(QLatin1Char(':'));
}

QString ofDigest(const QByteArray &sha256)
{
    return QString::fromLatin1(sha256.toHex().toUpper());
}

}   // namespace CertificatePin
