#include <UT/UT_ParallelLoop.h>

#include <tests/support/WorkerThreads.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
using Range = UT_BlockedRange<int64_t>;

/// One call of a body: the piece it was given and where it ran.
struct Call
{
    int64_t begin;
    int64_t end;
    int64_t grain;
    const Range* object;
    int32_t thread;
};

/// A body that records every call.
class Recorder
{
public:
    void operator()(const Range& piece) const
    {
        const std::lock_guard<std::mutex> lock(myLock);
        myCalls.push_back(
            {piece.begin(), piece.end(), piece.grainsize(), &piece, UTgetThreadIndex()});
    }

    /// The calls in the order of their pieces.
    std::vector<Call> sorted() const
    {
        std::vector<Call> calls = myCalls;
        std::sort(calls.begin(), calls.end(),
                  [](const Call& a, const Call& b) { return a.begin < b.begin; });
        return calls;
    }
    const std::vector<Call>& calls() const { return myCalls; }

private:
    mutable std::mutex myLock;
    mutable std::vector<Call> myCalls;
};

/// The calls' pieces tile [begin, end) exactly, each of length lo..hi.
void expectTiling(const std::vector<Call>& sorted, int64_t begin, int64_t end, int64_t lo,
                  int64_t hi)
{
    ASSERT_FALSE(sorted.empty());
    EXPECT_EQ(sorted.front().begin, begin);
    EXPECT_EQ(sorted.back().end, end);
    for (size_t k = 0; k < sorted.size(); ++k)
    {
        const int64_t length = sorted[k].end - sorted[k].begin;
        EXPECT_GE(length, lo) << "piece " << k;
        EXPECT_LE(length, hi) << "piece " << k;
        if (k > 0)
        {
            EXPECT_EQ(sorted[k].begin, sorted[k - 1].end) << "piece " << k;
        }
    }
}

/// Threads with indices up to this many are watched for their current task records.
constexpr int32_t theWatchedThreads = 128;

std::vector<UT_ThreadTaskRecord*> currentRecords()
{
    std::vector<UT_ThreadTaskRecord*> records(theWatchedThreads + 1, nullptr);
    for (int32_t index = 1; index <= theWatchedThreads; ++index)
        records[index] = *UTthreadTaskRecordTable().slotFor(index);
    return records;
}

} // namespace

/// Splitting halves at begin + (end - begin) / 2 with the left part kept; both halves keep both
/// grains; a range is split only while its size, taken unsigned, exceeds both grains.
TEST(UT_ParallelLoop, CoarsenedRangeSplitsInHalves)
{
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    constexpr int64_t highest = std::numeric_limits<int64_t>::max();
    struct Case
    {
        int64_t begin, end, grain, coarse;
        bool divisible;
        int64_t middle;
    };
    const Case cases[] = {
        {0, 10, 1, 4, true, 5},
        {0, 11, 1, 4, true, 5},
        {-5, 2, 1, 1, true, -2},
        {-7, -2, 1, 1, true, -5},
        {0, 4, 1, 4, false, 2},
        {0, 5, 5, 1, false, 2},
        {0, 6, 5, 1, true, 3},
        {0, 1000000, -1, 1, false, 500000}, // a negative grain is huge unsigned
        {0, 1000000, 1, -1, false, 500000},
        {0, 1, 0, 0, true, 0},
        {lowest, highest, 1, 1, true, -1}, // wider than end - begin can hold
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "[" << c.begin << ", " << c.end << ") grains " << c.grain
                                        << ", " << c.coarse);
        UT_CoarsenedRange<Range> left(Range(c.begin, c.end, c.grain), c.coarse);
        EXPECT_FALSE(left.empty());
        EXPECT_EQ(left.is_divisible(), c.divisible);
        UT_CoarsenedRange<Range> right(left, tbb::split());
        EXPECT_EQ(left.begin(), c.begin);
        EXPECT_EQ(left.end(), c.middle);
        EXPECT_EQ(right.begin(), c.middle);
        EXPECT_EQ(right.end(), c.end);
        for (const auto* half : {&left, &right})
        {
            EXPECT_EQ(half->grainsize(), c.grain);
            EXPECT_EQ(half->coarseGrainSize(), c.coarse);
        }
    }
    EXPECT_TRUE(Range(3, 3).empty());
    EXPECT_TRUE(Range(5, 3).empty());
    EXPECT_FALSE(Range(-1, 0).empty());
}

