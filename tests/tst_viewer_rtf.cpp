/*
 * Checks the conversion between plain text and RTF from four sides. A round trip holds writer and
 * reader to each other, fixed bytes hold each of them alone, damaged input tests how the reader
 * ends, and the unrtf program reads the writer's output independently. Table rows reach their test
 * through QFETCH, which looks columns up by name and type. The last test covers the step before
 * the reader, where the bytes themselves decide whether they are RTF or Windows-1250 text.
 */
#include "viewer/reporttext.h"
#include "viewer/rtfreader.h"
#include "viewer/rtfwriter.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QtTest>

// Qt Test runs the private slots in order of declaration. A slot ending in _data is not a test: it
// fills the table for its namesake, which then runs once per row, so the two names must stay in
// step.
class TestViewerRtf : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void writerEscapes();
    void writerBytes_data();
    void writerBytes();
    void reads_data();
    void reads();
    void survivesHostileInput_data();
    void survivesHostileInput();
    void unrtfReadsTheSameWords();
    void reportTextChoosesByContent_data();
    void reportTextChoosesByContent();
};

void TestViewerRtf::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("report lines") << QStringLiteral(
        "**********13.12.2026 10:00:01************\nAdresa: '10.0.0.7'\n"
        "Odoslaných: 56 bytov na 10.0.0.7 (10.0.0.7)\nPrijaté: 56 bytov z 10.0.0.7 za 1 ms\n");
    QTest::newRow("accents and braces") << QStringLiteral("Ľúbožín {ťažký} \\ cesta\\ {{}} ô Ď ž");
    // The emoji is two UTF-16 units in a QString, and both must come back.
    QTest::newRow("outside the code page") << QStringLiteral("Ω π 日本 😀 – … “q”");
    // The reader ignores raw line ends, so the final CR survives only if the writer escapes it.
    QTest::newRow("tabs, controls, blanks") << QStringLiteral("a\tb\x01\x7f  c \n\n d\r");
    QTest::newRow("digits after escapes") << QStringLiteral("é1 Ω2 \\3 {4} ?5");
    QTest::newRow("rtf look-alike") << QStringLiteral("{\\rtf1 \\par \\'e1 \\u8364? \\bin5 }");
}

void TestViewerRtf::roundTrip()
{
    QFETCH(QString, text);
    const QByteArray rtf = RtfWriter::write(text);
    QVERIFY(RtfReader::isRichText(rtf));
    QCOMPARE(RtfReader::read(rtf), text);
}

void TestViewerRtf::writerEscapes()
{
    const QByteArray rtf = RtfWriter::write(QStringLiteral("é\\{}Ω\nx"));
    QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1250"));
    // In order: é is byte e9 in code page 1250, backslash and braces are escaped by a backslash, Ω
    // is outside the page and becomes its decimal code 937 with the fallback "?", and the line
    // feed becomes \par.
    QVERIFY2(rtf.contains("\\'e9\\\\\\{\\}\\u937?\\par"), rtf.constData());
    QVERIFY(rtf.trimmed().endsWith('}'));
    for (const char c : rtf)
        QVERIFY2(uchar(c) < 0x80, "rich text is 7-bit");
}

void TestViewerRtf::writerBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("rtf");
    const QByteArray head = "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fnil\\fcharset238 Courier New;}}\r\n"
                            "\\uc1\\pard\\f0\\fs20 ";
    QTest::newRow("empty") << QString() << head + "}\r\n";
    QTest::newRow("lines") << QStringLiteral("Prijaté: 1\n\nΩ\t{\\}\x01\n")
                           << head + "Prijat\\'e9: 1\\par\r\n\\par\r\n\\u937?\\tab \\{\\\\\\}\\'01\\par\r\n}\r\n";
    // Two line feeds split into three empty pieces but give two \par: the mark stands between
    // lines, not after each.
    QTest::newRow("only line ends") << QStringLiteral("\n\n") << head + "\\par\r\n\\par\r\n}\r\n";
}

