/*
 * Checks how command lines are judged to need a shell, translated into plain quoted lines, wrapped
 * for csh, and how variable references in them expand. Each test walks a list of commands and
 * names the failing one in its message. Translated and wrapped lines are split back into words, so
 * a test compares what a program would receive as well as, in places, the exact text. Tests with
 * references run on a fixture that puts known values into the process environment before the test
 * and removes them after it.
 */
#include <UT/UT_ChildProcess.h>
#include <UT/UT_ProcessEnv.h>
#include <UT/UT_ShellCommand.h>
#include <UT/UT_StringArray.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> words(const char* line)
{
    // Copies each split word into a standard string, so that a whole list can be compared at once
    // and printed on failure. Empty words count: `prog '' "" x` must come back as four words.
    UT_StringArray split;
    UTsplitCommandLine(line, split);
    std::vector<std::string> result;
    for (int64_t i = 0; i < split.size(); ++i)
        result.emplace_back(split[i].c_str());
    return result;
}

/// Variables the tables refer to, set for one test.
class ShellVariables : public testing::Test
{
protected:
    void SetUp() override
    {
        UTsetEnv("UTSHELL_KEYWORD", "cd");
        UTsetEnv("UTSHELL_ASSIGN", "a=b");
        UTsetEnv("UTSHELL_TWO", "two words");
        // The value is `say "hi"\`: quotes and a final backslash that must come through expansion
        // as text, without opening a quoted part or escaping what follows.
        UTsetEnv("UTSHELL_QUOTE", "say \"hi\"\\");
        // Cleared here because the environment the tests start in might hold it; no test sets it,
        // so TearDown leaves it out.
        UTunsetEnv("UTSHELL_UNSET");
    }
    void TearDown() override
    {
        for (const char* name : {"UTSHELL_KEYWORD", "UTSHELL_ASSIGN", "UTSHELL_TWO", "UTSHELL_QUOTE"})
            UTunsetEnv(name);
    }
};
} // namespace

