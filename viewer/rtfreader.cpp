#include "viewer/rtfreader.h"

#include "common/codepage.h"

#include <QTextCodec>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

namespace {

constexpr int MaxWordLength = 32;   // longer control words are cut to this
constexpr int MaxDigits = 10;   // longer numbers are cut to this

using ByteTable = std::array<char16_t, 256>;

template<typename Decode>
ByteTable makeTable(Decode decode)
{
    ByteTable table{};
    for (int b = 0; b < 256; ++b) {
        const QString s = decode(QByteArray(1, char(b)));
        // A byte that does not decode to exactly one UTF-16 unit becomes U+FFFD, so every entry is
        // filled and lookups need no check.
        table[b] = s.size() == 1 ? s.at(0).unicode() : char16_t(0xfffd);
    }
    return table;
}

const ByteTable &defaultTable()
{
    static const ByteTable t = makeTable(&CodePage::fromAnsi);
    return t;
}

// Tables are made once for each of the single-byte Windows code pages 1250 to 1258; any
// other number gives Windows-1250.
const ByteTable &tableFor(int codePage)
{
    static std::map<int, ByteTable> tables;   // nodes stay put: callers keep pointers
    if (codePage == 1250 || codePage < 1251 || codePage > 1258)
        return defaultTable();
    const auto it = tables.find(codePage);
    if (it != tables.end())
        return it->second;
    QTextCodec *codec = QTextCodec::codecForName(QByteArray("windows-") + QByteArray::number(codePage));
    // Without a codec for the page, the text is read as Windows-1250 too.
    if (!codec)
        return defaultTable();
    return tables.emplace(codePage, makeTable([codec](const QByteArray &b) { return codec->toUnicode(b); }))
        .first->second;
}

// Groups whose content is never text.
bool isSkippedDestination(const QByteArray &word)
{
    static const char *const names[] = {
        "fonttbl",   "colortbl",     "stylesheet", "info",
        "pict",      "object",       "header",     "headerl",
        "headerr",   "headerf",      "footer",     "footerl",
        "footerr",   "footerf",      "footnote",   "fldinst",
        "xe",        "tc",           "themedata",  "colorschememapping",
        "datastore", "latentstyles", "listtable",  "listoverridetable",
        "rsidtbl",   "generator",    "filetbl",    "revtbl",
        "userprops", "xmlnstbl",     "pgdsctbl",   "nonshppict",
        "bkmkstart", "bkmkend",      "private",    "txe",
    };
    for (const char *name : names) {
        if (word == name)
            return true;
    }
    return false;
}

// Settings copied into each inner group. Nothing sets skip back to false, so a group inside a
// skipped one is skipped as well.
struct GroupState
{
    bool skip = false;
    int uc = 1;   // fallback characters after \uN
};

// Reads one document. During run() m_stack is never empty: its first entry stands for the top
// level, and closeGroup leaves that one in place.
class Parser
{
public:
    explicit Parser(const QByteArray &data) : m_data(data) {}

    QString run()
    {
        // Each character written uses up at least one input byte, so the text cannot outgrow this.
        m_out.reserve(m_data.size());
        m_stack.push_back(GroupState{});
        const qsizetype n = m_data.size();
        while (m_pos < n) {
            const char c = m_data.at(m_pos);
            if (c == '{') {
                ++m_pos;
                openGroup();
            } else if (c == '}') {
                ++m_pos;
                closeGroup();
            } else if (c == '\\') {
                ++m_pos;
                controlSequence();
            } else {
                ++m_pos;
                // Raw line breaks only lay out the markup; breaks in the text come from control
                // words. Passing over them here leaves m_groupStart and the fallback count as they
                // were.
                if (c == '\r' || c == '\n' || c == '\0')
                    continue;
                emitByte(uchar(c));
            }
        }
        return m_out;
    }

private:
    GroupState &state() { return m_stack.back(); }
    bool skipping() const { return m_overflow > 0 || m_stack.back().skip; }

    void openGroup()
    {
        m_pendingFallback = 0;
        // Groups beyond MaxDepth are counted, not pushed, which bounds the stack, and their text
        // is dropped. With m_overflow at 2, two closing braces bring it to 0 before the stack is
        // popped again.
        if (m_overflow > 0 || m_stack.size() >= RtfReader::MaxDepth) {
            ++m_overflow;
            return;
        }
        const GroupState outer = m_stack.back();   // copied: push_back may move the array
        m_stack.push_back(outer);
        m_groupStart = true;
    }

    void closeGroup()
    {
        m_pendingFallback = 0;
        m_groupStart = false;
        if (m_overflow > 0) {
            --m_overflow;
            return;
        }
        if (m_stack.size() > 1)   // a stray "}" at the top level is ignored
            m_stack.pop_back();
    }

    void emitChar(char16_t c)
    {
        m_groupStart = false;
        if (m_pendingFallback > 0) {
            --m_pendingFallback;
            return;
        }
        if (!skipping())
            m_out += QChar(c);
    }

    void emitByte(uchar b) { emitChar((*m_table)[b]); }

