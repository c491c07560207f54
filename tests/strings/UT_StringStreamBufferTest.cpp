// Tests of the string stream buffer and the output string stream: writes at, inside and past
// the end, the growth steps, pending positions on both sides, seeks, the window rule for long
// texts and the sides a buffer was not opened for.

#include <UT/UT_OStringStream.h>
#include <UT/UT_StringStreamBuffer.h>

#include <gtest/gtest.h>

#include <istream>
#include <string>
#include <vector>

namespace
{
using Buffer = UT_StringStreamBuffer;
constexpr auto theIn = std::ios_base::in;
constexpr auto theOut = std::ios_base::out;
constexpr auto theBoth = std::ios_base::in | std::ios_base::out;

std::string textOf(const UT_TextBuffer& text)
{
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

/// The text, and a check that it is terminated at its length.
std::string textOf(const Buffer& buffer)
{
    EXPECT_TRUE(buffer.str().isTerminated());
    return textOf(buffer.str());
}
} // namespace

TEST(UT_OStringStreamTest, BuildsTextThroughTheStream)
{
    UT_OStringStream os;
    os << "abc";
    EXPECT_EQ(os.str().length(), 3);
    EXPECT_EQ(os.str().c_str()[3], '\0');
    os << ' ' << 42 << ' ' << 1.5 << '!';
    EXPECT_EQ(textOf(os.str()), "abc 42 1.5!");
    EXPECT_EQ(os.tellp(), 11);
    // seekp beyond the end, then a write: the gap is NULs.
    os.seekp(13);
    os << 'z';
    EXPECT_TRUE(os.good());
    EXPECT_EQ(textOf(os.str()), std::string("abc 42 1.5!\0\0z", 14));
}

TEST(UT_OStringStreamTest, ReserveSizesTheFirstBlock)
{
    EXPECT_EQ(UT_OStringStream().str().capacity(), 2000);
    EXPECT_EQ(UT_OStringStream(10).str().capacity(), 2000);
    UT_OStringStream big(5000);
    EXPECT_EQ(big.str().capacity(), 5001);
    EXPECT_EQ(big.str().length(), 0);
    EXPECT_EQ(big.tellp(), 0);
}

TEST(UT_StringStreamBufferTest, Construction)
{
    struct Case
    {
        const char* text;
        int64_t length;
        std::string expected;
        int64_t capacity;
    };
    const std::string long4500(4500, 'q');
    const std::vector<Case> cases = {
        {"a\0b\0", 4, std::string("a\0b\0", 4), 2000}, // NULs kept with a length
        {"abc", -1, "abc", 2000},                       // NUL-terminated
        {"", -1, "", 2000},
        {long4500.c_str(), -1, long4500, 8000}, // doubled until it exceeds the length
        {nullptr, 5000, "", 5001},              // room for length characters
        {nullptr, 0, "", 2000},
        {nullptr, -3, "", 2000},
    };
    for (const Case& c : cases)
    {
        Buffer buffer(theBoth, c.text, c.length);
        EXPECT_EQ(textOf(buffer), c.expected);
        EXPECT_EQ(buffer.str().capacity(), c.capacity);
        EXPECT_EQ(buffer.getPosition(), 0);
        EXPECT_EQ(buffer.putPosition(), static_cast<int64_t>(c.expected.size()));
    }
    // Each side exists only when the mode asks for it; other mode bits change nothing.
    Buffer in(theIn, "ab");
    EXPECT_TRUE(in.hasGetWindow());
    EXPECT_FALSE(in.hasPutWindow());
    Buffer out(theOut | std::ios_base::trunc | std::ios_base::app, "ab");
    EXPECT_FALSE(out.hasGetWindow());
    EXPECT_TRUE(out.hasPutWindow());
    EXPECT_EQ(out.putPosition(), 2);
    EXPECT_EQ(textOf(out), "ab");
}

TEST(UT_StringStreamBufferTest, WritesAtInsideAndPastTheEnd)
{
    struct Step
    {
        int64_t seek; ///< put position to set first, -1 for none
        std::string bytes;
        bool oneByOne; ///< through sputc (the put window) rather than sputn
    };
    struct Case
    {
        const char* initial;
        std::vector<Step> steps;
        std::string expected;
        int64_t putPosition;
    };
    const std::vector<Case> cases = {
        {"abc", {{10, "x", false}}, std::string("abc\0\0\0\0\0\0\0x", 11), 11},
        {"abc", {{1, "Z", true}, {-1, "12345", false}}, "aZ12345", 7},
        {"abc", {{1, "Z", false}, {-1, "12345", true}}, "aZ12345", 7},
        // A write of nothing at a pending position still moves the end there.
        {"abc", {{6, "", false}}, std::string("abc\0\0\0", 6), 6},
        {"abcdef", {{0, "XY", true}}, "XYcdef", 2},
        {"abc", {{3, "de", false}, {0, "-", false}}, "-bcde", 1},
        {"", {{2, "a", false}, {5, "b", true}}, std::string("\0\0a\0\0b", 6), 6},
    };
    for (const Case& c : cases)
    {
        Buffer buffer(theOut, c.initial);
        for (const Step& step : c.steps)
        {
            if (step.seek >= 0)
            {
                EXPECT_EQ(buffer.pubseekpos(step.seek, theOut), step.seek);
            }
            const auto n = static_cast<std::streamsize>(step.bytes.size());
            if (!step.oneByOne)
                EXPECT_EQ(buffer.sputn(step.bytes.data(), n), n);
            else
            {
                for (char ch : step.bytes)
                    EXPECT_EQ(buffer.sputc(ch), static_cast<unsigned char>(ch));
            }
        }
        EXPECT_EQ(textOf(buffer), c.expected) << c.initial;
        EXPECT_EQ(buffer.putPosition(), c.putPosition) << c.initial;
    }
}

TEST(UT_StringStreamBufferTest, GrowthSteps)
{
    Buffer buffer(theOut);
    const std::string chunk(1998, 'a');
    buffer.sputn(chunk.data(), 1998);
    buffer.sputc('b');
    // 1,999 characters and the NUL fill the inline store.
    EXPECT_EQ(buffer.str().length(), 1999);
    EXPECT_EQ(buffer.str().capacity(), 2000);
    buffer.sputc('c');
    EXPECT_EQ(buffer.str().capacity(), 4096);
    EXPECT_EQ(textOf(buffer), chunk + "bc");

    Buffer once(theOut);
    const std::string big(5000, 'x');
    once.sputn(big.data(), 5000);
    EXPECT_EQ(once.str().capacity(), 5001); // the needed room beats the 4,096 step
    once.sputc('y');
    EXPECT_EQ(once.str().capacity(), 5001 + 625);
    const std::string more(2000, 'z');
    once.sputn(more.data(), 2000);
    EXPECT_EQ(once.str().capacity(), 7002); // more than an eighth was needed
    EXPECT_EQ(textOf(once), big + "y" + more);

    struct Case
    {
        int64_t capacity, room, grown;
    };
    const Case cases[] = {
        {2000, 2001, 4096},       {4095, 4096, 4096},          {4096, 4097, 4608},
        {1048575, 0, 1179646},    {1048576, 0, 1310720},       {8388607, 0, 10485758},
        {8388608, 0, 12582912},   {8388608, 20000000, 20000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Buffer::grownCapacity(c.capacity, c.room), c.grown) << c.capacity;
}

TEST(UT_StringStreamBufferTest, WriteOfItsOwnTextWhileGrowing)
{
    UT_OStringStream os;
    const std::string half(1500, 'h');
    os << half;
    // The characters live in the block that the write moves.
    os.write(os.str().c_str(), os.str().length());
    EXPECT_EQ(textOf(os.str()), half + half);
    EXPECT_GT(os.str().capacity(), 2000);
}

TEST(UT_StringStreamBufferTest, PendingGetPositionReachedByWriting)
{
    Buffer buffer(theBoth, "ab");
    EXPECT_EQ(buffer.pubseekoff(5, std::ios_base::beg, theIn), 5);
    EXPECT_EQ(buffer.getPosition(), 5);
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
    char out[4];
    EXPECT_EQ(buffer.sgetn(out, 4), 0);
    EXPECT_EQ(buffer.in_avail(), 0);
    EXPECT_EQ(buffer.sputbackc('b'), std::char_traits<char>::eof());
    // The put side appends; the text now reaches position 5.
    EXPECT_EQ(buffer.sputn("cdef", 4), 4);
    EXPECT_EQ(buffer.sgetc(), 'f');
    EXPECT_EQ(buffer.sbumpc(), 'f');
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
    EXPECT_EQ(textOf(buffer), "abcdef");
}

TEST(UT_StringStreamBufferTest, Reading)
{
    Buffer buffer(theBoth, "ab\xFF" "cd");
    EXPECT_EQ(buffer.sbumpc(), 'a');
    EXPECT_EQ(buffer.in_avail(), 4);
    char two[2];
    EXPECT_EQ(buffer.sgetn(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "b\xFF");
    EXPECT_EQ(buffer.getPosition(), 3);
    EXPECT_EQ(buffer.sungetc(), 255); // the 0xFF byte reads as 255
    EXPECT_EQ(buffer.sbumpc(), 255);
    // Putting back: a mismatch fails and moves nothing; a match steps back.
    EXPECT_EQ(buffer.sputbackc('x'), std::char_traits<char>::eof());
    EXPECT_EQ(buffer.getPosition(), 3);
    EXPECT_EQ(buffer.sputbackc('\xFF'), 255);
    EXPECT_EQ(buffer.getPosition(), 2);
    char rest[10];
    EXPECT_EQ(buffer.sgetn(rest, 10), 3);
    EXPECT_EQ(buffer.sgetn(rest, 10), 0);
    EXPECT_EQ(buffer.pubseekpos(0, theIn), 0);
    EXPECT_EQ(buffer.sputbackc('a'), std::char_traits<char>::eof()); // nothing before 0

    // An istream reads through it as through any buffer.
    Buffer words(theIn, "one two\nthree");
    std::istream is(&words);
    std::string a, b, line;
    is >> a >> b;
    std::getline(is, line);
    std::getline(is, line);
    EXPECT_EQ(a + "|" + b + "|" + line, "one|two|three");
    EXPECT_TRUE(is.eof());
}

TEST(UT_StringStreamBufferTest, Seeks)
{
    using std::ios_base;
    struct Case
    {
        int64_t offset;
        ios_base::seekdir direction;
        ios_base::openmode which;
        int64_t result, get, put;
    };
    // On "abcdef" with the get side at 1 and the put side at 4.
    const Case cases[] = {
        {0, ios_base::cur, theBoth, 4, 1, 4}, // moves nothing, answers the put position
        {2, ios_base::cur, theBoth, 6, 3, 6}, // each side relative to itself
        {2, ios_base::beg, theIn, 2, 2, 4},
        {-1, ios_base::end, theOut, 5, 1, 5},
        {3, ios_base::end, theOut, 9, 1, 9}, // beyond the end: pending
        {-2, ios_base::cur, theBoth, 2, 1, 2}, // the get target is negative: only put moves
        {-5, ios_base::cur, theBoth, -1, 1, 4},
        {-7, ios_base::end, theBoth, -1, 1, 4},
    };
    for (const Case& c : cases)
    {
        Buffer buffer(theBoth, "abcdef");
        buffer.setGetPosition(1);
        buffer.setPutPosition(4);
        EXPECT_EQ(buffer.pubseekoff(c.offset, c.direction, c.which), c.result) << c.offset;
        EXPECT_EQ(buffer.getPosition(), c.get) << c.offset;
        EXPECT_EQ(buffer.putPosition(), c.put) << c.offset;
    }

    Buffer buffer(theBoth, "abc");
    EXPECT_EQ(buffer.pubseekpos(-1, theBoth), -1);
    EXPECT_EQ(buffer.pubseekpos(2, theBoth), 2);
    EXPECT_EQ(buffer.getPosition(), 2);
    EXPECT_EQ(buffer.putPosition(), 2);
    // A pending put position counts as the position for a seek from the current one.
    EXPECT_EQ(buffer.pubseekpos(10, theOut), 10);
    EXPECT_EQ(buffer.pubseekoff(-4, ios_base::cur, theOut), 6);
    EXPECT_EQ(buffer.pubseekoff(1, ios_base::cur, theOut), 7);
    EXPECT_EQ(buffer.pubseekoff(INT64_MAX, ios_base::cur, theOut), -1);
    EXPECT_EQ(textOf(buffer), "abc"); // seeking writes nothing
}

TEST(UT_StringStreamBufferTest, SidesThatWereNotOpened)
{
    Buffer in(theIn, "abc");
    EXPECT_EQ(in.sputn("xyz", 3), 0);
    EXPECT_EQ(in.sputc('x'), std::char_traits<char>::eof());
    EXPECT_EQ(in.pubseekoff(0, std::ios_base::end, theOut), -1);
    EXPECT_EQ(in.pubseekpos(1, theOut), -1);
    in.setPutPosition(1);
    EXPECT_FALSE(in.hasPutWindow());
    EXPECT_EQ(textOf(in), "abc");
    std::ostream os(&in);
    os << "more";
    EXPECT_TRUE(os.bad());

    Buffer out(theOut, "abc");
    char bytes[4];
    EXPECT_EQ(out.sgetc(), std::char_traits<char>::eof());
    EXPECT_EQ(out.sgetn(bytes, 4), -1);
    EXPECT_EQ(out.in_avail(), -1);
    EXPECT_EQ(out.sputbackc('c'), std::char_traits<char>::eof());
    EXPECT_EQ(out.pubseekoff(0, std::ios_base::beg, theIn), -1);
    EXPECT_EQ(out.getPosition(), -1);
}

TEST(UT_StringStreamBufferTest, WindowRuleForTextsBeyondTwoGiB)
{
    constexpr int64_t limit = Buffer::theWindowLimit;
    constexpr int64_t huge = 3LL << 30;
    struct Case
    {
        int64_t length, position, begin, end;
    };
    const Case cases[] = {
        {10, 0, 0, 10},
        {10, 10, 0, 10},
        {limit, limit, 0, limit}, // not longer than the limit: the whole text
        {limit, 5000, 0, limit},
        {huge, 0, 0, limit},
        {huge, 1024, 0, limit},
        {huge, 1025, 1, 1 + limit},
        {huge, huge - 1, huge - 1 - 1024, huge},
        {huge, huge, huge - 1024, huge},
        {limit + 1, 5000, 5000 - 1024, limit + 1},
    };
    for (const Case& c : cases)
    {
        const Buffer::Window w = Buffer::windowFor(c.length, c.position);
        EXPECT_EQ(w.begin, c.begin) << c.length << " " << c.position;
        EXPECT_EQ(w.end, c.end) << c.length << " " << c.position;
        // The position lies in the window, at most an int's reach from its start.
        EXPECT_LE(w.begin, c.position);
        EXPECT_LE(c.position, w.end);
        EXPECT_LE(w.end - w.begin, limit);
    }
}
