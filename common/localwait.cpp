#include "localwait.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <limits>

LocalWait::LocalWait(Input input, QObject *parent)
    : QObject(parent), m_input(input)
{
}

LocalWait::~LocalWait()
{
    if (m_loop)
        m_loop->quit();
}

void LocalWait::finish()
{
    m_finished = true;
    if (m_loop)
        m_loop->quit();
}

bool LocalWait::wait(QDeadlineTimer deadline)
{
    if (m_finished)
        return true;
    if (deadline.hasExpired())
        return false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (!deadline.isForever())
        timer.start(int(std::min<qint64>(deadline.remainingTime(), std::numeric_limits<int>::max())));
    m_loop = &loop;
    // -1: the program quits and this loop did not even run. A loop that ended before its time
    // without finish() was either quit by the program or woken a hair early by its timer.
    const int code = loop.exec(m_input == Input::Held ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    m_loop = nullptr;
    m_programEnding = code == -1 || (!m_finished && !deadline.hasExpired() && eventLoopsEnding());
    return m_finished;
}

bool LocalWait::eventLoopsEnding()
{
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(0); });
    return probe.exec(QEventLoop::ExcludeUserInputEvents) != 0;
}
