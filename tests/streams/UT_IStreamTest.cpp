// Tests of the input stream: lines up to a delimiter across window refills, byte reads through
// and around the window, seeks, the end of the input and files that do not open; binary and
// text values, compact-length strings and their bounds, comment-skipping lines and words,
// tokens, the constructors, range sub-streams and sub-streams of a failed stream, and damage met
// by readers that scan the source in place.

#include "../system/TestFolder.h"
#include "BlockContainerFixture.h"
#include "Deflated.h"
#include "ReadBack.h"
#include "TestSource.h"

#include <UT/UT_IBlowfishStream.h>
#include <UT/UT_IStream.h>
#include <UT/UT_IStreamBuf.h>
#include <UT/UT_IZStream.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_NumberParse.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
std::vector<std::string> lines(UT_IStream& in, char delimiter = '\n')
{
    std::vector<std::string> result;
    UT_TextBuffer line;
    while (in.readUntilChar(line, delimiter))
        result.emplace_back(line.c_str(), static_cast<size_t>(line.length()));
    return result;
}
} // namespace

TEST(UT_IStream, ReadUntilChar)
{
    TestFolder folder;
    const struct
    {
        std::string contents;
        char delimiter;
        std::vector<std::string> expected;
    } cases[] = {
        {"a\r\nb\n\nc", '\n', {"a", "b", "", "c"}},
        {"a\nb\n", '\n', {"a", "b"}},
        {"x\r\r\n", '\n', {"x\r"}},
        {"a\rb;c;", ';', {"a\rb", "c"}},
        {"a\r;b", ';', {"a\r", "b"}},
        {std::string("n\0l\nz", 5), '\n', {std::string("n\0l", 3), "z"}},
        {"", '\n', {}},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string name = "f" + std::to_string(n++);
        folder.writeFile(name, c.contents);
        UT_IFStream in(folder.path(name).c_str(), true);
        EXPECT_EQ(lines(in, c.delimiter), c.expected) << name;
        EXPECT_FALSE(in.isFailed()) << name;
        EXPECT_TRUE(in.atEnd()) << name;
        EXPECT_EQ(std::string(in.fileName()), folder.path(name));
    }
}

// A line longer than the window, and a carriage return that ends one window while its newline
// begins the next.
TEST(UT_IStream, LinesAcrossWindows)
{
    TestFolder folder;
    const std::string longLine(200000, 'x');
    const std::string split(65535, 'y');
    folder.writeFile("long", longLine + "\n" + split + "\r\nend");
    UT_IFStream in(folder.path("long").c_str());
    EXPECT_EQ(lines(in), (std::vector<std::string>{longLine, split, "end"}));
}

TEST(UT_IStream, ReadBytes)
{
    TestFolder folder;
    std::string contents;
    for (int i = 0; i < 300000; ++i)
        contents += static_cast<char>('a' + i % 26);
    folder.writeFile("bytes", contents);
    UT_IFStream in(folder.path("bytes").c_str());
    std::string got(contents.size() + 10, '\0');
    // One byte, a small read, then one that bypasses the window, then the rest and beyond.
    ASSERT_EQ(in.readBytes(&got[0], 1), 1);
    ASSERT_EQ(in.readBytes(&got[1], 99), 99);
    ASSERT_EQ(in.readBytes(&got[100], 150000), 150000);
    EXPECT_FALSE(in.isFailed());
    EXPECT_EQ(in.readBytes(&got[150100], 200000), 300000 - 150100);
    got.resize(contents.size());
    EXPECT_EQ(got, contents);
    // A short read is no failure; a read that finds nothing at all fails the stream, and from
    // then on nothing is read.
    EXPECT_FALSE(in.isFailed());
    char byte;
    EXPECT_EQ(in.readBytes(&byte, 1), 0);
    EXPECT_TRUE(in.isFailed());
    EXPECT_TRUE(in.atEnd());
    UT_TextBuffer line;
    EXPECT_FALSE(in.readUntilChar(line, '\n'));

    UT_IFStream exact(folder.path("bytes").c_str());
    std::string all(contents.size(), '\0');
    EXPECT_EQ(exact.readBytes(all.data(), static_cast<int64_t>(all.size())), 300000);
    EXPECT_FALSE(exact.isFailed());
    UT_TextBuffer rest;
    EXPECT_FALSE(exact.readRemaining(rest));
    EXPECT_FALSE(exact.isFailed());
}

