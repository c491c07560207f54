// Tests of the regular-expression wrapper: compiling and its error text, whole-text matches
// with groups, searches over ranges with offsets, collecting every match, splitting, replacing,
// agreement with std::regex (ECMAScript) on a table of patterns and texts, on plain pointers
// and under the guard alike, the glob conversion, the guard against runaway backtracking and
// deep recursion, which runs go on plain pointers, and matching with one expression from
// several threads.

#include <UT/UT_RegularExpression.h>
#include <UT/UT_StringArray.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>

#include "../support/SmallStack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::vector<std::string> texts(const UT_StringArray& array)
{
    std::vector<std::string> out;
    for (const UT_StringHolder& h : array)
        out.emplace_back(h.rep() || h.length() ? std::string(h.c_str(), h.length()) : "<null>");
    return out;
}

std::vector<std::string> texts(const UT_Array<UT_TextSpan>& spans)
{
    std::vector<std::string> out;
    for (const UT_TextSpan& s : spans)
        out.emplace_back(s.begin(), s.end());
    return out;
}

using Strings = std::vector<std::string>;

std::string replaced(const UT_RegularExpression& re, const char* text, const char* format,
                     bool all)
{
    UT_TextBuffer out;
    re.replace(out, text, format, all, true);
    return out.c_str();
}
} // namespace

TEST(UT_RegularExpression, SearchesTheRangeWithItsStartAsTheInputsStart)
{
    UT_RegularExpression expression;
    EXPECT_FALSE(expression.search("anything"));
    ASSERT_TRUE(expression.compile("^(cd|pwd)(?=\\s|$)", true));
    EXPECT_TRUE(expression.search("cd /tmp"));
    EXPECT_FALSE(expression.search("cdrom"));
    EXPECT_FALSE(expression.search("CD /tmp"));
    EXPECT_TRUE(expression.search("echo x\npwd"));
    // The range's first character counts as the start; the end cuts the text.
    EXPECT_TRUE(expression.search("x; cd", 3));
    EXPECT_TRUE(expression.search("cdrom", 0, 2));
    EXPECT_FALSE(expression.search(nullptr));

    ASSERT_TRUE(expression.compile("^cd$", false));
    EXPECT_TRUE(expression.search("CD"));

    // Offsets count from the text, not from the start; an end past the text stops at its end.
    ASSERT_TRUE(expression.compile("b", true));
    UT_Array<UT_RegularExpression::Offsets> offsets;
    offsets.append({9, 9});
    EXPECT_FALSE(expression.search("abc", offsets, 2, -1));
    EXPECT_EQ(offsets.size(), 0);
    ASSERT_TRUE(expression.search("abc", offsets, 1, -1));
    ASSERT_EQ(offsets.size(), 1);
    EXPECT_EQ(offsets[0], (UT_RegularExpression::Offsets{1, 2}));
    EXPECT_TRUE(expression.search("abc", 0, 1000));
    EXPECT_FALSE(expression.search("abc", 4, -1));
    EXPECT_FALSE(expression.search("abc", 0, 1));

    // The text form appends the whole match and the groups, without clearing first.
    ASSERT_TRUE(expression.compile("(\\w+)@(\\w+)?", true));
    UT_StringArray groups;
    groups.append(UT_StringHolder("kept"));
    ASSERT_TRUE(expression.search("mail: joe@ now", groups));
    EXPECT_EQ(texts(groups), (Strings{"kept", "joe@", "joe", "<null>"}));
}

TEST(UT_RegularExpression, AFailedCompileKeepsTheEarlierExpression)
{
    UT_RegularExpression expression;
    EXPECT_FALSE(expression.compile("a(", true));
    EXPECT_STRNE(expression.errorText(), "");
    EXPECT_FALSE(expression.isValid());
    EXPECT_FALSE(expression.match("a("));

    ASSERT_TRUE(expression.compile("b+", true));
    EXPECT_STREQ(expression.errorText(), "");
    EXPECT_TRUE(expression.compile("a(", true)) << "the earlier expression is still held";
    EXPECT_STRNE(expression.errorText(), "");
    EXPECT_TRUE(expression.search("abba"));
    EXPECT_TRUE(expression.compile(nullptr, true));
    EXPECT_STREQ(expression.errorText(), "");

    // Patterns the engine refuses instead of mishandling.
    for (const char* bad : {"[z-a]", "a{3,2}", "(?<=a+)b", "a**", "x{0}"})
    {
        UT_RegularExpression fresh;
        fresh.compile(bad, true);
        EXPECT_TRUE(fresh.isValid() || *fresh.errorText()) << bad;
    }
}

