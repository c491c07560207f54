// The package expression parser: trees for precedence, left association, grouping and trailing
// tokens; the two errors with their messages; token lists the lexer never makes; and trees far
// deeper than any stack, built and freed.
#include <UT/UT_PackageInterpreter.h>
#include <UT/UT_PackageLog.h>
#include <UT/UT_PackageParser.h>
#include <tests/support/SmallStack.h>

#include <gtest/gtest.h>

#include <string>

using namespace UT_Package::trex;
using UT_Package::Log;
using UT_Package::utils::Value;

namespace
{

/// Prints a (small) tree as an S-expression: (op left right), (group e), (prefix e), literals
/// in quotes, variables by their lexeme.
class ut_TreePrinter : public ast::Visitor
{
public:
    // Each visit method calls back into print for its operands, so the call depth follows the
    // depth of the tree. Trees as deep as those in the last test must be walked with a loop
    // instead.
    static std::string print(const ast::Expr& e)
    {
        ut_TreePrinter printer;
        return e.accept(printer).asString();
    }

    // Logical and Binary are distinct node types but print alike, so an expected tree shows the
    // shape and the operator, not which of the two classes was built.
    Value visitLogical(const ast::Logical& n) override { return pair(n.op, *n.left, *n.right); }
    Value visitBinary(const ast::Binary& n) override { return pair(n.op, *n.left, *n.right); }
    Value visitUnary(const ast::Unary& n) override
    {
        // An operator other than Prefix prints as "?", so a wrongly built unary node shows up in
        // the comparison.
        return "(" + std::string(n.op.kind == Prefix ? "prefix " : "?") + print(*n.right) + ")";
    }
    // Parentheses stay in the tree as a node of their own, so ((('a'))) prints three nested
    // groups.
    Value visitGrouping(const ast::Grouping& n) override
    {
        return "(group " + print(*n.expression) + ")";
    }
    Value visitLiteral(const ast::Literal& n) override
    {
        // Bools are printed bare and everything else in quotes, which keeps the literal true apart
        // from the string 'true'.
        if (const bool* b = n.value.get<bool>())
            return std::string(*b ? "true" : "false");
        return "'" + n.value.asString() + "'";
    }
    // Variables print as they were spelled. Nothing is looked up, so the output does not depend on
    // the environment or the running application.
    Value visitQuilVar(const ast::QuilVar& n) override { return std::string(n.name.lexeme.c_str()); }
    Value visitEnvVar(const ast::EnvVar& n) override { return std::string(n.name.lexeme.c_str()); }

private:
    // Prints the operator first, then left and right in source order, so the grouping can be read
    // without knowing the precedence.
    static Value pair(const Token& op, const ast::Expr& l, const ast::Expr& r)
    {
        return "(" + std::string(op.lexeme.c_str()) + " " + print(l) + " " + print(r) + ")";
    }
};

// Only the kind is required. A null lexeme becomes an empty string, and the default literal is an
// empty value.
Token token(int32_t kind, const char* lexeme = nullptr, Value literal = Value())
{
    return Token{kind, UT_StringHolder(lexeme), std::move(literal)};
}

} // namespace

