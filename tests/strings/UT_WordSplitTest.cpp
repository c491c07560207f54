// Tests of the word splitters: tokenizing in place (a table, and python3's shlex where the two
// agree), the mutable string's tokenize, parseIntoStrings, parseAndExpand with its bracket
// expansion, and the single- and multi-separator splitters into vectors and capped arrays.

#include <UT/UT_MutableString.h>
#include <UT/UT_PtrVector.h>
#include <UT/UT_RangePattern.h>
#include <UT/UT_StringArray.h>
#include <UT/UT_WordSplit.h>

#include "../support/Oracle.h"
#include "../support/ShellLines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The entries are pointers to NUL-terminated words inside the split text, so this has to run while
// that text is alive.
std::vector<std::string> wordsOf(const UT_PtrVector& words)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < words.entries(); ++i)
        out.push_back(static_cast<const char*>(words(i)));
    return out;
}

// Stops at the null pointer behind the last word. It cannot be used on the array form of
// parseAndExpand, which writes no such end.
std::vector<std::string> wordsOf(char* const* array)
{
    std::vector<std::string> out;
    for (; *array; ++array)
        out.push_back(*array);
    return out;
}

// Goes by the length, so a null holder and an empty one both show as "(null)". The expected lists
// use that for a quoted empty word.
std::vector<std::string> wordsOf(const UT_StringArray& array)
{
    std::vector<std::string> out;
    for (const UT_StringHolder& h : array)
        out.push_back(h.length() == 0 ? "(null)" : h.c_str());
    return out;
}

using Words = std::vector<std::string>;

TEST(UT_WordSplit, TokenizeInPlace)
{
    struct Case
    {
        const char* text;
        bool keepBackslash;
        Words expected;
    };
    // Quotes group text without ending a word, so x""y is the single word xy. A backslash matters
    // before a quote or another backslash, and the flag decides whether it is kept in the word.
    const Case cases[] = {
        {"a \"b c\" d\\\"e", false, {"a", "b c", "d\"e"}},
        {"a \"b c\" d\\\"e", true, {"a", "b c", "d\\\"e"}},
        {"\"\"", false, {""}},
        {"a \"b  c", false, {"a", "b  c"}}, // an unclosed quote keeps its white space
        {"  \t\n ", false, {}},
        {"a\\\\b", false, {"a\\b"}},
        {"a\\\\b", true, {"a\\\\b"}},
        {"a\\b \\x", false, {"a\\b", "\\x"}}, // a backslash before anything else stays
        {"x\"\"y \"p\"q", false, {"xy", "pq"}},
        {" one\ttwo\r\nthree ", false, {"one", "two", "three"}},
        {"\"in \\\" quote\"", false, {"in \" quote"}},
    };
    for (const Case& c : cases)
    {
        // A writable copy, because the splitter changes the text it is given. It must outlive the
        // words, which point into it.
        std::string text = c.text;
        UT_PtrVector words;
        // A stale entry: if it were not removed, both the count and the words would be wrong.
        words.setEntry(0, &words); // emptied first
        EXPECT_EQ(UTtokenizeInPlace(text.data(), words, c.keepBackslash),
                  int32_t(c.expected.size()))
            << c.text;
        EXPECT_EQ(wordsOf(words), c.expected) << c.text;
        for (int32_t i = 0; i < words.entries(); ++i)
        {
            const char* w = static_cast<const char*>(words(i));
            // The 1 also admits a pointer to the closing NUL, which is where an empty word at the
            // very end may stand.
            EXPECT_TRUE(w >= text.data() && w < text.data() + text.size() + 1); // in place
        }
    }
    UT_PtrVector words;
    EXPECT_EQ(UTtokenizeInPlace(nullptr, words, false), 0);
}

TEST(UT_WordSplit, TokenizeAgreesWithShlex)
{
    if (!oracle::pythonHas({"shlex"}))
        GTEST_SKIP() << "python3 is not available";
    const std::vector<std::string> lines = shellLines::random(300, 135);
    std::vector<std::vector<std::string>> expected;
    // Stops the test on failure, since the loop below reads an expected entry for each line.
    ASSERT_TRUE(shellLines::shlexSplit(lines, expected));
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::string text = lines[i];
        UT_PtrVector words;
        UTtokenizeInPlace(text.data(), words, false);
        EXPECT_EQ(wordsOf(words), expected[i]) << lines[i];
    }
}

