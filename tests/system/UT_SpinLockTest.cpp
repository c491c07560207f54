/*
 * Runs the same cases over the four spin lock kinds, made from two switches, recursive and
 * counting, with narrower typed suites for what only recursive or only counting kinds do. The
 * shared cases read both switches from the lock type through ut_Kind and derive the expected
 * result from them. A recursive kind lets its holder in again, so whether a lock is really taken
 * is always asked from a second thread, either by one short try or against a holder thread that
 * keeps the lock until released. The last two cases cover a lock that starts out locked and the
 * memory layout of the plain one.
 */
#include <UT/UT_Clock.h>
#include <UT/UT_ElapsedTimer.h>
#include <UT/UT_SpinLock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace
{
// Declared without a body, so a type that is not a UT_SpinLockT fails to compile instead of
// getting default switches.
template <typename LOCK>
struct ut_Kind;
template <bool R, bool C>
struct ut_Kind<UT_SpinLockT<R, C>>
{
    static constexpr bool recursive = R;
    static constexpr bool counting = C;
};

/// tryLock from another thread, undone at once when it succeeded.
template <typename LOCK>
bool utOtherThreadGetsIn(LOCK &lock)
{
    bool got = false;
    // The unlock has to happen on the thread that took the lock. join() orders the write of got
    // before the read below, so a plain bool is enough. On a counting kind a failed try adds one
    // to the lock's count.
    std::thread([&] {
        got = lock.tryLock();
        if (got)
            lock.unlock();
    }).join();
    return got;
}

/// Holds a lock on its own thread until released.
template <typename LOCK>
class ut_Holder
{
public:
    explicit ut_Holder(LOCK &lock)
        : myThread([this, &lock] {
              lock.lock();
              myHeld = true;
              while (!myRelease)
                  std::this_thread::yield();
              lock.unlock();
          })
    {
        // The constructor returns only once the lock is held, so a case can expect its very next
        // try to fail.
        while (!myHeld)
            std::this_thread::yield();
    }
    ~ut_Holder() { release(); }
    // May be called more than once: the destructor calls it again, and joinable() is false by
    // then. A holder must be declared after its lock, so that the thread has ended before the lock
    // goes.
    void release()
    {
        myRelease = true;
        if (myThread.joinable())
            myThread.join();
    }

private:
    // Must stay above myThread. Members are initialised in the order of declaration, and the
    // thread reads both flags as soon as it starts.
    std::atomic<bool> myHeld{false}, myRelease{false};
    std::thread myThread;
};
} // namespace

template <typename LOCK>
class UT_SpinLockKinds : public testing::Test
{
};
using UT_SpinLockTypes =
    testing::Types<UT_RecursiveCountingSpinLock, UT_RecursiveSpinLock, UT_CountingSpinLock, UT_SpinLock>;
TYPED_TEST_SUITE(UT_SpinLockKinds, UT_SpinLockTypes);

template <typename LOCK>
class UT_RecursiveSpinLockKinds : public testing::Test
{
};
using UT_RecursiveSpinLockTypes = testing::Types<UT_RecursiveCountingSpinLock, UT_RecursiveSpinLock>;
TYPED_TEST_SUITE(UT_RecursiveSpinLockKinds, UT_RecursiveSpinLockTypes);

template <typename LOCK>
class UT_CountingSpinLockKinds : public testing::Test
{
};
using UT_CountingSpinLockTypes = testing::Types<UT_RecursiveCountingSpinLock, UT_CountingSpinLock>;
TYPED_TEST_SUITE(UT_CountingSpinLockKinds, UT_CountingSpinLockTypes);

TYPED_TEST(UT_SpinLockKinds, TryLockAndIsLocked)
{
    TypeParam lock;
    EXPECT_FALSE(lock.isLocked());
    EXPECT_TRUE(lock.tryLock());
    EXPECT_TRUE(lock.isLocked());
    EXPECT_FALSE(utOtherThreadGetsIn(lock));
    // Only a recursive kind lets its holder in again.
    EXPECT_EQ(lock.tryLock(), ut_Kind<TypeParam>::recursive);
    if (ut_Kind<TypeParam>::recursive)
    {
        lock.unlock();
        EXPECT_TRUE(lock.isLocked());
        EXPECT_FALSE(utOtherThreadGetsIn(lock)) << "released for others only by the second unlock";
    }
    lock.unlock();
    EXPECT_FALSE(lock.isLocked());
    EXPECT_TRUE(utOtherThreadGetsIn(lock));
    // Reports true for having taken the lock, hence the unlock that follows.
    EXPECT_TRUE(lock.lockReport());
    lock.unlock();
    EXPECT_EQ(lock.memoryBytes(true), int64_t(sizeof(TypeParam)));
    EXPECT_EQ(lock.memoryBytes(false), 0);
}

TYPED_TEST(UT_RecursiveSpinLockKinds, ReleasedOnlyByTheLastUnlock)
{
    // Three entries, the last through timedLock, need three unlocks: after two the other thread is
    // still kept out.
    TypeParam lock;
    lock.lock();
    lock.lock();
    EXPECT_TRUE(lock.timedLock(0)) << "re-entry within any time-out";
    lock.unlock();
    lock.unlock();
    EXPECT_FALSE(utOtherThreadGetsIn(lock));
    lock.unlock();
    EXPECT_TRUE(utOtherThreadGetsIn(lock));
}