TEST(UT_RegularExpression, WholeTextMatches)
{
    UT_RegularExpression re;
    ASSERT_TRUE(re.compile("abc", false));
    EXPECT_TRUE(re.match("ABC"));
    EXPECT_FALSE(re.match("ABCD"));

    // An empty span is not tried; the empty text is.
    ASSERT_TRUE(re.compile("^$", true));
    EXPECT_FALSE(re.match(UT_TextSpan()));
    ASSERT_TRUE(re.compile(".*", true));
    EXPECT_TRUE(re.match(""));
    EXPECT_FALSE(re.match(static_cast<const char*>(nullptr)));

    // Groups 1 .. n, not the whole match; a group that did not take part is null.
    ASSERT_TRUE(re.compile("(\\d+)-(\\d+)(x)?", true));
    UT_StringArray groups;
    ASSERT_TRUE(re.match("12-345", groups));
    EXPECT_EQ(texts(groups), (Strings{"12", "345", "<null>"}));
    groups.clear();
    EXPECT_FALSE(re.match("12-345-", groups));
    EXPECT_EQ(groups.size(), 0);

    const char text[] = "7-8x and more";
    UT_Array<UT_TextSpan> spans;
    ASSERT_TRUE(re.match(UT_TextSpan(text, text + 4), spans));
    EXPECT_EQ(texts(spans), (Strings{"7", "8", "x"}));
    EXPECT_EQ(spans[0].begin(), text);
    EXPECT_FALSE(re.match(UT_TextSpan(text, text + 5)));
}

TEST(UT_RegularExpression, SearchAllCollectsEachMatchOnce)
{
    struct AllCase
    {
        const char* pattern;
        const char* text;
        int64_t start, end;
        Strings expected;
    };
    const AllCase cases[] = {
        {"a*", "baa", 0, -1, {"<null>", "aa"}},
        {"a*", "aab", 0, -1, {"aa", "<null>"}},
        {"a*|b", "b", 0, -1, {"<null>", "b"}},
        {"x*", "", 0, -1, {}},
        {"^a", "aaa", 0, -1, {"a"}},
        {"^a", "aaa", 1, -1, {"a"}},
        {"^a", "a\na", 0, -1, {"a", "a"}},
        {"\\b", "ab cd", 0, -1, {"<null>", "<null>", "<null>"}},
        {"\\bc", "abc cd", 1, -1, {"c"}},
        {"(\\w)(\\d)?", "a1 b", 0, -1, {"a1", "a", "1", "b", "b", "<null>"}},
        {"\\d+", "1 22 333 4444", 2, 8, {"22", "333"}},
        {"\\d+", "1 22 333", 2, 100, {"22", "333"}},
        {"x", "abc", 0, -1, {}},
    };
    for (const AllCase& c : cases)
    {
        UT_RegularExpression re;
        ASSERT_TRUE(re.compile(c.pattern, true)) << c.pattern;
        UT_StringArray found;
        found.append(UT_StringHolder("stale"));
        EXPECT_EQ(re.searchAll(c.text, found, c.start, c.end), !c.expected.empty()) << c.pattern;
        EXPECT_EQ(texts(found), c.expected) << c.pattern << " over " << c.text;
    }
}

