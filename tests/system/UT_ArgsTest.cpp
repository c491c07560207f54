// UT_Args: option parsing with grouped flags, glued and multi-word arguments, compaction, the
// stops ("--", "-", unknown letters, missing arguments), the rebuilt command line, and shell
// quoting that /bin/sh reads back unchanged.
#include <UT/UT_Args.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Each colon after a letter stands for one argument, so "w:::" takes three words, "t:" takes one,
// and r and s are plain flags.
constexpr const char* theServerSpec = "i:p:n:l:g:c:w:::rst:";

struct ut_Option
{
    char letter;
    // Index of the word that held the letter, counted in the words as given, before compaction. In
    // "prog -r -t 1.5 -s" that is 1 for r, 2 for t and 4 for s. Word 0 is the program name, so 0
    // is free to mean not given.
    int32_t found;
    std::vector<std::string> args;
};

struct ut_ParseCase
{
    const char* name;
    std::vector<const char*> words;
    const char* spec;
    // It is -1 when an option runs out of arguments; the vector then keeps its words, options
    // included.
    int32_t count;                     ///< argc() after the parse
    std::vector<std::string> remaining; ///< the vector after the parse
    std::vector<ut_Option> options;    ///< every letter that must read as given
    std::string notGiven;              ///< letters that must read as not given
};

// Walks to the terminating null instead of counting to argc(), so the words can still be read
// after a failed parse has set argc() to -1. A null word in the middle would end the walk early.
std::vector<std::string> wordsOf(const UT_Args& args)
{
    std::vector<std::string> words;
    for (const char* const* w = args.argv(); *w; ++w)
        words.push_back(*w);
    return words;
}

void expectParse(const ut_ParseCase& c)
{
    SCOPED_TRACE(c.name);
    // The case's vector has no null at its end, so its size is what tells the parser where the
    // words stop.
    UT_Args args(static_cast<int32_t>(c.words.size()), c.words.data(), c.spec);
    EXPECT_EQ(args.argc(), c.count);
    EXPECT_EQ(wordsOf(args), c.remaining);
    for (const ut_Option& o : c.options)
    {
        EXPECT_EQ(args.found(o.letter), o.found) << o.letter;
        // Looks at every argument slot, not just the expected ones, so a stray argument left
        // behind an option's last one fails the case.
        for (int k = 0; k < UT_Args::theMaxOptionArguments; ++k)
        {
            const char* arg = args.optionArgument(o.letter, k);
            if (k < static_cast<int>(o.args.size()))
                EXPECT_STREQ(arg, o.args[k].c_str()) << o.letter << " argument " << k;
            else
                EXPECT_EQ(arg, nullptr) << o.letter << " argument " << k;
        }
    }
    // A letter belongs here only if it collected nothing. With "-w 1 2" the missing third word
    // leaves w at 0 but its two arguments readable, so that case lists w among the options
    // instead.
    for (char letter : c.notGiven)
    {
        EXPECT_EQ(args.found(letter), 0) << letter;
        EXPECT_EQ(args.optionArgument(letter, 0), nullptr) << letter;
    }
}
} // namespace

