/*
 * Checks the two-element vector on its own, without the geometry functions: division and
 * multiplication by the weight in y, axis queries, hashing, arithmetic and conversions. Inputs sit
 * where the element types part ways, such as integer wrap-around, NaN, signed zero and ties in
 * half rounding. Each test builds its own vectors and shares no state with the others, so they can
 * run in any order.
 */
#include <UT/UT_Vector2T.h>

#include <tests/support/ElementCompare.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
half h(float f) { return UThalfFromFloat(f); }

// Exactly two elements without padding, for instance 2 × 2 bytes for half.
static_assert(sizeof(UT_Vector2T<int32_t>) == 8 && sizeof(UT_Vector2T<float>) == 8 &&
              sizeof(UT_Vector2T<double>) == 16 && sizeof(UT_Vector2T<half>) == 4 &&
              sizeof(UT_Vector2T<int64_t>) == 16);
// Copying the vector byte by byte, as memcpy does, is legal only while this holds.
static_assert(std::is_trivially_copyable_v<UT_Vector2T<half>>);

TEST(UT_Vector2TTest, DehomogenizeDividesByTheWeight)
{
    UT_Vector2T<float> f(6, 3);
    f.dehomogenize();
    EXPECT_TRUE(sameElements(f, {2, 3}));

    struct Case
    {
        // expected is x after the division. Quotients truncate toward zero, so -7 / 2 gives -3 and
        // not -4, and a weight of 0 leaves x at 5.
        int32_t x, y, expected;
    } cases[] = {{7, 2, 3}, {-7, 2, -3}, {5, 0, 5}, {7, -1, -7}, {0, -3, 0}};
    for (const Case& c : cases)
    {
        UT_Vector2T<int32_t> v(c.x, c.y);
        v.dehomogenize();
        // y is compared with its input: the weight is kept, not reset to 1.
        EXPECT_TRUE(sameElements(v, {double(c.expected), double(c.y)})) << c.x << " / " << c.y;
    }

    // A true division, not a product with the reciprocal: 0.3 / 0.1 and 0.3 * (1 / 0.1) differ.
    UT_Vector2T<double> d(0.3, 0.1);
    d.dehomogenize();
    // The quotient rounds to 2.9999999999999996, while 1 / 0.1 rounds to 10 and 0.3 * 10 to 3, so
    // only an exact comparison tells them apart.
    EXPECT_EQ(d.x(), 0.3 / 0.1);
    EXPECT_NE(d.x(), 0.3 * (1 / 0.1));

    // A NaN weight counts as non-zero; a zero weight changes nothing.
    UT_Vector2T<float> n(1, std::numeric_limits<float>::quiet_NaN());
    n.dehomogenize();
    EXPECT_TRUE(std::isnan(n.x()));
    // -0.0 compares equal to 0 and counts as a zero weight; dividing by it would turn x into
    // -infinity.
    UT_Vector2T<double> z(5, -0.0);
    z.dehomogenize();
    EXPECT_TRUE(sameElements(z, {5, -0.0}));

    // Half divides in float and rounds once: 4098 / 2 = 2049, a tie, gives 2050.
    UT_Vector2T<half> hv(h(4098), h(2));
    hv.dehomogenize();
    EXPECT_EQ(float(hv.x()), 2050.0f);
}

