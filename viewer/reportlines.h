#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// A place in the text: a line and a column (a character within that line).
struct TextPlace
{
    qsizetype line = 0;
    qsizetype column = 0;

    friend bool operator==(const TextPlace &, const TextPlace &) = default;
    friend auto operator<=>(const TextPlace &, const TextPlace &) = default;
};

// The text of a report as lines, held compactly so that a large report costs little more
// than its file: a plain report keeps the file's own Windows-1250 bytes and decodes a line
// (or a part of one) only when it is asked for; a rich-text report keeps its converted text.
// Only the start of every MarkEvery-th line, and of the first line after MarkBytes without a
// mark, is remembered; the lines between are found again by scanning, so no line is ever
// scanned from a start further away than that, however long the lines are.
// Lines are what ReportText gives, split at "\n": a plain report's lines end at CR LF, a
// lone CR or a lone LF, and the text after the last line end is one more line (empty when
// the file ends with a line end), so the lines joined by "\n" are ReportText::fromBytes.
class ReportLines
{
public:
    static constexpr qsizetype MarkEvery = 32;
    static constexpr qsizetype MarkBytes = 64 * 1024;

    ReportLines() { clear(); }

    void clear();
    // A plain report arrives in pieces of its file; reserve() spares copies when the size
    // is known.
    void reserve(qsizetype bytes) { m_bytes.reserve(bytes); }
    void append(const QByteArray &bytes);
    // The file has ended: what follows the last line end is the last line.
    void finish();
    // A rich-text report, converted whole; finished at once.
    void setText(const QString &text);

    bool isFinished() const { return m_finished; }
    // The lines known so far; all of them once finished. A line still being read is left
    // out until its end has arrived.
    qsizetype count() const { return m_finished ? m_ends + 1 : m_ends; }
    QString line(qsizetype index) const;
    // Characters [from, from + count) of a line: a long line need not be decoded whole.
    QString line(qsizetype index, qsizetype from, qsizetype count) const;
    qsizetype lineLength(qsizetype index) const;
    // Visits the lines from first up to before last in order; cheaper than line() for each.
    void visit(qsizetype first, qsizetype last, const std::function<void(const QString &)> &visitor) const;
    // The text between two places, lines joined by "\n".
    QString text(TextPlace from, TextPlace to) const;
    // The whole text; for a small report or a copy of everything.
    QString text() const;
    // Just after the last character of the known lines.
    TextPlace end() const;

private:
    struct Span
    {
        qsizetype textEnd;   // where the line's characters end
        qsizetype next;   // where the next line starts; -1 while not known
    };
    struct Mark
    {
        qsizetype line;
        qsizetype start;
    };
    // The line that starts at start, its end searched for from searchFrom on.
    Span span(qsizetype start, qsizetype searchFrom = -1) const;
    qsizetype start(qsizetype index) const;
    // Where line index starts and ends; the last one asked for is kept.
    std::pair<qsizetype, Span> lineSpan(qsizetype index) const;
    QString decode(qsizetype from, qsizetype to) const;
    void index();

    QByteArray m_bytes;
    QString m_text;
    bool m_rich = false;
    bool m_finished = false;
    qsizetype m_ends = 0;   // line ends found so far
    qsizetype m_scanned = 0;   // where the line after the last found end starts
    qsizetype m_searched = 0;   // how far that line has been searched for its end
    std::vector<Mark> m_marks;
    mutable qsizetype m_spanLine = -1;
    mutable std::pair<qsizetype, Span> m_spanOfLine;
};
