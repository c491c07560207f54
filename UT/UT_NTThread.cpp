#include "UT_NTThread.h"

#include "UT_Clock.h"
#include "UT_ThreadIndex.h"
#include "UT_ThreadLimits.h"
#include "UT_ThreadTaskRecord.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <climits>

namespace
{
/// Runs a function when the scope ends, also when a cancelled job unwinds through it.
template <typename F> class ut_AtScopeEnd
{
public:
    explicit ut_AtScopeEnd(F f) : myF(f) {}
    ~ut_AtScopeEnd() { myF(); }
    ut_AtScopeEnd(const ut_AtScopeEnd&) = delete;
    ut_AtScopeEnd& operator=(const ut_AtScopeEnd&) = delete;

private:
    F myF;
};

/// Lets terminate cancel the thread while a job runs, and only then: the body's own waits
/// under the thread's lock are never cancelled.
class ut_CancellableScope
{
public:
    ut_CancellableScope() { pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr); }
    ~ut_CancellableScope() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr); }
    ut_CancellableScope(const ut_CancellableScope&) = delete;
    ut_CancellableScope& operator=(const ut_CancellableScope&) = delete;
};
} // namespace

UT_NTThread::UT_NTThread(int reusable, bool ownScheduler) : UT_Thread(reusable, ownScheduler) {}

UT_NTThread::~UT_NTThread()
{
    // A reusable body that is still running its job would wait for another one after it; the
    // stop request makes it leave instead, so the wait below ends with the job.
    {
        std::lock_guard<std::mutex> lock(myLock);
        myStopRequested = true;
        myChanged.notify_all();
    }
    stopIdleLoop();
    std::unique_lock<std::mutex> lock(myLock);
    if (!myHasHandle)
        return;
    while (!myEnded)
        myChanged.wait(lock);
    aliveLocked();
}

bool UT_NTThread::launch(UT_ThreadFunc job, void* data, int32_t stackSize)
{
    std::unique_lock<std::mutex> lock(myLock);
    // Wait until the running job has returned. A body that has left its loop takes no further
    // job although it reads as idle: wait for its end as well and start a new thread.
    while (aliveLocked() && (myLeaving || myJobState.load(std::memory_order_relaxed) != 0))
        myChanged.wait(lock);
    myJob = job;
    myData = data;
    const bool bodyWaits = myHasHandle;
    setJobStateLocked(1);
    if (bodyWaits)
        return true;
    return startThread(stackSize);
}

bool UT_NTThread::startThread(int32_t stackSize)
{
    // The stack is reserved address space; its pages are committed only as the thread uses them.
    const size_t bytes =
        std::max<size_t>(stackSize < 1 ? theUTdefaultStackSize : stackSize, PTHREAD_STACK_MIN);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    myLeaving = false;
    myEnded = false;
    myStopRequested = false;
    // The body waits for the lock, which this thread holds until the handle is recorded: the
    // thread starts behind that gate. Processor groups do not exist here, so no affinity is set.
    const int failed = pthread_create(&myHandle, &attributes, threadEntry, this);
    pthread_attr_destroy(&attributes);
    if (failed)
        return false; // the job state stays busy; the object remains usable
    myHasHandle = true;
    return true;
}

void* UT_NTThread::threadEntry(void* self)
{
    auto* thread = static_cast<UT_NTThread*>(self);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    ut_AtScopeEnd ended([thread] { thread->markEnded(); });
    {
        std::lock_guard<std::mutex> gate(thread->myLock);
    }
    if (!thread->myOwnScheduler)
    {
        thread->runJobs();
        return nullptr;
    }
    // The thread's own scheduler: parallel work started by its jobs runs in this arena.
    tbb::task_arena arena(UTmaxWorkerThreads());
    UTcountThreadScheduler(1);
    ut_AtScopeEnd uncount([] { UTcountThreadScheduler(-1); });
    arena.execute([thread] { thread->runJobs(); });
    return nullptr;
}

