// Reference expansion into a text buffer: names plain and braced, nested braces, unbalanced
// braces, escapes, the home folder, comments, counts, and nesting deeper than any stack.
#include <UT/UT_EnvControl.h>
#include <UT/UT_ProcessEnv.h>
#include <UT/UT_ReferenceExpansion.h>
#include <tests/support/SmallStack.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{

/// A lookup over a fixed table, which records the names it was asked for.
struct ut_Table
{
    std::map<std::string, std::string> values;
    std::string asked;

    static const char* lookup(const char* name, void* userData)
    {
        ut_Table& table = *static_cast<ut_Table*>(userData);
        table.asked += std::string("[") + name + "]";
        auto found = table.values.find(name);
        return found == table.values.end() ? nullptr : found->second.c_str();
    }
};

struct ut_Expansion
{
    std::string text;
    int count;
};

ut_Expansion expand(const char* text, ut_Table& table, bool expandInComments = true)
{
    UT_TextBuffer out;
    out.append("stale", 5);
    const int count = out.expandReferences(text, ut_Table::lookup, &table, true, expandInComments);
    return {std::string(out.c_str(), static_cast<size_t>(out.length())), count};
}

class UT_ReferenceExpansionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* home = UTgetEnv("HOME");
        mySavedHome = home ? home : "";
        UT_EnvControl::updateVariable("HOME", "/home/u");
    }
    void TearDown() override
    {
        UT_EnvControl::updateVariable("HOME", mySavedHome.empty() ? nullptr : mySavedHome.c_str());
    }

    std::string mySavedHome;
};

} // namespace

TEST_F(UT_ReferenceExpansionTest, Expansions)
{
    ut_Table table;
    table.values = {{"A", "1"}, {"Y", "2"}, {"X2", "x2"}, {"a b", "spaced"}, {"E", ""}};
    struct Case
    {
        const char* text;
        const char* expected;
        int count;
    } cases[] = {
        {"$A", "1", 1},
        {"${A}B", "1B", 1},
        {"$AB", "", 0},
        {"$A_1.$A", ".1", 1},
        {"$UNSET/x", "/x", 0},
        {"$", "$", 0},
        {"$-", "$-", 0},
        {"a$ b", "a$ b", 0},
        {"$E|", "|", 1}, // an empty value is still a value
        {"${X${Y}}", "x2", 2},
        {"${a b}", "spaced", 1},
        {"${}", "", 0},
        {"${A}}", "1}", 1},
        {"${A", "${A", 0},
        {"$A ${A $A", "1 ${A $A", 1}, // the rest of an unbalanced text stays as it is
        {"${A{}}", "", 0},            // every brace counts: the name is "A{}"
        {"\\$A", "$A", 0},
        {"\\\\$A", "\\1", 1},
        {"\\~/x", "~/x", 0},
        {"\\n\\`\\'", "\\n`'", 0},
        {"\\\\\\$A", "\\$A", 0},
        {"~/x", "/home/u/x", 1},
        {"~", "/home/u", 1},
        {"a ~/x", "a /home/u/x", 1},
        {"a\t~:~", "a\t/home/u:~", 1},
        {"a~", "a~", 0},
        {"~bob/x", "~bob/x", 0},
        {"${~}", "", 1}, // a braced name is a text of its own: its '~' expands
        {"// $A /* $A */", "// 1 /* 1 */", 2},
        {"", "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const ut_Expansion e = expand(c.text, table);
        EXPECT_EQ(e.text, c.expected);
        EXPECT_EQ(e.count, c.count);
    }

    table.asked.clear();
    expand("${~}${X${Y}}${${A}x}$A:h", table);
    EXPECT_EQ(table.asked, "[/home/u][Y][X2][A][1x][A]");
}

TEST_F(UT_ReferenceExpansionTest, Comments)
{
    ut_Table table;
    table.values = {{"A", "1"}};
    struct Case
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"/* $A */ $A", "/* $A */ 1"},
        {"// $A\n$A", "// $A\n1"},
        {"/*/ $A */$A", "/*/ $A */1"},
        {"/**/$A", "/**/1"},
        {"/* \\$A */", "/* \\$A */"},
        {"${A/*}*/$A", "*/1"}, // the braces end the name before the comment does
        {"a/b $A", "a/b 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(c.text, table, false).text, c.expected) << c.text;
}

TEST_F(UT_ReferenceExpansionTest, NullTextAndTheEnvironmentLookup)
{
    UT_TextBuffer out;
    out.append("stale", 5);
    EXPECT_EQ(out.expandReferences(nullptr, nullptr, nullptr, true, true), 0);
    EXPECT_TRUE(out.isEmpty());

    UTsetEnv("UT_REFERENCE_TEST", "env");
    EXPECT_EQ(out.expandReferences("<$UT_REFERENCE_TEST>", nullptr, nullptr, false, true), 1);
    EXPECT_STREQ(out.c_str(), "<env>");
    EXPECT_STREQ(UTenvironmentLookup("UT_REFERENCE_TEST", nullptr), "env");
    UTunsetEnv("UT_REFERENCE_TEST");
    EXPECT_EQ(UTenvironmentLookup("UT_REFERENCE_TEST", nullptr), nullptr);

    // Without tilde expansion '~' is an ordinary character.
    out.expandReferences("~/x", nullptr, nullptr, false, true);
    EXPECT_STREQ(out.c_str(), "~/x");
}

TEST_F(UT_ReferenceExpansionTest, DeepNestingNeedsNoStack)
{
    support::runOnSmallStack([&] {
        constexpr int theDepth = 100000;
        ut_Table table;
        table.values = {{"A", "A"}};
        // Each level's name is the value of the level inside it: "A" all the way out.
        std::string nested;
        for (int i = 0; i < theDepth; ++i)
            nested += "${";
        nested += "A" + std::string(theDepth, '}');
        const ut_Expansion e = expand(nested.c_str(), table);
        EXPECT_EQ(e.text, "A");
        EXPECT_EQ(e.count, theDepth);

        // Never closed: copied as it stands.
        std::string open;
        for (int i = 0; i < theDepth; ++i)
            open += "${";
        EXPECT_EQ(expand(open.c_str(), table).text, open);
    });
}
