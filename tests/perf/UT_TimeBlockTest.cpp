// Tests of the merge of time blocks: the merged set stays ordered by start and disjoint,
// whatever order the blocks arrive in, so that its length is the time they cover together.
#include <UT/UT_TimeBlock.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
/// A time value from milliseconds.
UT_TimeVal at(int64_t ms)
{
    return {ms / 1000, (ms % 1000) * 1000};
}

using Spans = std::vector<std::pair<int64_t, int64_t>>; ///< milliseconds

UT_Array<UT_TimeBlock> merged(const Spans& spans)
{
    UT_Array<UT_TimeBlock> blocks;
    for (auto [start, end] : spans)
        UT_TimeBlock(at(start), at(end)).mergeInto(blocks);
    return blocks;
}

Spans spansOf(const UT_Array<UT_TimeBlock>& blocks)
{
    Spans spans;
    for (const UT_TimeBlock& b : blocks)
        spans.emplace_back(b.startSeconds * 1000 + b.startMicroseconds / 1000,
                           b.endSeconds * 1000 + b.endMicroseconds / 1000);
    return spans;
}
} // namespace

TEST(UT_TimeBlock, MergeTable)
{
    struct Case
    {
        Spans arriving;
        Spans expected;
    };
    const Case cases[] = {
        {{{1000, 2000}}, {{1000, 2000}}},
        {{{1000, 2000}, {2000, 3000}}, {{1000, 3000}}}, // touching blocks merge
        {{{1000, 2000}, {3000, 3500}, {1500, 4000}}, {{1000, 4000}}},
        {{{1000, 2000}, {1200, 1800}}, {{1000, 2000}}},
        {{{1000, 2000}, {0, 500}}, {{0, 500}, {1000, 2000}}},
        {{{0, 10}, {20, 30}, {40, 50}}, {{0, 10}, {20, 30}, {40, 50}}},
        {{{0, 10}, {20, 30}, {40, 50}, {5, 45}}, {{0, 50}}},
        {{{0, 10}, {20, 30}, {40, 50}, {25, 60}}, {{0, 10}, {20, 60}}},
        // Once a merge in the middle has joined blocks, later blocks still find their place:
        // [7 s, 8 s] and [7.5 s, 7.8 s] must count once.
        {{{1000, 2000}, {3000, 4000}, {5000, 6000}, {7000, 8000}, {9000, 10000}, {3500, 5500},
          {7500, 7800}},
         {{1000, 2000}, {3000, 6000}, {7000, 8000}, {9000, 10000}}},
        {{{9000, 9500}, {100, 200}, {5000, 6000}, {300, 400}, {150, 350}},
         {{100, 400}, {5000, 6000}, {9000, 9500}}},
    };
    for (const Case& c : cases)
    {
        const UT_Array<UT_TimeBlock> blocks = merged(c.arriving);
        EXPECT_EQ(spansOf(blocks), c.expected);
        double covered = 0;
        for (auto [start, end] : c.expected)
            covered += double(end - start);
        EXPECT_NEAR(UTtimeBlocksLength(blocks), covered, 1e-9);
    }
}

TEST(UT_TimeBlock, LengthsOrderAndOverlap)
{
    const UT_TimeBlock acrossASecond({5, 999999}, {6, 0});
    EXPECT_NEAR(acrossASecond.length(), 0.001, 1e-12);
    EXPECT_NEAR(UT_TimeBlock(at(0), at(1500)).length(), 1500.0, 1e-9);
    EXPECT_NEAR(UT_TimeBlock(at(2000), at(1500)).length(), -500.0, 1e-9); // not rejected

    const UT_TimeBlock a(at(1000), at(2000)), b(at(2000), at(3000)), c(at(2001), at(3000));
    EXPECT_TRUE(a.overlaps(b));
    EXPECT_TRUE(b.overlaps(a));
    EXPECT_FALSE(a.overlaps(c));
    EXPECT_FALSE(c.overlaps(a));

    const UT_TimeBlockCompare later;
    EXPECT_TRUE(later(b, a)); // a starts before b
    EXPECT_FALSE(later(a, b));
    EXPECT_FALSE(later(a, a)); // equal starts are not ordered
    EXPECT_TRUE(UTtimevalBefore({1, 999999}, {2, 0}));
    EXPECT_FALSE(UTtimevalBefore({2, 0}, {2, 0}));
    EXPECT_TRUE(UTtimevalBefore({-1, 5}, {0, 0}));
}
