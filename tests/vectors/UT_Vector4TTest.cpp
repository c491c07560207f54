/*
 * Checks the four-component vector over int32, int64, half, float and double elements:
 * construction and conversion, copying from raw arrays, scaling by w, axis choice, tolerances,
 * hashing and matrix products. The tests build their inputs from literals and compare results
 * through sameElements or a direct equality, so they share no state and can run in any order. Many
 * inputs sit on a boundary, such as a rounding tie, an integer wrap, a NaN or a tolerance met
 * exactly, because a changed formula shows there first.
 */
#include <UT/UT_Matrix4T.h>
#include <UT/UT_Vector4T.h>

#include <tests/support/ElementCompare.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace
{
// The values passed here are all exact halves, so building an input adds no rounding and a rounded
// result comes from the operation under test.
half h(float f) { return UThalfFromFloat(f); }

// Four elements and no padding, whatever the element type.
static_assert(sizeof(UT_Vector4T<int32_t>) == 16 && sizeof(UT_Vector4T<float>) == 16 &&
              sizeof(UT_Vector4T<double>) == 32 && sizeof(UT_Vector4T<half>) == 8 &&
              sizeof(UT_Vector4T<int64_t>) == 32);
// Conversions from every element type but half.
static_assert(std::is_constructible_v<UT_Vector4T<half>, UT_Vector4T<int32_t>>);
static_assert(std::is_constructible_v<UT_Vector4T<int32_t>, UT_Vector4T<double>>);
static_assert(!std::is_constructible_v<UT_Vector4T<float>, UT_Vector4T<half>>);
static_assert(!std::is_constructible_v<UT_Vector4T<double>, UT_Vector4T<half>>);

TEST(UT_Vector4TTest, ConstructionFromSmallerVectorsAndConversions)
{
    // A missing z becomes 0 and a missing w becomes 1, so a shorter vector is taken as a point.
    EXPECT_TRUE(sameElements(UT_Vector4T<float>(UT_Vector2T<float>(3, 4)), {3, 4, 0, 1}));
    EXPECT_TRUE(sameElements(UT_Vector4T<half>(UT_Vector2T<half>(h(3), h(4))), {3, 4, 0, 1}));
    EXPECT_TRUE(sameElements(UT_Vector4T<int32_t>(UT_Vector3T<int32_t>(1, 2, 3)), {1, 2, 3, 1}));
    // The second argument replaces the default w of 1.
    EXPECT_TRUE(sameElements(UT_Vector4T<double>(UT_Vector3T<double>(1, 2, 3), 0), {1, 2, 3, 0}));
    // Integer narrowing keeps the low 32 bits: 2^32 + 5 becomes 5, with no clamping.
    EXPECT_TRUE(sameElements(UT_Vector4T<int32_t>(UT_Vector4T<int64_t>((int64_t(1) << 32) + 5, -1, 0, 7)),
                             {5, -1, 0, 7}));
    // 2049 lies midway between the halves 2048 and 2050, and the tie goes away from zero.
    EXPECT_TRUE(sameElements(UT_Vector4T<half>(UT_Vector4T<double>(2049, -0.0, 0.5, 1)), {2050, 0, 0.5, 1}));
    // Floats truncate toward zero, so 2.9 gives 2 and -2.9 gives -2 rather than -3.
    const UT_Vector4T<int64_t> l(UT_Vector4T<float>(2.9f, -2.9f, 0, 1e30f));
    EXPECT_EQ(l.z(), 0);
    EXPECT_EQ(l.x(), 2);
    EXPECT_EQ(l.y(), -2);
    EXPECT_EQ(l.w(), std::numeric_limits<int64_t>::max()); // beyond the range: the bound
}

TEST(UT_Vector4TTest, AssignFromElementsReadsNoMoreThanTheCount)
{
    // Each count gets a heap block of exactly that many elements, so that a read beyond it is
    // caught by the address sanitizer.
    struct Case
    {
        int count;
        double expected[4];
    } cases[] = {
        {-1, {9, 9, 9, 9}}, {0, {9, 9, 9, 9}}, {1, {1, 9, 9, 9}},
        {2, {1, 2, 9, 9}},  {3, {1, 2, 3, 9}}, {4, {1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        // Counts of -1 and 0 still get a block of one element holding 1, so a copy made in spite
        // of the count would turn x from 9 into 1.
        const int n = c.count > 0 ? c.count : 1;
        std::unique_ptr<float[]> elements(new float[n]);
        for (int i = 0; i < n; ++i)
            elements[i] = float(i + 1);
        UT_Vector4T<float> v(9, 9, 9, 9);
        // The raw count goes in, not n, so the zero and negative cases reach assign itself.
        v.assign(elements.get(), c.count);
        EXPECT_TRUE(sameElements(v, {c.expected[0], c.expected[1], c.expected[2], c.expected[3]}))
            << "count " << c.count;
    }
    // A count above 4 copies x, y and z and leaves w, as only a count of 4 copies w.
    const float five[] = {1, 2, 3, 4, 5};
    UT_Vector4T<float> v(9, 9, 9, 9);
    v.assign(five, 5);
    EXPECT_TRUE(sameElements(v, {1, 2, 3, 9}));
    v.assign(-1, -2, -3, -4);
    EXPECT_TRUE(sameElements(v, {-1, -2, -3, -4}));
}

TEST(UT_Vector4TTest, HomogeneousWeight)
{
    // The weight divides x, y and z but stays in w: 2, 4, 6 over 2 gives 1, 2, 3 and w is still 2.
    UT_Vector4T<float> f(2, 4, 6, 2);
    f.dehomogenize();
    EXPECT_TRUE(sameElements(f, {1, 2, 3, 2}));
    // The reciprocal is taken in the element type, so 1 / 2 is 0 for integers and x, y and z all
    // become 0.
    UT_Vector4T<int32_t> i(2, 4, 6, 2);
    i.dehomogenize();
    EXPECT_TRUE(sameElements(i, {0, 0, 0, 2}));
    UT_Vector4T<int32_t> one(2, 4, 6, 1);
    one.dehomogenize();
    EXPECT_TRUE(sameElements(one, {2, 4, 6, 1}));
    // A zero weight leaves the vector as it was, with no infinities.
    UT_Vector4T<double> zero(2, 4, 6, 0);
    zero.dehomogenize();
    EXPECT_TRUE(sameElements(zero, {2, 4, 6, 0}));
    // NaN is not equal to zero, so the scaling takes place and the NaN spreads to x.
    UT_Vector4T<float> nan(2, 4, 6, NAN);
    nan.dehomogenize();
    EXPECT_TRUE(std::isnan(nan.x()));
    // Times the reciprocal: 5 * (1/3) is not 5/3.
    UT_Vector4T<double> d(5, 0, 0, 3);
    d.dehomogenize();
    EXPECT_EQ(d.x(), 5 * (1.0 / 3));
    // Half: 1/3 rounds to half first; 6 times that is 2 - 2^-11, a tie, giving 2.
    UT_Vector4T<half> hv(h(3), h(6), h(-3), h(3));
    hv.dehomogenize();
    EXPECT_TRUE(sameElements(hv, {1, 2, -1, 3}));

    UT_Vector4T<float> p(1, 2, 3, 2);
    p.homogenize();
    EXPECT_TRUE(sameElements(p, {2, 4, 6, 2}));
    UT_Vector4T<half> q(h(683), h(1), h(0), h(3)); // 2049 rounded once: 2050
    q.homogenize();
    EXPECT_TRUE(sameElements(q, {2050, 3, 0, 3}));
    // 0x10000 * 0x10000 is 2^32, whose low 32 bits are 0, while y gives 1 * 65536.
    UT_Vector4T<int32_t> w(0x10000, 1, 0, 0x10000); // wraps
    w.homogenize();
    EXPECT_TRUE(sameElements(w, {0, 65536, 0, 65536}));
}

TEST(UT_Vector4TTest, AxisQueries)
{
    struct Case
    {
        // Among equal magnitudes the maximum goes to the later axis, except that x wins over y;
        // the minimum goes to the earlier one, except that y wins over x. So {1, 1, 1, 1} gives 3
        // and 1, and {2, 2, 1, 1} gives 0 and 2.
        double c[4];
        int maxAxis, minAxis;
    } cases[] = {
        {{1, 1, 1, 1}, 3, 1}, {{2, 2, 1, 1}, 0, 2}, {{1, 2, 2, 1}, 2, 0},
        {{1, 2, 1, 1}, 1, 0}, {{3, 2, 1, 1}, 0, 2}, {{-1, 0, 0, -1}, 3, 1},
    };
    for (const Case& c : cases)
    {
        const UT_Vector4T<float> f(float(c.c[0]), float(c.c[1]), float(c.c[2]), float(c.c[3]));
        EXPECT_EQ(f.findMaxAbsAxis(), c.maxAxis) << c.c[0] << c.c[1] << c.c[2] << c.c[3];
        EXPECT_EQ(f.findMinAbsAxis(), c.minAxis) << c.c[0] << c.c[1] << c.c[2] << c.c[3];
        // The table holds small whole numbers, exact in int64 and half too, so the same axes must
        // come out for each type.
        const UT_Vector4T<int64_t> l(f);
        EXPECT_EQ(l.findMaxAbsAxis(), c.maxAxis);
        EXPECT_EQ(l.findMinAbsAxis(), c.minAxis);
        const UT_Vector4T<half> hv(f);
        EXPECT_EQ(hv.findMaxAbsAxis(), c.maxAxis);
        EXPECT_EQ(hv.findMinAbsAxis(), c.minAxis);
    }
    // A NaN comparison is false: the leader stays y, and a NaN never replaces it.
    EXPECT_EQ(UT_Vector4T<float>(NAN, 1, 0.5f, 0.25f).findMaxAbsAxis(), 1);
    EXPECT_EQ(UT_Vector4T<float>(NAN, 1, 0.5f, 0.25f).findMinAbsAxis(), 3);
    EXPECT_EQ(UT_Vector4T<float>(1, 2, NAN, NAN).findMaxAbsAxis(), 1);
}

TEST(UT_Vector4TTest, ToleranceTests)
{
    EXPECT_TRUE(UT_Vector4T<float>(1, 2, 3, 4).isEqual3(UT_Vector4T<float>(1, 2, 3, 9), 0));
    EXPECT_FALSE(UT_Vector4T<float>(1, 2, 3.5f, 4).isEqual3(UT_Vector4T<float>(1, 2, 3, 4), 0.25f));
    // The tolerance is inclusive: a difference of exactly 0.25 passes, where 0.5 above fails. The
    // w component takes no part.
    EXPECT_TRUE(UT_Vector4T<float>(1, 2, 3.25f, 4).isEqual3(UT_Vector4T<float>(1, 2, 3, 4), 0.25f));
    EXPECT_TRUE(UT_Vector4T<int32_t>(1, 2, 5, 0).isEqual3(UT_Vector4T<int32_t>(1, 3, 4, 7), 1));
    EXPECT_TRUE(UT_Vector4T<half>(h(1), h(2), h(2.5f), h(0)).isEqual3(UT_Vector4T<half>(h(1), h(2), h(2), h(0)),
                                                                    h(0.5f)));
    EXPECT_TRUE(UT_Vector4T<float>(0, 0, 0, 5).isZero3(0));
    EXPECT_TRUE(UT_Vector4T<double>(-0.5, 0.5, 0, 5).isZero3(0.5));
    EXPECT_FALSE(UT_Vector4T<double>(0, 0, 0.6, 0).isZero3(0.5));
    // A NaN fails the comparison whatever the tolerance.
    EXPECT_FALSE(UT_Vector4T<float>(NAN, 0, 0, 0).isZero3(1));

    // The first form leaves a small w alone; the second, below, clears it as well.
    UT_Vector4T<float> v(1e-6f, 1, -1e-6f, 1e-6f);
    v.zeroSmallComponents3(1e-5f);
    EXPECT_TRUE(sameElements(v, {0, 1, 0, 1e-6f}));
    v = UT_Vector4T<float>(1e-6f, 1, -1e-6f, -1e-6f);
    v.zeroSmallComponents(1e-5f);
    EXPECT_TRUE(sameElements(v, {0, 1, 0, 0})); // +0, also from -1e-6
    // The bound is inclusive here too: both -0.5 and 0.5 are cleared at a tolerance of 0.5, and
    // 0.75 stays.
    UT_Vector4T<half> hv(h(-0.5f), h(0.75f), h(0.5f), h(-0.25f));
    hv.zeroSmallComponents(h(0.5f));
    EXPECT_TRUE(sameElements(hv, {0, 0.75, 0, 0}));
}

TEST(UT_Vector4TTest, NegationCrossAndHash)
{
    UT_Vector4T<float> v(1, -2, 3, 4);
    EXPECT_TRUE(sameElements(-v, {-1, 2, -3, -4}));
    v.negate3();
    EXPECT_TRUE(sameElements(v, {-1, 2, -3, 4}));
    // Negating a half flips its sign bit, so +0 must become -0, although narrowing a float -0 to
    // half gives +0.
    const UT_Vector4T<half> z(half(half::FromBits, 0), h(1), h(2), half(half::FromBits, 0));
    EXPECT_TRUE(sameElements(-z, {-0.0, -1, -2, -0.0}));

    EXPECT_TRUE(sameElements(UTcross(UT_Vector4T<float>(1, 0, 0, 5), UT_Vector4T<float>(0, 1, 0, 9)),
                             {0, 0, 1}));
    // The cross product is a 3-vector and ignores w, so the NaN there must not reach the result.
    EXPECT_TRUE(sameElements(UTcross(UT_Vector4T<double>(0, 1, 0, NAN), UT_Vector3T<double>(0, 0, 1)),
                             {1, 0, 0}));
    EXPECT_TRUE(sameElements(UTcross(UT_Vector3T<int32_t>(0, 0, 1), UT_Vector4T<int32_t>(1, 0, 0, 3)),
                             {0, 1, 0}));

    const UT_Vector4T<float> a(1, 2, 3, 4);
    EXPECT_EQ(a.hash(), UThashFloatArray(a.data(), 4));
    EXPECT_NE(a.hash(), UThashFloatArray(a.data(), 3));
    const UT_Vector4T<double> d(1, 2, 3, 4);
    EXPECT_EQ(d.hash(), UThashDoubleArray(d.data(), 4));
    // The hash drops the lowest four bits of a float, so values this close share a hash although
    // they are not equal.
    const UT_Vector4T<float> b(1, 2, 3, std::bit_cast<float>(std::bit_cast<uint32_t>(4.0f) | 0xF));
    EXPECT_EQ(a.hash(), b.hash());
}

TEST(UT_Vector4TTest, ProductsWithAFourByFour)
{
    // The identity but for its last row (10, 20, 30, 1).
    UT_Matrix4T<float> m(1.0);
    m(3, 0) = 10;
    m(3, 1) = 20;
    m(3, 2) = 30;
    const UT_Vector4T<float> v(1, 2, 3, 7);
    // The vector is a row, so w scales the last matrix row: x is 1 + 7 * 10 = 71, y is 2 + 140 and
    // z is 3 + 210.
    EXPECT_TRUE(sameElements(UTvectorTimesMatrix(v, m), {71, 142, 213, 7}));
    EXPECT_TRUE(sameElements(UTvectorTimesMatrix3(v, m), {1, 2, 3, 7}));
    // The transpose turns the row product into a column product, so both must give the same
    // numbers.
    UT_Matrix4T<double> t;
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c)
            t(r, c) = m(c, r);
    EXPECT_TRUE(sameElements(UTmatrixTimesVector(t, v), {71, 142, 213, 7}));
    // The 3x3 block forms read neither the last row nor the last column.
    t(0, 3) = t(3, 0) = NAN;
    EXPECT_TRUE(sameElements(UTmatrixTimesVector3(t, v), {1, 2, 3, 7}));
    EXPECT_TRUE(sameElements(UTvectorTimesMatrix3(v, t), {1, 2, 3, 7}));

    // Summed in component order: (((1e8 - 1e8) + 1) + 0) is 1, where other orders give 0.
    const UT_Matrix4T<float> sums(1e8f, 0, 0, 0, -1e8f, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0);
    // Floats near 1e8 are 8 apart, so adding 1 to -1e8 first would lose it.
    EXPECT_EQ(UTvectorTimesMatrix(UT_Vector4T<float>(1, 1, 1, 1), sums).x(), 1.0f);
    // Mixed precision as for the 3-vector: an integer vector truncates the float sums, a
    // half vector with a double matrix rounds through float.
    UT_Matrix4T<float> halves(0.5);
    // 3 * 0.5 is 1.5, truncated to 1; the other sums are 0.5 and truncate to 0.
    EXPECT_TRUE(sameElements(UTmatrixTimesVector(halves, UT_Vector4T<int32_t>(3, 1, 1, 1)), {1, 0, 0, 0}));
    UT_Matrix4T<double> twice(1.0);
    // The float nearest to this double is 2049, a tie that goes to 2050; rounding the double
    // straight to half would give 2048.
    twice(0, 0) = 2049 - 0x1p-30;
    EXPECT_TRUE(sameElements(UTvectorTimesMatrix(UT_Vector4T<half>(h(1), h(1), h(1), h(1)), twice),
                             {2050, 1, 1, 1}));
}
} // namespace
