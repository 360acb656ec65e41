#include "reportprinter.h"

#include "viewererror.h"

#include "reportlinelayout.h"
#include "reportlines.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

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

void PrintReport(const ReportLines &lines, const QString &title, QPrinter &printer)
{
    printer.setDocName(title);
    printer.setFullPage(false);   // the printable area, no margins of our own on top
    const QString failed = QStringLiteral("Printing \"%1\" failed").arg(title);
    QPainter painter;
    if (!painter.begin(&printer))
        throw ViewerError(failed);
    const QSizeF page = printer.pageLayout().paintRectPixels(printer.resolution()).size();
    const QFont font = QGuiApplication::font();   // a text document's default
    qreal y = 0;
    bool ok = true;
    lines.visit(0, lines.count(), [&](const QString &text) {
        if (!ok)
            return;
        QTextLayout layout(text, font, &printer);
        ReportLineLayout::wrap(layout, page.width());
        for (int r = 0; r < layout.lineCount() && ok; ++r) {
            const QTextLine row = layout.lineAt(r);
            // A row goes to the next page when its glyphs would not fit; its leading may.
            if (y > 0 && y + row.height() > page.height()) {
                ok = printer.newPage();
                y = 0;
            }
            row.draw(&painter, QPointF(0, y - row.y()));
            y += ReportLineLayout::rowHeight(row);
        }
    });
    painter.end();
    if (!ok || printer.printerState() == QPrinter::Error)
        throw ViewerError(failed);
}
