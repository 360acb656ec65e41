/*
 * Splits a report into lines while it is still arriving and finds them again by number. append,
 * finish and setText change the state and then run index, which counts line ends and leaves marks;
 * the reading methods go from a mark through span, which decides where a line ends, to decode.
 * Positions are bytes in a plain report and characters in a rich one. clear has to come before the
 * pieces of another report.
 */
#include "viewer/reportlines.h"

#include "common/codepage.h"
#include "viewer/reporttext.h"

#include <algorithm>

void ReportLines::clear()
{
    m_bytes = QByteArray();
    m_text = QString();
    m_rich = false;
    m_finished = false;
    m_ends = 0;
    m_scanned = 0;
    m_searched = 0;
    m_marks.assign(1, Mark{0, 0});
    m_spanLine = -1;
}

void ReportLines::append(const QByteArray &bytes)
{
    m_bytes += bytes;
    index();
}

void ReportLines::finish()
{
    m_finished = true;
    index();   // a CR at the very end is a line end now
}

void ReportLines::setText(const QString &text)
{
    clear();
    m_rich = true;
    m_text = text;
    m_finished = true;
    index();
}

ReportLines::Span ReportLines::span(qsizetype start, qsizetype searchFrom) const
{
    searchFrom = std::max(start, searchFrom);
    if (m_rich) {
        const qsizetype end = m_text.indexOf(u'\n', searchFrom);
        return end < 0 ? Span{m_text.size(), -1} : Span{end, end + 1};
    }
    const char *begin = m_bytes.constData();
    const char *stop = begin + m_bytes.size();
    const char *at = std::find_if(begin + searchFrom, stop, [](char c) { return c == '\n' || c == '\r'; });
    const qsizetype end = at - begin;
    if (at == stop)
        return {end, -1};
    if (*at == '\n')
        return {end, end + 1};
    if (at + 1 < stop)
        return {end, at[1] == '\n' ? end + 2 : end + 1};
    // A CR as the last byte so far may be the first half of a CR LF.
    return {end, m_finished ? end + 1 : -1};
}

void ReportLines::index()
{
    for (;;) {
        // With "ab\r" so far the search stops at 2, on the CR itself; when "\n" arrives the two
        // make one line end and the next line starts at 4.
        const Span s = span(m_scanned, m_searched);
        if (s.next < 0) {
            m_searched = s.textEnd;   // a line still arriving is not searched again from its start
            return;
        }
        m_scanned = m_searched = s.next;
        ++m_ends;
        // Short lines get marks at 32, 64 and so on. A line of 70000 bytes takes the next start
        // past MarkBytes, so that next line is marked at once.
        if (m_ends - m_marks.back().line >= MarkEvery || m_scanned - m_marks.back().start > MarkBytes)
            m_marks.push_back({m_ends, m_scanned});
    }
}

qsizetype ReportLines::start(qsizetype index) const
{
    const auto after = std::upper_bound(m_marks.begin(), m_marks.end(), index,
                                        [](qsizetype line, const Mark &mark) { return line < mark.line; });
    const Mark &mark = *std::prev(after);
    qsizetype at = mark.start;
    for (qsizetype i = mark.line; i < index; ++i)
        at = span(at).next;
    return at;
}

std::pair<qsizetype, ReportLines::Span> ReportLines::lineSpan(qsizetype index) const
{
    // Asking for a line's length and then its pieces finds the line once. A later append cannot
    // make the kept span stale, because a counted line already has its end.
    if (index != m_spanLine) {
        const qsizetype from = start(index);
        m_spanOfLine = {from, span(from)};
        m_spanLine = index;
    }
    return m_spanOfLine;
}

QString ReportLines::line(qsizetype index) const
{
    if (index < 0 || index >= count())
        return {};
    const auto [from, s] = lineSpan(index);
    return decode(from, s.textEnd);
}

QString ReportLines::line(qsizetype index, qsizetype from, qsizetype count) const
{
    if (index < 0 || index >= this->count())
        return {};
    const auto [start, s] = lineSpan(index);
    // Both ends are held within the line: of 10 characters, from 8 with count 5 gives the last
    // two, and from 12 gives an empty string.
    const qsizetype begin = std::min(start + std::max<qsizetype>(0, from), s.textEnd);
    return decode(begin, std::min(begin + std::max<qsizetype>(0, count), s.textEnd));
}

qsizetype ReportLines::lineLength(qsizetype index) const
{
    if (index < 0 || index >= count())
        return 0;
    const auto [start, s] = lineSpan(index);
    return s.textEnd - start;   // a byte of the code page is one character
}

QString ReportLines::decode(qsizetype from, qsizetype to) const
{
    if (m_rich)
        return m_text.mid(from, to - from);
    return CodePage::fromAnsi(m_bytes.mid(from, to - from));
}

void ReportLines::visit(qsizetype first, qsizetype last, const std::function<void(const QString &)> &visitor) const
{
    last = std::min(last, count());
    if (first >= last)
        return;
    qsizetype at = start(first);
    for (qsizetype i = first; i < last; ++i) {
        const Span s = span(at);
        visitor(decode(at, s.textEnd));
        at = s.next;
    }
}

QString ReportLines::text(TextPlace from, TextPlace to) const
{
    QString out;
    qsizetype i = from.line;
    visit(from.line, to.line + 1, [&](const QString &l) {
        const qsizetype first = i == from.line ? std::min(from.column, l.size()) : 0;
        const qsizetype last = i == to.line ? std::min(to.column, l.size()) : l.size();
        if (i > from.line)
            out += u'\n';
        out += QStringView(l).mid(first, std::max<qsizetype>(0, last - first));
        ++i;
    });
    return out;
}

QString ReportLines::text() const
{
    // Until the report is finished only counted lines are joined, so a line still arriving is left
    // out.
    if (m_finished)
        return m_rich ? m_text : ReportText::linesFromAnsi(m_bytes);
    return text({}, end());
}

TextPlace ReportLines::end() const
{
    const qsizetype n = count();
    return n == 0 ? TextPlace{} : TextPlace{n - 1, line(n - 1).size()};
}
