#include <UT/UT_Cache.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
/// A cache holding a number of bytes that records every request and frees at most perCall
/// bytes of it (all it is asked for when perCall is negative).
class TestCache : public UT_Cache
{
public:
    TestCache(std::vector<std::string>& log, const char* name, int64_t bytes, int64_t perCall = -1)
        : myLog(log), myName(name), myBytes(bytes), myPerCall(perCall)
    {
    }

    const char* cacheName() const override { return myName; }
    int64_t memoryUse() const override { return myBytes; }
    int64_t reduceMemory(int64_t bytes) override
    {
        myLog.push_back(std::string(myName) + ":" + std::to_string(bytes));
        const int64_t freed = std::min(myBytes, myPerCall < 0 ? bytes : std::min(bytes, myPerCall));
        myBytes -= freed;
        return freed;
    }

private:
    std::vector<std::string>& myLog;
    const char* myName;
    int64_t myBytes;
    int64_t myPerCall;
};
} // namespace

TEST(UT_Cache, SharesFollowTheCachesSizesLastRegisteredFirst)
{
    std::vector<std::string> log;
    TestCache big(log, "big", 300);
    TestCache small(log, "small", 100);
    EXPECT_EQ(UT_Cache::reduceAll(200), 200);
    EXPECT_EQ(log, (std::vector<std::string>{"small:50", "big:150"}));

    // Shares are rounded up, each from the need and total of the round's start:
    // big 150, small 50, a 200, b 100 of 500 asked for 7 get 3, 1, 3 and 2.
    log.clear();
    TestCache a(log, "a", 200);
    TestCache b(log, "b", 100);
    EXPECT_EQ(UT_Cache::reduceAll(7), 9);
    EXPECT_EQ(log, (std::vector<std::string>{"b:2", "a:3", "small:1", "big:3"}));
}

TEST(UT_Cache, RoundsStopWhenNothingIsLeftToAsk)
{
    std::vector<std::string> log;
    // An empty cache is never asked; one that frees nothing is asked once; one that frees a
    // byte a time is asked in every round, 21 at most.
    TestCache empty(log, "empty", 0);
    TestCache stuck(log, "stuck", 100, 0);
    TestCache slow(log, "slow", 100, 1);
    EXPECT_EQ(UT_Cache::reduceAll(1000), 21);
    ASSERT_EQ(log.size(), 22u);
    EXPECT_EQ(log[0], "slow:500"); // need 1000 * 100 / 200
    EXPECT_EQ(log[1], "stuck:500");
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("stuck:500")), 1);
    EXPECT_EQ(log.back(), "slow:436"); // need 980, slow's 80 of the total 180: 435.6, rounded up
}

TEST(UT_Cache, RegistrationAndTheChangeHook)
{
    int changes = 0;
    UTsetCacheRegistryHook([](void* data) { ++*static_cast<int*>(data); }, &changes);
    std::vector<std::string> log;
    {
        TestCache first(log, "first", 10);
        {
            TestCache gone(log, "gone", 10);
        }
        TestCache last(log, "last", 10);
        EXPECT_EQ(changes, 4);
        EXPECT_EQ(UT_Cache::reduceAll(20), 20);
        EXPECT_EQ(log, (std::vector<std::string>{"last:10", "first:10"}));
    }
    EXPECT_EQ(changes, 6);
    UTsetCacheRegistryHook(nullptr, nullptr);

    // Registered caches are all gone: nothing to ask.
    log.clear();
    EXPECT_EQ(UT_Cache::reduceAll(100), 0);
    EXPECT_TRUE(log.empty());

    TestCache whole(log, "whole", 64);
    whole.freeAll();
    EXPECT_EQ(log, (std::vector<std::string>{"whole:64"}));
    EXPECT_EQ(whole.memoryUse(), 0);
    EXPECT_FALSE(whole.hasFirstLimit());
    EXPECT_FALSE(whole.hasSecondLimit());
}
