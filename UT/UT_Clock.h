/// The library's clock: one monotonic high-resolution time base, read as {seconds, microseconds}
/// or as double seconds, a millisecond tick counted from process start, the process start time,
/// per-thread processor times and the sleep call.
///
/// Every reading and the recorded process start time share one base (the system's monotonic
/// clock), so differences of readings are durations:
///
///     UT_TimeVal then;
///     UTcurrentTimeval(&then);
///     ...
///     UT_TimeVal now;
///     UTcurrentTimeval(&now);
///     double seconds = UTtimevalDifference(now, then);
///
/// Start-up records the tick and then the start time, in that order (`UTinitClockBase`, then
/// `UTrecordProcessStartTime`); readings taken before start-up are valid and share the base.
#pragma once

#include <cstdint>

/// A clock reading or a duration: whole seconds and microseconds (0 to 999999).
struct UT_TimeVal
{
    int64_t seconds = 0;
    int64_t microseconds = 0;
};

/// Reads the clock into out: 0, or -1 (writing nothing) when out is null.
int UTcurrentTimeval(UT_TimeVal *out);

/// Reads the clock in seconds, truncated to whole microseconds.
double UTcurrentTimeSeconds();

/// A time value in seconds.
inline double UTtimevalToSeconds(const UT_TimeVal &t)
{
    return static_cast<double>(t.microseconds) * 1e-6 + static_cast<double>(t.seconds);
}

/// a - b in seconds.
inline double UTtimevalDifference(const UT_TimeVal &a, const UT_TimeVal &b)
{
    return static_cast<double>(a.microseconds - b.microseconds) * 1e-6 + static_cast<double>(a.seconds - b.seconds);
}

/// The millisecond tick of the clock's base (time since boot), wrapping modulo 2^32.
uint32_t UTgetTickCount();

/// Milliseconds since start-up recorded the tick, wrapping modulo 2^32.
uint32_t UTmillisecondsSinceStart();

/// The process start time on the clock's base, in seconds (0 until recorded).
double UTgetProcessStartTime();

/// The calendar time of process start, in seconds since 1970 (0 until recorded). The universal log
/// stamps entries with this plus (`UTcurrentTimeSeconds` - `UTgetProcessStartTime`).
int64_t UTgetProcessStartWallTime();

/// Processor time of the calling thread in user and in kernel mode: seconds, and the milliseconds
/// of the remaining fraction in 100-nanosecond units (milliseconds * 10000). Either may be null.
void UTgetThreadTimes(UT_TimeVal *user, UT_TimeVal *kernel);

/// Sleeps for the given milliseconds (resuming after signals); 0 or less gives up the processor once.
void UTsleep(int milliseconds);

/// Start-up step: records the start tick. Runs before `UTrecordProcessStartTime`.
void UTinitClockBase();

/// Start-up step: records the process start time and its calendar time. Runs after `UTinitClockBase`.
void UTrecordProcessStartTime();