TEST(UT_RegularExpression, SplitAndReplace)
{
    UT_RegularExpression comma;
    ASSERT_TRUE(comma.compile(",", true));
    UT_StringArray pieces;
    EXPECT_TRUE(comma.split("a,b,,c", pieces));
    EXPECT_EQ(texts(pieces), (Strings{"a", "b", "<null>", "c"}));
    EXPECT_TRUE(comma.split("a,b,,c", pieces, 2));
    EXPECT_EQ(texts(pieces), (Strings{"a", "b"}));
    EXPECT_TRUE(comma.split("a,b,", pieces));
    EXPECT_EQ(texts(pieces), (Strings{"a", "b"}));
    EXPECT_TRUE(comma.split(",a", pieces));
    EXPECT_EQ(texts(pieces), (Strings{"<null>", "a"}));
    EXPECT_TRUE(comma.split("abc", pieces));
    EXPECT_EQ(texts(pieces), (Strings{"abc"}));
    EXPECT_FALSE(comma.split("", pieces));
    EXPECT_EQ(pieces.size(), 0);
    UT_Array<UT_TextSpan> spans;
    EXPECT_FALSE(comma.split(UT_TextSpan(), spans));
    const char line[] = "x,yz";
    EXPECT_TRUE(comma.split(UT_TextSpan(line), spans));
    ASSERT_EQ(texts(spans), (Strings{"x", "yz"}));
    EXPECT_EQ(spans[1].begin(), line + 2);

    UT_RegularExpression o;
    ASSERT_TRUE(o.compile("o", true));
    EXPECT_EQ(replaced(o, "foo", "0", false), "f0o");
    EXPECT_EQ(replaced(o, "foo", "[$&]", true), "f[o][o]");
    EXPECT_EQ(replaced(o, "foo", "", true), "f");
    EXPECT_EQ(replaced(o, "bar", "0", true), "bar");

    // Output that was there stays in front of a replacement; without a match it is left alone
    // unless copyOnNoMatch asks for the text.
    UT_TextBuffer out;
    out.append("> ", 2);
    EXPECT_TRUE(o.replace(out, "foo", "0", 1, false));
    EXPECT_STREQ(out.c_str(), "> f0o");
    EXPECT_FALSE(o.replace(out, "bar", "0", 0, false));
    EXPECT_STREQ(out.c_str(), "> f0o");
    EXPECT_FALSE(o.replace(out, nullptr, "0", 0, true));
    EXPECT_STREQ(out.c_str(), "");
    UT_RegularExpression invalid;
    EXPECT_FALSE(invalid.replace(out, "text", "0", 0, true));
    EXPECT_STREQ(out.c_str(), "text");

    UT_RegularExpression swap;
    ASSERT_TRUE(swap.compile("(\\w+)=(\\w+)", true));
    EXPECT_EQ(replaced(swap, "a=1, bb=22", "$2=$1", true), "1=a, 22=bb");
    EXPECT_EQ(replaced(swap, "a=1, bb=22", "$$[$`]", false), "$[], bb=22");
    // A format naming a group the expression lacks passes the engine's error on.
    EXPECT_THROW(swap.replace(out, "a=1", "$7", 0, false), std::exception);
}

TEST(UT_RegularExpression, AgreesWithStdRegex)
{
    const char* patterns[] = {"a+",          "(a|ab)(c|bcd)(d*)", "[a-c]+d?",  "\\d{2,3}",
                              "(\\w+)\\s(\\w+)", "x*",            "(a)|b",     "\\bfo\\w*",
                              "[^ ]+$",      "(?:ab)+c",          "a.c",       "(a*)b\\1",
                              "(?=b)\\w",    "(?!a)\\w+",         "^\\s*#.*",  "[[:digit:]]+",
                              "(a+)+$",      "colou?r",           "\\.[a-z]{1,4}$", "(\\d+)(?:px|em)"};
    const char* subjects[] = {"",          "abcd",          "aaab",     "foo bar",    "12345",
                              "  # note",  "colour color",  "a.c abc",  "aabaa",      "x.tiff",
                              "10px 2em",  "bbb",           "fo fox foo", "abcbcd"};
    for (const bool guarded : {false, true})
    {
    UT_RegularExpression::guardEveryRun(guarded);
    for (const char* pattern : patterns)
    {
        UT_RegularExpression ours;
        ASSERT_TRUE(ours.compile(pattern, true)) << pattern;
        const std::regex theirs(pattern, std::regex::ECMAScript);
        for (const char* subject : subjects)
        {
            EXPECT_EQ(ours.match(subject), std::regex_match(subject, theirs))
                << pattern << " / " << subject;

            UT_StringArray groups;
            std::cmatch m;
            const bool found = std::regex_search(subject, m, theirs);
            ASSERT_EQ(ours.search(subject, groups), found) << pattern << " / " << subject;
            if (found)
            {
                Strings expected;
                for (size_t i = 0; i < m.size(); ++i)
                    expected.push_back(m[i].matched && m[i].length() ? m[i].str() : "<null>");
                EXPECT_EQ(texts(groups), expected) << pattern << " / " << subject;
            }

            // "$1" only where the expression has a group 1.
            const char* format = theirs.mark_count() > 0 ? "<$&|$1>" : "<$&>";
            for (bool all : {false, true})
            {
                const std::string expected = std::regex_replace(
                    subject, theirs, format,
                    all ? std::regex_constants::format_default
                        : std::regex_constants::format_first_only);
                EXPECT_EQ(replaced(ours, subject, format, all), expected)
                    << pattern << " / " << subject << " all " << all;
            }
        }
    }
    }
    UT_RegularExpression::guardEveryRun(false);
}

