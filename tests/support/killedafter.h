#pragma once

#include <functional>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// Ends the calling process with SIGKILL: what it holds open is never closed.
[[noreturn]] inline void killThisProcess()
{
    ::kill(::getpid(), SIGKILL);
    ::_exit(3);
}

// Runs work in a child process, which must end by calling killThisProcess() while what it made
// is still alive, as a program killed outright would leave it. True when the child died of
// SIGKILL; false when work returned or threw (its destructors ran: no kill to speak of).
inline bool killedAfter(const std::function<void()> &work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        try {
            work();
        } catch (...) {}
        ::_exit(2);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
