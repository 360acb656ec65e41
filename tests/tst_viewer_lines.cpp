#include "viewer/reportlines.h"
#include "viewer/reportlinesview.h"
#include "viewer/reporttext.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

namespace {

// Lines fed as a file would arrive: cut at `cut`, then the rest.
ReportLines linesOf(const QByteArray &bytes, qsizetype cut)
{
    ReportLines lines;
    lines.append(bytes.left(cut));
    lines.append(bytes.mid(cut));
    lines.finish();
    return lines;
}

QStringList allLines(const ReportLines &lines)
{
    QStringList out;
    for (qsizetype i = 0; i < lines.count(); ++i)
        out += lines.line(i);
    return out;
}

}   // namespace

class TestViewerLines : public QObject
{
    Q_OBJECT

private slots:
    void linesAsReportTextGivesThem_data();
    void linesAsReportTextGivesThem();
    void lineStillArrivingIsNotCounted();
    void manyLinesAndRanges();
    void richTextLines();
    void longLinesInParts();
    void wrapsAsATextEdit_data();
    void wrapsAsATextEdit();
    void scrollsRowByRowAndToTheEnd();
    void copiesWhatTheMouseSelects();
    void selectAllCopiesTheWhole();
    void longLineScrollsAndCopiesThroughItsPieces();

private:
    static qsizetype compareRows(const QTextEdit &edit, const ReportLinesView &view, const ReportLines &lines);
};

void TestViewerLines::linesAsReportTextGivesThem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("CR LF lines") << QByteArray("Adresa: '10.0.0.1'\r\nPrijat\xe9: 56 bytov\r\n");
    QTest::newRow("lone CR, lone LF, LF CR") << QByteArray("a\rb\nc\n\rd\r\n\r\ne");
    QTest::newRow("CR at the very end") << QByteArray("a\r\nb\r");
    QTest::newRow("no line end at all") << QByteArray("jediny riadok \x9a\x9d");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("only line ends") << QByteArray("\r\n\r\n\n\r");
    QTest::newRow("no-break space and undefined byte") << QByteArray("a\xa0"
                                                                     "b\x98"
                                                                     "c\r\n");
}

// Wherever the file is cut into pieces (also between a CR and its LF), the lines joined are
// the text of the whole file.
void TestViewerLines::linesAsReportTextGivesThem()
{
    QFETCH(QByteArray, bytes);
    const QString expected = ReportText::fromBytes(bytes);
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        const ReportLines lines = linesOf(bytes, cut);
        QCOMPARE(allLines(lines), expected.split(u'\n'));
        QCOMPARE(lines.text(), expected);
        QCOMPARE(lines.text({}, lines.end()), expected);
    }
}

