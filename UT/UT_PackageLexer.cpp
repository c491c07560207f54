/*
 * Turns a package condition into a flat list of tokens and reports failures through the log.
 * `scanTokens` marks where a token starts and calls `scanToken`, which consumes one character and
 * picks a handler; the handlers move myCurrent on and append to the result. A handler that fails
 * throws `Error`, whose constructor writes the log message, and `scanTokens` catches it. Nothing
 * sets the indexes back, so one lexer scans its text once.
 */
#include "UT_PackageLexer.h"

#include "UT_PackageLog.h"
#include "UT_TextBuffer.h"

#include <boost/unordered_map.hpp>

#include <functional>

namespace UT_Package::trex
{

// --- What the stages share --------------------------------------------------------------------

Base::Base(const char* text, Log* log) : myText(text), myLog(log) {}

Base::Base(const UT_StringHolder& text, Log* log) : myText(text), myLog(log) {}

Base::~Base() = default;

const char* Base::text() const
{
    return myText.c_str();
}

RuntimeError::RuntimeError(const Base& stage, const Token& token, int32_t code, const char* name,
                           const char* message)
    : std::runtime_error(name)
{
    myResult.status = code;
    Log* log = stage.log();
    if (!log)
        return;
    UT_TextBuffer full;
    if (token.kind == End)
        full.appendFormatted("{} in {}", message, stage.text());
    else
        full.appendFormatted("{} {} in {}", message, token.lexeme, stage.text());
    log->add(Log::theErrorKey, full.c_str());
    log->setHasErrors(true);
}

Lexer::Error::Error(const Base& stage, const char* message)
    : RuntimeError(stage, Token(), Result::Lexing, "Lexer", message)
{
}

// --- The lexer --------------------------------------------------------------------------------

namespace
{

/// A letter or '_': what starts a word.
bool ut_isWordChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool ut_isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// Characters that continue a reference after its "$".
bool ut_isReferenceChar(char c)
{
    return ut_isWordChar(c) || ut_isDigit(c) || c == '$' || c == '{' || c == '}' || c == '-';
}

using ut_KeywordTable = boost::unordered_map<UT_StringHolder, int32_t>;

/// The lexemes of the operator tokens by kind, shared by every token of that kind.
const UT_StringHolder& ut_operatorLexeme(int32_t kind)
{
    // Indexed by kind, so the order must follow TokenKind: LessEqual is 9 and finds "<=". Places 2
    // and 4 only fill gaps, and a kind above 9 must not be passed.
    static const UT_StringHolder theLexemes[] = {"(", ")", nullptr, "!=", nullptr, "==",
                                                 ">", ">=", "<", "<="};
    return theLexemes[kind];
}

const ut_KeywordTable& ut_keywords()
{
    static const ut_KeywordTable theTable = {
        {UT_StringHolder("or"), Or},
        {UT_StringHolder("and"), And},
        {UT_StringHolder("quillon_version"), VersionVar},
        {UT_StringHolder("quillon_os"), OsVar},
        {UT_StringHolder("quillon_python"), PythonVar},
    };
    return theTable;
}

} // namespace

// End can stand for "no keyword" because no entry of the table has that kind. The lexeme handed
// out points at a key inside the static table, which does not change once built, so the pointer
// stays valid.
int32_t Lexer::keywordKind(const UT_StringHandle& word, const UT_StringHolder** lexeme)
{
    const ut_KeywordTable& table = ut_keywords();
    // Looked up with the borrowed word itself: no copy of it is made.
    auto found = table.find(word, boost::hash<UT_StringHandle>(), std::equal_to<UT_StringHandle>());
    if (found == table.end())
        return End;
    if (lexeme)
        *lexeme = &found->first;
    return found->second;
}

void Lexer::error(const char* message) const
{
    throw Error(*this, message);
}

// Nothing is consumed on a mismatch, so in "<'a'" the '<' becomes Less and the quote is left for
// the next token.
bool Lexer::match(char expected) noexcept
{
    if (isAtEnd() || myText.c_str()[myCurrent] != expected)
        return false;
    ++myCurrent;
    return true;
}

void Lexer::addToken(int32_t kind, utils::Value literal)
{
    myResult.tokens.append(
        Token{kind, UT_StringHolder(myText.c_str() + myStart, myCurrent - myStart),
              std::move(literal)});
}

void Lexer::addToken(int32_t kind, const UT_StringHolder& lexeme)
{
    myResult.tokens.append(Token{kind, lexeme, utils::Value()});
}

void Lexer::scanTokens()
{
    try
    {
        while (!isAtEnd())
        {
            myStart = myCurrent;
            scanToken();
        }
        if (myResult.tokens.isEmpty())
        {
            myResult.status = Result::Lexing;
            return;
        }
        myResult.tokens.append(Token());
    }
    catch (const Error& e)
    {
        // The error's result replaces the whole record, so tokens gathered before the failure are
        // dropped.
        myResult = e.result();
    }
}

void Lexer::scanToken()
{
    const char c = myText.c_str()[myCurrent++];
    switch (c)
    {
    case '\t':
    case '\n':
    case '\r':
    case ' ':
        return;
    case '(':
        addToken(LeftParen, ut_operatorLexeme(LeftParen));
        return;
    case ')':
        addToken(RightParen, ut_operatorLexeme(RightParen));
        return;
    case '!':
        if (!match('='))
            break;
        addToken(NotEqual, ut_operatorLexeme(NotEqual));
        return;
    case '=':
        if (!match('='))
            break;
        addToken(Equal, ut_operatorLexeme(Equal));
        return;
    case '<':
    {
        const int32_t kind = match('=') ? LessEqual : Less;
        addToken(kind, ut_operatorLexeme(kind));
    }
        return;
    case '>':
    {
        const int32_t kind = match('=') ? GreaterEqual : Greater;
        addToken(kind, ut_operatorLexeme(kind));
    }
        return;
    case '$':
        environmentReference();
        return;
    case '\'':
        string();
        return;
    default:
        // Digits end up here too: outside a string or a reference no token starts with one, so 19
        // fails with "unexpected 1".
        if (!ut_isWordChar(c))
            break;
        identifier();
        return;
    }
    UT_TextBuffer message;
    message.appendFormatted("unexpected {}", c);
    error(message.c_str());
}

void Lexer::environmentReference()
{
    int64_t depth = 0;
    // The NUL that peek gives at the end is no reference character, so the loop stops there as
    // well. Since '-' belongs to a reference, $A-1 is one token, while $A==1 ends before the first
    // '='.
    for (char c = peek(); ut_isReferenceChar(c); c = peek())
    {
        if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
        ++myCurrent;
    }
    if (depth != 0)
        error("Unbalanced braces");
    const char* chars = myText.c_str() + myStart;
    addToken(Reference, utils::Value(std::string(chars, static_cast<size_t>(myCurrent - myStart))));
}

void Lexer::string()
{
    while (!isAtEnd() && peek() != '\'')
        ++myCurrent;
    if (isAtEnd())
        error("unterminated string");
    ++myCurrent; // the closing quote
    const char* chars = myText.c_str() + myStart + 1;
    // myStart is at the opening quote and myCurrent past the closing one: for 'abc' at index 0
    // they are 0 and 5, so the literal takes 5 - 0 - 2 = 3 characters from index 1. An empty pair
    // of quotes gives length 0.
    addToken(String,
             utils::Value(std::string(chars, static_cast<size_t>(myCurrent - myStart - 2))));
}

void Lexer::identifier()
{
    // The whole word is read before it is looked up, so "order" is an unknown identifier and not
    // "or" followed by more.
    while (ut_isWordChar(peek()) || ut_isDigit(peek()))
        ++myCurrent;
    const UT_StringHolder* lexeme = nullptr;
    const int32_t kind =
        keywordKind(UT_StringHandle(myText.c_str() + myStart, myCurrent - myStart), &lexeme);
    if (kind == End)
        error("unknown identifier");
    addToken(kind, *lexeme);
}

Result lexExpression(const char* text, Log* log)
{
    Lexer lexer(text, log);
    lexer.scanTokens();
    Result result = std::move(lexer.result());
    if (result.status != Result::Done)
        return result;
    // Only token kinds count, so an == inside quotes does not make the text an expression. A text
    // such as 'a' and 'b' falls through: it gets status Lexing but keeps its tokens.
    for (const Token& token : result.tokens)
        if (isComparison(token.kind))
            return result;
    result.status = Result::Lexing;
    return result;
}

} // namespace UT_Package::trex
