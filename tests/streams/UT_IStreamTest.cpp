// Tests of the file input stream: lines up to a delimiter across window refills, byte reads
// through and around the window, the end of the file and files that do not open.

#include "../system/TestFolder.h"

#include <UT/UT_IStream.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <string>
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
