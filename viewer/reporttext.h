#pragma once

#include <QString>

class ReportLines;
namespace RtfWriter {
class Lines;
}

// The text of a report file as the report window shows it: rich text when the file holds a
// Rich Text Format document, otherwise Windows-1250 lines (CR LF, a lone CR or a lone LF
// each end a line), with "\n" between lines in both cases. ReportLines holds the same text
// as lines.
namespace ReportText {

QString fromBytes(const QByteArray &bytes);
// Windows-1250 lines; bytes that do not end inside a CR LF give a part of the whole.
QString linesFromAnsi(const QByteArray &bytes);

// A line as a text edit gives it back after showing it: paragraph and line separators, the
// frame marks and a CR become "\n", a no-break space a plain one.
QString asTextEditGivesBack(QString line);
// A report as the report window saves it: the text its text edit gave back, as a Rich Text
// Format document built line by line.
QByteArray savedRichText(const ReportLines &lines, qsizetype sizeHint = 0);
// Lines [first, last) added to a document being built as savedRichText builds it.
void addSavedLines(RtfWriter::Lines &rtf, const ReportLines &lines, qsizetype first, qsizetype last);

}   // namespace ReportText
