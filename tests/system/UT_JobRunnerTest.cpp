/*
 * Checks how a UT_JobRunner settles its job count, hands work to its jobs and cleans up after
 * them. The tests turn on one shared resource, the parallel flag: a runner that takes it keeps it
 * until destroyed, so the inner scopes decide which runner may be parallel. Work reaches a job
 * through UT_JobInfo, either as a fixed share from splitRange or as numbers drawn with nextTask.
 * The last test follows task records, locks and functor copies through a run. What jobs write to
 * locals of a test is read after run or join has returned.
 */
#include <UT/UT_JobRunner.h>

#include <UT/UT_EnvControl.h>
#include <UT/UT_Performance.h>
#include <UT/UT_ProcessEnv.h>
#include <UT/UT_Thread.h>
#include <UT/UT_ThreadId.h>
#include <UT/UT_ThreadLimits.h>
#include <UT/UT_ThreadTaskRecord.h>

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Builds the info of every job by hand, without a runner, and returns the half-open ranges in job
// order. When n fits in 32 bits, the int overload of splitRange must agree with the 64-bit one, so
// each table below checks both.
std::vector<std::pair<int64_t, int64_t>> shares(int jobs, int64_t n)
{
    std::vector<std::pair<int64_t, int64_t>> result;
    std::atomic<int32_t> counter{0};
    for (int job = 0; job < jobs; ++job)
    {
        const UT_JobInfo info(job, jobs, nullptr, &counter);
        int64_t start = -1, end = -1;
        info.splitRange(n, start, end);
        int start32 = -1, end32 = -1;
        if (n >= INT32_MIN && n <= INT32_MAX)
        {
            info.splitRange(static_cast<int>(n), start32, end32);
            EXPECT_EQ(start32, start);
            EXPECT_EQ(end32, end);
        }
        result.emplace_back(start, end);
    }
    return result;
}

using Shares = std::vector<std::pair<int64_t, int64_t>>;

/// The parallel flag is held only by a runner that is alive, so each test starts with it free.
struct CountedJob
{
    // Counts constructions, copies included, minus destructions. It is shared by all instances, so
    // it returns to zero only when every clone made during a run has been destroyed.
    static inline std::atomic<int> live{0};
    std::atomic<int>* calls;
    explicit CountedJob(std::atomic<int>* c) : calls(c) { ++live; }
    CountedJob(const CountedJob& other) : calls(other.calls) { ++live; }
    ~CountedJob() { --live; }
    int operator()(const UT_JobInfo&) const
    {
        ++*calls;
        return 0;
    }
};
} // namespace

TEST(UT_JobRunner, SplitRange)
{
    // The bounds equal job * n / jobs rounded down: 0, 10/3 = 3, 20/3 = 6 and 30/3 = 10.
    // Neighbouring shares meet, so nothing is lost or done twice, and the last job ends exactly at
    // n.
    EXPECT_EQ(shares(3, 10), (Shares{{0, 3}, {3, 6}, {6, 10}}));
    // With fewer items than jobs some shares are empty: the bounds 0, 2/4, 4/4, 6/4 and 8/4 round
    // down to 0, 0, 1, 1 and 2.
    EXPECT_EQ(shares(4, 2), (Shares{{0, 0}, {0, 1}, {1, 1}, {1, 2}}));
    EXPECT_EQ(shares(3, 0), (Shares{{0, 0}, {0, 0}, {0, 0}}));
    // A negative count is treated like zero: every job gets an empty range, so a loop over it does
    // nothing.
    EXPECT_EQ(shares(2, -5), (Shares{{0, 0}, {0, 0}}));
    EXPECT_EQ(shares(1, 7), (Shares{{0, 7}}));
    // The products are formed in 64 bits: no overflow near the top of the 32-bit range.
    EXPECT_EQ(shares(3, INT32_MAX), (Shares{{0, 715827882}, {715827882, 1431655764}, {1431655764, INT32_MAX}}));
    EXPECT_EQ(shares(2, int64_t(1) << 40), (Shares{{0, int64_t(1) << 39}, {int64_t(1) << 39, int64_t(1) << 40}}));
}

