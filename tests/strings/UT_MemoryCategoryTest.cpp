#include <UT/UT_MemoryCategory.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
TEST(UT_MemoryCategory, ProcessTableHoldsTheNineCategories)
{
    const char* const names[] = {"Debug",   "SymbolTable", "Array",   "FMalloc", "FMallocPages",
                                 "RingBuffer", "TagList",  "Spline", "JSON"};
    ASSERT_EQ(UTmemoryCategoryTable.count, 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ(UTmemoryCategoryTable[i].name(), names[i]);
    EXPECT_STREQ(UTmemoryCategoryTable[UT_MEMORY_JSON].name(), "JSON");
    EXPECT_STREQ(UTmemoryCategoryTable[UT_MEMORY_SPLINE].name(), "Spline");
}

TEST(UT_MemoryCategory, PeakFollowsTheHighestCurrentCount)
{
    UT_MemoryCategory c("Test");
    c.countAllocation(100);
    c.countAllocation(200);
    EXPECT_EQ(c.current(), 300);
    EXPECT_EQ(c.peak(), 300);
    c.countRelease(300);
    EXPECT_EQ(c.current(), 0);
    EXPECT_EQ(c.peak(), 300);
    c.countAllocation(50);
    EXPECT_EQ(c.current(), 50);
    EXPECT_EQ(c.peak(), 300);
}

TEST(UT_MemoryCategory, CountsStayExactUnderSixteenThreads)
{
    constexpr int threads = 16;
    constexpr int rounds = 20000;
    UT_MemoryCategory grown("Grown");
    UT_MemoryCategory churned("Churned");
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i)
            {
                grown.countAllocation(t + 1);
                churned.countAllocation(1000);
                churned.countRelease(1000);
            }
        });
    for (std::thread& t : pool)
        t.join();

    // Only additions: the peak is the final count. Additions and releases: back at 0, with a
    // peak no lower than one block and no higher than one block per thread.
    const int64_t total = int64_t(rounds) * threads * (threads + 1) / 2;
    EXPECT_EQ(grown.current(), total);
    EXPECT_EQ(grown.peak(), total);
    EXPECT_EQ(churned.current(), 0);
    EXPECT_GE(churned.peak(), 1000);
    EXPECT_LE(churned.peak(), 1000 * threads);
}

TEST(UT_MemoryCategory, LineLayout)
{
    char line[128];
    // Indent, the name in 15 columns and a blank, then each size 8 wide with its unit.
    const int n = UTformatMemoryCategory(line, sizeof(line), "JSON", 1536, 2048, 4);
    EXPECT_STREQ(line, "    JSON" "           " " " "    1.50 KB" " " "    2.00 KB");
    EXPECT_EQ(n, int(std::strlen(line)));

    // A longer name is not cut; no indent; MB and a released count.
    UTformatMemoryCategory(line, sizeof(line), "AVeryLongCategoryName", 0, 3 << 20, 0);
    EXPECT_STREQ(line, "AVeryLongCategoryName     0.00 KB     3.00 MB");

    // A null buffer measures; a short one is cut but the length is the whole line's.
    EXPECT_EQ(UTformatMemoryCategory(nullptr, 0, "JSON", 1536, 2048, 4), n);
    char small[10];
    EXPECT_EQ(UTformatMemoryCategory(small, sizeof(small), "JSON", 1536, 2048, 4), n);
    EXPECT_STREQ(small, "    JSON ");
}

TEST(UT_MemoryCategory, ListingSkipsUnusedCategoriesAndSortsByPeak)
{
    UT_MemoryCategory entries[] = {UT_MemoryCategory("Never"), UT_MemoryCategory("Small"),
                                   UT_MemoryCategory("Released"), UT_MemoryCategory("Large")};
    const UT_MemoryCategoryTable table = {entries, 4};
    entries[1].countAllocation(1024);
    entries[2].countAllocation(4096);
    entries[2].countRelease(4096);
    entries[3].countAllocation(3 << 20);

    UT_TextBuffer inOrder;
    EXPECT_EQ(UTappendMemoryCategories(inOrder, table, 2, false), 1024 + (3 << 20));
    EXPECT_STREQ(inOrder.c_str(), "  Small               1.00 KB     1.00 KB\n"
                                  "  Released            0.00 KB     4.00 KB\n"
                                  "  Large               3.00 MB     3.00 MB\n");

    UT_TextBuffer byPeak;
    byPeak.append("> ", 2);
    EXPECT_EQ(UTappendMemoryCategories(byPeak, table, 0, true), 1024 + (3 << 20));
    EXPECT_STREQ(byPeak.c_str(), "> Large               3.00 MB     3.00 MB\n"
                                 "Released            0.00 KB     4.00 KB\n"
                                 "Small               1.00 KB     1.00 KB\n");

    // A locked buffer takes nothing; the sum comes back all the same.
    UT_TextBuffer locked;
    locked.lockForWrite(0, 16)[0] = '\0';
    EXPECT_EQ(UTappendMemoryCategories(locked, table, 0, false), 1024 + (3 << 20));
    locked.releaseLockWithLength(0);
    EXPECT_EQ(locked.length(), 0);
}
} // namespace