// The saved document byte for byte, whole or built line by line.
void TestViewerRtf::writerBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, rtf);
    QCOMPARE(RtfWriter::write(text), rtf);
    RtfWriter::Lines lines;
    for (const QString &line : text.split(u'\n'))
        lines.add(line);
    // split() returns an empty last piece when the text ends in a line feed. Adding it must yield
    // the closing \par and nothing more, or the two ways of writing would differ.
    QCOMPARE(lines.finish(), rtf);
}

void TestViewerRtf::reads_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("font table and info skipped")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\info{\\title T}}{\\colortbl;\\red0;}Hello\\par World}")
        << QStringLiteral("Hello\nWorld");
    QTest::newRow("starred destination skipped")
        << QByteArray("{\\rtf1 a{\\*\\generator Foo 1.0;}b{\\*\\unknownthing x}c}") << QStringLiteral("abc");
    QTest::newRow("other code page") << QByteArray("{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80}")
                                     << QStringLiteral("café €");
    // Without \ansicpg the bytes count as Windows-1250, where 8a is Š and 9d is ť.
    QTest::newRow("default code page 1250") << QByteArray("{\\rtf1 \\'8a\\'9d}") << QStringLiteral("Šť");
    QTest::newRow("negative u and fallback")
        << QByteArray("{\\rtf1 \\u-3913?x\\uc2\\u937\\'3f\\'3fy}") << (QString(QChar(0xf0b7)) + QStringLiteral("xΩy"));
    // Three fallback characters are announced but the group closes first. The skip must end there,
    // or it would swallow z.
    QTest::newRow("u fallback ends at group") << QByteArray("{\\rtf1 {\\uc3\\u937}z}") << QStringLiteral("Ωz");
    QTest::newRow("symbols") << QByteArray("{\\rtf1 a\\~b\\-c\\emdash\\tab d\\line e}")
                             << (QStringLiteral("a") + QChar(0xa0) + QStringLiteral("bc—\td\ne"));
    QTest::newRow("field result kept, instruction dropped")
        << QByteArray("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}") << QStringLiteral("link");
    // Only a backslash before the line end makes it a paragraph break, and CR LF then counts once.
    QTest::newRow("raw line ends ignored") << QByteArray("{\\rtf1 a\r\nb\\\r\nc}") << QStringLiteral("ab\nc");
    // The three skipped bytes are both braces and the backslash, so they neither change the
    // nesting nor turn b into a control word.
    QTest::newRow("bin skips its bytes") << QByteArray("{\\rtf1 a\\bin3 {}\\b}") << QStringLiteral("ab");
}

void TestViewerRtf::reads()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(RtfReader::read(rtf), text);
}

void TestViewerRtf::survivesHostileInput_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    // Text deeper than the limit is dropped; the text around it stays.
    const int deep = 100000;
    QTest::newRow("deep nesting") << QByteArray("{\\rtf1 a") + QByteArray(deep, '{') + "x" + QByteArray(deep, '}')
            + "b}" << QStringLiteral("ab");
    // The document's own brace counts too, so x lies MaxDepth - 1 groups deep and must be kept.
    QTest::newRow("just below the limit") << QByteArray("{\\rtf1 ") + QByteArray(RtfReader::MaxDepth - 2, '{') + "x"
            + QByteArray(RtfReader::MaxDepth - 2, '}')
            + "}" << QStringLiteral("x");
    QTest::newRow("unterminated groups") << QByteArray("{\\rtf1 {{{abc") << QStringLiteral("abc");
    QTest::newRow("stray closing braces") << QByteArray("{\\rtf1 a}}}}b") << QStringLiteral("ab");
    // The count is the largest 32-bit int with only three bytes left, so the skip has to stop at
    // the end of the data.
    QTest::newRow("bin beyond the end") << QByteArray("{\\rtf1 a\\bin2147483647 xyz") << QStringLiteral("a");
    QTest::newRow("negative bin") << QByteArray("{\\rtf1 a\\bin-5 b}") << QStringLiteral("ab");
    QTest::newRow("huge control word") << QByteArray("{\\rtf1 a\\") + QByteArray(1 << 20, 'p') + " b}"
                                       << QStringLiteral("ab");
    // A number beyond a character is no character; its fallback is skipped all the same.
    QTest::newRow("huge number") << QByteArray("{\\rtf1 \\u") + QByteArray(5000, '9') + " qr}" << QStringLiteral("r");
    QTest::newRow("backslash at the end") << QByteArray("{\\rtf1 a\\") << QStringLiteral("a");
    QTest::newRow("half an escape") << QByteArray("{\\rtf1 a\\'e") << QStringLiteral("a") + QChar(0x0e);
    QTest::newRow("fallback count too large") << QByteArray("{\\rtf1 \\uc2147483647\\u65 bc}") << QStringLiteral("A");
}

