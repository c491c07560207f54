#include "UT_JobRunner.h"

#include "UT_EnvControl.h"
#include "UT_Performance.h"
#include "UT_Thread.h"
#include "UT_ThreadIndex.h"
#include "UT_ThreadLimits.h"
#include "UT_ThreadTaskRecord.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include <memory>

namespace
{
/// 0 while no runner may run in parallel; 1 while one holds the right.
std::atomic<int32_t> theParallelFlag{0};

template <typename T>
void utSplit(int job, int numJobs, T n, T& start, T& end)
{
    if (n <= 0)
    {
        start = end = 0;
        return;
    }
    if (numJobs == 1)
    {
        start = 0;
        end = n;
        return;
    }
    start = static_cast<T>(static_cast<int64_t>(job) * static_cast<int64_t>(n) / numJobs);
    end = static_cast<T>(static_cast<int64_t>(job + 1) * static_cast<int64_t>(n) / numJobs);
}

/// What every task of one run shares.
struct ut_RunShared
{
    int32_t numJobs;
    UT_RecursiveSRWLock* lock;
    std::atomic<int32_t>* counter;
    UT_ThreadTaskRecord* parent;
    UT_PerThreadTable<UT_ThreadTaskRecord*>* records;
    /// Whether the performance monitor records thread tasks, asked once per run.
    bool recording;
};

ut_RunShared utRunShared(int32_t numJobs, UT_RecursiveSRWLock* lock, std::atomic<int32_t>* counter)
{
    return {numJobs, lock, counter, UTgetCurrentThreadTaskRecord(), &UTthreadTaskRecordTable(),
            UTperfRecordingThreadTasks()};
}

/// Runs one job index under a task record of its own, whose parent is the caller's record.
/// The push and pop of UTperfPushThreadTask and UTpopThreadTaskRecord, with one look-up of
/// the thread's slot: this runs once per job. Without a recorder no event is started (the
/// start would answer -1).
template <typename Call>
void utRunJob(const ut_RunShared& shared, int job, const Call& call)
{
    const int32_t index = UTgetThreadIndex();
    UT_ThreadTaskRecord** current = shared.records->slotFor(index);
    UT_ThreadTaskRecord record;
    record.parent = shared.parent;
    record.previous = *current;
    record.threadIndex = index;
    *current = &record;
    if (shared.recording)
        record.eventId = UTperfStartThreadTask(&record);
    call(job);
    if (record.eventId >= 0)
        UTperfStopThreadTask(&record, record.eventId);
    else
        UTperfDropThreadTaskStacks(&record);
    *current = record.previous;
}

// The scheduler hands tasks from thread to thread inside its own library, which the thread
// sanitizer does not see; these edges tell it that a body's copy, and the whole run, happen
// before the tasks that use them, and the tasks before the end of the run.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
void utHandOver(const void* address)
{
    __tsan_release(const_cast<void*>(address));
}
void utTakeOver(const void* address)
{
    __tsan_acquire(const_cast<void*>(address));
}
#else
void utHandOver(const void*) {}
void utTakeOver(const void*) {}
#endif

/// The loop body: runs one job per index of its range, each under its own task record. The
/// scheduler copies the body for every task it splits off.
template <typename Job>
class ut_TaskBody
{
public:
    ut_TaskBody(const Job& job, const ut_RunShared& shared) : myJob(job), myShared(&shared) { utHandOver(this); }
    /// A task that splits reads the body it was given before it runs it.
    ut_TaskBody(const ut_TaskBody& other)
        : myJob((utTakeOver(&other), other.myJob)), myShared(other.myShared)
    {
        utHandOver(this);
    }
    ut_TaskBody& operator=(const ut_TaskBody&) = delete;

    void operator()(const tbb::blocked_range<int>& range) const
    {
        utTakeOver(this);
        for (int job = range.begin(); job != range.end(); ++job)
            utRunJob(*myShared, job, [this](int j) { myJob(j, *myShared); });
        utHandOver(myShared);
    }

private:
    Job myJob;
    const ut_RunShared* myShared;
};

/// A functor's jobs. Every task runs its own clone of the functor, made on the thread that
/// runs the task when it starts, so that the clone is made, used and freed on one thread; the
/// clones are taken from the run's first clone.
class ut_FunctorJob
{
public:
    using Impl = UT_JobRunner::JobFunctor::Impl;