TEST(UT_IStream, FilesThatDoNotOpen)
{
    TestFolder folder;
    folder.writeFile("there", "one\ntwo\n");
    UT_IFStream missing(folder.path("missing").c_str());
    EXPECT_TRUE(missing.isFailed());
    EXPECT_TRUE(missing.atEnd());
    char byte;
    EXPECT_EQ(missing.readBytes(&byte, 1), 0);
    UT_TextBuffer text;
    EXPECT_FALSE(missing.readRemaining(text));

    // Opening another file clears the error.
    EXPECT_TRUE(missing.open(folder.path("there").c_str()));
    EXPECT_FALSE(missing.isFailed());
    EXPECT_EQ(lines(missing), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(missing.close());
    EXPECT_FALSE(missing.open(folder.path("gone").c_str()));

    // No name: a stream without a source reads nothing and does not fail.
    UT_IFStream none("");
    EXPECT_FALSE(none.isFailed());
    EXPECT_FALSE(none.readUntilChar(text, '\n'));
    EXPECT_EQ(none.readBytes(&byte, 1), 0);
    EXPECT_TRUE(none.atEnd());
    EXPECT_STREQ(none.fileName(), "");

    // Unbuffered: bytes are read directly, text scans find nothing.
    UT_IFStream direct(folder.path("there").c_str(), true, nullptr, false);
    EXPECT_FALSE(direct.readUntilChar(text, '\n'));
    char four[4];
    EXPECT_EQ(direct.readBytes(four, 4), 4);
    EXPECT_EQ(std::string(four, 4), "one\n");
}

TEST(UT_IStream, ReadRemaining)
{
    TestFolder folder;
    folder.writeFile("rest", "head\r\ntail\r\n");
    UT_IFStream in(folder.path("rest").c_str());
    UT_TextBuffer text;
    ASSERT_TRUE(in.readUntilChar(text, '\n'));
    ASSERT_TRUE(in.readRemaining(text));
    EXPECT_STREQ(text.c_str(), "tail\r\n");
    EXPECT_FALSE(in.readRemaining(text));
    EXPECT_FALSE(in.isFailed());
}

TEST(UT_IStream, NumberTokensAsUInt32)
{
    // Text mode reads number tokens: reals round half up, integers parse in base 10, words
    // that are no number give 0, and the scan stops where a number ends.
    TestFolder folder;
    const struct
    {
        const char* text;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"1 2\t3\n4", {1, 2, 3, 4}},
        {"  2.5 -2.5 7", {3, 0xFFFFFFFE, 7}},
        {"5-3", {5, 0xFFFFFFFD}},
        {"1.2.3", {1, 0}},            // "1.2", then ".3" (a leading point is not real)
        {"1e5e6", {100000, 0}},       // "1e5", then the word "e6"
        {"12abc", {12, 0}},
        {"4294967296 -1", {0xFFFFFFFF, 0xFFFFFFFF}},
        {"1.#INF -inf nan(ind) 9", {0xFFFFFFFF, 0, 0xFFFFFFFF, 9}},
        {"+8", {8}},
        {"", {}},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string name = "numbers" + std::to_string(n++);
        folder.writeFile(name, c.text);
        UT_IFStream in(folder.path(name).c_str(), false);
        std::vector<uint32_t> got(8, 77);
        const int64_t count = in.read(got.data(), 8);
        got.resize(static_cast<size_t>(count));
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST(UT_IStream, BinaryInt32AndWhitespace)
{
    TestFolder folder;
    folder.writeFile("words", std::string("\0\0\0\1\xFF\xFF\xFF\xFE\x12\x34", 10));
    UT_IFStream in(folder.path("words").c_str(), true);
    uint32_t words[3] = {9, 9, 9};
    EXPECT_EQ(in.read(words, 3), 2) << "the last two bytes are no whole value";
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 0xFFFFFFFEu);
    EXPECT_TRUE(in.isFailed()) << "a file read past its end";

    folder.writeFile("blank", " \t\r\n x");
    UT_IFStream blank(folder.path("blank").c_str(), false);
    EXPECT_TRUE(blank.skipWhitespace());
    char c = 0;
    EXPECT_EQ(blank.readBytes(&c, 1), 1);
    EXPECT_EQ(c, 'x');
    EXPECT_FALSE(blank.skipWhitespace()) << "nothing left";
    EXPECT_TRUE(blank.isFailed());
}

// --- Binary values -----------------------------------------------------------------------------

TEST(UT_IStream, BinaryReadsCountWholeValues)
{
    const std::string bytes("\0\0\0\1\xFF\xFF\xFF\xFE\x12\x34", 10);
    UT_IStream in(bytes.data(), 10, true);
    int32_t words[3] = {9, 9, 9};
    EXPECT_EQ(in.readBinaryInt32(words, 3), 2);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], -2);
    EXPECT_EQ(std::memcmp(&words[2], "\x12\x34", 2), 0) << "copied, not converted";
    EXPECT_FALSE(in.isFailed()) << "memory only comes to its end";
    EXPECT_TRUE(in.atEnd());

    // Converting reads count stored values, across their staging steps too.
    std::string many;
    for (int32_t i = 0; i < 20000; ++i)
    {
        const uint32_t v = static_cast<uint32_t>(i * 3 - 30000);
        const char be[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        many.append(be, 4);
    }
    many.append("\x7F\x7F\x7F", 3);
    UT_IStream wide(many.data(), static_cast<int64_t>(many.size()), true);
    std::vector<int64_t> values(20001);
    EXPECT_EQ(wide.readBinaryInt32AsInt64(values.data(), 20001), 20000);
    EXPECT_EQ(values[0], -30000);
    EXPECT_EQ(values[19999], 19999 * 3 - 30000);

    const std::string doubles("\x3F\xF0\0\0\0\0\0\0\x40", 9);
    UT_IStream narrow(doubles.data(), 9, true);
    float f[2];
    EXPECT_EQ(narrow.readBinaryFloat64AsFloat32(f, 2), 1);
    EXPECT_EQ(f[0], 1.0f);
}

