// Tests of index range patterns and bracket expansion: the pattern table with and without an
// element count, negation and offsets; sub-indices with their clipping; bracket expansion (a
// table, bash's brace expansion on the translated patterns, the limits on results) and its
// list form.

#include <UT/UT_MutableString.h>
#include <UT/UT_RangePattern.h>
#include <UT/UT_StringArray.h>

#include "../support/Oracle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Calls = std::vector<std::pair<int32_t, int32_t>>;

struct Recorder
{
    Calls calls;
    int32_t stopAfter = -1;
    int32_t subElements = 3;
    bool subCountIsIndex = false; ///< element i has i sub-elements (else subElements)
    bool subCountIsIndexPlusOne = false;
};

int32_t record(int32_t index, int32_t sub, void* data)
{
    auto& r = *static_cast<Recorder*>(data);
    r.calls.emplace_back(index, sub);
    return r.stopAfter < 0 || int32_t(r.calls.size()) < r.stopAfter;
}

int32_t subCount(int32_t index, void* data)
{
    const auto& r = *static_cast<Recorder*>(data);
    if (r.subCountIsIndex)
        return index;
    if (r.subCountIsIndexPlusOne)
        return index + 1;
    return r.subElements;
}

Calls indices(std::initializer_list<int32_t> list)
{
    Calls calls;
    for (int32_t i : list)
        calls.emplace_back(i, -1);
    return calls;
}

std::string shown(const Calls& calls)
{
    std::string out;
    for (const auto& [i, s] : calls)
        out += " " + std::to_string(i) + (s >= 0 ? "." + std::to_string(s) : "");
    return out;
}

TEST(UT_RangePattern, Indices)
{
    struct Case
    {
        const char* pattern;
        int32_t count;
        int32_t offset;
        bool result;
        Calls expected;
    };
    const Case cases[] = {
        {"3", -1, 0, true, indices({3})},
        {"1-4", -1, 0, true, indices({1, 2, 3, 4})},
        {"4-1", -1, 0, true, indices({4, 3, 2, 1})},
        {"1-10:3", -1, 0, true, indices({1, 4, 7, 10})},
        {"1-10:2,5", -1, 0, true, indices({1, 2, 6, 7})},
        {"10-1:2", -1, 0, true, indices({10, 8, 6, 4, 2})},
        {"5:3,2", -1, 0, true, indices({5})},
        {"1-2-3", -1, 0, true, indices({1, 2})},   // the end part reads as atoi reads it
        {" 7", -1, 0, true, indices({7})},
        {"x", -1, 0, true, indices({0})},          // not a number: 0
        {"*", -1, 0, true, indices({0})},          // every index of an unknown count: index 0
        {"!3", -1, 0, true, indices({0})},         // negation without a count looks at 0 only
        {"!0", -1, 0, true, {}},
        // Invalid patterns.
        {"1-", -1, 0, false, {}},
        {"1:0", -1, 0, false, {}},
        {":5", -1, 0, false, {}},
        {"-1", -1, 0, false, {}},
        {"1.2", -1, 0, false, {}}, // sub-indices without a sub-element count
        {"1.", -1, 0, false, {}},
        {"", -1, 0, false, {}},
        {"!", -1, 0, false, {}},
        {"*-3", -1, 0, false, {}},
        {"1:", -1, 0, false, {}},
        {"1:,5", -1, 0, false, {}},
        {"1:1,,2", -1, 0, false, {}},
        {"1", 0, 0, false, {}}, // a count of 0
        // With a count.
        {"*", 5, 0, true, indices({0, 1, 2, 3, 4})},
        {"*-*:2", 5, 0, true, indices({0, 2, 4})},
        {"3-9", 5, 0, true, indices({3, 4})},
        {"7-9", 5, 0, true, {}},
        {"9-2", 5, 0, true, indices({4, 3, 2})},
        {"!1-2", 5, 0, true, indices({0, 3, 4})},
        {"!3-1", 5, 0, true, indices({4, 0})},
        {"!1-2:2", 5, 0, true, indices({0, 1, 3, 4})},
        {"!*", 5, 0, true, {}},
        // Offsets.
        {"1-2", -1, 10, true, indices({11, 12})},
        {"1-2", -1, -5, false, {}},
        {"1-2", 5, 3, true, indices({4})},
        {"2147483647", -1, 5, true, indices({2147483647})}, // clamped, not wrapped
    };
    for (const Case& c : cases)
    {
        Recorder r;
        const bool result =
            UT_MutableString(c.pattern).forEachInRangePattern(c.count, &r, record, nullptr, c.offset);
        EXPECT_EQ(result, c.result) << c.pattern << " count " << c.count;
        EXPECT_EQ(r.calls, c.expected) << c.pattern << " count " << c.count << ":" << shown(r.calls);
    }

    // A callback that stops ends the walk with false.
    Recorder r;
    r.stopAfter = 2;
    EXPECT_FALSE(UT_MutableString("0-9").forEachInRangePattern(-1, &r, record));
    EXPECT_EQ(r.calls, indices({0, 1}));
    // A sparse phase over a long range costs what its calls cost.
    Recorder sparse;
    EXPECT_TRUE(UT_MutableString("0-2000000000:2,1000000000")
                    .forEachInRangePattern(-1, &sparse, record));
    EXPECT_EQ(sparse.calls, indices({0, 1, 1000000000, 1000000001, 2000000000}));
    // Negated, the taken part of each period inside the range is skipped; outside the range
    // every index is called.
    Recorder negated;
    EXPECT_TRUE(UT_MutableString("!2-8:3,4").forEachInRangePattern(10, &negated, record));
    EXPECT_EQ(negated.calls, indices({0, 1, 3, 7, 9}));
    // The text is left as it was, and need not be writable.
    const char* literal = "1-3:2";
    Recorder plain;
    EXPECT_TRUE(UT_MutableString(literal).forEachInRangePattern(-1, &plain, record));
    EXPECT_STREQ(literal, "1-3:2");
}

