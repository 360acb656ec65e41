#pragma once

#include <QByteArray>
#include <QString>

// Writes text as a Rich Text Format document: Windows-1250 with \'xx escapes for the bytes
// above 127, \uN for characters the code page lacks, "\", "{" and "}" escaped, one \par
// between lines. Reading the result with RtfReader gives the same text back.
namespace RtfWriter {

QByteArray write(const QString &text);

// The same document built line by line, for a text too large to hold whole: write(text) is
// what Lines gives for the text's lines split at "\n".
class Lines
{
public:
    explicit Lines(qsizetype sizeHint = 0);
    void add(QStringView line);   // one line, without its "\n"
    QByteArray finish();

private:
    QByteArray m_out;
    bool m_first = true;
};

}   // namespace RtfWriter
