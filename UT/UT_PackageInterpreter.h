/// The package expression language's interpreter and its entry point.
///
/// `evaluate` runs the three stages on one text and returns the result of the last one that
/// ran; the setting entries of a package read its value as a bool, and a status other than Done
/// counts as false:
///
///     UT_Package::Log log;
///     auto r = UT_Package::trex::evaluate("quillon_os == 'linux' or $FORCE == '1'", &log, false);
///     bool apply = r.status == UT_Package::trex::Result::Done &&
///                  UT_Package::trex::Interpreter::isTruthy(r.value);
///
/// Values: a string literal is a string; quillon_version is the product version 19.0.622.0,
/// quillon_os the text of QUILLON_OS (empty when unset), quillon_python "python3"; a reference
/// is the variable's text after the package expansion (UT_PackageExpand.h, never a command) with
/// its double quotes removed, and "" with a warning in the log when it expands to nothing.
/// "or" and "and" evaluate their right side only when it decides and give an operand's value,
/// not a bool; the comparisons give bools ("==" and "!=" ignore case; see utils::Value) and a
/// pair of values they cannot compare is an error at the operator.
///
/// The walk over the tree keeps its place on a heap stack, so trees of any depth evaluate
/// without recursion.
#pragma once

#include "UT_PackageParser.h"

namespace UT_Package::trex
{

/// The third stage: computes the value of a syntax tree.
class Interpreter : public ast::Visitor, public Base
{
public:
    /// The error of the interpreter: code 2 (Interpreting), named "Interpreter".
    class Error : public RuntimeError
    {
    public:
        Error(const Base& stage, const Token& token, const char* message);
    };

    Interpreter(const char* text, Log* log) : Base(text, log) {}
    Interpreter(const UT_StringHolder& text, Log* log) : Base(text, log) {}

    /// Evaluates the tree into the result's value: status Done, or on an error status
    /// Interpreting and an empty value. Never throws.
    void interpret(const ast::Expr& root);

    /// An empty value is false, a bool is itself, any other value (the empty string included)
    /// is true.
    static bool isTruthy(const utils::Value& value) noexcept;

    /// The value of a node of each class; may throw Error. The composite nodes are evaluated
    /// with the same heap-stack walk as interpret.
    utils::Value visitLogical(const ast::Logical& node) override;
    utils::Value visitLiteral(const ast::Literal& node) override;
    utils::Value visitEnvVar(const ast::EnvVar& node) override;
    utils::Value visitQuilVar(const ast::QuilVar& node) override;
    utils::Value visitGrouping(const ast::Grouping& node) override;
    utils::Value visitUnary(const ast::Unary& node) override;
    utils::Value visitBinary(const ast::Binary& node) override;

private:
    /// The value of a tree, walked with a heap stack.
    utils::Value evaluateTree(const ast::Expr& root);
    /// The value of a comparison of two evaluated operands.
    utils::Value compare(const Token& op, const utils::Value& left, const utils::Value& right);
    [[noreturn]] void error(const Token& token, const char* message) const;
};

/// Lexes, parses and (unless parseOnly) interprets a text. The result is the lexer's when it
/// stopped (status Lexing, no tokens: an error, or a text without tokens), the parser's when
/// parseOnly is set or it stopped (Done with tree and tokens, or Parsing), and otherwise the
/// interpreter's (Done with the value, or Interpreting; without tree and tokens). Messages go
/// to the log. Never throws.
Result evaluate(const char* text, Log* log, bool parseOnly);

} // namespace UT_Package::trex
