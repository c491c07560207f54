// Tests of reference expansion into a text buffer: variables plain and braced, frame widths,
// the home folder, escapes and comments, against a lookup table of the test's own.

#include <UT/UT_EnvControl.h>
#include <UT/UT_ProcessEnv.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
const std::map<std::string, std::string> theValues = {
    {"A", "1"}, {"Y", "Z"}, {"XZ", "nested"}, {"F", "7"}, {"EMPTY", ""},
    {"P", "/a/b/c.tar.gz"},
};

const char* lookUp(const char* name, void* userData)
{
    const auto* values = static_cast<const std::map<std::string, std::string>*>(userData);
    const auto found = values->find(name);
    return found == values->end() ? nullptr : found->second.c_str();
}

struct Expanded
{
    std::string text;
    int count;
};

Expanded expand(const char* text, bool tilde = true, bool inComments = true,
                const std::map<std::string, std::string>& values = theValues)
{
    UT_TextBuffer out;
    out.append("old", 3);
    const int count = out.expandReferences(text, lookUp, const_cast<void*>(static_cast<const void*>(&values)), tilde, inComments);
    return {std::string(out.c_str(), static_cast<size_t>(out.length())), count};
}
} // namespace

TEST(UT_ReferenceExpansion, Variables)
{
    const struct
    {
        const char* text;
        const char* expected;
        int count;
    } cases[] = {
        {"${A}B", "1B", 1},
        {"$A/$A", "1/1", 2},
        {"$UNSET/x", "/x", 0},
        {"$EMPTY.", ".", 1},
        {"x$", "x$", 0},
        {"$-", "$-", 0},
        {"a${A", "a${A", 0},
        {"${X${Y}}", "nested", 2},
        {"${UN${Y}}!", "!", 1},
        {"$P:h", "/a/b/c.tar.gz:h", 1}, // no modifiers here
        // Frame widths.
        {"$F4", "0007", 1},
        {"$F", "7", 1},
        {"${F3}", "007", 1},
        {"$F4x", "", 0},
        {"$F1", "7", 1},
        // Escapes: the backslash goes before $ ~ ` and an apostrophe; a pair gives one.
        {"\\$A", "$A", 0},
        {"\\\\$A", "\\1", 1},
        {"\\\\\\$A", "\\$A", 0},
        {"\\n\\'\\`", "\\n'`", 0},
        {"", "", 0},
    };
    for (const auto& c : cases)
    {
        const Expanded e = expand(c.text);
        EXPECT_EQ(e.text, c.expected) << c.text;
        EXPECT_EQ(e.count, c.count) << c.text;
    }
    EXPECT_EQ(expand(nullptr).count, 0);
    EXPECT_EQ(expand(nullptr).text, "");
}

TEST(UT_ReferenceExpansion, FrameWidthPadding)
{
    const struct
    {
        const char* value;
        const char* expected;
    } cases[] = {
        {"-7", "-007"}, {"+12", "+012"}, {"ab", "  ab"}, {"-x", "  -x"}, {"12345", "12345"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expand("$F4", true, true, {{"F", c.value}}).text, c.expected) << c.value;
    // A text cannot ask for an unbounded width.
    EXPECT_EQ(expand("$F99999999999999999999").text, std::string(255, '0') + "7");
}

TEST(UT_ReferenceExpansion, HomeFolder)
{
    const char* saved = UT_EnvControl::getString(ENV_HOME);
    const std::string restore = saved ? saved : "";
    UT_EnvControl::setString(ENV_HOME, "/home/u");
    const struct
    {
        const char* text;
        const char* expected;
        int count;
    } cases[] = {
        {"~/x", "/home/u/x", 1},  {"a ~/x", "a /home/u/x", 1}, {"a~", "a~", 0},
        {"~bob/x", "~bob/x", 0},  {"~", "/home/u", 1},         {"\t~", "\t/home/u", 1},
        {"\\~/x", "~/x", 0},      {"$A~", "1/home/u", 2},
    };
    for (const auto& c : cases)
    {
        const Expanded e = expand(c.text);
        EXPECT_EQ(e.text, c.expected) << c.text;
        EXPECT_EQ(e.count, c.count) << c.text;
    }
    EXPECT_EQ(expand("~/x", false).text, "~/x");
    UT_EnvControl::setString(ENV_HOME, restore.empty() ? nullptr : restore.c_str());
}

TEST(UT_ReferenceExpansion, Comments)
{
    EXPECT_EQ(expand("/* $A */ $A", true, false).text, "/* $A */ 1");
    EXPECT_EQ(expand("/* $A */ $A", true, true).text, "/* 1 */ 1");
    EXPECT_EQ(expand("$A // $A\n$A", true, false).text, "1 // $A\n1");
    EXPECT_EQ(expand("/*/ $A */$A", true, false).text, "/*/ $A */1");
    EXPECT_EQ(expand("a/b $A", true, false).text, "a/b 1");
}

TEST(UT_ReferenceExpansion, DefaultLookupIsTheEnvironment)
{
    UTsetEnv("QUILLON_EXPANSION_TEST", "env");
    UT_TextBuffer out;
    EXPECT_EQ(out.expandReferences("<$QUILLON_EXPANSION_TEST>", nullptr, nullptr, false, true), 1);
    EXPECT_STREQ(out.c_str(), "<env>");
    UTsetEnv("QUILLON_EXPANSION_TEST", nullptr);
    EXPECT_STREQ(UTenvironmentLookup("QUILLON_EXPANSION_TEST", nullptr), nullptr);
}

// Braces nested far deeper than any real name stop being expanded, without recursing on.
TEST(UT_ReferenceExpansion, DeepBracesAreBounded)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "${";
    text += "A";
    for (int i = 0; i < 5000; ++i)
        text += "}";
    const Expanded e = expand(text.c_str());
    EXPECT_EQ(e.text, "");
}
