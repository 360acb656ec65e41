#include "reportprinter.h"

#include "viewererror.h"

#include <QAbstractTextDocumentLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

namespace {

PrinterSource *installed = nullptr;

} // namespace

QString noDefaultPrinterMessage() { return QStringLiteral("There is no default printer currently selected"); }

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

void PrinterSource::install(PrinterSource *source) { installed = source; }

void PrintReport(const QString &text, const QString &title, QPrinter &printer)
{
    printer.setDocName(title);
    printer.setFullPage(false);   // the printable area, no margins of our own on top

    QTextDocument document;
    document.documentLayout()->setPaintDevice(&printer);
    document.setDocumentMargin(0);
    document.setPlainText(text);
    // A page size of the printable area in printer pixels makes the document paginate there
    // itself, instead of adding the default margin around the text.
    document.setPageSize(printer.pageLayout().paintRectPixels(printer.resolution()).size());
    document.print(&printer);
    if (printer.printerState() == QPrinter::Error)
        throw ViewerError(QStringLiteral("Printing \"%1\" failed").arg(title));
}
