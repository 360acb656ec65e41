#pragma once

#include "busycursor.h"
#include "reportprinter.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class QProgressBar;
class QProgressDialog;
class QWidget;

// A report printing on the event loop, a step at a time, so that the windows keep painting
// while a large report prints. The hourglass shows for the whole job. A job that lasts
// longer than a moment shows a modal progress dialog over the window, whose "Zrušiť" drops it.
class ReportPrintJob : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Printed, Cancelled, Failed };

    // How long a turn of the event loop prints at most.
    static constexpr std::chrono::milliseconds Slice{30};
    // How long a job runs before its dialog shows.
    static constexpr int DialogAfterMs = 2000;

    // Begins printing lines into printer, over window (its parent too); throws ViewerError
    // when the job cannot begin. The lines must stay as they are until the job has ended.
    ReportPrintJob(const ReportLines &lines, const QString &title, std::unique_ptr<QPrinter> printer, QWidget *window);
    ~ReportPrintJob() override;

    // Prints the first step at once: a short job ends within it.
    void start();
    // Drops the job; it ends Cancelled.
    void cancel();
    bool running() const { return !m_ended; }

    static QString progressLabel();
    static QString cancelText();

signals:
    // Once, when the job has ended, the hourglass gone; error tells why it failed. The job
    // may be deleted only later (deleteLater): the dialog may be what ended it.
    void ended(ReportPrintJob::Outcome outcome, const QString &error);

private:
    void step();
    void finish(Outcome outcome, const QString &error = {});

    std::optional<BusyCursor> m_busy;
    std::unique_ptr<QPrinter> m_printer;
    ReportPrint m_print;
    QPointer<QProgressDialog> m_dialog;
    QProgressBar *m_bar = nullptr;   // the dialog's
    QTimer m_next;
    bool m_ended = false;
};
