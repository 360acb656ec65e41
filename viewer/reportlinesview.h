#pragma once

#include "reportlines.h"

#include <QAbstractScrollArea>

#include <map>
#include <memory>

#include <QTextLayout>

// A read-only view of ReportLines that lays out only the lines on screen, so that a report
// of any size shows at once and scrolls without delay. Long lines wrap at the view's width
// at word boundaries, or anywhere in a word longer than the width, as in a text edit. The
// scroll bar counts lines; the lines can be selected with the mouse (or all at once) and
// copied. The font and the margin are those of a text edit.
class ReportLinesView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int Margin = 4;   // a text document's own margin

    explicit ReportLinesView(QWidget *parent = nullptr);

    // Shows lines, which stay owned by the caller; call linesChanged() when more arrive.
    void setLines(const ReportLines *lines);
    void linesChanged();
    const ReportLines *lines() const { return m_lines; }

    // The line at the top of the view, and which of its wrapped rows is the first shown.
    qsizetype topLine() const { return m_top; }
    int topRow() const { return m_topRow; }
    // Scrolls by rows as they wrap now (negative: up).
    void scrollRows(qsizetype rows);
    void scrollToLine(qsizetype line);
    // How many rows the line wraps into at the present width.
    int rowCount(qsizetype line) const;
    // The place at a point of the viewport.
    TextPlace placeAt(QPoint point) const;

    bool hasSelection() const { return m_anchor != m_cursor; }
    QString selectedText() const;
    void select(TextPlace from, TextPlace to);
    void selectAll();
    void copy() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Place
    {
        qsizetype line = 0;
        int row = 0;
    };

    // Laid out at the present width; kept while the lines stay on or near the screen.
    const QTextLayout &layout(qsizetype line) const;
    int textWidth() const;
    int visibleHeight() const;
    int pageRows() const;   // a page less one row, as PageDown scrolls
    // The furthest the view scrolls: the last lines fill the screen from there.
    Place lastTop() const;
    void updateScrollBar();
    void setTop(qsizetype line, int row);

    const ReportLines *m_lines = nullptr;
    mutable std::map<qsizetype, std::unique_ptr<QTextLayout>> m_layouts;
    qsizetype m_top = 0;
    int m_topRow = 0;
    Place m_last;
    bool m_ownScroll = false;     // the scroll bar is being moved to match the view
    int m_wheel = 0;              // wheel turn not yet scrolled
    TextPlace m_anchor;
    TextPlace m_cursor;
};
