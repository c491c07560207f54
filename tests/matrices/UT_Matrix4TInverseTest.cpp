#include <UT/UT_Matrix4T.h>

#include <tests/support/ElementCompare.h>
#include <tests/support/Oracle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

namespace
{
/// Whether the components equal the values (as numbers: -0 equals 0).
template <typename V>
::testing::AssertionResult equals(const UT_Vector4T<V>& x, double a, double b, double c, double d)
{
    if (x(0) == a && x(1) == b && x(2) == c && x(3) == d)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << x(0) << ", " << x(1) << ", " << x(2) << ", " << x(3) << ")";
}

template <typename T>
class UT_Matrix4TInverseTyped : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_Matrix4TInverseTyped, Reals);

template <typename T>
UT_Matrix4T<T> diagonal(double a, double b, double c, double d)
{
    UT_Matrix4T<T> m(0.0);
    m(0, 0) = T(a);
    m(1, 1) = T(b);
    m(2, 2) = T(c);
    m(3, 3) = T(d);
    return m;
}

template <typename T>
bool sameBits(const UT_Matrix4T<T>& a, const UT_Matrix4T<T>& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

/// Well-conditioned matrices from a fixed sequence: elements in [-10, 10) plus ±25 on the
/// diagonal. With `affine`, column 3 is (0, 0, 0, 1).
std::vector<UT_Matrix4T<double>> randomMatrices(int n, bool affine = false)
{
    uint64_t seed = 4242;
    const auto next = [&seed]
    {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return double(seed >> 11) * 0x1p-52 - 1;
    };
    std::vector<UT_Matrix4T<double>> out;
    for (int k = 0; k < n; ++k)
    {
        UT_Matrix4T<double> m;
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned j = 0; j < 4; ++j)
                m(i, j) = next() * 10 + (i == j ? 25 * (next() < 0 ? -1 : 1) : 0);
        if (affine)
        {
            m(0, 3) = m(1, 3) = m(2, 3) = 0;
            m(3, 3) = 1;
        }
        out.push_back(m);
    }
    return out;
}

template <typename T, typename S>
UT_Matrix4T<T> narrowed(const UT_Matrix4T<S>& m)
{
    UT_Matrix4T<T> r;
    for (int k = 0; k < 16; ++k)
        r.data()[k] = T(m.data()[k]);
    return r;
}

TYPED_TEST(UT_Matrix4TInverseTyped, AdjugateInverse)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    M m = diagonal<T>(2, 2, 2, 1);
    EXPECT_EQ(m.invert(), 0);
    EXPECT_TRUE(m == diagonal<T>(0.5, 0.5, 0.5, 1)); // zeros of odd cofactors are -0

    // The bound on the determinant is absolute, 2^-23, in both instances.
    const M tiny = diagonal<T>(0.01, 0.01, 0.0001, 1);
    M target(7.0);
    EXPECT_EQ(tiny.invert(target), 1);
    EXPECT_TRUE(target == M(7.0));
    M same = tiny;
    EXPECT_EQ(same.invert(), 1);
    EXPECT_TRUE(sameBits(same, tiny));
    EXPECT_EQ(tiny.invertPivoted(target), 0);
    EXPECT_NEAR(target(2, 2), 10000, 1e-6 * 10000);

    // Exactly 2^-23 passes; a NaN determinant passes too.
    const M edge = diagonal<T>(0x1p-23, 1, 1, 1);
    EXPECT_EQ(edge.invert(target), 0);
    EXPECT_EQ(target(0, 0), T(0x1p23));
    EXPECT_EQ(diagonal<T>(std::nextafter(T(0x1p-23), T(0)), 1, 1, 1).invert(target), 1);
    EXPECT_EQ(M(std::numeric_limits<T>::quiet_NaN()).invert(target), 0);

    EXPECT_EQ(M(0.0).invert(target), 1);
}

