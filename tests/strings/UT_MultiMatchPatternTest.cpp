// Tests of compiled pattern lists: agreement with the plain list forms (result, excluded flag,
// offset and captures) on random lists, the rewriting of the text, the documented differences
// from the plain forms, runs of plain names with repeated names, captures without case read
// from the text as given, and the memory count.

#include <UT/UT_MultiMatchPattern.h>
#include <UT/UT_PatternMatch.h>
#include <UT/UT_StringArray.h>
#include <UT/UT_StringHolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
bool compiledMatch(const UT_MultiMatchPatternPtr& pattern, const char* text, bool* excluded,
                   int* offset)
{
    return UT_MultiMatchPattern::match(text, pattern, excluded, offset, nullptr);
}

std::string starsOf(char** texts, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
    {
        out += texts[i];
        out += '|';
        std::free(texts[i]);
    }
    return out;
}
} // namespace

TEST(UT_MultiMatchPattern, AgreesWithThePlainListForms)
{
    // Items that both forms cut the same way: no separator inside a set or behind '\', no
    // lone '^'. Plain names repeat, so that runs hold the same name twice.
    const char* items[] = {"ab", "b", "a.c", "ba", "AB", "a\\b", "\\\\", "a*", "*b", "?b",
                           "[ab]", "[ab]*", "a\\*", "*", "*.c", "b?*", "a*b*"};
    const char* texts[] = {"", "ab", "AB", "b", "ba", "a.c", "A.C", "abc", "a*", "\\",
                           "bab", "aab", "x[", "Ab", "cab", "zz"};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> count(0, 6), item(0, std::size(items) - 1), coin(0, 3);
    for (int round = 0; round < 3000; ++round)
    {
        std::string list;
        for (int n = count(random); n > 0; --n)
        {
            if (!list.empty())
                list += coin(random) ? ", " : ",,  ";
            if (coin(random) == 0)
                list += '^';
            list += items[item(random)];
        }
        const bool caseSensitive = round % 2;
        UT_MultiMatchPatternPtr pattern;
        UT_MultiMatchPattern::build(pattern, list.c_str(), caseSensitive, ", ");
        for (const char* text : texts)
        {
            for (int outputs = 0; outputs < 4; ++outputs)
            {
                bool plainExcluded = false, compiledExcluded = false;
                int plainOffset = -5, compiledOffset = -5;
                bool* pe = outputs & 1 ? &plainExcluded : nullptr;
                bool* ce = outputs & 1 ? &compiledExcluded : nullptr;
                int* po = outputs & 2 ? &plainOffset : nullptr;
                int* co = outputs & 2 ? &compiledOffset : nullptr;
                const bool plain =
                    UTmatchPatternList(UT_MutableString(text), list.c_str(), caseSensitive, ", ",
                                       pe, po, nullptr);
                ASSERT_EQ(compiledMatch(pattern, text, ce, co), plain)
                    << "'" << text << "' in '" << list << "' outputs " << outputs;
                ASSERT_EQ(compiledExcluded, plainExcluded) << "'" << text << "' in '" << list << "'";
                ASSERT_EQ(compiledOffset, plainOffset) << "'" << text << "' in '" << list << "'";
            }

            char plainChars[8], compiledChars[8];
            char* plainStars[8];
            char* compiledStars[8];
            int pc = -1, ps = -1, cc = -1, cs = -1;
            const bool plain = UTmatchPatternListCapture(UT_MutableString(text), list.c_str(), 8,
                                                         plainChars, &pc, plainStars, &ps,
                                                         caseSensitive, ", ");
            ASSERT_EQ(UT_MultiMatchPattern::matchCapture(text, pattern, 8, compiledChars, &cc,
                                                         compiledStars, &cs),
                      plain);
            ASSERT_EQ(std::string(compiledChars, cc), std::string(plainChars, pc))
                << "'" << text << "' in '" << list << "'";
            ASSERT_EQ(starsOf(compiledStars, cs), starsOf(plainStars, ps))
                << "'" << text << "' in '" << list << "'";
        }
    }
}

