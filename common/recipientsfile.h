#pragma once

#include <QString>
#include <QStringList>

// The list of alert recipients, one a line, in Windows-1250 with every line ended by CR LF.
namespace RecipientsFile {

QString defaultPath();   // sentimail.txt where the data is

// Lines of the file; a final line break makes no empty last line. Throws StoreError when
// the file exists but cannot be read.
QStringList load(const QString &path);
// Replaces the file through a temporary file, so a failed write leaves the old one whole.
// Throws StoreError.
void save(const QString &path, const QStringList &lines);

// A recipient ends up in an SMTP command: line breaks and other control characters are refused.
bool isAcceptable(const QString &recipient);

}   // namespace RecipientsFile