TEST_F(ShellVariables, NeedsShellForKeywordsAssignmentsAndTokens)
{
    struct Case
    {
        const char* command;
        bool shell;
    };
    // A keyword counts as a whole word at the very start of a line, after expansion: `cdrom` and `
    // cd x` need no shell, nor does `$UTSHELL_UNSET cd`, which expands to ` cd`. An assignment
    // counts only as the first word, so `echo a=b` is plain.
    const Case cases[] = {
        {"ls -l", false},
        {"cd /tmp", true},
        {"cd", true},
        {"cdrom eject", false},
        {"X=1 prog", true},
        {"a=b", true},
        {"echo a=b", false},
        {"ls | wc", false}, // '|' is the translation's concern
        {"if x", true},
        {"! x", true},
        {"!x", false},
        {"{ x }", true},
        {"true", true},
        {"kill 5", true},
        {"alias\tll ls", true},
        {" cd x", false},
        {"echo x\ncd y", true}, // a keyword at the start of a later line
        {"$UTSHELL_KEYWORD /tmp", true},
        {"${UTSHELL_KEYWORD}rom", false},
        {"$UTSHELL_ASSIGN", true},
        {"$UTSHELL_UNSET cd", false},
        {"$", false},
        {"${UTSHELL_KEYWORD", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UTneedsShell(c.command), c.shell) << '"' << c.command << '"';
    EXPECT_FALSE(UTneedsShell(nullptr));
}

TEST_F(ShellVariables, TranslationGivesTheWordsOfTheCommand)
{
    struct Case
    {
        const char* command;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"prog arg", {"prog", "arg"}},
        {"prog  'single quoted'  \"double quoted\"", {"prog", "single quoted", "double quoted"}},
        {"prog 'a\"b' \"it's\"", {"prog", "a\"b", "it's"}},
        {"prog \"# kept\" # dropped", {"prog", "# kept"}},
        {"prog a#b", {"prog", "a"}},
        {"prog '*' \"a|b\" '<>'", {"prog", "*", "a|b", "<>"}},
        {"prog '' \"\" x", {"prog", "", "", "x"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        // Backslashes: in single quotes they stay; outside quotes they take the next
        // character as it is; a backslash-newline joins lines.
        {"prog 'a\\b' 'end\\'", {"prog", "a\\b", "end\\"}},
        {"prog a\\ b a\\\"b a\\\\", {"prog", "a b", "a\"b", "a\\"}},
        {"prog a\\\nb c\\\r\nd e\\", {"prog", "ab", "cd", "e"}},
        // In double quotes \" \\ \$ \` give the character; before anything else the
        // backslash stays.
        {"prog \"a\\\"b\" \"a\\\\b\" \"a\\$b\" \"a\\nb\" \"a\\\\\"", {"prog", "a\"b", "a\\b", "a$b", "a\\nb", "a\\"}},
        // References: expanded outside double quotes into words, inside into one; never in
        // single quotes; their quotes and backslashes are text.
        {"prog $UTSHELL_TWO \"$UTSHELL_TWO\" '$UTSHELL_TWO'", {"prog", "two", "words", "two words", "$UTSHELL_TWO"}},
        {"prog ${UTSHELL_TWO}! x$UTSHELL_UNSET", {"prog", "two", "words!", "x"}},
        {"prog \"$UTSHELL_QUOTE\" $UTSHELL_QUOTE", {"prog", "say \"hi\"\\", "say", "\"hi\"\\"}},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer line;
        // A refused command ends the test here, since there would be no line to split.
        ASSERT_TRUE(UTtranslateShellCommand(line, c.command)) << c.command;
        EXPECT_EQ(words(line.c_str()), c.words) << c.command << "\n -> " << line.c_str();
    }

    // The lines themselves for the plain cases.
    UT_TextBuffer line;
    // The same buffer serves all four calls without being cleared, so the exact matches also show
    // that each translation replaces the earlier text.
    ASSERT_TRUE(UTtranslateShellCommand(line, "prog 'a\"b'"));
    EXPECT_STREQ(line.c_str(), "prog \"a\\\"b\"");
    ASSERT_TRUE(UTtranslateShellCommand(line, "prog \"# kept\" # dropped"));
    // The blank before the comment stays in the line; splitting ignores it.
    EXPECT_STREQ(line.c_str(), "prog \"# kept\" ");
    ASSERT_TRUE(UTtranslateShellCommand(line, "prog 'end\\'"));
    // The backslash is plain text in single quotes but would escape the closing double quote, so
    // it is doubled: `'end\'` becomes `"end\\"`.
    EXPECT_STREQ(line.c_str(), "prog \"end\\\\\"");
    ASSERT_TRUE(UTtranslateShellCommand(line, ""));
    EXPECT_STREQ(line.c_str(), "");
}

TEST_F(ShellVariables, CommandsThatNeedTheShellAreNotTranslated)
{
    // Two kinds of refusal meet here: characters or first words that only a shell handles, and
    // malformed input such as an open quote, a lone `$` or an unclosed brace. `$UTSHELL_KEYWORD x`
    // is refused for its value, `cd`.
    for (const char* command :
         {"cd /tmp", "X=1 prog", "ls | wc", "ls *.txt", "a;b", "a & b", "(a)", "a > f", "a < f",
          "a ?", "a [x]", "echo `date`", "a\nb", "a\rb", "prog 'open", "prog \"open", "prog $",
          "prog ${UTSHELL_TWO", "$UTSHELL_KEYWORD x"})
    {
        UT_TextBuffer line;
        line.append("old", 3);
        EXPECT_FALSE(UTtranslateShellCommand(line, command)) << command;
    }
    // Bytes from 128 on are never special.
    UT_TextBuffer line;
    EXPECT_TRUE(UTtranslateShellCommand(line, "prog \xc3\xa9t\xc3\xa9"));
    EXPECT_EQ(words(line.c_str()), (std::vector<std::string>{"prog", "\xc3\xa9t\xc3\xa9"}));
}

TEST(UT_ShellCommand, ShellLineHandsTheCommandToCsh)
{
    struct Case
    {
        const char* command;
        const char* line;
        const char* received; ///< what csh gets after -c
    };
    const Case cases[] = {
        {"ls | wc", "/bin/csh -f -c \"ls | wc\"", "ls | wc"},
        {"echo hi!", "/bin/csh -f -c \"echo hi\\!\"", "echo hi\\!"},
        {"echo \"x\"", "/bin/csh -f -c \"echo \\\"x\\\"\"", "echo \"x\""},
        // Backslashes before a quote and at the end are doubled, so the command arrives whole.
        {"cd dir\\", "/bin/csh -f -c \"cd dir\\\\\"", "cd dir\\"},
        {"echo a\\\"b | cat", "/bin/csh -f -c \"echo a\\\\\\\"b | cat\"", "echo a\\\"b | cat"},
        {"", "/bin/csh -f -c \"\"", ""},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer line;
        UTbuildShellCommand(line, c.command);
        EXPECT_STREQ(line.c_str(), c.line) << c.command;
        // Splitting undoes the quoting, except that the backslash put before `!` stays, so csh
        // itself sees `\!` and does not take it for a history reference.
        EXPECT_EQ(words(line.c_str()), (std::vector<std::string>{"/bin/csh", "-f", "-c", c.received}));
    }
}

TEST_F(ShellVariables, ReferencesExpandToTheirValues)
{
    struct Case
    {
        const char* text;
        const char* value;
        int consumed; ///< -1: malformed
    };
    // Consumed counts the `$` and any braces: `${UTSHELL_TWO}` is 1 + 2 + 11 = 14. An unset
    // variable is still well formed: it is consumed in full and adds nothing.
    const Case cases[] = {
        {"$UTSHELL_TWO rest", "two words", 12},
        {"${UTSHELL_TWO}rest", "two words", 14},
        {"$UTSHELL_TWO_X", "", 14},
        {"$UTSHELL_UNSET", "", 14},
        {"$_UTSHELL9 x", "", 10},
        {"$1abc", "", -1},
        {"$", "", -1},
        {"${}", "", -1},
        {"${UTSHELL_TWO", "", -1},
        {"${UTSHELL_TWO x}", "", -1},
    };
    for (const Case& c : cases)
    {
        UT_TextBuffer out;
        // Text already in the buffer must survive, since a reference is appended to what was
        // gathered before it; an unset one leaves just `<`.
        out.append("<", 1);
        const char* end = UTexpandVariableReference(out, c.text);
        if (c.consumed < 0)
        {
            EXPECT_EQ(end, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(end, nullptr) << c.text;
        // The returned pointer lies within the input, just past the reference, so a caller can go
        // on reading from there.
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
        EXPECT_EQ(std::string(out.c_str()), std::string("<") + c.value) << c.text;
    }
}
