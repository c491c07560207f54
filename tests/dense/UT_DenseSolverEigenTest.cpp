// Eigenvalues and eigenvectors read from Schur forms, eigenvalues of matrix polynomials near a
// shift by inverse iteration, and the corner neighbour ratios: worked cases, the messages of
// the quasi-triangular solve, and numpy's and scipy's eig and eigvals as oracles.
#include "DenseTestSupport.h"

#include "../support/Oracle.h"

#include <UT/UT_DenseMatrixT.h>
#include <UT/UT_DenseSolverT.h>
#include <UT/UT_PlatformUtil.h>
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
using dense::identity;
using dense::matrixOf;
using dense::numbersIn;
using dense::pythonInput;
using dense::randomMatrix;
using dense::vectorOf;

namespace
{
// The fixture holds no state: each test builds its own solver and data. It runs once for each
// entry of dense::TypePairs, where T is the matrix element type and S the vector element type.
template <typename P>
class UT_DenseSolverTEigen : public ::testing::Test
{
};
TYPED_TEST_SUITE(UT_DenseSolverTEigen, dense::TypePairs);

// Serves both as the expected second value of a degenerate pair fit and as the starting value when
// the smallest gap between eigenvalues is searched.
constexpr double theInfinity = std::numeric_limits<double>::infinity();

// The numpy comparisons call this first and skip, rather than fail, where Python lacks either
// module.
bool haveScipy()
{
    return oracle::pythonHas({"numpy", "scipy.linalg"});
}

/// Python's eigenvalues (and, with vectors, the real parts of the unit eigenvectors after each)
/// for the expression over the input's matrices m[0], m[1], ...
std::vector<double> pythonNumbers(const std::string& body, const std::string& input)
{
    // The body runs after m is bound, so it can index the matrices in the order they were written
    // to the input. It should print nothing but numbers, because the whole output goes through
    // numbersIn.
    const std::string script = std::string(dense::thePythonReader) + "import scipy.linalg\nm = matrices()\n" + body;
    const oracle::Result result = oracle::runPython(script, input);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed script still
    // falls through to the parse. Callers that index into the result check its length first.
    EXPECT_TRUE(result.exited(0)) << result.output;
    return numbersIn(result.output);
}

/// |cos| of the angle between the vectors.
double alignment(const std::vector<double>& a, const std::vector<double>& b)
{
    // The absolute value and the division by both lengths make the result independent of sign and
    // scale, which an eigenvector leaves open. For (1, 0) and (-2, 0) it is |-2| / sqrt(1·4) = 1.
    // b needs at least as many elements as a, and a zero vector gives 0/0, a NaN that fails the
    // comparison.
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return std::fabs(ab) / std::sqrt(aa * bb);
}

// Both ends are included and use v's own bounds, while the result counts from 0. The range is
// empty when to is below from.
template <typename S>
std::vector<double> valuesOf(const UT_VectorT<S>& v, int64_t from, int64_t to)
{
    std::vector<double> values;
    for (int64_t i = from; i <= to; ++i)
        values.push_back(double(v(i)));
    return values;
}

} // namespace

// --- Eigenvalues from Schur forms -----------------------------------------------------------------