TYPED_TEST(UT_Matrix4TInverseTyped, AdjugateIsTheTransposedCofactorsOverTheDeterminant)
{
    using T = TypeParam;
    for (const UT_Matrix4T<double>& source : randomMatrices(100))
    {
        const UT_Matrix4T<T> m = narrowed<T>(source);
        UT_Matrix4T<T> inverse;
        ASSERT_EQ(m.invert(inverse), 0);
        // The float instance forms 1/det in double.
        const T d = m.determinant();
        const T r = std::is_same_v<T, float> ? T(1.0 / double(d)) : T(1) / d;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
            {
                const T expected = m.cofactor(j, i) * r;
                EXPECT_EQ(std::memcmp(&inverse(i, j), &expected, sizeof expected), 0)
                    << i << " " << j << ": " << inverse(i, j) << " vs " << expected;
            }
        // In place reads the whole matrix first.
        UT_Matrix4T<T> inPlace = m;
        ASSERT_EQ(inPlace.invert(), 0);
        EXPECT_TRUE(sameBits(inPlace, inverse));
    }
}

TYPED_TEST(UT_Matrix4TInverseTyped, PivotedInverse)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    M m(0.0);
    EXPECT_EQ(m.invertPivoted(T(0)), 1);
    m = M(1.0);
    EXPECT_EQ(m.invertPivoted(T(5)), 1);
    m = M(1.0);
    EXPECT_EQ(m.invertPivoted(T(0)), 0);
    EXPECT_TRUE(m.isIdentity());
    // A negative tolerance does not make a pivot of nothing.
    m = M(0.0);
    EXPECT_EQ(m.invertPivoted(T(-1)), 1);

    // Affine matrices get column 3 back exactly.
    for (const UT_Matrix4T<double>& source : randomMatrices(100, true))
    {
        M a = narrowed<T>(source);
        ASSERT_EQ(a.invertPivoted(T(0)), 0);
        EXPECT_TRUE(a(0, 3) == 0 && a(1, 3) == 0 && a(2, 3) == 0 && a(3, 3) == 1);
        EXPECT_EQ(std::signbit(a(0, 3)) + std::signbit(a(1, 3)) + std::signbit(a(2, 3)), 0);
    }
    // m33 = 2 is not affine: column 3 is not forced, it holds 0.5 in m33.
    M scaled(1.0);
    scaled(3, 0) = 1;
    scaled(3, 1) = 2;
    scaled(3, 2) = 3;
    scaled(3, 3) = 2;
    ASSERT_EQ(scaled.invertPivoted(T(0)), 0);
    EXPECT_NEAR(scaled(3, 3), 0.5, 1e-6);
    EXPECT_NEAR(scaled(3, 2), -1.5, 1e-6);

    // Of two equal largest elements the first met row by row is the pivot. A singular matrix
    // shows it: pivoting on (1, 1) leaves row 1 as (0, 1/3, 0, 1); on (1, 3) it would have
    // swapped rows 1 and 3.
    M tie(0.0);
    tie(0, 0) = 1;
    tie(1, 1) = 3;
    tie(1, 3) = 3;
    EXPECT_EQ(tie.invertPivoted(T(0)), 1);
    EXPECT_EQ(tie(1, 0), 0);
    EXPECT_EQ(tie(1, 1), T(1) / T(3));
    EXPECT_EQ(tie(1, 2), 0);
    EXPECT_EQ(tie(1, 3), 1);
    EXPECT_TRUE(tie(3, 0) == 0 && tie(3, 1) == 0 && tie(3, 3) == 0);

    // A zero row with other elements non-zero is refused by every variant.
    M zeroRow(1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 9, 2, 1, 3, 1);
    M out;
    UT_Vector4T<T> x(9, 9, 9, 9);
    EXPECT_EQ(zeroRow.invert(out), 1);
    EXPECT_EQ(zeroRow.invertPivoted(out), 1);
    EXPECT_EQ(zeroRow.invertPivotedDouble(out), 1);
    EXPECT_EQ(zeroRow.solve(UT_Vector4T<T>(1, 2, 3, 4), x), 1);
    EXPECT_EQ(zeroRow.solveTransposed(UT_Vector4T<T>(1, 2, 3, 4), x), 1);
    EXPECT_TRUE(sameElements(x, {9, 9, 9, 9}));
}

