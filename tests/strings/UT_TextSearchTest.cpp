// Tests of text search, comparison and the larger edits: the counts and tests of the mutable
// string, the caseless search, version and directory-prefix comparison, the edit distance
// (against a fixture that data/edit_distance.py computes from the textbook definition), the
// UTF-8 length, and the prefix, suffix and whole-word replacements, abbreviation and word wrap.

#include <UT/UT_MutableString.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextSearch.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* orNull(const char* text)
{
    return text ? text : "(null)";
}

TEST(UT_TextSearch, CountsAndAffixTests)
{
    UT_MutableString s("banana");
    EXPECT_EQ(s.countChar('a'), 3);
    EXPECT_EQ(s.countChar('\0'), 0);
    EXPECT_EQ(UT_MutableString().countChar('a'), 0);

    EXPECT_EQ(s.countOccurrences("ana"), 2); // overlapping
    EXPECT_EQ(UT_MutableString("aaaa").countOccurrences("aa"), 3);
    EXPECT_EQ(UT_MutableString("aAaA").countOccurrences("aa", false), 3);
    EXPECT_EQ(UT_MutableString("aAaA").countOccurrences("aa", true), 0);
    EXPECT_EQ(s.countOccurrences(""), 0);
    EXPECT_EQ(s.countOccurrences(nullptr), 0);
    EXPECT_EQ(UT_MutableString().countOccurrences("a"), 0);

    UT_MutableString blank(" \t\r\n x ");
    EXPECT_STREQ(orNull(blank.skipWhitespace()), "x ");
    EXPECT_EQ(UT_MutableString(" \t\v").skipWhitespace(), nullptr);
    EXPECT_EQ(UT_MutableString().skipWhitespace(), nullptr);

    struct Case
    {
        const char* text;
        const char* s;
        bool caseSensitive;
        int64_t length;
        bool starts, ends;
    };
    const Case cases[] = {
        {"Makefile", "Make", true, -1, true, false},
        {"Makefile", "make", true, -1, false, false},
        {"Makefile", "make", false, -1, true, false},
        {"Makefile", "FILE", false, -1, false, true},
        {"Makefile", "file", true, -1, false, true},
        {"Makefile", "Makeup", true, 4, true, false},  // only the first 4 count
        {"Makefile", "fileX", true, 4, false, true},   // the last 4 against "file"
        {"abc", "abcd", true, -1, false, false},       // longer than the text
        {"abc", "", true, -1, false, false},
        {"abc", nullptr, true, -1, false, false},
        {"", "a", true, -1, false, false},
        {nullptr, "a", true, -1, false, false},
    };
    for (const Case& c : cases)
    {
        UT_MutableString text(c.text);
        EXPECT_EQ(text.startsWith(c.s, c.caseSensitive, c.length), c.starts)
            << orNull(c.text) << " / " << orNull(c.s);
        EXPECT_EQ(text.endsWith(c.s, c.caseSensitive, c.length), c.ends)
            << orNull(c.text) << " / " << orNull(c.s);
    }
}

TEST(UT_TextSearch, WordsAndCommonParts)
{
    UT_MutableString text("catalog cat_x cat.");
    const char* found = text.findWord("cat");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found - text.buffer(), 14); // "catalog" and "cat_x" are no whole words
    EXPECT_EQ(UT_MutableString("x a_b-y").findWord("a_b"), UT_MutableString("x a_b-y").buffer() + 2);
    EXPECT_EQ(UT_MutableString("xa_b").findWord("a_b"), nullptr);
    // Bytes above 127 are not printable: they separate words.
    UT_MutableString utf("\xC3\xA9" "caf\xC3\xA9");
    EXPECT_EQ(utf.findWord("caf"), utf.buffer() + 2);
    EXPECT_EQ(text.findWord(""), nullptr);
    EXPECT_EQ(UT_MutableString().findWord("a"), nullptr);

    EXPECT_EQ(UT_MutableString("image.tar.gz").commonSuffixLength("backup.gz"), 3);
    EXPECT_EQ(UT_MutableString("gz").commonSuffixLength("a.gz"), 2);
    EXPECT_EQ(UT_MutableString("abc").commonSuffixLength("xyz"), 0);
    EXPECT_EQ(UT_MutableString("abc").commonSuffixLength(""), 0);
    EXPECT_EQ(UT_MutableString().commonSuffixLength("abc"), 0);

    EXPECT_STREQ(orNull(UTfindCaseless("Read ME now", "me")), "ME now");
    EXPECT_STREQ(orNull(UTfindCaseless("abc", "")), "abc");
    EXPECT_EQ(UTfindCaseless("abc", "abcd"), nullptr);
    EXPECT_EQ(UTfindCaseless(nullptr, "a"), nullptr);
    EXPECT_EQ(UTfindCaseless("a", nullptr), nullptr);
}

