/*
 * Exercises the recursive lock, its condition wait and its two guard classes by looking at the
 * lock from a second thread, since the holder's own attempts succeed at any depth. Most tests take
 * some levels, probe from outside, then drop the levels one at a time and expect the lock to look
 * free only after the last. Threads are steered by atomic flags, or by plain variables that are
 * touched under the lock and read again after join. A wake-up or release that never comes shows up
 * as a hang, because the waits on flags and conditions have no time limit.
 */
#include <UT/UT_ElapsedTimer.h>
#include <UT/UT_RecursiveSRWLock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
/// Spins (yielding) until flag is set.
void utWaitFor(const std::atomic<bool> &flag)
{
    while (!flag.load())
        std::this_thread::yield();
}

/// What another thread sees of the lock: {tryLock succeeded, isHeldByOther}. A successful try is
/// undone at once.
std::pair<bool, bool> utSeenFromOtherThread(UT_RecursiveSRWLock &lock)
{
    std::pair<bool, bool> seen;
    // The probe needs a thread of its own, as the caller may hold the lock and would simply gain a
    // level. Joining before the return makes the plain pair safe to read and ends the probe's
    // hold.
    std::thread([&] {
        // This question has to come before the try: after a successful tryLock the probing thread
        // is itself the holder, and the answer would be false whatever the state was before.
        seen.second = lock.isHeldByOther();
        seen.first = lock.tryLock();
        if (seen.first)
            lock.unlock();
    }).join();
    return seen;
}
} // namespace

TEST(UT_RecursiveSRWLock, OtherThreadsGetInOnlyAfterTheLastUnlock)
{
    UT_RecursiveSRWLock lock;
    ASSERT_TRUE(lock.tryLock());
    ASSERT_TRUE(lock.tryLock()) << "the holder's try always succeeds and counts";
    lock.lock();
    for (int depth = 3; depth >= 1; --depth)
    {
        EXPECT_EQ(utSeenFromOtherThread(lock), std::make_pair(false, true)) << "depth " << depth;
        lock.unlock();
    }
    EXPECT_EQ(utSeenFromOtherThread(lock), std::make_pair(true, false));
}

TEST(UT_RecursiveSRWLock, BlockedLockProceedsAfterTheLastUnlock)
{
    UT_RecursiveSRWLock lock;
    std::atomic<bool> acquired{false};
    lock.lock();
    lock.lock();
    std::thread waiter([&] {
        lock.lock();
        acquired = true;
        lock.unlock();
    });
    // The sleep gives the waiter time to reach its lock call. If it starts late, the check below
    // still passes, so a slow machine can hide an error here but cannot cause a false failure.
    UTsleep(30);
    EXPECT_FALSE(acquired);
    lock.unlock();
    UTsleep(30);
    EXPECT_FALSE(acquired) << "one level is still held";
    lock.unlock();
    waiter.join();
    EXPECT_TRUE(acquired);
}

TEST(UT_RecursiveSRWLock, IsHeldByOtherLeavesTheLockAsItFoundIt)
{
    UT_RecursiveSRWLock lock;
    EXPECT_FALSE(lock.isHeldByOther()) << "free";

    lock.lock();
    EXPECT_FALSE(lock.isHeldByOther()) << "held by the caller";
    lock.unlock();
    EXPECT_EQ(utSeenFromOtherThread(lock), std::make_pair(true, false)) << "the caller's check left no level behind";

    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        lock.lock();
        held = true;
        utWaitFor(done);
        lock.unlock();
    });
    utWaitFor(held);
    EXPECT_TRUE(lock.isHeldByOther());
    EXPECT_TRUE(lock.isHeldByOther()) << "asking again changes nothing";
    done = true;
    holder.join();
    EXPECT_FALSE(lock.isHeldByOther());
}

