#pragma once

#include <QByteArray>
#include <QString>

// Writes text as a Rich Text Format document: Windows-1250 with \'xx escapes for the bytes
// above 127, \uN for characters the code page lacks, "\", "{" and "}" escaped, one \par
// between lines. Reading the result with RtfReader gives the same text back.
namespace RtfWriter {

QByteArray write(const QString &text);

} // namespace RtfWriter
