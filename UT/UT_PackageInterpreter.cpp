#include "UT_PackageInterpreter.h"

#include "UT_EnvControl.h"
#include "UT_InlineArray.h"
#include "UT_PackageExpand.h"
#include "UT_PackageLog.h"
#include "UT_TextBuffer.h"

#include <string>

namespace UT_Package::trex
{

namespace
{

/// One node of the walk and how far its evaluation has come: 0 before its first operand,
/// 1 and 2 after the first and the second.
struct ut_Step
{
    const ast::Expr* node;
    int stage;
};

const std::string& ut_pythonName()
{
    static const std::string thePython("python3");
    return thePython;
}

} // namespace

Interpreter::Error::Error(const Base& stage, const Token& token, const char* message)
    : RuntimeError(stage, token, Result::Interpreting, "Interpreter", message)
{
}

void Interpreter::error(const Token& token, const char* message) const
{
    throw Error(*this, token, message);
}

void Interpreter::interpret(const ast::Expr& root)
{
    try
    {
        myResult.value = evaluateTree(root);
    }
    catch (const Error& e)
    {
        myResult = e.result();
    }
}

bool Interpreter::isTruthy(const utils::Value& value) noexcept
{
    if (value.empty())
        return false;
    if (const bool* b = value.get<bool>())
        return *b;
    return true;
}

// --- Leaves -----------------------------------------------------------------------------------

utils::Value Interpreter::visitLiteral(const ast::Literal& node)
{
    return node.value;
}

utils::Value Interpreter::visitQuilVar(const ast::QuilVar& node)
{
    switch (node.name.kind)
    {
    case VersionVar:
        return utils::Value(utils::theProductVersion);
    case OsVar:
        if (const char* os = UT_EnvControl::getString(ENV_QUILLON_OS))
            return utils::Value(os);
        return utils::Value();
    case PythonVar:
        return utils::Value(ut_pythonName());
    default:
        return utils::Value();
    }
}

utils::Value Interpreter::visitEnvVar(const ast::EnvVar& node)
{
    UT_TextBuffer reference;
    utils::Value::toText(node.name.literal, reference);
    const UT_StringHolder expanded = expand(reference.c_str(), false);
    if (expanded.length() == 0)
    {
        if (myLog)
        {
            UT_TextBuffer message;
            message.appendFormatted("Undefined  variable {} used in expression {}",
                                    reference.c_str(), text());
            myLog->add(Log::theWarningKey, message.c_str());
        }
        return utils::Value(std::string());
    }

    std::string value;
    value.reserve(static_cast<size_t>(expanded.length()));
    const char* chars = expanded.c_str();
    for (int64_t i = 0; i < expanded.length(); ++i)
        if (chars[i] != '"')
            value.push_back(chars[i]);
    return utils::Value(std::move(value));
}

// --- Composite nodes --------------------------------------------------------------------------

utils::Value Interpreter::visitLogical(const ast::Logical& node)
{
    return evaluateTree(node);
}

utils::Value Interpreter::visitGrouping(const ast::Grouping& node)
{
    return evaluateTree(node);
}

utils::Value Interpreter::visitUnary(const ast::Unary& node)
{
    return evaluateTree(node);
}

utils::Value Interpreter::visitBinary(const ast::Binary& node)
{
    return evaluateTree(node);
}

utils::Value Interpreter::compare(const Token& op, const utils::Value& left,
                                  const utils::Value& right)
{
    using utils::Value;
    const char* failure = nullptr;
    try
    {
        switch (op.kind)
        {
        case Equal:
            failure = "== failed";
            return Value(Value::isEqual(left, right, true));
        case NotEqual:
            failure = "== failed";
            return Value(!Value::isEqual(left, right, true));
        case Greater:
            failure = "> failed";
            return Value(Value::isGreater(left, right));
        case GreaterEqual:
            failure = ">= failed";
            return Value(Value::isGreater(left, right) || Value::isEqual(left, right, false));
        case Less:
            failure = "< failed";
            return Value(Value::isLess(left, right));
        case LessEqual:
            failure = "<= failed";
            return Value(Value::isLess(left, right) || Value::isEqual(left, right, false));
        default:
            return Value();
        }
    }
    catch (const std::runtime_error&)
    {
        // A pair of values the comparison cannot compare: reported at the operator below.
    }
    error(op, failure);
}

// The walk: a stack of nodes being evaluated and a stack of the values computed so far. A node
// pushes its operands in turn and combines their values when they are back; a grouping, and
// the right side of "and" and "or" when it decides, take the place of their node, since their
// value is the node's.
utils::Value Interpreter::evaluateTree(const ast::Expr& root)
{
    using Kind = ast::Expr::Kind;
    UT_InlineArray<ut_Step, 16> steps;
    UT_InlineArray<utils::Value, 8> values;
    steps.append({&root, 0});

    while (!steps.isEmpty())
    {
        ut_Step& step = steps.last();
        const ast::Expr* node = step.node;
        if (!node)
        {
            values.append(utils::Value());
            steps.popBack();
            continue;
        }

        switch (node->kind())
        {
        case Kind::Literal:
            values.append(visitLiteral(static_cast<const ast::Literal&>(*node)));
            steps.popBack();
            break;
        case Kind::QuilVar:
            values.append(visitQuilVar(static_cast<const ast::QuilVar&>(*node)));
            steps.popBack();
            break;
        case Kind::EnvVar:
            values.append(visitEnvVar(static_cast<const ast::EnvVar&>(*node)));
            steps.popBack();
            break;
        case Kind::Expr:
            values.append(utils::Value());
            steps.popBack();
            break;
        case Kind::Grouping:
            step = {static_cast<const ast::Grouping&>(*node).expression.get(), 0};
            break;
        case Kind::Unary:
        {
            const auto& unary = static_cast<const ast::Unary&>(*node);
            if (step.stage == 0)
            {
                step.stage = 1;
                steps.append({unary.right.get(), 0});
                break;
            }
            utils::Value& operand = values.last();
            operand = unary.op.kind == Prefix ? utils::Value(isTruthy(operand)) : utils::Value();
            steps.popBack();
            break;
        }
        case Kind::Logical:
        {
            const auto& logical = static_cast<const ast::Logical&>(*node);
            if (step.stage == 0)
            {
                step.stage = 1;
                steps.append({logical.left.get(), 0});
                break;
            }
            const bool truth = isTruthy(values.last());
            if (logical.op.kind == Or ? truth : !truth)
            {
                steps.popBack(); // the left value is the result
                break;
            }
            values.popBack();
            step = {logical.right.get(), 0};
            break;
        }
        case Kind::Binary:
        {
            const auto& binary = static_cast<const ast::Binary&>(*node);
            if (step.stage < 2)
            {
                const ast::Expr* operand = step.stage == 0 ? binary.left.get() : binary.right.get();
                ++step.stage;
                steps.append({operand, 0});
                break;
            }
            utils::Value right = std::move(values.last());
            values.popBack();
            utils::Value& left = values.last();
            left = compare(binary.op, left, right);
            steps.popBack();
            break;
        }
        }
    }
    return std::move(values.last());
}

// --- Entry point ------------------------------------------------------------------------------

Result evaluate(const char* text, Log* log, bool parseOnly)
{
    Lexer lexer(text, log);
    lexer.scanTokens();
    if (lexer.result().status != Result::Done)
        return std::move(lexer.result());

    // The later stages share the lexer's copy of the text, and the parser takes its tokens.
    Parser parser(lexer.textHolder(), log);
    parser.result().tokens = std::move(lexer.result().tokens);
    parser.parse(parser.result().tokens);
    if (parseOnly || parser.result().status != Result::Done)
        return std::move(parser.result());

    Interpreter interpreter(lexer.textHolder(), log);
    interpreter.interpret(*parser.result().ast);
    return std::move(interpreter.result());
}

} // namespace UT_Package::trex