    explicit ut_FunctorJob(const Impl* source) : mySource(source) {}
    ut_FunctorJob(const ut_FunctorJob& other) : mySource(other.mySource) {}
    ~ut_FunctorJob() { delete myClone; }
    ut_FunctorJob& operator=(const ut_FunctorJob&) = delete;

    void operator()(int job, const ut_RunShared& shared) const
    {
        if (!myClone)
            myClone = mySource->clone();
        myClone->invoke(UT_JobInfo(job, shared.numJobs, shared.lock, shared.counter));
    }

private:
    const Impl* mySource;
    mutable Impl* myClone = nullptr;
};

/// A plain function's jobs: function(data, job, numJobs, lock).
struct ut_FunctionJob
{
    UT_JobRunner::JobFunction function;
    void* data;

    void operator()(int job, const ut_RunShared& shared) const { function(data, job, shared.numJobs, shared.lock); }
};

/// Runs the loop over every job index, one task per index, and returns when all have run.
template <typename Job>
void utParallelJobs(const Job& job, const ut_RunShared& shared)
{
    tbb::task_group_context context(tbb::task_group_context::isolated);
    tbb::parallel_for(tbb::blocked_range<int>(0, shared.numJobs, 1), ut_TaskBody<Job>(job, shared),
                      tbb::simple_partitioner(), context);
    utTakeOver(&shared);
}
} // namespace

// --- UT_JobInfo --------------------------------------------------------------------------------

void UT_JobInfo::splitRange(int n, int& start, int& end) const
{
    utSplit(myJob, myNumJobs, n, start, end);
}

void UT_JobInfo::splitRange(int64_t n, int64_t& start, int64_t& end) const
{
    utSplit(myJob, myNumJobs, n, start, end);
}

int UT_JobInfo::nextTask() const
{
    if (mySharedCounter)
        return mySharedCounter->fetch_add(1, std::memory_order_relaxed);
    return myLocalCounter++;
}

void UT_JobInfo::resetTaskCounter() const
{
    if (mySharedCounter)
        mySharedCounter->exchange(0);
    else
        myLocalCounter = 0;
}

// --- UT_JobRunner ------------------------------------------------------------------------------

UT_JobRunner::UT_JobRunner(int jobs)
{
    int count = UTthreadingEnabledHere() ? jobs : 1;
    if (UT_EnvControl::getInt(ENV_QUILLON_DISABLE_NESTED_MULTITHREADING) != 0)
    {
        int32_t free = 0;
        if (theParallelFlag.load(std::memory_order_relaxed) == 0 && UTthreadingEnabledHere() &&
            theParallelFlag.compare_exchange_strong(free, 1, std::memory_order_acquire))
            myHoldsParallelFlag = true;
        else
            count = 1;
    }
    if (count <= 0)
        count = UTmaxWorkerThreads();
    myJobCount = count;
    if (count > 1)
        myLock = new UT_RecursiveSRWLock;
}

UT_JobRunner::~UT_JobRunner()
{
    delete myLock;
    if (myHoldsParallelFlag)
        theParallelFlag.store(0, std::memory_order_release);
}

void UT_JobRunner::run(JobFunctor functor, UT_RecursiveSRWLock* lock)
{
    UT_RecursiveSRWLock* jobLock = lock ? lock : myLock;
    std::atomic<int32_t> counter{0};
    if (myJobCount == 1)
    {
        functor(UT_JobInfo(0, 1, jobLock, &counter));
        return;
    }
    const ut_RunShared shared = utRunShared(myJobCount, jobLock, &counter);
    {
        const std::unique_ptr<JobFunctor::Impl> first(functor.impl()->clone());
        utParallelJobs(ut_FunctorJob(first.get()), shared);
    }
    // The functor given to run goes last, when it leaves this scope.
}

void UT_JobRunner::run(JobFunction function, void* data, UT_RecursiveSRWLock* lock)
{
    if (!lock && !myLock)
        myLock = new UT_RecursiveSRWLock;
    UT_RecursiveSRWLock* jobLock = lock ? lock : myLock;
    if (myJobCount == 1)
    {
        function(data, 0, 1, jobLock);
        return;
    }
    const ut_RunShared shared = utRunShared(myJobCount, jobLock, nullptr);
    utParallelJobs(ut_FunctionJob{function, data}, shared);
}