/// With 8 worker threads the loop cuts its range into the pieces that the grains and the
/// subscription ratio call for, and every index is handed out exactly once.
TEST(UT_ParallelLoop, PiecesFollowTheGrainsAndTheRatio)
{
    const support::WorkerThreads workers(8);
    ASSERT_EQ(UTmaxWorkerThreads(), 8);
    struct Case
    {
        int64_t begin, end, grain;
        int ratio, minGrain;
        size_t pieces;
        int64_t shortest, longest;
    };
    const Case cases[] = {
        {0, 1000, 1, 0, 64, 16, 62, 63},
        {0, 100000, 1, 2, 1024, 16, 6250, 6250}, // coarse grain 100000 / 16 = 6250
        {0, 3000, 1, 2, 1024, 4, 750, 750},      // coarse grain is the minimum, 1024
        {0, 100000, 1, 3, 1024, 32, 3125, 3125}, // coarse grain 4166
        {0, 65, 1, 0, 64, 2, 32, 33},            // one index over the minimum grain
        {0, 1000, 300, 0, 64, 4, 250, 250},      // the range's own grain is the larger
        {0, 100, 1, -1, 10, 16, 6, 7},           // a negative ratio counts as 0
        {-500, 500, 1, 0, 64, 16, 62, 63},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "[" << c.begin << ", " << c.end << ") grain " << c.grain
                                        << " ratio " << c.ratio << " minimum " << c.minGrain);
        Recorder body;
        const Range range(c.begin, c.end, c.grain);
        UTparallelLoop(range, body, c.ratio, c.minGrain);
        const std::vector<Call> calls = body.sorted();
        EXPECT_EQ(calls.size(), c.pieces);
        expectTiling(calls, c.begin, c.end, c.shortest, c.longest);
        for (const Call& call : calls)
        {
            EXPECT_EQ(call.grain, c.grain);
            EXPECT_NE(call.object, &range);
        }
    }
}

/// The body runs once, in the caller, with the caller's own range object, where parallel work
/// would not pay or is not allowed; an empty range never reaches the body.
TEST(UT_ParallelLoop, SerialCasesCallTheBodyOnceWithTheCallersRange)
{
    struct Case
    {
        const char* name;
        int workers;
        bool threading;
        int64_t end;
        int ratio, minGrain;
    };
    const Case cases[] = {
        {"size equal to the minimum grain", 8, true, 64, 0, 64},
        {"negative minimum grain", 8, true, 1000000, 2, -1},
        {"one worker thread", 1, true, 100000, 2, 1024},
        {"threading off here", 8, false, 100000, 2, 1024},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const support::WorkerThreads workers(c.workers);
        const bool was = UTsetThreadingEnabledHere(c.threading);
        Recorder body;
        const Range range(0, c.end, 7);
        UTparallelLoop(range, body, c.ratio, c.minGrain);
        ASSERT_EQ(body.calls().size(), 1u);
        const Call& call = body.calls()[0];
        EXPECT_EQ(call.object, &range);
        EXPECT_EQ(call.grain, 7);
        EXPECT_EQ(call.thread, UTgetThreadIndex());

        Recorder none;
        UTparallelLoop(Range(5, 5), none, 0, 1);
        UTparallelLoop(Range(5, 5), none, 0, -1);
        EXPECT_TRUE(none.calls().empty());
        UTsetThreadingEnabledHere(was);
    }
}

