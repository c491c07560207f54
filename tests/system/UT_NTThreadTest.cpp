/*
 * Exercises the life of a UT_NTThread from creation through launches and waits to its end,
 * together with the thread flags and task records its jobs see. Jobs are plain functions taking a
 * data pointer to a local of the test, so a test waits before it reads the result or lets the
 * local go. For a reusable thread that wait is waitForJobState(0), as the thread itself stays
 * alive; for the others it is isAlive(true), which lasts until the thread has ended. UT_NullThread
 * needs no wait because it runs the job inside launch.
 */
#include <UT/UT_NTThread.h>
#include <UT/UT_Performance.h>
#include <UT/UT_ThreadIndex.h>
#include <UT/UT_ThreadLimits.h>
#include <UT/UT_ThreadTaskRecord.h>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
/// A job that blocks until released: lets a test hold a thread busy for as long as it needs.
struct ut_Gate
{
    // Set by the job once it runs, while open is set by the test to let it go. Both are atomic
    // because two threads spin on them.
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};

    void waitUntilEntered() const
    {
        while (!entered.load())
            std::this_thread::yield();
    }

    static void* pass(void* data)
    {
        auto* gate = static_cast<ut_Gate*>(data);
        gate->entered = true;
        while (!gate->open.load())
            std::this_thread::yield();
        return nullptr;
    }
};

/// What a job saw of the thread it ran on.
struct ut_JobView
{
    // Filled in before the launch when the job should query its own thread; left null, the two
    // alive fields keep -1 for not asked.
    UT_Thread* thread = nullptr;
    pid_t tid = 0;
    int32_t index = 0;
    bool threadBody = false;
    int aliveFromBody = -1;
    int waitedAliveFromBody = -1;
    UT_ThreadTaskRecord* record = nullptr;
    UT_ThreadTaskRecord* parent = nullptr;
    UT_ThreadTaskRecord* previous = nullptr;
    int32_t recordIndex = 0;
    int32_t eventId = 0;
    size_t stackSize = 0;
    int arenaConcurrency = 0;
    int64_t liveSchedulers = 0;

    // Runs on the thread under test and records what that thread sees of itself. The view must
    // outlive the job, and the launcher may read it only after waiting.
    static void* look(void* data)
    {
        auto* view = static_cast<ut_JobView*>(data);
        view->tid = gettid();
        view->index = UTgetThreadIndex();
        view->threadBody = UTisThreadBody();
        if (view->thread)
        {
            view->aliveFromBody = view->thread->isAlive(false);
            view->waitedAliveFromBody = view->thread->isAlive(true);
        }
        view->record = UTgetCurrentThreadTaskRecord();
        view->parent = view->record ? view->record->parent : nullptr;
        view->previous = view->record ? view->record->previous : nullptr;
        view->recordIndex = view->record ? view->record->threadIndex : 0;
        view->eventId = view->record ? view->record->eventId : 0;
        pthread_attr_t attributes;
        // Reads the attributes of the running thread rather than the defaults, so stackSize is
        // what the thread really got. The attribute object has to be destroyed afterwards.
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &view->stackSize);
        pthread_attr_destroy(&attributes);
        view->arenaConcurrency = tbb::this_task_arena::max_concurrency();
        view->liveSchedulers = UTliveThreadSchedulers();
        return nullptr;
    }
};

void* utCount(void* data)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
    return nullptr;
}

void* utSleepThenSet(void* data)
{
    // The delay leaves a destructor that does not wait time to return while the flag is still
    // false.
    usleep(50000);
    static_cast<std::atomic<bool>*>(data)->store(true);
    return nullptr;
}

void* utRecordTid(void* data)
{
    // The vector has no lock: this works because jobs on one thread object do not overlap, and the
    // test reads it only after waiting for the last one.
    static_cast<std::vector<pid_t>*>(data)->push_back(gettid());
    return nullptr;
}
} // namespace

TEST(UT_NTThread, ReusableThreadRunsJobsBackToBackOnOneThread)
{
    std::unique_ptr<UT_NTThread> thread(UTnewOSThread(1, false));
    EXPECT_FALSE(thread->hasOSThread()) << "no thread before the first launch";
    EXPECT_EQ(thread->jobState(), 0);
    std::vector<pid_t> tids;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(
            thread->launchDefault(utRecordTid, &tids)); // each launch waits for the last job
    thread->waitForJobState(0);
    EXPECT_EQ(thread->jobState(), 0);
    ASSERT_EQ(tids.size(), 20u);
    // Twenty equal ids show that the launches shared one system thread, and the next check that it
    // was not the caller's.
    for (pid_t tid : tids)
        EXPECT_EQ(tid, tids[0]);
    EXPECT_NE(tids[0], gettid());
    EXPECT_TRUE(thread->isAlive(false)) << "a reusable thread waits for the next job";
}

