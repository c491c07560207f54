// Polar decomposition, closest rotation, the inverse polar factors and the singular value
// decomposition of the 3x3 matrix.
#include "Matrix3Families.h"

#include <tests/support/ElementCompare.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
template <typename T>
class UT_Matrix3TPolar : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_Matrix3TPolar, Reals);

template <typename T>
UT_Matrix3T<T> transposeOf(const UT_Matrix3T<T>& m)
{
    UT_Matrix3T<T> t;
    return m.transposed(t);
}

TYPED_TEST(UT_Matrix3TPolar, PolarDecomposeExamples)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const T tight = T(0x1p-23);
    const double e = 10 * m3::tolerance<T>;
    M s;

    // A rotation is its own factor: the first step does not move it.
    const M r = m3::rz<T>(0.4) * m3::rx<T>(0.3);
    M m = r;
    ASSERT_TRUE(m.polarDecompose(&s, true, 64, tight));
    EXPECT_EQ(m, r);
    EXPECT_LT(m3::maxDifference(s, M(1.0)), e);

    // diag(2, 3, 4) = I·S. The factor is the iterate before the last step, so it may be
    // off by up to the tolerance.
    m = m3::diag<T>(2, 3, 4);
    ASSERT_TRUE(m.polarDecompose(&s, false, 64, T(1e-4)));
    EXPECT_LT(m3::maxDifference(m, M(1.0)), 1e-4);
    EXPECT_LT(m3::maxDifference(s, m3::diag<T>(2, 3, 4)), 4e-4);
    EXPECT_EQ(s(0, 1), s(1, 0)); // written symmetric

    // -diag(2, 3, 4): the polar factor is -I; the closest rotation moves the sign into the
    // stretch so that the product is kept.
    m = m3::diag<T>(-2, -3, -4);
    ASSERT_TRUE(m.polarDecompose(&s, false, 64, tight));
    EXPECT_LT(m3::maxDifference(m, M(-1.0)), e);
    EXPECT_LT(m3::maxDifference(s, m3::diag<T>(2, 3, 4)), 4 * e);
    m = m3::diag<T>(-2, -3, -4);
    ASSERT_TRUE(m.toClosestRotation(&s, false, 64, tight));
    EXPECT_LT(m3::maxDifference(m, M(1.0)), e);
    EXPECT_LT(m3::maxDifference(s, m3::diag<T>(-2, -3, -4)), 4 * e);

    // A reflection stays one; the closest rotation is its negation, with stretch -I.
    const M mirror = m3::diag<T>(-1, 1, 1);
    m = mirror;
    ASSERT_TRUE(m.polarDecompose(&s, true, 64, tight));
    EXPECT_EQ(m, mirror);
    EXPECT_LT(m3::maxDifference(s, M(1.0)), e);
    ASSERT_TRUE(m.toClosestRotation(&s, true, 64, tight));
    EXPECT_EQ(m, m3::diag<T>(1, -1, -1));
    EXPECT_LT(m3::maxDifference(s, M(-1.0)), e);

    // The stretch may be left out.
    m = m3::diag<T>(-2, -3, -4);
    ASSERT_TRUE(m.toClosestRotation(nullptr, true, 64, tight));
    EXPECT_LT(m3::maxDifference(m, M(1.0)), e);
}

TYPED_TEST(UT_Matrix3TPolar, PolarDecomposeFailuresWriteNothing)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const M sentinel(7.0);
    struct Case
    {
        const char* what;
        M input;
        int iterations;
    };
    const Case cases[] = {
        {"zero row: the first inverse fails", M(1, 2, 3, 0, 0, 0, 4, 5, 6), 64},
        {"no iterations", m3::diag<T>(2, 3, 4), 0},
        {"negative iterations", m3::diag<T>(2, 3, 4), -1},
        {"too few iterations to converge", m3::diag<T>(2, 3, 40), 2},
    };
    for (const Case& c : cases)
    {
        for (bool closest : {false, true})
        {
            M m = c.input, s = sentinel;
            const bool ok = closest ? m.toClosestRotation(&s, false, c.iterations, T(1e-6))
                                    : m.polarDecompose(&s, false, c.iterations, T(1e-6));
            EXPECT_FALSE(ok) << c.what;
            EXPECT_EQ(m, c.input) << c.what;
            EXPECT_EQ(s, sentinel) << c.what;
        }
    }
}

/// scipy's polar factors of the matrices as the input rounded to T sees them: u and p for
/// a = u·p, then p for a = p·u.
std::vector<std::vector<double>> scipyPolar(const std::vector<UT_Matrix3T<double>>& ms)
{
    std::vector<std::vector<double>> rows;
    const bool ok = m3::oracleRows(std::string(m3::theOraclePrelude) + R"(
import scipy.linalg
for m in matrices():
    u, p = scipy.linalg.polar(m, side='right')
    _, q = scipy.linalg.polar(m, side='left')
    emit(list(u.ravel()) + list(p.ravel()) + list(q.ravel()))
)",
                                   ms, rows);
    if (!ok)
        rows.clear();
    return rows;
}

