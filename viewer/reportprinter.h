#pragma once

#include <QString>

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
// bears title. Throws ViewerError when the job fails.
void PrintReport(const ReportLines &lines, const QString &title, QPrinter &printer);

QString noDefaultPrinterMessage();