// --- Text values -------------------------------------------------------------------------------

namespace
{
template <typename T, typename Read>
std::vector<T> textValues(const char* text, Read read)
{
    UT_IStream in(text, static_cast<int64_t>(std::strlen(text)), true);
    std::vector<T> out(16);
    const int64_t n = (in.*read)(out.data(), 16);
    out.resize(static_cast<size_t>(n));
    return out;
}
} // namespace

TEST(UT_IStream, TextNumberReads)
{
    // Reals round half up, saturating; words that are no number give 0; whatever the mode.
    EXPECT_EQ(textValues<int32_t>("2.5 -2.5 7 1e300 -1e300 nan abc", &UT_IStream::readTextInt32),
              (std::vector<int32_t>{3, -2, 7, INT32_MAX, INT32_MIN, INT32_MAX, 0}));
    EXPECT_EQ(textValues<int16_t>("70000 2.5 -1.5 1e10", &UT_IStream::readTextInt16),
              (std::vector<int16_t>{4464, 3, -1, -1}));
    EXPECT_EQ(textValues<uint16_t>("65537 -1 2.5", &UT_IStream::readTextUInt16),
              (std::vector<uint16_t>{1, 0xFFFF, 3}));
    EXPECT_EQ(textValues<int64_t>("2.5 -9223372036854775808 99999999999999999999",
                                  &UT_IStream::readTextInt64),
              (std::vector<int64_t>{2, INT64_MIN, INT64_MAX}));
    EXPECT_EQ(textValues<uint64_t>("18446744073709551615 3.9", &UT_IStream::readTextUInt64),
              (std::vector<uint64_t>{UINT64_MAX, 3}));
    EXPECT_EQ(textValues<float>("0.1 1e40 -2", &UT_IStream::readTextFloat32),
              (std::vector<float>{0.1f, INFINITY, -2.0f}));
    EXPECT_EQ(textValues<double>("0.1 -1.#IND 5e-324", &UT_IStream::readTextFloat64),
              (std::vector<double>{0.1, -1.79769e308, 5e-324}));
    const std::vector<Imath::half> halves =
        textValues<Imath::half>("1 -0 65504 1.00048828125", &UT_IStream::readTextFloat16);
    ASSERT_EQ(halves.size(), 4u);
    EXPECT_EQ(halves[0].bits(), 0x3C00);
    EXPECT_EQ(halves[1].bits(), 0x0000);
    EXPECT_EQ(halves[2].bits(), 0x7BFF);
    EXPECT_EQ(halves[3].bits(), 0x3C01);
    bool flags[8];
    UT_IStream bools("0 1 0.4 0.5 -3 abc", 18, true);
    EXPECT_EQ(bools.readTextBool(flags, 8), 6);
    EXPECT_EQ(std::vector<bool>(flags, flags + 6),
              (std::vector<bool>{false, true, false, true, true, false}));

    // Integer tokens read as UTparseInteger reads them, whatever their form.
    const char* const tokens[] = {"0",      "-0",         "+12",         "007",
                                  "-2147483648", "2147483648", "-2147483649", "99999999999999999999",
                                  "123456789012345678", "+-5", "--5", "-",
                                  "12#3", "0x1F", "+"};
    for (const char* t : tokens)
    {
        int32_t expected32 = 0;
        int64_t expected64 = 0;
        UTparseInteger(t, nullptr, &expected32, 10, 0);
        UTparseInteger(t, nullptr, &expected64, 10, 0);
        int32_t got32 = 7;
        int64_t got64 = 7;
        UT_IStream a(t, static_cast<int64_t>(std::strlen(t)), false);
        UT_IStream b(t, static_cast<int64_t>(std::strlen(t)), false);
        const bool token = std::strcmp(t, "-") != 0 && std::strcmp(t, "+") != 0;
        EXPECT_EQ(a.readTextInt32(&got32, 1), token ? 1 : 0) << t;
        EXPECT_EQ(b.readTextInt64(&got64, 1), token ? 1 : 0) << t;
        EXPECT_EQ(got32, token ? expected32 : 7) << t;
        EXPECT_EQ(got64, token ? expected64 : 7) << t;
    }

    // read() follows the mode, which can be pushed and popped.
    const std::string mixed("\x00\x07 8", 4);
    UT_IStream in(mixed.data(), 4, false);
    int16_t v = 0;
    in.pushBinaryFlag(true);
    EXPECT_EQ(in.read(&v, 1), 1);
    EXPECT_EQ(v, 7);
    in.popBinaryFlag();
    EXPECT_FALSE(in.isBinary());
    EXPECT_EQ(in.read(&v, 1), 1);
    EXPECT_EQ(v, 8);
    in.popBinaryFlag();
    EXPECT_FALSE(in.isBinary()) << "an empty stack changes nothing";
    EXPECT_EQ(in.read(&v, 1), 0);
}

