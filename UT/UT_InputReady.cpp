#include "UT_InputReady.h"

#include "UT_Clock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/// Cleared once the readiness tests, and the waits, have made standard input unbuffered.
std::atomic<bool> theTestsUnbuffer{true};
std::atomic<bool> theWaitsUnbuffer{true};

enum class ut_InputKind
{
    terminal, ///< the console: typed input
    pipe,     ///< a pipe or a socket
    device,   ///< any other character device
    always,   ///< a file, folder or block device, or nothing that can be asked
};

ut_InputKind utInputKind(int fd)
{
    struct stat status;
    if (fstat(fd, &status) != 0)
        return ut_InputKind::always;
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))
        return ut_InputKind::pipe;
    if (S_ISCHR(status.st_mode))
        return isatty(fd) ? ut_InputKind::terminal : ut_InputKind::device;
    return ut_InputKind::always;
}

/// Makes standard input unbuffered the first time the flag meets a pipe.
void utUnbufferOnce(std::atomic<bool>& flag)
{
    if (flag.exchange(false, std::memory_order_relaxed))
        std::setbuf(stdin, nullptr);
}

/// poll's answer for fd after up to milliseconds: the returned events, 0 for none, -1 when the
/// call failed.
int utPoll(int fd, int milliseconds)
{
    pollfd entry{fd, POLLIN, 0};
    const int n = poll(&entry, 1, milliseconds);
    if (n < 0)
        return -1;
    return n == 0 ? 0 : entry.revents;
}

int64_t utMilliseconds(const UT_TimeVal& t)
{
    return t.seconds * 1000 + t.microseconds / 1000;
}
} // namespace

bool UTisInputReady(int fd)
{
    switch (utInputKind(fd))
    {
    case ut_InputKind::terminal:
    {
        const int events = utPoll(fd, 0);
        return events > 0 && (events & POLLIN);
    }
    case ut_InputKind::pipe:
    {
        utUnbufferOnce(theTestsUnbuffer);
        // A writer that has gone counts: the next read returns the end at once.
        const int events = utPoll(fd, 0);
        return events > 0 && (events & (POLLIN | POLLHUP));
    }
    case ut_InputKind::device:
    {
        const int events = utPoll(fd, 0);
        return events > 0 && (events & (POLLIN | POLLHUP));
    }
    case ut_InputKind::always:
        break;
    }
    return true;
}

bool UTisInputReady()
{
    return UTisInputReady(fileno(stdin));
}

bool UThasStandardInput()
{
    const int fd = fileno(stdin);
    return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

void UTwaitForInput(int timeout, int fd)
{
    if (timeout <= 0)
        return;
    int64_t remaining = static_cast<int64_t>(timeout) * 10;
    UT_TimeVal then;
    UTcurrentTimeval(&then);
    const ut_InputKind kind = utInputKind(fd);
    while (remaining > 0)
    {
        const int events = utPoll(fd, static_cast<int>(std::min<int64_t>(remaining, INT_MAX)));
        // poll answers only when input is ready or the descriptor fails (a hung-up terminal
        // included), and either ends the wait; a signal only interrupts it.
        if (events == 0 || (events < 0 && errno != EINTR))
            return;
        if (events > 0)
        {
            if (kind == ut_InputKind::pipe)
                utUnbufferOnce(theWaitsUnbuffer);
            return;
        }
        UT_TimeVal now;
        UTcurrentTimeval(&now);
        const int64_t elapsed = utMilliseconds(now) - utMilliseconds(then);
        if (elapsed > 0)
        {
            remaining -= elapsed;
            then = now;
        }
    }
}

void UTwaitForInput(int timeout)
{
    UTwaitForInput(timeout, fileno(stdin));
}
