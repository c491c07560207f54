// The orthogonal reductions and iterations of the dense solver: Householder vectors, the
// bidiagonal, Hessenberg and Hessenberg-triangular forms, the real Schur form, the QZ
// iteration and the singular values, checked by their defining identities and against scipy.
#include "DenseTestSupport.h"

#include "../support/Oracle.h"

#include <UT/UT_DenseMatrixT.h>
#include <UT/UT_DenseSolverT.h>
#include <UT/UT_VectorT.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using dense::Eigenvalues;
using dense::expectSameEigenvalues;
using dense::firstDifference;
using dense::identity;
using dense::matrixOf;
using dense::numbersIn;
using dense::pythonInput;
using dense::randomMatrix;
using dense::vectorOf;

namespace
{
template <typename T>
class UT_DenseSolverTReduction : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_DenseSolverTReduction, Reals);

/// Rounding scale of the element type.
template <typename T>
constexpr double theEpsilon = double(std::numeric_limits<T>::epsilon());

template <typename T>
UT_DenseMatrixT<T> product(const UT_DenseMatrixT<T>& a, const UT_DenseMatrixT<T>& b)
{
    UT_DenseMatrixT<T> p(1, a.rowCount(), 1, b.colCount());
    a.postMult(b, p);
    return p;
}

template <typename T>
UT_DenseMatrixT<T> transposed(const UT_DenseMatrixT<T>& a)
{
    UT_DenseMatrixT<T> t(1, a.colCount(), 1, a.rowCount());
    a.transposeInto(t);
    return t;
}

/// The largest magnitude of a - b, over a's bounds.
template <typename T>
double largestDifference(const UT_DenseMatrixT<T>& a, const UT_DenseMatrixT<T>& b)
{
    double largest = 0;
    for (int32_t i = a.getRowLow(); i <= a.getRowHigh(); ++i)
        for (int32_t j = a.getColLow(); j <= a.getColHigh(); ++j)
            largest = std::max(largest, std::fabs(double(a(i, j)) - double(b(i, j))));
    return largest;
}

/// The largest magnitude below the diagonal `band` places down (1: below the subdiagonal).
template <typename T>
double largestBelow(const UT_DenseMatrixT<T>& a, int32_t band)
{
    double largest = 0;
    for (int32_t i = 1; i <= a.rowCount(); ++i)
        for (int32_t j = 1; j < i - band + 1 && j <= a.colCount(); ++j)
            largest = std::max(largest, std::fabs(double(a(i, j))));
    return largest;
}

/// The roots of p z^2 - q z + r.
Eigenvalues quadraticRoots(double p, double q, double r)
{
    const std::complex<double> root = std::sqrt(std::complex<double>(q * q - 4 * p * r));
    return {(q + root) / (2 * p), (q - root) / (2 * p)};
}

/// The eigenvalues of the quasi-triangular pencil (a, b) from its 1x1 and 2x2 diagonal
/// blocks; b = null stands for the identity.
template <typename T>
Eigenvalues blockEigenvalues(const UT_DenseMatrixT<T>& a, const UT_DenseMatrixT<T>* b = nullptr)
{
    const auto bv = [b](int32_t i, int32_t j) { return b ? double((*b)(i, j)) : double(i == j); };
    Eigenvalues found;
    const int32_t n = a.rowCount();
    for (int32_t i = 1; i <= n; ++i)
    {
        if (i < n && a(i + 1, i) != 0)
        {
            // det(A - z B) on the block, B upper triangular.
            const double a11 = a(i, i), a12 = a(i, i + 1), a21 = a(i + 1, i), a22 = a(i + 1, i + 1);
            const double b11 = bv(i, i), b12 = bv(i, i + 1), b22 = bv(i + 1, i + 1);
            const Eigenvalues pair =
                quadraticRoots(b11 * b22, a11 * b22 + a22 * b11 - a21 * b12, a11 * a22 - a12 * a21);
            found.insert(found.end(), pair.begin(), pair.end());
            ++i;
            continue;
        }
        found.push_back(double(a(i, i)) / bv(i, i));
    }
    return found;
}

/// The eigenvalues that python prints for the matrices of the input (real and imaginary parts
/// after each other).
Eigenvalues pythonEigenvalues(const std::string& expression, const std::string& input)
{
    const std::string script = std::string(dense::thePythonReader) +
                               "import scipy.linalg\n"
                               "m = matrices()\n"
                               "for z in " + expression + ":\n"
                               "    print(repr(float(z.real)), repr(float(z.imag)))\n";
    const oracle::Result result = oracle::runPython(script, input);
    EXPECT_TRUE(result.exited(0)) << result.output;
    const std::vector<double> numbers = numbersIn(result.output);
    Eigenvalues values;
    for (size_t k = 0; k + 1 < numbers.size(); k += 2)
        values.emplace_back(numbers[k], numbers[k + 1]);
    return values;
}