TYPED_TEST(UT_DenseSolverTEigen, EigenvaluesFromSchurBlocks)
{
    using T = typename TypeParam::T;
    using S = typename TypeParam::S;
    const UT_DenseSolverT<T> solver;
    // The block [[1, 2], [-3, 1]] has equal diagonal entries, so its eigenvalues are 1 ±
    // sqrt(2·(-3)), that is 1 ± i·sqrt(6).
    const double r6 = std::sqrt(6.0);
    struct Case
    {
        // The expected values stand in diagonal order. Within a 2x2 block the order matters too:
        // the larger real value, or the positive imaginary part, comes first.
        const char* name;
        UT_DenseMatrixT<T> a;
        std::vector<double> re, im;
    };
    // The tiny subdiagonal case has the off-diagonal product -1e30·1e-30 = -1 and so the values 1
    // ± i. Dropping the 1e-30 as negligible would wrongly give 1 twice. In the last case the lower
    // block has the product -1·2 = -2, giving 4 ± i·sqrt(2).
    const Case cases[] = {
        {"complex block", matrixOf<T>({{1, 2}, {-3, 1}}), {1, 1}, {r6, -r6}},
        {"real block", matrixOf<T>({{2, 1}, {1, 2}}), {3, 1}, {0, 0}},
        {"1x1", matrixOf<T>({{-4}}), {-4}, {0}},
        {"a tiny subdiagonal still opens a block", matrixOf<T>({{1, -1e30}, {1e-30, 1}}), {1, 1}, {1, -1}},
        {"triangular with a block below",
         matrixOf<T>({{5, 1, 2, 3}, {0, 1, 2, 7}, {0, 0, 4, -1}, {0, 0, 2, 4}}),
         {5, 1, 4, 4},
         {0, 0, std::sqrt(2.0), -std::sqrt(2.0)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t n = c.a.rowCount();
        UT_VectorT<S> re(1, n), im(1, n);
        solver.eigenvaluesFromSchur(c.a, re, im);
        for (int32_t i = 1; i <= n; ++i)
        {
            EXPECT_NEAR(double(re(i)), c.re[size_t(i - 1)], 1e-5) << i;
            EXPECT_NEAR(double(im(i)), c.im[size_t(i - 1)], 1e-5) << i;
        }
        // With the identity for T the generalised values are the same, beta 1.
        UT_VectorT<S> betaRe(1, n), betaIm(1, n), alphaRe(1, n), alphaIm(1, n);
        // The generalised routine returns each eigenvalue as a fraction alpha / beta, so nothing
        // is divided until the caller does it.
        solver.generalizedEigenvaluesFromSchur(c.a, identity<T>(n), betaRe, betaIm, alphaRe, alphaIm);
        for (int32_t i = 1; i <= n; ++i)
        {
            EXPECT_EQ(betaRe(i), 1) << i;
            EXPECT_EQ(betaIm(i), 0) << i;
            // Exact equality is intended: with beta 1 the generalised path has to reproduce the
            // plain one to the last bit, not merely within a tolerance.
            EXPECT_EQ(alphaRe(i), re(i)) << i;
            EXPECT_EQ(alphaIm(i), im(i)) << i;
        }
    }

    // A generalised block: det(S - z T) = 0 with T = [[2, 1], [0, 4]] has the roots alpha / 8.
    UT_VectorT<S> betaRe(1, 2), betaIm(1, 2), alphaRe(1, 2), alphaIm(1, 2);
    // Beta is expected to be det(T) = 2·4 = 8 for both values. The roots are (9 ± i·sqrt(143)) /
    // 16, so alpha is about 4.5 ± 5.98i.
    solver.generalizedEigenvaluesFromSchur(matrixOf<T>({{1, 2}, {-3, 1}}), matrixOf<T>({{2, 1}, {0, 4}}), betaRe,
                                           betaIm, alphaRe, alphaIm);
    for (int i = 1; i <= 2; ++i)
    {
        // Dividing by betaRe alone is the full quotient only while betaIm is 0.
        const std::complex<double> z(double(alphaRe(i)) / double(betaRe(i)), double(alphaIm(i)) / double(betaRe(i)));
        // (1 - 2z)(1 - 4z) - (2 - z)(-3) = 8z^2 - 9z + 7
        const std::complex<double> residual = 8.0 * z * z - 9.0 * z + 7.0;
        EXPECT_LE(std::abs(residual), 1e-5) << z;
        EXPECT_EQ(betaRe(i), 8);
    }
    // The member of the pair with the positive imaginary part has to come first, as in the plain
    // routine.
    EXPECT_GT(alphaIm(1), 0);

    // Refused shapes write nothing.
    const UT_DenseMatrixT<T> a = matrixOf<T>({{1, 2}, {-3, 1}});
    // Three elements for a matrix of order 2: the length mismatch alone must cause the refusal.
    // The 9s reveal a stray write.
    UT_VectorT<S> longRe = vectorOf<S>(1, {9, 9, 9}), longIm = vectorOf<S>(1, {9, 9, 9});
    solver.eigenvaluesFromSchur(a, longRe, longIm);
    EXPECT_EQ(longRe(1), 9);
    UT_VectorT<S> re = vectorOf<S>(1, {9, 9}), im = vectorOf<S>(1, {9, 9});
    // The same matrix with lower bounds of 0 is refused here, although eigenvectorFromSchur
    // accepts a Q with such bounds.
    solver.eigenvaluesFromSchur(UT_DenseMatrixT<T>(0, 0, a), re, im);
    solver.eigenvaluesFromSchur(matrixOf<T>({{1, 2, 3}, {4, 5, 6}}), re, im);
    EXPECT_EQ(re(1), 9);
    EXPECT_EQ(im(2), 9);
    // Only the alpha vectors have the wrong length, yet the beta vectors must stay untouched too,
    // so the shapes have to be checked before the first write.
    solver.generalizedEigenvaluesFromSchur(a, a, re, im, longRe, longIm);
    EXPECT_EQ(re(1), 9);
}

TEST(UT_DenseSolverEigen, SchurEigenvaluesAndVectorsAgreeWithNumpy)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3-scipy is not installed";
    const UT_DenseSolverT<double> solver;
    for (int32_t n : {7, 16})
    {
        SCOPED_TRACE(n);
        const UT_DenseMatrixT<double> input = randomMatrix<double>(n, n, uint64_t(n) * 41);
        // The Schur reduction overwrites t, and input is kept for numpy and for the residual check
        // further down.
        UT_DenseMatrixT<double> t = input, q(1, n, 1, n);
        ASSERT_EQ(solver.computeRealSchur(t, q, 1e-15, 30), 0);
        UT_VectorT<double> re(1, n), im(1, n);
        solver.eigenvaluesFromSchur(t, re, im);

        // Each eigenvalue yields one record of n + 2 numbers: real part, imaginary part, then the
        // n real parts of its vector. The vectors are the columns of v, hence v[:, k].
        const std::vector<double> numbers = pythonNumbers("w, v = numpy.linalg.eig(m[0])\n"
                                                          "for k in range(len(w)):\n"
                                                          "    print(repr(float(w[k].real)), repr(float(w[k].imag)),\n"
                                                          "          ' '.join(repr(float(x.real)) for x in v[:, k]))\n",
                                                          pythonInput(input));
        // Fatal, because the loops below compute offsets into numbers from this layout. For n = 7
        // there must be 7·9 = 63 numbers.
        ASSERT_EQ(numbers.size(), size_t(n) * size_t(n + 2));
        Eigenvalues want, found;
        for (int32_t k = 0; k < n; ++k)
            want.emplace_back(numbers[size_t(k) * size_t(n + 2)], numbers[size_t(k) * size_t(n + 2) + 1]);
        for (int32_t i = 1; i <= n; ++i)
            found.emplace_back(re(i), im(i));
        // Positions still matter after this comparison: found[k - 1] must belong to re(k), and
        // want[j] to record j of numbers.
        expectSameEigenvalues(found, want, 1e-10);

        // An eigenvector for every real eigenvalue on the diagonal.
        int real = 0;
        for (int32_t k = 1; k <= n; ++k)
        {
            // Members of a complex pair are passed over; eigenvectorFromSchur is asked only about
            // 1x1 diagonal entries, whose imaginary part is exactly 0.
            if (im(k) != 0)
                continue;
            ++real;
            UT_VectorT<double> v(1, n);
            solver.eigenvectorFromSchur(t, q, v, k);
            UT_VectorT<double> av(1, n);
            // Multiplying by the original matrix instead of t also tests the step back through Q.
            // A vector left in the Schur basis would fail here.
            input.multVec(v, av);
            double residual = 0, size = 0;
            for (int32_t i = 1; i <= n; ++i)
            {
                // The vector is not normalised, so the largest residual is judged against its
                // largest component. Otherwise the bound would depend on the vector's scale.
                residual = std::max(residual, std::fabs(av(i) - re(k) * v(i)));
                size = std::max(size, std::fabs(v(i)));
            }
            EXPECT_LE(residual, 1e-11 * size) << k;
            // numpy's vector for the nearest eigenvalue points the same way.
            size_t best = 0;
            // The two libraries may list eigenvalues in different orders, so numpy's record is
            // found by distance and not by position.
            for (size_t j = 1; j < want.size(); ++j)
                if (std::abs(want[j] - found[size_t(k - 1)]) < std::abs(want[best] - found[size_t(k - 1)]))
                    best = j;
            // Skips the two eigenvalue numbers at the head of the record. With n = 7 and best = 2
            // the range is 20 up to but not including 27, seven components.
            const std::vector<double> theirs(numbers.begin() + long(best * size_t(n + 2) + 2),
                                             numbers.begin() + long((best + 1) * size_t(n + 2)));
            EXPECT_NEAR(alignment(valuesOf(v, 1, n), theirs), 1, 1e-10) << k;
        }
        // Guards against a loop that checked nothing. Order 7 must have a real eigenvalue, since
        // complex ones come in pairs, but for order 16 it depends on the seed.
        EXPECT_GE(real, 1);
    }
}

TEST(UT_DenseSolverEigen, GeneralizedEigenvaluesAgreeWithScipy)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3-scipy is not installed";
    const UT_DenseSolverT<double> solver;
    const int32_t n = 9;
    const UT_DenseMatrixT<double> a0 = randomMatrix<double>(n, n, 501), b0 = randomMatrix<double>(n, n, 502);
    // Both copies are reduced in place, so a0 and b0 stay as they were for scipy.
    UT_DenseMatrixT<double> a = a0, b = b0;
    ASSERT_EQ(solver.computeGeneralizedSchur(a, b, 1e-15, 30), 0);
    UT_VectorT<double> betaRe(1, n), betaIm(1, n), alphaRe(1, n), alphaIm(1, n);
    solver.generalizedEigenvaluesFromSchur(a, b, betaRe, betaIm, alphaRe, alphaIm);
    Eigenvalues found, want;
    // The quotient assumes a real beta that is not 0; a singular second matrix would give infinite
    // values here.
    for (int32_t i = 1; i <= n; ++i)
        found.emplace_back(alphaRe(i) / betaRe(i), alphaIm(i) / betaRe(i));
    // The order of the input matters: m[0] is the left matrix and m[1] the one multiplied by the
    // eigenvalue. Swapping them would yield the reciprocals.
    const std::vector<double> numbers =
        pythonNumbers("for z in scipy.linalg.eigvals(m[0], m[1]):\n    print(repr(float(z.real)), repr(float(z.imag)))\n",
                      pythonInput(a0) + pythonInput(b0));
    for (size_t k = 0; k + 1 < numbers.size(); k += 2)
        want.emplace_back(numbers[k], numbers[k + 1]);
    expectSameEigenvalues(found, want, 1e-9);
}