// --- Strings -----------------------------------------------------------------------------------

namespace
{
/// A stream over its own copy of the bytes.
class BytesStream
{
public:
    explicit BytesStream(std::string bytes, bool binary = true)
        : myBytes(std::move(bytes)), myStream(myBytes.data(), int64_t(myBytes.size()), binary)
    {
    }
    UT_IStream* operator->() { return &myStream; }

private:
    std::string myBytes;
    UT_IStream myStream;
};

std::string prefixed(int64_t& length, const std::string& bytes, int startWidth, bool terminate)
{
    BytesStream in(bytes);
    char* block = in->readLengthPrefixed(length, startWidth, terminate);
    if (!block)
        return "(none)";
    std::string s(block, static_cast<size_t>(length) + (terminate || length == 0 ? 1 : 0));
    std::free(block);
    return s;
}
} // namespace

TEST(UT_IStream, LengthPrefixedStrings)
{
    const std::string s254 = std::string(1, '\xFE') + std::string(254, 'q');
    const struct
    {
        std::string bytes;
        int startWidth;
        bool terminate;
        int64_t length;
        std::string block;
    } cases[] = {
        {std::string("\0", 1), 8, false, 0, std::string("\0", 1)},
        {std::string("\0\0", 2), 16, true, 0, std::string("\0", 1)},
        {"\x03" "abcd", 8, false, 3, "abc"},
        {"\x03" "abc", 8, true, 3, std::string("abc\0", 4)},
        {s254, 8, false, 254, std::string(254, 'q')},
        {std::string("\xFF\x00\x02xy", 5), 8, false, 2, "xy"},
        {std::string("\xFF\xFF\xFF\0\0\0\x01z", 8), 8, false, 1, "z"},
        {std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0\0\0\0\0\0\0\x02hi", 17), 8, false, 2, "hi"},
        {std::string("\xFF\xFF\0\0\0\x01w", 7), 16, false, 1, "w"},
        {std::string("\0\0\0\x02" "ab", 6), 32, false, 2, "ab"},
        {std::string("\0\0\0\0\0\0\0\x02" "ab", 10), 64, false, 2, "ab"},
        // Short prefixes, missing bytes, a negative length: nothing.
        {"", 8, false, -1, "(none)"},
        {std::string("\xFF\0", 2), 8, false, -1, "(none)"},
        {"\x05" "ab", 8, false, -1, "(none)"},
        {std::string("\x80\0\0\0\0\0\0\x01", 8), 64, false, -1, "(none)"},
    };
    for (const auto& c : cases)
    {
        int64_t length = 99;
        EXPECT_EQ(prefixed(length, c.bytes, c.startWidth, c.terminate), c.block)
            << c.bytes.size() << " bytes from " << c.startWidth;
        EXPECT_EQ(length, c.length) << c.bytes.size() << " bytes from " << c.startWidth;
    }
}

TEST(UT_IStream, LengthFieldsNeverSizeBlocksBeyondTheData)
{
    // A source that knows its size refuses a length beyond it and consumes nothing more.
    const std::string huge("\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF" "abc", 11);
    BytesStream known(huge);
    int64_t length = 0;
    EXPECT_EQ(known->readLengthPrefixed(length, 64, true), nullptr);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(known->tell(), 8);
    EXPECT_FALSE(known->isFailed());
    const std::string exact("\x03" "abc", 4);
    BytesStream fits(exact);
    char* block = fits->readLengthPrefixed(length, 8, true);
    ASSERT_NE(block, nullptr);
    std::free(block);

    // One that cannot tell reads in growing pieces and gives up when the data ends: a length of
    // 2^40 with ten bytes behind it allocates nothing near that.
    const std::string terabyte("\0\0\x01\0\0\0\0\0" "0123456789", 18);
    UT_IStream unknown(new TestSource(terabyte, 4096), true);
    EXPECT_EQ(unknown.readLengthPrefixed(length, 64, false), nullptr);
    EXPECT_EQ(length, -1);

    // Lengths just past 1 MiB grow to their full size when the bytes are there.
    std::string big("\0\0\0\0\0\x30\0\x01", 8);
    big += std::string(0x300001, 'b');
    UT_IStream grows(new TestSource(big, 65536), true);
    block = grows.readLengthPrefixed(length, 64, true);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, 0x300001);
    EXPECT_EQ(block[0x300000], 'b');
    EXPECT_EQ(block[0x300001], '\0');
    std::free(block);
}

