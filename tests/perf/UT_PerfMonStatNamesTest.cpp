// Tests of the statistic names and stats paths: the suffixes, the object path of sub data and
// the splitting of paths, as tables of the conventions' own examples and their edges.
#include <UT/UT_MutableString.h>
#include <UT/UT_PerfMonStatNames.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
/// The text of a string, or "<null>" for a null one.
std::string shown(const UT_MutableString& s)
{
    // A std::string must not be built from a null pointer, so null becomes a marker first. That
    // also keeps a null string apart from an empty one, which the expected values below treat as
    // different results.
    return s.buffer() ? std::string(s.buffer()) : std::string("<null>");
}
} // namespace

// The builders share one signature, so a table of function pointers runs them all through the same
// loop.
TEST(UT_PerfMonStatNames, FixedNamesAndSuffixes)
{
    EXPECT_STREQ(UTperfMonTimeName(), "Time");
    EXPECT_STREQ(UTperfMonUnaccountedName(), "Unaccounted");
    EXPECT_STREQ(UTperfMonMemoryGrowthName(), "Memory Growth");
    EXPECT_STREQ(UTperfMonTotalStatisticsName(), "Total Statistics");

    using Build = void (*)(const char*, UT_TextBuffer&);
    struct Case
    {
        Build build;
        const char* text;
        const char* expected;
    };
    // Suffixes are added blindly: a name that already ends in " (Self)" simply gains another, and
    // null counts as empty text, so the suffix's leading space stays in " Count".
    const Case cases[] = {
        {UTperfMonSelfName, "Cook", "Cook (Self)"},
        {UTperfMonCountName, "Cook", "Cook Count"},
        {UTperfMonAvgName, "Cook", "Cook (Avg)"},
        {UTperfMonMinName, "Cook", "Cook (Min)"},
        {UTperfMonMaxName, "Cook", "Cook (Max)"},
        {UTperfMonDifferenceName, "Cook (Self)", "Cook (Self) Difference"},
        {UTperfMonCountName, nullptr, " Count"},
        {UTperfMonSelfName, "", " (Self)"},
    };
    UT_TextBuffer buffer;
    for (const Case& c : cases)
    {
        buffer.printf("old text"); // replaced, not appended to
        c.build(c.text, buffer);
        EXPECT_STREQ(buffer.c_str(), c.expected);
    }

    struct Strip
    {
        const char* text;
        const char* suffix;
        const char* expected;
    };
    // "Cook Total" has 10 characters and " (Min)" has 6, so the first 4 remain even though the
    // text ends differently. Callers must therefore pass the suffix the name really carries.
    const Strip strips[] = {
        {"Cook (Self)", " (Self)", "Cook"},
        {"Cook Total", " (Min)", "Cook"}, // only the length counts
        {" (Min)", " (Min)", ""},
        {"Render Difference", " Difference", "Render"},
    };
    for (const Strip& s : strips)
    {
        // The old content is longer than the expected results, so a leftover tail, or an empty
        // result that was never written, would show.
        buffer.printf("old text");
        UTperfMonStripSuffix(s.text, s.suffix, buffer);
        EXPECT_STREQ(buffer.c_str(), s.expected) << s.text;
    }
}