TEST(UT_MultiMatchPattern, CompilesInPlace)
{
    // The borrowed text is rewritten: upper case without case, NUL for the separator.
    char text[] = "FOO,bar";
    UT_MultiMatchPatternPtr pattern;
    UT_MultiMatchPattern::buildBorrowed(pattern, text, false, ",");
    EXPECT_TRUE(compiledMatch(pattern, "foo", nullptr, nullptr));
    EXPECT_TRUE(compiledMatch(pattern, "BAR", nullptr, nullptr));
    EXPECT_FALSE(compiledMatch(pattern, "foobar", nullptr, nullptr));
    EXPECT_EQ(std::string(text, sizeof(text) - 1), std::string("FOO\0BAR", 7));
    EXPECT_EQ(pattern->text(), static_cast<const char*>(text));

    // Sets and escaped characters are upper-cased too; escapes of plain items go.
    UT_MultiMatchPattern::build(pattern, "x[ab]\\c, a\\\\b\\,c, d\\", false, ", ");
    ASSERT_EQ(pattern->tokens().entries(), 3);
    EXPECT_STREQ(static_cast<const char*>(pattern->tokens()(0)), "X[AB]\\C");
    EXPECT_STREQ(static_cast<const char*>(pattern->tokens()(1)), "A\\B,C");
    EXPECT_STREQ(static_cast<const char*>(pattern->tokens()(2)), "D\\");
    EXPECT_TRUE(compiledMatch(pattern, "xbc", nullptr, nullptr));
    EXPECT_TRUE(compiledMatch(pattern, "a\\B,c", nullptr, nullptr));
    EXPECT_TRUE(compiledMatch(pattern, "d\\", nullptr, nullptr));

    // Building again destroys what the pointer held; destroy clears it.
    UT_MultiMatchPattern::build(pattern, nullptr, true, ", ");
    EXPECT_EQ(pattern->termCount(), 0);
    EXPECT_FALSE(compiledMatch(pattern, "", nullptr, nullptr));
    UT_MultiMatchPattern::destroy(pattern);
    EXPECT_FALSE(pattern);
    EXPECT_FALSE(compiledMatch(pattern, "a", nullptr, nullptr));
    EXPECT_FALSE(UT_MultiMatchPattern::match(nullptr, pattern, nullptr, nullptr, nullptr));
}

TEST(UT_MultiMatchPattern, DiffersFromThePlainFormsWhereDocumented)
{
    UT_MultiMatchPatternPtr pattern;
    bool excluded;
    int offset;
    // A separator inside a set or behind '\' stays in its item.
    UT_MultiMatchPattern::build(pattern, "[a,b]", true, ",");
    EXPECT_EQ(pattern->tokens().entries(), 1);
    EXPECT_TRUE(compiledMatch(pattern, ",", nullptr, nullptr));
    EXPECT_FALSE(compiledMatch(pattern, "b]", nullptr, nullptr));
    EXPECT_TRUE(UTmatchPatternList(UT_MutableString("b]"), "[a,b]", true, ",", nullptr, nullptr,
                                   nullptr));
    UT_MultiMatchPattern::build(pattern, "a\\,b", true, ",");
    EXPECT_FALSE(compiledMatch(pattern, "b", nullptr, nullptr));
    EXPECT_TRUE(compiledMatch(pattern, "a,b", nullptr, nullptr));

    // A lone '^' is ignored; the plain forms exclude the empty text with it.
    UT_MultiMatchPattern::build(pattern, "*, ^", true, ", ");
    EXPECT_EQ(pattern->termCount(), 1);
    EXPECT_TRUE(compiledMatch(pattern, "", &excluded, &offset));
    EXPECT_FALSE(excluded);
    EXPECT_EQ(offset, 0);
    EXPECT_FALSE(UTmatchPatternList(UT_MutableString(""), "*, ^", true, ", ", nullptr, nullptr,
                                    nullptr));
}

TEST(UT_MultiMatchPattern, RunsOfPlainNames)
{
    UT_MultiMatchPatternPtr pattern;
    UT_MultiMatchPattern::build(pattern, "a, b, c", true, ", ");
    EXPECT_EQ(pattern->termCount(), 1);
    UT_MultiMatchPattern::build(pattern, "a, ^b, c", true, ", ");
    EXPECT_EQ(pattern->termCount(), 3);
    UT_MultiMatchPattern::build(pattern, "a, b*, c, d", true, ", ");
    EXPECT_EQ(pattern->termCount(), 3);

    // A name twice in a run: an inclusion reports its last place, an exclusion its first.
    bool excluded;
    int offset;
    UT_MultiMatchPattern::build(pattern, "x, y, x, q, x", true, ", ");
    EXPECT_TRUE(compiledMatch(pattern, "x", &excluded, &offset));
    EXPECT_EQ(offset, 12);
    EXPECT_TRUE(compiledMatch(pattern, "y", &excluded, &offset));
    EXPECT_EQ(offset, 3);
    UT_MultiMatchPattern::build(pattern, "*, ^x, ^y, ^x, ^x", true, ", ");
    EXPECT_FALSE(compiledMatch(pattern, "x", &excluded, &offset));
    EXPECT_TRUE(excluded);
    EXPECT_EQ(offset, 3);

    // A long run of names is one lookup, with the plain forms' answers.
    std::string names;
    for (int i = 0; i < 400; ++i)
        names += "name" + std::to_string(i % 300) + ", ";
    UT_MultiMatchPattern::build(pattern, names.c_str(), true, ", ");
    EXPECT_EQ(pattern->termCount(), 1);
    for (const char* text : {"name0", "name299", "name150", "name300", "name"})
    {
        int plainOffset;
        const bool plain = UTmatchPatternList(UT_MutableString(text), names.c_str(), true, ", ",
                                              nullptr, &plainOffset, nullptr);
        EXPECT_EQ(compiledMatch(pattern, text, nullptr, &offset), plain) << text;
        EXPECT_EQ(offset, plainOffset) << text;
    }
}

