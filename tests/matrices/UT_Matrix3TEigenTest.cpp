// Eigen-decomposition of the 3x3 matrix: the two Jacobi routines for symmetric matrices and
// the eigenvalues of a general matrix from its characteristic cubic.
#include "Matrix3Families.h"

#include <tests/support/ElementCompare.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace
{
template <typename T>
class UT_Matrix3TEigen : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_Matrix3TEigen, Reals);

constexpr double theHalfRoot = 0.70710678118654752;

template <typename T>
std::array<double, 3> sortedDiagonal(const UT_Matrix3T<T>& d)
{
    std::array<double, 3> v = {double(d(0, 0)), double(d(1, 1)), double(d(2, 2))};
    std::sort(v.begin(), v.end());
    return v;
}

TYPED_TEST(UT_Matrix3TEigen, JacobiDiagonalizeExamples)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const T tol = T(1e-6);
    M v, d;

    // Nothing to rotate: one sweep, V = I, D = A, even with a budget of one rotation.
    const M diagonal = m3::diag<T>(3, -1, 2);
    EXPECT_TRUE(diagonal.jacobiDiagonalize(v, d, tol, 1));
    EXPECT_EQ(v, M(1.0));
    EXPECT_EQ(d, diagonal);
    // The floor of the threshold keeps the zero matrix from rotating.
    EXPECT_TRUE(M(0.0).jacobiDiagonalize(v, d, tol, 100));
    EXPECT_EQ(d, M(0.0));

    // No budget: nothing happens and the result is false.
    const M a(2, 1, 0, 1, 2, 0, 0, 0, 3);
    EXPECT_FALSE(a.jacobiDiagonalize(v, d, tol, 0));
    EXPECT_EQ(v, M(1.0));
    EXPECT_EQ(d, a);

    // Equal diagonal elements: a rotation by π/4 with the sign of the off-diagonal sum, and
    // the second sweep finds nothing left. The eigenvalues stay unsorted.
    const double c = theHalfRoot, e = 10 * m3::tolerance<T>;
    ASSERT_TRUE(a.jacobiDiagonalize(v, d, tol, 100));
    EXPECT_LT(m3::maxDifference(v, M(c, -c, 0, c, c, 0, 0, 0, 1)), e);
    EXPECT_LT(m3::maxDifference(d, m3::diag<T>(1, 3, 3)), e);
    EXPECT_EQ(d(1, 0), 0);
    EXPECT_EQ(d(0, 1), 0);

    const M negative(2, -1, 0, -1, 2, 0, 0, 0, 3);
    ASSERT_TRUE(negative.jacobiDiagonalize(v, d, tol, 100));
    EXPECT_LT(m3::maxDifference(v, M(c, c, 0, -c, c, 0, 0, 0, 1)), e);
    EXPECT_LT(m3::maxDifference(d, m3::diag<T>(1, 3, 3)), e);

    // The outputs may be the matrix itself.
    M self = a;
    self.jacobiDiagonalize(v, self, tol, 100);
    EXPECT_EQ(self, d);
}

TYPED_TEST(UT_Matrix3TEigen, JacobiBudgetEndsOnlyBetweenSweeps)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    // A full matrix needs three rotations in its first sweep: a budget of 1, 2 or 3 lets that
    // sweep finish and stops before the next one.
    const M a(4, 1, 2, 1, 3, 0.5, 2, 0.5, 1);
    M v1, d1, v, d;
    EXPECT_FALSE(a.jacobiDiagonalize(v1, d1, T(1e-6), 1));
    for (int budget : {2, 3})
    {
        EXPECT_FALSE(a.jacobiDiagonalize(v, d, T(1e-6), budget));
        EXPECT_EQ(v, v1);
        EXPECT_EQ(d, d1);
    }
    EXPECT_NE(d1(1, 0), 0); // the later rotations of the sweep filled it again
    EXPECT_FALSE(a.jacobiDiagonalize(v, d, T(1e-6), 4));
    EXPECT_NE(d, d1);
    EXPECT_TRUE(a.jacobiDiagonalize(v, d, T(1e-6), 100));
}

