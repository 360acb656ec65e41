#include "monitor/shell/reportbox.h"

#include <QScrollBar>
#include <QTextCursor>

ReportBox::ReportBox(QWidget *parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void ReportBox::appendLine(const QString &line)
{
    QScrollBar *bar = verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    if (!document()->isEmpty())
        end.insertBlock();
    end.insertText(line);
    if (following)
        bar->setValue(bar->maximum());
}

// Shown for the first time, the box lays its lines out again at its own width: it stays at the
// end when it was there.
void ReportBox::resizeEvent(QResizeEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    QTextEdit::resizeEvent(event);
    if (following)
        bar->setValue(bar->maximum());
}