TEST(UT_RecursiveSRWLock, TimedLockTestsTheTimeOutFirst)
{
    struct Case
    {
        int milliseconds;
        bool callerHolds;
        bool expected;
    };
    // A time-out of 0 or below fails even where the lock is free or already the caller's, so
    // timedLock is no substitute for tryLock. Only the 50 ms cases succeed.
    const Case cases[] = {
        {0, false, false}, {-5, false, false}, {50, false, true},
        {0, true, false},  {50, true, true},
    };
    for (const Case &c : cases)
    {
        UT_RecursiveSRWLock lock;
        if (c.callerHolds)
            lock.lock();
        EXPECT_EQ(lock.timedLock(c.milliseconds), c.expected) << c.milliseconds << (c.callerHolds ? " held" : " free");
        // A successful timedLock adds a level that needs its own unlock. For {50, true, true} the
        // depth goes 1, 2, then back through 1 to 0, which the probe below confirms.
        if (c.expected)
            lock.unlock();
        if (c.callerHolds)
            lock.unlock();
        EXPECT_EQ(utSeenFromOtherThread(lock), std::make_pair(true, false)) << c.milliseconds;
    }
}

TEST(UT_RecursiveSRWLock, TimedLockAgainstAHolder)
{
    UT_RecursiveSRWLock lock;
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        lock.lock();
        lock.lock();
        held = true;
        utWaitFor(release);
        // Leaves one of two levels, so the timed wait in the main thread has to last through the
        // sleep that follows.
        lock.unlock();
        UTsleep(30);
        lock.unlock();
    });
    utWaitFor(held);

    UT_ElapsedTimer watch;
    watch.start();
    EXPECT_FALSE(lock.timedLock(50));
    EXPECT_GE(watch.stop(), 0.050);

    // The holder lets go 30 ms into this wait, after its last level.
    release = true;
    watch.start();
    EXPECT_TRUE(lock.timedLock(10000));
    // The bound is below the holder's 30 ms because the holder may see the flag and begin its
    // sleep shortly before the watch starts.
    EXPECT_GE(watch.stop(), 0.025);
    lock.unlock();
    holder.join();
}

TEST(UT_RecursiveSRWLock, WaitForConditionReleasesEveryLevelAndRestoresThem)
{
    UT_RecursiveSRWLock lock;
    UT_ConditionVariable condition;
    bool ready = false; // guarded by lock
    std::atomic<bool> waiting{false}, atDepthOne{false}, checked{false};
    bool retook = false;

    std::thread waiter([&] {
        lock.lock();
        lock.lock();
        lock.lock();
        waiting = true;
        // The condition is tested again after each wake-up, since a condition variable may wake
        // without a signal.
        while (!ready)
            lock.waitForCondition(condition);
        // Success raises the depth from 3 to 4, so the three unlocks leave exactly one level for
        // the main thread to probe. Had the wait restored fewer levels, the lock would look free
        // there.
        retook = lock.tryLock(); // the waiter owns the lock again
        lock.unlock();
        lock.unlock();
        lock.unlock();
        atDepthOne = true;
        utWaitFor(checked);
        lock.unlock();
    });

    utWaitFor(waiting);
    lock.lock(); // gets in only while the waiter sleeps, its three levels released
    ready = true;
    condition.wakeOne();
    lock.unlock();

    utWaitFor(atDepthOne);
    EXPECT_EQ(utSeenFromOtherThread(lock), std::make_pair(false, true)) << "the waiter came back at depth 3";
    checked = true;
    waiter.join();
    EXPECT_TRUE(retook);
    EXPECT_EQ(utSeenFromOtherThread(lock), std::make_pair(true, false));
}

TEST(UT_RecursiveSRWLock, WakeAllWakesEveryWaiter)
{
    UT_RecursiveSRWLock lock;
    UT_ConditionVariable condition;
    bool go = false;   // guarded by lock
    int waiting = 0;   // guarded by lock
    int finished = 0;  // guarded by lock
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            UT_RecursiveLockScope outer(lock);
            UT_RecursiveLockScope inner(lock);
            ++waiting;
            while (!go)
                lock.waitForCondition(condition);
            ++finished;
        });
    // A waiter counts itself and enters the wait without letting go of the lock in between. Seeing
    // 4 under the lock therefore means that all four have released it inside waitForCondition, so
    // wakeAll has four threads to wake. The yield runs after the scope has ended, with the lock
    // free.
    for (bool all = false; !all; std::this_thread::yield())
    {
        UT_RecursiveLockScope scope(lock);
        all = waiting == 4;
    }
    {
        UT_RecursiveLockScope scope(lock);
        go = true;
        condition.wakeAll();
    }
    for (std::thread &t : waiters)
        t.join();
    EXPECT_EQ(finished, 4);
}

