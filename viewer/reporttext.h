#pragma once

#include <QString>

// The text of a report file as the report window shows it: rich text when the file holds a
// Rich Text Format document, otherwise Windows-1250 lines (CR LF, a lone CR or a lone LF
// each end a line), with "\n" between lines in both cases.
namespace ReportText {

QString load(const QString &path);   // throws ViewerError when the file cannot be read
QString fromBytes(const QByteArray &bytes);

} // namespace ReportText
