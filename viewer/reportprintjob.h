#pragma once

#include "viewer/reportprinter.h"
#include "viewer/windowjob.h"

#include <QPrinter>

#include <memory>

// A report printing on the event loop, a few pages at a time.
class ReportPrintJob : public WindowJob
{
    Q_OBJECT

public:
    // Begins printing lines into printer; throws ViewerError when the job cannot begin. The
    // lines must stay as they are until the job has ended.
    ReportPrintJob(const ReportLines &lines, const QString &title, std::unique_ptr<QPrinter> printer, QWidget *window);

    static QString progressLabel();

private:
    bool step() override;
    qsizetype progress() const override { return m_print.linesPrinted(); }
    void drop() override { m_print.abort(); }

    std::unique_ptr<QPrinter> m_printer;
    ReportPrint m_print;
};
