#pragma once

#include <QDeadlineTimer>
#include <QObject>

// A bounded wait on the calling thread that keeps its windows alive: the event loop runs
// (paints, the window manager's pings, timers, sockets) until finish() is called or the
// deadline passes. Keyboard and mouse input is either held until the wait is over or let
// through, as the caller says.
//
// Every network wait of the monitor goes through here: the echo, the service checks and
// the alert e-mail.
class LocalWait : public QObject
{
    Q_OBJECT

public:
    enum class Input { Held, LetThrough };

    explicit LocalWait(Input input = Input::Held, QObject *parent = nullptr);
    ~LocalWait() override;

    // Runs events until finish() or the deadline; true when finish() came first. A finish()
    // before the wait makes it return at once.
    bool wait(QDeadlineTimer deadline);
    bool isFinished() const { return m_finished; }
    // The last wait() ended early because the program is quitting: the thread's event loops
    // no longer run, so waiting again would return at once too.
    bool programEnding() const { return m_programEnding; }

    // Waits until fd has something to read (or an error to report) or the deadline passes;
    // true when it became readable. Without an event loop on this thread it simply polls.
    static bool readable(int fd, QDeadlineTimer deadline, Input input = Input::Held);

private:
    static bool eventLoopsEnding();

public slots:
    void finish();

private:
    Input m_input;
    bool m_finished = false;
    bool m_programEnding = false;
    class QEventLoop *m_loop = nullptr;
};
