#include "UT_ThreadLimits.h"

#include "UT_EnvControl.h"
#include "UT_ForkHandlers.h"
#include "UT_ProcessEnv.h"
#include "UT_SysInfo.h"

#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>

namespace
{
/// The worker count UTmaxWorkerThreads worked out; -1 means work it out again.
constinit std::atomic<int32_t> theWorkerCount{-1};
/// Stack size of new threads and scheduler workers; below 1 means 8 MiB.
constinit std::atomic<int32_t> theStackSize{0};
/// Processors that tests make the library work with; 0 means the machine's.
constinit std::atomic<int32_t> theProcessorCountOverride{0};
/// Thread bodies that run on a scheduler of their own.
constinit std::atomic<int64_t> theLiveThreadSchedulers{0};

/// The process-wide scheduler set-up: the thread-count and stack-size limits while it is in
/// force, and the handle through which the exit waits for the workers.
struct ut_Scheduler
{
    std::mutex lock;
    std::optional<tbb::global_control> threads;
    std::optional<tbb::global_control> stack;
    tbb::task_scheduler_handle handle;
    bool exitTerminationDone = false;
    /// Whether the fork handlers hold the lock across the fork in progress.
    bool lockedForFork = false;

    bool active() const { return threads.has_value(); }
};

/// Never destroyed: the exit-time termination runs after static destructors may have begun.
ut_Scheduler& utScheduler()
{
    UTinstallForkHandlers();
    static auto* theScheduler = new ut_Scheduler();
    return *theScheduler;
}

int32_t utProcessorCount()
{
    const int32_t injected = theProcessorCountOverride.load(std::memory_order_relaxed);
    return injected > 0 ? injected : UTgetLogicalProcessorCount();
}

void utTerminateSchedulerAtExit(void*)
{
    ut_Scheduler& scheduler = utScheduler();
    std::lock_guard<std::mutex> lock(scheduler.lock);
    if (scheduler.exitTerminationDone)
        return;
    scheduler.exitTerminationDone = true;
    if (!scheduler.active())
        return;
    scheduler.threads.reset();
    scheduler.stack.reset();
    // Waits for the workers; false (not an exception) when other threads still use them.
    tbb::finalize(scheduler.handle, std::nothrow);
}

// The steps below run under the scheduler's lock.

/// Puts the set-up in force with the current worker count and stack size.
void utInitialise(ut_Scheduler& scheduler)
{
    scheduler.threads.emplace(tbb::global_control::max_allowed_parallelism, UTmaxWorkerThreads());
    scheduler.stack.emplace(tbb::global_control::thread_stack_size, UTdefaultThreadStackSize());
    if (!scheduler.handle)
        scheduler.handle = tbb::task_scheduler_handle{tbb::attach{}};
}

/// Ends a set-up in force (without waiting for the workers); before a first set-up, arranges
/// for the exit-time termination instead.
void utEndOrRegister(ut_Scheduler& scheduler)
{
    if (!scheduler.active())
    {
        UTaddExitCallback(utTerminateSchedulerAtExit, nullptr);
        return;
    }
    scheduler.threads.reset();
    scheduler.stack.reset();
}

void utRestart(ut_Scheduler& scheduler)
{
    utEndOrRegister(scheduler);
    utInitialise(scheduler);
}

/// The count asked for is already in force: set the scheduler up unless it is.
void utKeepCount(ut_Scheduler& scheduler)
{
    if (scheduler.active())
        return;
    utRestart(scheduler);
}
} // namespace

int32_t UTmaxWorkerThreads()
{
    const int32_t cached = theWorkerCount.load(std::memory_order_relaxed);
    if (cached >= 0)
        return cached;
    const int32_t processors = utProcessorCount();
    int32_t wanted = UT_EnvControl::getInt(ENV_QUILLON_MAXTHREADS);
    if (wanted <= 0)
        wanted = std::max(processors + wanted, 1);
    const int32_t count = std::max(std::min(processors, wanted), 1);
    theWorkerCount.store(count, std::memory_order_relaxed);
    return count;
}