TEST(UT_JobRunner, OnlyOneRunnerRunsInParallel)
{
    {
        UT_JobRunner all(0);
        EXPECT_EQ(all.jobCount(), UTmaxWorkerThreads());
        EXPECT_TRUE(all.holdsParallelFlag());
        // The worker limit depends on the machine and may be 1, so the lock is compared with the
        // job count instead of being expected outright.
        EXPECT_EQ(all.ownLock() != nullptr, all.jobCount() > 1);

        // Meanwhile every other runner, on any thread, has one job and no lock.
        UT_JobRunner second(8);
        EXPECT_EQ(second.jobCount(), 1);
        EXPECT_FALSE(second.holdsParallelFlag());
        EXPECT_EQ(second.ownLock(), nullptr);
        int otherCount = 0;
        // The temporary runner lives and dies inside the other thread while the first one still
        // holds the flag. The join makes otherCount ready to read.
        std::thread([&] { otherCount = UT_JobRunner(8).jobCount(); }).join();
        EXPECT_EQ(otherCount, 1);
    }
    {
        UT_JobRunner again(8); // the flag was given back
        EXPECT_EQ(again.jobCount(), 8);
        EXPECT_NE(again.ownLock(), nullptr);
    }
    {
        // A one-job runner holds the flag too, and runs its job in the caller.
        UT_JobRunner one(1);
        EXPECT_TRUE(one.holdsParallelFlag());
        EXPECT_EQ(one.ownLock(), nullptr);
        const int32_t caller = UTgetCurrentThreadId();
        int32_t ranOn = 0;
        one.run([&](const UT_JobInfo& info)
                {
                    ranOn = UTgetCurrentThreadId();
                    EXPECT_EQ(info.job(), 0);
                    EXPECT_EQ(info.numJobs(), 1);
                    EXPECT_EQ(info.lock(), nullptr);
                    return 0;
                });
        EXPECT_EQ(ranOn, caller);
    }
    {
        // With nested multithreading allowed, runners do not take turns.
        UT_EnvControl::updateVariable("QUILLON_DISABLE_NESTED_MULTITHREADING", "0");
        UT_JobRunner a(4), b(4);
        EXPECT_EQ(a.jobCount(), 4);
        EXPECT_EQ(b.jobCount(), 4);
        EXPECT_FALSE(a.holdsParallelFlag());
        // The override is taken back because the other tests in this process rely on runners
        // taking turns.
        UTunsetEnv("QUILLON_DISABLE_NESTED_MULTITHREADING");
        UT_EnvControl::updateVariable("QUILLON_DISABLE_NESTED_MULTITHREADING", nullptr);
    }
}

TEST(UT_JobRunner, ThreadingDisabledOnAThread)
{
    // The setting belongs to the thread that makes it, so a thread of its own keeps the test's
    // main thread enabled.
    std::thread([]
                {
                    UTsetThreadingEnabledHere(false);
                    UT_JobRunner here(8);
                    EXPECT_EQ(here.jobCount(), 1);
                    EXPECT_FALSE(here.holdsParallelFlag());
                    // It did not take the flag: a runner elsewhere may still be parallel.
                    int elsewhere = 0;
                    std::thread([&] { elsewhere = UT_JobRunner(8).jobCount(); }).join();
                    EXPECT_EQ(elsewhere, 8);
                })
        .join();
}

TEST(UT_JobRunner, NextTaskHandsOutEveryNumberOnce)
{
    constexpr int theItems = 200000;
    // One slot per number, counting how often that number was handed out.
    std::vector<std::atomic<int>> seen(theItems);
    UT_JobRunner runner(16);
    ASSERT_EQ(runner.jobCount(), 16);
    // Room for 16 threads, whatever the machine has.
    tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, 16);
    tbb::task_arena arena(16);
    for (int pass = 0; pass < 2; ++pass) // the counter starts at 0 on every run
    {
        arena.execute(
            [&]
            {
                std::atomic<int> jobsRun{0};
                runner.run(
                    [&](const UT_JobInfo& info)
                    {
                        ++jobsRun;
                        // A job stops at the first number past the end. With 16 jobs each drawing
                        // one such number, a pass makes 200000 + 16 = 200016 draws, so nextTask
                        // must cope with being called beyond the item count.
                        for (int task = info.nextTask(); task < theItems; task = info.nextTask())
                            seen[task].fetch_add(1, std::memory_order_relaxed);
                        return 0;
                    });
                EXPECT_EQ(jobsRun.load(), 16);
            });
    }
    // Two passes that each hand out a number once leave 2 in its slot.
    for (int i = 0; i < theItems; ++i)
        ASSERT_EQ(seen[i].load(), 2) << i;

    // Without a shared counter the job counts on its own.
    const UT_JobInfo alone(0, 1, nullptr, nullptr);
    EXPECT_EQ(alone.nextTask(), 0);
    EXPECT_EQ(alone.nextTask(), 1);
    alone.resetTaskCounter();
    EXPECT_EQ(alone.nextTask(), 0);
}