// --- Quasi-triangular solve and eigenvectors --------------------------------------------------------

TYPED_TEST(UT_DenseSolverTEigen, EigenvectorFromSchurWorkedCases)
{
    using T = typename TypeParam::T;
    using S = typename TypeParam::S;
    const UT_DenseSolverT<T> solver;
    const UT_DenseMatrixT<T> q2 = identity<T>(2);
    UT_VectorT<S> v(1, 2);

    // Back substitution starts from v(2) = 1 and solves (1 - 3)·v(1) = -2, so v(1) = 1.
    solver.eigenvectorFromSchur(matrixOf<T>({{1, 2}, {0, 3}}), q2, v, 2);
    EXPECT_EQ(v(1), 1);
    EXPECT_EQ(v(2), 1);

    // A repeated eigenvalue: the row is singular, its unknown 0, and the solve says so.
    ::testing::internal::CaptureStderr();
    solver.eigenvectorFromSchur(matrixOf<T>({{1, 1}, {0, 1}}), q2, v, 2);
    // The pivot is 1 - 1 = 0 and the right-hand side is -t(1, 2) = -1, the two values shown first.
    // The text is compared character by character, so rewording the message in the solver means
    // changing it here too.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Zero found, e value: -1\na = 0, A(row, row) = 1, lambda = 1, row = 1\n");
    EXPECT_EQ(v(1), 0);
    EXPECT_EQ(v(2), 1);

    // k = 1 is Q's first column, whatever Q is; Q is read from its first element.
    const UT_DenseMatrixT<T> q = matrixOf<T>({{0.6, -0.8}, {0.8, 0.6}});
    solver.eigenvectorFromSchur(matrixOf<T>({{2, 5}, {0, 7}}), UT_DenseMatrixT<T>(0, 0, q), v, 1);
    // The expected value goes through T first because Q stores T. With T float and S double, the
    // result is the float nearest 0.6 widened to double, which differs from the double 0.6.
    EXPECT_EQ(v(1), S(T(0.6)));
    EXPECT_EQ(v(2), S(T(0.8)));

    // A 2x2 block above the eigenvalue: (T11 - 3 I) x = -t solved by Cramer's rule.
    const UT_DenseMatrixT<T> t = matrixOf<T>({{1, -2, 1}, {1, 1, 2}, {0, 0, 3}});
    // Here T11 - 3I = [[-2, -2], [1, -2]] has determinant 6 and the right-hand side is (-1, -2),
    // so the vector is (-1/3, 5/6, 1).
    UT_VectorT<S> v3(1, 3);
    solver.eigenvectorFromSchur(t, identity<T>(3), v3, 3);
    UT_VectorT<S> tv(1, 3);
    t.multVec(v3, tv);
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_NEAR(double(tv(i)), 3 * double(v3(i)), 1e-5) << i;
    EXPECT_EQ(v3(3), 1);

    // A v not based at 1 is left alone.
    UT_VectorT<S> zeroBased = vectorOf<S>(0, {9, 9});
    solver.eigenvectorFromSchur(matrixOf<T>({{1, 2}, {0, 3}}), q2, zeroBased, 2);
    EXPECT_EQ(zeroBased(0), 9);
}

