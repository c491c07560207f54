#include <UT/UT_NumberText.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace
{

TEST(UT_NumberText, WriteDecimal)
{
    struct Case
    {
        int64_t value;
        const char* expected;
    };
    const Case signedCases[] = {
        {0, "0"},
        {7, "7"},
        {-1, "-1"},
        {1234567890123, "1234567890123"},
        {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
    };
    for (const Case& c : signedCases)
    {
        char out[22];
        std::memset(out, 'x', sizeof(out));
        int32_t n = UTwriteDecimal(out, c.value);
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(n, int32_t(std::strlen(c.expected)));
    }

    char out[21];
    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(UTwriteDecimal(out, std::numeric_limits<uint64_t>::max()), 20);
    EXPECT_STREQ(out, "18446744073709551615");
    EXPECT_EQ(UTwriteDecimal(out, uint64_t(0)), 1);
    EXPECT_STREQ(out, "0");
    EXPECT_EQ(UTwriteDecimal(out, 42ull), 2);
    EXPECT_STREQ(out, "42");
}

} // namespace