bool haveScipy()
{
    return oracle::pythonHas({"numpy", "scipy.linalg"});
}
} // namespace

// --- Householder vector ------------------------------------------------------------------------

namespace
{
template <typename T, typename S>
void expectHouseholderCases()
{
    SCOPED_TRACE(::testing::Message() << sizeof(T) << "-byte input, " << sizeof(S) << "-byte vector");
    const UT_DenseSolverT<T> solver;
    struct Case
    {
        std::vector<double> x, v;
        double beta;
    };
    const Case cases[] = {
        {{3, 4}, {1, -2}, 0.4},
        {{-3, 4}, {1, -0.5}, 1.6},
        {{2, 0, 0}, {1, 0, 0}, 0},  // nothing to reflect: no scaling either
        {{-7}, {1}, 0},             // one element
        {{0, 0, 5}, {1, 0, -1}, 1}, // x(1) = 0 takes the x1 - mu branch
    };
    for (const Case& k : cases)
    {
        const int32_t n = int32_t(k.x.size());
        UT_VectorT<T> x(1, n);
        UT_DenseMatrixT<T> column(1, n, 1, 1), row(1, 1, 1, n);
        for (int32_t i = 1; i <= n; ++i)
            x(i) = column(i, 1) = row(1, i) = T(k.x[size_t(i - 1)]);
        for (int form = 0; form < 3; ++form)
        {
            UT_VectorT<S> v(1, n);
            T beta = -1;
            if (form == 0)
                solver.computeHouseholder(x, v, beta);
            else
                solver.computeHouseholder(form == 1 ? column : row, v, beta);
            EXPECT_NEAR(double(beta), k.beta, 1e-6) << "form " << form << ", x(1) " << k.x[0];
            for (int32_t i = 1; i <= n; ++i)
                EXPECT_NEAR(double(v(i)), k.v[size_t(i - 1)], 1e-6) << "form " << form << ", element " << i;
        }
    }

    // Neither a column nor a row: v and beta stay.
    UT_VectorT<S> v = vectorOf<S>(1, {9, 9});
    T beta = 5;
    solver.computeHouseholder(matrixOf<T>({{3, 4}, {1, 2}, {0, 1}}), v, beta);
    EXPECT_EQ(beta, 5);
    EXPECT_EQ(v(1), 9);
    // A v longer than x: the elements beyond are scaled by 1 / v(1) with the rest.
    UT_VectorT<S> wide = vectorOf<S>(1, {0, 0, 6});
    solver.computeHouseholder(vectorOf<T>(1, {3, 4}), wide, beta);
    EXPECT_EQ(wide(3), -3);
}
} // namespace

TEST(UT_DenseSolverReduction, HouseholderVectorCases)
{
    expectHouseholderCases<float, float>();
    expectHouseholderCases<float, double>();
    expectHouseholderCases<double, float>();
    expectHouseholderCases<double, double>();
}

TYPED_TEST(UT_DenseSolverTReduction, HouseholderReflectionMapsOntoTheFirstAxis)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    for (uint64_t seed : {1, 2, 3})
    {
        const UT_DenseMatrixT<T> x = randomMatrix<T>(7, 1, seed);
        UT_VectorT<T> v(1, 7);
        T beta = 0;
        solver.computeHouseholder(x, v, beta);
        // (I - beta v v^T) x = |x| e1
        double vx = 0, norm = 0;
        for (int32_t i = 1; i <= 7; ++i)
        {
            vx += double(v(i)) * double(x(i, 1));
            norm += double(x(i, 1)) * double(x(i, 1));
        }
        EXPECT_NEAR(double(x(1, 1)) - double(beta) * double(v(1)) * vx, std::sqrt(norm), 20 * theEpsilon<T>);
        for (int32_t i = 2; i <= 7; ++i)
            EXPECT_NEAR(double(x(i, 1)) - double(beta) * double(v(i)) * vx, 0, 20 * theEpsilon<T>);
    }
}