TEST(UT_PackageParser, Trees)
{
    // From loosest to tightest the operators are or, and, the equality pair == and !=, then the
    // four orderings. So 'a' == 'b' < 'c' compares 'b' < 'c' first and gives (== 'a' (< 'b' 'c')).
    // Operators of one level group to the left: 'a' < 'b' >= 'c' becomes (>= (< 'a' 'b') 'c').
    struct Case
    {
        const char* text;
        const char* tree;
    } cases[] = {
        {"quillon_os", "quillon_os"},
        {"quillon_os == 'a' or quillon_os == 'b' and quillon_version > '18'",
         "(or (== quillon_os 'a') (and (== quillon_os 'b') (> quillon_version '18')))"},
        {"(quillon_os == 'x')", "(group (== quillon_os 'x'))"},
        {"quillon_os == 'a' != 'b'", "(!= (== quillon_os 'a') 'b')"},
        {"'x' or 'y' or 'z'", "(or (or 'x' 'y') 'z')"},
        {"'x' and 'y' and 'z'", "(and (and 'x' 'y') 'z')"},
        {"'a' < 'b' >= 'c' <= 'd'", "(<= (>= (< 'a' 'b') 'c') 'd')"},
        {"'a' == 'b' < 'c'", "(== 'a' (< 'b' 'c'))"},
        {"'a' < 'b' == 'c' > 'd'", "(== (< 'a' 'b') (> 'c' 'd'))"},
        {"'a' or 'b' == 'c' and 'd'", "(or 'a' (and (== 'b' 'c') 'd'))"},
        {"('a' or 'b') and 'c'", "(and (group (or 'a' 'b')) 'c')"},
        {"((('a')))", "(group (group (group 'a')))"},
        {"$A == ${B-c}", "(== $A ${B-c})"},
        {"quillon_python", "quillon_python"},
        // The first complete expression is the tree; what follows is not read.
        {"quillon_os == 'a' 'b'", "(== quillon_os 'a')"},
        {"quillon_os == 'a' )", "(== quillon_os 'a')"},
        {"('a') ('b'", "(group 'a')"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Log log;
        // With true as the last argument evaluate stops after parsing: the tree is there and the
        // value stays empty, as checked below.
        const Result r = evaluate(c.text, &log, true);
        // These two must be ASSERTs, because the tree is dereferenced right after them.
        ASSERT_EQ(r.status, Result::Done);
        ASSERT_TRUE(r.ast);
        EXPECT_EQ(ut_TreePrinter::print(*r.ast), c.tree);
        EXPECT_TRUE(r.value.empty());
        EXPECT_GE(r.tokens.size(), 2);
        // The whole token list is kept, even where the parser stopped early. For "quillon_os ==
        // 'a' 'b'" the unread 'b' and the end token are still in it.
        EXPECT_EQ(r.tokens.last().kind, End);
        EXPECT_FALSE(log.hasErrors());
    }
}

TEST(UT_PackageParser, Errors)
{
    // A message is the complaint, the lexeme of the token it stopped at, and "in" with the full
    // text. The end token has no lexeme, so a text that stops short gives "unexpected in ..." with
    // nothing named. In "(('a')" the inner group closes and the outer one meets the end, giving
    // "expect ')' in (('a')".
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"== 'a'", "unexpected == in == 'a'"},
        {"quillon_os == )", "unexpected ) in quillon_os == )"},
        {"quillon_os ==", "unexpected in quillon_os =="},
        {"'a' or", "unexpected in 'a' or"},
        {"or 'a'", "unexpected or in or 'a'"},
        {"'a' and and 'b'", "unexpected and in 'a' and and 'b'"},
        {"()", "unexpected ) in ()"},
        {"(quillon_os == 'x'", "expect ')' in (quillon_os == 'x'"},
        {"(quillon_os == 'a' 'x'", "expect ')' 'x' in (quillon_os == 'a' 'x'"},
        {"(('a')", "expect ')' in (('a')"},
        {"('a' (", "expect ')' ( in ('a' ("},
        {"(((('a' == 'b') or $X) quillon_os", "expect ')' quillon_os in (((('a' == 'b') or $X) quillon_os"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Log log;
        const Result r = evaluate(c.text, &log, true);
        // The status names the stage that failed. All these texts lex, so a status of Lexing here
        // would mean that parsing was never reached.
        EXPECT_EQ(r.status, Result::Parsing);
        EXPECT_FALSE(r.ast);
        // A failure drops the tokens along with the tree, unlike the successful parses above,
        // which keep both.
        EXPECT_TRUE(r.tokens.isEmpty());
        EXPECT_EQ(std::string(log.text(false).c_str()), "ERROR: " + std::string(c.message) + "\n\n");
        EXPECT_TRUE(log.hasErrors());
    }
}

TEST(UT_PackageParser, TokenListsTheLexerNeverMakes)
{
    Log log;
    {
        // Prefix and the bool literals: a prefix binds to the operand right behind it.
        Parser parser("text", &log);
        UT_Array<Token> tokens;
        // Read in order this is: prefix prefix true > prefix ( false or true ). The prefixes bind
        // tighter than >, so each side is wrapped before the comparison is built. The True and
        // False tokens carry no literal here; the parser derives the bool from the kind.
        for (int32_t kind : {Prefix, Prefix, True, Greater, Prefix, LeftParen, False, Or, True,
                             RightParen, End})
            tokens.append(token(kind, kind == Greater ? ">" : kind == Or ? "or" : nullptr));
        parser.parse(tokens);
        ASSERT_EQ(parser.result().status, Result::Done);
        EXPECT_EQ(ut_TreePrinter::print(*parser.result().ast),
                  "(> (prefix (prefix true)) (prefix (group (or false true))))");
        // The result holds the complete list, including the end token.
        EXPECT_EQ(parser.result().tokens.size(), tokens.size());
    }
    {
        // No End token: the list reads as if it ended with one.
        Parser parser("text", &log);
        UT_Array<Token> tokens;
        tokens.append(token(String, "'x'", Value("x")));
        parser.parse(tokens);
        ASSERT_EQ(parser.result().status, Result::Done);
        EXPECT_EQ(ut_TreePrinter::print(*parser.result().ast), "'x'");
    }
    // The log is shared by all three blocks, so this has to come before the last one, which adds
    // an error to it.
    EXPECT_FALSE(log.hasErrors());
    {
        Parser parser("text", &log);
        // An empty list behaves like one holding just the end token: an operand is expected and
        // there is no lexeme to name. The "text" in the message is the string given to the
        // constructor.
        parser.parse(UT_Array<Token>());
        EXPECT_EQ(parser.result().status, Result::Parsing);
        EXPECT_STREQ(log.text(false).c_str(), "ERROR: unexpected in text\n\n");
    }
}