TEST(UT_RegularExpression, ConvertGlob)
{
    struct GlobCase
    {
        const char* glob;
        bool shell;
        const char* expected;
    };
    const GlobCase cases[] = {
        {"*.txt", false, "^([^/]*/)*[^/]*\\.txt$"},
        {"/a/**/b?", false, "^/a/.*/b.$"},
        {"{x,y}", false, "^([^/]*/)*(x|y)$"},
        {"a%b(c)", true, "^([^/]*/)*a[^/]*b(c)$"},
        {"a%b(c)", false, "^([^/]*/)*a%b\\(c\\)$"},
        {"*.c", true, "^([^/]*/)*.*\\.c$"},
        {"/x/*", true, "^/x/.*$"},
        {"[!ab]x[^c][d]", false, "^([^/]*/)*[^ab]x[^c][d]$"},
        {"a,b{c,{d,e}},f", false, "^([^/]*/)*a,b(c|(d|e)),f$"},
        {"$+.^", false, "^([^/]*/)*\\$\\+\\.\\^$"},
        {"a\\*b\\", false, "^([^/]*/)*a\\*b\\$"},
    };
    for (const GlobCase& c : cases)
    {
        UT_TextBuffer out;
        out.append("=", 1);
        EXPECT_TRUE(UT_RegularExpression::convertGlob(out, c.glob, c.shell));
        EXPECT_EQ(std::string(out.c_str()), std::string("=") + c.expected) << c.glob;
    }
    UT_TextBuffer out;
    EXPECT_FALSE(UT_RegularExpression::convertGlob(out, "", false));
    EXPECT_FALSE(UT_RegularExpression::convertGlob(out, nullptr, true));
    EXPECT_EQ(out.length(), 0);

    UT_RegularExpression sources;
    ASSERT_TRUE(sources.compile("keep", true));
    EXPECT_FALSE(sources.compileGlob("", true, false));
    EXPECT_TRUE(sources.match("keep")) << "an empty glob leaves the object as it was";
    ASSERT_TRUE(sources.compileGlob("src/**/*.c", true, false));
    EXPECT_TRUE(sources.match("src/a/b.c"));
    EXPECT_TRUE(sources.match("proj/src/a/b.c"));
    EXPECT_FALSE(sources.match("src/b.c"));
    EXPECT_FALSE(sources.match("src/a/b.h"));
    ASSERT_TRUE(sources.compileGlob("/etc/*.CONF", false, true));
    EXPECT_TRUE(sources.match("/etc/x/y.conf"));
    EXPECT_FALSE(sources.match("/usr/etc/y.conf"));
}