TYPED_TEST(UT_DenseSolverTReduction, HouseholderReflectionStaysOrthogonalAtEveryScale)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    // Tails far below the first element, and elements whose squares leave the normal range:
    // the reflection must still be orthogonal (beta v.v = 2, or the identity when there is
    // nothing to reflect) and map x onto |x| e1.
    const double big = sizeof(T) == 4 ? 1e30 : 1e300;
    for (double scale : {1.0, 1 / big, big})
        for (double tail : {1e-5, 1e-10, 1e-11, 3e-23, 1e-30, 1e-200})
        {
            SCOPED_TRACE(::testing::Message() << scale << " " << tail);
            const UT_VectorT<T> x = vectorOf<T>(1, {scale, -tail * scale, tail * scale});
            UT_VectorT<T> v(1, 3);
            T beta = -1;
            solver.computeHouseholder(x, v, beta);
            double vv = 0, vx = 0, norm = 0;
            for (int32_t i = 1; i <= 3; ++i)
            {
                ASSERT_TRUE(std::isfinite(double(v(i)))) << i;
                vv += double(v(i)) * double(v(i));
                vx += double(v(i)) * double(x(i));
                norm += (double(x(i)) / scale) * (double(x(i)) / scale);
            }
            ASSERT_TRUE(std::isfinite(double(beta)));
            if (beta != 0)
            {
                EXPECT_NEAR(double(beta) * vv, 2, 1e-5);
            }
            EXPECT_NEAR((double(x(1)) - double(beta) * double(v(1)) * vx) / scale, std::sqrt(norm), 1e-5);
            for (int32_t i = 2; i <= 3; ++i)
                EXPECT_NEAR((double(x(i)) - double(beta) * double(v(i)) * vx) / scale, 0, 10 * theEpsilon<T>) << i;
        }
}

// --- Condensed forms ---------------------------------------------------------------------------

TYPED_TEST(UT_DenseSolverTReduction, Bidiagonalization)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    // Fewer rows than columns: refused, untouched.
    UT_DenseMatrixT<T> wide = randomMatrix<T>(2, 3, 4);
    const UT_DenseMatrixT<T> wideBefore = wide;
    EXPECT_EQ(solver.bidiagonalize(wide), -1);
    EXPECT_EQ(firstDifference(wide, wideBefore), "");

    for (int32_t m : {4, 7})
    {
        SCOPED_TRACE(m);
        // Lower bounds other than 1 are read as 1-based.
        UT_DenseMatrixT<T> a = randomMatrix<T>(m, 4, uint64_t(m), 0, -2);
        const double norm = a.normFrobenius();
        ASSERT_EQ(solver.bidiagonalize(a), 0);
        UT_DenseMatrixT<T> b(1, 1, a);
        // Only the diagonal and the superdiagonal remain, up to rounding, and the reflections
        // keep the Frobenius norm.
        for (int32_t i = 1; i <= m; ++i)
            for (int32_t j = 1; j <= 4; ++j)
                if (j != i && j != i + 1)
                {
                    EXPECT_NEAR(double(b(i, j)), 0, 20 * theEpsilon<T>) << i << ", " << j;
                }
        EXPECT_NEAR(double(b.normFrobenius()), norm, 20 * theEpsilon<T> * norm);
    }
}

TYPED_TEST(UT_DenseSolverTReduction, HessenbergWithAndWithoutQ)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    // 2x2: already Hessenberg; Q the identity.
    UT_DenseMatrixT<T> small = matrixOf<T>({{1, 2}, {3, 4}});
    UT_DenseMatrixT<T> q = randomMatrix<T>(2, 2, 1);
    solver.reduceToHessenberg(small, q);
    EXPECT_EQ(firstDifference(small, matrixOf<T>({{1, 2}, {3, 4}})), "");
    EXPECT_EQ(firstDifference(q, identity<T>(2)), "");

    for (bool symmetric : {false, true})
    {
        SCOPED_TRACE(symmetric);
        UT_DenseMatrixT<T> a = randomMatrix<T>(6, 6, 9);
        if (symmetric)
            for (int32_t i = 1; i <= 6; ++i)
                for (int32_t j = 1; j < i; ++j)
                    a(i, j) = a(j, i);
        const UT_DenseMatrixT<T> input = a;
        UT_DenseMatrixT<T> plain = a;
        UT_DenseMatrixT<T> vectors(1, 6, 1, 6);
        solver.reduceToHessenberg(a, vectors);
        solver.reduceToHessenberg(plain);
        // With Q the zeros below the subdiagonal are exact, and the input is Q H Q^T.
        EXPECT_EQ(largestBelow(a, 2), 0);
        EXPECT_LE(largestDifference(product(product(vectors, a), transposed(vectors)), input), 50 * theEpsilon<T>);
        EXPECT_LE(largestDifference(product(transposed(vectors), vectors), identity<T>(6)), 20 * theEpsilon<T>);
        // Without Q only the residue stays below; the rest is the same H.
        EXPECT_LE(largestBelow(plain, 2), 20 * theEpsilon<T>);
        for (int32_t i = 1; i <= 6; ++i)
            for (int32_t j = std::max(1, i - 1); j <= 6; ++j)
                EXPECT_EQ(plain(i, j), a(i, j)) << i << ", " << j;
        if (!symmetric)
            continue;
        for (int32_t i = 1; i <= 6; ++i)
            for (int32_t j = i + 2; j <= 6; ++j)
                EXPECT_NEAR(double(a(i, j)), 0, 50 * theEpsilon<T>) << i << ", " << j;
    }
}

