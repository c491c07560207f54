// The package expression interpreter and its entry point: evaluations of the product variables
// and references, short-circuit logic that returns operand values, the comparison table with
// versions, the messages of the comparisons that fail, the results of each stage, and texts far
// deeper than any stack (parentheses, chains, references).
#include "../support/ProcessState.h"

#include <UT/UT_PackageInterpreter.h>
#include <UT/UT_PackageLog.h>
#include <UT/UT_TextBuffer.h>
#include <tests/support/SmallStack.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace UT_Package::trex;
using UT_Package::Log;
using UT_Package::utils::QVersion;
using UT_Package::utils::Value;

namespace
{

/// A value as text, with its type: "bool 1", "string Windows", "version 19.0.622.0", "empty".
std::string describe(const Value& v)
{
    UT_TextBuffer text;
    Value::toText(v, text);
    const char* type = v.empty()                  ? "empty"
                       : v.holds<bool>()          ? "bool"
                       : v.holds<std::string>()   ? "string"
                       : v.holds<QVersion>()      ? "version"
                                                  : "other";
    return v.empty() ? type : std::string(type) + " " + text.c_str();
}

std::string logText(const Log& log)
{
    return log.text(false).c_str();
}

/// Sets QUILLON_OS to "Windows" and the references' variables, and puts them back afterwards.
class UT_PackageInterpreterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UT_EnvControl::updateVariable("QUILLON_OS", "Windows");
        UTunsetEnv("NOPE");
        UTsetEnv("QUOTED", "say \"hi\"");
        UTsetEnv("COMMAND", "`echo hacked`");
    }

    support::SavedVariables mySaved{"QUILLON_OS", "NOPE", "QUOTED", "COMMAND", "SELF", "TWICE"};
};

} // namespace

TEST_F(UT_PackageInterpreterTest, Evaluations)
{
    struct Case
    {
        const char* text;
        const char* value;
        const char* warning; // "" when none is logged
    } cases[] = {
        {"quillon_os == 'windows'", "bool 1", ""},
        {"quillon_os != 'WINDOWS'", "bool 0", ""},
        {"quillon_os", "string Windows", ""},
        {"quillon_version", "version 19.0.622.0", ""},
        {"quillon_python == 'python3'", "bool 1", ""},
        {"quillon_version >= '19.0'", "bool 1", ""},
        {"quillon_version < '19.0'", "bool 0", ""},
        {"quillon_version == '19.0'", "bool 1", ""},
        {"quillon_version == '19'", "bool 1", ""},
        {"quillon_version == '20'", "bool 0", ""},
        {"quillon_version > '19.0.622'", "bool 1", ""},
        {"quillon_version <= '19.0.622.0'", "bool 1", ""},
        {"quillon_version < '19.0.622.1'", "bool 1", ""},
        {"'19.5' >= quillon_version", "bool 1", ""},
        {"quillon_os == quillon_version", "bool 0", ""}, // "Windows" reads as the version 0
        // == ignores case; the equality half of >= and <= does not.
        {"'a' == 'A'", "bool 1", ""},
        {"'A' >= 'a'", "bool 0", ""},
        {"'a' >= 'A'", "bool 1", ""},
        {"'a' <= 'A'", "bool 0", ""},
        {"'b' <= 'b'", "bool 1", ""},
        {"'1' == '1.0'", "bool 0", ""},
        // "or" and "and" give an operand's value.
        {"quillon_os == 'Linux' or quillon_version >= '18.5'", "bool 1", ""},
        {"quillon_os == 'Linux' and quillon_version >= '18.5'", "bool 0", ""},
        {"quillon_os or quillon_version > '1'", "string Windows", ""},
        {"'' and 'x'", "string x", ""}, // the empty string is true
        {"(quillon_os == 'a') or 'fallback'", "string fallback", ""},
        // The side that does not decide is never evaluated: no warning, no error.
        {"quillon_os == 'Linux' and $NOPE == ''", "bool 0", ""},
        {"'x' or (quillon_os == 'a') > (quillon_os == 'b')", "string x", ""},
        // References.
        {"$NOPE == ''", "bool 1", "Undefined  variable $NOPE used in expression $NOPE == ''"},
        {"${NOPE}", "string ", "Undefined  variable ${NOPE} used in expression ${NOPE}"},
        {"quillon_version >= $NOPE", "bool 1",
         "Undefined  variable $NOPE used in expression quillon_version >= $NOPE"},
        {"${NOPE-fallback} == 'FALLBACK'", "bool 1", ""},
        {"$QUOTED", "string say hi", ""},
        {"$QUOTED-x", "string say hi-x", ""},
        {"$", "string $", ""},
        // A reference is text, never a command.
        {"$COMMAND == '`echo hacked`'", "bool 1", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Log log;
        const Result r = evaluate(c.text, &log, false);
        EXPECT_EQ(r.status, Result::Done);
        EXPECT_EQ(describe(r.value), c.value);
        EXPECT_FALSE(r.ast);
        EXPECT_TRUE(r.tokens.isEmpty());
        const std::string warning = c.warning;
        EXPECT_EQ(logText(log), warning.empty() ? "" : "WARNING: " + warning + "\n\n");
        EXPECT_FALSE(log.hasErrors());
    }
}

TEST_F(UT_PackageInterpreterTest, ComparisonsThatFail)
{
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"(quillon_os == 'a') > (quillon_os == 'b')",
         "> failed > in (quillon_os == 'a') > (quillon_os == 'b')"},
        {"quillon_os != (quillon_os == 'x')", "== failed != in quillon_os != (quillon_os == 'x')"},
        {"(quillon_os == 'x') == 'x'", "== failed == in (quillon_os == 'x') == 'x'"},
        {"'a' >= ('a' == 'a')", ">= failed >= in 'a' >= ('a' == 'a')"},
        {"('a' == 'b') < 'c'", "< failed < in ('a' == 'b') < 'c'"},
        {"('a' == 'b') <= ('a' == 'b')", "<= failed <= in ('a' == 'b') <= ('a' == 'b')"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Log log;
        const Result r = evaluate(c.text, &log, false);
        EXPECT_EQ(r.status, Result::Interpreting);
        EXPECT_TRUE(r.value.empty());
        EXPECT_EQ(logText(log), "ERROR: " + std::string(c.message) + "\n\n");
        EXPECT_TRUE(log.hasErrors());
    }
}

