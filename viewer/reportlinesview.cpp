/*
 * Draws, scrolls and selects in a report whose full height is never worked out. Everything starts
 * from m_top, the first row shown: painting and hit testing walk down from it piece by piece, and
 * keys, wheel and scroll bar only move it. Layouts are made on demand by layout() and kept by line
 * and piece, so a change of width, font or lines has to drop them before anything measures rows.
 * m_last, the lowest allowed top, is worked out by updateScrollBar and must be current before
 * setTop, which clamps to it. The selection is kept as places in the text, so it survives
 * rewrapping.
 */
#include "viewer/reportlinesview.h"

#include "viewer/reportlinelayout.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

using ReportLineLayout::rowHeight;

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

}   // namespace

ReportLinesView::ReportLinesView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::WheelFocus);
}

void ReportLinesView::setLines(const ReportLines *lines)
{
    m_lines = lines;
    // Layouts are found by line number alone, so those of the previous lines would be drawn for
    // the new ones.
    forgetLayouts();
    m_anchor = m_cursor = {};
    m_top = {};
    linesChanged();
}

void ReportLinesView::linesChanged()
{
    updateScrollBar();
}

int ReportLinesView::textWidth() const
{
    // At least 1, so that a view squeezed below its margins still gives the layout a usable width.
    return std::max(1, viewport()->width() - 2 * Margin);
}

int ReportLinesView::visibleHeight() const
{
    return std::max(1, viewport()->height() - 2 * Margin);
}

int ReportLinesView::pageRows() const
{
    // With 392 visible pixels and a font height of 16 this is 24 - 1 = 23, so one row of the old
    // page stays in sight.
    return std::max(1, visibleHeight() / std::max(1, QFontMetrics(font()).height()) - 1);
}

qsizetype ReportLinesView::pieceCount(qsizetype line) const
{
    // Rounds up: 8192 characters are one piece and 8193 are two. An empty line still has one
    // piece, so that it takes up a row.
    return std::max<qsizetype>(1, (m_lines->lineLength(line) + PieceChars - 1) / PieceChars);
}

void ReportLinesView::forgetLayouts()
{
    m_layouts.clear();
    m_layoutChars = 0;
}

// The reference stays good while other layouts are added, but a later call may drop the whole
// store when it is over its limits. Use it before asking for another layout, or ask again.
const QTextLayout &ReportLinesView::layout(qsizetype line, qsizetype piece) const
{
    const auto found = m_layouts.find({line, piece});
    if (found != m_layouts.end())
        return *found->second;
    // Enough for several screens of rows, also of long lines.
    if (m_layouts.size() > 2048 || m_layoutChars > 4 * PieceChars * 16)
        const_cast<ReportLinesView *>(this)->forgetLayouts();
    auto layout = std::make_unique<QTextLayout>(m_lines->line(line, piece * PieceChars, PieceChars), font(),
                                                viewport());
    // Keeps the shaped text after the layout ends, so repeated draws and hit tests need not shape
    // it again.
    layout->setCacheEnabled(true);
    ReportLineLayout::wrap(*layout, textWidth());
    m_layoutChars += layout->text().size();
    return *m_layouts.emplace(std::pair(line, piece), std::move(layout)).first->second;
}

int ReportLinesView::rowCount(qsizetype line) const
{
    int rows = 0;
    for (qsizetype piece = 0; piece < pieceCount(line); ++piece)
        rows += layout(line, piece).lineCount();
    return rows;
}

// Adds the rows of the pieces above the top one, since m_top.row counts within its own piece.
int ReportLinesView::topRow() const
{
    int row = m_top.row;
    for (qsizetype piece = 0; piece < m_top.piece; ++piece)
        row += layout(m_top.line, piece).lineCount();
    return row;
}

// Moves to the first row of the next piece, or of the next line after the last piece. At the end
// of the text it returns false and leaves spot as it was.
bool ReportLinesView::nextPiece(Spot &spot) const
{
    if (spot.piece + 1 < pieceCount(spot.line))
        spot = {spot.line, spot.piece + 1, 0};
    else if (spot.line + 1 < m_lines->count())
        spot = {spot.line + 1, 0, 0};
    else
        return false;
    return true;
}

bool ReportLinesView::nextRow(Spot &spot) const
{
    if (spot.row + 1 < layout(spot.line, spot.piece).lineCount()) {
        ++spot.row;
        return true;
    }
    return nextPiece(spot);
}

bool ReportLinesView::previousRow(Spot &spot) const
{
    if (spot.row > 0) {
        --spot.row;
        return true;
    }
    if (spot.piece > 0) {
        --spot.piece;
    } else if (spot.line > 0) {
        --spot.line;
        // Going up enters a line from below, so the last piece comes first and then its last row.
        spot.piece = pieceCount(spot.line) - 1;
    } else {
        return false;
    }
    spot.row = layout(spot.line, spot.piece).lineCount() - 1;
    return true;
}