TEST(UT_PerfMonStatNames, ObjectPathsAndBraces)
{
    struct Case
    {
        const char* path;
        const char* sub;
        const char* expected;
    };
    // The part after the first ':' goes below a "{Sub Data}" group, and the sub name follows in
    // braces of its own. An empty or null sub adds no group, and an empty path adds no leading
    // slash.
    const Case cases[] = {
        {"/scene/group", "Memory", "/scene/group/{Memory}"},
        {"/scene/group:cache", "x", "/scene/group/{Sub Data}/cache/{x}"},
        {"", "x", "{x}"},
        {nullptr, "x", "{x}"},
        {"a:b:c", "", "a/{Sub Data}/b:c"}, // only the first ':'
        {"/scene", nullptr, "/scene"},
        {nullptr, nullptr, ""},
    };
    // Reused for all rows, so the last one also checks that two nulls replace the earlier "/scene"
    // with an empty string, not a null one.
    UT_MutableString path;
    for (const Case& c : cases)
    {
        UTperfMonObjectPath(path, c.path, c.sub);
        EXPECT_EQ(shown(path), c.expected);
    }

    UT_TextBuffer buffer;
    UTperfMonBraced(buffer, "Sub Data");
    EXPECT_STREQ(buffer.c_str(), "{Sub Data}");

    struct Strip
    {
        const char* text;
        const char* expected;
    };
    // One outer pair is removed, and only when the text both starts and ends with a brace and has
    // something between them.
    const Strip strips[] = {{"{a}", "a"}, {"{}", "{}"}, {"{ab", "{ab"}, {"x{a}", "x{a}"},
                            {"{{a}}", "{a}"}};
    for (const Strip& s : strips)
    {
        UT_MutableString text(s.text, true);
        UTperfMonStripBraces(text);
        EXPECT_EQ(shown(text), s.expected) << s.text;
    }
    // A null string has to stay null and not turn into an empty one.
    UT_MutableString none;
    UTperfMonStripBraces(none);
    EXPECT_EQ(none.buffer(), nullptr);

    struct Braced
    {
        const char* text;
        bool expected;
    };
    // A '{' needs a later '}' with at least one character between them, anywhere in the text.
    const Braced braced[] = {{"a{b}", true}, {"{x}", true},  {"a{}", false}, {"}{x", false},
                             {"{}x", false}, {"ab", false},  {"abc", false}, {"{x", false},
                             {nullptr, false}, {"/a/{b}/c", true}};
    for (const Braced& b : braced)
        EXPECT_EQ(UTperfMonHasBracedPart(b.text), b.expected) << (b.text ? b.text : "<null>");
}

// The two splitters treat text they cannot split in opposite ways: the sub data split keeps it as
// the name, the path split as the leaf with a null parent.
TEST(UT_PerfMonStatNames, SplittingPaths)
{
    struct Case
    {
        const char* text;
        const char* first;  ///< name of SplitSubData, parent of SplitPath
        const char* second; ///< sub of SplitSubData, leaf of SplitPath
    };
    // Only a group that ends the text is split off, without its braces. The character before '{'
    // is dropped whatever it is: in "x{y}" that is the x, leaving an empty name.
    const Case subData[] = {
        {"Cook/{Sub Data}", "Cook", "Sub Data"},
        {"x{y}", "", "y"},    // nothing before the separator
        {"abc", "abc", ""},
        {"a/{b}", "a", "b"},  // a one-character name is kept
        {"a/{}", "a/{}", ""}, // an empty group is no group
        {"/p/{s}x", "/p/{s}x", ""},
        {"/p/{a}/{b}", "/p/{a}", "b"},
        {nullptr, "<null>", ""},
    };
    // Shared by both loops, so each call must overwrite both outputs, including resetting the
    // first to null.
    UT_MutableString a, b;
    for (const Case& c : subData)
    {
        UTperfMonSplitSubData(c.text, a, b);
        EXPECT_EQ(shown(a), c.first) << (c.text ? c.text : "<null>");
        EXPECT_EQ(shown(b), c.second) << (c.text ? c.text : "<null>");
    }

    // The leaf keeps its braces here. With '{' at index 2, as in "a/{b}", the parent is null; at
    // index 4, as in "abc/{d}", it is "abc". Without a group the last slash divides, and a leading
    // slash survives as the parent "/".
    const Case paths[] = {
        {"/scene/group/{Sub Data}", "/scene/group", "{Sub Data}"},
        {"/scene/group", "/scene", "group"},
        {"/scene", "/", "scene"},
        {"ab{c}", "<null>", "{c}"},   // p = 2: no parent
        {"a/{b}", "<null>", "{b}"},   // unlike the sub data split
        {"abc/{d}", "abc", "{d}"},
        {"{Sub Data}", "<null>", "{Sub Data}"},
        {"abc}", "<null>", "abc}"},
        {"name", "<null>", "name"},
        {"", "<null>", ""},
        {nullptr, "<null>", ""},
    };
    for (const Case& c : paths)
    {
        UTperfMonSplitPath(c.text, a, b);
        EXPECT_EQ(shown(a), c.first) << (c.text ? c.text : "<null>");
        EXPECT_EQ(shown(b), c.second) << (c.text ? c.text : "<null>");
    }
}