TEST(UT_RegularExpression, RunawayMatchesStopWithinTheirBounds)
{
    // Backtracking that grows with the square of the text, and exponentially.
    UT_RegularExpression alternation, nested;
    ASSERT_TRUE(alternation.compile("(a|b)*c", true));
    ASSERT_TRUE(nested.compile("(a*)*b", true));
    std::string ab(10000, 'a');
    for (size_t i = 0; i < ab.size(); i += 2)
        ab[i] = 'b';
    EXPECT_FALSE(alternation.search(ab.c_str()));
    EXPECT_TRUE(UT_RegularExpression::lastRunHitLimits());
    const std::string as(30, 'a');
    EXPECT_FALSE(nested.search(as.c_str()));
    EXPECT_TRUE(UT_RegularExpression::lastRunHitLimits());
    UT_StringArray found;
    EXPECT_FALSE(nested.searchAll(as.c_str(), found));
    EXPECT_TRUE(UT_RegularExpression::lastRunHitLimits());
    UT_TextBuffer out;
    EXPECT_THROW(nested.replace(out, as.c_str(), "x", 0, false), UT_RegularExpression::LimitError);

    // A repetition per character recurses per character: a long text runs out of stack.
    UT_RegularExpression repeated;
    ASSERT_TRUE(repeated.compile("(a|b)*", true));
    std::string longAb(400000, 'a');
    for (size_t i = 0; i < longAb.size(); i += 2)
        longAb[i] = 'b';
    EXPECT_FALSE(repeated.match(longAb.c_str()));
    EXPECT_TRUE(UT_RegularExpression::lastRunHitLimits());
    const std::string shortAb = ab.substr(0, 2000);
    EXPECT_TRUE(repeated.match(shortAb.c_str()));
    EXPECT_FALSE(UT_RegularExpression::lastRunHitLimits());
    // The same work without a repeated group does not recurse.
    UT_RegularExpression set;
    ASSERT_TRUE(set.compile("[ab]*", true));
    EXPECT_TRUE(set.match(longAb.c_str()));

    // Huge repeat counts compile and run like any other, up to the largest the engine reads
    // without overflowing; beyond it the pattern is refused.
    UT_RegularExpression counted;
    ASSERT_TRUE(counted.compile("(ab){1000000000}|a{2147483647}|c{1,2147483647}", true));
    EXPECT_FALSE(counted.search(ab.c_str()));
    for (const char* huge : {"a{2147483648}", "a{99999999999}", "a{1,2147483648}", "x{0000000000002147483648"})
    {
        UT_RegularExpression refused;
        EXPECT_FALSE(refused.compile(huge, true)) << huge;
        EXPECT_STREQ(refused.errorText(), "a repeat count is larger than 2147483647");
    }
}

TEST(UT_RegularExpression, CatastrophicPatternsStopAtTheirStepLimit)
{
    // Exponential backtracking over 40 characters that do not match, on a small stack (room for
    // ordinary work and the guard's reserve): every run stops at the step limit and reports it.
    struct Runaway
    {
        const char* pattern;
        char filler;
    };
    const Runaway runaways[] = {{"(a+)+b", 'a'}, {"(x+x+)+y", 'x'}, {"(a|aa)+c", 'a'}};
    const int64_t budget =
        UT_RegularExpression::theBaseSteps + UT_RegularExpression::theStepsPerChar * 40;
    for (const Runaway& r : runaways)
    {
        UT_RegularExpression re;
        ASSERT_TRUE(re.compile(r.pattern, true));
        support::runOnSmallStack(
            [&]
            {
                const std::string text(40, r.filler);
                auto stopped = [&](bool result, const char* what)
                {
                    EXPECT_FALSE(result) << r.pattern << what;
                    EXPECT_TRUE(UT_RegularExpression::lastRunHitLimits()) << r.pattern << what;
                    EXPECT_GT(UT_RegularExpression::lastRunSteps(), budget) << r.pattern << what;
                    EXPECT_LE(UT_RegularExpression::lastRunSteps(), budget + 1) << r.pattern;
                };
                stopped(re.match(text.c_str()), " match");
                stopped(re.search(text.c_str()), " search");
                UT_StringArray found;
                stopped(re.searchAll(text.c_str(), found), " searchAll");
                UT_Array<UT_TextSpan> pieces;
                stopped(re.split(UT_TextSpan(text.c_str()), pieces), " split");
                EXPECT_TRUE(pieces.isEmpty());
                UT_TextBuffer out;
                EXPECT_THROW(re.replace(out, text.c_str(), "x", 0, false),
                             UT_RegularExpression::LimitError);
                // What it matches it still finds.
                const std::string good =
                    std::string(10, r.filler) + r.pattern[std::strlen(r.pattern) - 1];
                EXPECT_TRUE(re.match(good.c_str())) << r.pattern;
                EXPECT_FALSE(UT_RegularExpression::lastRunHitLimits());
            });
    }
}