TEST(UT_Args, ParseTable)
{
    // A letter that takes arguments uses up the rest of its word: "-rp80" is the flag r, then p
    // with "80". When parsing stops at an unknown letter, the words before it are removed but its
    // own word stays whole: "-s -x y" leaves "-x y", while "-rx y" leaves both words although r is
    // recorded.
    const ut_ParseCase cases[] = {
        {"glued argument", {"prog", "-p8080"}, theServerSpec, 1, {"prog"}, {{'p', 1, {"8080"}}}, ""},
        {"separate argument", {"prog", "-p", "8080"}, theServerSpec, 1, {"prog"}, {{'p', 1, {"8080"}}}, ""},
        {"three words", {"prog", "-w", "5001", "64", "report"}, theServerSpec, 1, {"prog"},
         {{'w', 1, {"5001", "64", "report"}}}, ""},
        {"three words, first glued", {"prog", "-w5001", "64", "report"}, theServerSpec, 1, {"prog"},
         {{'w', 1, {"5001", "64", "report"}}}, ""},
        {"grouped flags", {"prog", "-rs"}, theServerSpec, 1, {"prog"}, {{'r', 1, {}}, {'s', 1, {}}}, ""},
        {"flag then argument in one word", {"prog", "-rp80", "x"}, theServerSpec, 2, {"prog", "x"},
         {{'r', 1, {}}, {'p', 1, {"80"}}}, ""},
        {"left-over word", {"prog", "-i", "1.2.3.4", "extra"}, theServerSpec, 2, {"prog", "extra"},
         {{'i', 1, {"1.2.3.4"}}}, ""},
        {"options in later words", {"prog", "-r", "-t", "1.5", "-s"}, theServerSpec, 1, {"prog"},
         {{'r', 1, {}}, {'t', 2, {"1.5"}}, {'s', 4, {}}}, ""},
        {"double dash is consumed", {"prog", "--", "-i", "x"}, theServerSpec, 3, {"prog", "-i", "x"}, {}, "i"},
        {"single dash stays", {"prog", "-r", "-", "x"}, theServerSpec, 3, {"prog", "-", "x"}, {{'r', 1, {}}}, ""},
        {"first word not an option", {"prog", "x", "-r"}, theServerSpec, 3, {"prog", "x", "-r"}, {}, "r"},
        {"unknown letter", {"prog", "-x"}, theServerSpec, 2, {"prog", "-x"}, {}, "x"},
        {"unknown letter keeps earlier letters", {"prog", "-rx", "y"}, theServerSpec, 3, {"prog", "-rx", "y"},
         {{'r', 1, {}}}, "x"},
        {"unknown letter in a later word", {"prog", "-s", "-x", "y"}, theServerSpec, 3, {"prog", "-x", "y"},
         {{'s', 1, {}}}, ""},
        {"colon is no option", {"prog", "-:"}, theServerSpec, 2, {"prog", "-:"}, {}, ":"},
        {"eight-bit letter", {"prog", "-\xc3\xa9"}, "\xc3\xa9:", 2, {"prog", "-\xc3\xa9"}, {}, ""},
        {"missing argument", {"prog", "-p"}, theServerSpec, -1, {"prog", "-p"}, {}, "p"},
        {"missing argument keeps earlier options", {"prog", "-r", "-w", "1", "2"}, theServerSpec, -1,
         {"prog", "-r", "-w", "1", "2"}, {{'r', 1, {}}, {'w', 0, {"1", "2"}}}, ""},
        {"missing argument after a glued one", {"prog", "-w5001", "64"}, theServerSpec, -1,
         {"prog", "-w5001", "64"}, {{'w', 0, {"5001", "64"}}}, ""},
        {"argument may look like an option", {"prog", "-p", "-r"}, theServerSpec, 1, {"prog"},
         {{'p', 1, {"-r"}}}, "r"},
        {"empty word as argument", {"prog", "-c", ""}, theServerSpec, 1, {"prog"}, {{'c', 1, {""}}}, ""},
        {"repeated option keeps the last", {"prog", "-p", "1", "-p", "2"}, theServerSpec, 1, {"prog"},
         {{'p', 3, {"2"}}}, ""},
        {"more than four colons count as four", {"prog", "-a", "1", "2", "3", "4", "5"}, "a::::::", 2,
         {"prog", "5"}, {{'a', 1, {"1", "2", "3", "4"}}}, ""},
        {"no specification", {"prog", "-r"}, nullptr, 2, {"prog", "-r"}, {}, "r"},
        {"program name only", {"prog"}, theServerSpec, 1, {"prog"}, {}, ""},
    };
    for (const ut_ParseCase& c : cases)
        expectParse(c);
}

TEST(UT_Args, OptionsBeyondWord255StayGiven)
{
    // The loop fills indexes 1 to 299 with "-r", which puts "-p" at 300 and "42" at 301. An index
    // kept in eight bits would turn 299 into 43, and 256 into 0, which reads as not given.
    std::vector<const char*> words = {"prog"};
    while (words.size() < 300)
        words.push_back("-r");
    words.push_back("-p");
    words.push_back("42");
    words.push_back("rest");
    UT_Args args(static_cast<int32_t>(words.size()), words.data(), theServerSpec);
    EXPECT_EQ(args.found('r'), 299);
    EXPECT_EQ(args.found('p'), 300);
    EXPECT_STREQ(args.optionArgument('p', 0), "42");
    EXPECT_EQ(wordsOf(args), (std::vector<std::string>{"prog", "rest"}));
}

