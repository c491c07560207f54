// The package expression lexer: texts with their tokens, statuses and logged messages, and the
// classification of texts as expressions.
#include <UT/UT_PackageLexer.h>
#include <UT/UT_PackageLog.h>

#include <gtest/gtest.h>

#include <string>

using namespace UT_Package::trex;
using UT_Package::Log;

namespace
{

/// The tokens as "kind:lexeme" words, with "=literal" for tokens that carry one.
std::string describe(const UT_Array<Token>& tokens)
{
    std::string out;
    for (const Token& t : tokens)
    {
        if (!out.empty())
            out += ' ';
        // Kinds are written as numbers, so the expected strings in the table pin the numeric
        // values of the token kinds. Renumbering a kind breaks the table even when the lexing
        // itself has not changed.
        out += std::to_string(t.kind);
        // The closing token has an empty lexeme and no literal, so it shows as a bare "21" at the
        // end of a successful list.
        if (t.lexeme.length() > 0)
            out += std::string(":") + t.lexeme.c_str();
        // The "=" is written for an empty string literal too, which is how '' becomes "13:''=" and
        // stays distinct from a token without a literal. A literal of another type takes the
        // branch below and can match no expected text.
        if (const std::string* s = t.literal.get<std::string>())
            out += "=" + *s;
        else if (!t.literal.empty())
            out += "=(not a string)";
    }
    return out;
}

// The string is copied before the temporary returned by text() is destroyed, so the result does
// not depend on the log's buffer.
std::string logText(const Log& log)
{
    return log.text(false).c_str();
}

} // namespace

TEST(UT_PackageLexer, TokensStatusesAndMessages)
{
    // Operators take the longest match from the left: "<=>" gives <= (9) and then > (6). Quotes
    // have no doubling escape, so 'it''s' is two adjacent string tokens, 'it' and 's', each with
    // its own literal. The lexeme keeps the quotes and the literal drops them, while a $ reference
    // keeps its whole spelling, braces included, in both.
    struct Case
    {
        const char* text;
        // Lexing is the status of a failed scan and also of a text without tokens. The two are
        // told apart by the message: an empty or blank text logs nothing.
        int32_t status;
        const char* tokens;
        const char* message; // the one logged error, or "" for none
    } cases[] = {
        {"", Result::Lexing, "", ""},
        {" \t\r\n ", Result::Lexing, "", ""},
        {"quillon_os", Result::Done, "19:quillon_os 21", ""},
        {"quillon_version >= '19.0'", Result::Done, "18:quillon_version 7:>= 13:'19.0'=19.0 21", ""},
        {"(quillon_python)!=", Result::Done, "0:( 20:quillon_python 1:) 3:!= 21", ""},
        {"== > >= < <= and or", Result::Done, "5:== 6:> 7:>= 8:< 9:<= 16:and 17:or 21", ""},
        {"<=>", Result::Done, "9:<= 6:> 21", ""},
        {"''", Result::Done, "13:''= 21", ""},
        {"'it''s'", Result::Done, "13:'it'=it 13:'s'=s 21", ""},
        {"'a b\tc'", Result::Done, "13:'a b\tc'=a b\tc 21", ""},
        {"$", Result::Done, "10:$=$ 21", ""},
        {"$A-B", Result::Done, "10:$A-B=$A-B 21", ""},
        {"${A}{B}", Result::Done, "10:${A}{B}=${A}{B} 21", ""},
        {"${NAME-default}==''", Result::Done, "10:${NAME-default}=${NAME-default} 5:== 13:''= 21", ""},
        {"$}{", Result::Done, "10:$}{=$}{ 21", ""},
        {"$$A$", Result::Done, "10:$$A$=$$A$ 21", ""},
        // Errors: each leaves no tokens and one message.
        {"$QROOT/x", Result::Lexing, "", "unexpected / in $QROOT/x"},
        {"${A", Result::Lexing, "", "Unbalanced braces in ${A"},
        {"$A}", Result::Lexing, "", "Unbalanced braces in $A}"},
        {"'abc", Result::Lexing, "", "unterminated string in 'abc"},
        {"quillon_os == 'x", Result::Lexing, "", "unterminated string in quillon_os == 'x"},
        {"1 == 1", Result::Lexing, "", "unexpected 1 in 1 == 1"},
        {"!x", Result::Lexing, "", "unexpected ! in !x"},
        {"quillon_os =", Result::Lexing, "", "unexpected = in quillon_os ="},
        {"a = 'b'", Result::Lexing, "", "unknown identifier in a = 'b'"},
        {"AND", Result::Lexing, "", "unknown identifier in AND"},
        {"Or", Result::Lexing, "", "unknown identifier in Or"},
        {"true", Result::Lexing, "", "unknown identifier in true"},
        {"false", Result::Lexing, "", "unknown identifier in false"},
        {"quillon_os2", Result::Lexing, "", "unknown identifier in quillon_os2"},
        {"_", Result::Lexing, "", "unknown identifier in _"},
        {"\"x\"", Result::Lexing, "", "unexpected \" in \"x\""},
        // A letter starts a word, so the drive letter fails first.
        {"C:/tools", Result::Lexing, "", "unknown identifier in C:/tools"},
        {"{", Result::Lexing, "", "unexpected { in {"},
        {"\x80", Result::Lexing, "", "unexpected \x80 in \x80"},
        {"quillon_os\v", Result::Lexing, "", "unexpected \v in quillon_os\v"},
    };
    for (const Case& c : cases)
    {
        // Names the text in a failure message, since the loop runs every case through the same
        // expectations.
        SCOPED_TRACE(c.text);
        Log log;
        Lexer lexer(c.text, &log);
        lexer.scanTokens();
        EXPECT_EQ(lexer.result().status, c.status);
        EXPECT_EQ(describe(lexer.result().tokens), c.tokens);
        // The value and the tree belong to later stages, so the lexer has to leave both unset
        // whether the scan succeeds or fails.
        EXPECT_TRUE(lexer.result().value.empty());
        EXPECT_FALSE(lexer.result().ast);
        const std::string message = c.message;
        // The first newline ends the message line and the second ends the block of messages. A log
        // without messages gives an empty text, with no trailing newlines.
        EXPECT_EQ(logText(log), message.empty() ? "" : "ERROR: " + message + "\n\n");
        // The flag and the error list are separate in the log: adding an ERROR message does not
        // set the flag. The lexer has to do both, hence the two checks.
        EXPECT_EQ(log.hasErrors(), !message.empty());
        EXPECT_EQ(log.errors().size(), message.empty() ? 0 : 1);
    }
}