TYPED_TEST(UT_Matrix3TEigen, ToEigenvectorsExamples)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const double c = theHalfRoot, e = 10 * m3::tolerance<T>;

    M m = m3::diag<T>(3, -1, 2);
    m.toEigenvectors();
    EXPECT_EQ(m, M(1.0));

    // Columns (c, -c, 0), (c, c, 0), (0, 0, 1) for the eigenvalues 1, 3, 3 in that order.
    const M a(2, 1, 0, 1, 2, 0, 0, 0, 3);
    m = a;
    m.toEigenvectors();
    EXPECT_LT(m3::maxDifference(m, M(c, c, 0, -c, c, 0, 0, 0, 1)), e);
    M t;
    m.transposed(t);
    EXPECT_LT(m3::maxDifference(t * a * m, m3::diag<T>(1, 3, 3)), e);

    // The lower triangle is never read, not even a NaN in it.
    const T nan = std::numeric_limits<T>::quiet_NaN();
    M upper(4, 1, 2, nan, 3, 0.5, -7, nan, 1), full(4, 1, 2, 1, 3, 0.5, 2, 0.5, 1);
    upper.toEigenvectors();
    full.toEigenvectors();
    EXPECT_TRUE(sameElementArray(upper.data(), {full(0, 0), full(0, 1), full(0, 2), full(1, 0),
                                                full(1, 1), full(1, 2), full(2, 0), full(2, 1),
                                                full(2, 2)}));

    // An upper triangle that never becomes zero (a NaN) ends as the identity after 30 sweeps.
    M lost(1, nan, 0, 0, 2, 0, 0, 0, 3);
    lost.toEigenvectors();
    EXPECT_EQ(lost, M(1.0));
}

/// Largest |Vᵀ·D·V - A| for eigenvectors as rows, and how far V is from orthonormal.
template <typename T>
double jacobiResidual(const UT_Matrix3T<T>& a, const UT_Matrix3T<T>& v, const UT_Matrix3T<T>& d)
{
    UT_Matrix3T<T> vt;
    v.transposed(vt);
    return m3::maxDifference(vt * d * v, a);
}

TYPED_TEST(UT_Matrix3TEigen, SymmetricAgreesWithEigh)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    if (!oracle::pythonHas({"numpy"}))
        GTEST_SKIP() << "python3-numpy is not installed";
    const std::vector<UT_Matrix3T<double>> family = m3::symmetricFamily(40, 108);
    std::vector<std::vector<double>> rows;
    ASSERT_TRUE(m3::oracleRows(std::string(m3::theOraclePrelude) + R"(
for m in matrices():
    emit(np.linalg.eigh(m)[0])
)",
                               family, rows));

    // The Jacobi threshold is relative: off-diagonal elements up to 1e-6 of the largest are
    // cleared, which moves an eigenvalue by at most that much of the matrix's size and
    // Vᵀ·D·V off A by a few times that (float rounding adds to both).
    const double relative = sizeof(T) == 4 ? 4e-6 : 1e-6;
    for (size_t n = 0; n < family.size(); ++n)
    {
        const M a = m3::convert<T>(family[n]);
        const double size = std::max(1.0, double(a.normMax()));
        M v, d;
        ASSERT_TRUE(a.jacobiDiagonalize(v, d, T(1e-6), 100)) << n;
        const std::array<double, 3> found = sortedDiagonal(d);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(found[k], rows[n][k], relative * size) << n;
        EXPECT_LT(jacobiResidual(a, v, d), 6 * relative * size) << n;
        EXPECT_LT(m3::orthonormalityError(v), 10 * m3::tolerance<T>) << n;

        // The classical routine goes on to full precision: Vᵀ·A·V is diagonal with the same
        // eigenvalues.
        const double full = sizeof(T) == 4 ? 4e-6 : 1e-13;
        M columns = a, t;
        columns.toEigenvectors();
        columns.transposed(t);
        const M diagonalised = t * a * columns;
        const std::array<double, 3> again = sortedDiagonal(diagonalised);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(again[k], rows[n][k], full * size) << n;
        double offDiagonal = 0;
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 3; ++j)
                offDiagonal = std::max(offDiagonal, i == j ? 0 : std::abs(double(diagonalised(i, j))));
        EXPECT_LT(offDiagonal, full * size) << n;
        EXPECT_LT(m3::orthonormalityError(columns), 10 * m3::tolerance<T>) << n;
    }
}

