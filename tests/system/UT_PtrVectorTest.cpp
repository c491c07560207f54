// UT_PtrVector: the null end, gap filling and truncation of setEntry, growth from the inline
// slots to the heap, copies and the memory figure.
#include <UT/UT_PtrVector.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
void* ptr(intptr_t i)
{
    return reinterpret_cast<void*>(i);
}

/// The entries are as expected and the slot after them is null.
void expectEntries(const UT_PtrVector& v, std::initializer_list<intptr_t> expected)
{
    ASSERT_EQ(v.entries(), int32_t(expected.size()));
    int32_t i = 0;
    for (intptr_t e : expected)
        EXPECT_EQ(v.items()[i++], ptr(e)) << "entry " << i - 1;
    EXPECT_EQ(v.items()[v.entries()], nullptr);
}
} // namespace

TEST(UT_PtrVector, SetEntryFillsGapsAndTruncates)
{
    UT_PtrVector v;
    expectEntries(v, {});
    EXPECT_EQ(v.capacity(), 256);

    v.setEntry(5, ptr(7));
    expectEntries(v, {0, 0, 0, 0, 0, 7});
    v.setEntry(2, ptr(3));
    expectEntries(v, {0, 0, 3, 0, 0, 7});
    v.setEntry(2, nullptr); // storing null cuts the count
    expectEntries(v, {0, 0});
    v.setEntry(v.entries(), ptr(9)); // appends
    expectEntries(v, {0, 0, 9});
    v.setEntry(6, nullptr); // past the end: grows, then cuts at the index
    EXPECT_EQ(v.entries(), 6);
    EXPECT_EQ(v.items()[6], nullptr);
    v.setEntry(0, nullptr);
    expectEntries(v, {});
}

TEST(UT_PtrVector, GrowsFromInlineSlotsToTheHeap)
{
    UT_PtrVector v;
    for (int32_t i = 0; i < 255; ++i)
        v.setEntry(i, ptr(i + 1)); // 255 entries and the null end fill the inline slots
    EXPECT_EQ(v.capacity(), 256);
    EXPECT_EQ(v.memoryBytes(false), 0);
    EXPECT_EQ(v.memoryBytes(true), int64_t(sizeof(UT_PtrVector)));

    v.setEntry(255, ptr(256));
    EXPECT_EQ(v.capacity(), 512);
    EXPECT_EQ(v.memoryBytes(false), 512 * int64_t(sizeof(void*)));
    EXPECT_EQ(v.memoryBytes(true), int64_t(sizeof(UT_PtrVector)) + 512 * int64_t(sizeof(void*)));
    v.setEntry(2000, ptr(1));
    EXPECT_EQ(v.capacity(), 2048);
    EXPECT_EQ(v.entries(), 2001);
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(v.items()[i], ptr(i + 1));
    for (int32_t i = 256; i < 2000; ++i)
        ASSERT_EQ(v.items()[i], nullptr);
    EXPECT_EQ(v.items()[2001], nullptr);

    v.reserve(100); // never shrinks
    EXPECT_EQ(v.capacity(), 2048);
    v.clear();
    EXPECT_EQ(v.entries(), 0);
    for (int32_t i = 0; i < v.capacity(); ++i)
        ASSERT_EQ(v.items()[i], nullptr);
}

TEST(UT_PtrVector, CopiesKeepEntriesAndNullEnd)
{
    UT_PtrVector big;
    for (int32_t i = 0; i < 600; ++i)
        big.setEntry(i, ptr(i + 1));
    UT_PtrVector copy(big);
    EXPECT_EQ(copy.entries(), 600);
    EXPECT_EQ(copy.capacity(), big.capacity());
    EXPECT_NE(copy.items(), big.items());
    for (int32_t i = 0; i <= 600; ++i)
        ASSERT_EQ(copy.items()[i], big.items()[i]);

    UT_PtrVector small;
    small.setEntry(0, ptr(1));
    copy = small; // keeps its larger block
    expectEntries(copy, {1});
    EXPECT_EQ(copy.capacity(), 1024);
    small = big;
    EXPECT_EQ(small.entries(), 600);
    EXPECT_EQ(small.items()[599], ptr(600));
    EXPECT_EQ(small.items()[600], nullptr);

    UT_PtrVector& self = small;
    small = self;
    EXPECT_EQ(small.entries(), 600);
    EXPECT_EQ(small.items()[0], ptr(1));
}