TEST(UT_TextSearch, VersionsAndDirectoryPrefixes)
{
    struct Version
    {
        const char* a;
        const char* b;
        int64_t expected;
    };
    const Version versions[] = {
        {"2.0", "2.0.0", 0},   {"1.2", "1.2.0", 0},     {"2.10", "2.9", 1},
        {"1.2", "1.2.3", -3},  {"1.9.7", "1.10", -1},   {"3", "2.99", 1},
        {"", "0", 0},          {nullptr, "0.0", 0},     {nullptr, "1", -1},
        {"1.x", "1.0", 0},     {"-5", "5", -10},        {"2147483647", "-2147483648", 4294967295},
        {"99999999999", "1", 2147483646}, // clamped, never undefined
    };
    for (const Version& v : versions)
        EXPECT_EQ(UTcompareVersions(v.a, v.b), v.expected) << orNull(v.a) << " vs " << orNull(v.b);

    struct Prefix
    {
        const char* a;
        const char* b;
        int32_t expected;
    };
    const Prefix prefixes[] = {
        {"/a/b/c", "/a/bc/d", 3}, {"/x", "/y", 1},           {"/a/b/", "/a/b/", 5},
        {"/a/b/f", "/a/b/g", 5},  {"/a/b/c/", "/a/b/", 5},   {"/abc/", "/abd/", 1},
        {"a/b", "/a/b", 0},       {"/a", "b", 0},            {"", "/", 0},
    };
    for (const Prefix& p : prefixes)
    {
        EXPECT_EQ(UTcommonDirectoryPrefixLength(p.a, int32_t(std::strlen(p.a)), p.b,
                                                int32_t(std::strlen(p.b))),
                  p.expected)
            << p.a << " vs " << p.b;
    }
    // The given lengths count, not the NULs.
    EXPECT_EQ(UTcommonDirectoryPrefixLength("/a/b/c", 4, "/a/b/d", 6), 3);
    EXPECT_EQ(UTcommonDirectoryPrefixLength(nullptr, 3, "/a/", 3), 0);
}

TEST(UT_TextSearch, EditDistanceCases)
{
    UT_MutableString kitten("kitten");
    EXPECT_EQ(kitten.editDistance("sitting"), 3);
    EXPECT_EQ(kitten.editDistance("sitting", true, false), 5);
    EXPECT_EQ(kitten.editDistance(""), 6);
    EXPECT_EQ(kitten.editDistance(nullptr), 6);
    EXPECT_EQ(UT_MutableString().editDistance("abc"), 3);
    EXPECT_EQ(kitten.editDistance(kitten.buffer()), 0);
    EXPECT_EQ(UT_MutableString("ABC").editDistance("abc", false), 0);
    EXPECT_EQ(UT_MutableString("ABC").editDistance("abc", true), 3);
    EXPECT_EQ(UT_MutableString("ABC").editDistance("abc", true, false), 6);
}

TEST(UT_TextSearch, EditDistanceMatchesFixture)
{
    // Each line: text, other, then the distances with and without substitutions, exactly and
    // ignoring case, as data/edit_distance.py computes them.
    std::ifstream fixture(QUILLON_TEST_SOURCE_DIR "/data/edit_distance.txt");
    ASSERT_TRUE(fixture.good());
    int lines = 0;
    int longOnes = 0;
    for (std::string line; std::getline(fixture, line); ++lines)
    {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        ASSERT_EQ(fields.size(), 6u) << line;
        UT_MutableString a(fields[0].c_str());
        const char* b = fields[1].c_str();
        longOnes += fields[0].size() >= 64 || fields[1].size() >= 64;
        EXPECT_EQ(a.editDistance(b, true, true), std::stoi(fields[2])) << line;
        EXPECT_EQ(a.editDistance(b, true, false), std::stoi(fields[3])) << line;
        EXPECT_EQ(a.editDistance(b, false, true), std::stoi(fields[4])) << line;
        EXPECT_EQ(a.editDistance(b, false, false), std::stoi(fields[5])) << line;
    }
    EXPECT_EQ(lines, 400);
    EXPECT_GT(longOnes, 20); // rows beyond the 64 inline entries are exercised
}

TEST(UT_TextSearch, Utf8Length)
{
    struct Case
    {
        const char* bytes;
        int32_t expected;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9" "A\xC3", 2},                     // the lone lead byte at the end is not counted
        {"\xE2\x82\xAC\xF0\x9F\x98\x80x", 3},        // 3- and 4-byte sequences
        {"\xC0\x80z", 2},                            // overlong: one code point (U+FFFD)
        {"\xED\xA0\x80z", 2},                        // a surrogate: one code point
        {"\xF4\x90\x80\x80z", 2},                    // above U+10FFFF: one code point
        {"ab\x80" "cd", 2},                          // a continuation byte cannot start one
        {"a\xF8\x88\x80\x80\x80", 1},                // nor can 0xF8
        {"a\xE2\x82" "b", 1},                        // a sequence cut short ends the walk
    };
    for (const Case& c : cases)
        EXPECT_EQ(UT_MutableString(c.bytes).utf8Length(), c.expected) << c.bytes;
    EXPECT_EQ(UT_MutableString().utf8Length(), 0);
}

