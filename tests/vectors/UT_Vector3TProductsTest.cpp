#include <UT/UT_Matrix3T.h>
#include <UT/UT_Matrix4T.h>
#include <UT/UT_Vector3T.h>

#include <tests/support/ElementCompare.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
half h(float f) { return UThalfFromFloat(f); }

/// The identity with (10, 20, 30) in column 3; with `nanRow3`, NaN in the first three elements
/// of row 3, which the column forms never read.
template <typename S>
UT_Matrix4T<S> translateColumn(bool nanRow3)
{
    UT_Matrix4T<S> m(1.0);
    m(0, 3) = 10;
    m(1, 3) = 20;
    m(2, 3) = 30;
    if (nanRow3)
        for (unsigned c = 0; c < 3; ++c)
            m(3, c) = std::numeric_limits<S>::quiet_NaN();
    return m;
}

template <typename S>
UT_Matrix4T<S> transposed(const UT_Matrix4T<S>& m)
{
    UT_Matrix4T<S> t;
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c)
            t(r, c) = m(c, r);
    return t;
}

TEST(UT_Vector3TProductsTest, FourByFourFormsReadOnlyTheirPart)
{
    const UT_Vector3T<float> v(1, 2, 3);
    const UT_Matrix4T<double> column = translateColumn<double>(true);
    EXPECT_TRUE(sameElements(UTmatrixTimesVector(column, v), {11, 22, 33}));
    EXPECT_TRUE(sameElements(UTmatrixTimesVector3(column, v), {1, 2, 3}));
    UT_Vector3T<float> p = v;
    p.premultiply(column);
    EXPECT_TRUE(sameElements(p, {11, 22, 33}));
    p = v;
    p.premultiply3(column);
    EXPECT_TRUE(sameElements(p, {1, 2, 3}));

    // The same matrix in the row form: its last row is (0, 0, 0, 1), its last column unread.
    const UT_Matrix4T<float> plain = translateColumn<float>(false);
    EXPECT_TRUE(sameElements(UTvectorTimesMatrix(v, plain), {1, 2, 3}));
    // The transpose moves the translation into row 3, and NaN into column 3.
    const UT_Matrix4T<float> row = transposed(translateColumn<float>(true));
    EXPECT_TRUE(sameElements(UTvectorTimesMatrix(v, row), {11, 22, 33}));
    EXPECT_TRUE(sameElements(UTvectorTimesMatrix3(v, row), {1, 2, 3}));
    p = v;
    p.postmultiply(row);
    EXPECT_TRUE(sameElements(p, {11, 22, 33}));
    p = v;
    p.postmultiply3(row);
    EXPECT_TRUE(sameElements(p, {1, 2, 3}));
}

TEST(UT_Vector3TProductsTest, RowAndColumnFormsAreTransposes)
{
    const UT_Matrix3T<double> m(2, -1, 0.5, 1, 3, -2, 0.25, 4, 1);
    UT_Matrix3T<double> t;
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            t(i, j) = m(j, i);
    const UT_Vector3T<double> v(1.5, -2, 3);
    const UT_Vector3T<double> a = UTvectorTimesMatrix(v, m), b = UTmatrixTimesVector(t, v);
    EXPECT_TRUE(sameElements(a, {b.x(), b.y(), b.z()}));
    // Column form: row i dotted with v, ((x-term + y-term) + z-term).
    EXPECT_TRUE(sameElements(UTmatrixTimesVector(m, v), {2 * 1.5 + -1 * -2.0 + 0.5 * 3,
                                                          1 * 1.5 + 3 * -2.0 + -2 * 3.0,
                                                          0.25 * 1.5 + 4 * -2.0 + 1 * 3.0}));
    UT_Vector3T<double> in = v;
    in.postmultiply(m); // reads every component before writing
    EXPECT_TRUE(sameElements(in, {a.x(), a.y(), a.z()}));
    in = v;
    in.premultiply(t);
    EXPECT_TRUE(sameElements(in, {a.x(), a.y(), a.z()}));
}