TEST(UT_Matrix4TInverseTest, PivotedInDoublePrecision)
{
    for (const UT_Matrix4T<double>& source : randomMatrices(50))
    {
        const UT_Matrix4T<float> m = narrowed<float>(source);
        UT_Matrix4T<double> wide = narrowed<double>(narrowed<float>(source));
        ASSERT_EQ(wide.invertPivoted(0.0), 0);
        UT_Matrix4T<float> inverse;
        ASSERT_EQ(m.invertPivotedDouble(inverse), 0);
        EXPECT_TRUE(sameBits(inverse, narrowed<float>(wide)));
        // The double instance is invertPivoted with tolerance 0.
        UT_Matrix4T<double> a = source, b = source;
        EXPECT_EQ(a.invertPivotedDouble(), b.invertPivoted(0.0));
        EXPECT_TRUE(sameBits(a, b));
    }
    // The partly transformed state is written back on failure as well.
    UT_Matrix4T<float> tie(0.0);
    tie(0, 0) = 1;
    tie(1, 1) = 3;
    tie(1, 3) = 3;
    EXPECT_EQ(tie.invertPivotedDouble(), 1);
    EXPECT_EQ(tie(1, 1), float(1.0 / 3));
    EXPECT_EQ(tie(1, 3), 1);
}

TYPED_TEST(UT_Matrix4TInverseTyped, CramerSolves)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    const UT_Vector4T<T> b(1, -2, 4, 8);
    // The bound scales with the elements.
    for (double s : {1e-3, 1e3})
    {
        const M m(s);
        UT_Vector4T<T> x;
        ASSERT_EQ(m.solve(b, x), 0) << s;
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_NEAR(x(i), b(i) / s, 1e-5 * std::abs(b(i) / s));
    }
    UT_Vector4T<T> x(5, 5, 5, 5);
    EXPECT_EQ(diagonal<T>(1, 1, 1, 1e-8).solve(b, x), 1);
    EXPECT_EQ(diagonal<T>(1, 1, 1, 1e-8).solveTransposed(b, x), 1);
    // The zero matrix has no solution: refused, x untouched.
    EXPECT_EQ(M(0.0).solve(b, x), 1);
    EXPECT_EQ(M(0.0).solveTransposed(b, x), 1);
    EXPECT_TRUE(sameElements(x, {5, 5, 5, 5}));

    // Row vectors for solve, columns for solveTransposed.
    const M upper(1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const UT_Vector4T<T> e0(1, 0, 0, 0);
    ASSERT_EQ(upper.solve(e0, x), 0);
    EXPECT_TRUE(equals(x, 1, -2, 0, 0));
    ASSERT_EQ(upper.solveTransposed(e0, x), 0);
    EXPECT_TRUE(equals(x, 1, 0, 0, 0));
    const M symmetric(4, 1, 0, 0, 1, 3, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    UT_Vector4T<T> y;
    ASSERT_EQ(symmetric.solve(b, x), 0);
    ASSERT_EQ(symmetric.solveTransposed(b, y), 0);
    EXPECT_NEAR(x(0), 5.0 / 11, 1e-6);
    EXPECT_NEAR(x(1), -9.0 / 11, 1e-6);
    EXPECT_NEAR(x(2), 2, 1e-6);
    EXPECT_NEAR(x(3), 8, 1e-5);
    EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0);

    // Vectors of the other element type: b converted to T, x from T.
    UT_Vector4T<double> xd;
    ASSERT_EQ(upper.solve(UT_Vector4T<double>(1 + 0x1p-40, 0, 0, 0), xd), 0);
    if constexpr (std::is_same_v<T, float>)
        EXPECT_EQ(xd(0), 1); // rounded to float on the way in
    else
        EXPECT_EQ(xd(0), 1 + 0x1p-40);
    UT_Vector4T<float> xf;
    ASSERT_EQ(upper.solveTransposed(UT_Vector4T<float>(3, 1, 0, 0), xf), 0);
    EXPECT_TRUE(equals(xf, 1, 1, 0, 0));
}