    void controlSequence()
    {
        const qsizetype n = m_data.size();
        if (m_pos >= n)
            return;
        const char c = m_data.at(m_pos);
        if (!std::isalpha(uchar(c))) {
            ++m_pos;
            controlSymbol(c);
            return;
        }
        QByteArray word;
        while (m_pos < n && std::isalpha(uchar(m_data.at(m_pos)))) {
            if (word.size() < MaxWordLength)
                word += m_data.at(m_pos);
            ++m_pos;
        }
        bool hasParam = false;
        bool negative = false;
        qint64 param = 0;
        // A minus is a sign only with a digit behind it; in "\par-x" it stays in the data and is
        // read as text.
        if (m_pos < n && m_data.at(m_pos) == '-' && m_pos + 1 < n && std::isdigit(uchar(m_data.at(m_pos + 1)))) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < n && std::isdigit(uchar(m_data.at(m_pos)))) {
            if (digits < MaxDigits)
                param = param * 10 + (m_data.at(m_pos) - '0');
            ++digits;
            hasParam = true;
            ++m_pos;
        }
        if (m_pos < n && m_data.at(m_pos) == ' ')
            ++m_pos;   // the delimiting blank belongs to the control word
        if (negative)
            param = -param;
        // Ten digits fit a qint64 but not an int: 9999999999 becomes 2147483647.
        param = qBound<qint64>(-2147483648LL, param, 2147483647LL);
        controlWord(word, hasParam, int(param));
    }

    void controlSymbol(char c)
    {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            emitChar(char16_t(uchar(c)));
            break;
        case '\'':
            hexByte();
            break;
        case '~':
            emitChar(u'\u00a0');
            break;
        case '_':
            emitChar(u'\u2011');
            break;
        // A backslash before a line break ends a paragraph; of a CR LF, the LF is then dropped by
        // run(), so there is one break.
        case '\r':
        case '\n':
            emitChar(u'\n');
            break;
        case '*':
            // Counts only at the start of a group, and drops the group whatever word follows.
            if (m_groupStart)
                state().skip = true;
            break;
        default:   // "\-" optional hyphen, "\|", "\:" and unknown symbols carry no text
            m_groupStart = false;
            break;
        }
    }

    void hexByte()
    {
        int value = 0;
        int got = 0;
        // "\'e8" gives 14 * 16 + 8 = 232. A single digit is taken as the whole value; with none,
        // nothing is written.
        while (got < 2 && m_pos < m_data.size()) {
            const int d = hexValue(m_data.at(m_pos));
            if (d < 0)
                break;
            value = value * 16 + d;
            ++got;
            ++m_pos;
        }
        if (got > 0)
            emitByte(uchar(value));
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    void controlWord(const QByteArray &word, bool hasParam, int param)
    {
        // Kept before the flag is cleared: a destination word skips its group only when it comes
        // first, as in "{\info".
        const bool atGroupStart = m_groupStart;
        m_groupStart = false;
        if (word == "par" || word == "line" || word == "row" || word == "sect" || word == "page") {
            emitChar(u'\n');
        } else if (word == "tab" || word == "cell") {
            emitChar(u'\t');
        } else if (word == "u" && hasParam) {
            // Codes above 32767 are written as negative 16-bit numbers: -3913 + 65536 = 61623.
            const int code = param < 0 ? param + 65536 : param;
            if (code >= 0 && code <= 0xffff) {
                m_pendingFallback = 0;   // a \u right after another one starts afresh
                emitChar(char16_t(code));
            }
            // Set after emitChar, which would otherwise swallow the new character as its own
            // fallback.
            m_pendingFallback = skipping() ? 0 : state().uc;
        } else if (word == "uc" && hasParam) {
            // The upper limit keeps a damaged count from swallowing a long stretch of text.
            state().uc = qBound(0, param, 16);
        } else if (word == "bin") {
            // Binary data can hold braces and backslashes, so it is jumped over unread; the count
            // is cut to the bytes left, so m_pos cannot pass the end.
            const qsizetype left = m_data.size() - m_pos;
            m_pos += std::clamp<qsizetype>(hasParam ? param : 0, 0, left);
        } else if (word == "ansicpg" && hasParam) {
            m_table = &tableFor(param);
        } else if (word == "emdash") {
            emitChar(u'\u2014');
        } else if (word == "endash") {
            emitChar(u'\u2013');
        } else if (word == "bullet") {
            emitChar(u'\u2022');
        } else if (word == "lquote") {
            emitChar(u'\u2018');
        } else if (word == "rquote") {
            emitChar(u'\u2019');
        } else if (word == "ldblquote") {
            emitChar(u'\u201c');
        } else if (word == "rdblquote") {
            emitChar(u'\u201d');
        } else if (atGroupStart && isSkippedDestination(word)) {
            state().skip = true;
        }
    }

    // Only a reference: the bytes must outlive the parser.
    const QByteArray &m_data;
    qsizetype m_pos = 0;
    QString m_out;
    QVarLengthArray<GroupState, 32> m_stack;
    int m_overflow = 0;
    int m_pendingFallback = 0;
    // Set by an opening brace; the first text, control word or closing brace clears it.
    bool m_groupStart = false;
    const ByteTable *m_table = &defaultTable();
};

}   // namespace

namespace RtfReader {

bool isRichText(const QByteArray &data)
{
    // Only the very first bytes count: with a blank before the brace the data is taken as plain
    // lines.
    return data.startsWith("{\\rtf");
}

QString read(const QByteArray &data)
{
    return Parser(data).run();
}

}   // namespace RtfReader
