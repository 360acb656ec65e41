#pragma once

#include <QTextLayout>

#include <cmath>

// One report line laid out as a text document lays out a paragraph of plain text: wrapped
// at word boundaries, or anywhere in a word wider than the width, rows spaced alike. The
// screen and the printer share it.
namespace ReportLineLayout {

inline qreal rowHeight(const QTextLine &row)
{
    return std::ceil(row.ascent() + row.descent() + row.leading());
}

inline void wrap(QTextLayout &layout, qreal width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(width);
        row.setPosition(QPointF(0, y));
        y += rowHeight(row);
    }
    layout.endLayout();
}

inline qreal height(const QTextLayout &layout)
{
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    return last.y() + rowHeight(last);
}

}   // namespace ReportLineLayout
