#include "viewer/windowjob.h"

#include "common/programerror.h"

#include <QProgressBar>
#include <QProgressDialog>

#include <climits>

namespace {

int barValue(qsizetype amount)
{
    return int(std::min<qsizetype>(amount, INT_MAX));
}

}   // namespace

QString WindowJob::cancelText()
{
    return QStringLiteral("Zrušiť");
}

WindowJob::WindowJob(QWidget *window, const QString &label, qsizetype total) : QObject(window), m_busy(std::in_place)
{
    // Modal, so that the window can neither take another command nor close under the job;
    // it shows by itself once the job has run for DialogAfterMs. Its bar is moved directly:
    // the dialog's setValue would turn the event loop inside a slice.
    m_dialog = new QProgressDialog(label, cancelText(), 0, 0, window);
    m_bar = new QProgressBar(m_dialog);
    m_bar->setRange(0, barValue(total));
    m_bar->setValue(0);   // at its start, else the dialog keeps its own show time
    m_dialog->setBar(m_bar);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(DialogAfterMs);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    connect(m_dialog, &QProgressDialog::canceled, this, &WindowJob::cancel);
    m_next.setSingleShot(true);
    m_next.setInterval(0);
    connect(&m_next, &QTimer::timeout, this, &WindowJob::turn);
}

WindowJob::~WindowJob()
{
    delete m_dialog;
}

void WindowJob::start()
{
    turn();
}

void WindowJob::cancel()
{
    if (m_ended)
        return;
    drop();
    finish(Outcome::Cancelled);
}

void WindowJob::turn()
{
    if (m_ended)
        return;
    try {
        if (step()) {
            finish(Outcome::Done);
            return;
        }
    } catch (const ProgramError &error) {
        finish(Outcome::Failed, error.message());
        return;
    }
    if (m_dialog)
        m_bar->setValue(barValue(progress()));
    m_next.start();
}

void WindowJob::finish(Outcome outcome, const QString &error)
{
    m_ended = true;
    m_next.stop();
    if (m_dialog)
        m_dialog->hide();
    m_busy.reset();
    emit ended(outcome, error);
}
