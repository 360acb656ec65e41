#pragma once

#include "viewer/reportlines.h"

#include <QAbstractScrollArea>
#include <QTextLayout>

#include <map>
#include <memory>

// A read-only view of ReportLines that lays out only the lines on screen, so that a report
// of any size shows at once and scrolls without delay. Long lines wrap at the view's width
// at word boundaries, or anywhere in a word longer than the width, as in a text edit; a line
// longer than PieceChars is laid out in pieces of that many characters, each starting a
// row, so that no line costs more than a piece at a time. The scroll bar counts lines; the
// lines can be selected with the mouse (or all at once) and copied. The font and the margin
// are those of a text edit.
class ReportLinesView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int Margin = 4;   // a text document's own margin
    static constexpr qsizetype PieceChars = 8192;

    explicit ReportLinesView(QWidget *parent = nullptr);

    // Shows lines, which stay owned by the caller; call linesChanged() when more arrive.
    void setLines(const ReportLines *lines);
    void linesChanged();
    const ReportLines *lines() const { return m_lines; }

    // The line at the top of the view, and which of its wrapped rows is the first shown.
    qsizetype topLine() const { return m_top.line; }
    int topRow() const;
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
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // One row on screen: a line, a piece of it, a row of that piece.
    struct Spot
    {
        qsizetype line = 0;
        qsizetype piece = 0;
        int row = 0;

        friend auto operator<=>(const Spot &, const Spot &) = default;
    };

    qsizetype pieceCount(qsizetype line) const;
    // Laid out at the present width; kept while the lines stay on or near the screen.
    const QTextLayout &layout(qsizetype line, qsizetype piece) const;
    void forgetLayouts();
    bool nextRow(Spot &spot) const;
    bool previousRow(Spot &spot) const;
    bool nextPiece(Spot &spot) const;
    int textWidth() const;
    int visibleHeight() const;
    int pageRows() const;   // a page less one row, as PageDown scrolls
    // The furthest the view scrolls: the last rows fill the screen from there.
    Spot lastTop() const;
    void updateScrollBar();
    void setTop(Spot top);

    const ReportLines *m_lines = nullptr;
    mutable std::map<std::pair<qsizetype, qsizetype>, std::unique_ptr<QTextLayout>> m_layouts;
    mutable qsizetype m_layoutChars = 0;
    Spot m_top;
    Spot m_last;
    bool m_ownScroll = false;   // the scroll bar is being moved to match the view
    int m_wheel = 0;   // wheel turn not yet scrolled
    TextPlace m_anchor;
    TextPlace m_cursor;
};