TEST(UT_NTThread, LaunchOnABusyThreadWaitsForItsJob)
{
    std::unique_ptr<UT_NTThread> thread(UTnewOSThread(1, false));
    ut_Gate gate;
    ASSERT_TRUE(thread->launchDefault(ut_Gate::pass, &gate));
    // Makes sure the job is really running and will not finish before the gate opens, so the state
    // read next is certain to be 1.
    gate.waitUntilEntered();
    EXPECT_EQ(thread->jobState(), 1);

    std::atomic<bool> secondReturned{false};
    std::vector<pid_t> tids;
    // The second launch comes from another thread because it blocks until the gate opens, and the
    // test thread has to open it.
    std::thread other(
        [&]
        {
            thread->launchDefault(utRecordTid, &tids);
            secondReturned = true;
        });
    // Gives the other thread time to reach its launch. The check after it fails only if that
    // launch has already returned.
    usleep(20000);
    EXPECT_FALSE(secondReturned.load()) << "launch returned while the first job still ran";
    // Must come before the join: the other thread is stuck in its launch until the first job ends.
    gate.open = true;
    other.join();
    thread->waitForJobState(0);
    ASSERT_EQ(tids.size(), 1u);
    ut_JobView view;
    // A third job, launched only to learn the id of the thread so that it can be compared with the
    // one the waiting job recorded.
    thread->launchDefault(ut_JobView::look, &view);
    thread->waitForJobState(0);
    EXPECT_EQ(tids[0], view.tid) << "the waiting job ran on the same thread";
}

TEST(UT_NTThread, NonReusableRelaunchesNeitherLoseJobsNorHang)
{
    // A body that is not reusable reads as idle for a moment after its job, while it tears
    // down its own scheduler; a launch in that moment must start a new thread, not hand the
    // job to the body that is leaving.
    for (bool ownScheduler : {false, true})
    {
        std::unique_ptr<UT_NTThread> thread(UTnewOSThread(0, ownScheduler));
        std::atomic<int> runs{0};
        constexpr int theLaunches = 100;
        for (int i = 0; i < theLaunches; ++i)
            ASSERT_TRUE(thread->launchDefault(utCount, &runs));
        // Waits for the end of the last body. The earlier jobs are done by then, since each launch
        // waited for the one before, so 100 launches must have counted to 100.
        thread->isAlive(true);
        EXPECT_EQ(runs.load(), theLaunches) << "own scheduler " << ownScheduler;
        EXPECT_FALSE(thread->isAlive(false)) << "the thread ended after its job";
        EXPECT_FALSE(thread->hasOSThread());
    }
}

TEST(UT_NTThread, JobSeesItsThreadRecordAndBody)
{
    std::unique_ptr<UT_NTThread> thread(UTnewOSThread(1, true));
    UT_ThreadTaskRecord launcher;
    // Makes the launcher's record current on this thread, which is where launch finds the parent
    // for the job's record.
    UTperfPushThreadTask(&launcher, nullptr, UTgetThreadIndex());
    ut_JobView view;
    view.thread = thread.get();
    ASSERT_TRUE(thread->launchDefault(ut_JobView::look, &view));
    thread->waitForJobState(0);
    // Popped only after the job has finished, because the job's record points to this local.
    UTpopThreadTaskRecord(&launcher);

    EXPECT_EQ(view.aliveFromBody, 1) << "the body is alive to itself";
    EXPECT_EQ(view.waitedAliveFromBody, 1) << "and does not wait for its own end";
    EXPECT_TRUE(view.threadBody);
    EXPECT_FALSE(UTisThreadBody()) << "the launching thread is no thread body";
    ASSERT_NE(view.record, nullptr) << "the job runs inside a task record";
    EXPECT_EQ(view.parent, &launcher) << "whose parent is the launcher's current record";
    EXPECT_EQ(view.recordIndex, view.index);
    EXPECT_EQ(view.previous, nullptr);
    EXPECT_EQ(view.eventId, -1) << "nothing is recorded";
    // The thread was created with its own scheduler, so its arena offers the full worker limit.
    EXPECT_EQ(view.arenaConcurrency, UTmaxWorkerThreads()) << "own scheduler";
    EXPECT_GE(view.liveSchedulers, 1);
    EXPECT_EQ(UTgetCurrentThreadTaskRecord(), nullptr);

    // After the job the body's current record is its previous one again.
    ut_JobView next;
    // No record is current on the launching thread any more, so this job has no parent. A null
    // previous shows that the first job's record was removed from the body.
    thread->launchDefault(ut_JobView::look, &next);
    thread->waitForJobState(0);
    EXPECT_EQ(next.parent, nullptr);
    EXPECT_EQ(next.previous, nullptr);
}