TEST(UT_Args, WordsAreSetAndReplaced)
{
    UT_Args args;
    EXPECT_EQ(args.argc(), 0);
    EXPECT_EQ(args.argumentAt(0), nullptr);

    const char* first[] = {"prog", "a", "b", "c"};
    args.setArguments(4, first);
    const char* second[] = {"tool", "-r"};
    args.setArguments(2, second); // the words of the longer set are dropped
    EXPECT_EQ(wordsOf(args), (std::vector<std::string>{"tool", "-r"}));
    // Parsing takes "-r" out of the stored words, so just "tool" is left for the next parse and
    // for the appends below.
    args.parseOptions(theServerSpec);
    EXPECT_EQ(args.argc(), 1);
    EXPECT_EQ(args.found('r'), 1);
    args.parseOptions("p:"); // a new parse clears the tables first
    EXPECT_EQ(args.found('r'), 0);

    // Appended words must follow the compacted ones, directly after "tool", not the slot where
    // "-r" used to be.
    args.appendArgument("x");
    args.appendArgument("y");
    EXPECT_EQ(args.argc(), 3);
    EXPECT_EQ(wordsOf(args), (std::vector<std::string>{"tool", "x", "y"}));
    args.setArgument(1, nullptr); // a null word cuts the arguments
    EXPECT_EQ(args.argc(), 1);
    // Slots 1 and 2 become null and argc() counts them. wordsOf would stop at slot 1, hence the
    // checks by index.
    args.setArgument(3, "z"); // a gap is filled with nulls
    EXPECT_EQ(args.argc(), 4);
    EXPECT_EQ(args.argumentAt(2), nullptr);
    EXPECT_STREQ(args.argumentAt(3), "z");

    // The default-constructed holder must arrive as an empty word, not as a null, which would end
    // the vector after "srv".
    const UT_StringHolder holders[] = {UT_StringHolder("srv"), UT_StringHolder(), UT_StringHolder("-s")};
    args.setArguments(3, holders);
    EXPECT_EQ(wordsOf(args), (std::vector<std::string>{"srv", "", "-s"}));
    const UT_StringHandle handles[] = {UT_StringHandle("h"), UT_StringHandle("-i"), UT_StringHandle("ip")};
    args.setArguments(3, handles);
    args.parseOptions(theServerSpec);
    EXPECT_STREQ(args.optionArgument('i', 0), "ip");
}

TEST(UT_Args, PrintOptionsInLetterOrder)
{
    // The options are given as s, p, c and expected back as c, p, s. A flag has no argument to
    // show and prints as (null), and "conn file" is printed without quotes.
    const char* words[] = {"prog", "-s", "-p", "80", "-c", "conn file"};
    UT_Args args(6, words, theServerSpec);
    testing::internal::CaptureStdout();
    args.printOptions();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "c=conn file\np=80\ns=(null)\n");
}

TEST(UT_Args, BuildCommandLine)
{
    const char* words[] = {"prog", "-w", "5001", "64", "a b", "-r", "--", "it's", "plain", "", "x=1"};
    UT_Args args(11, words, theServerSpec);
    // w takes "5001", "64" and "a b", r takes nothing and "--" is dropped, which leaves prog,
    // it's, plain, the empty word and x=1.
    ASSERT_EQ(args.argc(), 5);

    UT_TextBuffer buffer;
    buffer.append("old text", 8);
    // Building from word 0 replaces what the buffer held, so "old text" must be gone. The options
    // come right after the program name in letter order, which puts -r ahead of -w although it was
    // given later.
    EXPECT_TRUE(args.buildCommandLine(buffer, 0, true));
    EXPECT_STREQ(buffer.c_str(), "prog -r -w 5001 64 'a b' 'it'\\''s' plain '' 'x=1'");

    // Without the options, just the words left after the parse are written.
    EXPECT_TRUE(args.buildCommandLine(buffer, 0, false));
    EXPECT_STREQ(buffer.c_str(), "prog 'it'\\''s' plain '' 'x=1'");

    buffer.clear();
    // The start index counts the words left after the parse: 0 is prog, 1 is it's and 2 is plain.
    EXPECT_TRUE(args.buildCommandLine(buffer, 2, false)); // appends, first word without a blank
    EXPECT_STREQ(buffer.c_str(), "plain '' 'x=1'");

    UT_MutableString line;
    EXPECT_TRUE(args.buildCommandLine(line, 0));
    EXPECT_STREQ(line.c_str(), "prog -r -w 5001 64 'a b' 'it'\\''s' plain '' 'x=1'");
    EXPECT_FALSE(line.isBorrowed());
}

