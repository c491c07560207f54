// The string output stream over a fixed and a growing buffer: what fits, growth, the written
// extent and seeks within it.
#include <UT/UT_OStrStream.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Takes exactly size() bytes from data(), so the result follows the recorded extent and needs no
// terminating nul.
std::string written(const UT_OStrStream& os)
{
    return std::string(os.data(), static_cast<size_t>(os.size()));
}
} // namespace

TEST(UT_OStrStream, FixedBufferKeepsWhatFitsAndTurnsBad)
{
    char bytes[4] = {};
    UT_OStrStream os(bytes, sizeof(bytes));
    EXPECT_EQ(os.size(), 0);
    // Six bytes meet room for four: the first four are stored, the extent stops at 4, and the
    // short count makes write set badbit.
    os.write("abcdef", 6);
    EXPECT_EQ(std::string(bytes, 4), "abcd");
    EXPECT_EQ(os.size(), 4);
    EXPECT_TRUE(os.bad());

    // A single byte that does not fit is refused the same way.
    char two[2];
    UT_OStrStream single(two, sizeof(two));
    single << 'x' << 'y';
    EXPECT_TRUE(single.good());
    single << 'z';
    EXPECT_TRUE(single.bad());
    EXPECT_EQ(written(single), "xy");
    // The refused byte leaves the capacity at 2, since a buffer lent by the caller is not grown.
    EXPECT_EQ(single.rdbuf()->capacity(), 2);
}

TEST(UT_OStrStream, OwnedBufferGrowsByAnEighthOrToTheRequest)
{
    struct Case
    {
        int64_t capacity;
        int64_t bytes;
        int64_t grown;
    };
    // An eighth more than 80 is 90, which covers 81 bytes; 200 is past 90, so the request itself
    // becomes the capacity. 8 grows to 9 either way, and 1 byte in 1 needs no growth.
    const Case cases[] = {{8, 9, 9}, {80, 81, 90}, {80, 200, 200}, {1, 1, 1}};
    for (const Case& c : cases)
    {
        UT_OStrStreamBuf buffer(c.capacity);
        const std::string text(static_cast<size_t>(c.bytes), 'q');
        // Calls the buffer directly so that the accepted count can be checked. The write starts at
        // position 0, over the initial nul, which is why the size ends at the byte count with
        // nothing added.
        EXPECT_EQ(buffer.sputn(text.data(), c.bytes), c.bytes);
        EXPECT_EQ(buffer.capacity(), c.grown) << c.capacity << " + " << c.bytes;
        EXPECT_EQ(buffer.size(), c.bytes);
        EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(c.bytes)), text);
    }

    // Byte by byte, far past the default capacity.
    UT_OStrStream os;
    for (int i = 0; i < 20000; ++i)
        os.put(static_cast<char>('a' + i % 26));
    ASSERT_TRUE(os.good());
    ASSERT_EQ(os.size(), 20000);
    EXPECT_EQ(os.data()[19999], static_cast<char>('a' + 19999 % 26));
}

TEST(UT_OStrStream, NewOwnedStreamHoldsOneNul)
{
    UT_OStrStream os;
    // The nul counts towards the size while the position stays 0, so the first write replaces it.
    EXPECT_EQ(os.size(), 1);
    EXPECT_EQ(os.position(), 0);
    EXPECT_EQ(os.data()[0], '\0');
    EXPECT_EQ(os.rdbuf()->capacity(), UT_OStrStreamBuf::theDefaultCapacity);

    // A capacity of 0 is raised to 1 to have room for the nul; the four letters then overwrite it
    // and force growth.
    UT_OStrStream small(0);
    EXPECT_EQ(small.size(), 1);
    EXPECT_EQ(small.rdbuf()->capacity(), 1);
    small << "text";
    EXPECT_EQ(written(small), "text");
}

TEST(UT_OStrStream, SeeksStayWithinTheWrittenExtent)
{
    UT_OStrStream os(16);
    os << "hello";
    EXPECT_EQ(os.size(), 5);

    struct Case
    {
        std::streamoff offset;
        std::ios_base::seekdir direction;
        int64_t position; // -1: refused
    };
    // The rows share one position and must run in this order: it stays at 5 through the four
    // refusals, then goes to 3, 4, 0, 5 and 5.
    const Case cases[] = {
        {2, std::ios_base::end, -1},  {-6, std::ios_base::end, -1}, {6, std::ios_base::beg, -1},
        {-1, std::ios_base::beg, -1}, {-2, std::ios_base::end, 3},  {1, std::ios_base::cur, 4},
        {-4, std::ios_base::cur, 0},  {5, std::ios_base::beg, 5},   {0, std::ios_base::end, 5},
    };
    for (const Case& c : cases)
    {
        const int64_t before = os.position();
        // Asking the buffer rather than the stream keeps a refusal from setting failbit, which
        // would make later seekp calls do nothing.
        const std::streampos answer = os.rdbuf()->pubseekoff(c.offset, c.direction);
        EXPECT_EQ(static_cast<int64_t>(answer), c.position) << c.offset << " " << c.direction;
        EXPECT_EQ(os.position(), c.position < 0 ? before : c.position);
    }

    // A refused seek fails the stream; writes after a good one overwrite.
    os.seekp(2, std::ios_base::end);
    EXPECT_TRUE(os.fail());
    // Without this the next seekp would be ignored and tellp would answer -1.
    os.clear();
    os.seekp(-2, std::ios_base::end);
    EXPECT_EQ(os.tellp(), 3);
    os << "XY";
    EXPECT_EQ(written(os), "helXY");
    os.seekp(0);
    os << "J";
    EXPECT_EQ(written(os), "JelXY");
    // Overwriting at the start does not cut the extent back to the new position.
    EXPECT_EQ(os.size(), 5);
}
