/*
 * Checks how threads receive their small indices and how a per-thread table maps those indices to
 * slots. Worker threads write their findings into vectors at their own position, and the main
 * thread compares them after the join, so the vectors need no lock. Indices belong to the process
 * and are used up for good, so the tests compare them with each other and leave exact values to a
 * child program.
 */
#include <UT/UT_PerThreadTable.h>
#include <UT/UT_ThreadIndex.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{
/// Starts count threads at once, each running body(i), and joins them.
template <typename F> void utRunThreads(int count, F body)
{
    // Threads spin on this flag until all of them have been created, which makes their first calls
    // overlap as far as possible. The lambdas hold body and the flag by reference, so the joins
    // must come before this function returns.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back(
            [&, i]
            {
                while (!go.load())
                    std::this_thread::yield();
                body(i);
            });
    go = true;
    for (std::thread& t : threads)
        t.join();
}
} // namespace

TEST(UT_ThreadIndex, ThreadsGetConsecutiveIndicesOnFirstUse)
{
    constexpr int theThreads = 40;
    std::vector<int32_t> before(theThreads), first(theThreads), again(theThreads);
    utRunThreads(theThreads,
                 [&](int i)
                 {
                     // Read before the first UTgetThreadIndex() call, because that call is what
                     // assigns the index; 0 means none yet.
                     before[i] = theUTthreadIndex;
                     first[i] = UTgetThreadIndex();
                     again[i] = UTgetThreadIndex();
                 });
    EXPECT_EQ(std::count(before.begin(), before.end(), 0), theThreads)
        << "a thread that never asked has no index";
    EXPECT_EQ(first, again) << "an index never changes";
    // Threads reach the counter in any order, so only the sorted values can be checked for gaps.
    // With 40 threads and a lowest index of 5, they must be 5 to 44.
    std::vector<int32_t> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_GE(sorted.front(), 1);
    for (int i = 1; i < theThreads; ++i)
        EXPECT_EQ(sorted[i], sorted[i - 1] + 1) << "indices are handed out one after another";

    // A later thread gets the next index: the counter never goes back.
    int32_t later = 0;
    std::thread([&] { later = UTgetThreadIndex(); }).join();
    EXPECT_GT(later, sorted.back());
}

TEST(UT_ThreadIndex, FirstThreadOfAProcessGetsOne)
{
    // A new process is needed because other tests may already have used up index 1 in this one.
    // The child does the check and reports it as its exit status.
    const int status = std::system(QUILLON_PROG_THREAD_INDEX_CHILD);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's message on standard error";
}

TEST(UT_ThreadIndex, MainThreadIsTheFirstThatAsks)
{
    int32_t index = 0;
    int32_t id = 0;
    // The first request may come from a thread that is not the process's main one, and later
    // callers must still get the same record. An earlier request in this process may have made it
    // already, so the index is only required to be at least 1.
    std::thread(
        [&]
        {
            index = UTgetMainThreadIndex();
            id = UTgetMainThreadId();
        })
        .join();
    EXPECT_EQ(UTgetMainThreadIndex(), index) << "the record is made once and kept";
    EXPECT_EQ(UTgetMainThreadId(), id);
    EXPECT_GE(index, 1);
    EXPECT_NE(id, 0);
}

TEST(UT_PerThreadTable, SlotsAreZeroAndStablePastTheInlineOnes)
{
    constexpr int theThreads = 40;
    UT_PerThreadTable<int64_t> table;

    // Every thread's own slot starts zero and keeps its address; a thread that never asked
    // for its index gets one from slotFor(0).
    std::vector<int64_t*> own(theThreads), ownAgain(theThreads);
    std::vector<int32_t> index(theThreads);
    std::vector<int64_t> initial(theThreads);
    utRunThreads(theThreads,
                 [&](int i)
                 {
                     own[i] = table.slotFor(0);
                     // The index is read directly, not through UTgetThreadIndex(), to prove that
                     // slotFor(0) alone assigned it.
                     index[i] = theUTthreadIndex;
                     initial[i] = *own[i];
                     *own[i] = index[i];
                     ownAgain[i] = table.slotFor(0);
                 });
    for (int i = 0; i < theThreads; ++i)
    {
        EXPECT_GE(index[i], 1) << "slotFor(0) assigned the index";
        EXPECT_EQ(initial[i], 0);
        EXPECT_EQ(own[i], ownAgain[i]);
        EXPECT_EQ(table.slotFor(index[i]), own[i]) << "the same slot by index, from another thread";
        EXPECT_EQ(*table.slotFor(index[i]), index[i]);
    }

    // Indices 1 to 32 are inline, one cache line apart; later ones are separate, stable and
    // distinct (they may be looked up before their thread exists).
    for (int32_t k = 2; k <= 32; ++k)
        EXPECT_EQ(reinterpret_cast<char*>(table.slotFor(k)) -
                      reinterpret_cast<char*>(table.slotFor(k - 1)),
                  64);
    std::vector<int64_t*> beyond;
    for (int32_t k = 33; k <= 300; ++k)
    {
        int64_t* slot = table.slotFor(k);
        // Overflow slots start on a 64-byte boundary too, so two threads' slots do not share a
        // cache line of that size.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(slot) % 64, 0u) << k;
        EXPECT_EQ(table.slotFor(k), slot) << k;
        beyond.push_back(slot);
    }
    // Sorting puts equal addresses side by side, so adjacent_find reaches the end only if all 268
    // slots are distinct.
    std::sort(beyond.begin(), beyond.end());
    EXPECT_EQ(std::adjacent_find(beyond.begin(), beyond.end()), beyond.end());
    for (int64_t* slot : beyond)
        EXPECT_TRUE(slot < table.slotFor(1) || slot > table.slotFor(32));
}

TEST(UT_PerThreadTable, EachTableKeepsItsOwnOverflowSlots)
{
    // Lookups in turn over more tables than a thread remembers slots of.
    std::vector<std::unique_ptr<UT_PerThreadTable<int32_t>>> tables;
    // Index 50 lies past the 32 inline slots. Each table stores its own number there, so a
    // remembered slot used for the wrong table shows up as a wrong value in the rounds below.
    for (int32_t i = 0; i < 9; ++i)
    {
        tables.push_back(std::make_unique<UT_PerThreadTable<int32_t>>());
        *tables.back()->slotFor(50) = i + 1;
    }
    for (int round = 0; round < 3; ++round)
        for (int32_t i = 0; i < 9; ++i)
            EXPECT_EQ(*tables[i]->slotFor(50), i + 1) << "table " << i;

    // A table made where a destroyed one lived starts from zero.
    for (int i = 0; i < 20; ++i)
    {
        // Each round leaves 7 behind and frees the table, so the next one may get the same
        // address. A slot remembered by address alone would then read 7 instead of 0.
        auto table = std::make_unique<UT_PerThreadTable<int32_t>>();
        ASSERT_EQ(*table->slotFor(60), 0) << "round " << i;
        *table->slotFor(60) = 7;
    }
}

TEST(UT_PerThreadTable, ConcurrentFirstLookupsOfOneOverflowSlotAgree)
{
    UT_PerThreadTable<int32_t> table;
    std::vector<int32_t*> seen(16);
    // All 16 threads ask for the same index 1000 at once, so they compete to create one slot;
    // every one must come away with the winner's address.
    utRunThreads(16, [&](int i) { seen[i] = table.slotFor(1000); });
    for (int32_t* slot : seen)
        EXPECT_EQ(slot, seen[0]);
}
