/// Runs one job callback once per job index, in parallel on the task scheduler when it may.
///
/// Each call of the job receives a `UT_JobInfo` that says which of how many jobs it is, lends
/// it a lock for shared results and a work counter shared by all jobs of the run, and splits a
/// count of items into the job's share:
///
///     UT_JobRunner runner(0);                       // one job per worker thread
///     runner.run([&](const UT_JobInfo& info)
///     {
///         int64_t start, end;
///         info.splitRange(n, start, end);           // [n*job/jobs, n*(job+1)/jobs)
///         for (int64_t i = start; i < end; ++i) ...
///         return 0;
///     });
///
/// While QUILLON_DISABLE_NESTED_MULTITHREADING is non-zero (the default), only one runner in the
/// whole process runs in parallel at a time: the first one constructed while threading is
/// enabled on its thread takes a process-wide flag and holds it until it is destroyed, and every
/// runner constructed meanwhile, on any thread, runs its jobs serially with one job. So parallel
/// work started from inside parallel work does not multiply threads.
///
/// A run with several jobs is one parallel loop over [0, jobs) with grain 1 and the simple
/// partitioner, in an isolated task-group context, so every job index is one task; each task
/// works on its own clone of the functor and pushes a task record whose parent is the caller's.
#pragma once

#include "UT_Functor.h"
#include "UT_RecursiveSRWLock.h"

#include <atomic>
#include <cstdint>

class UT_JobInfo
{
public:
    UT_JobInfo(int job, int numJobs, UT_RecursiveSRWLock* lock, std::atomic<int32_t>* sharedCounter)
        : myJob(job), myNumJobs(numJobs), myLock(lock), mySharedCounter(sharedCounter)
    {
    }

    /// This job's index, 0 .. numJobs() - 1.
    int job() const { return myJob; }
    int numJobs() const { return myNumJobs; }
    /// The lock given to run, else the runner's own (null for a one-job runner without one).
    UT_RecursiveSRWLock* lock() const { return myLock; }

    /// This job's share of n items: [0, 0) for n <= 0, [0, n) for one job, otherwise
    /// [job * n / numJobs, (job + 1) * n / numJobs) in 64-bit arithmetic. The shares of
    /// consecutive jobs are contiguous and cover [0, n).
    void splitRange(int n, int& start, int& end) const;
    void splitRange(int64_t n, int64_t& start, int64_t& end) const;

    /// The next work number of the run: 0, 1, 2, ... handed out once each over all its jobs.
    int nextTask() const;
    /// Starts the work numbers at 0 again.
    void resetTaskCounter() const;

private:
    int32_t myJob;
    int32_t myNumJobs;
    UT_RecursiveSRWLock* myLock;
    std::atomic<int32_t>* mySharedCounter;
    /// Used in place of the shared counter when there is none.
    mutable int32_t myLocalCounter = 0;
};

class UT_JobRunner
{
public:
    using JobFunctor = UT_Functor1<int, const UT_JobInfo&>;
    using JobFunction = void (*)(void* data, int job, int numJobs, UT_RecursiveSRWLock* lock);

    /// jobs <= 0 means one job per worker thread (UTmaxWorkerThreads). One job when threading
    /// is disabled on the calling thread, or when another runner holds the parallel flag.
    explicit UT_JobRunner(int jobs);
    /// Deletes the lock and gives the parallel flag back when this runner holds it.
    ~UT_JobRunner();

    UT_JobRunner(const UT_JobRunner&) = delete;
    UT_JobRunner& operator=(const UT_JobRunner&) = delete;

    /// Runs the functor once per job and returns when all have finished; the functor is
    /// destroyed before returning. One job runs in the caller.
    void run(JobFunctor functor, UT_RecursiveSRWLock* lock = nullptr);
    /// The same with function(data, job, numJobs, lock). Without a lock given or its own, the
    /// runner first creates its own lock and keeps it.
    void run(JobFunction function, void* data, UT_RecursiveSRWLock* lock = nullptr);

    int jobCount() const { return myJobCount; }
    /// The runner's own lock (created only for more than one job, or by the plain-function run).
    UT_RecursiveSRWLock* ownLock() const { return myLock; }
    bool holdsParallelFlag() const { return myHoldsParallelFlag; }

private:
    UT_RecursiveSRWLock* myLock = nullptr;
    int32_t myJobCount = 1;
    bool myHoldsParallelFlag = false;
};