TEST(UT_NTThread, StackSizeIsTheRequestOrTheDefault)
{
    struct Case
    {
        int32_t requested;
        size_t expected;
    };
    // Zero and negative requests fall back to 0x800000 bytes, that is 8 MiB. Positive ones are
    // taken as they are, both below the default (1 << 20, 1 MiB) and above it (1 << 25, 32 MiB).
    for (Case c :
         {Case{0, 0x800000}, Case{-1, 0x800000}, Case{1 << 20, 1 << 20}, Case{1 << 25, 1 << 25}})
    {
        std::unique_ptr<UT_NTThread> thread(UTnewOSThread(0, false));
        ut_JobView view;
        ASSERT_TRUE(thread->launch(ut_JobView::look, &view, c.requested));
        thread->isAlive(true);
        EXPECT_EQ(view.stackSize, c.expected) << c.requested;
    }
}

TEST(UT_NTThread, DestructorWaitsForTheRunningJob)
{
    for (int reusable : {0, 1})
    {
        std::atomic<bool> done{false};
        UT_NTThread* thread = UTnewOSThread(reusable, true);
        ASSERT_TRUE(thread->launchDefault(utSleepThenSet, &done));
        // The job still holds a pointer to the local flag, so the destructor may return only after
        // the job has written to it.
        delete thread;
        EXPECT_TRUE(done.load()) << "reusable " << reusable;
    }
    // An idle reusable thread is asked to leave; one never launched has nothing to wait for.
    UT_NTThread* idle = UTnewOSThread(1, false);
    std::atomic<int> runs{0};
    idle->launchDefault(utCount, &runs);
    idle->waitForJobState(0);
    delete idle;
    delete UTnewOSThread(1, true);
    // Still 1: being asked to leave did not run the last job again.
    EXPECT_EQ(runs.load(), 1);
}

TEST(UT_NTThread, WaitForJobStateFollowsTheJob)
{
    std::unique_ptr<UT_NTThread> thread(UTnewOSThread(1, false));
    thread->waitForJobState(1); // no thread yet: returns at once
    ut_Gate gate;
    thread->launchDefault(ut_Gate::pass, &gate);
    thread->waitForJobState(1);
    EXPECT_EQ(thread->jobState(), 1);
    // Another thread opens the gate because this one blocks in waitForJobState(0) until the job
    // ends.
    std::thread opener(
        [&]
        {
            gate.waitUntilEntered();
            usleep(10000);
            gate.open = true;
        });
    thread->waitForJobState(0);
    EXPECT_TRUE(gate.open.load());
    EXPECT_EQ(thread->jobState(), 0);
    opener.join();
}

TEST(UT_NTThread, TerminateCancelsABlockedJobAndForgetsTheThread)
{
#if defined(__SANITIZE_ADDRESS__)
    // A cancelled thread unwinds without telling AddressSanitizer that its stack is dropped;
    // the stale stack poison then trips the sanitizer itself.
    GTEST_SKIP() << "thread cancellation is not followed by AddressSanitizer";
#endif
    int fds[2];
    // The job polls the read end of a pipe nobody writes to, so it can end only by being
    // cancelled; poll is a cancellation point.
    ASSERT_EQ(pipe(fds), 0);
    struct Blocked
    {
        int fd;
        std::atomic<bool> entered{false};
        std::atomic<bool> unwound{false};
    } blocked{fds[0]};
    auto pollForever = [](void* data) -> void*
    {
        auto* b = static_cast<Blocked*>(data);
        struct Unwound
        {
            Blocked* b;
            // Runs when the cancelled thread's stack is unwound, which is how the test sees that
            // destructors in the job were honoured.
            ~Unwound() { b->unwound = true; }
        } mark{b};
        // Set after the mark exists, so a cancellation that follows is sure to find it on the
        // stack.
        b->entered = true;
        pollfd fd{b->fd, POLLIN, 0};
        poll(&fd, 1, -1); // nothing is ever written
        return nullptr;
    };
    std::unique_ptr<UT_NTThread> thread(UTnewOSThread(0, false));
    ASSERT_TRUE(thread->launchDefault(pollForever, &blocked));
    // Cancelling before the job has started would leave no stack to unwind and the later check
    // would fail.
    while (!blocked.entered.load())
        std::this_thread::yield();
    thread->terminate();
    EXPECT_FALSE(thread->isAlive(false));
    EXPECT_TRUE(blocked.unwound.load()) << "the job's stack was unwound";

    // The object stays usable.
    std::atomic<int> runs{0};
    // After terminate the object has forgotten its old thread, so this launch has to start a new
    // one.
    ASSERT_TRUE(thread->launchDefault(utCount, &runs));
    thread->isAlive(true);
    EXPECT_EQ(runs.load(), 1);
    close(fds[0]);
    close(fds[1]);

    // An idle reusable thread just leaves.
    std::unique_ptr<UT_NTThread> idle(UTnewOSThread(1, false));
    idle->launchDefault(utCount, &runs);
    idle->waitForJobState(0);
    idle->terminate();
    EXPECT_FALSE(idle->isAlive(false));
}