TEST(UT_WordSplit, TokenizeMembers)
{
    // A literal must not be written to, so the string that borrows it has to take its own copy
    // before it can cut the words.
    const char* literal = "x \"y z\"";
    UT_MutableString borrowed(literal);
    UT_PtrVector words;
    EXPECT_EQ(borrowed.tokenize(words, false), 2);
    EXPECT_NE(borrowed.buffer(), literal); // split in a copy of its own
    EXPECT_EQ(wordsOf(words), (Words{"x", "y z"}));
    EXPECT_STREQ(literal, "x \"y z\"");

    // A null or empty text leaves the vector as it was.
    EXPECT_EQ(UT_MutableString("").tokenize(words, false), 0);
    EXPECT_EQ(words.entries(), 2);
    EXPECT_EQ(UT_MutableString().tokenize(words, false), 0);
    EXPECT_EQ(words.entries(), 2);

    // The last slot holds a junk pointer, so wordsOf stops properly only if tokenize writes the
    // closing null. That null takes one of the 3 places, which leaves room for two of the four
    // words.
    char* array[3] = {nullptr, nullptr, reinterpret_cast<char*>(1)};
    UT_MutableString text("a b c d");
    EXPECT_EQ(text.tokenize(array, 3, false), 2);
    EXPECT_EQ(wordsOf(array), (Words{"a", "b"}));
    char* one[1] = {reinterpret_cast<char*>(1)};
    EXPECT_EQ(UT_MutableString("   ").tokenize(one, 1, false), 0);
    EXPECT_EQ(one[0], nullptr);
}

TEST(UT_WordSplit, ParseIntoStringsAppends)
{
    UT_StringArray out;
    out.append(UT_StringHolder("kept"));
    UT_MutableString text("skip a \"\" 'b c'");
    // The 1 skips the first word. The result is the array's size afterwards, "kept" included, not
    // the number of words added: 1 + 3 = 4.
    EXPECT_EQ(text.parseIntoStrings(out, 1, "\"'", false), 4);
    EXPECT_EQ(wordsOf(out), (Words{"kept", "a", "(null)", "b c"}));
    UT_MutableString quoted("'b c'");
    // Nothing is skipped this time, and the flag keeps the quotes in the word. The fifth entry
    // makes the result 5.
    EXPECT_EQ(quoted.parseIntoStrings(out, 0, "'", true), 5);
    EXPECT_STREQ(out[4].c_str(), "'b c'");
}

TEST(UT_WordSplit, ParseAndExpand)
{
    struct Case
    {
        const char* text;
        Words words;
        Words expanded;
    };
    // Groups multiply: [a][1-2] gives 1 x 2 words. A bracket that is never closed is plain text,
    // but g[1-] is a group with no members, so that word vanishes from the expanded list.
    const Case cases[] = {
        {"a f[1-2]", {"a", "f[1-2]"}, {"a", "f1", "f2"}},
        {"\"x y\" v[ab] 'p q'", {"x y", "v[ab]", "p q"}, {"x y", "va", "vb", "p q"}},
        {"f[1 g[1-]", {"f[1", "g[1-]"}, {"f[1"}}, // no group; a group that gives nothing
        {"\"\" [a][1-2]", {"(null)", "[a][1-2]"}, {"(null)", "a1", "a2"}},
        {"big[0-2000000]", {"big[0-2000000]"}, {"big[0-2000000]"}}, // refused: kept as it is
        {"", {}, {}},
    };
    for (const Case& c : cases)
    {
        UT_MutableString text(c.text);
        UT_StringArray words, expanded;
        // Both arrays are replaced, unlike the one given to parseIntoStrings, which is added to.
        words.append(UT_StringHolder("old"));
        expanded.append(UT_StringHolder("old"));
        // The result counts the expanded words, not the words before expansion.
        EXPECT_EQ(text.parseAndExpand(words, expanded), int32_t(c.expanded.size())) << c.text;
        EXPECT_EQ(wordsOf(words), c.words) << c.text;
        EXPECT_EQ(wordsOf(expanded), c.expanded) << c.text;
    }

    // The array form: at most capacity entries, malloc copies, no null pointer behind them.
    char* out[4] = {nullptr, nullptr, nullptr, reinterpret_cast<char*>(1)};
    UT_MutableString text("a f[1-3] b");
    // The full expansion is a, f1, f2, f3, b; the capacity cuts it after the third.
    EXPECT_EQ(text.parseAndExpand(out, 3), 3);
    EXPECT_STREQ(out[0], "a");
    EXPECT_STREQ(out[1], "f1");
    EXPECT_STREQ(out[2], "f2");
    EXPECT_EQ(out[3], reinterpret_cast<char*>(1));
    // The caller owns these copies and frees them one by one, unlike the words of tokenize, which
    // lie in the text.
    for (int i = 0; i < 3; ++i)
        std::free(out[i]);
    char* two[2] = {};
    UT_MutableString words("x y z");
    EXPECT_EQ(words.parseAndExpand(two, 2), 2); // only the first capacity words are used
    EXPECT_STREQ(two[1], "y");
    std::free(two[0]);
    std::free(two[1]);
}

