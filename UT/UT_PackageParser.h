/// The package expression language's syntax tree and its parser.
///
/// The parser turns the lexer's tokens (UT_PackageLexer.h) into a tree of `ast` nodes, which
/// the interpreter walks through the `ast::Visitor` interface. The grammar, lowest precedence
/// first, every binary level left-associative:
///
///     expression := or
///     or         := and { "or" and }                          -> Logical
///     and        := equality { "and" equality }               -> Logical
///     equality   := comparison { ("!=" | "==") comparison }   -> Binary
///     comparison := unary { (">" | ">=" | "<" | "<=") unary } -> Binary
///     unary      := Prefix unary | primary                    -> Unary
///     primary    := False | True | String | quillon_version | quillon_os | quillon_python
///                 | Reference | "(" expression ")"
///
/// so a == b != c groups as (a == b) != c and x or y or z as (x or y) or z. Tokens after the
/// first complete expression are left unread: quillon_os == 'a' ) parses.
///
/// Trees come from text on disk, so nothing here recurses over them: the parser keeps its
/// pending operators on a heap stack, and a tree of any depth (100 000 nested parentheses, a
/// chain of 100 000 "or"s) is taken apart without recursion when its last owner lets it go.
#pragma once

#include "UT_PackageLexer.h"

#include <cstdint>
#include <memory>

namespace UT_Package::trex
{

namespace ast
{

class Visitor;

/// A node of the syntax tree; held by shared pointers, a tree owns its subtrees.
class Expr
{
public:
    /// The class of a node, so that walks over a tree can tell them apart without recursion.
    enum class Kind : uint8_t
    {
        Expr,
        Binary,
        Logical,
        Unary,
        Grouping,
        Literal,
        QuilVar,
        EnvVar,
    };

    Expr() noexcept : myKind(Kind::Expr) {}
    virtual ~Expr();

    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;

    /// Calls the visitor's operation of the node's own class and returns its value; a plain
    /// Expr answers an empty value.
    virtual utils::Value accept(Visitor& visitor) const;

    Kind kind() const noexcept { return myKind; }

protected:
    explicit Expr(Kind kind) noexcept : myKind(kind) {}

private:
    Kind myKind;
};

using ExprPtr = std::shared_ptr<Expr>;

/// A comparison: left op right.
class Binary final : public Expr
{
public:
    Binary(ExprPtr left, const Token& op, ExprPtr right);
    ~Binary() override;
    utils::Value accept(Visitor& visitor) const override;

    ExprPtr left;
    Token op;
    ExprPtr right;
};

/// "and" or "or": left op right.
class Logical final : public Expr
{
public:
    Logical(ExprPtr left, const Token& op, ExprPtr right);
    ~Logical() override;
    utils::Value accept(Visitor& visitor) const override;

    ExprPtr left;
    Token op;
    ExprPtr right;
};

/// A prefix operator and its operand.
class Unary final : public Expr
{
public:
    Unary(const Token& op, ExprPtr right);
    ~Unary() override;
    utils::Value accept(Visitor& visitor) const override;

    Token op;
    ExprPtr right;
};

/// A parenthesised expression.
class Grouping final : public Expr
{
public:
    explicit Grouping(ExprPtr expression);
    ~Grouping() override;
    utils::Value accept(Visitor& visitor) const override;

    ExprPtr expression;
};

/// A constant: a string, or a bool.
class Literal final : public Expr
{
public:
    explicit Literal(utils::Value value) : Expr(Kind::Literal), value(std::move(value)) {}
    utils::Value accept(Visitor& visitor) const override;

    utils::Value value;
};

/// One of the product variables; name is a VersionVar, OsVar or PythonVar token.
class QuilVar final : public Expr
{
public:
    explicit QuilVar(const Token& name) : Expr(Kind::QuilVar), name(name) {}
    utils::Value accept(Visitor& visitor) const override;

    Token name;
};

/// A reference to an environment variable; name is a Reference token.
class EnvVar final : public Expr
{
public:
    explicit EnvVar(const Token& name) : Expr(Kind::EnvVar), name(name) {}
    utils::Value accept(Visitor& visitor) const override;

    Token name;
};

/// The operations a walk over the tree provides, one per node class.
class Visitor
{
public:
    virtual ~Visitor();
    virtual utils::Value visitLogical(const Logical& node) = 0;
    virtual utils::Value visitLiteral(const Literal& node) = 0;
    virtual utils::Value visitEnvVar(const EnvVar& node) = 0;
    virtual utils::Value visitQuilVar(const QuilVar& node) = 0;
    virtual utils::Value visitGrouping(const Grouping& node) = 0;
    virtual utils::Value visitUnary(const Unary& node) = 0;
    virtual utils::Value visitBinary(const Binary& node) = 0;
};

} // namespace ast

/// The second stage: builds the syntax tree of a token list.
class Parser : public Base
{
public:
    /// The error of the parser: code 1 (Parsing), named "Parser".
    class Error : public RuntimeError
    {
    public:
        Error(const Base& stage, const Token& token, const char* message);
    };

    /// The text is only used in error messages.
    Parser(const char* text, Log* log) : Base(text, log) {}
    Parser(const UT_StringHolder& text, Log* log) : Base(text, log) {}

    /// Copies the tokens into the result (unless they are its own) and parses one expression
    /// into the result's tree. An error ("unexpected" where an operand should start, "expect
    /// ')'" after an unclosed parenthesised expression) leaves status Parsing, no tree and no
    /// tokens. A list that ends without an End token reads as if it had one. Never throws.
    void parse(const UT_Array<Token>& tokens);

private:
    /// The token at myCurrent; an End token past the list.
    const Token& current() const noexcept;
    ast::ExprPtr expression();
    [[noreturn]] void error(const Token& token, const char* message) const;

    /// Index of the current token in the result's tokens.
    int64_t myCurrent = 0;
};

} // namespace UT_Package::trex