TEST(UT_RangePattern, SubIndices)
{
    struct Case
    {
        const char* pattern;
        int32_t count;
        int kind; ///< 0: 3 sub-elements each; 1: element i has i; 2: element i has i + 1
        bool result;
        Calls expected;
    };
    const Case cases[] = {
        {"1.1-2.1", 4, 0, true, {{1, 1}, {1, 2}, {2, 0}, {2, 1}}},
        {"1.*", 4, 0, true, {{1, 0}, {1, 1}, {1, 2}}},
        {"1.*-2.*", 4, 0, true, {{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}},
        {"*.1", 4, 0, true, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"2.2-2.0", 4, 0, true, {{2, 2}, {2, 1}, {2, 0}}},
        {"2.1-1.1", 4, 0, true, {{2, 1}, {2, 0}, {1, 2}, {1, 1}}},
        {"1.5", 4, 0, true, {}},           // the start element has no sub-index 5
        {"0.1-1.9", 4, 0, true, {{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}},
        {"1.1-2", 4, 0, false, {}},        // one end with a sub-index, one without
        {"1.*-2.1", 4, 0, false, {}},
        {"0.0-3.0:2", 4, 0, true, {{0, 0}, {0, 2}, {1, 1}, {2, 0}, {2, 2}}},
        {"!1.1-1.1", 3, 0, true,
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}},
        {"*.*", 3, 1, true, {{1, 0}, {2, 0}, {2, 1}}}, // element 0 has none: passed over
        {"*.2", 4, 2, true, {{2, 2}, {3, 2}}},        // elements without sub-index 2 go
        {"0.*-3.*:2", 4, 1, true, {{1, 0}, {2, 1}, {3, 1}}}, // the phase skips element 0
    };
    for (const Case& c : cases)
    {
        Recorder r;
        r.subCountIsIndex = c.kind == 1;
        r.subCountIsIndexPlusOne = c.kind == 2;
        EXPECT_EQ(UT_MutableString(c.pattern).forEachInRangePattern(c.count, &r, record, subCount),
                  c.result)
            << c.pattern;
        EXPECT_EQ(r.calls, c.expected) << c.pattern << ":" << shown(r.calls);
    }
}

std::vector<std::string> expanded(const char* word, bool* result = nullptr)
{
    UT_StringArray out;
    const bool ok = UTexpandBrackets(word, out);
    if (result)
        *result = ok;
    std::vector<std::string> words;
    for (const UT_StringHolder& h : out)
        words.push_back(h.c_str());
    return words;
}

using Words = std::vector<std::string>;

TEST(UT_RangePattern, BracketExpansion)
{
    struct Case
    {
        const char* word;
        bool result;
        Words expected;
    };
    const Case cases[] = {
        {"f[1-3]", true, {"f1", "f2", "f3"}},
        {"[ab][1-2]", true, {"a1", "a2", "b1", "b2"}},
        {"v[x2y]", true, {"vx", "vy"}},           // other characters of a letter group go
        {"x[1-2]y[ab]z", true, {"x1yaz", "x1ybz", "x2yaz", "x2ybz"}},
        {"[3-1]", true, {"3", "2", "1"}},
        {"n[1-10:4]", true, {"n1", "n5", "n9"}},
        {"[!3]", true, {"0"}},
        {"]a[b]", true, {"]ab"}},
        {"a[b[c]d]", true, {"abd]", "acd]"}},     // the first ']' behind the '[' closes it
        {"[zz]", true, {"z", "z"}},
        {"f[1-]", true, {}},                       // an invalid group: nothing
        {"a[]b", true, {}},
        {"n[1.2]", true, {}},                      // sub-indices need a count
        {"f[1-2][", true, {}},                     // a later group not closed: nothing
        {"f[1-2]x[ab", true, {}},
        {"f[1", false, {}},
        {"plain", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases)
    {
        bool result;
        EXPECT_EQ(expanded(c.word, &result), c.expected) << c.word;
        EXPECT_EQ(result, c.result) << c.word;
    }
    EXPECT_EQ(expanded("[1-2][1-2][1-2]").size(), 8u);
    UT_StringArray out;
    EXPECT_FALSE(UTexpandBrackets(nullptr, out));

    // Expansions keep to the words already in the array.
    out.append(UT_StringHolder("first"));
    EXPECT_TRUE(UTexpandBrackets("g[ab]", out));
    ASSERT_EQ(out.size(), 3);
    EXPECT_STREQ(out[0].c_str(), "first");
    EXPECT_STREQ(out[2].c_str(), "gb");
}

TEST(UT_RangePattern, BracketExpansionLimits)
{
    // Exactly the limit is expanded; one more word refuses the whole word.
    UT_StringArray out;
    EXPECT_TRUE(UTexpandBrackets("[0-999][0-999]", out));
    ASSERT_EQ(out.size(), UT_BRACKET_EXPANSION_LIMIT);
    EXPECT_STREQ(out[0].c_str(), "00");
    EXPECT_STREQ(out[UT_BRACKET_EXPANSION_LIMIT - 1].c_str(), "999999");
    out.clear();
    EXPECT_FALSE(UTexpandBrackets("[0-999][0-1000]", out));
    EXPECT_FALSE(UTexpandBrackets("[0-2000000000]", out));
    EXPECT_FALSE(UTexpandBrackets("[0-2000000000][0-2000000000][0-2000000000]", out));
    EXPECT_FALSE(UTexpandBrackets("[ab][ab][ab][ab][ab][ab][ab][ab][ab][ab][ab][ab][ab][ab][ab]"
                                  "[ab][ab][ab][ab][ab]",
                                  out)); // 2^20 words
    // The characters count too: 100000 words of 700 characters pass 64 MiB.
    const std::string longWord = std::string(700, 'x') + "[0-99999]";
    EXPECT_FALSE(UTexpandBrackets(longWord.c_str(), out));
    EXPECT_EQ(out.size(), 0);
    // An expansion too large that gives nothing anyway is no error.
    EXPECT_TRUE(UTexpandBrackets("[0-2000000000]x[", out));
    EXPECT_TRUE(UTexpandBrackets("[0-2000000000][1-]", out));
    EXPECT_EQ(out.size(), 0);
}

TEST(UT_RangePattern, BracketListForm)
{
    char* items[4] = {};
    UT_BracketList list{items, 0, 2};
    EXPECT_TRUE(UTexpandBracketsToList("f[1-3]", list));
    EXPECT_EQ(list.count, 2);
    EXPECT_STREQ(items[0], "f1");
    EXPECT_STREQ(items[1], "f2");
    EXPECT_EQ(items[2], nullptr);
    EXPECT_TRUE(UTexpandBracketsToList("g[ab]", list)); // full: nothing stored
    EXPECT_EQ(list.count, 2);
    EXPECT_FALSE(UTexpandBracketsToList("plain", list));
    for (int i = 0; i < list.count; ++i)
        std::free(items[i]);

    // Only the words that fit count against the limits.
    char* slots[4] = {};
    UT_BracketList room{slots, 1, 4};
    EXPECT_TRUE(UTexpandBracketsToList("[a-z][0-2000000000][0-2000000000]", room));
    ASSERT_EQ(room.count, 4);
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_STREQ(slots[1], "a00");
    EXPECT_STREQ(slots[3], "a02");
    for (int i = 1; i < room.count; ++i)
        std::free(slots[i]);
    UT_BracketList more{items, 0, 4};
    EXPECT_TRUE(UTexpandBracketsToList("v[xy][0-2000000000]", more));
    ASSERT_EQ(more.count, 4);
    EXPECT_STREQ(items[0], "vx0");
    EXPECT_STREQ(items[3], "vx3");
    for (int i = 0; i < more.count; ++i)
        std::free(items[i]);
    UT_BracketList none{nullptr, 0, 0};
    EXPECT_TRUE(UTexpandBracketsToList("f[1]", none));
}

TEST(UT_RangePattern, BracketExpansionAgreesWithBash)
{
    if (!oracle::have("bash"))
        GTEST_SKIP() << "bash is not available";
    // Patterns of literal letters, letter groups and ranges with and without a step, written
    // for bash as {x,y,z} and {a..b..s}; bash expands the leftmost group outermost too.
    std::mt19937 random(136);
    std::uniform_int_distribution<int> groups(1, 3), number(0, 12), step(1, 4), pick(0, 2),
        letters(2, 4), literal(0, 2);
    std::vector<std::string> ours;
    std::string script;
    for (int i = 0; i < 200; ++i)
    {
        std::string word, bash;
        for (int g = groups(random); g > 0; --g)
        {
            const std::string lit(literal(random), "abc"[pick(random)]);
            word += lit;
            bash += lit;
            if (pick(random) == 0)
            {
                std::string set;
                for (int k = letters(random); k > 0; --k)
                    set += "pqrs"[pick(random) + (k & 1)];
                word += "[" + set + "]";
                bash += "{";
                for (size_t k = 0; k < set.size(); ++k)
                    bash += (k ? "," : "") + std::string(1, set[k]);
                bash += "}";
                continue;
            }
            const int a = number(random), b = number(random);
            if (pick(random) == 0)
            {
                word += "[" + std::to_string(a) + "-" + std::to_string(b) + "]";
                bash += "{" + std::to_string(a) + ".." + std::to_string(b) + "}";
            }
            else
            {
                const int s = step(random);
                word += "[" + std::to_string(a) + "-" + std::to_string(b) + ":" +
                        std::to_string(s) + "]";
                bash += "{" + std::to_string(a) + ".." + std::to_string(b) + ".." +
                        std::to_string(s) + "}";
            }
        }
        word += "z";
        bash += "z";
        ours.push_back(word);
        script += "echo " + bash + "\n";
    }
    const oracle::Result r = oracle::run({"bash", "--norc", "--noprofile", "-s"}, script);
    ASSERT_TRUE(r.exited(0));
    std::istringstream lines(r.output);
    for (const std::string& word : ours)
    {
        std::string want;
        std::getline(lines, want);
        std::string got;
        for (const std::string& w : expanded(word.c_str()))
            got += (got.empty() ? "" : " ") + w;
        EXPECT_EQ(got, want) << word;
    }
}
} // namespace