TEST_F(UT_PackageInterpreterTest, AnUnsetOperatingSystemIsEmpty)
{
    // The start-up gives the variable a default: only an emptied slot has no value.
    char*& slot = UT_EnvControl::instance()->stringValues[ENV_QUILLON_OS];
    std::free(slot);
    slot = nullptr;
    Log log;
    Result r = evaluate("quillon_os", &log, false);
    EXPECT_EQ(r.status, Result::Done);
    EXPECT_TRUE(r.value.empty());
    r = evaluate("quillon_os == 'Windows'", &log, false);
    EXPECT_EQ(r.status, Result::Interpreting);
    EXPECT_EQ(logText(log), "ERROR: == failed == in quillon_os == 'Windows'\n\n");
    UTunsetEnv("QUILLON_OS");
    UT_EnvControl::updateVariable("QUILLON_OS", nullptr);
    EXPECT_STREQ(UT_EnvControl::getString(ENV_QUILLON_OS), "Linux");
}

TEST_F(UT_PackageInterpreterTest, EachStageEndsEvaluationWithItsStatus)
{
    Log log;
    Result r = evaluate("", &log, false);
    EXPECT_EQ(r.status, Result::Lexing);
    r = evaluate(nullptr, &log, true);
    EXPECT_EQ(r.status, Result::Lexing);
    EXPECT_EQ(logText(log), "");

    r = evaluate("quillon_os = 'x'", &log, false);
    EXPECT_EQ(r.status, Result::Lexing);
    EXPECT_TRUE(r.tokens.isEmpty());
    r = evaluate("quillon_os ==", &log, false);
    EXPECT_EQ(r.status, Result::Parsing);
    EXPECT_EQ(logText(log), "ERROR: unexpected = in quillon_os = 'x'\n"
                            "ERROR: unexpected in quillon_os ==\n\n");

    // parseOnly stops before the interpreter: the tree and tokens, no value.
    r = evaluate("quillon_os == 'x'", &log, true);
    EXPECT_EQ(r.status, Result::Done);
    EXPECT_TRUE(r.ast);
    EXPECT_EQ(r.tokens.size(), 4);
    EXPECT_TRUE(r.value.empty());
}