/// Each number of [0, n) reaches the body once, on its own one-number range, and a task that
/// takes numbers from the shared counter takes them in increasing order; without parallel work the body gets [0, n) at once
/// or the numbers one by one in order.
TEST(UT_ParallelLoop, EachNumberIsVisitedOnce)
{
    {
        const support::WorkerThreads workers(8);
        for (uint64_t n : {0u, 1u, 5u, 8u, 9u, 100u, 5000u})
        {
            SCOPED_TRACE(n);
            Recorder body;
            UTparallelLoopEachNumber(n, body);
            const std::vector<Call>& calls = body.calls();
            ASSERT_EQ(calls.size(), n);
            std::vector<int> seen(n, 0);
            for (const Call& call : calls)
            {
                EXPECT_EQ(call.end, call.begin + 1);
                EXPECT_EQ(call.grain, 1);
                ++seen.at(size_t(call.begin));
            }
            EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), int64_t(n));
            // Above the worker count the numbers come from the shared counter, so a thread's
            // numbers come in order (the calls were recorded as they happened); up to it each
            // number is a piece of its own, run in any order.
            if (n <= 8)
                continue;
            std::vector<int64_t> last(theWatchedThreads + 1, -1);
            for (const Call& call : calls)
            {
                EXPECT_GT(call.begin, last.at(size_t(call.thread)));
                last[size_t(call.thread)] = call.begin;
            }
        }
    }
    {
        const support::WorkerThreads workers(1);
        Recorder body;
        UTparallelLoopEachNumber(100, body);
        ASSERT_EQ(body.calls().size(), 1u);
        EXPECT_EQ(body.calls()[0].begin, 0);
        EXPECT_EQ(body.calls()[0].end, 100);
    }
    {
        const support::WorkerThreads workers(8);
        const bool was = UTsetThreadingEnabledHere(false);
        Recorder few;
        UTparallelLoopEachNumber(5, few);
        ASSERT_EQ(few.calls().size(), 1u);
        EXPECT_EQ(few.calls()[0].begin, 0);
        EXPECT_EQ(few.calls()[0].end, 5);
        Recorder many;
        UTparallelLoopEachNumber(100, many);
        ASSERT_EQ(many.calls().size(), 100u);
        for (int64_t k = 0; k < 100; ++k)
        {
            EXPECT_EQ(many.calls()[size_t(k)].begin, k);
            EXPECT_EQ(many.calls()[size_t(k)].thread, UTgetThreadIndex());
        }
        UTsetThreadingEnabledHere(was);
    }
}

/// With the scope forced, every piece runs under a record of its own whose parent is the
/// caller's record and whose previous is what its thread had before; records of a loop inside
/// a piece take that piece's record as parent; afterwards every thread has its old record.
TEST(UT_ParallelLoop, ScopedPiecesNestTaskRecords)
{
    const support::WorkerThreads workers(8);
    UT_ThreadTaskScope outer(nullptr);
    const std::vector<UT_ThreadTaskRecord*> before = currentRecords();

    std::mutex lock;
    int pieces = 0;
    int wrong = 0;
    UTparallelLoop(
        Range(0, 1000),
        [&](const Range&)
        {
            const UT_ThreadTaskRecord* mine = UTgetCurrentThreadTaskRecord();
            const int32_t index = UTgetThreadIndex();
            const bool right = mine && mine != outer.record() && mine->parent == outer.record() &&
                               mine->threadIndex == index && index <= theWatchedThreads &&
                               mine->previous == before[size_t(index)];
            const std::lock_guard<std::mutex> guard(lock);
            ++pieces;
            wrong += right ? 0 : 1;
        },
        0, 64, true);
    EXPECT_EQ(pieces, 16);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(currentRecords(), before);

    std::atomic<int> inner{0};
    std::atomic<int> badParents{0};
    UTparallelLoop(
        Range(0, 1000),
        [&](const Range&)
        {
            UT_ThreadTaskRecord* mine = UTgetCurrentThreadTaskRecord();
            if (mine->parent != outer.record())
                ++badParents;
            UTparallelLoop(
                Range(0, 1000),
                [&, mine](const Range&)
                {
                    ++inner;
                    if (UTgetCurrentThreadTaskRecord()->parent != mine)
                        ++badParents;
                },
                0, 64, true);
        },
        0, 250, true);
    EXPECT_EQ(inner.load(), 4 * 16);
    EXPECT_EQ(badParents.load(), 0);
    EXPECT_EQ(currentRecords(), before);
}