TEST(UT_JobRunner, TasksRunOnClonesUnderTheCallersRecord)
{
    UT_ThreadTaskRecord callerRecord;
    // Pushed before the run so that it is the current record when the jobs start; their own
    // records must name it as parent. It is a local, so it is popped again before the test
    // returns.
    UTperfPushThreadTask(&callerRecord, nullptr, 0);
    UT_RecursiveSRWLock given;
    {
        UT_JobRunner runner(6);
        std::atomic<int> calls{0};
        std::atomic<int> wrongParent{0};
        std::atomic<int> wrongLock{0};
        // The CountedJob is captured by value, so each clone of the lambda also clones it, and its
        // live count shows whether the clones were destroyed.
        runner.run(
            [&calls, &wrongParent, &wrongLock, &given, &callerRecord, copy = CountedJob(&calls)](const UT_JobInfo& info)
            {
                copy(info);
                const UT_ThreadTaskRecord* record = UTgetCurrentThreadTaskRecord();
                if (!record || record == &callerRecord || record->parent != &callerRecord)
                    ++wrongParent;
                if (info.lock() != &given || info.numJobs() != 6)
                    ++wrongLock;
                return 0;
            },
            &given);
        EXPECT_EQ(calls.load(), 6);
        EXPECT_EQ(wrongParent.load(), 0);
        EXPECT_EQ(wrongLock.load(), 0);
        EXPECT_EQ(CountedJob::live.load(), 0); // every clone and the functor itself are gone
        EXPECT_EQ(UTgetCurrentThreadTaskRecord(), &callerRecord);

        // The plain-function form, with the runner's own lock.
        struct Seen
        {
            std::atomic<int> jobs{0};
            std::atomic<int> mask{0};
            UT_RecursiveSRWLock* lock = nullptr;
            std::atomic<int> otherLock{0};
        } seen;
        // Stored before the run because the jobs compare the lock they are given with it.
        seen.lock = runner.ownLock();
        runner.run(
            [](void* data, int job, int numJobs, UT_RecursiveSRWLock* lock)
            {
                Seen* s = static_cast<Seen*>(data);
                ++s->jobs;
                // Each job sets its own bit: jobs 0 to 5 give 1 + 2 + 4 + 8 + 16 + 32 = 0x3F. With
                // exactly six calls counted, no job number was repeated or left out.
                s->mask |= 1 << job;
                if (numJobs != 6 || lock != s->lock)
                    ++s->otherLock;
            },
            &seen);
        EXPECT_EQ(seen.jobs.load(), 6);
        EXPECT_EQ(seen.mask.load(), 0x3F);
        EXPECT_EQ(seen.otherLock.load(), 0);
    }
    {
        // One job: no record of its own; the plain form makes the runner a lock first.
        UT_JobRunner one(1);
        const UT_ThreadTaskRecord* inJob = nullptr;
        one.run([&](const UT_JobInfo&) { inJob = UTgetCurrentThreadTaskRecord(); return 0; });
        EXPECT_EQ(inJob, &callerRecord);
        UT_RecursiveSRWLock* lockSeen = nullptr;
        one.run([](void* data, int, int, UT_RecursiveSRWLock* lock) { *static_cast<UT_RecursiveSRWLock**>(data) = lock; },
                &lockSeen);
        EXPECT_NE(lockSeen, nullptr);
        EXPECT_EQ(lockSeen, one.ownLock());
    }
    UTpopThreadTaskRecord(&callerRecord);
}