TEST(UT_NullThread, RunsTheJobInTheCaller)
{
    UT_NullThread thread;
    ut_JobView view;
    EXPECT_TRUE(thread.launch(ut_JobView::look, &view, 0));
    // The view is complete as soon as launch returns, and the equal ids show that no other thread
    // was involved.
    EXPECT_EQ(view.tid, gettid());
    EXPECT_EQ(thread.jobState(), 0);
    thread.waitForJobState(1); // returns at once
    EXPECT_EQ(thread.isAlive(true), 0);
    EXPECT_EQ(thread.hasOSThread(), 0);
    EXPECT_EQ(thread.isReusable(), 1);
    EXPECT_EQ(thread.suspend(), 0);
    EXPECT_EQ(thread.isAvailable(), 1);
    EXPECT_TRUE(thread.launch(nullptr, nullptr, 0)) << "a null job runs nothing";
}

TEST(UT_Thread, ThreadingFlagIsPerThread)
{
    EXPECT_TRUE(UTthreadingEnabledHere());
    EXPECT_TRUE(UTsetThreadingEnabledHere(false)) << "gives the previous state";
    EXPECT_FALSE(UTthreadingEnabledHere());
    bool other = false;
    std::thread([&] { other = UTthreadingEnabledHere(); }).join();
    EXPECT_TRUE(other);
    // The returned value is the state before the call, false from the change above. This call also
    // leaves the thread enabled for the tests that follow.
    EXPECT_FALSE(UTsetThreadingEnabledHere(true));
    EXPECT_TRUE(UTthreadingEnabledHere());
}

TEST(UT_Thread, OnlyThreadBodiesLowerTheirPriority)
{
    // The test's own thread is not a thread body, so the request is refused and its policy stays
    // as it was, which the last check confirms.
    EXPECT_FALSE(UTlowerThreadBodyPriority());
    struct Seen
    {
        bool lowered = false;
        int policy = -1;
    } seen;
    std::unique_ptr<UT_NTThread> thread(UTnewOSThread(0, false));
    thread->launchDefault(
        [](void* data) -> void*
        {
            auto* s = static_cast<Seen*>(data);
            s->lowered = UTlowerThreadBodyPriority();
            // An id of 0 means the calling thread, so this reads the policy of the body and not
            // that of the test thread.
            s->policy = sched_getscheduler(0);
            return nullptr;
        },
        &seen);
    thread->isAlive(true);
    EXPECT_TRUE(seen.lowered);
    EXPECT_EQ(seen.policy, SCHED_IDLE);
    EXPECT_NE(sched_getscheduler(0), SCHED_IDLE);
}

TEST(UT_ThreadTaskRecord, PushAndPopNest)
{
    UT_ThreadTaskRecord outer, inner, parent;
    ASSERT_EQ(UTgetCurrentThreadTaskRecord(), nullptr);
    // The two links differ: parent is whatever the caller passes in, while previous is the record
    // that was current on this thread, here none.
    EXPECT_EQ(UTperfPushThreadTask(&outer, &parent, UTgetThreadIndex()), &outer);
    UTperfPushThreadTask(&inner, &outer, 0);
    EXPECT_EQ(UTgetCurrentThreadTaskRecord(), &inner);
    EXPECT_EQ(inner.previous, &outer);
    EXPECT_EQ(outer.previous, nullptr);
    EXPECT_EQ(outer.parent, &parent);
    EXPECT_EQ(outer.threadIndex, UTgetThreadIndex());
    EXPECT_EQ(inner.eventId, -1);
    EXPECT_FALSE(UTperfRecordingThreadTasks());
    // Records are popped in the reverse order of their pushes, each pop making the previous one
    // current again. They are locals, so none may stay current when the test returns.
    UTpopThreadTaskRecord(&inner);
    EXPECT_EQ(UTgetCurrentThreadTaskRecord(), &outer);
    UTpopThreadTaskRecord(&outer);
    EXPECT_EQ(UTgetCurrentThreadTaskRecord(), nullptr);
}