TEST(UT_WordSplit, SplitAtChar)
{
    struct Case
    {
        const char* text;
        Words expected;
    };
    // Empty pieces are kept, except one behind the last separator: "a:" gives one piece and "::"
    // gives two, not three.
    const Case cases[] = {
        {"a::b", {"a", "", "b"}}, {":a", {"", "a"}}, {"a:", {"a"}},
        {"::", {"", ""}},         {"abc", {"abc"}},  {"", {}},
        {nullptr, {}},
    };
    for (const Case& c : cases)
    {
        UT_MutableString s(c.text);
        UT_PtrVector words;
        // The vector is emptied even when the text is null or empty, which tokenize does not do.
        words.setEntry(0, &words);
        EXPECT_EQ(s.splitAtChar(words, ':'), int32_t(c.expected.size()));
        EXPECT_EQ(wordsOf(words), c.expected) << (c.text ? c.text : "(null)");
    }

    // Capacity 2 stores one word; the text from the next word on stays as it is.
    UT_MutableString text("a:b:c");
    char* array[2];
    EXPECT_EQ(text.splitAtChar(array, 2, ':'), 1);
    EXPECT_STREQ(array[0], "a");
    EXPECT_EQ(array[1], nullptr);
    // The first ':' has become the NUL that ends "a", while the second is untouched, so the caller
    // can go on from here.
    EXPECT_STREQ(text.buffer() + 2, "b:c");
    char* big[8];
    UT_MutableString more("x::y:");
    EXPECT_EQ(more.splitAtChar(big, 8, ':'), 3);
    EXPECT_EQ(wordsOf(big), (Words{"x", "", "y"}));
    EXPECT_EQ(UT_MutableString("").splitAtChar(big, 8, ':'), 0);
    // The slot still held the "x" from the call before, so an empty text must write the null too.
    EXPECT_EQ(big[0], nullptr);
}

TEST(UT_WordSplit, SplitAtChars)
{
    char* array[4];
    UT_MutableString separatorsOnly(",;,");
    EXPECT_EQ(separatorsOnly.splitAtChars(array, 2, ",;"), 0);
    EXPECT_EQ(array[0], nullptr);
    UT_MutableString two("ab;cd");
    // The capacity of 2 includes the closing null, so "cd" is not stored.
    EXPECT_EQ(two.splitAtChars(array, 2, ",;"), 1);
    EXPECT_EQ(wordsOf(array), (Words{"ab"}));
    UT_MutableString many(" a  b,c d ");
    // Runs of separators count as one and those in front are skipped, so no empty words appear,
    // unlike with splitAtChar.
    EXPECT_EQ(many.splitAtChars(array, 4, " ,"), 3);
    EXPECT_EQ(wordsOf(array), (Words{"a", "b", "c"}));
    // array[2] points at 'c', the byte after it is now a NUL, and the uncut rest begins two bytes
    // on.
    EXPECT_STREQ(array[2] + 2, "d "); // the rest stays
    UT_MutableString none;
    EXPECT_EQ(none.splitAtChars(array, 4, " "), 0);
    // The "a" of the call before must not be left in the slot when the text is null.
    EXPECT_EQ(array[0], nullptr);
}
} // namespace
