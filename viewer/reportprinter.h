#pragma once

#include <QPainter>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <memory>

class QPrinter;
class ReportLines;

// Where the report window prints: the system's default printer, asked for through this
// seam so that tests can print into a PDF file.
class PrinterSource
{
public:
    virtual ~PrinterSource() = default;
    // The default printer; throws ViewerError when the system has none.
    virtual std::unique_ptr<QPrinter> defaultPrinter();

    static PrinterSource &current();
    static void install(PrinterSource *source);   // nullptr restores the real one
};

// Prints the lines page after page over the whole printable area of each page, without a
// dialog, in the font of a text document; a line that does not fit the width wraps, and a
// row that does not fit the page goes to the next. Only one line is held at a time. The job
// bears title. It runs a step at a time, so that the event loop can turn between steps;
// the lines must stay as they are until the job has ended.
class ReportPrint
{
public:
    // A step ends after this many new pages or when its time is up, whichever comes first.
    static constexpr int PagesPerStep = 4;

    // Starts the job; throws ViewerError when it cannot.
    ReportPrint(const ReportLines &lines, const QString &title, QPrinter &printer);
    ~ReportPrint();
    ReportPrint(const ReportPrint &) = delete;
    ReportPrint &operator=(const ReportPrint &) = delete;

    // Prints on for up to slice; true when the whole job has ended and gone to the printer.
    // Throws ViewerError when the job fails.
    bool step(std::chrono::milliseconds slice);
    // Drops the job. A printer that cannot drop a job it has begun (Qt's PDF and CUPS
    // printers cannot) gets the pages printed so far.
    void abort();
    bool ended() const { return !m_painter.isActive(); }
    qsizetype linesPrinted() const { return m_next; }

private:
    // False when the printer refused a new page.
    bool printLine(const QString &text);
    void end();   // throws ViewerError when the job failed

    const ReportLines &m_lines;
    QPrinter &m_printer;
    QString m_failed;
    QPainter m_painter;
    QSizeF m_page;
    QFont m_font;
    qreal m_y = 0;
    qsizetype m_next = 0;
    int m_newPages = 0;
    bool m_ok = true;
};

// The whole job in one go.
void printReport(const ReportLines &lines, const QString &title, QPrinter &printer);

QString noDefaultPrinterMessage();
