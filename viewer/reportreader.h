#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Reads a report file piece by piece, so that a large report never sits in memory twice
// (its bytes and its text) and the window can show it while it is still being read. The
// pieces joined give what ReportText::fromBytes gives for the whole file: each piece ends at
// a line end where the file has one within reach, and a CR LF is never split.
class ReportReader
{
public:
    static constexpr qint64 PieceBytes = 32 * 1024;

    // Throws ViewerError when the file cannot be opened.
    explicit ReportReader(const QString &path);

    bool atEnd() const;
    // The next piece of text; throws ViewerError when the file cannot be read.
    QString next();

private:
    QByteArray readBytes(qint64 count);

    QFile m_file;
    QByteArray m_carry;    // bytes after the last line end of the previous read
    bool m_rich = false;
    QString m_richText;    // a rich-text report is converted whole (its markup is not line-based)
    qsizetype m_richAt = 0;
};
