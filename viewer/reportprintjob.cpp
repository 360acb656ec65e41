#include "reportprintjob.h"

#include "reportlines.h"
#include "viewererror.h"

#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>

QString ReportPrintJob::progressLabel() { return QStringLiteral("Tlačí sa report ..."); }
QString ReportPrintJob::cancelText() { return QStringLiteral("Zrušiť"); }

ReportPrintJob::ReportPrintJob(const ReportLines &lines, const QString &title, std::unique_ptr<QPrinter> printer,
                               QWidget *window)
    : QObject(window),
      m_busy(std::in_place),
      m_printer(std::move(printer)),
      m_print(lines, title, *m_printer)
{
    // Modal, so that the window can neither print again nor close under the job; it shows
    // by itself once the job has run for DialogAfterMs. Its bar is moved directly: the
    // dialog's setValue would turn the event loop inside a step.
    m_dialog = new QProgressDialog(progressLabel(), cancelText(), 0, 0, window);
    m_bar = new QProgressBar(m_dialog);
    m_bar->setRange(0, int(std::min<qsizetype>(lines.count(), INT_MAX)));
    m_bar->setValue(0);   // at its start, else the dialog keeps its own show time
    m_dialog->setBar(m_bar);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(DialogAfterMs);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    connect(m_dialog, &QProgressDialog::canceled, this, &ReportPrintJob::cancel);
    m_next.setSingleShot(true);
    m_next.setInterval(0);
    connect(&m_next, &QTimer::timeout, this, &ReportPrintJob::step);
}

ReportPrintJob::~ReportPrintJob()
{
    delete m_dialog;
}

void ReportPrintJob::start() { step(); }

void ReportPrintJob::cancel()
{
    if (m_ended)
        return;
    m_print.abort();
    finish(Outcome::Cancelled);
}

void ReportPrintJob::step()
{
    if (m_ended)
        return;
    try {
        if (m_print.step(Slice)) {
            finish(Outcome::Printed);
            return;
        }
    } catch (const ProgramError &error) {
        finish(Outcome::Failed, error.message());
        return;
    }
    if (m_dialog)
        m_bar->setValue(int(std::min<qsizetype>(m_print.linesPrinted(), INT_MAX)));
    m_next.start();
}

void ReportPrintJob::finish(Outcome outcome, const QString &error)
{
    m_ended = true;
    m_next.stop();
    if (m_dialog)
        m_dialog->hide();
    m_busy.reset();
    emit ended(outcome, error);
}
