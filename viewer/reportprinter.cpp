/*
 * Prints a report in short steps so that the caller can do other work in between. ReportPrint
 * starts the print job in its constructor, each step lays out and draws the next lines from m_next
 * at height m_y, and the last one ends the job; printReport runs the steps in one go. Once the job
 * is given up or over, further steps do nothing. The lines and the printer are held by reference
 * and must outlive the job.
 */
#include "viewer/reportprinter.h"

#include "viewer/viewererror.h"

#include "viewer/reportlinelayout.h"
#include "viewer/reportlines.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

PrinterSource *installed = nullptr;

}   // namespace

QString noDefaultPrinterMessage()
{
    return QStringLiteral("Nie je zvolená žiadna predvolená tlačiareň.");
}

std::unique_ptr<QPrinter> PrinterSource::defaultPrinter()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        throw ViewerError(noDefaultPrinterMessage());
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

PrinterSource &PrinterSource::current()
{
    static PrinterSource real;
    return installed ? *installed : real;
}

// The source stays the caller's and must live until another is installed; null brings back the
// real one.
void PrinterSource::install(PrinterSource *source)
{
    installed = source;
}

namespace {

// Lines laid out between two looks at the clock.
constexpr qsizetype LinesPerLook = 64;

}   // namespace

ReportPrint::ReportPrint(const ReportLines &lines, const QString &title, QPrinter &printer)
    : m_lines(lines)
    , m_printer(printer)
    , m_failed(QStringLiteral("Tlač reportu \"%1\" sa nepodarila.").arg(title))
    , m_font(QGuiApplication::font())   // a text document's default
{
    // The name is set before the painter begins, because beginning starts the job.
    printer.setDocName(title);
    printer.setFullPage(false);   // the printable area, no margins of our own on top
    if (!m_painter.begin(&printer))
        throw ViewerError(m_failed);
    // In device pixels at the printer's resolution, the same units in which the rows are measured
    // and drawn.
    m_page = printer.pageLayout().paintRectPixels(printer.resolution()).size();
}

ReportPrint::~ReportPrint()
{
    if (m_painter.isActive())
        m_painter.end();
}

bool ReportPrint::step(std::chrono::milliseconds slice)
{
    if (ended())
        return true;
    QElapsedTimer clock;
    clock.start();
    m_newPages = 0;
    const qsizetype count = m_lines.count();
    // The clock is looked at only between batches, so a slice can run over by up to 64 lines.
    while (m_ok && m_next < count && m_newPages < PagesPerStep && !clock.hasExpired(slice.count())) {
        const qsizetype last = std::min(count, m_next + LinesPerLook);
        m_lines.visit(m_next, last, [&](const QString &text) {
            // visit cannot be stopped midway, so lines after the page limit or a failure are
            // passed over. m_next does not move for them: if the limit is reached at the tenth
            // line, the next step starts at the eleventh.
            if (m_ok && m_newPages < PagesPerStep) {
                m_ok = printLine(text);
                ++m_next;
            }
        });
    }
    if (m_ok && m_next < count)
        return false;
    end();
    return true;
}

bool ReportPrint::printLine(const QString &text)
{
    QTextLayout layout(text, m_font, &m_printer);
    ReportLineLayout::wrap(layout, m_page.width());
    // m_y runs on from line to line. A row at the top of a page is drawn there even if it is
    // taller than the page, since a new page would give it no more room.
    for (int r = 0; r < layout.lineCount(); ++r) {
        const QTextLine row = layout.lineAt(r);
        // A row goes to the next page when its glyphs would not fit; its leading may.
        if (m_y > 0 && m_y + row.height() > m_page.height()) {
            if (!m_printer.newPage())
                return false;
            ++m_newPages;
            m_y = 0;
        }
        // row.y() is counted from the start of the line, so it is taken off to put the row at m_y
        // on this page.
        row.draw(&m_painter, QPointF(0, m_y - row.y()));
        m_y += ReportLineLayout::rowHeight(row);
    }
    return true;
}

void ReportPrint::end()
{
    // Ending the painter hands over the last page, so the printer's state is read only afterwards.
    m_painter.end();
    if (!m_ok || m_printer.printerState() == QPrinter::Error)
        throw ViewerError(m_failed);
}

void ReportPrint::abort()
{
    if (ended())
        return;
    // Aborted before the painter ends, since ending it first would complete the job.
    m_printer.abort();
    m_painter.end();
}

void printReport(const ReportLines &lines, const QString &title, QPrinter &printer)
{
    ReportPrint job(lines, title, printer);
    // With the longest possible slice the time does not run out, so only the page limit divides
    // the work.
    while (!job.step(std::chrono::milliseconds::max()))
        ;
}