void TestViewerLines::lineStillArrivingIsNotCounted()
{
    ReportLines lines;
    lines.append("first\r\nsecond\r");
    QCOMPARE(lines.count(), 1);   // the CR may be half of a CR LF
    QVERIFY(!lines.isFinished());
    lines.append("\nthi");
    QCOMPARE(lines.count(), 2);
    QCOMPARE(lines.line(1), QStringLiteral("second"));
    QCOMPARE(lines.line(2), QString());   // not there yet
    lines.append("rd");
    lines.finish();
    QCOMPARE(allLines(lines),
             (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
}

// More lines than one index mark spans, of differing lengths: every line is found, in any
// order, and ranges across marks cut at their columns.
void TestViewerLines::manyLinesAndRanges()
{
    QByteArray bytes;
    QStringList expected;
    for (int i = 0; i < 5 * ReportLines::MarkEvery + 3; ++i) {
        const QByteArray line = "Riadok " + QByteArray::number(i) + ' ' + QByteArray(i % 7, '\xe9');
        bytes += line + (i % 3 ? "\r\n" : "\n");
        expected += ReportText::fromBytes(line);
    }
    expected += QString();
    const ReportLines lines = linesOf(bytes, bytes.size() / 2);
    QCOMPARE(lines.count(), expected.size());
    for (qsizetype i = lines.count() - 1; i >= 0; --i)
        QCOMPARE(lines.line(i), expected.at(i));
    QCOMPARE(lines.line(lines.count()), QString());
    QCOMPARE(lines.line(-1), QString());
    QStringList visited;
    lines.visit(ReportLines::MarkEvery - 2, 3 * ReportLines::MarkEvery + 1, [&](const QString &l) { visited += l; });
    QCOMPARE(visited, expected.mid(ReportLines::MarkEvery - 2, 2 * ReportLines::MarkEvery + 3));
    const TextPlace from{ReportLines::MarkEvery - 1, 3}, to{2 * ReportLines::MarkEvery + 1, 5};
    QString range = expected.mid(from.line, to.line - from.line + 1).join(u'\n');
    range.chop(expected.at(to.line).size() - to.column);
    QCOMPARE(lines.text(from, to), range.mid(from.column));
}

void TestViewerLines::richTextLines()
{
    ReportLines lines;
    lines.append("stale bytes\r\n");
    lines.setText(QStringLiteral("Prijaté\n\ndruhý\r riadok"));
    QVERIFY(lines.isFinished());
    QCOMPARE(allLines(lines), (QStringList{QStringLiteral("Prijaté"), QString(), QStringLiteral("druhý\r riadok")}));
    QCOMPARE(lines.text(), QStringLiteral("Prijaté\n\ndruhý\r riadok"));
}

// A line far longer than an index mark spans: parts of it decode alone, and the lines after it
// are found from a mark of their own.
void TestViewerLines::longLinesInParts()
{
    const qsizetype longLength = 3 * ReportLines::MarkBytes + 7;
    QByteArray bytes = "\x8a" + QByteArray(longLength - 2, 'x') + "\x9e\r\n";
    for (int i = 0; i < 3; ++i)
        bytes += "po " + QByteArray::number(i) + "\r\n";
    ReportLines lines;
    for (qsizetype at = 0; at < bytes.size(); at += 1000)
        lines.append(bytes.mid(at, 1000));
    lines.finish();
    QCOMPARE(lines.count(), 5);
    QCOMPARE(lines.lineLength(0), longLength);
    QCOMPARE(lines.line(0, 0, 3), QStringLiteral("Šxx"));
    QCOMPARE(lines.line(0, longLength - 2, 100), QStringLiteral("xž"));
    QCOMPARE(lines.line(0, -5, 1), QStringLiteral("Š"));
    QCOMPARE(lines.line(0, longLength, 10), QString());
    QCOMPARE(lines.line(0).size(), longLength);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(lines.line(i + 1), QStringLiteral("po %1").arg(i));
    QCOMPARE(lines.line(4), QString());
    QCOMPARE(lines.lineLength(4), 0);
    QCOMPARE(lines.text(), ReportText::fromBytes(bytes));
}

void TestViewerLines::wrapsAsATextEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    const QString words = QStringLiteral(
        "Odoslaných: 56 bytov na 10.0.0.1 (10.0.0.1) a prijaté: 56 bytov z 10.0.0.1 za 1 ms");
    QTest::newRow("short lines") << QStringLiteral("Adresa: '10.0.0.1'\nHTTP - pripojenie OK") << 200;
    QTest::newRow("words wrap") << words + u'\n' + words << 150;
    QTest::newRow("a word wider than the view") << QString(300, u'š') + QStringLiteral(" koniec") << 120;
    QTest::newRow("empty lines and tabs") << QStringLiteral("\n\ta\tb\n\n") + words << 200;
}

// Each row of the edit: the view finds the same line and the row's first character at the
// row's first and its last pixel, so rows break alike and stand alike. Returns the rows.
qsizetype TestViewerLines::compareRows(const QTextEdit &edit, const ReportLinesView &view, const ReportLines &lines)
{
    QTextDocument *doc = edit.document();
    qsizetype line = 0, rows = 0;
    for (QTextBlock block = doc->begin(); block.isValid() && !QTest::currentTestFailed();
         block = block.next(), ++line) {
        const qreal top = doc->documentLayout()->blockBoundingRect(block).top();
        const QTextLayout *layout = block.layout();
        [&] { QCOMPARE(view.rowCount(line), layout->lineCount()); }();
        for (int r = 0; r < layout->lineCount() && !QTest::currentTestFailed(); ++r, ++rows) {
            const QTextLine row = layout->lineAt(r);
            const int first = int(std::ceil(top + row.y()));
            const int last = int(std::floor(top + row.y() + row.height())) - 1;
            [&] {
                QCOMPARE(view.placeAt(QPoint(ReportLinesView::Margin, first)), (TextPlace{line, row.textStart()}));
                QCOMPARE(view.placeAt(QPoint(ReportLinesView::Margin, last)), (TextPlace{line, row.textStart()}));
            }();
        }
    }
    [&] { QCOMPARE(line, lines.count()); }();
    return rows;
}

// Rows break where a text edit of the same width breaks them, and stand where it places them,
// also after the window is made narrower.
void TestViewerLines::wrapsAsATextEdit()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QTextEdit edit;
    edit.setLineWrapMode(QTextEdit::WidgetWidth);
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit.setPlainText(text);
    ReportLinesView view;
    ReportLines lines;
    lines.setText(text);
    view.setLines(&lines);
    edit.resize(width, 600);
    view.resize(width, 600);
    edit.show();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    qsizetype rowsBefore = 0;
    for (const int w : {width, width / 2}) {
        edit.resize(w, 600);
        view.resize(w, 600);
        QTRY_COMPARE(view.viewport()->width(), edit.viewport()->width());
        QTRY_VERIFY(view.viewport()->width() < w);
        const qsizetype rows = compareRows(edit, view, lines);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(rows > rowsBefore);
        rowsBefore = rows;
    }
}

