// Fuzzes the package expression language and the package expansion.
//
// The input, cut at its first NUL, is a condition from a package file: it is lexed, classified,
// parsed and evaluated, and expanded in both modes as a package text. Each stage must end with a
// status of its own, log at most one error (exactly one when it stops on a text that has
// tokens), and keep its result consistent: tokens end with End, a lexeme holds its literal, a
// parsed text has a tree, an evaluated one a value. The environment holds variables whose
// defaults name themselves, so references that would expand for ever are tried too.
//
// The same bytes also become a token list of any kinds (the lexer never makes Prefix, True or
// False), which is parsed and interpreted.
#include <UT/UT_EnvControl.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_PackageExpand.h>
#include <UT/UT_PackageInterpreter.h>
#include <UT/UT_PackageLog.h>
#include <UT/UT_ProcessEnv.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace UT_Package::trex;
using UT_Package::Log;

namespace
{

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool hasTokenText(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") != std::string::npos;
}

void checkLexer(const std::string& text)
{
    Log log;
    Lexer lexer(text.c_str(), &log);
    lexer.scanTokens();
    const Result& r = lexer.result();
    if (r.status == Result::Done)
    {
        check(r.tokens.size() >= 2 && r.tokens.last().kind == End);
        for (int64_t i = 0; i + 1 < r.tokens.size(); ++i)
        {
            const Token& t = r.tokens[i];
            check(t.kind != End && t.lexeme.length() > 0);
            check(std::strstr(text.c_str(), t.lexeme.c_str()) != nullptr);
            if (t.kind == String)
                check(t.literal.asString().size() + 2 == static_cast<size_t>(t.lexeme.length()));
            else if (t.kind == Reference)
                check(t.literal.asString() == t.lexeme.c_str());
            else
                check(t.literal.empty());
        }
        check(log.errors().isEmpty());
    }
    else
    {
        check(r.status == Result::Lexing && r.tokens.isEmpty());
        check(log.errors().size() == (hasTokenText(text) ? 1 : 0));
        check(log.hasErrors() == hasTokenText(text));
    }

    const Result classified = lexExpression(text.c_str(), &log);
    check(classified.status == Result::Done || classified.status == Result::Lexing);
}

void checkEvaluation(const std::string& text)
{
    Log log;
    const Result parsed = evaluate(text.c_str(), &log, true);
    check(parsed.status == Result::Done || parsed.status == Result::Lexing ||
          parsed.status == Result::Parsing);
    check((parsed.status == Result::Done) == static_cast<bool>(parsed.ast));
    check(parsed.value.empty());
    check(log.errors().size() <= 1);

    Log evalLog;
    const Result r = evaluate(text.c_str(), &evalLog, false);
    check(r.status >= Result::Lexing && r.status <= Result::Done);
    check(!r.ast && r.tokens.isEmpty());
    check(evalLog.errors().size() <= 1);
    if (r.status == Result::Done)
        check(!r.value.empty() && evalLog.errors().isEmpty());
    if (r.status == Result::Interpreting)
        check(r.value.empty() && evalLog.errors().size() == 1 && parsed.status == Result::Done);
    if (parsed.status != Result::Done)
        check(r.status == parsed.status);
}

void checkTokenList(const std::string& text)
{
    static const int32_t theKinds[] = {LeftParen, RightParen, Prefix,  NotEqual,   Equal,
                                       Greater,   GreaterEqual, Less, LessEqual, Reference,
                                       String,    False,      True,    And,        Or,
                                       VersionVar, OsVar,     PythonVar, End};
    UT_Array<Token> tokens;
    for (unsigned char c : text)
    {
        const int32_t kind = theKinds[c % (sizeof(theKinds) / sizeof(theKinds[0]))];
        Token token{kind, UT_StringHolder("t"), {}};
        if (kind == String || kind == Reference)
            token.literal = UT_Package::utils::Value(c & 1 ? "$A" : "19.0");
        tokens.append(std::move(token));
    }
    Log log;
    Parser parser("tokens", &log);
    parser.parse(tokens);
    check((parser.result().status == Result::Done) == static_cast<bool>(parser.result().ast));
    if (!parser.result().ast)
        return;
    Interpreter interpreter("tokens", &log);
    interpreter.interpret(*parser.result().ast);
    check(interpreter.result().status == Result::Done ||
          interpreter.result().status == Result::Interpreting);
}

void checkExpansion(const std::string& text)
{
    for (bool searchPathMode : {false, true})
    {
        const UT_StringHolder expanded = UT_Package::expand(text.c_str(), searchPathMode);
        check(expanded.length() > 0 || !expanded.rep());
        UT_MutableString list(text.c_str(), true);
        UT_Package::expandAndNormalize(list, searchPathMode);
        check(std::strstr(list.c_str(), ";;") == nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    UT_EnvControl::updateVariable("QUILLON_OS", "Windows");
    UT_EnvControl::updateVariable("HOME", "/home/fuzz");
    UTsetEnv("A", "1");
    UTsetEnv("B", "x\"y");
    UTsetEnv("SELF", "${N-${N-$SELF}}");
    UTsetEnv("TWICE", "${N-$TWICE}${N-$TWICE}");
    UTunsetEnv("N");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    checkLexer(text);
    checkEvaluation(text);
    checkTokenList(std::string(reinterpret_cast<const char*>(data), size));
    checkExpansion(text);
    return 0;
}