TEST(UT_DenseSolverReduction, HessenbergAgreesWithScipy)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3-scipy is not installed";
    const UT_DenseSolverT<double> solver;
    const UT_DenseMatrixT<double> input = randomMatrix<double>(12, 12, 31);
    UT_DenseMatrixT<double> h = input;
    UT_DenseMatrixT<double> q(1, 12, 1, 12);
    solver.reduceToHessenberg(h, q);
    const std::string script = std::string(dense::thePythonReader) +
                               "import scipy.linalg\n"
                               "print(' '.join(repr(float(v)) for v in scipy.linalg.hessenberg(matrices()[0]).flatten()))\n";
    const oracle::Result result = oracle::runPython(script, pythonInput(input));
    ASSERT_TRUE(result.exited(0));
    const std::vector<double> want = numbersIn(result.output);
    ASSERT_EQ(want.size(), 144u);
    // Both keep Q e1 = e1, so the two forms differ only by the signs of the rows and columns.
    for (int32_t i = 1; i <= 12; ++i)
        for (int32_t j = 1; j <= 12; ++j)
            EXPECT_NEAR(std::fabs(h(i, j)), std::fabs(want[size_t(i - 1) * 12 + size_t(j - 1)]), 1e-12)
                << i << ", " << j;
}

TYPED_TEST(UT_DenseSolverTReduction, TriangularizeAppliesTheReflectionsToItsCompanions)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    const UT_DenseMatrixT<T> b0 = randomMatrix<T>(5, 5, 11), a0 = randomMatrix<T>(5, 5, 12);
    UT_DenseMatrixT<T> b = b0, a = a0, x = b0;
    solver.householderTriangularize(b, a, x);
    EXPECT_LE(largestBelow(b, 1), 20 * theEpsilon<T>);
    // b0 = Q R and a = Q^T a0: R^T R = b0^T b0 and R^T a = b0^T a0.
    const UT_DenseMatrixT<T> rt = transposed(b);
    EXPECT_LE(largestDifference(product(rt, b), product(transposed(b0), b0)), 50 * theEpsilon<T>);
    EXPECT_LE(largestDifference(product(rt, a), product(transposed(b0), a0)), 50 * theEpsilon<T>);
    // x, a copy of b, takes every reflection on the block b takes it on: it ends as b.
    EXPECT_EQ(firstDifference(x, b), "");

    UT_DenseMatrixT<T> b2 = b0, a2 = a0;
    solver.householderTriangularize(b2, a2);
    EXPECT_EQ(firstDifference(b2, b), "");
    EXPECT_EQ(firstDifference(a2, a), "");
}

TYPED_TEST(UT_DenseSolverTReduction, HessenbergTriangularForm)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    for (bool unitB : {true, false})
    {
        SCOPED_TRACE(unitB);
        UT_DenseMatrixT<T> a = randomMatrix<T>(6, 6, 21);
        UT_DenseMatrixT<T> b = unitB ? identity<T>(6) : randomMatrix<T>(6, 6, 22);
        const double normA = a.normFrobenius(), normB = b.normFrobenius();
        solver.reduceToHessenbergTriangular(a, b);
        EXPECT_EQ(largestBelow(a, 2), 0);
        // Below b's diagonal: the rotations' zeros are exact, the reflections' residue small.
        EXPECT_LE(largestBelow(b, 1), unitB ? 0 : 20 * theEpsilon<T>);
        EXPECT_NEAR(double(a.normFrobenius()), normA, 50 * theEpsilon<T> * normA);
        EXPECT_NEAR(double(b.normFrobenius()), normB, 50 * theEpsilon<T> * normB);
    }
}

// --- Real Schur form ---------------------------------------------------------------------------