void UTsetMaxThreads(int32_t count)
{
    if (count < 0)
        count = std::max(utProcessorCount() + count, 1);
    ut_Scheduler& scheduler = utScheduler();
    std::lock_guard<std::mutex> lock(scheduler.lock);
    const int32_t cached = theWorkerCount.load(std::memory_order_relaxed);
    if (count == cached)
    {
        utKeepCount(scheduler);
        return;
    }
    if (count == 0)
    {
        const int32_t old = cached >= 0 ? cached : tbb::info::default_concurrency();
        count = UTmaxWorkerThreads();
        if (count == old)
        {
            utKeepCount(scheduler);
            return;
        }
    }
    char text[16];
    std::snprintf(text, sizeof(text), "%d", count);
    UTsetEnv("QUILLON_MAXTHREADS", text);
    UT_EnvControl::updateVariable("QUILLON_MAXTHREADS", nullptr);
    theWorkerCount.store(-1, std::memory_order_relaxed);
    utRestart(scheduler);
}

void UTsetThreadStackSize(int32_t bytes)
{
    if (bytes < 0 || bytes == theStackSize.load(std::memory_order_relaxed))
        return;
    ut_Scheduler& scheduler = utScheduler();
    std::lock_guard<std::mutex> lock(scheduler.lock);
    theStackSize.store(bytes, std::memory_order_relaxed);
    utRestart(scheduler);
}

int32_t UTgetThreadStackSize()
{
    return theStackSize.load(std::memory_order_relaxed);
}

int32_t UTdefaultThreadStackSize()
{
    const int32_t bytes = theStackSize.load(std::memory_order_relaxed);
    return bytes < 1 ? theUTdefaultStackSize : bytes;
}

void UTresetMaxThreads()
{
    ut_Scheduler& scheduler = utScheduler();
    std::lock_guard<std::mutex> lock(scheduler.lock);
    theWorkerCount.store(-1, std::memory_order_relaxed);
    utRestart(scheduler);
}

bool UTschedulerActive()
{
    ut_Scheduler& scheduler = utScheduler();
    std::lock_guard<std::mutex> lock(scheduler.lock);
    return scheduler.active();
}

UT_ExitCallbackFunction UTgetSchedulerTerminator()
{
    return utTerminateSchedulerAtExit;
}

void UTcountThreadScheduler(int64_t change)
{
    theLiveThreadSchedulers.fetch_add(change, std::memory_order_relaxed);
}

int64_t UTliveThreadSchedulers()
{
    return theLiveThreadSchedulers.load(std::memory_order_relaxed);
}

void UT_ThreadLimitsTesting::setProcessorCount(int32_t count)
{
    theProcessorCountOverride.store(std::max(count, 0), std::memory_order_relaxed);
    theWorkerCount.store(-1, std::memory_order_relaxed);
}

void UTforkStepScheduler(UT_ForkStep step)
{
    ut_Scheduler& scheduler = utScheduler();
    switch (step)
    {
    case UT_ForkStep::PREPARE:
        // Held, so that no thread is inside the scheduler's set-up at the fork; not while the
        // exit callbacks run, one of which holds it while it waits for the workers.
        scheduler.lockedForFork =
            UTtakeLockForFork([&scheduler] { return scheduler.lock.try_lock(); });
        return;
    case UT_ForkStep::PARENT:
        if (scheduler.lockedForFork)
            scheduler.lock.unlock();
        return;
    case UT_ForkStep::CHILD:
        if (scheduler.lockedForFork)
            scheduler.lock.unlock();
        else
            new (&scheduler.lock) std::mutex;
        // The workers of a set-up in force are the parent's threads. Waiting for them at the
        // copy's exit would wait for threads that do not run there, so the copy leaves them be.
        if (scheduler.active() || scheduler.handle)
            scheduler.exitTerminationDone = true;
        return;
    }
}
