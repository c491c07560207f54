#include <UT/UT_RegularExpression.h>

#include <gtest/gtest.h>

TEST(UT_RegularExpression, SearchesTheRangeWithItsStartAsTheInputsStart)
{
    UT_RegularExpression expression;
    EXPECT_FALSE(expression.search("anything"));
    ASSERT_TRUE(expression.compile("^(cd|pwd)(?=\\s|$)", true));
    EXPECT_TRUE(expression.search("cd /tmp"));
    EXPECT_FALSE(expression.search("cdrom"));
    EXPECT_FALSE(expression.search("CD /tmp"));
    EXPECT_TRUE(expression.search("echo x\npwd"));
    // The range's first character counts as the start; the end cuts the text.
    EXPECT_TRUE(expression.search("x; cd", 3));
    EXPECT_TRUE(expression.search("cdrom", 0, 2));
    EXPECT_FALSE(expression.search(nullptr));

    ASSERT_TRUE(expression.compile("^cd$", false));
    EXPECT_TRUE(expression.search("CD"));
}

TEST(UT_RegularExpression, AFailedCompileKeepsTheEarlierExpression)
{
    UT_RegularExpression expression;
    EXPECT_FALSE(expression.compile("(unclosed", true));
    EXPECT_STRNE(expression.errorText(), "");
    EXPECT_FALSE(expression.isValid());

    ASSERT_TRUE(expression.compile("b+", true));
    EXPECT_STREQ(expression.errorText(), "");
    EXPECT_TRUE(expression.compile("[", true)) << "the earlier expression is still held";
    EXPECT_STRNE(expression.errorText(), "");
    EXPECT_TRUE(expression.search("abba"));
    EXPECT_TRUE(expression.compile(nullptr, true));
}
