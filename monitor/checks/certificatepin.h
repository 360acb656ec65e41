#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The one certificate a server's check trusts without an authority, by its SHA-256. Stored as
// 64 hex digits in upper case; shown and typed with colons between the bytes, as tools print it.
namespace CertificatePin {

// 64 hex digits, either case, with or without ':' or blanks between them; nullopt otherwise.
// An empty text is no pin and gives an empty one.
std::optional<QString> stored(const QString &typed);
QString shown(const QString &stored);   // "AB:CD:…"
QString ofDigest(const QByteArray &sha256);   // the stored form of a raw digest

}   // namespace CertificatePin
