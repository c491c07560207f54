// Package reference expansion: defaults, search-path mode "&", nested references, variables that
// name themselves, ';' list normalisation, and the shell helpers.
#include "../support/ProcessState.h"

#include <UT/UT_MutableString.h>
#include <UT/UT_PackageExpand.h>
#include <tests/support/SmallStack.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace UT_Package;

namespace
{

std::string expanded(const char* text, bool searchPathMode)
{
    const UT_StringHolder result = expand(text, searchPathMode);
    // An empty result has to be the null holder: a holder with a rep but length 0 fails here. The
    // text comparisons alone could not tell the two apart.
    EXPECT_TRUE(result.length() > 0 || !result.rep()) << "empty, yet not null";
    return result.c_str();
}

std::string normalized(const char* text, bool searchPathMode = false)
{
    UT_MutableString s(text, true);
    expandAndNormalize(s, searchPathMode);
    return s.c_str();
}

class UT_PackageExpandTest : public ::testing::Test
{
protected:
    // The expected texts in all tests rest on this state: A and D unset, B holding "x", E set but
    // empty, and HOME giving the "~" cases their folder.
    void SetUp() override
    {
        UTunsetEnv("A");
        UTsetEnv("B", "x");
        UTunsetEnv("D");
        ::setenv("E", "", 1); // a parent process may hand down an empty value
        UTunsetEnv("SHELL");
        UT_EnvControl::updateVariable("HOME", "/home/u");
    }

    // As a member this is constructed before SetUp runs, so it sees the variables before they are
    // changed. A variable that a new test sets belongs in this list too, as SELF and TWICE do.
    support::SavedVariables mySaved{"A", "B", "D", "E", "HOME", "SHELL", "SELF", "TWICE"};
};

} // namespace