TYPED_TEST(UT_DenseSolverTReduction, Standardize2x2)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    struct Case
    {
        double a, b, c, d, tolerance;
        int result;
    };
    const Case cases[] = {
        {4, 1, 2, 3, 0, 0},        // eigenvalues 5 and 2
        {1, 5, 0.5, 1, 0, 0},      // |c| < |b|: the other branch
        {0, -1, 1, 0, 0, -1},      // a rotation: a complex pair
        {1, -1e-3, 1e-3, 1, 0, -1},
        {1, -1e-3, 1e-3, 1, 1e-5, 0}, // discriminant -1e-6 within the tolerance: a double eigenvalue
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(::testing::Message() << k.a << " " << k.b << " " << k.c << " " << k.d);
        const UT_DenseMatrixT<T> w = matrixOf<T>({{k.a, k.b}, {k.c, k.d}});
        T c = 7, s = 7;
        ASSERT_EQ(solver.standardize2x2(w, c, s, T(k.tolerance)), k.result);
        if (k.result != 0)
        {
            EXPECT_EQ(c, 7);
            continue;
        }
        EXPECT_NEAR(double(c * c + s * s), 1, 10 * theEpsilon<T>);
        UT_DenseMatrixT<T> turned = w;
        turned.rotateFirstLastColumns(c, s);
        turned.rotateFirstLastRows(c, s);
        EXPECT_NEAR(double(turned(2, 1)), 0, k.tolerance ? 2e-3 : 10 * theEpsilon<T>);
    }
}

TYPED_TEST(UT_DenseSolverTReduction, RealSchurEdgeCases)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    const T tolerance = T(theEpsilon<T>);
    // Not square: refused before anything changes.
    UT_DenseMatrixT<T> wide = randomMatrix<T>(2, 3, 1);
    const UT_DenseMatrixT<T> wideBefore = wide;
    EXPECT_EQ(solver.computeRealSchur(wide, tolerance, 30), -1);
    EXPECT_EQ(firstDifference(wide, wideBefore), "");

    // 1x1: done, Q not touched.
    UT_DenseMatrixT<T> one = matrixOf<T>({{5}}), q1 = matrixOf<T>({{7}});
    EXPECT_EQ(solver.computeRealSchur(one, q1, tolerance, 30), 0);
    EXPECT_EQ(one(1, 1), 5);
    EXPECT_EQ(q1(1, 1), 7);

    // 2x2 with real eigenvalues 5 and 2: rotated to triangular form by the last pass.
    UT_DenseMatrixT<T> real = matrixOf<T>({{4, 1}, {2, 3}}), q2(1, 2, 1, 2);
    ASSERT_EQ(solver.computeRealSchur(real, q2, tolerance, 30), 0);
    EXPECT_EQ(real(2, 1), 0);
    expectSameEigenvalues(blockEigenvalues(real), {5.0, 2.0}, 10 * theEpsilon<T>);
    EXPECT_LE(largestDifference(product(product(q2, real), transposed(q2)), matrixOf<T>({{4, 1}, {2, 3}})),
              20 * theEpsilon<T>);

    // A rotation keeps its block: its eigenvalues are not real.
    const double angle = 0.3;
    UT_DenseMatrixT<T> rotation =
        matrixOf<T>({{std::cos(angle), -std::sin(angle)}, {std::sin(angle), std::cos(angle)}});
    const UT_DenseMatrixT<T> rotationBefore = rotation;
    ASSERT_EQ(solver.computeRealSchur(rotation, tolerance, 30), 0);
    EXPECT_EQ(firstDifference(rotation, rotationBefore), "");

    // Upper triangular: converged before any step, so not a bit changes...
    UT_DenseMatrixT<T> upper = matrixOf<T>({{1, 2, 3, 4}, {0, 5, 6, 7}, {0, 0, 8, 9}, {0, 0, 0, 10}});
    const UT_DenseMatrixT<T> upperBefore = upper;
    ASSERT_EQ(solver.computeRealSchur(upper, tolerance, 30), 0);
    EXPECT_EQ(firstDifference(upper, upperBefore), "");
    // ... but without a single pass allowed it is not found converged.
    EXPECT_EQ(solver.computeRealSchur(upper, tolerance, 0), -1);
}

