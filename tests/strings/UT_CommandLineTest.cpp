// Tests of command-line word parsing: blanks, quotes and escapes, variables and commands
// through callbacks of the test's own and the default ones, redirections, the array form, and
// agreement with sh's own word splitting on quoting and "$A" against $A.

#include <UT/UT_CommandLine.h>
#include <UT/UT_EnvControl.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_ProcessEnv.h>
#include <UT/UT_PtrVector.h>
#include <UT/UT_TextBuffer.h>

#include "../support/Oracle.h"
#include "../support/TimerSignals.h"
#include "../system/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// The values probe one rule each: A splits in two when unquoted, E is set but empty, and C carries
// backquotes to show that text coming from a value is not run. The lower-case name n is absent on
// purpose for the nested reference case. The sh test below repeats A, B and P in its script, so a
// change here must be made there too.
const std::map<std::string, std::string> theVariables = {
    {"A", "p q"}, {"Q", "say \"hi\" \\ 'x'"}, {"E", ""}, {"P", "/a/b/c.tar.gz"},
    {"OP", ">"},  {"C", "`touch never`"},     {"N", "n"}, {"B", "r"}};

// An unknown name leaves value as the parser passed it, so the result for $UNSET shows what the
// parser makes of a callback that gives no answer.
void lookUp(const char* name, UT_MutableString* value)
{
    const auto found = theVariables.find(name);
    if (found != theVariables.end())
        value->deepAssign(found->second.c_str());
}

// Log of the texts handed to runCommand, in call order. It is shared by the whole file, so a test
// that reads it must clear it first.
std::vector<std::string> theCommands;

// Stands in for a shell: the output is the command in brackets, which makes splitting visible.
// Unquoted `ls -l` becomes "[ls" and "-l]", in quotes it stays "[ls -l]".
void runCommand(const char* command, UT_MutableString* output)
{
    // Logged ahead of the early return, so a command without output still counts as run.
    theCommands.push_back(command);
    if (std::string(command) == "empty")
        return;
    output->deepAssign(("[" + std::string(command) + "]").c_str());
}

// Parses a private copy of text and returns the words as strings of their own, since the parsed
// words may not outlive the local line.
std::vector<std::string> parse(const char* text, UT_CommandRedirections* redirections = nullptr,
                               UT_VariableCallback variable = lookUp,
                               UT_CommandCallback command = runCommand)
{
    UT_MutableString line(text);
    UT_PtrVector words;
    // Any value but 0 will do: the check below then passes only if the parser itself stored a
    // status.
    int status = 7;
    const int count = line.parseCommandLine(words, variable, command, &status, redirections);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, words.entries());
    std::vector<std::string> out;
    for (int i = 0; i < words.entries(); ++i)
        out.emplace_back(static_cast<const char*>(words(i)));
    return out;
}

using Words = std::vector<std::string>;
} // namespace

