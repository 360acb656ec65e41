/*
 * Ties a ReportPrint to the window's job scheme: each step prints one slice, and progress counts
 * lines, so WindowJob gets the line count as total.
 */
#include "viewer/reportprintjob.h"

#include "viewer/reportlines.h"

QString ReportPrintJob::progressLabel()
{
    return QStringLiteral("Tlačí sa report ...");
}

ReportPrintJob::ReportPrintJob(const ReportLines &lines, const QString &title, std::unique_ptr<QPrinter> printer,
                               QWidget *window)
    : WindowJob(window, progressLabel(), lines.count())
    , m_printer(std::move(printer))
    , m_print(lines, title, *m_printer)
{}

bool ReportPrintJob::step()
{
    return m_print.step(Slice);
}
