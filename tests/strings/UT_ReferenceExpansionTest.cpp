// Tests of reference expansion into a text buffer: variables plain and braced, frame widths,
// the home folder, escapes, comments, ':' modifiers and commands, against a lookup table of the
// test's own, sh for variables and the home folder, and csh for the modifiers.

#include <UT/UT_EnvControl.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_ProcessEnv.h>
#include <UT/UT_ReferenceExpansion.h>
#include <UT/UT_TextBuffer.h>

#include "../support/Oracle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Y and XZ work as a pair: ${X${Y}} resolves ${Y} to Z first and then looks up XZ. EMPTY has an
// entry without text, while UNSET has no entry, so the tests can tell a set but empty variable
// from a missing one.
const std::map<std::string, std::string> theValues = {
    {"A", "1"}, {"Y", "Z"}, {"XZ", "nested"}, {"F", "7"}, {"EMPTY", ""},
    {"P", "/a/b/c.tar.gz"},
};

// Gives null for a name without an entry and "" for an empty value. The pointer refers to text
// inside the map, so the map must stay alive and unchanged while the expansion uses it.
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

// The buffer starts with "old", so a matching result also proves that expansion replaces earlier
// content instead of appending to it. The const_cast just fits the map to the callback's void*
// parameter; lookUp casts it back to const.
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
    // The count covers references that found a value: "$EMPTY." counts 1 and "$UNSET/x" counts 0,
    // though both vanish from the text. In "${UN${Y}}!" the inner ${Y} counts, but the outer name
    // UNZ is not found, so the total is 1. Digits are a width at the end of a name: $F4 pads 7 to
    // 0007, while $F4x is an unknown name.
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
        {"$P:h", "/a/b", 1},
        {"${P}:h", "/a/b/c.tar.gz:h", 1}, // braces take no modifiers
        {"$P:x", "/a/b/c.tar.gz:x", 1},   // not a modifier
        {"$UNSET:h/x", "/x", 0},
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
    // A null text acts like an empty one, and the "old" content is gone here too.
    EXPECT_EQ(expand(nullptr).count, 0);
    EXPECT_EQ(expand(nullptr).text, "");
}

TEST(UT_ReferenceExpansion, FrameWidthPadding)
{
    // Zeros go between a sign and the digits, so -7 at width 4 becomes -007; a value that is not a
    // number gets spaces in front of it, sign included. The width is a minimum, so 12345 stays
    // whole. The huge width after the loop ends up as 256 characters: 255 zeros and the 7.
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
    // The text is copied at once, so the value to put back does not depend on what setString does
    // to this pointer's text.
    const char* saved = UT_EnvControl::getString(ENV_HOME);
    const std::string restore = saved ? saved : "";
    UT_EnvControl::setString(ENV_HOME, "/home/u");
    // A ~ is expanded at the start of the text, after a space or tab, and right after a
    // reference's value, and it counts like a variable: "$A~" gives 1 and then /home/u, count 2.
    // After a literal letter, or with a name behind it, it stays as written.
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
    // A failed EXPECT does not leave the test, so this line runs whatever the cases gave. An empty
    // saved value is put back as null, just like an unset one.
    UT_EnvControl::setString(ENV_HOME, restore.empty() ? nullptr : restore.c_str());
}

TEST(UT_ReferenceExpansion, Comments)
{
    // Comments stay in the output either way; the last flag decides whether references inside them
    // are expanded.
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
    // A null lookup makes the expansion read the process environment.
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
    // Nothing of the 5000 levels may be left in the output, neither stray braces nor the A in the
    // middle.
    EXPECT_EQ(e.text, "");
}