/// The invertible matrices of the general family (random ones and repeated singular
/// values), rounded to T and held in double.
template <typename T>
std::vector<UT_Matrix3T<double>> invertibleFamily()
{
    const int count = 30;
    const std::vector<UT_Matrix3T<double>> all = m3::generalFamily(count, 109);
    std::vector<UT_Matrix3T<double>> out;
    for (size_t n = 0; n < all.size(); ++n)
        if (n < size_t(count) || n >= size_t(3 * count))
            out.push_back(m3::convert<double>(m3::convert<T>(all[n])));
    return out;
}

UT_Matrix3T<double> part(const std::vector<double>& row, int which)
{
    UT_Matrix3T<double> m;
    for (int k = 0; k < 9; ++k)
        m.data()[k] = row[9 * which + k];
    return m;
}

TYPED_TEST(UT_Matrix3TPolar, PolarAgreesWithScipy)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    if (!oracle::pythonHas({"numpy", "scipy.linalg"}))
        GTEST_SKIP() << "python3-scipy is not installed";
    const std::vector<UT_Matrix3T<double>> family = invertibleFamily<T>();
    const std::vector<std::vector<double>> rows = scipyPolar(family);
    ASSERT_EQ(rows.size(), family.size());

    // Newton's iteration converges quadratically, so the factor it returns is as good as the
    // tolerance; the float instance iterates in double and rounds once.
    const T tolerance = sizeof(T) == 4 ? T(0x1p-23) : T(1e-12);
    const double e = sizeof(T) == 4 ? 2e-6 : 1e-11;
    for (size_t n = 0; n < family.size(); ++n)
    {
        const M a = m3::convert<T>(family[n]);
        const UT_Matrix3T<double> u = part(rows[n], 0), right = part(rows[n], 1),
                                  left = part(rows[n], 2);
        const double size = std::max(1.0, family[n].normMax());

        M m = a, s;
        ASSERT_TRUE(m.polarDecompose(&s, false, 100, tolerance)) << n;
        EXPECT_LT(m3::maxDifference(m, u), e) << n;
        EXPECT_LT(m3::maxDifference(s, right), 4 * e * size) << n;
        EXPECT_TRUE(s.isSymmetric(0)) << n;

        m = a;
        ASSERT_TRUE(m.polarDecompose(&s, true, 100, tolerance)) << n;
        EXPECT_LT(m3::maxDifference(m, u), e) << n;
        EXPECT_LT(m3::maxDifference(s, left), 4 * e * size) << n;

        // The closest rotation keeps the product and has determinant +1.
        m = a;
        ASSERT_TRUE(m.toClosestRotation(&s, true, 100, tolerance)) << n;
        EXPECT_NEAR(m.determinant(), 1, 4 * e) << n;
        EXPECT_LT(m3::maxDifference(s * m, a), 4 * e * size) << n;
        EXPECT_LT(m3::orthonormalityError(m), 4 * e) << n;
    }
}

TYPED_TEST(UT_Matrix3TPolar, InversePolarFactors)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    // A singular value at or below the tolerance counts as 1e-5 and is inverted: 1e5 in
    // float, 1/9.999999747378752e-6 in double.
    M rt, inverse;
    m3::diag<T>(2, 0, 1).inversePolarFactors(rt, inverse, T(1e-6));
    const double big = sizeof(T) == 4 ? 1e5 : 1 / 9.999999747378752e-6;
    EXPECT_TRUE(sameElementArray(inverse.data(), {0.5, 0, 0, 0, big, 0, 0, 0, 1}));
    EXPECT_EQ(rt, m3::diag<T>(1, 0, 1));

    if (!oracle::pythonHas({"numpy", "scipy.linalg"}))
        GTEST_SKIP() << "python3-scipy is not installed";
    const std::vector<UT_Matrix3T<double>> family = invertibleFamily<T>();
    const std::vector<std::vector<double>> rows = scipyPolar(family);
    ASSERT_EQ(rows.size(), family.size());
    // The eigenvectors of MᵀM are as good as the Jacobi threshold, 1e-6 of its largest
    // element; the inverse root of MᵀM passes that on enlarged by its condition, the square
    // of M's.
    for (size_t n = 0; n < family.size(); ++n)
    {
        const M a = m3::convert<T>(family[n]);
        const UT_Matrix3T<double> u = part(rows[n], 0), p = part(rows[n], 1);
        UT_Matrix3T<double> pInverse;
        ASSERT_EQ(UT_Matrix3T<double>::invertCofactors(pInverse, p, 0), 0);
        const double condition = p.normInfinity() * pInverse.normInfinity();
        const double e = (sizeof(T) == 4 ? 4e-6 : 1e-6) * condition * condition;
        a.inversePolarFactors(rt, inverse, T(1e-6));
        EXPECT_LT(m3::maxDifference(inverse, pInverse), e * pInverse.normMax()) << n;
        EXPECT_LT(m3::maxDifference(rt, transposeOf(u)), e) << n;
    }
}