TEST(UT_Matrix4TInverseTest, AgreesWithNumpy)
{
    if (!oracle::pythonHas({"numpy"}))
        GTEST_SKIP() << "python3-numpy is not installed";
    const std::vector<UT_Matrix4T<double>> matrices = randomMatrices(200);
    std::ostringstream input;
    input.precision(17);
    for (const UT_Matrix4T<double>& m : matrices)
    {
        for (int k = 0; k < 16; ++k)
            input << m.data()[k] << ' ';
        input << '\n';
    }
    // Per matrix: det, the inverse, x with x M = b (M^T x = b) and x with M x = b.
    const oracle::Result r = oracle::runPython(R"(
import sys, numpy as np
b = np.array([1.0, -2.0, 3.0, 0.5])
for line in sys.stdin:
    m = np.array([float(v) for v in line.split()]).reshape(4, 4)
    out = [np.linalg.det(m)] + list(np.linalg.inv(m).ravel())
    out += list(np.linalg.solve(m.T, b)) + list(np.linalg.solve(m, b))
    print(' '.join(repr(float(v)) for v in out))
)",
                                               input.str());
    ASSERT_TRUE(r.exited()) << r.output;
    std::istringstream results(r.output);
    const auto close = [](double got, double expected, double tol)
    { return std::abs(got - expected) <= tol * (1 + std::abs(expected)); };
    for (const UT_Matrix4T<double>& m : matrices)
    {
        double expected[25];
        for (double& e : expected)
            ASSERT_TRUE(results >> e);
        EXPECT_TRUE(close(m.determinant(), expected[0], 1e-12));

        UT_Matrix4T<double> adjugate, pivoted, pivotedDouble;
        ASSERT_EQ(m.invert(adjugate), 0);
        ASSERT_EQ(m.invertPivoted(pivoted), 0);
        ASSERT_EQ(m.invertPivotedDouble(pivotedDouble), 0);
        UT_Vector4T<double> row, column;
        const UT_Vector4T<double> b(1.0, -2.0, 3.0, 0.5);
        ASSERT_EQ(m.solve(b, row), 0);
        ASSERT_EQ(m.solveTransposed(b, column), 0);
        for (int k = 0; k < 16; ++k)
        {
            EXPECT_TRUE(close(adjugate.data()[k], expected[1 + k], 1e-13));
            EXPECT_TRUE(close(pivoted.data()[k], expected[1 + k], 1e-13));
            EXPECT_TRUE(close(pivotedDouble.data()[k], expected[1 + k], 1e-13));
        }
        for (unsigned k = 0; k < 4; ++k)
        {
            EXPECT_TRUE(close(row(k), expected[17 + k], 1e-13));
            EXPECT_TRUE(close(column(k), expected[21 + k], 1e-13));
        }

        // The float instance on the same matrices, to float precision.
        const UT_Matrix4T<float> f = narrowed<float>(m);
        UT_Matrix4T<float> fa, fp;
        ASSERT_EQ(f.invert(fa), 0);
        ASSERT_EQ(f.invertPivoted(fp), 0);
        UT_Vector4T<float> frow;
        ASSERT_EQ(f.solve(UT_Vector4T<float>(1.0f, -2.0f, 3.0f, 0.5f), frow), 0);
        for (int k = 0; k < 16; ++k)
        {
            EXPECT_TRUE(close(fa.data()[k], expected[1 + k], 2e-6));
            EXPECT_TRUE(close(fp.data()[k], expected[1 + k], 2e-6));
        }
        for (unsigned k = 0; k < 4; ++k)
            EXPECT_TRUE(close(frow(k), expected[17 + k], 2e-6));
    }
}
} // namespace