TYPED_TEST(UT_DenseSolverTEigen, QuasiTriangularSolve)
{
    using T = typename TypeParam::T;
    using S = typename TypeParam::S;
    const UT_DenseSolverT<T> solver;
    // Blocks at rows 1-2 and 4-5; the 1e-30 below row 3 is under the tolerance: no block.
    const UT_DenseMatrixT<T> t = matrixOf<T>({{2, -3, 1, 0.5, 1},
                                              {1, 2, -1, 2, 0},
                                              {0, 1e-30, 4, 1, -1},
                                              {0, 0, 0, 1, 5},
                                              {0, 0, 0, -2, 1}});
    const UT_DenseMatrixT<T> b = matrixOf<T>({{1}, {2}, {3}, {4}, {5}});
    const T lambda = T(0.5), scale = T(-2);
    UT_VectorT<S> x(1, 5);
    // Solves (t - lambda·I)·x = scale·b from the last block upwards. Rows 4 and 5 read 0.5·x4 +
    // 5·x5 = -8 and -2·x4 + 0.5·x5 = -10, so x4 = 46/10.25 and x5 = -21/10.25.
    solver.solveQuasiUpperTriangular(t, lambda, scale, b, x, T(1e-6));
    for (int32_t i = 1; i <= 5; ++i)
    {
        // Rebuilds the left side from the full matrix, including the 1e-30 the solver ignored,
        // whose contribution lies far below the tolerance.
        double sum = -double(lambda) * double(x(i));
        for (int32_t j = 1; j <= 5; ++j)
            sum += double(t(i, j)) * double(x(j));
        EXPECT_NEAR(sum, double(scale) * double(b(i, 1)), 1e-4) << i;
    }

    // A degenerate block: both of its unknowns are 0 (not left as they were), with the message.
    const UT_DenseMatrixT<T> flat = matrixOf<T>({{1, 1}, {1, 1}});
    // The 7s tell a solver that writes zeros from one that skips the block.
    UT_VectorT<S> y = vectorOf<S>(1, {7, 7});
    ::testing::internal::CaptureStderr();
    solver.solveQuasiUpperTriangular(flat, T(0), T(1), matrixOf<T>({{2}, {3}}), y, T(1e-6));
    // The block's determinant is 1·1 - 1·1 = 0. The numbers in the message match the two
    // right-hand sides, 2 and 3.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Degenerate matrix, assuming 2 is close to 3\n");
    EXPECT_EQ(y(1), 0);
    EXPECT_EQ(y(2), 0);

    // Mismatched bounds: the message, nothing written.
    UT_VectorT<S> zeroBased = vectorOf<S>(0, {7, 7});
    ::testing::internal::CaptureStderr();
    // The first call has a vector based at 0 and the second a matrix that is not square. One
    // capture spans both, so the expected text holds the message twice.
    solver.solveQuasiUpperTriangular(flat, T(0), T(1), matrixOf<T>({{2}, {3}}), zeroBased, T(1e-6));
    solver.solveQuasiUpperTriangular(matrixOf<T>({{1, 2, 3}, {0, 1, 2}}), T(0), T(1), matrixOf<T>({{2}, {3}}), y,
                                     T(1e-6));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "soveQuasiUpperTriangular - bad dimmensions\nsoveQuasiUpperTriangular - bad dimmensions\n");
    EXPECT_EQ(zeroBased(0), 7);
}

