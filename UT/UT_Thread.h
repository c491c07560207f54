/// Reusable worker threads and the per-thread flags of thread bodies.
///
/// A `UT_Thread` runs one job, a function with one data pointer, at a time. Its kinds:
///  - `UT_NTThread` (UT_NTThread.h) runs the job on an operating-system thread that, when it is
///    reusable, waits for the next job instead of ending;
///  - `UT_NullThread` runs the job at once in the caller.
///
///     UT_NTThread* thread = UTnewOSThread(1, true);   // reusable, own task scheduler
///     thread->launchDefault(serverThreadMain, server);
///     ...
///     thread->waitForJobState(0);                     // until the job has returned
///     delete thread;                                  // waits for the thread to end
///
/// A thread is idle (job state 0) or busy (1). Jobs run inside a task record
/// (UT_ThreadTaskRecord.h) whose parent is the record of the thread that launched them.
#pragma once

#include <atomic>
#include <cstdint>

struct UT_ThreadTaskRecord;

/// A job: the thread calls it with its data pointer; the result is not used.
using UT_ThreadFunc = void* (*)(void* data);

class UT_Thread
{
public:
    UT_Thread(const UT_Thread&) = delete;
    UT_Thread& operator=(const UT_Thread&) = delete;
    virtual ~UT_Thread();

    /// Starts job(data) on the thread with a stack of stackSize bytes (8 MiB below 1) when the
    /// thread needs a new operating-system thread. False when no thread could be started.
    virtual bool launch(UT_ThreadFunc job, void* data, int32_t stackSize) = 0;
    /// Marks the calling thread as the body of a `UT_Thread` (UTisThreadBody).
    virtual void markCurrentThread();
    /// Returns the thread to idle (job state 0).
    virtual void finishJob();
    /// Always 1.
    virtual int isAvailable();
    /// 0 idle, 1 busy.
    virtual int jobState() const;
    /// Non-zero: after a job the thread waits for the next one; zero: it ends after the job.
    virtual int isReusable() const;
    /// Waits until the job state is 0 (state 0) or busy (any other state).
    virtual void waitForJobState(int state) = 0;
    virtual void setReusable(int reusable);
    /// Ends the operating-system thread, if there is one.
    virtual void terminate() = 0;
    /// Suspends or resumes the operating-system thread; 1 when it did.
    virtual int suspend() = 0;
    virtual int resume() = 0;
    /// The object's own size when inclusive, else 0.
    virtual int64_t memoryBytes(bool inclusive) const = 0;
    /// Whether an operating-system thread runs for this object; with wait, first waits for it
    /// to end.
    virtual int isAlive(bool wait) = 0;
    virtual int hasOSThread();
    virtual void setJobState(int state) = 0;

    /// launch with the process-wide stack-size setting (UTdefaultThreadStackSize).
    bool launchDefault(UT_ThreadFunc job, void* data);

protected:
    UT_Thread(int reusable, bool ownScheduler) : myReusable(reusable), myOwnScheduler(ownScheduler)
    {
    }

    /// 0 idle, 1 busy. Written under the thread's own rules (see each kind); read by anyone.
    std::atomic<int32_t> myJobState{0};
    std::atomic<int32_t> myReusable;
    /// The job to run and its argument; a null job means there is nothing to run.
    UT_ThreadFunc myJob = nullptr;
    void* myData = nullptr;
    /// The launching thread's current task record, taken when the job was made busy.
    UT_ThreadTaskRecord* myCreatorRecord = nullptr;
    /// The body runs on a task scheduler of its own (UT_NTThread).
    bool myOwnScheduler;
};

/// The thread that is no thread: launch runs the job at once in the caller.
class UT_NullThread : public UT_Thread
{
public:
    /// Reusable, with its own scheduler (which it never needs).
    UT_NullThread() : UT_Thread(1, true) {}

    /// Busy, job(data) in the caller, idle again; always true. stackSize is not used.
    bool launch(UT_ThreadFunc job, void* data, int32_t stackSize) override;
    /// Returns at once: a null thread is never busy once launch has returned.
    void waitForJobState(int state) override;
    void terminate() override;
    int suspend() override;
    int resume() override;
    int64_t memoryBytes(bool inclusive) const override;
    int isAlive(bool wait) override;
    void setJobState(int state) override;
};

/// Whether parallel work started from the calling thread may use other threads (true unless
/// UTsetThreadingEnabledHere(false) was called on it).
bool UTthreadingEnabledHere();

/// Allows or forbids parallel work started from the calling thread; returns the previous state.
bool UTsetThreadingEnabledHere(bool enable);

/// Whether the calling thread is the body of a `UT_Thread`.
bool UTisThreadBody();

/// Gives the calling thread the lowest scheduling priority when it is the body of a
/// `UT_Thread`; true when it did.
bool UTlowerThreadBodyPriority();
