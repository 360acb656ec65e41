/*
 * Converts file names between native bytes and QString without losing a byte. decode asks sequence
 * for the valid UTF-8 at each position and turns a byte that starts none into one lone surrogate;
 * encode finds these again with rawAt and writes the byte back. The two must agree on the
 * surrogate range, or a listed file could no longer be reached.
 */
#include "viewer/nativename.h"

namespace {

// One code unit for each byte from 0x80 to 0xFF. Bytes below 0x80 are valid UTF-8 by themselves
// and need none.
constexpr char16_t RawFirst = 0xDC80;
constexpr char16_t RawLast = 0xDCFF;

// A kept byte: a low surrogate of that range that is not the second half of a pair.
bool rawAt(const QString &name, qsizetype i)
{
    const char16_t c = name.at(i).unicode();
    // The look back matters: U+1F480 is stored as D83D DC80, and its second half must not be taken
    // for a kept byte 0x80.
    return c >= RawFirst && c <= RawLast && !(i > 0 && name.at(i - 1).isHighSurrogate());
}

bool continuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at i and its code point; 0 when there is none.
int sequence(const QByteArray &bytes, qsizetype i, char32_t &code)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes.at(k)); };
    const unsigned char lead = at(i);
    int length;
    char32_t min;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        if (!continuation(at(i + k)))
            return 0;
        code = (code << 6) | (at(i + k) & 0x3F);
    }
    // Refuses overlong forms (E0 80 AF gives 0x2F, below 0x800) and encoded surrogates. ED B2 80
    // would give U+DC80 and be confused with a kept byte; refused, its three bytes are kept one by
    // one.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

}   // namespace

namespace NativeName {

QString decode(const QByteArray &bytes)
{
    QString name;
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t code = 0;
        const int length = sequence(bytes, i, code);
        if (length == 0) {
            // Byte 0xE9 becomes U+DCE9. Only one byte is passed over, so a valid sequence may
            // start at the next.
            name += QChar(char16_t(RawFirst + (static_cast<unsigned char>(bytes.at(i)) - 0x80)));
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(code)) {
            name += QChar(QChar::highSurrogate(code));
            name += QChar(QChar::lowSurrogate(code));
        } else {
            name += QChar(char16_t(code));
        }
        i += length;
    }
    return name;
}

QByteArray encode(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0;   // beginning of the run of ordinary characters
    // Runs one step past the end to write the last run. For "a", U+DCE9, "b" it writes "a", then
    // byte 0xE9, and the extra step writes "b".
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !rawAt(name, i))
            continue;
        bytes += QStringView(name).mid(start, i - start).toUtf8();
        if (i < name.size())
            bytes += char(name.at(i).unicode() - RawFirst + 0x80);
        start = i + 1;
    }
    return bytes;
}

std::filesystem::path path(const QString &name)
{
    return std::filesystem::path(encode(name).toStdString());
}

bool hasRawBytes(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i)
        if (rawAt(name, i))
            return true;
    return false;
}

QString display(const QString &name)
{
    // Replaces one for one, so the length stays. The result is for showing: encode would write
    // U+FFFD as its own UTF-8 bytes, not the kept byte.
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (rawAt(name, i))
            shown[i] = QChar::ReplacementCharacter;
    return shown;
}

}   // namespace NativeName