// --- Inverse iteration -----------------------------------------------------------------------------

namespace
{
/// The driver on lambda^k A y = (B_1 + ... ) y with generous iteration counts.
template <typename T, typename S>
struct NearShift
{
    // The value -12345 marks an output the driver did not write. The cases below rely on it to
    // check that second stays untouched when only one eigenvalue is found.
    int result = 0;
    T first = T(-12345), second = T(-12345);
    UT_VectorT<S> x;

    NearShift(const UT_DenseMatrixT<T>& a, const UT_DenseMatrixT<T>& b, T sigma, T tolerance = T(1e-9),
              int iterations = 200, T refine = T(1), T pairTolerance = T(1e-12), int refineIterations = 200)
    {
        const int32_t n = b.rowCount();
        // The blocks B_1 to B_k lie side by side in b, so k is its column count divided by n, and
        // the iterate holds k blocks of n. The max avoids a division by zero when b has no rows.
        const int64_t size = int64_t(b.colCount() / std::max(n, 1)) * n;
        UT_DenseMatrixT<T> f, w;
        UT_IndexVector pivots(1, std::max(n, 1));
        x.setBounds(1, size);
        UT_VectorT<S> s(1, size);
        // f, w, pivots and s are scratch storage that ends with the constructor; only the result,
        // the two values and the iterate x are kept for the test.
        result = UT_DenseSolverT<T>().findEigenvaluesNearShift(a, b, f, w, pivots, sigma, &first, &second, x, s,
                                                               tolerance, iterations, refine, pairTolerance,
                                                               refineIterations);
    }
};
} // namespace