TEST_F(UT_PackageInterpreterTest, VisitorEntryPointsAndTruth)
{
    Log log;
    const Result parsed = evaluate("quillon_os == 'a' or quillon_python", &log, true);
    Interpreter interpreter("quillon_os == 'a' or quillon_python", &log);
    EXPECT_EQ(describe(parsed.ast->accept(interpreter)), "string python3");
    interpreter.interpret(*parsed.ast);
    EXPECT_EQ(interpreter.result().status, Result::Done);
    EXPECT_EQ(describe(interpreter.result().value), "string python3");

    // A prefix gives its operand's truth; any other unary kind gives nothing.
    auto literal = std::make_shared<ast::Literal>(Value(std::string()));
    EXPECT_EQ(describe(interpreter.visitUnary(ast::Unary(Token{Prefix, {}, {}}, literal))), "bool 1");
    EXPECT_EQ(describe(interpreter.visitUnary(ast::Unary(Token{Or, {}, {}}, literal))), "empty");
    EXPECT_EQ(describe(interpreter.visitLiteral(ast::Literal(Value()))), "empty");

    EXPECT_FALSE(Interpreter::isTruthy(Value()));
    EXPECT_FALSE(Interpreter::isTruthy(Value(false)));
    EXPECT_TRUE(Interpreter::isTruthy(Value(true)));
    EXPECT_TRUE(Interpreter::isTruthy(Value("")));
    EXPECT_TRUE(Interpreter::isTruthy(Value(0.0)));
    EXPECT_TRUE(Interpreter::isTruthy(Value(QVersion())));
}

TEST_F(UT_PackageInterpreterTest, DeepTextsEvaluateWithoutRecursion)
{
    support::runOnSmallStack([&] {
        constexpr int theDepth = 100000;
        auto check = [](const std::string& text, const char* value) {
            Log log;
            const Result r = evaluate(text.c_str(), &log, false);
            EXPECT_EQ(r.status, Result::Done) << text.substr(0, 60);
            EXPECT_EQ(describe(r.value), value) << text.substr(0, 60);
        };

        check(std::string(theDepth, '(') + "quillon_os == 'windows'" + std::string(theDepth, ')'),
              "bool 1");

        std::string chain = "quillon_os == 'x'";
        for (int i = 0; i < theDepth; ++i)
            chain += " or quillon_os == 'x'";
        check(chain + " or 'last'", "string last"); // every comparison is evaluated

        std::string nested;
        for (int i = 0; i < theDepth; ++i)
            nested += "'a' and (";
        check(nested + "'z'" + std::string(theDepth, ')'), "string z");

        // A reference nested 100 000 deep in its own defaults, as one token: the expansion
        // follows braces and defaults only so deep, and the rest is taken as text.
        std::string reference;
        for (int i = 0; i < theDepth; ++i)
            reference += "${NOPE-";
        check(reference + "deep" + std::string(theDepth, '}') + " == 'deep'", "bool 0");
    });
}

TEST_F(UT_PackageInterpreterTest, ReferencesThatNameThemselvesEnd)
{
    support::runOnSmallStack([&] {
        // Each lookup of the default expands SELF again; TWICE doubles the work at every step.
        UTsetEnv("SELF", "${NOPE-${NOPE-$SELF}}");
        UTsetEnv("TWICE", "${NOPE-$TWICE}${NOPE-$TWICE}");
        for (const char* text : {"${NOPE-$SELF} != ''", "${NOPE-$TWICE} != ''"})
        {
            SCOPED_TRACE(text);
            Log log;
            const Result r = evaluate(text, &log, false);
            EXPECT_EQ(r.status, Result::Done);
            EXPECT_EQ(describe(r.value), "bool 1");
        }
    });
}