TEST(UT_RecursiveSRWLock, PingPongLosesNoWakeUp)
{
    UT_RecursiveSRWLock lock;
    UT_ConditionVariable condition;
    int turn = 0; // guarded by lock; each side waits for its parity
    constexpr int theRounds = 2000;
    // Side 0 moves on even turns and side 1 on odd ones, each move handing over to the other. With
    // two threads at most one can be waiting, so wakeOne is enough.
    auto play = [&](int parity) {
        for (int round = 0; round < theRounds; ++round)
        {
            UT_RecursiveLockScope scope(lock);
            while (turn % 2 != parity)
                lock.waitForCondition(condition);
            ++turn;
            condition.wakeOne();
        }
    };
    std::thread odd(play, 1);
    play(0);
    odd.join();
    EXPECT_EQ(turn, 2 * theRounds);
}

TEST(UT_RecursiveSRWLock, NestedLockingUnderContentionExcludes)
{
    UT_RecursiveSRWLock lock;
    // Deliberately not atomic: if two threads were ever inside together, increments could be lost
    // and the total would fall short of 8 * 20000 = 160000.
    int64_t counter = 0; // guarded by lock
    constexpr int theThreads = 8, theIncrements = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < theThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < theIncrements; ++i)
            {
                lock.lock();
                lock.lock();
                ++counter;
                lock.unlock();
                lock.unlock();
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(counter, int64_t(theThreads) * theIncrements);
}

TEST(UT_RecursiveSRWLock, ConstructedLockedAndMemory)
{
    // The level taken by the constructor belongs to the constructing thread, and a single unlock
    // gives it back.
    UT_RecursiveSRWLock lock(true);
    EXPECT_EQ(utSeenFromOtherThread(lock), std::make_pair(false, true));
    lock.unlock();
    EXPECT_EQ(utSeenFromOtherThread(lock), std::make_pair(true, false));

    UT_RecursiveSRWLock unlocked(false);
    EXPECT_FALSE(unlocked.isHeldByOther());
    EXPECT_EQ(lock.memoryBytes(true), int64_t(sizeof(UT_RecursiveSRWLock)));
    EXPECT_EQ(lock.memoryBytes(false), 0);
}

TEST(UT_RecursiveSRWLock, ScopeAndHolderRelease)
{
    UT_RecursiveSRWLock lock;
    {
        UT_RecursiveLockScope scope(lock);
        EXPECT_EQ(utSeenFromOtherThread(lock), std::make_pair(false, true));
    }
    EXPECT_EQ(utSeenFromOtherThread(lock), std::make_pair(true, false));

    lock.lock(); // one level of our own under the holder's
    {
        // The holder brings the depth to 2 and its first release to 1. The second release and the
        // destructor must do nothing, or our own level would go too and the probes would find the
        // lock free.
        UT_RecursiveLockHolder holder(&lock);
        holder.release();
        holder.release();
        EXPECT_EQ(utSeenFromOtherThread(lock), std::make_pair(false, true)) << "only the holder's level went";
    }
    EXPECT_EQ(utSeenFromOtherThread(lock), std::make_pair(false, true)) << "no second release at scope end";
    lock.unlock();
    EXPECT_EQ(utSeenFromOtherThread(lock), std::make_pair(true, false));

    {
        UT_RecursiveLockHolder holder(&lock);
        EXPECT_EQ(utSeenFromOtherThread(lock), std::make_pair(false, true));
    }
    EXPECT_EQ(utSeenFromOtherThread(lock), std::make_pair(true, false));

    UT_RecursiveLockHolder none(nullptr);
    none.release();
}