TEST(UT_PackageLexer, NullTextHasNoTokens)
{
    Log log;
    Lexer lexer(nullptr, &log);
    // A null text is turned into an empty string, so text() can be printed or compared without a
    // null check.
    EXPECT_STREQ(lexer.text(), "");
    lexer.scanTokens();
    EXPECT_EQ(lexer.result().status, Result::Lexing);
    EXPECT_EQ(logText(log), "");
}

TEST(UT_PackageLexer, ErrorsCarryTheStageAndItsStatus)
{
    Log log;
    Lexer lexer("x", &log);
    // The error is only constructed here, not thrown. It takes its status from the lexer it is
    // given, and this lexer has not scanned anything yet.
    const Lexer::Error error(lexer, "bad");
    EXPECT_STREQ(error.what(), "Lexer");
    EXPECT_EQ(error.result().status, Result::Lexing);
    EXPECT_EQ(logText(log), "ERROR: bad in x\n\n"); // logged as the error was made

    // An exception may be copied on its way to a handler, so a copy has to keep both the stage
    // name and the result.
    const Lexer::Error copy = error;
    EXPECT_STREQ(copy.what(), "Lexer");
    EXPECT_EQ(copy.result().status, Result::Lexing);
}

// lexExpression runs the lexer and then looks for a comparison token. A text that lexes without
// one, such as "quillon_os and quillon_python", keeps its tokens but gets the status Lexing,
// because "and" does not count as a comparison.
TEST(UT_PackageLexer, LexExpressionAsksForAComparison)
{
    struct Case
    {
        const char* text;
        int32_t status;
        // The closing token is counted: quillon_version, >=, '19.0' and the end make 4.
        size_t tokenCount;
        // Separates plain text from broken text: "quillon_os" is quietly not an expression, while
        // "C:/tools" fails in the lexer and logs an error.
        bool logged;
    } cases[] = {
        {"quillon_version >= '19.0'", Result::Done, 4, false},
        {"$A != ''", Result::Done, 4, false},
        {"quillon_os", Result::Lexing, 2, false},
        {"quillon_os and quillon_python", Result::Lexing, 4, false},
        {"", Result::Lexing, 0, false},
        {"C:/tools", Result::Lexing, 0, true},
        // Lexing is all: an expression that would not parse still counts.
        {"== ==", Result::Done, 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Log log;
        const Result r = lexExpression(c.text, &log);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(static_cast<size_t>(r.tokens.size()), c.tokenCount);
        EXPECT_EQ(log.hasErrors(), c.logged);
    }
}