TEST(UT_Args, QuotingTable)
{
    // A single quote cannot appear inside single quotes, so it is written by closing the quotes,
    // adding an escaped quote and opening them again: it's becomes 'it', \' and 's'. An empty word
    // needs a pair of quotes, or the shell would drop it.
    const struct
    {
        const char* word;
        const char* quoted;
    } cases[] = {
        {"plain", "plain"},
        {"a/b.c:d,e@f%g+h-i_j", "a/b.c:d,e@f%g+h-i_j"},
        {"a b", "'a b'"},
        {"it's", "'it'\\''s'"},
        {"", "''"},
        {"'", "''\\'''"},
        {"a=b", "'a=b'"},
        {"a;b", "'a;b'"},
        {"*", "'*'"},
        {"~", "'~'"},
    };
    for (const auto& c : cases)
    {
        UT_TextBuffer buffer;
        UTappendShellQuoted(buffer, c.word, false);
        EXPECT_STREQ(buffer.c_str(), c.quoted) << c.word;
    }

    UT_TextBuffer buffer;
    // The blank is written even though the buffer is still empty; the flag alone decides it.
    UTappendShellQuoted(buffer, "x", true);
    EXPECT_STREQ(buffer.c_str(), " x");
    // The lock covers the append, and releaseLock(false) must leave the earlier text as it was, so
    // " x" is expected again.
    buffer.lockForWrite(0, 10);
    UTappendShellQuoted(buffer, "y", true); // nothing while locked
    buffer.releaseLock(false);
    EXPECT_STREQ(buffer.c_str(), " x");
}

TEST(UT_Args, QuotedWordsRoundTripThroughTheShell)
{
    TestFolder folder;
    // Several words below hold a touch of this path. If quoting let the shell act on one of them,
    // the file would appear in the test's folder.
    const std::string marker = folder.path("ran");
    const std::string words[] = {
        "it's",
        "x' ; touch " + marker + " ; #",
        "a;touch " + marker,
        "$(touch " + marker + ")",
        "`touch " + marker + "`",
        "${HOME}$HOME",
        "line one\nline two\n",
        "  spaces  and\ttabs ",
        "",
        "'",
        "''\\''",
        "\\",
        "\"double\" \\\"quotes\\\"",
        "* ? [a] ~ ! # & | < > ( ) { }",
        "-n",
        "%s %d",
        "caf\xc3\xa9",
    };
    for (const std::string& word : words)
    {
        UT_TextBuffer command;
        // The word is passed as an argument to a fixed format, so "%s %d" is printed as it stands
        // and "-n" is not taken for an option. The 13 is the length of the text with its backslash
        // and n, which printf itself turns into a newline.
        command.append("printf '%s\\n'", 13);
        UTappendShellQuoted(command, word.c_str(), true);

        FILE* shell = popen(command.c_str(), "r");
        ASSERT_NE(shell, nullptr);
        std::string output;
        char chunk[256];
        // Reads to the end of the output before pclose, so the shell can finish writing. Reading
        // the pipe directly also keeps trailing newlines, which a shell's command substitution
        // would strip from "line two\n".
        for (size_t n; (n = fread(chunk, 1, sizeof(chunk), shell)) > 0;)
            output.append(chunk, n);
        EXPECT_EQ(pclose(shell), 0) << command.c_str();
        EXPECT_EQ(output, word + "\n") << command.c_str();
    }
    // One check after the loop covers every word, since they share the marker path; access gives a
    // nonzero result while the file does not exist.
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a quoted word ran a command";
}
