#include "viewer/rtfwriter.h"

#include "common/codepage.h"

#include <QHash>
#include <QStringTokenizer>

namespace {

// Characters that Windows-1250 holds above 127, mapped to their byte.
const QHash<char16_t, uchar> &ansiBytes()
{
    static const QHash<char16_t, uchar> table = [] {
        QHash<char16_t, uchar> t;
        for (int b = 0x80; b <= 0xff; ++b) {
            const QString decoded = CodePage::fromAnsi(QByteArray(1, char(b)));
            if (decoded.size() == 1 && decoded.at(0) != QChar::ReplacementCharacter)
                t.insert(decoded.at(0).unicode(), uchar(b));
        }
        return t;
    }();
    return table;
}

void appendHex(QByteArray &out, uchar byte)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\'";
    out += digits[byte >> 4];
    out += digits[byte & 0xf];
}

void appendChar(QByteArray &out, char16_t c)
{
    switch (c) {
    case u'\\':
        out += "\\\\";
        return;
    case u'{':
        out += "\\{";
        return;
    case u'}':
        out += "\\}";
        return;
    case u'\t':
        // The space ends the control word; without it a following letter would join its name.
        out += "\\tab ";
        return;
    default:
        break;
    }
    if (c >= 0x20 && c < 0x7f) {
        out += char(c);
        return;
    }
    if (c < 0x80) {   // control characters and DEL survive as bytes
        appendHex(out, uchar(c));
        return;
    }
    const auto &table = ansiBytes();
    const auto it = table.constFind(c);
    if (it != table.constEnd()) {
        appendHex(out, it.value());
        return;
    }
    // \uN takes a signed 16-bit number; "?" is what readers without Unicode show.
    out += "\\u";
    out += QByteArray::number(int(qint16(c)));
    out += '?';
}

}   // namespace

namespace RtfWriter {

QByteArray write(const QString &text)
{
    Lines lines(text.size());
    for (const QStringView line : QStringTokenizer(text, u'\n'))
        lines.add(line);
    return lines.finish();
}

Lines::Lines(qsizetype sizeHint)
{
    m_out.reserve(sizeHint + sizeHint / 4 + 200);
    m_out += "{\\rtf1\\ansi\\ansicpg1250\\deff0"
             "{\\fonttbl{\\f0\\fnil\\fcharset238 Courier New;}}\r\n"
             "\\uc1\\pard\\f0\\fs20 ";
}

void Lines::add(QStringView line)
{
    // The break goes before each line but the first, so "a\n", split into "a" and "", gets one
    // \par.
    if (!m_first)
        m_out += "\\par\r\n";
    m_first = false;
    // Runs of characters that stand for themselves go in at once.
    const auto plain = [](QChar c) { return c >= u' ' && c < u'\x7f' && c != u'\\' && c != u'{' && c != u'}'; };
    for (qsizetype i = 0; i < line.size();) {
        qsizetype end = i;
        while (end < line.size() && plain(line[end]))
            ++end;
        if (end > i) {
            const qsizetype at = m_out.size();
            m_out.resize(at + end - i);
            // Taken after resize, which may move the buffer.
            char *out = m_out.data() + at;
            for (; i < end; ++i)
                *out++ = char(line[i].unicode());
        } else {
            appendChar(m_out, line[i++].unicode());
        }
    }
}

QByteArray Lines::finish()
{
    m_out += "}\r\n";
    return std::move(m_out);
}

}   // namespace RtfWriter