TYPED_TEST(UT_Matrix3TEigen, EigenvaluesFromTheCubic)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    UT_Vector3T<T> re, im;

    // Unsorted, in the cubic solver's order.
    EXPECT_EQ(m3::diag<T>(1, 2, 3).eigenvalues(re, im), 3);
    EXPECT_LT(m3::maxDifference(re, UT_Vector3T<T>(1, 3, 2)), 1e-5);
    EXPECT_TRUE(sameElements(im, {0, 0, 0}));

    // Rz(90°): the complex pair ±i, whose imaginary parts carry the solver's √3/2 constant.
    EXPECT_EQ(M(0, 1, 0, -1, 0, 0, 0, 0, 1).eigenvalues(re, im), 1);
    EXPECT_LT(m3::maxDifference(re, UT_Vector3T<T>(1, 0, 0)), 1e-6);
    EXPECT_NEAR(im(1), 0.9999999991, 1e-6);
    EXPECT_EQ(im(2), -im(1));

    // A triple root takes the one-real-root path.
    EXPECT_EQ(M(1.0).eigenvalues(re, im), 1);
    EXPECT_LT(m3::maxDifference(re, UT_Vector3T<T>(1, 1, 1)), 1e-6);
    EXPECT_LT(m3::maxDifference(im, UT_Vector3T<T>(0, 0, 0)), 1e-6);

    // A singular matrix: the root 0 first, then the quadratic's two.
    EXPECT_EQ(m3::diag<T>(2, 0, 5).eigenvalues(re, im), 3);
    EXPECT_EQ(re(0), 0);
    EXPECT_LT(m3::maxDifference(re, UT_Vector3T<T>(0, 5, 2)), 1e-5);
}

TEST(UT_Matrix3TEigenTest, EigenvaluesMixedPrecision)
{
    // Float matrices with double roots and double matrices with float roots.
    const UT_Matrix3T<double> d(2.5, 1, 0.25, -1, 3, 0.5, 0.125, 2, 1);
    const UT_Matrix3T<float> f = m3::convert<float>(d);
    UT_Vector3T<double> re, im, reWide, imWide;
    UT_Vector3T<float> reNarrow, imNarrow;
    const int count = d.eigenvalues(re, im);
    EXPECT_EQ(f.eigenvalues(reWide, imWide), count);
    EXPECT_EQ(d.eigenvalues(reNarrow, imNarrow), count);
    EXPECT_LT(m3::maxDifference(reWide, re), 1e-6);
    EXPECT_LT(m3::maxDifference(imWide, im), 1e-6);
    EXPECT_LT(m3::maxDifference(reNarrow, re), 1e-5);
    EXPECT_LT(m3::maxDifference(imNarrow, im), 1e-5);
}

TEST(UT_Matrix3TEigenTest, EigenvaluesAgreeWithNumpy)
{
    if (!oracle::pythonHas({"numpy"}))
        GTEST_SKIP() << "python3-numpy is not installed";
    const std::vector<UT_Matrix3T<double>> family = m3::generalFamily(30, 103);
    std::vector<std::vector<double>> rows;
    // Roots sorted by real, then imaginary part, on both sides.
    ASSERT_TRUE(m3::oracleRows(std::string(m3::theOraclePrelude) + R"(
for m in matrices():
    w = sorted(np.linalg.eigvals(m), key=lambda z: (round(z.real, 6), z.imag))
    emit([z.real for z in w] + [z.imag for z in w])
)",
                               family, rows));
    for (size_t n = 0; n < family.size(); ++n)
    {
        UT_Vector3T<double> re, im;
        family[n].eigenvalues(re, im);
        std::array<std::pair<double, double>, 3> roots;
        for (unsigned k = 0; k < 3; ++k)
            roots[k] = {re(k), im(k)};
        std::sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) {
            const double ra = std::round(a.first * 1e6), rb = std::round(b.first * 1e6);
            return ra != rb ? ra < rb : a.second < b.second;
        });
        // Closed-form roots of a cubic: a double root loses half the digits.
        const double tol = 1e-6 * std::max(1.0, family[n].normMax());
        for (unsigned k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(roots[k].first, rows[n][k], tol) << n;
            EXPECT_NEAR(roots[k].second, rows[n][3 + k], tol) << n;
        }
    }
}
} // namespace
