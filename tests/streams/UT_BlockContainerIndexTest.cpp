// The block container's index: which compressed block holds a position, its stored form read
// back and refused when short, the checks a reader makes before trusting it, and its dump.
#include <UT/UT_BlockContainerIndex.h>
#include <UT/UT_IStream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace
{
/// Three blocks of 10 bytes, 10 bytes and 4 bytes, ending at 100 and 250.
UT_BlockContainerIndex threeBlocks()
{
    UT_BlockContainerIndex index;
    index.appendOffset(100);
    index.appendOffset(250);
    index.setSizes(10, 4);
    return index;
}
} // namespace

TEST(UT_BlockContainerIndex, CompressedOffsets)
{
    const UT_BlockContainerIndex index = threeBlocks();
    EXPECT_EQ(index.totalSize(), 24);
    EXPECT_EQ(index.byteLength(), 32);
    const struct
    {
        int64_t pos, offset;
    } cases[] = {{-1, -1}, {0, 0}, {9, 0}, {10, 100}, {19, 100}, {20, 250},
                 {23, 250}, {24, -1}, {29, -1}, {30, -1}, {INT64_MAX, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(index.compressedOffset(c.pos), c.offset) << c.pos;
    EXPECT_EQ(index.compressedOffsetFromEnd(1), 250);
    EXPECT_EQ(index.compressedOffsetFromEnd(24), 0);
    EXPECT_EQ(index.compressedOffsetFromEnd(25), -1);
    EXPECT_EQ(index.compressedOffsetFromEnd(0), -1);

    // One block, an empty container, and no block size at all.
    UT_BlockContainerIndex one;
    one.setSizes(1048576, 7);
    EXPECT_EQ(one.compressedOffset(6), 0);
    EXPECT_EQ(one.compressedOffset(7), -1);
    UT_BlockContainerIndex empty;
    empty.setSizes(1048576, 0);
    EXPECT_EQ(empty.compressedOffset(0), -1);
    EXPECT_EQ(empty.byteLength(), 16);
    UT_BlockContainerIndex unset;
    EXPECT_EQ(unset.compressedOffset(0), -1);

    UT_BlockContainerIndex popped = threeBlocks();
    popped.popOffset();
    popped.popOffset();
    popped.popOffset(); // nothing left: no change
    EXPECT_TRUE(popped.offsets().isEmpty());
}

TEST(UT_BlockContainerIndex, StoredFormReadsBackAndShortFormsAreRefused)
{
    std::ostringstream out;
    threeBlocks().write(out);
    const std::string bytes = out.str();
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\0\0\0\0\0\0\0\x64", 8));

    UT_IStream in(bytes.data(), static_cast<int64_t>(bytes.size()), true);
    UT_BlockContainerIndex index;
    ASSERT_TRUE(index.read(in, 32));
    ASSERT_EQ(index.offsets().size(), 2);
    EXPECT_EQ(index.offsets()[1], 250);
    EXPECT_EQ(index.blockSize(), 10);
    EXPECT_EQ(index.lastBlockSize(), 4);

    // Too short to hold the sizes, longer than the data, or missing a value: refused, and
    // the index keeps what it held.
    for (int64_t length : {int64_t(8), int64_t(15), int64_t(40), INT64_MAX})
    {
        UT_IStream again(bytes.data(), static_cast<int64_t>(bytes.size()), true);
        EXPECT_FALSE(index.read(again, length)) << length;
        EXPECT_EQ(index.totalSize(), 24) << length;
    }
    UT_IStream cut(bytes.data(), 30, true);
    EXPECT_FALSE(index.read(cut, 32));
}

TEST(UT_BlockContainerIndex, ConsistencyChecks)
{
    const auto with = [](std::initializer_list<int64_t> ends, int64_t blockSize, int64_t last)
    {
        UT_BlockContainerIndex index;
        for (int64_t end : ends)
            index.appendOffset(end);
        index.setSizes(blockSize, last);
        return index;
    };
    EXPECT_TRUE(threeBlocks().isConsistent(300));
    EXPECT_TRUE(threeBlocks().isConsistent(250));
    EXPECT_FALSE(threeBlocks().isConsistent(249)); // an end past the data
    EXPECT_TRUE(with({}, 1048576, 0).isConsistent(0));
    EXPECT_TRUE(with({}, 10, 10).isConsistent(0));
    EXPECT_FALSE(with({}, 0, 0).isConsistent(10));
    EXPECT_FALSE(with({}, -10, 0).isConsistent(10));
    EXPECT_FALSE(with({}, 10, -1).isConsistent(10));
    EXPECT_FALSE(with({}, 10, 11).isConsistent(10));
    EXPECT_FALSE(with({250, 100}, 10, 4).isConsistent(300));
    EXPECT_FALSE(with({100, 100}, 10, 4).isConsistent(300));
    EXPECT_FALSE(with({0, 100}, 10, 4).isConsistent(300));
    EXPECT_FALSE(with({-5, 100}, 10, 4).isConsistent(300));
    // An uncompressed size beyond 64 bits.
    EXPECT_FALSE(with({16, 32, 48}, INT64_MAX / 2, 0).isConsistent(100));
    EXPECT_EQ(with({16, 32, 48}, INT64_MAX / 2, 0).totalSize(), INT64_MAX);
}

TEST(UT_BlockContainerIndex, Dump)
{
    const UT_BlockContainerIndex index = threeBlocks();
    testing::internal::CaptureStderr();
    index.dump("index");
    const std::string text = testing::internal::GetCapturedStderr();
    char address[32];
    std::snprintf(address, sizeof(address), "%p", static_cast<const void*>(&index));
    EXPECT_EQ(text, std::string("index ") + address +
                        " {\n       myBlockSize: 10\n   myLastBlockSize: 4\n"
                        "   myIndex[2] = {100, 250, }\n}\n");
}

TEST(UT_BlockContainerIndex, SharedIndexGoesWithItsLastHolder)
{
    auto* index = new UT_BlockContainerIndex(threeBlocks());
    index->bumpRef();
    index->bumpRef();
    index->unbumpRef();
    EXPECT_EQ(index->totalSize(), 24); // still held
    index->unbumpRef();                // freed: the leak checker sees nothing left
}
