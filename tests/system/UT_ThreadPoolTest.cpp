/*
 * Exercises thread lists and thread sets with small jobs that record where they ran or block until
 * released. Jobs receive one data pointer, through which they report back, so that data must
 * outlive the job. Counters and flags shared with running jobs are atomic, while plain results are
 * read only after a wait. Kernel thread ids show which thread ran a job.
 */
#include <UT/UT_NTThread.h>
#include <UT/UT_ThreadList.h>
#include <UT/UT_ThreadSet.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
/// Holds threads busy until opened.
struct ut_Hold
{
    std::atomic<int> entered{0};
    std::atomic<bool> open{false};

    static void* wait(void* data)
    {
        auto* hold = static_cast<ut_Hold*>(data);
        // Counted before spinning, so once waitForEntered(n) returns, n jobs are known to occupy
        // their threads.
        hold->entered.fetch_add(1);
        while (!hold->open.load())
            std::this_thread::yield();
        return nullptr;
    }
    void waitForEntered(int count) const
    {
        while (entered.load() < count)
            std::this_thread::yield();
    }
};

/// Each job stores its data pointer and thread id in the slot its data points at.
struct ut_Seen
{
    ut_Seen* self = nullptr;
    pid_t tid = 0;

    static void* record(void* data)
    {
        auto* seen = static_cast<ut_Seen*>(data);
        seen->self = seen;
        seen->tid = gettid();
        return nullptr;
    }
};
} // namespace

TEST(UT_ThreadList, FindIdleByMode)
{
    UT_ThreadList list(3);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.at(-1), nullptr);
    EXPECT_EQ(list.at(3), nullptr);
    int32_t index = -1;
    EXPECT_EQ(list.findIdle(&index, 0), list.at(0));
    EXPECT_EQ(index, 0);

    ut_Hold hold;
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(list.at(i)->launchDefault(ut_Hold::wait, &hold));
    hold.waitForEntered(3);
    EXPECT_EQ(list.findIdle(&index, 0), nullptr) << "all busy";

    // The new thread is returned idle and takes the next index, 3, after the busy threads 0 to 2.
    UT_Thread* added = list.findIdle(&index, 2);
    EXPECT_EQ(list.count(), 4) << "mode 2 grows by one";
    EXPECT_EQ(index, 3);
    EXPECT_EQ(added, list.at(3));

    ASSERT_TRUE(added->launchDefault(ut_Hold::wait, &hold));
    // The counter is never reset, so 4 means the three earlier jobs plus this one.
    hold.waitForEntered(4);
    // Mode 1 blocks the calling thread, so another thread has to open the hold. The delay of 20 ms
    // gives the call time to find all four busy first.
    std::thread opener(
        [&]
        {
            usleep(20000);
            hold.open = true;
        });
    EXPECT_NE(list.findIdle(nullptr, 1), nullptr) << "mode 1 waits until a thread is idle";
    EXPECT_EQ(list.count(), 4);
    opener.join();
}

TEST(UT_ThreadSet, LaunchAllHandsTheLastThreadTheFirstData)
{
    UT_ThreadSet set(4, true);
    ASSERT_EQ(set.count(), 4);
    ut_Seen seen[4];
    set.setJob(ut_Seen::record);
    // The second argument is the stride in bytes from one job's data to the next; 0, as used
    // further down, gives every job the same pointer.
    set.setData(seen, sizeof(ut_Seen));
    set.launchAll();
    EXPECT_EQ(set.waitAll(true), 0);
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(seen[i].self, &seen[i]);
        EXPECT_NE(seen[i].tid, gettid());
    }
    // The last thread got data, the one before it data + stride, ...: relaunch on one thread
    // at a time to see which got which.
    for (int32_t i = 0; i < 4; ++i)
    {
        ut_Seen probe;
        set.at(i)->launchDefault(ut_Seen::record, &probe);
        // The probe is written by the other thread, so it may be read only after the job state has
        // returned to 0.
        set.at(i)->waitForJobState(0);
        // Reusable threads keep their kernel id between jobs, which identifies them here: thread 0
        // must match seen[3], and thread 3 must match seen[0].
        EXPECT_EQ(probe.tid, seen[3 - i].tid) << "thread " << i;
    }

    EXPECT_EQ(set.waitAll(false), 1) << "reusable threads stay alive";
    set.stopAll();
    for (int32_t i = 0; i < 4; ++i)
        set.at(i)->isAlive(true);
    EXPECT_EQ(set.waitAll(false), 0);
}

TEST(UT_ThreadSet, SetWithoutJobLaunchesNothing)
{
    UT_ThreadSet set(2, false);
    set.launchAll();
    EXPECT_EQ(set.waitAll(false), 0);
}

TEST(UT_ThreadSet, SingleInlineMemberRunsInTheCaller)
{
    // The flag that makes larger sets reusable lets a set of one run its job directly in the
    // caller. With false, as below, even a single job gets its own thread.
    UT_ThreadSet inlineSet(1, true);
    ut_Seen seen;
    inlineSet.setJob(ut_Seen::record);
    inlineSet.setData(&seen, 0);
    inlineSet.launchAll();
    EXPECT_EQ(seen.tid, gettid()) << "ran within launchAll";
    EXPECT_EQ(inlineSet.waitAll(false), 0);
    EXPECT_EQ(inlineSet.stopAll(), 1);

    UT_ThreadSet threaded(1, false);
    ut_Seen other;
    threaded.setJob(ut_Seen::record);
    threaded.setData(&other, 0);
    threaded.launchAll();
    threaded.waitAll(true);
    EXPECT_NE(other.tid, gettid());
}

TEST(UT_ThreadSet, ForcedDestroyEndsBlockedJobs)
{
#if defined(__SANITIZE_ADDRESS__)
    // A cancelled thread unwinds without telling AddressSanitizer that its stack is dropped;
    // the stale stack poison then trips the sanitizer itself.
    GTEST_SKIP() << "thread cancellation is not followed by AddressSanitizer";
#endif
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    UT_ThreadSet set(3, false);
    std::atomic<int> entered{0};
    struct Blocked
    {
        int fd;
        std::atomic<int>* entered;
    } blocked{fds[0], &entered};
    // The job is passed as a plain function pointer, so the lambda cannot capture anything and
    // gets the descriptor and counter through its data.
    set.setJob(
        [](void* data) -> void*
        {
            auto* b = static_cast<Blocked*>(data);
            b->entered->fetch_add(1);
            pollfd fd{b->fd, POLLIN, 0};
            // Nothing is written to the pipe and its write end stays open, so this wait without a
            // timeout does not end by itself. poll is a cancellation point, where a forced end can
            // take effect.
            poll(&fd, 1, -1);
            return nullptr;
        });
    set.setData(&blocked, 0);
    set.launchAll();
    // Waits until all three jobs have started, so that the forced destroy meets running jobs and
    // not threads still starting up.
    while (entered.load() < 3)
        std::this_thread::yield();
    set.destroyAll(true);
    EXPECT_EQ(set.count(), 0);
    // The pipe is closed only after the destroy; closing the write end earlier would wake the jobs
    // and let them finish normally.
    close(fds[0]);
    close(fds[1]);
}