// Walks up from the very last row while whole rows still fit. With 100 pixels and rows of 16, the
// last row leaves 84, five more leave 4 and the next would not fit, so six rows show. Only the
// pieces passed on the way are laid out, whatever the size of the report. A last row taller than
// the view is still returned.
ReportLinesView::Spot ReportLinesView::lastTop() const
{
    if (!m_lines || m_lines->count() == 0)
        return {};
    const qsizetype line = m_lines->count() - 1;
    const qsizetype piece = pieceCount(line) - 1;
    Spot top{line, piece, layout(line, piece).lineCount() - 1};
    const auto height = [&](const Spot &s) { return rowHeight(layout(s.line, s.piece).lineAt(s.row)); };
    qreal room = visibleHeight() - height(top);
    for (Spot above = top; previousRow(above);) {
        room -= height(above);
        if (room < 0)
            break;
        top = above;
    }
    return top;
}

void ReportLinesView::updateScrollBar()
{
    m_last = lastTop();
    QScrollBar *bar = verticalScrollBar();
    // Changing the range can move the bar's value, which calls scrollContentsBy; the flag keeps
    // that from replacing m_top with the first row of a line.
    m_ownScroll = true;
    bar->setRange(0, int(std::min<qsizetype>(m_last.line, INT_MAX)));
    bar->setPageStep(pageRows());
    bar->setSingleStep(1);
    m_ownScroll = false;
    // Run again even when the top has not moved, because m_last or the wrapping may have changed
    // under it.
    setTop(m_top);
}

void ReportLinesView::setTop(Spot top)
{
    // Spots compare by line, then piece, then row, so this holds the view at or above m_last.
    m_top = std::min(top, m_last);
    if (m_lines && m_lines->count() > 0) {   // rows of a line rewrapped narrower or wider
        m_top.piece = std::min(m_top.piece, pieceCount(m_top.line) - 1);
        m_top.row = std::min(m_top.row, layout(m_top.line, m_top.piece).lineCount() - 1);
    }
    m_ownScroll = true;
    // The bar shows only the line, so scrolling within one long wrapped line leaves it still while
    // m_top moves.
    verticalScrollBar()->setValue(int(std::min<qsizetype>(m_top.line, INT_MAX)));
    m_ownScroll = false;
    viewport()->update();
}

void ReportLinesView::scrollContentsBy(int, int)
{
    // A move of the bar by the user names a line and no row, so the view starts at that line's
    // first row.
    if (!m_ownScroll)
        m_top = {verticalScrollBar()->value(), 0, 0};
    viewport()->update();
}

void ReportLinesView::scrollRows(qsizetype rows)
{
    if (!m_lines || m_lines->count() == 0)
        return;
    Spot top = m_top;
    // Only one of the two loops runs, depending on the sign. Down stops at m_last and up at the
    // first row; the rows left over are dropped.
    for (; rows > 0 && top < m_last && nextRow(top); --rows) {}
    for (; rows < 0 && previousRow(top); ++rows) {}
    setTop(top);
}

void ReportLinesView::scrollToLine(qsizetype line)
{
    setTop({line, 0, 0});
}

void ReportLinesView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Must come before updateScrollBar, which measures rows through the kept layouts.
    forgetLayouts();   // the rows wrap anew
    updateScrollBar();
}

void ReportLinesView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        forgetLayouts();
        updateScrollBar();
    }
}

void ReportLinesView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    if (!m_lines || m_lines->count() == 0)
        return;
    const TextPlace from = std::min(m_anchor, m_cursor);
    const TextPlace to = std::max(m_anchor, m_cursor);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    painter.setPen(palette().color(QPalette::Text));

    Spot at = m_top;
    // Drawing starts at the top of the piece, above the view, so that the top row lands on the
    // margin: if that row lies 48 down in its piece, y is 4 - 48 = -44.
    qreal y = Margin - layout(at.line, at.piece).lineAt(at.row).y();
    do {
        const QTextLayout &l = layout(at.line, at.piece);
        QList<QTextLayout::FormatRange> selections;
        const qsizetype pieceStart = at.piece * PieceChars;
        if (from != to && TextPlace{at.line, pieceStart} < to
            && from < TextPlace{at.line, pieceStart + l.text().size() + 1}) {
            // Turns columns of the line into positions in this piece: column 8200 is 8 in the
            // second piece. A selection that began in an earlier piece or line starts here at 0,
            // and one that goes on further runs to the end of the piece.
            const qsizetype start = from.line == at.line ? std::max<qsizetype>(0, from.column - pieceStart) : 0;
            const qsizetype end = to.line == at.line ? std::min(to.column - pieceStart, l.text().size())
                                                     : l.text().size();
            selections.append({int(start), int(end - start), selected});
        }
        l.draw(&painter, QPointF(Margin, y), selections);
        y += ReportLineLayout::height(l);
    } while (y < viewport()->height() && nextPiece(at));
}

