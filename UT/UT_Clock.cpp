#include "UT_Clock.h"

#include <sched.h>
#include <sys/resource.h>
#include <cerrno>
#include <ctime>

namespace
{
/// Set once by the start-up steps, read-only afterwards.
uint32_t theStartTick = 0;
double theProcessStartTime = 0;
int64_t theProcessStartWallTime = 0;

/// The high-resolution counter: the monotonic clock, which counts nanoseconds since boot and
/// always exists, so no coarser fallback is needed.
timespec utMonotonicNow()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
}

/// A duration of rusage in seconds and 100-nanosecond units of its whole milliseconds.
UT_TimeVal utThreadTime(const timeval &t)
{
    return {static_cast<int64_t>(t.tv_sec), static_cast<int64_t>(t.tv_usec / 1000) * 10000};
}
} // namespace

// At 10^9 counts per second, seconds = count / f and microseconds = remainder * 10^6 / f (in
// integers) are the clock's seconds and its nanoseconds / 1000.
int UTcurrentTimeval(UT_TimeVal *out)
{
    if (!out)
        return -1;
    const timespec ts = utMonotonicNow();
    out->seconds = static_cast<int64_t>(ts.tv_sec);
    out->microseconds = static_cast<int64_t>(ts.tv_nsec / 1000);
    return 0;
}

double UTcurrentTimeSeconds()
{
    const timespec ts = utMonotonicNow();
    return static_cast<double>(ts.tv_nsec / 1000) * 1e-6 + static_cast<double>(ts.tv_sec);
}

uint32_t UTgetTickCount()
{
    const timespec ts = utMonotonicNow();
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
    return static_cast<uint32_t>(ms);
}

uint32_t UTmillisecondsSinceStart()
{
    return UTgetTickCount() - theStartTick;
}

double UTgetProcessStartTime()
{
    return theProcessStartTime;
}

int64_t UTgetProcessStartWallTime()
{
    return theProcessStartWallTime;
}

void UTgetThreadTimes(UT_TimeVal *user, UT_TimeVal *kernel)
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    if (user)
        *user = utThreadTime(usage.ru_utime);
    if (kernel)
        *kernel = utThreadTime(usage.ru_stime);
}

void UTsleep(int milliseconds)
{
    if (milliseconds <= 0)
    {
        sched_yield();
        return;
    }
    // An absolute deadline, so that a signal does not stretch or shorten the sleep.
    timespec deadline = utMonotonicNow();
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
    if (deadline.tv_nsec >= 1000000000)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
    {
    }
}

void UTinitClockBase()
{
    theStartTick = UTgetTickCount();
}

void UTrecordProcessStartTime()
{
    theProcessStartTime = UTcurrentTimeSeconds();
    theProcessStartWallTime = static_cast<int64_t>(time(nullptr));
}