TEST(UT_Vector2TTest, IntegerDehomogenizeOfTheMostNegativeValueByMinusOneWraps)
{
    // The quotient does not fit; it wraps to the value itself instead of raising SIGFPE.
    UT_Vector2T<int32_t> i(std::numeric_limits<int32_t>::min(), -1);
    i.dehomogenize();
    EXPECT_EQ(i.x(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(i.y(), -1);
    UT_Vector2T<int64_t> l(std::numeric_limits<int64_t>::min(), -1);
    l.dehomogenize();
    EXPECT_EQ(l.x(), std::numeric_limits<int64_t>::min());
    // The same dividend with a divisor that fits must still be divided normally.
    UT_Vector2T<int64_t> m(std::numeric_limits<int64_t>::min(), 2);
    m.dehomogenize();
    EXPECT_EQ(m.x(), std::numeric_limits<int64_t>::min() / 2);
}

TEST(UT_Vector2TTest, HomogenizeMultipliesByTheWeight)
{
    UT_Vector2T<float> f(2, 3);
    f.homogenize();
    EXPECT_TRUE(sameElements(f, {6, 3}));
    UT_Vector2T<int32_t> i(0x10000, 0x10000); // wraps in 32 bits
    i.homogenize();
    EXPECT_TRUE(sameElements(i, {0, 65536}));
    UT_Vector2T<half> hv(h(683), h(3)); // 2049 in float, rounded once to 2050
    hv.homogenize();
    EXPECT_EQ(float(hv.x()), 2050.0f);
}

TEST(UT_Vector2TTest, AxisQueries)
{
    struct Case
    {
        float x, y;
        // Equal magnitudes give 0 as the largest axis and 1 as the smallest, so the two answers
        // differ. With a NaN, for which every ordered comparison is false, both are 1.
        int maxAxis, minAxis;
    } cases[] = {
        {1, -1, 0, 1}, {1, -2, 1, 0}, {1, 2, 1, 0}, {3, 2, 0, 1}, {0, 0, 0, 1}, {-0.0f, 0, 0, 1},
        {NAN, 1, 1, 1}, {1, NAN, 1, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(UT_Vector2T<float>(c.x, c.y).findMaxAbsAxis(), c.maxAxis) << c.x << ", " << c.y;
        EXPECT_EQ(UT_Vector2T<float>(c.x, c.y).findMinAbsAxis(), c.minAxis) << c.x << ", " << c.y;
        // Converting NaN to int32_t is undefined behaviour, so these rows stop at float.
        if (std::isnan(c.x) || std::isnan(c.y))
            continue;
        const UT_Vector2T<int32_t> i(int32_t(c.x), int32_t(c.y));
        EXPECT_EQ(i.findMaxAbsAxis(), c.maxAxis);
        EXPECT_EQ(i.findMinAbsAxis(), c.minAxis);
        const UT_Vector2T<half> hv(h(c.x), h(c.y));
        EXPECT_EQ(hv.findMaxAbsAxis(), c.maxAxis);
        EXPECT_EQ(hv.findMinAbsAxis(), c.minAxis);
    }
    // Integer magnitudes in their own width: the most negative value stays negative.
    EXPECT_EQ(UT_Vector2T<int32_t>(std::numeric_limits<int32_t>::min(), 1).findMaxAbsAxis(), 1);
}

TEST(UT_Vector2TTest, HashIsTheElementChainOverXThenY)
{
    EXPECT_EQ(UT_Vector2T<int32_t>(0, 0).hash(), UT_ElementHash::mix32(UT_ElementHash::mix32(0)));
    const UT_Vector2T<float> a(1.5f, -2.0f);
    // Sets the lowest four mantissa bits of x and the lowest two of y; the hash must not depend on
    // them.
    const UT_Vector2T<float> b(std::bit_cast<float>(std::bit_cast<uint32_t>(1.5f) | 0xF),
                               std::bit_cast<float>(std::bit_cast<uint32_t>(-2.0f) | 0x3));
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(a.hash(), UThashFloatArray(a.data(), 2));
    // Swapping the elements must change the hash, which a plain sum or xor of them would not do.
    EXPECT_NE(a.hash(), UT_Vector2T<float>(-2.0f, 1.5f).hash());
    const UT_Vector2T<double> d(1.5, -2.0);
    EXPECT_EQ(d.hash(), UThashDoubleArray(d.data(), 2));
}

TEST(UT_Vector2TTest, ArithmeticRoundsHalfOncePerValue)
{
    const UT_Vector2T<half> a(half(half::FromBits, 0x0000), h(1));
    EXPECT_TRUE(sameElements(-a, {-0.0, -1}));

    // The products and their sum in float, one rounding at the end: 29.015625. Rounding each
    // product first would give 29.
    const UT_Vector2T<half> p(h(-3.873046875f), h(4.71875f)), q(h(-7.62109375f), h(-0.10784912109375f));
    // The float sum is about 29.00794, just above 29.0078125, the midpoint of the neighbouring
    // halves 29 and 29.015625. Products rounded first, 29.515625 and -0.5087890625, add up to
    // about 29.0068, below it.
    EXPECT_EQ(float(UTdot(p, q)), 29.015625f);

    const UT_Vector2T<half> t(h(2050), h(1)), u(h(1), h(0));
    EXPECT_TRUE(sameElements(t - u, {2050, 1})); // 2049 rounds away to 2050

    UT_Vector2T<half> m(h(683), h(-1));
    m.multiplyComponents(UT_Vector2T<half>(h(3), h(0.5f)));
    EXPECT_TRUE(sameElements(m, {2050, -0.5}));

    const UT_Vector2T<int32_t> i(std::numeric_limits<int32_t>::min(), 3);
    EXPECT_TRUE(sameElements(-i, {double(std::numeric_limits<int32_t>::min()), -3}));
    // 0x10000 squared is 2^32 and wraps to 0, which leaves 1 * 5.
    EXPECT_EQ(UTdot(UT_Vector2T<int32_t>(0x10000, 1), UT_Vector2T<int32_t>(0x10000, 5)), 5);
}

TEST(UT_Vector2TTest, ConversionsBetweenElementTypes)
{
    // Narrowing keeps the low 32 bits: 2^32 + 5 becomes 5.
    EXPECT_TRUE(sameElements(UT_Vector2T<int32_t>(UT_Vector2T<int64_t>((int64_t(1) << 32) + 5, -1)),
                             {5, -1}));
    EXPECT_TRUE(sameElements(UT_Vector2T<int32_t>(UT_Vector2T<double>(2.9, -2.9)), {2, -2}));
    // Halves are 2 apart here, so ±2049 are ties; they go away from zero, where ties-to-even would
    // give ±2048.
    EXPECT_TRUE(sameElements(UT_Vector2T<half>(UT_Vector2T<int32_t>(2049, -2049)), {2050, -2050}));
    EXPECT_TRUE(sameElements(UT_Vector2T<double>(UT_Vector2T<half>(h(0.25f), h(-3))), {0.25, -3}));

    UT_Vector2T<float> v(1, 2);
    v.assign(3, 4);
    EXPECT_TRUE(sameElements(v, {3, 4}));
    // Both accessors return references into the same storage: writes through v(1) and x() are read
    // back through y() and v(0).
    v(1) = 7;
    v.x() = -1;
    EXPECT_EQ(v(0), -1);
    EXPECT_EQ(v.y(), 7);
    EXPECT_EQ(UT_Vector2T<float>::tupleSize(), 2);
    EXPECT_TRUE(sameElements(UT_Vector2T<float>(2.5f), {2.5, 2.5}));
}
} // namespace