TYPED_TEST(UT_DenseSolverTEigen, InverseIterationWorkedCases)
{
    using T = typename TypeParam::T;
    using S = typename TypeParam::S;
    const UT_DenseMatrixT<T> one = matrixOf<T>({{1}}), three = matrixOf<T>({{3}});
    struct Case
    {
        const char* name;
        UT_DenseMatrixT<T> a, b;
        double sigma, tolerance;
        int iterations, result;
        double first, second;
    };
    // For the 1x1 problem one solve multiplies by 1 / (3 - 2.5) = 2, and the eigenvalue comes back
    // as 2.5 + 1/2 = 3. In the antisymmetric case y·By is 0 for every real y, so the quotient
    // reports 0 although the eigenvalues are ±i.
    const Case cases[] = {
        {"converges in two steps", one, three, 2.5, 1e-6, 50, 0, 3, -12345},
        {"the shift is an eigenvalue", one, three, 3, 1e-6, 50, 0, 3, -12345},
        {"tolerance 0 takes no step", one, three, 2.5, 0, 50, 0, 2.5, -12345},
        // In float 2.5 - 2e-9 is 2.5: the first step must be made all the same.
        {"a tolerance below the shift's last bit", one, three, 2.5, 1e-9, 50, 0, 3, -12345},
        {"antisymmetric: the Rayleigh quotient is 0", identity<T>(2), matrixOf<T>({{0, 1}, {-1, 0}}), 0.5, 1e-6, 50,
         0, 0, -12345},
        // One step is not enough to settle; the fit degenerates to beta = 0.
        {"degenerate fit", one, three, 2.5, 1e-3, 1, 1, 3, theInfinity},
        // The shift just below 0 makes the block companion factorisation refuse: a failure,
        // not an eigenvalue at the shift.
        {"refused factorisation", one, three, -1e-8, 1e-6, 50, -2, -12345, -12345},
        {"no rows", UT_DenseMatrixT<T>(1, 0, 1, 0), UT_DenseMatrixT<T>(1, 0, 1, 0), 1, 1e-6, 50, -2, -12345, -12345},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const NearShift<T, S> near(c.a, c.b, T(c.sigma), T(c.tolerance), c.iterations);
        EXPECT_EQ(near.result, c.result);
        EXPECT_NEAR(double(near.first), c.first, 1e-6);
        // The sign of the infinity is left open. Finite values are compared exactly, because they
        // are the untouched marker.
        if (std::isinf(c.second))
            EXPECT_TRUE(std::isinf(near.second)) << near.second;
        else
            EXPECT_EQ(double(near.second), c.second);
    }
}

TYPED_TEST(UT_DenseSolverTEigen, PairFitStopsAndReportsAlike)
{
    using T = typename TypeParam::T;
    using S = typename TypeParam::S;
    const UT_DenseSolverT<T> solver;
    const UT_DenseMatrixT<T> a = matrixOf<T>({{1}}), b = matrixOf<T>({{3}});
    // Every step gives alpha = 2 = 1 / (3 - 2.5) and beta = 0 exactly: with tolerance 0 the
    // stop test is met at the third step and the result must say converged.
    for (const auto& [iterations, result] : {std::pair<int, int>{10, 0}, {3, 0}, {2, -4}, {0, -4}})
    {
        SCOPED_TRACE(iterations);
        UT_DenseMatrixT<T> f, w;
        UT_IndexVector pivots(1, 1);
        UT_VectorT<S> x = vectorOf<S>(1, {1}), s(1, 1);
        T alpha = 0, beta = 0;
        EXPECT_EQ(solver.fitEigenvaluePair(a, b, f, w, pivots, T(2.5), alpha, beta, x, s, 1, T(0), iterations),
                  result);
        if (result == 0)
        {
            EXPECT_EQ(alpha, 2);
            EXPECT_EQ(beta, 0);
        }
    }

    // A factorisation that finds the shift singular.
    UT_DenseMatrixT<T> f, w;
    UT_IndexVector pivots(1, 1);
    UT_VectorT<S> x = vectorOf<S>(1, {1}), s(1, 1);
    T alpha = 0, beta = 0, sigma = 3;
    // At sigma = 3 the matrix B - sigma·A is exactly 0. Both routines report that as 1, which
    // stays distinct from the refusal code -2 checked below.
    EXPECT_EQ(solver.fitEigenvaluePair(a, b, f, w, pivots, sigma, alpha, beta, x, s, 1, T(0), 10), 1);
    EXPECT_EQ(solver.inverseIterate(a, b, f, w, pivots, sigma, T(0), x, s, 1, T(1e-6), 10), 1);
    sigma = T(-1e-8);
    EXPECT_EQ(solver.inverseIterate(a, b, f, w, pivots, sigma, T(0), x, s, 1, T(1e-6), 10), -2);
}

