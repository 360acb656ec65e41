#pragma once

#include "common/widgets/busycursor.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

class QProgressBar;
class QProgressDialog;
class QWidget;

// Long work of a window done on the event loop a slice at a time, so that the windows keep
// painting. The hourglass shows for the whole job. A job that lasts longer than a moment
// shows a modal progress dialog over the window, so that the window takes no other command
// meanwhile; its "Zrušiť" drops the job.
class WindowJob : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Done,
        Cancelled,
        Failed
    };

    // How long a turn of the event loop works at most.
    static constexpr std::chrono::milliseconds Slice{30};
    // How long a job runs before its dialog shows.
    static constexpr int DialogAfterMs = 2000;

    ~WindowJob() override;

    // Does the first slice at once: a short job ends within it.
    void start();
    // Drops the job; it ends Cancelled.
    void cancel();

    static QString cancelText();

signals:
    // Once, when the job has ended, the hourglass gone; error tells why it failed. The job
    // may be deleted only later (deleteLater): the dialog may be what ended it.
    void ended(WindowJob::Outcome outcome, const QString &error);

protected:
    // Over window (its parent too); label is the dialog's text, of which total the amount of
    // work to be done.
    WindowJob(QWidget *window, const QString &label, qsizetype total);

    // Works on for up to Slice; true when the job is done. Throws ProgramError when it fails.
    virtual bool step() = 0;
    // How much of the total is done.
    virtual qsizetype progress() const = 0;
    // Drops what the job has begun.
    virtual void drop() = 0;

private:
    void turn();
    void finish(Outcome outcome, const QString &error = {});

    std::optional<BusyCursor> m_busy;
    QPointer<QProgressDialog> m_dialog;
    QProgressBar *m_bar = nullptr;   // the dialog's
    QTimer m_next;
    bool m_ended = false;
};
