// Copies into output streams in pieces: the piece sizes, short and failing sources and
// targets, and filters that frame, grow or refuse the pieces.
#include <UT/UT_CopyStream.h>
#include <UT/UT_OStrStream.h>
#include <UT/UT_StreamBufferFilter.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace
{
/// A target that records the size of every bulk write and keeps the bytes.
class RecordingBuf : public std::streambuf
{
public:
    std::vector<std::streamsize> writes;
    std::string bytes;
    int syncs = 0;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        writes.push_back(n);
        bytes.append(s, static_cast<size_t>(n));
        return n;
    }
    int_type overflow(int_type c) override
    {
        bytes.push_back(traits_type::to_char_type(c));
        return c;
    }
    int sync() override
    {
        ++syncs;
        return 0;
    }
};

/// Frames the data in "<" and ">" and upper-cases it, in pieces of a multiple of 4; answers
/// -1 for a piece once told to.
class TestFilter : public UT_StreamBufferFilter
{
public:
    int64_t failAtPiece = -1;
    int64_t pieces = 0;
    int64_t headerLength = -1;

    int64_t alignedSize(int64_t n) const override { return n - n % 4000; }
    int64_t writeHeader(char* buffer, int64_t, int64_t plainLength) override
    {
        headerLength = plainLength;
        buffer[0] = '<';
        return 1;
    }
    int64_t process(char* buffer, int64_t count, int64_t) override
    {
        if (pieces++ == failAtPiece)
            return -1;
        for (int64_t i = 0; i < count; ++i)
            if (buffer[i] >= 'a' && buffer[i] <= 'z')
                buffer[i] = static_cast<char>(buffer[i] - 'a' + 'A');
        return count;
    }
    int64_t writeTrailer(char* buffer, int64_t) override
    {
        buffer[0] = '>';
        return 1;
    }
};

std::string letters(size_t n)
{
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}
} // namespace

TEST(UT_CopyStream, PiecesAreOf64KiBOrTheFiltersAlignedSize)
{
    const std::string data = letters(100000);
    {
        RecordingBuf buf;
        std::ostream os(&buf);
        EXPECT_TRUE(UTwriteFiltered(os, data.data(), data.size(), nullptr));
        EXPECT_EQ(buf.writes, (std::vector<std::streamsize>{65536, 34464}));
        EXPECT_EQ(buf.bytes, data);
        EXPECT_GT(buf.syncs, 0);
    }
    {
        RecordingBuf buf;
        std::ostream os(&buf);
        std::istringstream in(data);
        EXPECT_TRUE(UTcopyStream(in, os, data.size(), nullptr));
        EXPECT_EQ(buf.writes, (std::vector<std::streamsize>{65536, 34464}));
        EXPECT_EQ(buf.bytes, data);
    }
    // The filter's header, pieces of 64000 bytes and trailer.
    for (bool fromMemory : {true, false})
    {
        RecordingBuf buf;
        std::ostream os(&buf);
        TestFilter filter;
        std::istringstream in(data);
        EXPECT_TRUE(fromMemory ? UTwriteFiltered(os, data.data(), data.size(), &filter)
                               : UTcopyStream(in, os, data.size(), &filter));
        EXPECT_EQ(buf.writes, (std::vector<std::streamsize>{1, 64000, 36000, 1}));
        EXPECT_EQ(buf.bytes, "<" + upper(data) + ">");
        EXPECT_EQ(filter.headerLength, 100000);
    }
}

TEST(UT_CopyStream, ShortAndFailingSourcesAndTargets)
{
    const std::string data = letters(1000);

    // A source that ends early: what came is written, and the copy counts as done.
    {
        std::istringstream in(data);
        std::ostringstream out;
        TestFilter filter;
        EXPECT_TRUE(UTcopyStream(in, out, 5000, &filter));
        EXPECT_EQ(out.str(), "<" + upper(data) + ">");
        EXPECT_EQ(filter.headerLength, 5000);
    }
    // A source with nothing left yields no bytes: false.
    {
        std::istringstream in(data);
        in.ignore(1000);
        std::ostringstream out;
        EXPECT_FALSE(UTcopyStream(in, out, 10, nullptr));
    }
    // Sources and targets that are not good fail at once, writing nothing.
    {
        std::istringstream in(data);
        in.setstate(std::ios_base::failbit);
        std::ostringstream out;
        EXPECT_FALSE(UTcopyStream(in, out, 10, nullptr));
        std::istringstream good(data);
        std::ostringstream bad;
        bad.setstate(std::ios_base::badbit);
        EXPECT_FALSE(UTcopyStream(good, bad, 10, nullptr));
        EXPECT_FALSE(UTwriteFiltered(bad, data.data(), 10, nullptr));
        EXPECT_EQ(good.tellg(), 0);
    }
    // A target that takes only part of a write.
    {
        char room[100];
        UT_OStrStream fixed(room, sizeof(room));
        EXPECT_FALSE(UTwriteFiltered(fixed, data.data(), data.size(), nullptr));
        EXPECT_EQ(fixed.size(), 100);
    }
    // A piece the filter cannot process ends the copy.
    {
        const std::string many = letters(200000);
        std::ostringstream out;
        TestFilter filter;
        filter.failAtPiece = 1;
        EXPECT_FALSE(UTwriteFiltered(out, many.data(), many.size(), &filter));
        EXPECT_EQ(out.str(), "<" + upper(many.substr(0, 64000)));
    }
    // Nothing to copy: the filter's frame alone.
    {
        std::ostringstream out;
        TestFilter filter;
        EXPECT_TRUE(UTwriteFiltered(out, nullptr, 0, &filter));
        EXPECT_EQ(out.str(), "<>");
        EXPECT_FALSE(UTwriteFiltered(out, nullptr, 3, nullptr));
    }
}