// A view 200 pixels wide and about six rows high over 200 lines; line 5 wraps into several
// rows.
void TestViewerLines::scrollsRowByRowAndToTheEnd()
{
    ReportLines lines;
    QByteArray bytes;
    for (int i = 0; i < 200; ++i)
        bytes += i == 5
            ? "dlhy riadok " + QByteArray(40, 'x') + ' ' + QByteArray(40, 'y') + ' ' + QByteArray(40, 'z') + "\r\n"
            : "Riadok " + QByteArray::number(i) + "\r\n";
    lines.append(bytes);
    lines.finish();
    ReportLinesView view;
    view.setLines(&lines);
    view.resize(200, 6 * view.fontMetrics().height() + 2 * ReportLinesView::Margin + 8);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.rowCount(5) >= 3);
    const auto at = [&] { return std::pair(view.topLine(), view.topRow()); };

    view.scrollRows(5);
    QCOMPARE(at(), std::pair(qsizetype(5), 0));
    QTest::keyClick(&view, Qt::Key_Down);
    QCOMPARE(at(), std::pair(qsizetype(5), 1));
    view.scrollRows(view.rowCount(5) - 1);
    QCOMPARE(at(), std::pair(qsizetype(6), 0));
    view.scrollRows(-2);
    QCOMPARE(at(), std::pair(qsizetype(5), view.rowCount(5) - 2));
    QTest::keyClick(&view, Qt::Key_Up);
    QCOMPARE(at(), std::pair(qsizetype(5), view.rowCount(5) - 3));
    // A page is the rows on screen less one; back up a page is where it started.
    view.scrollToLine(0);
    QTest::keyClick(&view, Qt::Key_PageDown);
    QVERIFY(view.topLine() >= 3);
    QCOMPARE(view.placeAt(QPoint(10, ReportLinesView::Margin + 1)).line, view.topLine());
    QTest::keyClick(&view, Qt::Key_PageUp);
    QCOMPARE(at(), std::pair(qsizetype(0), 0));

    // The scroll bar counts lines; at its end the last line stands at the bottom.
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(100);
    QCOMPARE(at(), std::pair(qsizetype(100), 0));
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(view.topLine(), bar->maximum());
    const int bottom = view.viewport()->height() - ReportLinesView::Margin - 1;
    QCOMPARE(view.placeAt(QPoint(10, bottom - view.fontMetrics().height())).line, lines.count() - 1);
    QVERIFY(view.placeAt(QPoint(10, ReportLinesView::Margin + 1)).line > 190);
    view.scrollRows(10);   // no further
    QCOMPARE(view.topLine(), bar->maximum());

    // A wheel turn scrolls as many rows as the system's setting says.
    view.scrollToLine(0);
    QWheelEvent wheel(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    QCOMPARE(at(), std::pair(qsizetype(QApplication::wheelScrollLines()), 0));
}