TYPED_TEST(UT_SpinLockKinds, TimedLockTriesOnceThenTimesOut)
{
    TypeParam lock;
    EXPECT_TRUE(lock.timedLock(0)) << "a free lock within a time-out of 0";
    lock.unlock();
    // The count is compared as a difference, so only the attempt below matters. With a time-out of
    // 0 a counting kind adds exactly 1, the others 0.
    const uint32_t before = lock.contentionCount();
    {
        ut_Holder<TypeParam> holder(lock);
        EXPECT_FALSE(lock.timedLock(0));
        EXPECT_EQ(lock.contentionCount() - before, ut_Kind<TypeParam>::counting ? 1u : 0u) << "one failed round";

        UT_ElapsedTimer watch;
        watch.start();
        EXPECT_FALSE(lock.timedLock(40));
        // The time-out is given in milliseconds, the timer answers in seconds. Only the lower
        // bound is checked, since a busy machine may take longer.
        EXPECT_GE(watch.stop(), 0.040);
    }
    std::atomic<bool> held{false};
    std::thread briefHolder([&] {
        lock.lock();
        held = true;
        UTsleep(20);
        lock.unlock();
    });
    // Without this wait the main thread could get the lock first, and the case would not test
    // waiting at all.
    while (!held)
        std::this_thread::yield();
    // 10 seconds against a hold of about 20 ms: a slow machine still passes, and success shows
    // that the wait ends with the release.
    EXPECT_TRUE(lock.timedLock(10000)) << "gets the lock when the holder lets go";
    lock.unlock();
    briefHolder.join();
}

TYPED_TEST(UT_SpinLockKinds, StatisticsCountFailedAttempts)
{
    TypeParam lock;
    const uint32_t expected = ut_Kind<TypeParam>::counting ? 100 : 0;
    {
        ut_Holder<TypeParam> holder(lock);
        for (int i = 0; i < 100; ++i)
            EXPECT_FALSE(lock.tryLock());
        EXPECT_EQ(lock.contentionCount(), expected);
        // The flags are changed while another thread holds the lock; the 100 failures must still
        // read as 100 before and after.
        lock.clearFresh();
        lock.setUserFlag(true);
        EXPECT_EQ(lock.contentionCount(), expected) << "the flag bits are not part of the count";
        lock.setUserFlag(false);
        EXPECT_EQ(lock.contentionCount(), expected);
    }
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
    EXPECT_EQ(lock.contentionCount(), expected) << "successes do not count";
}

TYPED_TEST(UT_CountingSpinLockKinds, ContendedLockCountsItsBackoffRounds)
{
    TypeParam lock;
    lock.lock();
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        lock.lock();
        acquired = true;
        lock.unlock();
    });
    // Past the ten rounds of growing backoff, into the rounds that yield before every attempt.
    UT_ElapsedTimer patience;
    patience.start();
    // The count is the only sign of how far the waiter has got. The limit of 10 seconds keeps a
    // lock that stops counting from hanging the run.
    while (lock.contentionCount() < 15 && patience.elapsed() < 10.0)
        std::this_thread::yield();
    // EXPECT and not ASSERT: leaving the test here would destroy a thread that is still joinable,
    // which ends the program.
    EXPECT_GE(lock.contentionCount(), 15u);
    EXPECT_FALSE(acquired);
    lock.unlock();
    waiter.join();
    EXPECT_TRUE(acquired);
}

TYPED_TEST(UT_SpinLockKinds, ExcludesUnderContention)
{
    TypeParam lock;
    int64_t counter = 0; // guarded by lock
    constexpr int theThreads = 4, theIncrements = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < theThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < theIncrements; ++i)
            {
                lock.lock();
                // A plain increment on purpose: if two threads were ever inside together, updates
                // could be lost and the sum would fall short of 4 * 20000 = 80000.
                ++counter;
                lock.unlock();
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(counter, int64_t(theThreads) * theIncrements);
    EXPECT_FALSE(lock.isLocked());
}

TEST(UT_SpinLock, ConstructedLockedWithoutAnOwner)
{
    // No thread has locked these, yet any thread may unlock them, as the main thread does below.
    UT_SpinLock plain(true);
    UT_CountingSpinLock counting(true);
    EXPECT_TRUE(plain.isLocked());
    EXPECT_FALSE(plain.tryLock());
    EXPECT_FALSE(utOtherThreadGetsIn(counting));
    plain.unlock();
    counting.unlock();
    EXPECT_TRUE(utOtherThreadGetsIn(plain));
    EXPECT_TRUE(utOtherThreadGetsIn(counting));
    // Of the two tries from the other thread only the first failed, so the count is 1.
    EXPECT_EQ(counting.contentionCount(), 1u);
}

TEST(UT_SpinLock, PlainLockIsOneWord)
{
    // The shared-memory registry keeps one in its own 32-bit slot.
    static_assert(sizeof(UT_SpinLock) == sizeof(int32_t));
    // Raw storage with the lock built inside it lets memcpy read the word as bytes, without going
    // through a pointer of the wrong type. A locked lock reads 1, a free one 0.
    alignas(UT_SpinLock) unsigned char storage[sizeof(UT_SpinLock)];
    UT_SpinLock *lock = new (storage) UT_SpinLock;
    lock->lock();
    int32_t word;
    std::memcpy(&word, storage, sizeof(word));
    EXPECT_EQ(word, 1);
    lock->unlock();
    std::memcpy(&word, storage, sizeof(word));
    EXPECT_EQ(word, 0);
}