TEST(UT_IStream, StringReaders)
{
    // The holder ends at the first NUL and stays null for an empty text; the mode readers keep
    // NUL bytes.
    BytesStream in(std::string("\x05" "ab\0cd" "\0\0" "\0\x03" "a\0b", 13));
    UT_StringHolder holder("old");
    EXPECT_TRUE(in->readStringHolder(holder, 8));
    EXPECT_STREQ(holder.c_str(), "ab");
    EXPECT_TRUE(in->readStringHolderInMode(holder, true));
    EXPECT_EQ(holder.length(), 0);
    EXPECT_TRUE(in->readStringHolderInMode(holder, true));
    EXPECT_EQ(holder.length(), 3);
    EXPECT_EQ(std::memcmp(holder.c_str(), "a\0b", 4), 0);
    EXPECT_FALSE(in->readStringHolderInMode(holder, true));
    EXPECT_EQ(holder.length(), 0);

    BytesStream standard(std::string("\0\x03" "a\0b" "\"x y\" z", 12), true);
    std::string s = "old";
    EXPECT_TRUE(standard->readStdString(s, true));
    EXPECT_EQ(s, std::string("a\0b", 3));
    EXPECT_TRUE(standard->readStdString(s, false));
    EXPECT_EQ(s, "x y");
    EXPECT_TRUE(standard->isBinary()) << "the mode is restored";
    EXPECT_TRUE(standard->readStdString(s, false));
    EXPECT_EQ(s, "z");
    EXPECT_FALSE(standard->readStdString(s, false));
    EXPECT_EQ(s, "");

    // Mutable strings take the block over; on failure they keep what they had.
    BytesStream c(std::string("\0\x02" "hi" "\0\x09", 6));
    UT_MutableString text("before", true);
    EXPECT_TRUE(c->readCString(text, 16));
    EXPECT_STREQ(text.c_str(), "hi");
    EXPECT_FALSE(c->readCString(text, 16));
    EXPECT_STREQ(text.c_str(), "hi");

    BytesStream modes("word \"two words\" \\x41", false);
    UT_MutableString word;
    EXPECT_TRUE(modes->readStringInMode(word, false));
    EXPECT_STREQ(word.c_str(), "word");
    EXPECT_TRUE(modes->readStringHolderInMode(holder, false));
    EXPECT_STREQ(holder.c_str(), "two words");
    EXPECT_TRUE(modes->readStringInMode(word, false));
    EXPECT_STREQ(word.c_str(), "A");
    EXPECT_FALSE(modes->readStringInMode(word, false));
    EXPECT_EQ(word.buffer(), nullptr);
}

