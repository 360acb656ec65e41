#pragma once

#include <deque>
#include <functional>

// At most a given number of service checks under way at once; the others wait their turn in
// the order they came. Each check started must be followed by exactly one ended().
class CheckSlots
{
public:
    explicit CheckSlots(int limit) : m_limit(limit) {}

    // Starts the check now when a slot is free, else when one frees.
    void run(std::function<void()> start)
    {
        m_waiting.push_back(std::move(start));
        startWaiting();
    }
    void ended()
    {
        --m_running;
        startWaiting();
    }
    // Every check is forgotten, under way or waiting.
    void clear()
    {
        m_waiting.clear();
        m_running = 0;
    }

private:
    void startWaiting()
    {
        while (m_running < m_limit && !m_waiting.empty()) {
            ++m_running;
            const std::function<void()> start = std::move(m_waiting.front());
            m_waiting.pop_front();
            start();
        }
    }

    const int m_limit;
    int m_running = 0;
    std::deque<std::function<void()>> m_waiting;
};