/// An exception from a body reaches the caller of the loop, and the pieces pop their records
/// on the way out, so every thread keeps its old record.
TEST(UT_ParallelLoop, ExceptionsLeaveTheLoopAndPopRecords)
{
    const support::WorkerThreads workers(8);
    UT_ThreadTaskScope outer(nullptr);
    const std::vector<UT_ThreadTaskRecord*> before = currentRecords();
    for (bool forced : {true, false})
    {
        SCOPED_TRACE(forced);
        const auto throwing = [](const Range& piece)
        {
            if (piece.begin() <= 500 && 500 < piece.end())
                throw std::runtime_error("row 500");
        };
        EXPECT_THROW(UTparallelLoop(Range(0, 1000), throwing, 0, 64, forced), std::runtime_error);
        EXPECT_THROW(UTparallelLoop(Range(450, 550), throwing, 0, 1000, forced),
                     std::runtime_error);
    }
    EXPECT_EQ(currentRecords(), before);
}

/// The unit's call rule: below 1000 counted items the body runs directly on the whole range (no
/// record, even while one is current); from 1000 on it goes through the parallel loop.
TEST(UT_ParallelLoop, IfLargeCallsDirectlyBelowAThousand)
{
    const support::WorkerThreads workers(8);
    UT_ThreadTaskScope outer(nullptr);
    struct Case
    {
        int64_t size, count;
        int ratio, minGrain;
        size_t pieces;
    };
    const Case cases[] = {
        {999, 999, 0, 64, 1},
        {1000, 1000, 0, 64, 16},
        {100000, 999, 2, 1024, 1}, // stored values, tested on rows
        {100000, 1000, 2, 1024, 16},
        {10, 5000, 0, 64, 1}, // counted large, but no more than the minimum grain
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << " tested as " << c.count);
        Recorder body;
        const Range range(0, c.size);
        UTparallelLoopIfLarge(range, body, c.ratio, c.minGrain, c.count);
        EXPECT_EQ(body.calls().size(), c.pieces);
        if (c.pieces == 1)
        {
            EXPECT_EQ(body.calls()[0].object, &range);
        }
    }
    Recorder counted;
    UTparallelLoopIfLarge(Range(0, 999), counted, 0, 64);
    EXPECT_EQ(counted.calls().size(), 1u);
    UTparallelLoopIfLarge(Range(0, 1000), counted, 0, 64);
    EXPECT_EQ(counted.calls().size(), 17u);
    EXPECT_EQ(UTgetCurrentThreadTaskRecord(), outer.record());
}

/// The sort orders cells by row, then column, with threading on and off.
TEST(UT_ParallelLoop, SortOrdersByRowThenColumn)
{
    struct Triplet
    {
        int64_t row, col;
        double value;
    };
    std::vector<Triplet> cells;
    for (int64_t row = 0; row < 300; ++row)
        for (int64_t col = 0; col < 300; ++col)
            cells.push_back({row, col, double(row * 300 + col)});
    std::mt19937_64 random(7);
    const auto less = [](const Triplet& a, const Triplet& b)
    { return a.row < b.row || (a.row == b.row && a.col < b.col); };
    for (bool threading : {true, false})
    {
        SCOPED_TRACE(threading);
        std::shuffle(cells.begin(), cells.end(), random);
        const bool was = UTsetThreadingEnabledHere(threading);
        UTparallelSort(cells.begin(), cells.end(), less);
        UTsetThreadingEnabledHere(was);
        for (size_t k = 0; k < cells.size(); ++k)
            ASSERT_EQ(cells[k].value, double(k));
    }
    std::vector<Triplet> none;
    UTparallelSort(none.begin(), none.end(), less);
}