TYPED_TEST(UT_DenseSolverTReduction, RealSchurOfSymmetricAndGeneralMatrices)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    const T tolerance = T(theEpsilon<T>);
    for (int32_t n : {5, 9, 16})
        for (bool symmetric : {true, false})
        {
            SCOPED_TRACE(::testing::Message() << n << (symmetric ? " symmetric" : " general"));
            UT_DenseMatrixT<T> a = randomMatrix<T>(n, n, uint64_t(n) + symmetric);
            if (symmetric)
                for (int32_t i = 1; i <= n; ++i)
                    for (int32_t j = 1; j < i; ++j)
                        a(i, j) = a(j, i);
            const UT_DenseMatrixT<T> input = a;
            UT_DenseMatrixT<T> q(1, n, 1, n);
            ASSERT_EQ(solver.computeRealSchur(a, q, tolerance, 30), 0);
            const double scale = double(n) * 20 * theEpsilon<T>;
            EXPECT_LE(largestDifference(product(product(q, a), transposed(q)), input), scale);
            EXPECT_LE(largestDifference(product(transposed(q), q), identity<T>(n)), scale);
            // Quasi-triangular: below the subdiagonal only the residue of the reflections that
            // chased the bulge, no two subdiagonal elements in a row, and every 2x2 block left
            // is a complex pair; a symmetric matrix gives a diagonal T.
            EXPECT_LE(largestBelow(a, 2), scale);
            for (int32_t i = 2; i <= n; ++i)
            {
                if (a(i, i - 1) == 0)
                    continue;
                EXPECT_FALSE(symmetric) << i;
                EXPECT_TRUE(i == n || a(i + 1, i) == 0) << i;
                const Eigenvalues pair = blockEigenvalues(matrixOf<T>(
                    {{double(a(i - 1, i - 1)), double(a(i - 1, i))}, {double(a(i, i - 1)), double(a(i, i))}}));
                EXPECT_NE(pair[0].imag(), 0) << i;
            }
            if (symmetric)
            {
                EXPECT_LE(largestBelow(transposed(a), 1), scale);
            }

            // Without Q the diagonal blocks carry the same eigenvalues.
            UT_DenseMatrixT<T> plain = input;
            ASSERT_EQ(solver.computeRealSchur(plain, tolerance, 30), 0);
            expectSameEigenvalues(blockEigenvalues(plain), blockEigenvalues(a), 10 * scale);
        }
}

TEST(UT_DenseSolverReduction, RealSchurAgreesWithScipy)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3-scipy is not installed";
    const UT_DenseSolverT<double> solver;
    for (int32_t n : {7, 30})
    {
        SCOPED_TRACE(n);
        const UT_DenseMatrixT<double> input = randomMatrix<double>(n, n, uint64_t(n) * 3);
        UT_DenseMatrixT<double> t = input, q(1, n, 1, n);
        ASSERT_EQ(solver.computeRealSchur(t, q, 1e-16, 30), 0);
        const Eigenvalues want =
            pythonEigenvalues("numpy.linalg.eigvals(scipy.linalg.schur(m[0], output='real')[0])", pythonInput(input));
        expectSameEigenvalues(blockEigenvalues(t), want, 1e-11);
        EXPECT_LE(largestDifference(product(product(q, t), transposed(q)), input), 1e-13 * n);
    }
}

// --- Generalised real Schur form -----------------------------------------------------------------

TYPED_TEST(UT_DenseSolverTReduction, QZRefusalsAndSmallPencils)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    const T tolerance = T(theEpsilon<T>);
    // A b smaller than a (or not square) is refused before anything changes.
    UT_DenseMatrixT<T> a = randomMatrix<T>(4, 4, 1), small = randomMatrix<T>(3, 3, 2), wide = randomMatrix<T>(4, 5, 3);
    const UT_DenseMatrixT<T> aBefore = a, smallBefore = small;
    EXPECT_EQ(solver.computeGeneralizedSchur(a, small, tolerance, 30), -1);
    EXPECT_EQ(solver.computeGeneralizedSchur(a, wide, tolerance, 30), -1);
    EXPECT_EQ(solver.computeGeneralizedSchur(wide, a, tolerance, 30), -1);
    EXPECT_EQ(firstDifference(a, aBefore), "");
    EXPECT_EQ(firstDifference(small, smallBefore), "");

    // 1x1: unchanged.
    UT_DenseMatrixT<T> one = matrixOf<T>({{3}}), oneB = matrixOf<T>({{2}});
    EXPECT_EQ(solver.computeGeneralizedSchur(one, oneB, tolerance, 30), 0);
    EXPECT_EQ(one(1, 1), 3);
    EXPECT_EQ(oneB(1, 1), 2);

    // No pass allowed: never converged.
    UT_DenseMatrixT<T> upper = matrixOf<T>({{1, 2}, {0, 3}}), unit = identity<T>(2);
    EXPECT_EQ(solver.computeGeneralizedSchur(upper, unit, tolerance, 0), -1);

    // A converged 2x2 block with real eigenvalues is not split.
    UT_DenseMatrixT<T> real = matrixOf<T>({{4, 1}, {2, 3}}), realB = identity<T>(2);
    ASSERT_EQ(solver.computeGeneralizedSchur(real, realB, tolerance, 30), 0);
    EXPECT_EQ(real(2, 1), 2);
    expectSameEigenvalues(blockEigenvalues(real, &realB), {5.0, 2.0}, 10 * theEpsilon<T>);
}

