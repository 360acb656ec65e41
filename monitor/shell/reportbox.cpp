#include "reportbox.h"

#include <QScrollBar>
#include <QTextCursor>

ReportBox::ReportBox(QWidget *parent)
    : QTextEdit(parent)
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
