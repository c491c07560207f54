// Tests of the regular-expression bound: which patterns it bounds and which it leaves to the
// guard (a table both ways, with the catastrophic ones among the second), how deep it reads
// nested groups on small stacks, and whether its bound holds: the steps the guarded engine
// really takes over texts made to be hard for each bounded pattern never exceed it.

#include <UT/UT_RegularExpression.h>
#include <UT/UT_RegularExpressionBound.h>
#include <UT/UT_StringArray.h>

#include "../support/SmallStack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <locale>
#include <random>
#include <string>

namespace
{
using Bound = UT_RegularExpressionBound;

struct BoundCase
{
    const char* pattern;
    bool caseSensitive;
    bool bounded; ///< a whole-text match of 40 characters is off the guard
};

const BoundCase theCases[] = {
    // Bounded: repeats of one character that end where the next character begins, repeated
    // groups whose body ends one way, alternations whose branches begin apart, look-arounds.
    {"[a-z]+_[0-9]+\\.(cpp|h)", true, true},
    {"[a-z]+_[0-9]+\\.(cpp|h)", false, true},
    {"^([^/]*/)*[^/]*\\.txt$", true, true},
    {"([^/]*/)*x", true, true},
    {"^(cd|pwd)(?=\\s|$)", true, true},
    {"client-[0-9]+", true, true},
    {"(a|b)*c", true, true},
    {"(?:ab)*c", true, true},
    {"a+?b", true, true},
    {"(\\d+)(?:px|em)", true, true},
    {"\\bfo\\w*", true, true},
    {"[^ ]+$", true, true},
    {"colou?r", true, true},
    {"(?<=x)y+", true, true},
    {"(?!a)\\w+", true, true},
    {"([a-z]+A)*x", true, true},
    {"(\\d+a)*x", true, true},
    {"(\\D+1)*x", true, true},
    {"(\\W+_)*x", true, true},
    {"(\\S+ )*x", true, true},
    {"([^/]+/)*x", false, true},
    {"[-a-c]+[d-]", true, true},
    {".*", true, true},
    {"", true, true},
    // Exponential: nested and adjacent repeats, alternations of overlapping branches under a
    // repeat, also behind groups, lazy repeats and look-arounds.
    {"(a+)+b", true, false},
    {"(x+x+)+y", true, false},
    {"(a|aa)+c", true, false},
    {"(a*)*b", true, false},
    {"(a|a)*b", true, false},
    {"(.*)*x", true, false},
    {"(\\w+\\s?)+$", true, false},
    {"^(a+)+$", true, false},
    {"((a+))+b", true, false},
    {"(?:(?:a+))+b", true, false},
    {"(a+?)+?b", true, false},
    {"(?=(a+)+b)", true, false},
    {"(?!(a|aa)+c)x", true, false},
    {"(a|b|ab)*c", true, false},
    {"(a?){20}b", true, false},
    {"([a-z]+A)*x", false, false}, // ignoring case, 'A' is one of [a-z]: the body ends many ways
    {"(a+A)*x", false, false},
    {"(\\w+a)*x", true, false},
    {"(\\s+ )*x", true, false},
    {"(\\D+a)*x", true, false},
    // Polynomial, too steep for 40 characters.
    {"a*a*a*a*a*a*a*a*b", true, false},
    {"(.*a){12}", true, false},
    // Forms the bound does not read.
    {"(a+)\\1", true, false},
    {"(?i)abc", true, false},
    {"[[:alpha:]]+", true, false},
    {"(?>a+)b", true, false},
    {"a(?R)?b", true, false},
    {"\\x41+", true, false},
    {"x{0}y", true, false},
    {"[--/]", true, false},
    {"(?:)a", true, false},
    // Syntax errors.
    {"a(", true, false},
    {"a**", true, false},
};

TEST(UT_RegularExpressionBound, BoundsPatternsThatCannotRunAway)
{
    for (const BoundCase& c : theCases)
    {
        Bound bound;
        const bool read = bound.read(c.pattern, c.caseSensitive, std::locale());
        EXPECT_EQ(read && bound.longestText(Bound::theMatch) >= 40, c.bounded)
            << c.pattern << (c.caseSensitive ? "" : " (ignoring case)") << ": match "
            << bound.longestText(Bound::theMatch) << ", search "
            << bound.longestText(Bound::theSearch) << ", all "
            << bound.longestText(Bound::theSearchAll);
        if (!read)
        {
            EXPECT_EQ(bound.longestText(Bound::theMatch), -1) << c.pattern;
        }
    }

    // A text longer than the bound allows goes to the guard even for a bounded pattern.
    Bound quadratic;
    ASSERT_TRUE(quadratic.read("a.*b.*c", true, std::locale()));
    EXPECT_GE(quadratic.longestText(Bound::theSearch), 40);
    EXPECT_LT(quadratic.longestText(Bound::theSearch), 100000);
    EXPECT_GT(quadratic.steps(Bound::theSearch, 100000),
              double(UT_RegularExpression::theBaseSteps) +
                  double(UT_RegularExpression::theStepsPerChar) * 100000);
    // A linear match has no such length.
    Bound linear;
    ASSERT_TRUE(linear.read("[ab]*c", true, std::locale()));
    EXPECT_GE(linear.longestText(Bound::theMatch), int64_t(1) << 30);
    EXPECT_EQ(linear.captureCount(), 0);
    ASSERT_TRUE(linear.read("(a)(?:b)(c(d))", true, std::locale()));
    EXPECT_EQ(linear.captureCount(), 3);
}

TEST(UT_RegularExpressionBound, ReadsNestedGroupsOnlyWhereTheStackHoldsThem)
{
    // On the main thread's stack the reader reads groups nested up to 64 deep. On thread stacks
    // of 24 to 64 KiB (in a child process each, where an overflow ends the child only) it reads
    // them as there or gives up on the pattern, which then stays under the guard.
    struct Nested
    {
        int depth;
        const char* reads; ///< what the reader makes of it on the main thread
    };
    const Nested nestings[] = {{48, "read 48 deep"}, {56, "read 56 deep"}, {64, "read 64 deep"},
                               {65, "not read"}};
    for (const Nested& nested : nestings)
    {
        const std::string pattern =
            std::string(size_t(nested.depth), '(') + "a" + std::string(size_t(nested.depth), ')');
        auto read = [&]
        {
            Bound bound;
            bound.read(pattern.c_str(), true, std::locale());
            return bound.readThrough() ? "read " + std::to_string(bound.nesting()) + " deep"
                                       : std::string("not read");
        };
        EXPECT_EQ(read(), nested.reads);
        for (const size_t kib : {24, 32, 40, 48, 64})
        {
            const std::string onSmallStack = support::runInChildOnSmallStack(read, kib << 10);
            EXPECT_TRUE(onSmallStack == nested.reads || onSmallStack == "not read")
                << nested.depth << " deep on " << kib << " KiB: " << onSmallStack;
        }
    }
}

/// Texts made of a pattern's own characters and a few others, in runs, in repeated pieces and
/// at random.
std::vector<std::string> hardTexts(const std::string& pattern, std::mt19937& random)
{
    std::string alphabet;
    for (char c : pattern + "a_/.0x ")
        if (((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("_/.-= ", c)) &&
            alphabet.find(c) == std::string::npos)
            alphabet += c;
    std::vector<std::string> texts = {"", "a", std::string(40, 'a'), std::string(60, '/')};
    for (char c : alphabet)
    {
        texts.push_back(std::string(50, c));
        texts.push_back(std::string(25, c) + "!" + std::string(25, c));
    }
    for (size_t i = 0; i + 1 < alphabet.size(); ++i)
    {
        std::string piece = alphabet.substr(i, 2), text;
        while (text.size() < 50)
            text += piece;
        texts.push_back(text);
    }
    for (int i = 0; i < 300; ++i)
    {
        std::string text(random() % 61, ' ');
        const size_t width = 1 + random() % alphabet.size();
        for (char& c : text)
            c = alphabet[random() % width];
        texts.push_back(text);
    }
    return texts;
}

TEST(UT_RegularExpressionBound, TheGuardedEngineStaysWithinTheBound)
{
    std::mt19937 random(82);
    const char* extra[] = {"(src|lib)/([a-z]+/)*[a-z_]+[0-9]*\\.c(pp)?",
                           "^([^/]*/)*src/.*/[^/]*\\.c$",
                           "a.*b.*c",
                           "^(\\S*=\\S*|!|cd|pwd|case|do|done)(?=\\s|$)",
                           "(?<=a|b)c|(?<!x)\\b[a-z]+",
                           "(a|b)*?c",
                           "((ab){2,3}|x)+y",
                           "a{2,5}b{0,3}?[ab]{3}"};
    std::vector<std::pair<std::string, bool>> patterns;
    for (const BoundCase& c : theCases)
        patterns.emplace_back(c.pattern, c.caseSensitive);
    for (const char* pattern : extra)
        patterns.emplace_back(pattern, true);

    UT_RegularExpression::guardEveryRun(true);
    int checked = 0;
    for (const auto& [pattern, caseSensitive] : patterns)
    {
        Bound bound;
        if (!bound.read(pattern.c_str(), caseSensitive, std::locale()))
            continue;
        UT_RegularExpression re;
        ASSERT_TRUE(re.compile(pattern.c_str(), caseSensitive)) << pattern;
        for (const std::string& text : hardTexts(pattern, random))
        {
            const auto n = static_cast<int64_t>(text.size());
            auto check = [&](Bound::Work work, const char* what)
            {
                if (n > bound.longestText(work))
                    return;
                ++checked;
                EXPECT_FALSE(UT_RegularExpression::lastRunHitLimits()) << pattern << " " << what;
                EXPECT_LE(double(UT_RegularExpression::lastRunSteps()), bound.steps(work, n))
                    << pattern << " " << what << " over \"" << text << "\"";
            };
            re.match(text.c_str());
            check(Bound::theMatch, "match");
            re.search(text.c_str());
            check(Bound::theSearch, "search");
            UT_StringArray all;
            re.searchAll(text.c_str(), all);
            check(Bound::theSearchAll, "searchAll");
        }
    }
    UT_RegularExpression::guardEveryRun(false);
    EXPECT_GT(checked, 10000);
}
} // namespace