TYPED_TEST(UT_DenseSolverTReduction, QZWithTheIdentityGivesTheEigenvalues)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    const T tolerance = T(theEpsilon<T>);
    for (int32_t n : {5, 12})
    {
        SCOPED_TRACE(n);
        const UT_DenseMatrixT<T> input = randomMatrix<T>(n, n, uint64_t(n) + 40);
        UT_DenseMatrixT<T> a = input, b = identity<T>(n);
        ASSERT_EQ(solver.computeGeneralizedSchur(a, b, tolerance, 30), 0);
        UT_DenseMatrixT<T> t = input;
        ASSERT_EQ(solver.computeRealSchur(t, tolerance, 30), 0);
        expectSameEigenvalues(blockEigenvalues(a, &b), blockEigenvalues(t), 1e3 * n * theEpsilon<T>);
    }
}

TYPED_TEST(UT_DenseSolverTReduction, ZeroChasing)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    // A Hessenberg-triangular pencil whose b has a zero at (2, 2): chased down, the last row
    // deflates with the infinite eigenvalue.
    UT_DenseMatrixT<T> a = matrixOf<T>({{1, 2, 3, 4}, {5, 6, 7, 8}, {0, 9, 1, 2}, {0, 0, 3, 4}});
    UT_DenseMatrixT<T> b = matrixOf<T>({{2, 1, 1, 1}, {0, 0, 1, 1}, {0, 0, 3, 1}, {0, 0, 0, 4}});
    const double normA = a.normFrobenius(), normB = b.normFrobenius();
    solver.chaseZero(a, b, 2);
    EXPECT_EQ(b(4, 4), 0);
    EXPECT_EQ(a(4, 3), 0);
    EXPECT_EQ(largestBelow(a, 2), 0);
    EXPECT_LE(largestBelow(b, 1), 10 * theEpsilon<T>);
    EXPECT_NEAR(double(a.normFrobenius()), normA, 20 * theEpsilon<T> * normA);
    EXPECT_NEAR(double(b.normFrobenius()), normB, 20 * theEpsilon<T> * normB);

    // k = n: only the last column rotation.
    UT_DenseMatrixT<T> a3 = matrixOf<T>({{1, 2, 3}, {4, 5, 6}, {0, 3, 4}});
    UT_DenseMatrixT<T> b3 = matrixOf<T>({{1, 2, 3}, {0, 4, 5}, {0, 0, 0}});
    solver.chaseZero(a3, b3, 3);
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(a3(i, 1), T(i == 1 ? 1 : i == 2 ? 4 : 0)) << i;
    EXPECT_EQ(a3(3, 2), 0);
    EXPECT_NEAR(double(a3(3, 3)), 5, 10 * theEpsilon<T>);

    // Through the driver: the singular b gives one infinite eigenvalue, the rest finite.
    UT_DenseMatrixT<T> pa = randomMatrix<T>(5, 5, 61), pb = randomMatrix<T>(5, 5, 62);
    for (int32_t j = 1; j <= 5; ++j)
        pb(3, j) = 0;
    for (int32_t j = 1; j <= 5; ++j)
        pb(j, 2) = 0;
    ASSERT_EQ(solver.computeGeneralizedSchur(pa, pb, T(theEpsilon<T>), 30), 0);
    int infinite = 0;
    for (const std::complex<double>& z : blockEigenvalues(pa, &pb))
        infinite += std::isinf(z.real()) || std::abs(z) > 1 / (100 * theEpsilon<T>);
    EXPECT_GE(infinite, 1);
}

TEST(UT_DenseSolverReduction, QZAgreesWithScipy)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3-scipy is not installed";
    const UT_DenseSolverT<double> solver;
    for (int32_t n : {6, 25})
    {
        SCOPED_TRACE(n);
        const UT_DenseMatrixT<double> a0 = randomMatrix<double>(n, n, uint64_t(n) * 5);
        const UT_DenseMatrixT<double> b0 = randomMatrix<double>(n, n, uint64_t(n) * 5 + 1);
        UT_DenseMatrixT<double> a = a0, b = b0;
        ASSERT_EQ(solver.computeGeneralizedSchur(a, b, 1e-16, 30), 0);
        const Eigenvalues want = pythonEigenvalues(
            "(lambda f: numpy.diag(f[0]) / numpy.diag(f[1]))(scipy.linalg.qz(m[0], m[1], output='complex'))",
            pythonInput(a0) + pythonInput(b0));
        expectSameEigenvalues(blockEigenvalues(a, &b), want, 1e-9);
    }
}