TYPED_TEST(UT_Matrix3TPolar, SvdExamples)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    M u, s, v;

    // The columns are sorted by length, and U and V carry the same permutation.
    m3::diag<T>(1, 3, 2).svd(u, s, v, T(1e-6));
    EXPECT_EQ(s, m3::diag<T>(3, 2, 1));
    const M permutation(0, 0, 1, 1, 0, 0, 0, 1, 0);
    EXPECT_EQ(u, permutation);
    EXPECT_EQ(v, permutation);

    // A negative diagonal of the triangular factor moves its sign into U.
    m3::diag<T>(-2, 1, 1).svd(u, s, v, T(1e-6));
    EXPECT_EQ(s, m3::diag<T>(2, 1, 1));
    EXPECT_EQ(u, m3::diag<T>(-1, 1, 1));
    EXPECT_EQ(v, M(1.0));

    // The zero matrix: nothing to rotate, zero singular values.
    M(0.0).svd(u, s, v, T(1e-6));
    EXPECT_EQ(s, M(0.0));
    EXPECT_EQ(u, M(1.0));
    EXPECT_EQ(v, M(1.0));
}

TYPED_TEST(UT_Matrix3TPolar, SvdAgreesWithNumpy)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    if (!oracle::pythonHas({"numpy"}))
        GTEST_SKIP() << "python3-numpy is not installed";
    std::vector<UT_Matrix3T<double>> family = m3::generalFamily(30, 110);
    for (UT_Matrix3T<double>& m : family)
        m = m3::convert<double>(m3::convert<T>(m));
    std::vector<std::vector<double>> rows;
    ASSERT_TRUE(m3::oracleRows(std::string(m3::theOraclePrelude) + R"(
for m in matrices():
    emit(np.linalg.svd(m, compute_uv=False))
)",
                               family, rows));

    // Singular values come from the columns of M·V, V the eigenvectors of MᵀM, and are
    // good to the Jacobi threshold (1e-6 of the largest element of MᵀM) over the largest
    // singular value; the product U·S·Vᵀ is M up to the residues left in S.
    const double e = sizeof(T) == 4 ? 2e-6 : 1e-12;
    for (size_t n = 0; n < family.size(); ++n)
    {
        const M a = m3::convert<T>(family[n]);
        const double size = std::max(1.0, rows[n][0]);
        M u, s, v;
        a.svd(u, s, v, T(1e-6));
        for (unsigned k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(s(k, k), rows[n][k], 1e-6 * size) << n << ' ' << k;
            EXPECT_GE(s(k, k), 0) << n;
        }
        // Sorted by the lengths of the columns of M·V, which the rotations then change by
        // rounding: equal or vanishing singular values may come out in either order.
        EXPECT_GE(s(0, 0), s(1, 1) - 10 * e * size) << n;
        EXPECT_GE(s(1, 1), s(2, 2) - 10 * e * size) << n;
        for (unsigned i = 1; i < 3; ++i)
            for (unsigned j = 0; j < i; ++j)
                EXPECT_LT(std::abs(double(s(i, j))), 10 * e * size) << n;
        EXPECT_LT(m3::orthonormalityError(u), 10 * e) << n;
        EXPECT_LT(m3::orthonormalityError(v), 10 * e) << n;
        EXPECT_LT(m3::maxDifference(u * s * transposeOf(v), a), 10 * e * size) << n;
    }
}

TEST(UT_Matrix3TPolarTest, SvdKeepsTheProductWhenItFlipsSigns)
{
    // A float matrix of rank 2, whose null direction Jacobi finds only to its threshold:
    // M·V keeps a visible element beside the diagonal in a row whose diagonal comes out
    // negative. Flipping that whole row with the column of U keeps U·S·Vᵀ = M.
    const UT_Matrix3T<float> a(0.7556265f, 0.147254616f, -0.934296608f, //
                               -0.498716533f, -0.169259951f, -0.104751445f, //
                               2.60953045f, 0.646744668f, -1.84320354f);
    UT_Matrix3T<float> u, s, v;
    a.svd(u, s, v, 1e-6f);
    EXPECT_GT(std::abs(s(1, 2)), 1e-6f);
    EXPECT_LT(m3::maxDifference(u * s * transposeOf(v), a), 2e-6);
    EXPECT_NEAR(s(0, 0), 3.4815812, 2e-6);
    EXPECT_NEAR(s(1, 1), 0.50776625, 2e-6);
}
} // namespace
