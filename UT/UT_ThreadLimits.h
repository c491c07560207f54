/// How many threads the library works with, the process-wide task-scheduler set-up, and the
/// stack size of new threads.
///
/// The worker count is the number of processors the process may use, limited by
/// QUILLON_MAXTHREADS: a value above 0 is an upper limit, 0 or less means that many fewer than
/// the processors; it is never below 1. On 16 processors:
///
///     QUILLON_MAXTHREADS   unset  4   64   -2   -20
///     UTmaxWorkerThreads   16     4   16   14   1
///
/// Parallel work uses the task scheduler's automatic set-up until UTsetMaxThreads,
/// UTsetThreadStackSize or UTresetMaxThreads set the scheduler up for the whole process with
/// UTmaxWorkerThreads threads and the stack-size setting; from then on the process waits for
/// the scheduler's workers at exit. Reconfigure only while no parallel work runs: a restart
/// waits for the scheduler's workers.
///
///     UTsetMaxThreads(-1);        // all processors but one; QUILLON_MAXTHREADS becomes "P-1"
///     UTsetThreadStackSize(0);    // the 8 MiB default stack for new threads
#pragma once

#include "UT_Exit.h"

#include <cstdint>

/// The stack size of new threads while the stack-size setting is below 1: 8 MiB.
inline constexpr int32_t theUTdefaultStackSize = 0x800000;

/// The number of worker threads the library uses, worked out on the first call and cached
/// until the limit is changed.
int32_t UTmaxWorkerThreads();

/// Sets the thread limit and sets the process-wide scheduler up with it. A count below 0 means
/// that many fewer than the processors (at least 1), 0 the default that QUILLON_MAXTHREADS
/// gives. A new count is written into QUILLON_MAXTHREADS, in the process environment and in the
/// environment control; the count already in force changes nothing once the scheduler is set up.
void UTsetMaxThreads(int32_t count);

/// Sets the stack size, in bytes, of new threads and of the scheduler's workers (below 1: the
/// 8 MiB default) and restarts the scheduler with it. Negative and unchanged values are ignored.
void UTsetThreadStackSize(int32_t bytes);

/// The stack-size setting in bytes (0 until set).
int32_t UTgetThreadStackSize();

/// The stack size new threads get: the setting, or 8 MiB when it is below 1.
int32_t UTdefaultThreadStackSize();

/// Works the worker count out again (picking up a changed QUILLON_MAXTHREADS) and restarts the
/// process-wide scheduler with it.
void UTresetMaxThreads();

/// Whether the process-wide scheduler set-up is in force.
bool UTschedulerActive();

/// The exit-time termination of the scheduler: once, and only while the set-up is in force, it
/// ends the set-up and waits for the scheduler's workers, without throwing. Registered as an
/// exit callback (UT_Exit.h) by the first set-up; its data pointer is not used.
UT_ExitCallbackFunction UTgetSchedulerTerminator();

/// Counts a thread body's own task scheduler in (+1) or out (-1).
void UTcountThreadScheduler(int64_t change);

/// The number of thread bodies that run on a task scheduler of their own.
int64_t UTliveThreadSchedulers();

/// For the library's own tests: work with that many processors in place of the machine's
/// (0 returns to the machine's count). Clears the cached worker count.
namespace UT_ThreadLimitsTesting
{
void setProcessorCount(int32_t count);
}