TEST_F(UT_PackageExpandTest, ReferencesAndDefaults)
{
    // With A unset, "${A--b--c-}" gives "b-c": the doubled and trailing dashes disappear and a
    // single one stays between the pieces. In search-path mode a reference without a value becomes
    // "&" instead of vanishing.
    struct Case
    {
        const char* text;
        bool searchPathMode;
        const char* expected;
    } cases[] = {
        {"${A-$B}", false, "x"},
        {"${A-b}", false, "b"},
        {"${A--b--c-}", false, "b-c"},
        {"${A-${D-z}}", false, "z"},
        {"${A-$D}", false, ""},
        {"$A", false, ""},
        {"$B/bin:$A/lib", false, "x/bin:/lib"},
        {"${B}${B}", false, "xx"},
        {"$A", true, "&"},
        {"${A-}", true, "&"}, // one piece: the name "A-" is looked up
        {"${-A}", true, "&"},
        {"${A-$D}", true, "&"}, // the inner $D already gives "&"
        {"$B;$A;$B", true, "x;&;x"},
        {"${E-d}", false, "d"}, // an empty value counts as unset
        {"$E", true, "&"},
        {"~/x", false, "/home/u/x"},
        {"a ~/x", false, "a /home/u/x"},
        {"~bob/x", false, "~bob/x"},
        {"\\$B", false, "$B"},
        {"\\\\$B", false, "\\x"},
        {"${B", false, "${B"},
        {"$ and $-", false, "$ and $-"},
        {"// $B /* $B */", false, "// x /* x */"}, // comment marks are ordinary text
        {"`echo $B`", false, "`echo x`"},          // never a command
        {"", true, ""},
        {nullptr, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(expanded(c.text, c.searchPathMode), c.expected);
    }

    // Once A has a value the default is ignored in both modes, so neither "x" nor "b" may show up.
    UTsetEnv("A", "y");
    EXPECT_EQ(expanded("${A-$B}", false), "y");
    EXPECT_EQ(expanded("${A-b}", true), "y");
}

TEST_F(UT_PackageExpandTest, LookupReference)
{
    LookupContext context;
    EXPECT_STREQ(lookupReference("B", context), "x");
    EXPECT_EQ(lookupReference("A", context), nullptr);
    EXPECT_EQ(lookupReference("A-", context), nullptr);
    EXPECT_EQ(lookupReference(nullptr, context), nullptr);
    EXPECT_STREQ(lookupReference("A-$B-c", context), "x-c");
    EXPECT_STREQ(lookupReference("B-ignored", context), "x");
    EXPECT_STREQ(lookupReference("A-$D", context), ""); // never null once a default is taken
    // The same context is used again with only the mode changed, which turns the unset $D in the
    // default from "" into "&".
    context.searchPathMode = true;
    EXPECT_STREQ(lookupReference("A-$D", context), "&");
}

TEST_F(UT_PackageExpandTest, VariablesThatNameThemselvesEnd)
{
    // On a small stack, expansion that recursed without a bound would crash quickly rather than
    // pass by luck.
    support::runOnSmallStack([&] {
        // Every default lookup of SELF reads SELF again; TWICE doubles the lookups at each step.
        UTsetEnv("SELF", "${A-${A-$SELF}}");
        // Each level starts two more, so 20 levels already mean about a million lookups. A limit
        // on depth alone would not bring this to an end in reasonable time.
        UTsetEnv("TWICE", "${A-$TWICE}${A-$TWICE}");
        // The exact text left where expansion gives up is not pinned down, only that the call
        // returns with something.
        EXPECT_FALSE(expanded("${A-$SELF}", false).empty());
        EXPECT_FALSE(expanded("${A-$TWICE}", true).empty());

        // A plain reference inserts the value as it stands.
        EXPECT_EQ(expanded("$SELF", false), "${A-${A-$SELF}}");
    });
}

TEST_F(UT_PackageExpandTest, NormalisedLists)
{
    // In the first case backslashes turn into slashes, the doubled one collapses, "c/.." cancels
    // out and the empty entries go, leaving "C:/a/b;D:/d". In "$B;$A;/x/./y" the unset A leaves an
    // empty entry, which is dropped the same way.
    struct Case
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"C:\\a\\\\b;;D:\\c\\..\\d;", "C:/a/b;D:/d"},
        {";;", ""},
        {";", ""},
        {"C:\\dir\\", "C:/dir"},
        {"$B;$A;/x/./y", "x;/x/y"},
        {"${A-/a}/./b", "/a/b"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalized(c.text), c.expected) << c.text;
    // In search-path mode the unset A becomes "&", which is not empty and so survives as an entry.
    EXPECT_EQ(normalized("$A;$B", true), "&;x");

    UT_StringHolder holder("${A-a}\\b;");
    expandAndNormalizeHolder(holder, false);
    EXPECT_STREQ(holder.c_str(), "a/b");
    // A list of nothing but separators must end as the null holder, not as an empty string.
    holder = ";";
    expandAndNormalizeHolder(holder, false);
    EXPECT_FALSE(holder.rep());

    const UT_StringHolder source("$B\\y");
    EXPECT_STREQ(expandedPath(source, false).c_str(), "x/y");
    EXPECT_STREQ(source.c_str(), "$B\\y");
    // A null path stays null even in search-path mode; "&" only stands for a reference.
    EXPECT_FALSE(expandedPath(UT_StringHolder(), true).rep());
}

TEST_F(UT_PackageExpandTest, ShellHelpers)
{
    // The doubled percent signs are part of the result, as no formatting happens here.
    EXPECT_STREQ(shellReference("PATH").c_str(), "%%PATH%%");
    EXPECT_FALSE(shellUsesCmd());
    EXPECT_STREQ(listSeparator(), ":");
    // The earlier calls have already answered for an unset SHELL, so this also shows that the
    // answer is not kept from the first call.
    UTsetEnv("SHELL", "C:/Windows/System32/cmd.exe");
    EXPECT_TRUE(shellUsesCmd());
    EXPECT_STREQ(listSeparator(), ";");
}
