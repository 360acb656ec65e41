#pragma once

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// Takes every file descriptor this process may still open but spare, as a process that has all
// but run out of them (the soft limit lowered first, so that it is quick); gives them back when
// it goes. A few spare keep the sanitizers working, which need a pipe now and then.
class DescriptorFill
{
public:
    explicit DescriptorFill(int spare = 0)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_limit);
        rlimit lower = m_limit;
        lower.rlim_cur = std::min<rlim_t>(m_limit.rlim_cur, 1024);
        ::setrlimit(RLIMIT_NOFILE, &lower);
        for (int descriptor; (descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_taken.push_back(descriptor);
        for (; spare > 0 && !m_taken.empty(); --spare) {
            ::close(m_taken.back());
            m_taken.pop_back();
        }
    }
    ~DescriptorFill() { release(); }
    DescriptorFill(const DescriptorFill &) = delete;
    DescriptorFill &operator=(const DescriptorFill &) = delete;

    bool full() const { return !m_taken.empty(); }
    void release()
    {
        for (const int descriptor : m_taken)
            ::close(descriptor);
        m_taken.clear();
        ::setrlimit(RLIMIT_NOFILE, &m_limit);
    }

private:
    rlimit m_limit{};
    std::vector<int> m_taken;
};
