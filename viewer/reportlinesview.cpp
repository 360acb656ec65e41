#include "reportlinesview.h"

#include "reportlinelayout.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>


using ReportLineLayout::rowHeight;

namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

} // namespace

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
    m_layouts.clear();
    m_anchor = m_cursor = {};
    m_top = 0;
    m_topRow = 0;
    linesChanged();
}

void ReportLinesView::linesChanged() { updateScrollBar(); }

int ReportLinesView::textWidth() const { return std::max(1, viewport()->width() - 2 * Margin); }

const QTextLayout &ReportLinesView::layout(qsizetype line) const
{
    const auto found = m_layouts.find(line);
    if (found != m_layouts.end())
        return *found->second;
    if (m_layouts.size() > 1024)
        m_layouts.clear();
    auto layout = std::make_unique<QTextLayout>(m_lines->line(line), font(), viewport());
    layout->setCacheEnabled(true);
    ReportLineLayout::wrap(*layout, textWidth());
    return *m_layouts.emplace(line, std::move(layout)).first->second;
}

int ReportLinesView::rowCount(qsizetype line) const { return layout(line).lineCount(); }

int ReportLinesView::visibleHeight() const { return std::max(1, viewport()->height() - 2 * Margin); }

ReportLinesView::Place ReportLinesView::lastTop() const
{
    const qsizetype count = m_lines ? m_lines->count() : 0;
    qreal room = visibleHeight();
    for (qsizetype line = count - 1; line >= 0; --line) {
        const QTextLayout &l = layout(line);
        for (int row = l.lineCount() - 1; row >= 0; --row) {
            room -= rowHeight(l.lineAt(row));
            if (room < 0)
                return row + 1 < l.lineCount() ? Place{line, row + 1} : Place{line + 1, 0};
        }
    }
    return {};
}

int ReportLinesView::pageRows() const
{
    return std::max(1, visibleHeight() / std::max(1, QFontMetrics(font()).height()) - 1);
}

void ReportLinesView::updateScrollBar()
{
    m_last = lastTop();
    QScrollBar *bar = verticalScrollBar();
    m_ownScroll = true;
    bar->setRange(0, int(std::min<qsizetype>(m_last.line, INT_MAX)));
    bar->setPageStep(pageRows());
    bar->setSingleStep(1);
    m_ownScroll = false;
    setTop(m_top, m_topRow);
}

void ReportLinesView::setTop(qsizetype line, int row)
{
    if (line > m_last.line || (line == m_last.line && row > m_last.row)) {
        line = m_last.line;
        row = m_last.row;
    }
    m_top = std::max<qsizetype>(0, line);
    m_topRow = std::max(0, row);
    m_ownScroll = true;
    verticalScrollBar()->setValue(int(std::min<qsizetype>(m_top, INT_MAX)));
    m_ownScroll = false;
    viewport()->update();
}

void ReportLinesView::scrollContentsBy(int, int)
{
    if (!m_ownScroll) {
        m_top = verticalScrollBar()->value();
        m_topRow = 0;
    }
    viewport()->update();
}

void ReportLinesView::scrollRows(qsizetype rows)
{
    if (!m_lines || m_lines->count() == 0)
        return;
    qsizetype line = m_top;
    qsizetype row = m_topRow;
    while (rows > 0 && (line < m_last.line || (line == m_last.line && row < m_last.row))) {
        const qsizetype left = rowCount(line) - row;
        if (rows < left) {
            row += rows;
            rows = 0;
        } else {
            rows -= left;
            ++line;
            row = 0;
        }
    }
    while (rows < 0 && (line > 0 || row > 0)) {
        if (row == 0) {
            --line;
            row = rowCount(line);
        }
        const qsizetype step = std::min(row, -rows);
        row -= step;
        rows += step;
    }
    setTop(line, int(row));
}

void ReportLinesView::scrollToLine(qsizetype line) { setTop(line, 0); }

void ReportLinesView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_layouts.clear();   // the rows wrap anew
    updateScrollBar();
}

void ReportLinesView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_layouts.clear();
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

    const QTextLayout &top = layout(m_top);
    qreal y = Margin - (m_topRow < top.lineCount() ? top.lineAt(m_topRow).y() : 0);
    for (qsizetype line = m_top; line < m_lines->count() && y < viewport()->height(); ++line) {
        const QTextLayout &l = layout(line);
        QList<QTextLayout::FormatRange> selections;
        if (from.line <= line && line <= to.line && from != to) {
            const int start = line == from.line ? int(from.column) : 0;
            const int end = line == to.line ? int(to.column) : int(l.text().size());
            selections.append({start, end - start, selected});
        }
        l.draw(&painter, QPointF(Margin, y), selections);
        y += ReportLineLayout::height(l);
    }
}

TextPlace ReportLinesView::placeAt(QPoint point) const
{
    if (!m_lines || m_lines->count() == 0)
        return {};
    const QTextLayout &top = layout(m_top);
    qreal y = Margin - (m_topRow < top.lineCount() ? top.lineAt(m_topRow).y() : 0);
    for (qsizetype line = m_top; line < m_lines->count(); ++line) {
        const QTextLayout &l = layout(line);
        if (point.y() < y + ReportLineLayout::height(l)) {
            for (int r = 0; r < l.lineCount(); ++r) {
                const QTextLine row = l.lineAt(r);
                if (point.y() < y + row.y() + rowHeight(row) || r + 1 == l.lineCount())
                    return {line, row.xToCursor(point.x() - Margin)};
            }
        }
        y += ReportLineLayout::height(l);
        if (y > viewport()->height() + Margin)
            return {line, l.text().size()};
    }
    return m_lines->end();
}

QString ReportLinesView::selectedText() const
{
    if (!m_lines || !hasSelection())
        return {};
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
    } else if (event == QKeySequence::MoveToPreviousPage) {
        scrollRows(-pageRows());
    } else if (event == QKeySequence::MoveToNextPage) {
        scrollRows(pageRows());
    } else if (event == QKeySequence::MoveToStartOfDocument || event->key() == Qt::Key_Home) {
        scrollToLine(0);
    } else if (event == QKeySequence::MoveToEndOfDocument || event->key() == Qt::Key_End) {
        setTop(m_last.line, m_last.row);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ReportLinesView::wheelEvent(QWheelEvent *event)
{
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
    if (point.y() < 0)
        scrollRows(-1);
    else if (point.y() >= viewport()->height())
        scrollRows(1);
    point.setY(std::clamp(point.y(), 0, viewport()->height() - 1));
    m_cursor = placeAt(point);
    viewport()->update();
}

void ReportLinesView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_lines)
        return;
    const TextPlace place = placeAt(event->position().toPoint());
    const QString text = m_lines->line(place.line);
    qsizetype from = place.column, to = place.column;
    while (from > 0 && isWordChar(text.at(from - 1)))
        --from;
    while (to < text.size() && isWordChar(text.at(to)))
        ++to;
    select({place.line, from}, {place.line, to});
}

void ReportLinesView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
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