void TestViewerRtf::survivesHostileInput()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(RtfReader::read(rtf), text);
}

namespace {

QStringList words(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Gives an empty string when unrtf is missing, does not finish within 30 seconds or reports
// failure, so callers test for emptiness before using the output.
QString runUnrtf(const QString &format, const QString &path)
{
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty())
        return QString();
    QProcess p;
    p.start(unrtf, {format, path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromLatin1(p.readAllStandardOutput());   // HTML output is pure ASCII
}

}   // namespace

// Another program's reader must find the same words in what we write. unrtf's text output
// is 7/8-bit only, so it is held to the ASCII words; its HTML output carries every
// character as an entity and is held to all of them.
void TestViewerRtf::unrtfReadsTheSameWords()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty(),
             "unrtf is missing: scripts/install-deps.sh installs it");
    const QString text = QStringLiteral("Odoslaných: 56 bytov na server.sk\nPrijaté {ťažko} za 1 ms\n"
                                        "C:\\cesta\\súbor Ďurčo Ω {x}\n");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.rtf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(RtfWriter::write(text));
    // Closing flushes the buffered bytes; unrtf opens the file by path and must find it whole.
    file.close();
    const QStringList ours = words(text);

    const QString plain = runUnrtf(QStringLiteral("--text"), path);
    QVERIFY(!plain.isEmpty());
    // Its own comment lines and a rule of dashes come before the document's text.
    const qsizetype body = plain.indexOf(QStringLiteral("-----------------\n"));
    // Without the rule indexOf gives -1, and the cut below would land inside unrtf's own header.
    QVERIFY(body >= 0);
    // Characters beyond ASCII come out as the low byte of their code, which may be a
    // control character: words are split at blanks and line feeds only.
    const QStringList theirs = plain.mid(body + 18).split(QRegularExpression(QStringLiteral("[ \\n]+")),
                                                          Qt::SkipEmptyParts);
    // The loop indexes both lists by position, so equal sizes must be settled first.
    QCOMPARE(theirs.size(), ours.size());
    int ascii = 0;
    for (int i = 0; i < ours.size(); ++i) {
        const bool isAscii = std::all_of(ours[i].begin(), ours[i].end(), [](QChar c) { return c.unicode() < 0x80; });
        if (isAscii) {
            QCOMPARE(theirs[i], ours[i]);
            ++ascii;
        }
    }
    // Eight of the 14 words are pure ASCII: 56, bytov, na, server.sk, za, 1, ms and {x}. The count
    // shows that the loop really compared them.
    QVERIFY(ascii >= 8);

    const QString html = runUnrtf(QStringLiteral("--html"), path);
    QVERIFY(!html.isEmpty());
    QCOMPARE(words(QTextDocumentFragment::fromHtml(html).toPlainText()), ours);
}

void TestViewerRtf::reportTextChoosesByContent_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // CR LF becomes one line feed, and a lone CR becomes one as well.
    QTest::newRow("windows-1250 lines") << QByteArray("Prijat\xe9: 1\r\nlone cr\rlone lf\nend\r\n")
                                        << QStringLiteral("Prijaté: 1\nlone cr\nlone lf\nend\n");
    QTest::newRow("rich text") << QByteArray("{\\rtf1\\ansi\\ansicpg1250 Prijat\\'e9\\par x}")
                               << QStringLiteral("Prijaté\nx");
    // The RTF signature counts only at the very first byte; one leading blank makes the whole file
    // plain text.
    QTest::newRow("rtf later in the file is text") << QByteArray(" {\\rtf1 x}") << QStringLiteral(" {\\rtf1 x}");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestViewerRtf::reportTextChoosesByContent()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(ReportText::fromBytes(bytes), text);
}

QTEST_GUILESS_MAIN(TestViewerRtf)
#include "tst_viewer_rtf.moc"