TEST(UT_MultiMatchPattern, CapturesWithoutCaseComeFromTheTextAsGiven)
{
    UT_MultiMatchPatternPtr pattern;
    UT_MultiMatchPattern::build(pattern, "exact, img_?_*.JPG", false, ", ");
    UT_StringHolder chars;
    UT_StringArray stars;
    UT_PatternCaptures captures(chars, stars);
    ASSERT_TRUE(UT_MultiMatchPattern::match("Img_x_Holiday.jpg", pattern, nullptr, nullptr,
                                            &captures));
    EXPECT_EQ(chars, UT_StringHolder("x"));
    ASSERT_EQ(stars.size(), 1);
    EXPECT_EQ(stars[0], UT_StringHolder("Holiday"));

    // A literal term decides without captures; a long text is upper-cased on the heap.
    UT_PatternCaptures again(chars, stars);
    EXPECT_TRUE(UT_MultiMatchPattern::match("EXACT", pattern, nullptr, nullptr, &again));
    EXPECT_EQ(stars.size(), 0);
    const std::string longName = "img_y_" + std::string(10000, 'q') + ".jpg";
    UT_PatternCaptures third(chars, stars);
    ASSERT_TRUE(UT_MultiMatchPattern::match(longName.c_str(), pattern, nullptr, nullptr, &third));
    ASSERT_EQ(stars.size(), 1);
    EXPECT_EQ(stars[0].length(), 10000);
    EXPECT_EQ(stars[0].c_str()[0], 'q');
}

TEST(UT_MultiMatchPattern, MemoryUsage)
{
    UT_MultiMatchPatternPtr none;
    EXPECT_EQ(UT_MultiMatchPattern::getMemoryUsage(none, true), 8);
    EXPECT_EQ(UT_MultiMatchPattern::getMemoryUsage(none, false), 0);

    // An owned text counts up to its first NUL: "ab" and the NUL that took the ','.
    char borrowedText[] = "ab, cd";
    UT_MultiMatchPatternPtr copied, borrowed;
    UT_MultiMatchPattern::build(copied, "ab, cd", true, ", ");
    UT_MultiMatchPattern::buildBorrowed(borrowed, borrowedText, true, ", ");
    EXPECT_EQ(UT_MultiMatchPattern::getMemoryUsage(copied, false) -
                  UT_MultiMatchPattern::getMemoryUsage(borrowed, false),
              3);
    EXPECT_EQ(UT_MultiMatchPattern::getMemoryUsage(copied, true) -
                  UT_MultiMatchPattern::getMemoryUsage(copied, false),
              8);

    // Three single-name terms in an array with room for four: four pointer slots and three
    // terms, each as large as the one of a one-term list.
    char one[] = "a";
    char three[] = "a, ^b, c";
    UT_MultiMatchPatternPtr single, triple;
    UT_MultiMatchPattern::buildBorrowed(single, one, true, ", ");
    UT_MultiMatchPattern::buildBorrowed(triple, three, true, ", ");
    const int64_t base = int64_t(sizeof(UT_MultiMatchPattern));
    const int64_t term = UT_MultiMatchPattern::getMemoryUsage(single, false) - base - 4 * 8;
    EXPECT_GT(term, 0);
    EXPECT_EQ(UT_MultiMatchPattern::getMemoryUsage(triple, false), base + 4 * 8 + 3 * term);

    // A run of names counts its map with the keys' texts; many items put the tokens on the
    // heap.
    std::string names;
    for (int i = 0; i < 300; ++i)
        names += "n" + std::to_string(i) + ",";
    UT_MultiMatchPatternPtr many;
    UT_MultiMatchPattern::build(many, names.c_str(), true, ",");
    EXPECT_GT(UT_MultiMatchPattern::getMemoryUsage(many, false),
              base + int64_t(names.size()) + 300 * 8 + 300 * (24 + 3));
}