// The point of a column in a line of the view (rows of one line each).
static QPoint pointOf(const ReportLinesView &view, const ReportLines &lines, TextPlace place)
{
    const QFontMetricsF metrics(view.font());
    const qreal x = ReportLinesView::Margin + metrics.horizontalAdvance(lines.line(place.line).left(place.column));
    return QPoint(int(std::lround(x)), ReportLinesView::Margin + int(place.line * std::ceil(metrics.height())) + 3);
}

static void drag(QWidget *viewport, QPoint from, QPoint to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

void TestViewerLines::copiesWhatTheMouseSelects()
{
    ReportLines lines;
    lines.append("Adresa: '10.0.0.1'\r\nOdoslan\xfd"
                 "ch: 56 bytov\r\nPrijat\xe9: 56 bytov\r\n");
    lines.finish();
    ReportLinesView view;
    view.setLines(&lines);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QGuiApplication::clipboard()->clear();

    drag(view.viewport(), pointOf(view, lines, {0, 9}), pointOf(view, lines, {2, 7}));
    QCOMPARE(view.selectedText(), QStringLiteral("10.0.0.1'\nOdoslaných: 56 bytov\nPrijaté"));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("10.0.0.1'\nOdoslaných: 56 bytov\nPrijaté"));

    // Upwards within a line, and a double click takes the word.
    drag(view.viewport(), pointOf(view, lines, {1, 14}), pointOf(view, lines, {1, 9}));
    QCOMPARE(view.selectedText(), QStringLiteral("h: 56"));
    const QPoint inWord = pointOf(view, lines, {2, 3});
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, inWord);
    QCOMPARE(view.selectedText(), QStringLiteral("Prijaté"));

    // A click without a drag leaves nothing to copy: the clipboard keeps what it had.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, inWord);
    QVERIFY(!view.hasSelection());
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("10.0.0.1'\nOdoslaných: 56 bytov\nPrijaté"));
}

void TestViewerLines::selectAllCopiesTheWhole()
{
    QByteArray bytes;
    for (int i = 0; i < 3 * ReportLines::MarkEvery; ++i)
        bytes += "Riadok " + QByteArray::number(i) + " \x9a\x9d\r\n";
    bytes += "posledny bez konca";
    ReportLines lines;
    lines.append(bytes);
    lines.finish();
    ReportLinesView view;
    view.setLines(&lines);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), ReportText::fromBytes(bytes));
}

// A line of several pieces: scrolling row by row walks through it from its first character
// to its last, and a selection across the pieces copies the characters it covers.
void TestViewerLines::longLineScrollsAndCopiesThroughItsPieces()
{
    QString words;
    for (int i = 0; words.size() < 3 * ReportLinesView::PieceChars; ++i)
        words += QStringLiteral("slovo%1 ").arg(i);
    ReportLines lines;
    lines.setText(QStringLiteral("prvy\n") + words + QStringLiteral("\nposledny"));
    ReportLinesView view;
    view.setLines(&lines);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QPoint topLeft(ReportLinesView::Margin, ReportLinesView::Margin + 1);

    // Row by row until the view goes no further: the last line is then at the bottom.
    view.scrollRows(1);
    TextPlace top = view.placeAt(topLeft);
    QCOMPARE(top, (TextPlace{1, 0}));
    for (;;) {
        view.scrollRows(1);
        const TextPlace next = view.placeAt(topLeft);
        if (next == top)
            break;
        QCOMPARE(next.line, 1);
        QVERIFY2(next.column > top.column, qPrintable(QString::number(next.column)));
        top = next;
    }
    QVERIFY(top.column > 2 * ReportLinesView::PieceChars);
    QCOMPARE(view.placeAt(QPoint(10, view.viewport()->height() - ReportLinesView::Margin - 2)).line, 2);

    const TextPlace from{1, ReportLinesView::PieceChars - 10}, to{1, 2 * ReportLinesView::PieceChars + 10};
    view.select(from, to);
    QCOMPARE(view.selectedText(), words.mid(from.column, to.column - from.column));
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), lines.text());
}

QTEST_MAIN(TestViewerLines)
#include "tst_viewer_lines.moc"