TEST(UT_DenseSolverEigen, InverseIterationAgreesWithNumpy)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3-numpy is not installed";
    // Fixes the library's random sequence so that a failure can be repeated.
    UTthreadSrand48(7);
    // k = 1 with A = I, and a quadratic problem lambda^2 y = (B_1 + lambda B_2) y, whose
    // eigenvalues are those of the companion matrix [[0, I], [B_1, B_2]].
    for (int32_t k : {1, 2})
    {
        SCOPED_TRACE(k);
        const int32_t n = 5;
        const UT_DenseMatrixT<double> b = randomMatrix<double>(n, k * n, uint64_t(k) + 900);
        // The rows above the last block hold the shifted identity and the last n rows hold B_1 to
        // B_k. For k = 1 the identity slice is empty and c is just B_1.
        const std::vector<double> numbers =
            pythonNumbers("n, k = 5, " + std::to_string(k) + "\n"
                          "c = numpy.zeros((n * k, n * k))\n"
                          "c[:n * (k - 1), n:] = numpy.eye(n * (k - 1))\n"
                          "c[n * (k - 1):, :] = m[0]\n"
                          "for z in numpy.linalg.eigvals(c):\n    print(repr(float(z.real)), repr(float(z.imag)))\n",
                          pythonInput(b));
        ASSERT_EQ(numbers.size(), size_t(2 * k * n));
        int tried = 0;
        for (size_t j = 0; j < numbers.size(); j += 2)
        {
            // Inverse iteration with a real shift is checked against one real target, so complex
            // eigenvalues serve only as neighbours in the gap search.
            if (numbers[j + 1] != 0)
                continue;
            // Shift a little off the real eigenvalue, nearer to it than to any other.
            const double lambda = numbers[j];
            double gap = theInfinity;
            for (size_t i = 0; i < numbers.size(); i += 2)
                if (i != j)
                    gap = std::min(gap, std::abs(std::complex<double>(numbers[i] - lambda, numbers[i + 1])));
            // The shift lies 0.1·gap from its target and at least 0.9·gap from the others, so each
            // step shrinks their share by a factor of 9 or more. With eigenvalues 2 and 5 the
            // shift is 2.3, at distances 0.3 and 2.7.
            const NearShift<double, double> near(identity<double>(n), b, lambda + 0.1 * gap);
            ASSERT_EQ(near.result, 0) << lambda;
            EXPECT_NEAR(near.first, lambda, 1e-8 * std::max(1.0, std::fabs(lambda)));
            // The first block of the iterate is the eigenvector: B_1 y + lambda B_2 y = lambda^k y.
            for (int32_t i = 1; i <= n; ++i)
            {
                double sum = 0;
                // Column c of block blk is column blk·n + c of b. For k = 2 and lambda = 3 the sum
                // is B_1·y + 3·B_2·y, to be compared with 9·y.
                for (int32_t blk = 0; blk < k; ++blk)
                    for (int32_t c = 1; c <= n; ++c)
                        sum += std::pow(lambda, blk) * b(i, blk * n + c) * near.x(c);
                EXPECT_NEAR(sum, std::pow(lambda, k) * near.x(i), 1e-6) << i;
            }
            ++tried;
        }
        // Without this the test would pass if no eigenvalue were real. The order is odd for k = 1,
        // which ensures one, but for k = 2 it is 10 and the seed decides.
        EXPECT_GE(tried, 1);
    }
}

