// Inverses of the 3x3 matrix: the cofactor inverse in place and into another matrix,
// Gauss-Jordan elimination with full pivoting, and the pseudo-inverse.
#include "Matrix3Families.h"

#include <tests/support/ElementCompare.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
template <typename T>
class UT_Matrix3TGaussJordan : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_Matrix3TGaussJordan, Reals);

TYPED_TEST(UT_Matrix3TGaussJordan, InvertInPlaceAndIntoAnother)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const M a(2, 0, 0, 0, 4, 0, 1, 0, 0.5);
    M m = a, out(7.0);
    EXPECT_EQ(m.invert(out, 0), 0);
    EXPECT_EQ(out, M(0.5, 0, 0, 0, 0.25, 0, -1, 0, 2));
    EXPECT_EQ(m, a);
    EXPECT_EQ(m.invert(0), 0);
    EXPECT_EQ(m, out);

    // |det| at or below the tolerance: 1, nothing written.
    m = a; // det 4
    out = M(7.0);
    EXPECT_EQ(m.invert(out, 4), 1);
    EXPECT_EQ(out, M(7.0));
    EXPECT_EQ(m.invert(4), 1);
    EXPECT_EQ(m, a);
    EXPECT_EQ(m.invert(out, T(3.5)), 0);
}

TYPED_TEST(UT_Matrix3TGaussJordan, GaussJordanExamples)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    M m(0.0);
    EXPECT_EQ(m.invertGaussJordan(), 1);

    // A permutation inverts exactly into its transpose: the row exchanges come back as
    // column exchanges.
    const M p(0, 0, 1, 1, 0, 0, 0, 1, 0);
    m = p;
    ASSERT_EQ(m.invertGaussJordan(), 0);
    M t;
    EXPECT_EQ(m, p.transposed(t));
    const M signedPermutation(0, -2, 0, 0, 0, 4, 0.5, 0, 0);
    ASSERT_EQ(signedPermutation.invertGaussJordan(m), 0);
    EXPECT_EQ(m, M(0, 0, 2, -0.5, 0, 0, 0, 0.25, 0));

    // Pivots on the 6, then on the -2/3 left in row 1; nothing above 0 is left for the
    // third step.
    m = M(1, 2, 3, 2, 4, 6, 0, 0, 1);
    EXPECT_EQ(m.invertGaussJordan(), 1);
    EXPECT_NE(m, M(1, 2, 3, 2, 4, 6, 0, 0, 1)); // left partly reduced

    // Into another matrix: the source is left alone.
    const M a(4, 1, 2, 1, 3, 0.5, 2, 0.5, 3);
    M out;
    ASSERT_EQ(a.invertGaussJordan(out), 0);
    EXPECT_LT(m3::maxDifference(a * out, M(1.0)), 10 * m3::tolerance<T>);
    EXPECT_EQ(a, M(4, 1, 2, 1, 3, 0.5, 2, 0.5, 3));
}

TEST(UT_Matrix3TGaussJordanTest, GaussJordanAgreesWithCofactors)
{
    const std::vector<UT_Matrix3T<double>> family = m3::generalFamily(40, 1101);
    for (int n = 0; n < 40; ++n)
    {
        const UT_Matrix3T<double>& a = family[n];
        UT_Matrix3T<double> gauss, cofactor;
        ASSERT_EQ(a.invertGaussJordan(gauss), 0) << n;
        ASSERT_EQ(a.invert(cofactor, 0), 0) << n;
        EXPECT_LT(m3::maxDifference(gauss, cofactor), 1e-12 * cofactor.normMax()) << n;
    }
}
TYPED_TEST(UT_Matrix3TGaussJordan, PseudoInverseExamples)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const double e = 10 * m3::tolerance<T>;
    struct Case
    {
        const char* what;
        M input, expected;
    };
    const Case cases[] = {
        {"rank 1", m3::diag<T>(2, 0, 0), m3::diag<T>(0.5, 0, 0)},
        {"rank 2", m3::diag<T>(2, 4, 0), m3::diag<T>(0.5, 0.25, 0)},
        // 1e-9 < 2·1e-6: counts as rank 2.
        {"below the relative tolerance", m3::diag<T>(2, 1e-9, 1), m3::diag<T>(0.5, 0, 1)},
        {"rank 0", M(0.0), M(0.0)},
        {"full rank", m3::diag<T>(2, 4, -8), m3::diag<T>(0.5, 0.25, -0.125)},
        {"rank 1, not diagonal", M(1, 2, 3, 2, 4, 6, 3, 6, 9),
         M(1, 2, 3, 2, 4, 6, 3, 6, 9) * (1.0 / 196)},
        {"rank 2, not diagonal", M(1, 2, 3, 2, 4, 6, 0, 0, 1),
         M(1, 2, -15, 2, 4, -30, 0, 0, 25) * (1.0 / 25)},
    };
    for (const Case& c : cases)
    {
        M m = c.input;
        EXPECT_EQ(m.pseudoInvert(T(1e-6)), 0) << c.what;
        EXPECT_LT(m3::maxDifference(m, c.expected), e * (1 + c.expected.normMax())) << c.what;
    }
}

TYPED_TEST(UT_Matrix3TGaussJordan, PseudoInverseAgreesWithNumpy)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    if (!oracle::pythonHas({"numpy"}))
        GTEST_SKIP() << "python3-numpy is not installed";
    // Random matrices of full rank, rank 2 and rank 1, and with a repeated singular value,
    // each as T holds it.
    std::vector<UT_Matrix3T<double>> family = m3::generalFamily(30, 1102);
    for (UT_Matrix3T<double>& m : family)
        m = m3::convert<double>(m3::convert<T>(m));
    std::vector<std::vector<double>> rows;
    // The rank by the same relative cut as ours, on the singular values.
    ASSERT_TRUE(m3::oracleRows(std::string(m3::theOraclePrelude) + R"(
for m in matrices():
    emit(np.linalg.pinv(m, rcond=1e-5).ravel())
)",
                               family, rows));
    for (size_t n = 0; n < family.size(); ++n)
    {
        UT_Matrix3T<double> expected;
        for (int k = 0; k < 9; ++k)
            expected.data()[k] = rows[n][k];
        M m = m3::convert<T>(family[n]);
        ASSERT_EQ(m.pseudoInvert(T(1e-5)), 0) << n;
        const double size = std::max(1.0, expected.normMax());
        const double e = sizeof(T) == 4 ? 1e-4 : 1e-12;
        EXPECT_LT(m3::maxDifference(m, expected), e * size * size) << n;
    }
}
} // namespace
