#pragma once

#include <QString>

#include <memory>

class QPrinter;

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

// Prints text page after page over the whole printable area of each page, without a
// dialog; the job bears title. Throws ViewerError when the job fails.
void PrintReport(const QString &text, const QString &title, QPrinter &printer);

QString noDefaultPrinterMessage();