TEST(UT_CommandLine, WordsQuotesAndEscapes)
{
    // Rules worth noting: a backslash does not protect a blank, and an unknown escape such as \q
    // loses its backslash. In double quotes \", \$ and \` lose theirs while \n keeps it. An
    // unclosed quote runs to the end of the text. Byte 0xFF separates words even inside quotes;
    // its literals are split because a following b or d would be read as another hex digit.
    const struct
    {
        const char* text;
        Words words;
    } cases[] = {
        {"a  b\tc", {"a", "b", "c"}},
        {"", {}},
        {" \t \n", {}},
        {"x \"a b\" y", {"x", "a b", "y"}},
        {"x \"\" y", {"x", "", "y"}},
        {"x '' y", {"x", "", "y"}},
        {"a\"b c\"d", {"ab cd"}},
        {"'it''s'", {"its"}},
        {"echo a\\nb", {"echo", "a\nb"}},
        {"a\\ b", {"a\\", "b"}},
        {"\\a\\b\\f\\r\\t\\v\\q", {"\a\b\f\r\t\vq"}},
        {"\"a\\\"b\" 'c\\'d'", {"a\"b", "c'd"}},
        {"\"x\\$A\\`y\\n\"", {"x$A`y\\n"}},
        {"'$A'", {"$A"}},
        {"\"open", {"open"}},
        {"a\xff" "b \"c\xff" "d\"", {"a", "b", "c", "d"}},
        {"\\\\ x", {"\\", "x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.text), c.words) << c.text;
    // A string that was never assigned gives no words, and a null status pointer is accepted.
    UT_MutableString null;
    UT_PtrVector words;
    EXPECT_EQ(null.parseCommandLine(words, lookUp, runCommand, nullptr, nullptr), 0);
}

TEST(UT_CommandLine, Variables)
{
    // An unquoted value is split, and its last piece joins the text that follows: ${A}x gives "p"
    // and "qx". Modifiers apply left to right, so $P:t:r goes from c.tar.gz to c.tar. In ${${N}}
    // the inner reference yields n, which is then looked up as a name and has no value. An
    // unquoted reference without a value still leaves one empty word.
    const struct
    {
        const char* text;
        Words words;
    } cases[] = {
        {"cmd $A", {"cmd", "p", "q"}},
        {"cmd \"$A\"", {"cmd", "p q"}},
        {"cmd $UNSET", {"cmd", ""}},
        {"cmd $E x", {"cmd", "", "x"}},
        {"cmd \"[$E]\"", {"cmd", "[]"}},
        {"$Q", {"say", "\"hi\"", "\\", "'x'"}},
        {"\"$Q\"", {"say \"hi\" \\ 'x'"}},
        {"${A}x", {"p", "qx"}},
        {"$P:t:r \"$P:h\"", {"c.tar", "/a/b"}},
        {"${P:e}", {"gz"}},
        {"${${N}}", {""}},
        {"a$ $", {"a$", "$"}},
        {"\\$A", {"$A"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.text), c.words) << c.text;
    // Without a variable callback references stay.
    EXPECT_EQ(parse("x $A \"$A\"", nullptr, nullptr, runCommand), (Words{"x", "$A", "$A"}));

    UT_EnvControl::updateVariable("QUILLON8_COMPATIBILITY", "1");
    // Parsed while the setting is on, where :h stays as plain text behind the value. The setting
    // is withdrawn before the check because later tests rely on modifiers.
    const Words compatible = parse("$P:h");
    unsetenv("QUILLON8_COMPATIBILITY");
    UT_EnvControl::updateVariable("QUILLON8_COMPATIBILITY", nullptr);
    EXPECT_EQ(compatible, (Words{"/a/b/c.tar.gz:h"}));
}

TEST(UT_CommandLine, CommandsRunOnlyWhereTheTextAsks)
{
    const struct
    {
        const char* text;
        Words words;
        // The texts the callback must receive; an empty list means it must not be called at all.
        Words commands;
    } cases[] = {
        {"a `ls -l` b", {"a", "[ls", "-l]", "b"}, {"ls -l"}},
        {"\"a `ls -l` b\"", {"a [ls -l] b"}, {"ls -l"}},
        {"'a `ls` b'", {"a `ls` b"}, {}},
        {"x `empty` y", {"x", "", "y"}, {"empty"}},
        {"\"x`empty`y\"", {"xy"}, {"empty"}},
        {"\\`ls\\`", {"`ls`"}, {}},
        {"$C", {"`touch", "never`"}, {}},
        {"\"$C\"", {"`touch never`"}, {}},
        // A reference in quotes ends with them, never reaching a value behind them.
        {"\"${A\" $C", {"p q", "`touch", "never`"}, {}},
        {"\"${A\" \"`x`\"", {"p q", "[x]"}, {"x"}},
        {"end`", {"end`"}, {}},
    };
    for (const auto& c : cases)
    {
        theCommands.clear();
        EXPECT_EQ(parse(c.text), c.words) << c.text;
        EXPECT_EQ(theCommands, c.commands) << c.text;
    }
    // Without a command callback the backquoted text is one piece of its word.
    EXPECT_EQ(parse("a `ls -l` \"`x y`\"", nullptr, lookUp, nullptr),
              (Words{"a", "`ls -l`", "`x y`"}));

    // The default callbacks: the environment and a real child.
    if (!oracle::have("csh"))
        GTEST_SKIP() << "csh is not installed";
    TestFolder folder;
    // This file comes into being only if a touch command really runs, so its presence tells
    // whether text was executed.
    const std::string marker = folder.path("ran");
    UTsetEnv("QUILLON_CMD_TEST", ("`touch " + marker + "`").c_str());
    const Words fromValue = parse("echo $QUILLON_CMD_TEST \"$QUILLON_CMD_TEST\"", nullptr,
                                  UTenvironmentCallback, UTcommandOutputCallback);
    // The absence check must come before the second parse, which creates the marker.
    struct stat info;
    EXPECT_NE(stat(marker.c_str(), &info), 0) << "a value never runs";
    // The words are echo, the two halves of the unquoted value split at its blank, and the quoted
    // value whole.
    EXPECT_EQ(fromValue.size(), 4u);
    // The newline that ends echo's output counts as a blank, so no extra word follows b.
    const Words fromText = parse(("x `echo a b; touch " + marker + "`").c_str(), nullptr,
                                 UTenvironmentCallback, UTcommandOutputCallback);
    EXPECT_EQ(fromText, (Words{"x", "a", "b"}));
    EXPECT_EQ(stat(marker.c_str(), &info), 0) << "the text's own command runs";
    UTsetEnv("QUILLON_CMD_TEST", nullptr);

    // The old content shows that output is replaced rather than appended to. The final newline is
    // kept.
    UT_MutableString output("old");
    UTcommandOutputCallback("printf 'l1\\nl2\\n'", &output);
    EXPECT_STREQ(output.buffer(), "l1\nl2\n");
}

TEST(UT_CommandLine, CommandOutputIsWholeWhileSignalsArrive)
{
    if (!oracle::have("seq"))
        GTEST_SKIP() << "seq is not installed";
    // The expected text comes to 588895 bytes, more than one read of a pipe delivers, so many
    // reads are open to interruption.
    std::string lines;
    for (int i = 1; i <= 100000; ++i)
        lines += std::to_string(i) + "\n";
    // Each signal ends a blocking read of this thread with EINTR.
    support::TimerSignals signals;
    UT_MutableString output;
    UTcommandOutputCallback("seq 1 100000", &output);
    EXPECT_EQ(output.length(), static_cast<int64_t>(lines.size()));
    // Compared as a truth value so that a failure does not print both long texts.
    EXPECT_TRUE(output.c_str() && output.c_str() == lines);

    UT_MutableString text("[`seq 1 100000`]");
    // The result counts expansions, here one. Unlike parsing, expansion does not split the output,
    // so its newlines stay and only the two brackets add to the length.
    EXPECT_EQ(text.expandWithCallbacks(UTenvironmentCallback, UTcommandOutputCallback, 0), 1);
    EXPECT_EQ(text.length(), static_cast<int64_t>(lines.size() + 2));
    EXPECT_TRUE(text.c_str() && text.c_str() == "[" + lines + "]");
    // Without a signal handled during the reads the checks above would prove nothing about
    // interruption.
    EXPECT_GT(signals.handled(), 0);
}

TEST(UT_CommandLine, Redirections)
{
    // One command line with the words left over and the record expected; an empty file name means
    // no such redirection. An operator counts only as an unquoted word of its own with a target
    // behind it, and a second one of the same direction stays among the words.
    struct Case
    {
        const char* text;
        Words words;
        const char* output;
        const char* outputAndError;
        const char* input;
        // 1 for the doubled output forms >> and >>&, otherwise 0.
        int append;
        // 1 for <<, 0 for < or no input.
        int inputMode;
    };
    const Case cases[] = {
        {"cmd < in > out", {"cmd"}, "out", "", "in", 0, 0},
        {"cmd >> log", {"cmd"}, "log", "", "", 1, 0},
        {"cmd >& all", {"cmd"}, "", "all", "", 0, 0},
        {"cmd >>& all << here", {"cmd"}, "", "all", "here", 1, 1},
        {"cmd > a > b", {"cmd", ">", "b"}, "a", "", "", 0, 0},
        {"cmd \">\" out", {"cmd", ">", "out"}, "", "", "", 0, 0},
        {"cmd >", {"cmd", ">"}, "", "", "", 0, 0},
        {"cmd >x", {"cmd", ">x"}, "", "", "", 0, 0},
        {"cmd > \"my log\" x", {"cmd", "x"}, "my log", "", "", 0, 0},
        {"cmd < a < b", {"cmd", "<", "b"}, "", "", "a", 0, 0},
    };
    for (const Case& c : cases)
    {
        UT_CommandRedirections r;
        // Leftovers planted to show that parsing resets the record: "cmd < a < b" must end with an
        // empty output file and append 0.
        r.outputFile.deepAssign("stale");
        r.appendOutput = 5;
        EXPECT_EQ(parse(c.text, &r), c.words) << c.text;
        EXPECT_STREQ(r.outputFile.c_str(), c.output) << c.text;
        EXPECT_STREQ(r.outputAndErrorFile.c_str(), c.outputAndError) << c.text;
        EXPECT_STREQ(r.inputFile.c_str(), c.input) << c.text;
        EXPECT_EQ(r.appendOutput, c.append) << c.text;
        EXPECT_EQ(r.inputMode, c.inputMode) << c.text;
    }
    // Without a record they are ordinary words.
    EXPECT_EQ(parse("cmd < in > out"), (Words{"cmd", "<", "in", ">", "out"}));
}

TEST(UT_CommandLine, ArrayFormAndExpansion)
{
    UT_MutableString line("a b c d");
    char* words[3] = {};
    // Three slots hold two words, as the last is kept for the closing null; c and d are dropped.
    EXPECT_EQ(line.parseCommandLine(words, 3, lookUp, runCommand, nullptr, nullptr), 2);
    EXPECT_STREQ(words[0], "a");
    EXPECT_STREQ(words[1], "b");
    EXPECT_EQ(words[2], nullptr);
    EXPECT_GE(words[0], line.buffer());
    // The text takes seven characters and a terminator, hence 8. The pointers are valid only as
    // long as line keeps this text.
    EXPECT_LT(words[0], line.buffer() + 8) << "the words live in the string's text";

    theCommands.clear();
    UT_MutableString text("[$A] `date` \\$A ${P:t} $");
    // Counts $A, `date` and ${P:t}. The escaped \$A keeps its backslash here, whereas parsing
    // removes it, and a lone $ stays.
    EXPECT_EQ(text.expandWithCallbacks(lookUp, runCommand, 0), 3);
    EXPECT_STREQ(text.buffer(), "[p q] [date] \\$A c.tar.gz $");
    UT_MutableString plain("nothing here");
    const char* before = plain.buffer();
    EXPECT_EQ(plain.expandWithCallbacks(lookUp, runCommand, 0), 0);
    // With nothing to expand the buffer is not even replaced.
    EXPECT_EQ(plain.buffer(), before);

    UT_TextBuffer command;
    // The text starts behind the opening backquote, and the 12 characters consumed include the
    // closing one. Only \` loses its backslash; \y keeps it.
    EXPECT_EQ(UTcollectCommandText("ls \\`x\\` \\y` rest", command), 12);
    EXPECT_STREQ(command.c_str(), "ls `x` \\y");
    // Without a closing backquote all six characters are taken, the trailing backslash included,
    // and they replace the earlier content.
    EXPECT_EQ(UTcollectCommandText("open \\", command), 6);
    EXPECT_STREQ(command.c_str(), "open \\");
    EXPECT_EQ(UTcollectCommandText("", command), 0);

    UT_TextBuffer name, modifiers;
    // Stops before :x, which is not taken as a modifier: three characters of name and two of :h.
    EXPECT_EQ(UTparseNameAndModifiers("P_1:h:x", name, modifiers), 5);
    EXPECT_STREQ(name.c_str(), "P_1");
    EXPECT_STREQ(modifiers.c_str(), ":h");
    UT_MutableString chain;
    // The text starts behind the $, so {A} counts 3. A result of 0 means no reference begins here,
    // and an unclosed brace takes the rest.
    EXPECT_EQ(UTparseVariableReference("{A} x", name, lookUp, runCommand, 0, chain), 3);
    EXPECT_STREQ(name.c_str(), "A");
    EXPECT_EQ(UTparseVariableReference("-x", name, lookUp, runCommand, 0, chain), 0);
    EXPECT_EQ(UTparseVariableReference("{open", name, lookUp, runCommand, 0, chain), 5);

    // Braces nested deeper than the bound are taken as they stand.
    std::string deep;
    for (int i = 0; i < 2000; ++i)
        deep += "${";
    deep += "N";
    for (int i = 0; i < 2000; ++i)
        deep += "}";
    UT_MutableString nested(deep.c_str());
    // No result is checked; the point is that 2000 levels return at all.
    nested.expandWithCallbacks(lookUp, runCommand, 0);
}

TEST(UT_CommandLine, AgreesWithShOnQuotingAndVariables)
{
    if (!oracle::have("sh"))
        GTEST_SKIP() << "sh is not installed";
    // Texts without backslashes, globs or empty unquoted values, where sh splits as we do.
    static const char* const pieces[] = {
        "a",   "bc",  " ",     "  ",     "\t",     "\"x y\"", "'p  q'", "\"\"",
        "''",  "$A ", "\"$A\"", "'$A'",  "${A}z",  "\"$A$B\"", "$B ",   "\"a'b\"",
        "'a\"b'", "-o", "\"$P\"x", "x${A}"};
    // A fixed seed gives the same texts on every run.
    std::mt19937 random(9);
    std::vector<std::string> texts;
    for (int i = 0; i < 120; ++i)
    {
        std::string text;
        // One to seven pieces are joined without separators, so quoted and bare parts meet within
        // a word. The 20 must match the number of pieces.
        for (int n = 1 + int(random() % 7); n > 0; --n)
            text += pieces[random() % 20];
        texts.push_back(text);
    }
    std::string script = "A='p q'; B='r'; P='/a/b/c.tar.gz'; ";
    // One sh process handles all texts, one output line each. printf repeats its format per
    // argument, so x${A} prints <xp><q>. No piece or value holds a newline, which keeps lines and
    // texts in step.
    for (const std::string& text : texts)
        script += "printf '<%s>' " + text + "; echo; ";
    const oracle::Result r = oracle::run({"sh", "-c", script});
    ASSERT_TRUE(r.exited()) << script;
    std::istringstream lines(r.output);
    for (const std::string& text : texts)
    {
        std::string line;
        std::getline(lines, line);
        std::string ours;
        for (const std::string& w : parse(text.c_str()))
            ours += "<" + w + ">";
        // printf with no argument prints its format once with an empty one.
        if (ours.empty())
            ours = "<>";
        EXPECT_EQ(ours, line) << text;
    }
}
