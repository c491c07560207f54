/// A reusable worker on an operating-system thread.
///
/// The object exists before its thread: the first launch starts the thread, which runs the job
/// and then, when the object is reusable, waits for the next job instead of ending. Launching
/// on a busy thread waits until its job has returned. A thread that is not reusable ends after
/// its job; the next launch starts a new one.
///
///     UT_NTThread* reader = UTnewOSThread(0, true);   // one job, own task scheduler
///     reader->launchDefault(readPipes, registry);
///     ...
///     delete reader;                                  // waits for the job to return
///
/// Threads start behind a gate: the body runs only once the launcher has recorded the thread.
/// With an own task scheduler the body runs inside a task arena of UTmaxWorkerThreads threads,
/// so parallel work started by its jobs uses that many threads.
///
/// suspend and resume are not possible here and return 0. terminate cancels the running job at
/// its next cancellation point (a blocking call such as poll, read, accept or a sleep) and
/// waits for the thread to end; destructors on the job's stack run, and a job must not swallow
/// the cancellation with catch (...) without rethrowing.
#pragma once

#include "UT_Thread.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

class UT_NTThread : public UT_Thread
{
public:
    /// An idle object without an operating-system thread.
    UT_NTThread(int reusable, bool ownScheduler);
    /// Asks the thread to leave once its job (if any) has returned and waits for its end.
    ~UT_NTThread() override;

    bool launch(UT_ThreadFunc job, void* data, int32_t stackSize) override;
    /// Waits (without time-out) for idle (state 0) or busy (any other state) while the thread
    /// lives; returns at once when it has no thread. Like an event, a change that the waiter
    /// missed while it slept still releases it.
    void waitForJobState(int state) override;
    void terminate() override;
    /// Not possible on this system: 0.
    int suspend() override;
    int resume() override;
    int64_t memoryBytes(bool inclusive) const override;
    /// With wait, waits for the thread to end (not when the thread asks about itself). An ended
    /// thread is joined and forgotten here.
    int isAlive(bool wait) override;
    int hasOSThread() override;
    /// Stores the state under the thread's lock when it changes, takes the caller's task
    /// record as the creator's on a change to 1, and wakes the waiters.
    void setJobState(int state) override;

private:
    static void* threadEntry(void* self);
    /// Creates the operating-system thread; the caller holds the lock.
    bool startThread(int32_t stackSize);
    void runJobs();
    void runJob();
    /// Blocks the body until a job is handed over; false when it is asked to stop while idle.
    bool waitForWork();
    /// Makes an idle body leave: no job, not reusable, busy.
    void stopIdleLoop();
    /// Joins the thread once it has ended; true while an operating-system thread exists.
    bool aliveLocked();
    void setJobStateLocked(int state);
    void markEnded();

    /// Guards every field below and the job-state changes.
    std::mutex myLock;
    /// Signalled on every job-state change, on a stop request and at the thread's end.
    std::condition_variable myChanged;
    /// Changes to idle and to busy so far: a waiter is released by a change it slept through.
    uint32_t myIdleChanges = 0;
    uint32_t myBusyChanges = 0;
    pthread_t myHandle{};
    /// An operating-system thread exists and has not been joined.
    bool myHasHandle = false;
    /// The body has left its job loop and takes no further job.
    bool myLeaving = false;
    /// The body has returned (or was cancelled); joining it does not block. Atomic besides
    /// guarded, so that its store also orders what a cancelled body did while unwinding.
    std::atomic<bool> myEnded{false};
    /// The body must leave at its next wait: set by the destructor and terminate.
    bool myStopRequested = false;
};

/// A new idle `UT_NTThread` (recording the main thread first, when that was not done yet). No
/// operating-system thread exists until the first launch. The caller owns the object.
UT_NTThread* UTnewOSThread(int reusable, bool ownScheduler);
