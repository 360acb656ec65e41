#pragma once

#include <QTextEdit>

// The report box of the page "Nastavenia": what the monitor reports, line by line, read-only.
// It is made with the window and kept up to date whether or not the page is made yet.
class ReportBox : public QTextEdit
{
    Q_OBJECT

public:
    explicit ReportBox(QWidget *parent = nullptr);

    // One line at the end, as plain text whatever it looks like; the box follows the end
    // unless it was scrolled away from it.
    void appendLine(const QString &line);

protected:
    void resizeEvent(QResizeEvent *event) override;
};