TEST(UT_ReferenceExpansion, Modifiers)
{
    const std::map<std::string, std::string> values = {
        {"P", "/a/b/c.tar.gz"}, {"W", "x.c y.c"}, {"N", "Name"}, {"X", "/x"}, {"D", "a.b/c"},
        {"S", "  one.c   two.h "}, {"F", "7.5"}};
    // An 'a' repeats a modifier on the same text and a 'g' applies it to each word: $P:r drops
    // .gz, $P:ar drops .tar as well, and $W:gr strips both words. An unclosed replacement ends at
    // ':' or '$', so "$P:s/a/$N" replaces the first a with nothing and then expands $N. Width
    // comes before modifiers: "$F3:r" leaves 7.5 at its three characters, then cuts it to 7, not
    // 007.
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"$P:h", "/a/b"},           {"$P:t", "c.tar.gz"},       {"$P:r", "/a/b/c.tar"},
        {"$P:ar", "/a/b/c"},        {"$P:e", "gz"},             {"$P:t:r", "c.tar"},
        {"$W:gr", "x y"},           {"$W:r", "x.c y"},          {"$P:s/a/Z/", "/Z/b/c.tar.gz"},
        {"$P:as/a/Z/", "/Z/b/c.tZr.gz"}, {"$P:s/a/Z", "/Z/b/c.tar.gz"}, {"$P:s/a/Z:t", "c.tar.gz"},
        {"$P:s/q/Z/", "/a/b/c.tar.gz"},  {"$P:s//Z/", "/a/b/c.tar.gz"},
        {"$P:s/a/$N", "//b/c.tar.gzName"}, {"$P:ah", ""},        {"$X:h", ""},
        {"$D:r", "a.b/c"},          {"$D:e", ""},               {"$D:t", "c"},
        {"$N:u", "NAme"},           {"$N:l", "name"},           {"$N:au", "NAME"},
        {"$N:al", "name"},          {"$W:gu", "X.c Y.c"},       {"$S:gr", "one two "},
        {"$P:h:h:t", "a"},          {"$P:h/x", "/a/b/x"},       {"$P:hx", "/a/bx"},
        {"$F3:r", "7"},           {"$P:", "/a/b/c.tar.gz:"},  {"$P:g", "/a/b/c.tar.gz:g"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expand(c.text, true, true, values).text, c.expected) << c.text;

    // Modifier chains by their grammar.
    const std::pair<const char*, int> lengths[] = {
        {":h:t rest", 4}, {":gr", 3},    {":s/a/b/x", 7}, {":s/a/b:e", 8}, {":x", 0},
        {"h", 0},         {":s/a", 0},   {":s", 0},       {":ggaah:", 6},  {":s/a/b$c", 6},
        {nullptr, 0},     {"", 0},
    };
    // The length is what the chain takes from the front of the text, or 0 if no valid modifier
    // starts there. In ":ggaah:" the repeated flags are accepted but the last colon, with no
    // modifier behind it, is left out, giving 6.
    for (const auto& [text, length] : lengths)
        EXPECT_EQ(UTmodifierLength(text), length) << (text ? text : "(null)");

    // One modifier on its own, and on a null text.
    UT_MutableString s("a.b.c");
    // This form takes the modifier without its colon, and true repeats the substitution as 'a'
    // does. The dot is matched literally; as a wildcard it would replace the letters too.
    s.applyModifier("s/./-/", true);
    EXPECT_STREQ(s.buffer(), "a-b-c");
    UT_MutableString null;
    null.applyModifier("h", false);
    EXPECT_STREQ(null.buffer(), "");
    null.applyModifiers(":e");
    EXPECT_STREQ(null.buffer(), "");
}

TEST(UT_ReferenceExpansion, CompatibilityTakesNoModifiers)
{
    UT_EnvControl::updateVariable("QUILLON8_COMPATIBILITY", "1");
    // Taken while the variable is set and compared after the reset. The last expectation shows
    // that the setting is not held over from an earlier expansion.
    const std::string on = expand("$P:h").text;
    unsetenv("QUILLON8_COMPATIBILITY");
    UT_EnvControl::updateVariable("QUILLON8_COMPATIBILITY", nullptr);
    EXPECT_EQ(on, "/a/b/c.tar.gz:h");
    EXPECT_EQ(expand("$P:h").text, "/a/b");
}