TEST(UT_TextSearch, PrefixSuffixAndCharacterEdits)
{
    struct Case
    {
        const char* text;
        const char* affix;
        const char* with;
        bool prefixResult;
        const char* afterPrefix;
        bool suffixResult;
        const char* afterSuffix;
    };
    const Case cases[] = {
        {"old_name.txt", "old_", "new_", true, "new_name.txt", false, "old_name.txt"},
        {"name.txt", ".txt", ".csv", false, "name.txt", true, "name.csv"},
        {"abc", "", "x", true, "xabc", true, "abcx"},
        {"abc", nullptr, "x", true, "xabc", true, "abcx"},
        {"abc", "abc", nullptr, true, "", true, ""},
        {"abc", "abcd", "x", false, "abc", false, "abc"},
        {"abc", "A", "x", false, "abc", false, "abc"},
    };
    for (const Case& c : cases)
    {
        UT_MutableString p(c.text);
        EXPECT_EQ(p.replacePrefix(c.affix, c.with), c.prefixResult) << c.text;
        EXPECT_STREQ(p.c_str(), c.afterPrefix);
        UT_MutableString s(c.text);
        EXPECT_EQ(s.replaceSuffix(c.affix, c.with), c.suffixResult) << c.text;
        EXPECT_STREQ(s.c_str(), c.afterSuffix);
    }
    UT_MutableString none;
    EXPECT_FALSE(none.replacePrefix("", "x"));
    EXPECT_FALSE(none.replaceSuffix("", "x"));
    EXPECT_EQ(none.buffer(), nullptr);
    // The replacement may be the string's own text.
    UT_MutableString self("ab", true);
    EXPECT_TRUE(self.replacePrefix("", self.buffer()));
    EXPECT_STREQ(self.c_str(), "abab");

    UT_MutableString chars("a-b_c d", true);
    EXPECT_EQ(chars.removeChars("-_ "), 3);
    EXPECT_STREQ(chars.c_str(), "abcd");
    const char* literal = "xyz";
    UT_MutableString borrowed(literal);
    EXPECT_EQ(borrowed.removeChars("q"), 0);
    EXPECT_FALSE(borrowed.isBorrowed()); // owned even when nothing went
    EXPECT_STREQ(borrowed.c_str(), "xyz");
    EXPECT_EQ(UT_MutableString("abc").removeChars(""), 0);
    EXPECT_EQ(UT_MutableString().removeChars("a"), 0);
}

TEST(UT_TextSearch, WholeWordReplacement)
{
    struct Case
    {
        const char* text;
        const char* from;
        const char* to;
        bool all;
        int32_t replaced;
        const char* after;
    };
    const Case cases[] = {
        {"cat catalog cat.", "cat", "dog", true, 2, "dog catalog dog."},
        {"cat catalog cat.", "cat", "dog", false, 1, "dog catalog cat."},
        {"x a_b-y xa_b", "a_b", "Z", true, 1, "x Z-y xa_b"},
        {"a a a", "a", "", true, 3, "  "},
        {"aa aaa", "aa", "b", true, 1, "b aaa"},
        {"(cat)[cat]", "cat", "x", true, 2, "(x)[x]"},
        {"concatenate", "cat", "dog", true, 0, "concatenate"},
    };
    for (const Case& c : cases)
    {
        UT_MutableString s(c.text);
        EXPECT_EQ(s.replaceWord(c.from, c.to, c.all), c.replaced) << c.text;
        EXPECT_STREQ(s.c_str(), c.after);
        EXPECT_FALSE(s.isBorrowed()) << c.text; // owned once from occurs, whole word or not
    }
    const char* literal = "no match here";
    UT_MutableString untouched(literal);
    EXPECT_EQ(untouched.replaceWord("cat", "dog", true), 0);
    EXPECT_EQ(untouched.buffer(), literal);
    EXPECT_EQ(untouched.replaceWord("", "dog", true), 0);
    EXPECT_EQ(untouched.replaceWord("no", nullptr, true), 0);
    EXPECT_EQ(untouched.buffer(), literal);

    UT_MutableString either("cat catalog");
    EXPECT_EQ(either.replaceTextOrWords("cat", "dog", true), 1);
    EXPECT_STREQ(either.c_str(), "dog catalog");
    EXPECT_EQ(either.replaceTextOrWords("cat", "dog", false), 1);
    EXPECT_STREQ(either.c_str(), "dog dogalog");

    struct Quoted
    {
        const char* text;
        bool all;
        int32_t replaced;
        const char* after;
    };
    // a -> x only between the double quotes.
    const Quoted quoted[] = {
        {"a \"a b a\" a \"a\"", true, 3, "a \"x b x\" a \"x\""},
        {"a \"a b a\" a \"a\"", false, 1, "a \"x b a\" a \"a\""},
        {"a \"ab\" a", true, 0, "a \"ab\" a"},
        {"a \"a", true, 1, "a \"x"}, // an unclosed part runs to the end
        {"a a", true, 0, "a a"},     // no delimiter: nothing
    };
    for (const Quoted& q : quoted)
    {
        UT_MutableString s(q.text);
        EXPECT_EQ(s.replaceWordInQuotes("a", "x", '"', q.all), q.replaced) << q.text;
        EXPECT_STREQ(s.c_str(), q.after);
    }
    UT_MutableString noDelimiter("a a");
    noDelimiter.replaceWordInQuotes("a", "x", '"', true);
    EXPECT_TRUE(noDelimiter.isBorrowed());
}