TEST(UT_RegularExpression, BoundedRunsGoOnPlainPointers)
{
    // Bounded patterns over short texts run without the guard, with the same results as under
    // it; over texts longer than their bound allows they run guarded.
    UT_RegularExpression names;
    ASSERT_TRUE(names.compile("[a-z]+_[0-9]+\\.(cpp|h)", true));
    UT_Array<UT_RegularExpression::Offsets> plain, guarded;
    EXPECT_TRUE(names.search("src/parser_12.cpp", plain));
    EXPECT_EQ(UT_RegularExpression::lastRunSteps(), 0);
    UT_RegularExpression::guardEveryRun(true);
    EXPECT_TRUE(names.search("src/parser_12.cpp", guarded));
    EXPECT_GT(UT_RegularExpression::lastRunSteps(), 0);
    UT_RegularExpression::guardEveryRun(false);
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(plain[0], (UT_RegularExpression::Offsets{4, 17}));
    for (int64_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(plain[i], guarded[i]);

    std::string longText(100000, 'a');
    longText += "_1.h";
    EXPECT_TRUE(names.search(longText.c_str()));
    EXPECT_GT(UT_RegularExpression::lastRunSteps(), 0) << "too long for the bound";
    EXPECT_FALSE(UT_RegularExpression::lastRunHitLimits());

    // A whole-text match of one repeat is linear: any length goes without the guard.
    UT_RegularExpression set;
    ASSERT_TRUE(set.compile("[ab]*c", true));
    EXPECT_TRUE(set.match((std::string(400000, 'a') + "c").c_str()));
    EXPECT_EQ(UT_RegularExpression::lastRunSteps(), 0);

    // A catastrophic pattern always runs under the guard.
    UT_RegularExpression nested;
    ASSERT_TRUE(nested.compile("(a+)+b", true));
    EXPECT_TRUE(nested.match("aab"));
    EXPECT_GT(UT_RegularExpression::lastRunSteps(), 0);
}

TEST(UT_RegularExpression, PlainRunsKeepToTheStack)
{
    // Repeated groups recurse once per round also on plain pointers: on stacks from small to
    // ordinary and texts from short to long, a run goes plain only where its deepest path fits,
    // else under the guard, which stops at the stack's reserve. None overflows; the results
    // agree with the text. (Compiled here, run there.)
    const char* patterns[] = {"(a|b)*c", "([^/]*/)*x", "(?:ab)*c", "((?=a)a|b)*c"};
    std::vector<std::unique_ptr<UT_RegularExpression>> expressions;
    for (const char* pattern : patterns)
    {
        expressions.push_back(std::make_unique<UT_RegularExpression>());
        ASSERT_TRUE(expressions.back()->compile(pattern, true)) << pattern;
    }
    for (const size_t stack : {size_t(256) << 10, size_t(1) << 20, size_t(4) << 20})
    {
        support::runOnSmallStack(
            [&]
            {
                for (size_t p = 0; p < expressions.size(); ++p)
                {
                    const bool paths = patterns[p][1] == '[';
                    for (size_t length = 16; length <= 65536; length *= 2)
                    {
                        std::string text;
                        while (text.size() < length)
                            text += paths ? "ab/" : "ab";
                        text += paths ? "x" : "c";
                        const bool matched = expressions[p]->match(text.c_str());
                        EXPECT_EQ(matched, !UT_RegularExpression::lastRunHitLimits())
                            << patterns[p] << " over " << length << " on " << stack;
                    }
                }
            },
            stack);
    }
}

TEST(UT_RegularExpression, PatternsTooLargeOrDeepFailToCompile)
{
    UT_RegularExpression re;
    const std::string tooLong(UT_RegularExpression::theMaxPatternLength + 1, 'a');
    EXPECT_FALSE(re.compile(tooLong.c_str(), true));
    EXPECT_STRNE(re.errorText(), "");
    EXPECT_TRUE(re.compile(tooLong.substr(1).c_str(), true));

    // Every pattern of the largest size, and the ones that recurse most per byte when compiled
    // or matched, on stacks from small to ordinary: each compiles and matches or fails, without
    // overflowing.
    std::vector<std::string> worst;
    auto repeat = [](const std::string& unit, const std::string& tail = "")
    {
        std::string p;
        while (p.size() + unit.size() + tail.size() <= size_t(UT_RegularExpression::theMaxPatternLength))
            p += unit;
        return p + tail;
    };
    const size_t depth = UT_RegularExpression::theMaxPatternLength / 2 - 1;
    worst.push_back(std::string(depth, '(') + "a" + std::string(depth, ')'));
    worst.push_back(repeat("(?:"));
    worst.push_back(repeat("(?:)"));
    worst.push_back(repeat("()"));
    worst.push_back(repeat("(?=)"));
    worst.push_back(repeat("(?!b)"));
    worst.push_back(repeat("^"));
    worst.push_back(repeat("\\b"));
    worst.push_back(repeat("a?"));
    worst.push_back(repeat("(a|)"));
    worst.push_back(repeat("x{0}"));
    worst.push_back(repeat("(?R)|"));
    worst.push_back(repeat("(a*)*", "b"));
    for (const size_t stack : {size_t(1) << 20, size_t(3) << 20, size_t(6) << 20, size_t(12) << 20})
    {
        support::runOnSmallStack(
            [&]
            {
                for (const std::string& pattern : worst)
                {
                    UT_RegularExpression expression;
                    expression.compile(pattern.c_str(), true);
                    const std::string text(2000, 'a');
                    expression.search(text.c_str());
                    expression.match("aaaa");
                }
            },
            stack);
    }
}

TEST(UT_RegularExpression, NestedGroupsCompileOrFailCleanlyOnTinyStacks)
{
    // Groups nested 48 to 65 deep, of every kind the bound reads, compiled on thread stacks of
    // 24 to 64 KiB: each compiles or fails with the guard's error, as the same pattern behind
    // "(?>x)" does, which the bound leaves to the guarded compile at once. They compile in a
    // child process for each kind and stack, so that an overflow fails the test instead of
    // ending it; the child gives back what was not clean.
    struct Nesting
    {
        const char* open;
        const char* close;
    };
    const Nesting nestings[] = {{"(", ")"}, {"(?:", ")"}, {"(a|", ")*"}, {"(?=", ")"}};
    for (const Nesting& nesting : nestings)
    {
        std::vector<std::string> patterns;
        for (int depth = 48; depth <= 65; ++depth)
        {
            std::string pattern;
            for (int i = 0; i < depth; ++i)
                pattern += nesting.open;
            pattern += "a";
            for (int i = 0; i < depth; ++i)
                pattern += nesting.close;
            patterns.push_back("(?>x)" + pattern);
            patterns.push_back(pattern);
        }
        auto compileEach = [&]
        {
            std::string unclean;
            for (const std::string& pattern : patterns)
            {
                UT_RegularExpression expression;
                const bool compiled = expression.compile(pattern.c_str(), true);
                const std::string error = expression.errorText();
                if (!compiled && error != "the pattern is nested too deeply")
                    unclean += pattern + ": " + error + "\n";
            }
            return unclean;
        };
        for (const size_t kib : {24, 32, 40, 48, 56, 64})
        {
            EXPECT_EQ(support::runInChildOnSmallStack(compileEach, kib << 10), "")
                << nesting.open << "a" << nesting.close << " nested 48 to 65 deep on " << kib
                << " KiB";
        }
    }
}

TEST(UT_RegularExpression, OneExpressionServesManyThreads)
{
    UT_RegularExpression words;
    ASSERT_TRUE(words.compile("(\\w+)@(\\w+)\\.com", true));
    std::vector<std::thread> threads;
    std::vector<int> counts(4, 0);
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                UT_StringArray found;
                for (int i = 0; i < 200; ++i)
                {
                    const std::string text = "to: user" + std::to_string(i) + "@host.com, x@y.com";
                    if (words.searchAll(text.c_str(), found) && found.size() == 6)
                        ++counts[t];
                }
            });
    }
    for (std::thread& t : threads)
        t.join();
    for (int c : counts)
        EXPECT_EQ(c, 200);
}