// Walks down the same way as paintEvent, so a click finds the text drawn under it; the two must
// keep the same start and the same heights. A point below the last line gives the end of the text.
TextPlace ReportLinesView::placeAt(QPoint point) const
{
    if (!m_lines || m_lines->count() == 0)
        return {};
    Spot at = m_top;
    qreal y = Margin - layout(at.line, at.piece).lineAt(at.row).y();
    do {
        const QTextLayout &l = layout(at.line, at.piece);
        if (point.y() < y + ReportLineLayout::height(l)) {
            for (int r = 0; r < l.lineCount(); ++r) {
                const QTextLine row = l.lineAt(r);
                if (point.y() < y + row.y() + rowHeight(row) || r + 1 == l.lineCount())
                    return {at.line, at.piece * PieceChars + row.xToCursor(point.x() - Margin)};
            }
        }
        y += ReportLineLayout::height(l);
        // Stops once past the bottom of the view, so that a point far below does not lay out the
        // rest of the report.
        if (y > viewport()->height() + Margin)
            return {at.line, at.piece * PieceChars + l.text().size()};
    } while (nextPiece(at));
    return m_lines->end();
}

QString ReportLinesView::selectedText() const
{
    if (!m_lines || !hasSelection())
        return {};
    // The cursor may lie before the anchor after a drag upwards, so the two are put in order here;
    // m_anchor itself stays where the selection began.
    return m_lines->text(std::min(m_anchor, m_cursor), std::max(m_anchor, m_cursor));
}

void ReportLinesView::select(TextPlace from, TextPlace to)
{
    m_anchor = from;
    m_cursor = to;
    viewport()->update();
}

void ReportLinesView::selectAll()
{
    if (m_lines)
        select({}, m_lines->end());
}

void ReportLinesView::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

// The order of the tests matters: Shift+Space is caught as page up before the plain Space test,
// which would match it too. A key not handled here goes to the base class and returns before
// accept(), so that it keeps what the base class decided.
void ReportLinesView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::MoveToPreviousLine) {
        scrollRows(-1);
    } else if (event == QKeySequence::MoveToNextLine) {
        scrollRows(1);
    } else if (event == QKeySequence::MoveToPreviousPage || event->key() == Qt::Key_Backspace
               || (event->key() == Qt::Key_Space && event->modifiers() & Qt::ShiftModifier)) {
        scrollRows(-pageRows());
    } else if (event == QKeySequence::MoveToNextPage || event->key() == Qt::Key_Space) {
        scrollRows(pageRows());   // space and backspace page as in a read-only text edit
    } else if (event == QKeySequence::MoveToStartOfDocument || event->key() == Qt::Key_Home) {
        scrollToLine(0);
    } else if (event == QKeySequence::MoveToEndOfDocument || event->key() == Qt::Key_End) {
        setTop(m_last);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ReportLinesView::wheelEvent(QWheelEvent *event)
{
    // Fine wheels send parts of a notch, which add up: three turns of 50 make 150, one notch is
    // scrolled and 30 stay for later. Division rounds towards zero, so turning the other way
    // behaves alike. A positive turn goes up, hence the minus sign.
    m_wheel += event->angleDelta().y();
    const int notches = m_wheel / 120;
    m_wheel -= notches * 120;
    scrollRows(-qsizetype(notches) * QApplication::wheelScrollLines());
    event->accept();
}

void ReportLinesView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const TextPlace place = placeAt(event->position().toPoint());
    // With Shift the old anchor stays, so the click extends the selection to the new place.
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = place;
    m_cursor = place;
    viewport()->update();
}

void ReportLinesView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    QPoint point = event->position().toPoint();
    // Dragging above or below the view scrolls one row for each move event. The point is then
    // pulled back inside, so the cursor lands on the row at that edge after the scroll.
    if (point.y() < 0)
        scrollRows(-1);
    else if (point.y() >= viewport()->height())
        scrollRows(1);
    point.setY(std::clamp(point.y(), 0, viewport()->height() - 1));
    m_cursor = placeAt(point);
    viewport()->update();
}

void ReportLinesView::mouseReleaseEvent(QMouseEvent *event)
{
    // What the mouse selected is X11's primary selection, as in a text edit.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::LeftButton && hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void ReportLinesView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_lines)
        return;
    const TextPlace place = placeAt(event->position().toPoint());
    // The word is looked for within the clicked piece, so a very long line is not decoded whole.
    // Column 8200 gives pieceStart 8192 and from 8, and the found ends are shifted back when
    // selected.
    const qsizetype pieceStart = place.column / PieceChars * PieceChars;
    const QString text = m_lines->line(place.line, pieceStart, PieceChars);
    qsizetype from = place.column - pieceStart, to = from;
    while (from > 0 && isWordChar(text.at(from - 1)))
        --from;
    while (to < text.size() && isWordChar(text.at(to)))
        ++to;
    select({place.line, pieceStart + from}, {place.line, pieceStart + to});
}

void ReportLinesView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    // The context is that of Qt's own text edit menu, so the labels come from Qt's translations.
    QAction *copyAction = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"), this,
                                         &ReportLinesView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    menu.addSeparator();
    QAction *all = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"), this,
                                  &ReportLinesView::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(m_lines && m_lines->count() > 0);
    menu.exec(event->globalPos());
}
