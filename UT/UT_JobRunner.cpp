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
    *current = record.previous;
}

/// The loop body of a functor run. Every task of the loop runs its own clone of the functor,
/// made on the thread that runs the task when it starts, so that the clone is made, used and
/// freed on one thread; the clones are taken from the run's first clone.
class ut_FunctorBody
{
public:
    using Impl = UT_JobRunner::JobFunctor::Impl;

    ut_FunctorBody(const Impl* source, const ut_RunShared& shared) : mySource(source), myShared(shared) {}
    ut_FunctorBody(const ut_FunctorBody& other) : mySource(other.mySource), myShared(other.myShared) {}
    ~ut_FunctorBody() { delete myClone; }
    ut_FunctorBody& operator=(const ut_FunctorBody&) = delete;

    void operator()(const tbb::blocked_range<int>& range) const
    {
        if (!myClone)
            myClone = mySource->clone();
        for (int job = range.begin(); job != range.end(); ++job)
            utRunJob(myShared, job, [this](int j)
                     { myClone->invoke(UT_JobInfo(j, myShared.numJobs, myShared.lock, myShared.counter)); });
    }

private:
    const Impl* mySource;
    mutable Impl* myClone = nullptr;
    ut_RunShared myShared;
};

/// Runs the loop over every job index, one task per index.
template <typename Body>
void utParallelJobs(int jobCount, const Body& body)
{
    tbb::task_group_context context(tbb::task_group_context::isolated);
    tbb::parallel_for(tbb::blocked_range<int>(0, jobCount, 1), body, tbb::simple_partitioner(), context);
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
        utParallelJobs(myJobCount, ut_FunctorBody(first.get(), shared));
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
    utParallelJobs(myJobCount, [&shared, function, data](const tbb::blocked_range<int>& range)
                   {
                       for (int job = range.begin(); job != range.end(); ++job)
                           utRunJob(shared, job, [&](int j) { function(data, j, shared.numJobs, shared.lock); });
                   });
}
