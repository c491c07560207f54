#include "UT_PackageParser.h"

#include "UT_InlineArray.h"

namespace UT_Package::trex
{

// --- Syntax tree ------------------------------------------------------------------------------

namespace ast
{

namespace
{

/// Whether letting p go destroys a node that still holds subtrees.
bool ut_ownsSubtrees(const ExprPtr& p) noexcept
{
    if (!p || p.use_count() != 1)
        return false;
    switch (p->kind())
    {
    case Expr::Kind::Binary:
    case Expr::Kind::Logical:
    case Expr::Kind::Unary:
    case Expr::Kind::Grouping:
        return true;
    default:
        return false;
    }
}

/// Moves the subtrees of a node out into pending.
void ut_takeSubtrees(Expr& node, UT_Array<ExprPtr>& pending)
{
    switch (node.kind())
    {
    case Expr::Kind::Binary:
        pending.append(std::move(static_cast<Binary&>(node).left));
        pending.append(std::move(static_cast<Binary&>(node).right));
        break;
    case Expr::Kind::Logical:
        pending.append(std::move(static_cast<Logical&>(node).left));
        pending.append(std::move(static_cast<Logical&>(node).right));
        break;
    case Expr::Kind::Unary:
        pending.append(std::move(static_cast<Unary&>(node).right));
        break;
    case Expr::Kind::Grouping:
        pending.append(std::move(static_cast<Grouping&>(node).expression));
        break;
    default:
        break;
    }
}

/// Lets a node's subtrees go. Destroying a subtree would destroy its own subtrees in turn, as
/// deep as the tree goes; instead every node that is about to go first hands its subtrees to
/// a list, so that each node dies with none left.
void ut_releaseSubtrees(ExprPtr& a, ExprPtr& b)
{
    if (!ut_ownsSubtrees(a) && !ut_ownsSubtrees(b))
        return;
    UT_Array<ExprPtr> pending;
    pending.append(std::move(a));
    pending.append(std::move(b));
    while (!pending.isEmpty())
    {
        ExprPtr node = std::move(pending.last());
        pending.popBack();
        if (ut_ownsSubtrees(node))
            ut_takeSubtrees(*node, pending);
    }
}

void ut_releaseSubtree(ExprPtr& a)
{
    ExprPtr none;
    ut_releaseSubtrees(a, none);
}

} // namespace

Expr::~Expr() = default;

utils::Value Expr::accept(Visitor&) const
{
    return utils::Value();
}

Binary::Binary(ExprPtr left, const Token& op, ExprPtr right)
    : Expr(Kind::Binary), left(std::move(left)), op(op), right(std::move(right))
{
}

Binary::~Binary()
{
    ut_releaseSubtrees(left, right);
}

utils::Value Binary::accept(Visitor& visitor) const
{
    return visitor.visitBinary(*this);
}

Logical::Logical(ExprPtr left, const Token& op, ExprPtr right)
    : Expr(Kind::Logical), left(std::move(left)), op(op), right(std::move(right))
{
}

Logical::~Logical()
{
    ut_releaseSubtrees(left, right);
}

utils::Value Logical::accept(Visitor& visitor) const
{
    return visitor.visitLogical(*this);
}

Unary::Unary(const Token& op, ExprPtr right) : Expr(Kind::Unary), op(op), right(std::move(right))
{
}

Unary::~Unary()
{
    ut_releaseSubtree(right);
}

utils::Value Unary::accept(Visitor& visitor) const
{
    return visitor.visitUnary(*this);
}

Grouping::Grouping(ExprPtr expression) : Expr(Kind::Grouping), expression(std::move(expression))
{
}

Grouping::~Grouping()
{
    ut_releaseSubtree(expression);
}

utils::Value Grouping::accept(Visitor& visitor) const
{
    return visitor.visitGrouping(*this);
}

utils::Value Literal::accept(Visitor& visitor) const
{
    return visitor.visitLiteral(*this);
}

utils::Value QuilVar::accept(Visitor& visitor) const
{
    return visitor.visitQuilVar(*this);
}

utils::Value EnvVar::accept(Visitor& visitor) const
{
    return visitor.visitEnvVar(*this);
}

Visitor::~Visitor() = default;

} // namespace ast

// --- Parser -----------------------------------------------------------------------------------

namespace
{

/// An entry of the parser's stack: an operator whose right operand is still being read, or an
/// open parenthesis.
struct ut_PendingOperator
{
    /// Index of the operator's token.
    int64_t token;
    /// theOpenParen, thePrefix, or the binding strength of a binary operator (1 to 4).
    int precedence;
};

constexpr int theOpenParen = 0;
constexpr int thePrefix = 5;

/// The binding strength of a binary operator, lowest first; 0 for any other token.
int ut_precedence(int32_t kind) noexcept
{
    switch (kind)
    {
    case Or:
        return 1;
    case And:
        return 2;
    case NotEqual:
    case Equal:
        return 3;
    case Greater:
    case GreaterEqual:
    case Less:
    case LessEqual:
        return 4;
    default:
        return 0;
    }
}

/// The node of a token that is a whole operand by itself; null for any other token.
ast::ExprPtr ut_primary(const Token& token)
{
    switch (token.kind)
    {
    case False:
        return std::make_shared<ast::Literal>(utils::Value(false));
    case True:
        return std::make_shared<ast::Literal>(utils::Value(true));
    case String:
        return std::make_shared<ast::Literal>(token.literal);
    case VersionVar:
    case OsVar:
    case PythonVar:
        return std::make_shared<ast::QuilVar>(token);
    case Reference:
        return std::make_shared<ast::EnvVar>(token);
    default:
        return nullptr;
    }
}

const Token& ut_endToken()
{
    static const Token theEnd;
    return theEnd;
}

} // namespace

Parser::Error::Error(const Base& stage, const Token& token, const char* message)
    : RuntimeError(stage, token, Result::Parsing, "Parser", message)
{
}

void Parser::error(const Token& token, const char* message) const
{
    throw Error(*this, token, message);
}

const Token& Parser::current() const noexcept
{
    const UT_Array<Token>& tokens = myResult.tokens;
    return myCurrent < tokens.size() ? tokens[myCurrent] : ut_endToken();
}

void Parser::parse(const UT_Array<Token>& tokens)
{
    if (&tokens != &myResult.tokens)
        myResult.tokens = tokens;
    myCurrent = 0;
    try
    {
        myResult.ast = expression();
    }
    catch (const Error& e)
    {
        myResult = e.result();
    }
    if (!myResult.ast)
        myResult.status = Result::Parsing;
}

// The grammar's rules, read with two stacks in place of recursion: operands already built, and
// the operators (and open parentheses) still waiting for their right operands. A binary
// operator first combines the operators on the stack that bind at least as strongly (so each
// level groups to the left); a prefix applies as soon as its operand is complete; a token that
// continues no expression closes the innermost open parenthesis, which must be a ")", or ends
// the expression when none is open. The errors are those of the recursive rules, at the same
// tokens.
ast::ExprPtr Parser::expression()
{
    const UT_Array<Token>& tokens = myResult.tokens;
    UT_InlineArray<ast::ExprPtr, 8> operands;
    UT_InlineArray<ut_PendingOperator, 8> pending;

    auto combine = [&](int precedence) {
        while (!pending.isEmpty() && pending.last().precedence >= precedence &&
               pending.last().precedence < thePrefix)
        {
            const Token& op = tokens[pending.last().token];
            pending.popBack();
            ast::ExprPtr right = std::move(operands.last());
            operands.popBack();
            ast::ExprPtr& left = operands.last();
            if (op.kind == Or || op.kind == And)
                left = std::make_shared<ast::Logical>(std::move(left), op, std::move(right));
            else
                left = std::make_shared<ast::Binary>(std::move(left), op, std::move(right));
        }
    };
    auto applyPrefixes = [&]() {
        while (!pending.isEmpty() && pending.last().precedence == thePrefix)
        {
            const Token& op = tokens[pending.last().token];
            pending.popBack();
            operands.last() = std::make_shared<ast::Unary>(op, std::move(operands.last()));
        }
    };

    bool expectOperand = true;
    for (;;)
    {
        const Token& token = current();
        if (expectOperand)
        {
            if (token.kind == Prefix || token.kind == LeftParen)
            {
                pending.append({myCurrent++, token.kind == Prefix ? thePrefix : theOpenParen});
                continue;
            }
            ast::ExprPtr operand = ut_primary(token);
            if (!operand)
                error(token, "unexpected");
            ++myCurrent;
            operands.append(std::move(operand));
            applyPrefixes();
            expectOperand = false;
            continue;
        }

        if (const int precedence = ut_precedence(token.kind))
        {
            combine(precedence);
            pending.append({myCurrent++, precedence});
            expectOperand = true;
            continue;
        }

        combine(1);
        if (pending.isEmpty())
            break;
        if (token.kind != RightParen)
            error(token, "expect ')'");
        ++myCurrent;
        pending.popBack();
        operands.last() = std::make_shared<ast::Grouping>(std::move(operands.last()));
        applyPrefixes();
    }
    return std::move(operands.last());
}

} // namespace UT_Package::trex