TYPED_TEST(UT_DenseSolverTEigen, PairFitFindsComplexAndCloseRealPairs)
{
    using T = typename TypeParam::T;
    using S = typename TypeParam::S;
    UTthreadSrand48(11);
    // Rounding in either type limits the result, so one float among T and S is enough for the
    // looser bound.
    const double precision = sizeof(T) == 4 || sizeof(S) == 4 ? 1e-3 : 1e-7;
    // 1 ± 2i from the leading block (whose Rayleigh quotient keeps turning), then 5 and -4.
    const UT_DenseMatrixT<T> b = matrixOf<T>({{1, -4, 0.3, 0.2}, {1, 1, 0.1, -0.2}, {0, 0, 5, 0.5}, {0, 0, 0, -4}});
    const T pairTolerance = T(sizeof(T) == 4 || sizeof(S) == 4 ? 1e-5 : 1e-12);
    const T tolerance = T(sizeof(T) == 4 || sizeof(S) == 4 ? 1e-5 : 1e-9);
    // The pair 1 ± 2i is nearest the shift, at a distance of about 2.01 against 3.8 for 5 and 5.2
    // for -4. Both members are equally far away, so plain steps cannot single one out and the pair
    // fit has to take over.
    const NearShift<T, S> complex(identity<T>(4), b, T(1.2), tolerance, 30, T(1), pairTolerance, 300);
    // Result 2 means a complex pair, with the real part in first and the imaginary part in second.
    // The sign of the latter is left open, hence the absolute value below.
    EXPECT_EQ(complex.result, 2);
    EXPECT_NEAR(double(complex.first), 1, precision);
    EXPECT_NEAR(std::fabs(double(complex.second)), 2, precision);

    // Two real eigenvalues 0.1 apart, too close for a few plain steps from a shift beside them.
    const UT_DenseMatrixT<T> close = matrixOf<T>({{1, 0.5, 0.2}, {0, 1.1, 0.3}, {0, 0, 6}});
    // The shift is midway between 1 and 1.1, so a step multiplies their components by -20 and 20:
    // equal in size, and neither wins. The limit of 3 plain steps sends the driver on to the pair
    // fit.
    const NearShift<T, S> pair(identity<T>(3), close, T(1.05), tolerance, 3, T(1), pairTolerance, 300);
    EXPECT_EQ(pair.result, 1);
    // Result 1 stands for two real values in unspecified order, so they are sorted before the
    // comparison.
    const double lo = std::min(double(pair.first), double(pair.second)),
                 hi = std::max(double(pair.first), double(pair.second));
    EXPECT_NEAR(lo, 1, precision);
    EXPECT_NEAR(hi, 1.1, precision);
}

// --- Corner neighbour ratios ---------------------------------------------------------------------------

TYPED_TEST(UT_DenseSolverTEigen, CornerNeighbourRatios)
{
    using T = typename TypeParam::T;
    using S = typename TypeParam::S;
    const UT_DenseSolverT<T> solver;
    struct Case
    {
        // Each ratio is the later of two neighbours over their sum, taken at the corner with the
        // large value: ratio1 along the column, ratio2 along the row. In the first case the corner
        // 4 has 2 below it and 1 to its right, giving 2/(4 + 2) and 1/(4 + 1).
        const char* name;
        std::vector<double> v;
        int a, b, c, result;
        double ratio1, ratio2;
    };
    // Layers of 2ab elements, rows of b.
    const Case cases[] = {
        {"first row, first column", {4, 1, 2, 1, 1, 1, 1, 1}, 2, 2, 1, 1, 2.0 / 6, 1.0 / 5},
        {"all equal: the last row and column", {1, 1, 1, 1, 1, 1, 1, 1}, 2, 2, 1, 1, 0.5, 0.5},
        {"first row, last column", {1, 4, 1, 3, 1, 1, 1, 1}, 2, 2, 1, 1, 3.0 / 7, 4.0 / 5},
        {"last row, first column", {1, 1, 1, 1, 2, 1, 5, 1}, 2, 2, 1, 1, 5.0 / 7, 1.0 / 6},
        {"the heavier last layer", {1, 1, 1, 1, 1, 1, 1, 1, 9, 1, 3, 1, 1, 1, 1, 1}, 2, 2, 2, 1, 3.0 / 12, 1.0 / 10},
        {"rows of three", {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 1, 8}, 2, 3, 1, 1, 8.0 / 10, 8.0 / 9},
        {"a = 1", {1, 2, 3, 4}, 1, 2, 1, 0, -7, -7},
        {"b = 1", {1, 2, 3, 4}, 2, 1, 1, 0, -7, -7},
    };
    // In the case with rows of three, the last row is (2, 1, 8) with a 2 above the 8. As the 8 is
    // the later element both ways, it is the numerator: 8/(2 + 8) and 8/(1 + 8).
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        UT_VectorT<S> v(1, int64_t(k.v.size()));
        for (size_t i = 0; i < k.v.size(); ++i)
            v(int64_t(i) + 1) = S(k.v[i]);
        // The -7 stays in both ratios when a or b is 1. There the routine returns 0 and must leave
        // its outputs alone.
        T ratio1 = -7, ratio2 = -7;
        EXPECT_EQ(solver.cornerNeighbourRatios(v, k.a, k.b, k.c, &ratio1, &ratio2), k.result);
        EXPECT_NEAR(double(ratio1), k.ratio1, 1e-6);
        EXPECT_NEAR(double(ratio2), k.ratio2, 1e-6);
    }
}