TEST(UT_TextSearch, Abbreviate)
{
    struct Case
    {
        int32_t n;
        bool changed;
        const char* after;
    };
    const Case cases[] = {
        {7, true, "ab...ij"}, {8, true, "ab...hij"}, {4, true, "...j"}, {5, true, "a...j"},
        {3, true, "..."},     {2, true, ".."},       {1, true, "."},     {0, true, ""},
        {-4, true, ""},       {9, true, "abc...hij"}, {10, false, "abcdefghij"},
        {11, false, "abcdefghij"},
    };
    for (const Case& c : cases)
    {
        UT_MutableString s("abcdefghij");
        EXPECT_EQ(s.abbreviate(c.n), c.changed) << c.n;
        EXPECT_STREQ(s.c_str(), c.after) << c.n;
        EXPECT_EQ(s.length(), std::max<int64_t>(std::min(c.n, 10), 0));
    }
    // The short forms borrow a static text unless the string is always deep.
    UT_MutableString plain("abcdef", true);
    plain.abbreviate(3);
    EXPECT_TRUE(plain.isBorrowed());
    UT_MutableString deep{UT_StringHolder("abcdef")};
    deep.abbreviate(3);
    EXPECT_FALSE(deep.isBorrowed());
    EXPECT_STREQ(deep.c_str(), "...");
    UT_MutableString none;
    EXPECT_FALSE(none.abbreviate(0));
}

TEST(UT_TextSearch, WordWrap)
{
    struct Case
    {
        const char* text;
        int32_t width;
        bool broke;
        const char* after;
    };
    const Case cases[] = {
        {"the quick brown fox jumps", 10, true, "the quick\nbrown fox\njumps"},
        {"the quick", 10, false, "the quick"},
        {"abcdefghij", 4, true, "abcd\nefgh\nij"},          // cut hard
        {"well-known fact", 6, true, "well-\nknown\nfact"}, // the hyphen stays on its line
        {"ab\ncd ef gh", 5, true, "ab\ncd ef\ngh"},          // newlines stay, lines restart
        {"a\tb\tc", 2, true, "a\nb\nc"},                    // a tab is one column
        {"abc     ", 4, false, "abc     "},                 // trailing blanks force nothing
        {"ab    \ncd", 3, false, "ab    \ncd"},             // nor do blanks before a newline
        {"one  two", 4, true, "one\ntwo"},                  // the whole run of blanks goes
        {"     abc", 3, true, "abc"},                       // blanks that start a line go
        {"a-b-c-d", 4, true, "a-b-\nc-d"},
        {"abcd-ef", 4, true, "abcd\n-ef"},                  // a hyphen past the width
        {"x", 1, false, "x"},
    };
    for (const Case& c : cases)
    {
        UT_MutableString s(c.text);
        EXPECT_EQ(s.wordWrap(c.width), c.broke) << c.text;
        EXPECT_STREQ(s.c_str(), c.after) << c.text;
        if (!c.broke)
        {
            EXPECT_EQ(s.buffer(), c.text); // left alone, still borrowed
        }
        // Every line holds at most width characters, apart from blanks at its end.
        std::stringstream lines(s.c_str());
        for (std::string line; std::getline(lines, line);)
        {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
                line.pop_back();
            EXPECT_LE(int32_t(line.size()), c.width) << c.text << " -> " << s.c_str();
        }
    }
    UT_MutableString none;
    EXPECT_FALSE(none.wordWrap(5));
    UT_MutableString zero("a b");
    EXPECT_FALSE(zero.wordWrap(0));
}
} // namespace
