#pragma once

#include <QByteArray>
#include <QString>

// Single-byte code pages at the file boundary: Windows-1250 for report and recipient
// files, 852 inside the server table. Everything inside the program is QString.
namespace CodePage {

QByteArray toAnsi(const QString &text);   // Windows-1250
QString fromAnsi(const QByteArray &bytes);
QByteArray toOem(const QString &text);   // 852
QString fromOem(const QByteArray &bytes);
bool oemCanHold(const QString &text);   // every character has a byte in 852

}   // namespace CodePage
