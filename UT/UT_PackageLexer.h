/// The package expression language: its tokens, the result record, and the lexer.
///
/// Configuration packages guard settings with conditions such as
///
///     quillon_version >= '19.0' and quillon_os == 'Windows'
///
/// The language is evaluated in three stages, each a class of its own: the `Lexer` here turns
/// the text into tokens, the `Parser` (UT_PackageParser.h) builds a syntax tree and the
/// `Interpreter` (UT_PackageInterpreter.h, with the entry point `evaluate`) computes a value.
/// Every stage fills a `Result`; a stage that fails throws its own `RuntimeError`, which writes
/// its message into the package log as it is made, and catches it itself, so that the caller
/// only sees the status of the result:
///
///     UT_Package::Log log;
///     UT_Package::trex::Result r = UT_Package::trex::lexExpression("quillon_os == 'x'", &log);
///     r.status == UT_Package::trex::Result::Done;     // lexed, and holds a comparison
///
/// Tokens: "(" ")" "!=" "==" ">" ">=" "<" "<="; '...' (a string without escapes); "$" followed
/// by letters, digits, '_', '-', '$' and balanced braces (a reference); the keywords "or",
/// "and", "quillon_version", "quillon_os", "quillon_python" (case-sensitive). Blanks, tabs and
/// line breaks separate tokens; anything else is an error.
#pragma once

#include "UT_Array.h"
#include "UT_PackageValue.h"
#include "UT_StringHolder.h"

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace UT_Package
{
class Log;

namespace trex
{

namespace ast
{
class Expr;
}

/// Token kinds. The numbers are fixed; 4, 11 and 12 are not used. Prefix, False and True are
/// never made by the lexer: they belong to the parser's unary and primary rules.
enum TokenKind : int32_t
{
    LeftParen = 0,
    RightParen = 1,
    Prefix = 2,
    NotEqual = 3,
    Equal = 5,
    Greater = 6,
    GreaterEqual = 7,
    Less = 8,
    LessEqual = 9,
    Reference = 10,
    String = 13,
    False = 14,
    True = 15,
    And = 16,
    Or = 17,
    VersionVar = 18,
    OsVar = 19,
    PythonVar = 20,
    End = 21,
};

/// Whether a kind is one of the six comparison operators.
inline bool isComparison(int32_t kind) noexcept
{
    return kind == NotEqual || (kind >= Equal && kind <= LessEqual);
}

/// One token: its kind, the characters of the text that form it (quotes and "$" included;
/// null for End) and, for String and Reference tokens, a string literal (the characters
/// between the quotes; the whole reference). A copy shares the lexeme and clones the literal.
struct Token
{
    int32_t kind = End;
    UT_StringHolder lexeme;
    utils::Value literal;
};

/// The record every stage fills and every entry point returns.
struct Result
{
    /// The stage at which work stopped; Done when none did.
    enum Status : int32_t
    {
        Lexing = 0,
        Parsing = 1,
        Interpreting = 2,
        Done = 3,
    };

    int32_t status = Done;
    /// The interpreter's value; empty until then.
    utils::Value value;
    /// The syntax tree; null until the parser sets it. Copies of a result share it.
    std::shared_ptr<ast::Expr> ast;
    /// The lexer's tokens, ending with an End token; empty until the lexer fills them.
    UT_Array<Token> tokens;
};

/// What the three stages share: the expression text, the package log that receives their
/// messages (not owned) and their result.
class Base
{
public:
    /// Keeps a copy of the text (null when it is null or empty) and the log.
    Base(const char* text, Log* log);
    /// Shares the text.
    Base(const UT_StringHolder& text, Log* log);
    virtual ~Base();

    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    /// The expression text, "" when there is none.
    virtual const char* text() const;

    const UT_StringHolder& textHolder() const noexcept { return myText; }
    Log* log() const noexcept { return myLog; }
    const Result& result() const noexcept { return myResult; }
    Result& result() noexcept { return myResult; }

protected:
    Result myResult;
    UT_StringHolder myText;
    Log* myLog;
};

/// The error of every stage. what() is the stage's name ("Lexer", "Parser", "Interpreter");
/// the error carries a result whose status is the stage's code and whose other fields are
/// empty. Making one writes "message lexeme in text" ("message in text" at an End token) into
/// the stage's log with the key "ERROR" and sets the log's hasErrors flag.
class RuntimeError : public std::runtime_error
{
public:
    RuntimeError(const Base& stage, const Token& token, int32_t code, const char* name,
                 const char* message);

    const Result& result() const noexcept { return myResult; }

private:
    Result myResult;
};

/// The first stage: turns the text into tokens.
class Lexer : public Base
{
public:
    /// The error of the lexer: code 0 (Lexing), named "Lexer", at the End token.
    class Error : public RuntimeError
    {
    public:
        Error(const Base& stage, const char* message);
    };

    Lexer(const char* text, Log* log) : Base(text, log) {}
    Lexer(const UT_StringHolder& text, Log* log) : Base(text, log) {}

    /// Scans the whole text into the result's tokens and ends them with an End token; a text
    /// without tokens (empty, or blanks only) gives status Lexing and no tokens, and so does an
    /// error, whose message is in the log. Never throws.
    void scanTokens();

private:
    bool isAtEnd() const noexcept { return myCurrent >= myText.length(); }
    /// Consumes the next character when it is expected.
    bool match(char expected) noexcept;
    /// The next character, NUL at the end.
    char peek() const noexcept { return isAtEnd() ? '\0' : myText.c_str()[myCurrent]; }
    /// Appends a token of the text from myStart to myCurrent.
    void addToken(int32_t kind, utils::Value literal);
    /// Appends a token whose lexeme is always the same text, shared by all such tokens.
    void addToken(int32_t kind, const UT_StringHolder& lexeme);
    void scanToken();
    void environmentReference();
    void string();
    void identifier();
    /// The kind of a keyword, End for any other word; a keyword's shared lexeme goes to
    /// lexeme when one is asked for.
    static int32_t keywordKind(const UT_StringHandle& word,
                               const UT_StringHolder** lexeme = nullptr);
    [[noreturn]] void error(const char* message) const;

    /// Index of the next character to read.
    int64_t myCurrent = 0;
    /// Index of the first character of the token being scanned.
    int64_t myStart = 0;
};

/// Lexes a text and tells whether it is an expression: status Done only when it lexes without
/// error and holds at least one comparison operator; otherwise Lexing. An error is logged only
/// when the text does not lex; a text that lexes keeps its tokens either way. The text is not
/// parsed.
Result lexExpression(const char* text, Log* log);

} // namespace trex
} // namespace UT_Package
