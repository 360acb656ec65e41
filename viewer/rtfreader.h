#pragma once

#include <QByteArray>
#include <QString>

// Reads the text of a Rich Text Format document: paragraphs and line breaks become "\n",
// tabs "\t"; \'xx is decoded in the document's ANSI code page (Windows-1250 unless
// \ansicpg names another of 1251 to 1258), \uN with its fallback skipped; font tables,
// pictures and the other non-text groups are left out. Formatting is not kept. Bounded for
// any input: groups nest at most MaxDepth deep (deeper text is dropped), unterminated groups
// end with the data, \bin skips at most what is there, and overlong control words and
// numbers are cut.
namespace RtfReader {

constexpr int MaxDepth = 200;

// True when the data starts as a Rich Text Format document does.
bool isRichText(const QByteArray &data);
QString read(const QByteArray &data);

}   // namespace RtfReader