namespace
{
// Records the command text as it arrives, so userData must be the vector of strings. Null stands
// for a command without a result; "<out>" is a literal, so the pointer stays valid after the
// return.
const char* runCommand(const char* command, void* userData)
{
    auto* seen = static_cast<std::vector<std::string>*>(userData);
    seen->push_back(command);
    if (std::string(command) == "none")
        return nullptr;
    return "<out>";
}

// Both callbacks receive the same userData, here the vector for runCommand. lookUp would cast it
// to a map, so the command cases need a lookup that ignores it.
const char* lookUpNothing(const char*, void*)
{
    return nullptr;
}
} // namespace

TEST(UT_ReferenceExpansion, Commands)
{
    // The command reaches the callback with its escapes still in place: `a\`b` arrives as a\`b. An
    // unclosed backquote runs to the end of the text, an empty pair still calls with "", and a
    // null result adds neither text nor count.
    const struct
    {
        const char* text;
        const char* expected;
        int count;
        std::vector<std::string> commands;
    } cases[] = {
        {"a `ls -l` b", "a <out> b", 1, {"ls -l"}},
        {"`none`x", "x", 0, {"none"}},
        {"`a\\`b` c", "<out> c", 1, {"a\\`b"}},
        {"x `open", "x <out>", 1, {"open"}},
        {"\\`ls\\` z", "`ls` z", 0, {}},
        {"``", "<out>", 1, {""}},
        {"`a``b`", "<out><out>", 2, {"a", "b"}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> seen;
        UT_TextBuffer out;
        const int count =
            out.expandReferencesFull(c.text, lookUpNothing, runCommand, &seen, true, true, true);
        EXPECT_STREQ(out.c_str(), c.expected) << c.text;
        EXPECT_EQ(count, c.count) << c.text;
        EXPECT_EQ(seen, c.commands) << c.text;
    }

    // Without a command callback backquotes stay; without variables '$' does.
    UT_TextBuffer out;
    EXPECT_EQ(out.expandReferences("`ls` $A", lookUp, const_cast<std::map<std::string, std::string>*>(&theValues), true, true), 1);
    EXPECT_STREQ(out.c_str(), "`ls` 1");
    std::vector<std::string> seen;
    EXPECT_EQ(out.expandReferencesFull("$A `x`", lookUp, runCommand, &seen, false, true, true), 1);
    // userData goes to both callbacks; the lookup is not asked here.
    EXPECT_STREQ(out.c_str(), "$A <out>");
    // A value is never read for commands.
    const std::map<std::string, std::string> values = {{"C", "`rm -rf x`"}};
    seen.clear();
    UT_TextBuffer safe;
    EXPECT_EQ(safe.expandReferencesFull("$C", lookUp, nullptr, const_cast<std::map<std::string, std::string>*>(&values), true, true, true), 1);
    EXPECT_STREQ(safe.c_str(), "`rm -rf x`");
}

TEST(UT_ReferenceExpansion, MutableStringExpandsFromTheEnvironment)
{
    UTsetEnv("QUILLON_EXPANSION_TEST", "/v/file.txt");
    UT_MutableString s("[$QUILLON_EXPANSION_TEST:t:r] `x`");
    s.expandReferences();
    EXPECT_STREQ(s.buffer(), "[file] `x`");
    EXPECT_FALSE(s.isBorrowed());
    UT_MutableString null;
    null.expandReferences();
    EXPECT_STREQ(null.buffer(), "");
    UTsetEnv("QUILLON_EXPANSION_TEST", nullptr);
}

TEST(UT_ReferenceExpansion, AgreesWithShOnVariablesAndHome)
{
    if (!oracle::have("sh"))
        GTEST_SKIP() << "sh is not installed";
    const std::map<std::string, std::string> values = {
        {"A", "1"}, {"B", "two"}, {"AB", "joined"}, {"P", "/a/b"}, {"E", ""}};
    // The texts stand unquoted in the script, because sh does not expand ~ inside quotes. They
    // therefore must hold no spaces or other characters that sh would split or interpret.
    const std::vector<std::string> texts = {
        "$A",       "${A}",      "${A}B",  "$AB",    "$A$B",    "${A}${B}", "x$UNSET/y",
        "$P/x",     "${P}/x",    "a$",     "~",      "~/x",     "~/x:~/y",  "a~",
        "x/~",      "$E.",       "${E}x",  "$A.$B",  "pre${B}post", "$A-$B", "~b",
    };
    const char* saved = UT_EnvControl::getString(ENV_HOME);
    const std::string restore = saved ? saved : "";
    UT_EnvControl::setString(ENV_HOME, "/home/u");
    // One printf per text, in order, makes output line i the answer to texts[i]. Values are put in
    // single quotes, so they must not contain an apostrophe.
    std::string script;
    for (const auto& [name, value] : values)
        script += name + "='" + value + "'; ";
    script += "HOME=/home/u; ";
    for (const std::string& text : texts)
        script += "printf '%s\\n' " + text + "; ";
    const oracle::Result r = oracle::run({"sh", "-c", script});
    std::vector<std::string> ours;
    for (const std::string& text : texts)
        ours.push_back(expand(text.c_str(), true, true, values).text);
    // The home folder is put back before the ASSERT below, which leaves the test on failure and
    // would otherwise keep /home/u set for later tests.
    UT_EnvControl::setString(ENV_HOME, restore.empty() ? nullptr : restore.c_str());
    ASSERT_TRUE(r.exited()) << script;
    std::istringstream lines(r.output);
    for (size_t i = 0; i < texts.size(); ++i)
    {
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(ours[i], line) << texts[i];
    }
}

TEST(UT_ReferenceExpansion, ModifiersAgreeWithCsh)
{
    if (!oracle::have("csh"))
        GTEST_SKIP() << "csh is not installed";
    const std::vector<std::string> paths = {
        "/a/b/c.tar.gz", "a.b/c", "/x", "file", "dir/sub/x.y.z", "x.c", "/a.b/c.d", "rel/path.c"};
    const std::vector<std::string> chains = {
        ":h",     ":t",     ":r",      ":e",      ":t:r",  ":h:t",  ":r:e",  ":s/a/Z/",
        ":gr",    ":ge",     ":gt",     ":ar",   ":as/a/Z/", ":h:h", ":s/./_/"};
    // Script and expected words grow in the same loops, so output line i belongs to ours[i]. With
    // 15 chains per path, index 17 is path 1, "a.b/c", with chain 2, ":r"; indices 120 to 122 are
    // the word list cases.
    std::string script;
    std::vector<std::string> ours;
    for (const std::string& path : paths)
    {
        script += "set V='" + path + "'; ";
        for (const std::string& chain : chains)
        {
            script += "echo \"$V" + chain + "\"; ";
            ours.push_back(expand(("$V" + chain).c_str(), true, true, {{"V", path}}).text);
        }
    }
    // Each word on its own: csh's list against our words.
    script += "set W=(x.c d/y.h z); echo \"$W:gr\"; echo \"$W:gt\"; echo \"$W:gs/./_/\"; ";
    // The order must match the three echo commands above. csh holds W as a list of three words,
    // while here it is one text with spaces between them.
    for (const char* chain : {":gr", ":gt", ":gs/./_/"})
        ours.push_back(expand((std::string("$W") + chain).c_str(), true, true, {{"W", "x.c d/y.h z"}}).text);
    const oracle::Result r = oracle::run({"csh", "-f", "-c", script});
    ASSERT_TRUE(r.exited()) << script;
    std::istringstream lines(r.output);
    for (size_t i = 0; i < ours.size(); ++i)
    {
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(ours[i], line) << i;
    }
}
