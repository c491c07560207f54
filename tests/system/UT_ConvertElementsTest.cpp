/*
 * Checks the array conversions between integer widths and between half, float and double. Single
 * values with known results come first, then counts that must convert nothing, then arrays of 1000
 * elements. The long arrays are converted there and back, so that the input itself serves as the
 * expected result.
 */
#include <UT/UT_ConvertElements.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
TEST(UT_ConvertElements, EachConversionByExample)
{
    // Narrowing keeps the low 32 bits and does not clamp: 0x100000001 gives 1, INT64_MIN gives 0,
    // and the last value's low half 0x80000000 gives INT32_MIN.
    const int64_t wide[] = {0x100000001, -1, INT64_MIN, 0x7FFFFFFF80000000};
    int32_t narrow[4] = {};
    EXPECT_EQ(UTconvertInt64ToInt32(narrow, wide, 4), 4);
    EXPECT_EQ(narrow[0], 1);
    EXPECT_EQ(narrow[1], -1);
    EXPECT_EQ(narrow[2], 0);
    EXPECT_EQ(narrow[3], INT32_MIN);

    const int32_t small[] = {-5, INT32_MIN, INT32_MAX};
    int64_t big[3] = {};
    EXPECT_EQ(UTconvertInt32ToInt64(big, small, 3), 3);
    EXPECT_EQ(big[0], -5);
    EXPECT_EQ(big[1], int64_t(INT32_MIN));
    EXPECT_EQ(big[2], int64_t(INT32_MAX));

    // 1e300 exceeds the float range and becomes infinity; -1e-50 is too small even for a subnormal
    // float and becomes negative zero.
    const double doubles[] = {1e300, std::numeric_limits<double>::quiet_NaN(), 0.1, -1e-50};
    float floats[4] = {};
    UTconvertDoublesToFloats(floats, doubles, 4);
    EXPECT_EQ(floats[0], std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(floats[1]));
    EXPECT_EQ(floats[2], 0.1f);
    EXPECT_EQ(floats[3], 0.0f);
    // Negative zero compares equal to 0.0f, so only the sign bit shows that the sign survived.
    EXPECT_TRUE(std::signbit(floats[3]));

    double back[4] = {};
    UTconvertFloatsToDoubles(back, floats, 4);
    EXPECT_EQ(back[2], double(0.1f));

    // 0xC100 has the sign set, exponent field 16 and fraction 256/1024, so it is -1.25 * 2 = -2.5.
    // 0x0001 is the smallest subnormal half.
    const uint16_t halves[] = {0x3C00, 0xFC00, 0x0001, 0xC100};
    float widened[4] = {};
    UTconvertHalvesToFloats(widened, halves, 4);
    EXPECT_EQ(widened[0], 1.0f);
    EXPECT_EQ(widened[1], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(widened[2], 0x1p-24f);
    EXPECT_EQ(widened[3], -2.5f);
}

TEST(UT_ConvertElements, CountsOfZeroOrLessConvertNothing)
{
    const int64_t wide[1] = {7};
    int32_t narrow[1] = {99};
    for (int64_t count : {int64_t(0), int64_t(-1), INT64_MIN})
    {
        EXPECT_EQ(UTconvertInt64ToInt32(narrow, wide, count), 0);
        // Null arrays show that nothing is read or written for such counts.
        EXPECT_EQ(UTconvertInt32ToInt64(nullptr, nullptr, count), 0);
        UTconvertDoublesToFloats(nullptr, nullptr, count);
        UTconvertFloatsToDoubles(nullptr, nullptr, count);
        UTconvertHalvesToFloats(nullptr, nullptr, count);
    }
    EXPECT_EQ(narrow[0], 99);
}

TEST(UT_ConvertElements, LongArraysConvertEveryElement)
{
    // Long enough for the block paths, with a tail.
    const int64_t n = 1000;
    std::vector<int32_t> small(n);
    // The multiplication is done in 64 bits and then cut to 32, which spreads the values over both
    // signs: i = 1 gives -1640531535.
    for (int64_t i = 0; i < n; ++i)
        small[size_t(i)] = int32_t(i * 2654435761u);
    std::vector<int64_t> big(n);
    EXPECT_EQ(UTconvertInt32ToInt64(big.data(), small.data(), n), n);
    std::vector<int32_t> again(n);
    EXPECT_EQ(UTconvertInt64ToInt32(again.data(), big.data(), n), n);
    EXPECT_EQ(again, small);
    // The round trip drops the upper halves again, so a wrong sign extension would show only here.
    for (int64_t i = 0; i < n; ++i)
        ASSERT_EQ(big[size_t(i)], int64_t(small[size_t(i)]));

    std::vector<float> floats(n);
    for (int64_t i = 0; i < n; ++i)
        floats[size_t(i)] = float(small[size_t(i)]) / 7.0f;
    std::vector<double> doubles(n);
    UTconvertFloatsToDoubles(doubles.data(), floats.data(), n);
    std::vector<float> narrowed(n);
    UTconvertDoublesToFloats(narrowed.data(), doubles.data(), n);
    // Every float is exact as a double, so the way back must give equal values without a
    // tolerance.
    EXPECT_EQ(narrowed, floats);
}
} // namespace