TEST(UT_Vector3TProductsTest, MixedPrecision)
{
    // int32_t with a float matrix: converted to float, summed, truncated: 1.5 gives 1.
    UT_Vector3T<int32_t> i(1, 1, 1);
    const UT_Matrix3T<float> halves(0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    i.premultiply(halves);
    EXPECT_TRUE(sameElements(i, {1, 1, 1}));
    // int64_t with a float matrix sums in float: 2^40 + 1 is lost; with double it is kept.
    const UT_Vector3T<int64_t> big((int64_t(1) << 40) + 1, 0, 0);
    EXPECT_EQ(UTvectorTimesMatrix(big, UT_Matrix3T<float>(1.0)).x(), int64_t(1) << 40);
    EXPECT_EQ(UTvectorTimesMatrix(big, UT_Matrix3T<double>(1.0)).x(), (int64_t(1) << 40) + 1);

    // A float vector with a double matrix sums in double and rounds once: 1 + 2^-24 + 2^-50
    // gives 1 + 2^-23, where float sums would give 1.
    const UT_Matrix3T<double> nudge(1, 0, 0, 0x1p-24 + 0x1p-50, 1, 0, 0, 0, 1);
    EXPECT_EQ(UTvectorTimesMatrix(UT_Vector3T<float>(1, 1, 0), nudge).x(), 1 + 0x1p-23f);
    // A double vector widens a float matrix.
    EXPECT_EQ(UTvectorTimesMatrix(UT_Vector3T<double>(1, 0x1p-30, 0), UT_Matrix3T<float>(1.0)).y(),
              0x1p-30);

    // Half with a float matrix: sums in float, rounded once: 2048 + 1 = 2049 gives 2050.
    const UT_Matrix3T<float> sum(2048, 0, 0, 1, 1, 0, 0, 0, 1);
    EXPECT_TRUE(sameElements(UTvectorTimesMatrix(UT_Vector3T<half>(h(1), h(1), h(0)), sum),
                             {2050, 1, 0}));
    // Half with a double matrix rounds twice: 2049 - 2^-30 to the float 2049, a tie, then
    // 2050; the nearest half of the double sum itself would be 2048.
    const UT_Matrix3T<double> twice(2049 - 0x1p-30, 0, 0, 0, 1, 0, 0, 0, 1);
    EXPECT_TRUE(sameElements(UTvectorTimesMatrix(UT_Vector3T<half>(h(1), h(1), h(1)), twice),
                             {2050, 1, 1}));
}

TEST(UT_Vector3TProductsTest, CrossProductMatrix)
{
    UT_Matrix3T<double> m(7.0);
    UT_Vector3T<float>(1, 2, 3).crossProductMatrix(m);
    EXPECT_TRUE(sameElements(m, {0, -3, 2, 3, 0, -1, -2, 1, 0}));
    const UT_Vector3T<double> w(4, 5, 6);
    // m·w = v × w and w·m = w × v.
    EXPECT_TRUE(sameElements(UTmatrixTimesVector(m, w), {-3, 6, -3}));
    EXPECT_TRUE(sameElements(UTvectorTimesMatrix(w, m), {3, -6, 3}));

    // Negated in the element type: a half +0 becomes -0, an int32_t most negative value wraps.
    UT_Matrix3T<float> f(7.0);
    UT_Vector3T<half>(half(half::FromBits, 0), h(1), h(2)).crossProductMatrix(f);
    EXPECT_TRUE(sameElements(f, {0, -2, 1, 2, 0, -0.0, -1, 0, 0}));
    UT_Vector3T<int32_t>(std::numeric_limits<int32_t>::min(), 0, 0).crossProductMatrix(f);
    EXPECT_EQ(f(1, 2), -0x1p31f);
    EXPECT_EQ(f(2, 1), -0x1p31f);
}

TEST(UT_Vector3TProductsTest, OuterProductMatrix)
{
    UT_Vector3T<float> v(0, 3, 4);
    UT_Matrix3T<double> m(7.0);
    EXPECT_EQ(&v.outerProductMatrix(m, true), &m);
    EXPECT_TRUE(sameElements(v, {0, 3 * (1 / 5.0f), 4 * (1 / 5.0f)}));
    const double y = v.y(), z = v.z(); // products in float, then widened
    EXPECT_TRUE(sameElements(m, {0, 0, 0, 0, double(v.y() * v.y()), double(v.y() * v.z()), 0,
                                 double(v.z() * v.y()), double(v.z() * v.z())}));
    EXPECT_NE(m(1, 2), y * z);

    UT_Vector3T<double> zero(0, 0, 0);
    zero.outerProductMatrix(m, true);
    EXPECT_TRUE(sameElements(m, {0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(sameElements(zero, {0, 0, 0}));

    // Without normalising, and in the element type: int32_t products wrap, half products stay
    // in float (2049 is kept, not rounded to half).
    UT_Matrix3T<float> f(7.0);
    UT_Vector3T<int32_t>(0x10000, 1, 2).outerProductMatrix(f, false);
    EXPECT_TRUE(sameElements(f, {0, 65536, 131072, 65536, 1, 2, 131072, 2, 4}));
    UT_Vector3T<half>(h(683), h(3), h(0)).outerProductMatrix(f, false);
    EXPECT_EQ(f(0, 1), 2049.0f);
}
} // namespace
