#pragma once

#include <QDeadlineTimer>
#include <QObject>

// A bounded wait on the calling thread that keeps its windows alive: the event loop runs
// (paints, the window manager's pings, timers, sockets) until finish() is called or the
// deadline passes. Keyboard and mouse input is either held until the wait is over or let
// through, as the caller says.
//
// The service checks and the alert e-mail wait here; the echo never does (EchoBatch).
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