// --- Singular values ---------------------------------------------------------------------------

TYPED_TEST(UT_DenseSolverTReduction, SingularValueEdgeCases)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    const T tolerance = T(theEpsilon<T>);
    // One column: untouched.
    UT_DenseMatrixT<T> column = matrixOf<T>({{3}, {4}});
    EXPECT_EQ(solver.computeSingularValues(column, tolerance, 30), 0);
    EXPECT_EQ(column(1, 1), 3);
    // Fewer rows than columns.
    UT_DenseMatrixT<T> wide = randomMatrix<T>(2, 3, 5);
    EXPECT_EQ(solver.computeSingularValues(wide, tolerance, 30), -1);
    // Diagonal: converged in the first pass, signs kept.
    UT_DenseMatrixT<T> diagonal = matrixOf<T>({{-2, 0, 0}, {0, 3, 0}, {0, 0, 0.5}});
    ASSERT_EQ(solver.computeSingularValues(diagonal, tolerance, 30), 0);
    EXPECT_EQ(diagonal(1, 1), -2);
    EXPECT_EQ(diagonal(2, 2), 3);
    EXPECT_EQ(diagonal(3, 3), T(0.5));
    // No pass allowed.
    UT_DenseMatrixT<T> general = randomMatrix<T>(3, 3, 6);
    EXPECT_EQ(solver.computeSingularValues(general, tolerance, 0), -1);

    // A zero on the diagonal of the block to iterate is not handled.
    UT_DenseMatrixT<T> gap = matrixOf<T>({{1, 1, 0}, {0, 0, 1}, {0, 0, 1}});
    const UT_DenseMatrixT<T> gapBefore = gap;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(solver.computeSingularValues(gap, tolerance, 30), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Zero chasing not implemented!!\n");
    EXPECT_EQ(firstDifference(gap, gapBefore), "");
}

TYPED_TEST(UT_DenseSolverTReduction, SingularValuesAreTheRootsOfTheGramEigenvalues)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    for (int32_t m : {3, 6, 9})
    {
        SCOPED_TRACE(m);
        // A 3x2 takes two column reflections and no row reflection, then iterates its 2x2 block.
        const int32_t n = m == 3 ? 2 : 6;
        UT_DenseMatrixT<T> a = randomMatrix<T>(m, n, uint64_t(m) + 70);
        const UT_DenseMatrixT<T> gram = product(transposed(a), a);
        ASSERT_EQ(solver.computeSingularValues(a, T(theEpsilon<T>), 30), 0);
        Eigenvalues squares;
        for (int32_t k = 1; k <= n; ++k)
        {
            EXPECT_EQ(k < n ? a(k, k + 1) : 0, 0) << k;
            squares.emplace_back(double(a(k, k)) * double(a(k, k)));
        }
        // The Gram matrix is symmetric: its Schur form is diagonal.
        UT_DenseMatrixT<T> t = gram;
        ASSERT_EQ(solver.computeRealSchur(t, T(theEpsilon<T>), 30), 0);
        expectSameEigenvalues(squares, blockEigenvalues(t), 1e3 * theEpsilon<T>);
    }
}

TEST(UT_DenseSolverReduction, SingularValuesAgreeWithNumpy)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3-numpy is not installed";
    const UT_DenseSolverT<double> solver;
    for (int32_t m : {8, 40})
    {
        SCOPED_TRACE(m);
        const int32_t n = m * 3 / 4;
        const UT_DenseMatrixT<double> input = randomMatrix<double>(m, n, uint64_t(m) * 9);
        UT_DenseMatrixT<double> a = input;
        ASSERT_EQ(solver.computeSingularValues(a, 1e-16, 30), 0);
        std::vector<double> found;
        for (int32_t k = 1; k <= n; ++k)
            found.push_back(std::fabs(a(k, k)));
        std::sort(found.rbegin(), found.rend());
        const std::string script = std::string(dense::thePythonReader) +
                                   "print(' '.join(repr(float(s)) for s in numpy.linalg.svd(matrices()[0], compute_uv=False)))\n";
        const oracle::Result result = oracle::runPython(script, pythonInput(input));
        ASSERT_TRUE(result.exited(0));
        const std::vector<double> want = numbersIn(result.output);
        ASSERT_EQ(want.size(), found.size());
        for (size_t k = 0; k < found.size(); ++k)
            EXPECT_NEAR(found[k], want[k], 1e-12 * want[0]) << k;
    }
}