TEST(UT_PackageParser, DeepTreesAreBuiltAndFreedWithoutRecursion)
{
    // One stack frame per level would overflow here, whether in parsing, interpreting or freeing.
    // Every tree is local to a block inside the lambda, so its destruction runs on the small stack
    // too. A failing ASSERT leaves only the lambda.
    support::runOnSmallStack([&] {
        constexpr int theDepth = 100000;
        {
            // 100 000 nested parentheses around a comparison.
            const std::string text = std::string(theDepth, '(') + "quillon_os == 'x'" +
                                     std::string(theDepth, ')');
            Log log;
            const Result r = evaluate(text.c_str(), &log, true);
            ASSERT_EQ(r.status, Result::Done);
            // The tree is followed by a loop over raw pointers, since the printer would recurse
            // once per level. r owns the nodes and has to stay alive during the walk.
            const ast::Expr* node = r.ast.get();
            int groups = 0;
            // The kind is tested before each cast, which is what makes the static_cast valid. The
            // loop ends at the first node that is not a group, so the count is exact.
            for (; node->kind() == ast::Expr::Kind::Grouping; ++groups)
                node = static_cast<const ast::Grouping*>(node)->expression.get();
            EXPECT_EQ(groups, theDepth);
            EXPECT_EQ(node->kind(), ast::Expr::Kind::Binary);
        }
        {
            // A chain of 100 000 "or"s, grouped to the left.
            std::string text = "'a'";
            // With left grouping "'a' or 'b' or 'b'" is (or (or 'a' 'b') 'b'). The depth is
            // therefore all on the left side, and following left passes one node for each "or"
            // before it ends at 'a'.
            for (int i = 0; i < theDepth; ++i)
                text += " or 'b'";
            Log log;
            const Result r = evaluate(text.c_str(), &log, true);
            ASSERT_EQ(r.status, Result::Done);
            const ast::Expr* node = r.ast.get();
            int ors = 0;
            for (; node->kind() == ast::Expr::Kind::Logical; ++ors)
                node = static_cast<const ast::Logical*>(node)->left.get();
            EXPECT_EQ(ors, theDepth);
        }
        {
            // 100 000 prefixes from a token list made by hand, parsed, interpreted and freed.
            UT_Array<Token> tokens;
            // The lexer makes no Prefix tokens, so the list is built directly: 100 000 prefixes,
            // the operand and the end.
            for (int i = 0; i < theDepth; ++i)
                tokens.append(token(Prefix));
            tokens.append(token(False));
            tokens.append(token(End));
            Log log;
            Parser parser("prefixes", &log);
            parser.parse(tokens);
            ASSERT_EQ(parser.result().status, Result::Done);
            Interpreter interpreter("prefixes", &log);
            // The interpreter works on the tree held by the parser's result, so the parser must
            // outlive this call.
            interpreter.interpret(*parser.result().ast);
            ASSERT_EQ(interpreter.result().status, Result::Done);
            EXPECT_FALSE(interpreter.result().value.asBool());
        }
        {
            // An unclosed run of parentheses fails at the end, freeing what was built.
            const std::string text = std::string(theDepth, '(') + "'a' or 'b'";
            Log log;
            // The parser only finds out at the end of the text that no ")" follows, with all the
            // parentheses still open. The result is a temporary and is freed at the end of this
            // statement.
            EXPECT_EQ(evaluate(text.c_str(), &log, true).status, Result::Parsing);
        }
        {
            // A shared subtree outlives the tree it came from.
            Log log;
            Result r = evaluate("('a' or 'b') and 'c'", &log, true);
            // The top node is the "and", so the cast to Logical holds. Copying the pointer adds an
            // owner to the group on its left.
            ast::ExprPtr left = static_cast<const ast::Logical&>(*r.ast).left;
            // Frees the "and" node and 'c'. Freeing must stop at a node that has another owner, or
            // the print below would read released memory.
            r.ast.reset();
            EXPECT_EQ(ut_TreePrinter::print(*left), "(group (or 'a' 'b'))");
        }
    });
}
