#pragma once

#include <QFile>
#include <QString>

class ReportLines;

// Reads a report file into ReportLines piece by piece, so that the window can show the
// first lines of a large report at once and stay usable while the rest arrives. A rich-text
// report is converted whole when the reader is made (its markup is not line-based).
class ReportReader
{
public:
    static constexpr qint64 PieceBytes = 256 * 1024;

    // Reads the first piece. Throws ViewerError when the file cannot be opened or read.
    ReportReader(const QString &path, ReportLines &lines);

    bool atEnd() const;
    // Reads the next piece; throws ViewerError when the file cannot be read.
    void next();

private:
    QByteArray readBytes(qint64 count);

    QFile m_file;
    ReportLines &m_lines;
};