void UT_NTThread::runJobs()
{
    markCurrentThread();
    bool working = waitForWork();
    while (working)
    {
        if (myJob)
            runJob();
        if (!isReusable())
            break;
        setJobState(0);
        working = waitForWork();
    }
    {
        std::lock_guard<std::mutex> lock(myLock);
        myLeaving = true;
    }
    finishJob();
}

void UT_NTThread::runJob()
{
    UT_ThreadTaskScope record(myCreatorRecord);
    ut_CancellableScope cancellable;
    myJob(myData);
}

bool UT_NTThread::waitForWork()
{
    std::unique_lock<std::mutex> lock(myLock);
    while (myJobState.load(std::memory_order_relaxed) == 0 && !myStopRequested)
        myChanged.wait(lock);
    return myJobState.load(std::memory_order_relaxed) != 0;
}

void UT_NTThread::markEnded()
{
    std::lock_guard<std::mutex> lock(myLock);
    myEnded = true;
    myChanged.notify_all();
}

void UT_NTThread::stopIdleLoop()
{
    {
        std::lock_guard<std::mutex> lock(myLock);
        if (!aliveLocked() || myLeaving || myJobState.load(std::memory_order_relaxed) != 0)
            return;
        // The body wakes, finds no job, sees that it is not reusable and leaves.
        myJob = nullptr;
        setReusable(0);
        setJobStateLocked(1);
    }
    for (int i = 0; i < 2 && isAlive(false); ++i)
        UTsleep(1);
}

bool UT_NTThread::aliveLocked()
{
    if (myHasHandle && myEnded)
    {
        pthread_join(myHandle, nullptr);
        myHasHandle = false;
    }
    return myHasHandle;
}

void UT_NTThread::waitForJobState(int state)
{
    std::unique_lock<std::mutex> lock(myLock);
    if (!aliveLocked())
        return;
    if (state == 0)
    {
        const uint32_t seen = myIdleChanges;
        while (myJobState.load(std::memory_order_relaxed) != 0 && myIdleChanges == seen && !myEnded)
            myChanged.wait(lock);
        return;
    }
    const uint32_t seen = myBusyChanges;
    while (myJobState.load(std::memory_order_relaxed) == 0 && myBusyChanges == seen && !myEnded)
        myChanged.wait(lock);
}

void UT_NTThread::setJobState(int state)
{
    std::lock_guard<std::mutex> lock(myLock);
    setJobStateLocked(state);
}

void UT_NTThread::setJobStateLocked(int state)
{
    if (myJobState.load(std::memory_order_relaxed) == state)
        return;
    myJobState.store(state, std::memory_order_release);
    if (state == 1)
        myCreatorRecord = UTgetCurrentThreadTaskRecord();
    if (state != 0)
        ++myBusyChanges;
    else
        ++myIdleChanges;
    myChanged.notify_all();
}

void UT_NTThread::terminate()
{
    stopIdleLoop();
    std::unique_lock<std::mutex> lock(myLock);
    if (!aliveLocked() || pthread_equal(myHandle, pthread_self()))
        return;
    // A body between jobs leaves at its next wait; a running job is cancelled.
    myStopRequested = true;
    myChanged.notify_all();
    pthread_cancel(myHandle);
    while (!myEnded)
        myChanged.wait(lock);
    aliveLocked();
}

int UT_NTThread::suspend()
{
    return 0;
}

int UT_NTThread::resume()
{
    return 0;
}

int64_t UT_NTThread::memoryBytes(bool inclusive) const
{
    return inclusive ? static_cast<int64_t>(sizeof(*this)) : 0;
}

int UT_NTThread::isAlive(bool wait)
{
    std::unique_lock<std::mutex> lock(myLock);
    if (wait && myHasHandle && !pthread_equal(myHandle, pthread_self()))
        while (!myEnded)
            myChanged.wait(lock);
    return aliveLocked() ? 1 : 0;
}

int UT_NTThread::hasOSThread()
{
    std::lock_guard<std::mutex> lock(myLock);
    return myHasHandle ? 1 : 0;
}

UT_NTThread* UTnewOSThread(int reusable, bool ownScheduler)
{
    UTgetMainThreadId();
    return new UT_NTThread(reusable, ownScheduler);
}
