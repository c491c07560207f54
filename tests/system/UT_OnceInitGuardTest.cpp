#include <UT/UT_Clock.h>
#include <UT/UT_OnceInitGuard.h>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace
{
struct ut_Built
{
    explicit ut_Built(std::atomic<int> &builds) : myValue(42) { builds.fetch_add(1); }
    int myValue;
};

ut_Built *utGetOrBuild(UT_RecursiveSRWLock &lock, std::atomic<ut_Built *> &global, std::atomic<int> &builds)
{
    ut_Built *built;
    UT_OnceInitGuard<ut_Built *> guard(lock, global, built);
    if (guard.needsInit())
    {
        UTsleep(5); // widen the window for the other first users
        built = new ut_Built(builds);
        guard.setPublish();
    }
    return built;
}
} // namespace

TEST(UT_OnceInitGuard, ConcurrentFirstUseBuildsExactlyOnce)
{
    UT_RecursiveSRWLock lock;
    std::atomic<ut_Built *> global{nullptr};
    std::atomic<int> builds{0};
    constexpr int theThreads = 12;
    std::latch start(theThreads);
    std::vector<ut_Built *> seen(theThreads);
    std::vector<int> values(theThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < theThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            seen[t] = utGetOrBuild(lock, global, builds);
            values[t] = seen[t]->myValue; // the object is complete when published
        });
    for (std::thread &t : threads)
        t.join();

    EXPECT_EQ(builds, 1);
    for (int t = 0; t < theThreads; ++t)
    {
        EXPECT_EQ(seen[t], global.load());
        EXPECT_EQ(values[t], 42);
    }
    EXPECT_FALSE(lock.isHeldByOther());
    delete global.load();
}

TEST(UT_OnceInitGuard, PublishedValueSkipsTheLock)
{
    UT_RecursiveSRWLock lock;
    std::atomic<int> builds{0};
    ut_Built existing(builds);
    std::atomic<ut_Built *> global{&existing};

    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        lock.lock();
        held = true;
        while (!done)
            std::this_thread::yield();
        lock.unlock();
    });
    while (!held)
        std::this_thread::yield();
    EXPECT_EQ(utGetOrBuild(lock, global, builds), &existing) << "returns without waiting for the holder";
    EXPECT_EQ(builds, 1);
    done = true;
    holder.join();
}

TEST(UT_OnceInitGuard, NothingIsPublishedUnlessAsked)
{
    UT_RecursiveSRWLock lock;
    std::atomic<bool> flag{false};
    bool value;
    {
        UT_OnceInitGuard<bool> guard(lock, flag, value);
        EXPECT_TRUE(guard.needsInit());
        value = true; // built, but not published
    }
    EXPECT_FALSE(flag.load());
    EXPECT_FALSE(lock.isHeldByOther());
    {
        UT_OnceInitGuard<bool> guard(lock, flag, value);
        EXPECT_TRUE(guard.needsInit()) << "the next user builds again";
        value = true;
        guard.setPublish();
    }
    EXPECT_TRUE(flag.load());
    {
        UT_OnceInitGuard<bool> guard(lock, flag, value);
        EXPECT_FALSE(guard.needsInit());
        EXPECT_TRUE(value);
    }
}