// --- Windows and positions ---------------------------------------------------------------------

TEST(UT_IStream, WindowEdges)
{
    std::string data(300000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    auto* source = new TestSource(data, 65536, true);
    source->bumpRef();
    {
        UT_IStream in(source, true);
        std::string got(0x20000, '\0');
        // Across the window's end: the next window serves the rest, no direct read.
        EXPECT_EQ(in.readBytes(got.data(), 65000), 65000);
        EXPECT_EQ(in.readBytes(got.data() + 65000, 1000), 1000);
        EXPECT_EQ(source->fills, 2);
        EXPECT_TRUE(source->directReads.empty());
        EXPECT_TRUE(got.compare(0, 66000, data, 0, 66000) == 0);

        // Back to the first window: a seek of the source. Inside a window seeks move the read
        // position only.
        EXPECT_TRUE(in.seek(10, 0));
        EXPECT_EQ(in.tell(), 10);
        EXPECT_EQ(source->seeks, 1);
        char byte;
        EXPECT_EQ(in.readBytes(&byte, 1), 1);
        EXPECT_EQ(byte, data[10]);
        EXPECT_TRUE(in.seek(100, 1));
        EXPECT_TRUE(in.seek(0, 1));
        EXPECT_EQ(in.tell(), 111);
        EXPECT_EQ(source->seeks, 1);

        // A relative seek beyond the window counts from the source's own position.
        EXPECT_TRUE(in.seek(70000, 1));
        EXPECT_EQ(source->seeks, 2);
        EXPECT_EQ(in.tell(), 70111);
        EXPECT_EQ(in.readBytes(&byte, 1), 1);
        EXPECT_EQ(byte, data[70111]);

        // An empty window and 64 KiB or more asked: one direct read; less: a refill.
        EXPECT_TRUE(in.seek(150000, 0));
        source->directReads.clear();
        EXPECT_EQ(in.readBytes(got.data(), 0x10000), 0x10000);
        EXPECT_EQ(source->directReads, (std::vector<int64_t>{0x10000}));
        EXPECT_TRUE(got.compare(0, 0x10000, data, 150000, 0x10000) == 0);
        const int fills = source->fills;
        EXPECT_EQ(in.readBytes(got.data(), 0xFFFF), 0xFFFF);
        EXPECT_EQ(source->fills, fills + 1);

        // Past the end: a short read, then at the end.
        EXPECT_TRUE(in.seek(-5, 2));
        EXPECT_EQ(in.readBytes(got.data(), 10), 5);
        EXPECT_TRUE(in.atEnd());
        EXPECT_FALSE(in.isFailed());

        // A seek the source refuses fails the stream until the next seek.
        EXPECT_FALSE(in.seek(-1, 0));
        EXPECT_TRUE(in.isFailed());
        EXPECT_TRUE(in.atEnd());
        EXPECT_EQ(in.readBytes(&byte, 1), 0);
        EXPECT_TRUE(in.seek(3, 0));
        EXPECT_FALSE(in.isFailed());
        EXPECT_EQ(in.readBytes(&byte, 1), 1);
        EXPECT_EQ(byte, data[3]);
    }
    EXPECT_EQ(source->refCount(), 1);
    source->unbumpRef();

    // A file read past its end fails the stream; a seek clears that.
    TestFolder folder;
    folder.writeFile("short", "abcdef");
    UT_IFStream file(folder.path("short").c_str());
    char six[8];
    EXPECT_EQ(file.readBytes(six, 8), 6);
    EXPECT_TRUE(file.isFailed());
    EXPECT_TRUE(file.atEnd());
    EXPECT_TRUE(file.seek(2, 0));
    EXPECT_FALSE(file.atEnd());
    EXPECT_EQ(file.readBytes(six, 2), 2);
    EXPECT_EQ(std::string(six, 2), "cd");
    EXPECT_EQ(file.tell(), 4);
}

// --- Lines, words and tokens -------------------------------------------------------------------

TEST(UT_IStream, LinesAndWordsSkippingComments)
{
    BytesStream in(
        "\n  # a comment\n\n   first \"#quoted\" # tail\n#only\nsecond\n  #x\n", false);
    UT_TextBuffer line;
    EXPECT_EQ(in->readLineSkippingComments(line, '#', true), 2);
    EXPECT_STREQ(line.c_str(), "first \"#quoted\" ");
    EXPECT_EQ(in->readLineSkippingComments(line, '#', false), 2);
    EXPECT_STREQ(line.c_str(), "second");
    EXPECT_EQ(in->readLineSkippingComments(line, '#', true), 1) << "a last commented line";
    EXPECT_STREQ(line.c_str(), "");
    EXPECT_EQ(in->readLineSkippingComments(line, '#', true), 0);

    BytesStream words("a #b c\n d;x #e", false);
    UT_TextBuffer word;
    std::vector<std::string> got;
    while (words->readWordSkippingComments(word, '#'))
        got.emplace_back(word.c_str());
    EXPECT_EQ(got, (std::vector<std::string>{"a", "d;x"}));
    EXPECT_FALSE(words->isFailed());
}

TEST(UT_IStream, CheckToken)
{
    const struct
    {
        const char* input;
        const char* token;
        bool result;
        bool failed;
    } cases[] = {
        {"  begin x", "begin", true, false},
        {"begin", "begin", true, false},
        {"begin\n", "begin", true, false},
        {"beginx", "begin", false, true},
        {"beg", "begin", false, true},
        {"other", "begin", false, true},
        {"", "begin", false, true},
        {"   ", "", true, false},
    };
    for (const auto& c : cases)
    {
        BytesStream in(c.input, false);
        EXPECT_EQ(in->checkToken(c.token), c.result) << c.input;
        EXPECT_EQ(in->isFailed(), c.failed) << c.input;
    }
}

// --- Sources, labels and sub-streams -----------------------------------------------------------

TEST(UT_IStream, ConstructorsAndLabels)
{
    UT_TextBuffer text;
    text.append("12 34", 5);
    UT_IStream fromText(text, false);
    EXPECT_EQ(fromText.streamBuffer()->windowBegin(), text.c_str()) << "not copied";
    int32_t v[2];
    EXPECT_EQ(fromText.read(v, 2), 2);
    EXPECT_EQ(v[1], 34);
    fromText.setSourceName("label");
    EXPECT_STREQ(fromText.fileName(), "") << "the label names no file";
    EXPECT_FALSE(fromText.sourceName(text));
    EXPECT_EQ(fromText.osFileNumber(), -1);
    EXPECT_EQ(fromText.bytesUsed(true) - fromText.bytesUsed(false), int64_t(sizeof(UT_IStream)));

    std::istringstream standard("five 6");
    {
        UT_IStream fromStream(standard, false);
        UT_TextBuffer word;
        EXPECT_TRUE(fromStream.readWhitespaceWord(word));
        EXPECT_STREQ(word.c_str(), "five");
    }
    int six = 0;
    standard >> six;
    EXPECT_EQ(six, 6) << "the unread bytes went back to the standard stream";

    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("7 8", file);
    std::rewind(file);
    {
        UT_IStream fromFile(file, false);
        EXPECT_EQ(fromFile.read(v, 2), 2);
        EXPECT_EQ(v[0], 7);
    }
    std::fclose(file);

    TestFolder folder;
    folder.writeFile("named", "0123456789");
    UT_IFStream named(folder.path("named").c_str(), true);
    EXPECT_STREQ(named.fileName(), folder.path("named").c_str());
    EXPECT_TRUE(named.sourceName(text));
    EXPECT_STREQ(text.c_str(), folder.path("named").c_str());
    EXPECT_GE(named.osFileNumber(), 0);

    // A range sub-stream takes the mode and the label, reads its bytes only, and moves the
    // parent along.
    std::unique_ptr<UT_IStream> sub(named.openRangeSubStream(3, 4));
    EXPECT_STREQ(sub->fileName(), named.fileName());
    EXPECT_TRUE(sub->isBinary());
    UT_TextBuffer rest;
    EXPECT_TRUE(sub->readRemaining(rest));
    EXPECT_STREQ(rest.c_str(), "3456");
    EXPECT_FALSE(sub->readRemaining(rest));
    EXPECT_TRUE(sub->atEnd());
    EXPECT_EQ(sub->tell(), 4);
    EXPECT_EQ(named.tell(), 7);
    EXPECT_TRUE(sub->seek(1, 0));
    char two[2];
    EXPECT_EQ(sub->readBytes(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "45");

    // Reopening and closing.
    EXPECT_TRUE(named.close());
    EXPECT_TRUE(named.open(folder.path("named").c_str(), false));
    EXPECT_FALSE(named.isBinary());
    EXPECT_EQ(named.read(v, 1), 1);
    EXPECT_EQ(v[0], 123456789);
}

// Sub-streams over a stream that fails before they start (a gzip stream whose header is bad),
// directly and through a range whose start lies behind the failure: each fails with that
// stream's error at every read size, not as an empty stream.
TEST(UT_IStream, SubStreamsOfAFailedStreamFailWithItsError)
{
    const std::string bytes = "not a gzip stream, and the gzip header says so";
    const char key[] = "key";
    using Layer = std::function<UT_IStream*(UT_IStream&)>;
    const std::vector<std::tuple<const char*, Layer, bool>> layers = {
        {"a zlib sub-stream", [](UT_IStream& in) { return in.openZLibSubStream(); }, true},
        {"a gzip sub-stream", [](UT_IStream& in) { return in.openGZipSubStream(); }, true},
        {"a blosc sub-stream", [](UT_IStream& in) { return in.openBloscSubStream(); }, false},
        {"a Blowfish stream", [&](UT_IStream& in) { return new UT_IBlowfishStream(in, key, 3, true); },
         true},
    };
    for (const bool throughRange : {false, true})
    {
        for (const auto& [name, layer, seekable] : layers)
        {
            readback::expectAtEveryReadSize(
                [&](const auto& read)
                {
                    UT_IStream outer(bytes.data(), static_cast<int64_t>(bytes.size()), true);
                    UT_IGZStream gzip(outer);
                    std::unique_ptr<UT_IStream> range(gzip.openRangeSubStream(1000, 100));
                    std::unique_ptr<UT_IStream> in(layer(throughRange ? *range : gzip));
                    read(*in);
                },
                {"", "stream error"}, 100, seekable,
                std::string(name) + (throughRange ? " of a range from byte 1000" : ""));
        }
    }

    // The range itself fails from the start: text reads, which take only what its windows
    // give, see the failure too.
    UT_IStream outer(bytes.data(), static_cast<int64_t>(bytes.size()), true);
    UT_IGZStream gzip(outer);
    std::unique_ptr<UT_IStream> range(gzip.openRangeSubStream(1000, 100));
    UT_TextBuffer line;
    EXPECT_FALSE(range->readUntilChar(line, '\n'));
    EXPECT_TRUE(range->isFailed());
    EXPECT_STREQ(range->streamBuffer()->getErrorText(), "stream error");
}

// Readers that scan a stream's source in place, as parsers do, meet damage in the source: the
// stream's atEnd then answers with a failed stream, never with the clean end of the data.
TEST(UT_IStream, DamageMetInTheSourceFailsTheStreamAtItsEnd)
{
    const std::string data = blockfixture::sampleData(200000);
    const std::string zlib = deflated::zlibOf(data, 100000);
    std::string damaged = blockfixture::container(data, 65536);
    damaged[blockfixture::Layout(damaged).chunk(damaged, 2) + 2] = char(0xE0);
    TestFolder folder;
    folder.writeFile("container", damaged);
    const std::string path = folder.path("container");
    const struct
    {
        const char* name;
        readback::Opener open;
        size_t delivered;
        const char* error;
    } cases[] = {
        {"inflated", [&](const auto& read)
         {
             UT_IStream outer(zlib.data(), static_cast<int64_t>(zlib.size()), true);
             UT_IZStream in(outer);
             read(in);
         },
         100000, "data error"},
        {"a block container", [&](const auto& read)
         {
             UT_IFStream file(path.c_str());
             std::unique_ptr<UT_IStream> in(file.openSCFSubStream());
             read(*in);
         },
         2 * 65536, "Damaged blosc chunk"},
    };
    for (const auto& c : cases)
    {
        c.open(
            [&](UT_IStream& in)
            {
                UT_TextBuffer rest;
                EXPECT_TRUE(in.streamBuffer()->readRemaining(rest)) << c.name;
                EXPECT_EQ(std::string(rest.c_str(), size_t(rest.length())), data.substr(0, c.delivered))
                    << c.name;
                EXPECT_TRUE(in.atEnd()) << c.name;
                EXPECT_TRUE(in.isFailed()) << c.name;
                EXPECT_STREQ(in.streamBuffer()->getErrorText(), c.error) << c.name;
            });
    }
}
