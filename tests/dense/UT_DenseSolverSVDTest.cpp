// The singular value decomposition and the Cholesky factorisation of the dense solver, with
// their solves: small cases worked by hand, the reconstruction of random matrices, and numpy's
// svd, lstsq, cholesky and solve as oracles.
#include "DenseTestSupport.h"

#include "../support/Oracle.h"

#include <UT/UT_DenseMatrixT.h>
#include <UT/UT_DenseSolverT.h>
#include <UT/UT_VectorT.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

using dense::matrixOf;
using dense::numbersIn;
using dense::pythonInput;
using dense::randomMatrix;
using dense::vectorOf;

namespace
{
// The parameter is a pair: P::T is the element type of the matrices and P::S that of the vectors,
// so mixed precision runs through the same tests. The fixture holds no state; each test builds its
// own solver.
template <typename P>
class UT_DenseSolverTDecomposition : public ::testing::Test
{
};
TYPED_TEST_SUITE(UT_DenseSolverTDecomposition, dense::TypePairs);

// One type for matrix and vectors alike. The tests that compare results element by element without
// a tolerance use it, because their reference loops also work in a single type.
template <typename T>
class UT_DenseSolverTReal : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_DenseSolverTReal, Reals);

/// Rounding scale of the coarser of the two types.
template <typename P>
double epsilonOf()
{
    // With float in either place the result is about 1.2e-7, with double in both about 2.2e-16. A
    // bound built on the finer type would fail in a mixed pair.
    return std::max(double(std::numeric_limits<typename P::T>::epsilon()),
                    double(std::numeric_limits<typename P::S>::epsilon()));
}

bool haveNumpy()
{
    // The oracle tests call this first and skip when it is false, so a machine without numpy still
    // runs the worked and random cases.
    return oracle::pythonHas({"numpy"});
}

/// The largest magnitude of U diag(w) V^T - a.
template <typename T, typename S>
double reconstructionError(const UT_DenseMatrixT<T>& a, const UT_DenseMatrixT<T>& u, const UT_VectorT<S>& w,
                           const UT_DenseMatrixT<T>& v)
{
    // Expects u with the shape of a, w with bounds 1 to n, and v as n x n with V itself, not its
    // transpose, which is why v is read as (j, k).
    double largest = 0;
    for (int32_t i = 1; i <= a.rowCount(); ++i)
        for (int32_t j = 1; j <= a.colCount(); ++j)
        {
            // Summed in double even for float matrices, so that the check adds little rounding of
            // its own to the error it measures.
            double sum = 0;
            for (int32_t k = 1; k <= a.colCount(); ++k)
                sum += double(u(i, k)) * double(w(k)) * double(v(j, k));
            largest = std::max(largest, std::fabs(sum - double(a(i, j))));
        }
    return largest;
}

/// The largest magnitude of M^T M - I over the columns of m.
template <typename T>
double orthogonalityError(const UT_DenseMatrixT<T>& m)
{
    double largest = 0;
    for (int32_t i = 1; i <= m.colCount(); ++i)
        for (int32_t j = 1; j <= m.colCount(); ++j)
        {
            // The dot product of columns i and j. A matrix with fewer rows than columns cannot
            // pass, since its columns cannot all be independent.
            double sum = 0;
            for (int32_t k = 1; k <= m.rowCount(); ++k)
                sum += double(m(k, i)) * double(m(k, j));
            // The comparison converts to 1 on the diagonal and 0 elsewhere, which is the identity
            // matrix.
            largest = std::max(largest, std::fabs(sum - (i == j)));
        }
    return largest;
}

template <typename S>
std::vector<double> valuesOf(const UT_VectorT<S>& v)
{
    std::vector<double> values;
    // Follows the vector's own bounds, whatever the first index is; the result counts from 0, so
    // for a vector starting at 1 element k lands at k - 1.
    for (int64_t i = v.nl(); i <= v.nh(); ++i)
        values.push_back(double(v(i)));
    return values;
}

/// The vector as a 1 x n matrix for the python reader.
template <typename S>
std::string pythonVector(const UT_VectorT<S>& v)
{
    // The scripts unpack this as a second matrix with one row, hence their b[0]. The index v.nl()
    // + i - 1 maps the first element to column 1 for any lower bound.
    UT_DenseMatrixT<double> row(1, 1, 1, int32_t(v.length()));
    for (int64_t i = 1; i <= v.length(); ++i)
        row(1, int32_t(i)) = double(v(v.nl() + i - 1));
    return pythonInput(row);
}
} // namespace

// --- Singular value decomposition -----------------------------------------------------------------

TYPED_TEST(UT_DenseSolverTDecomposition, SVDWorkedCases)
{
    using T = typename TypeParam::T;
    using S = typename TypeParam::S;
    const UT_DenseSolverT<T> solver;
    struct Case
    {
        const char* name;
        UT_DenseMatrixT<T> a;
        // The sweep limit passed in and the return value expected: 1 when every value was
        // confirmed, 0 when the limit ran out first.
        int sweeps, result;
        std::vector<double> w, u, v; // u and v row by row; empty: not compared
        bool anyOrder = false;       // w may come in another order
    };
    // Where the two values of the rank-one matrix end up depends on the last bits of one
    // shift; in double they come as (2, 0).
    const bool exact = std::is_same_v<T, double> && std::is_same_v<S, double>;
    // For {{1, 2}, {3, 4}} the first column has length sqrt(10) = 3.162278, and the determinant -2
    // leaves 2 / 3.162278 = 0.632456 for the second entry. Both stay negative without a sweep,
    // because signs are changed only when a value is confirmed. One sweep reaches the values but
    // still returns 0: convergence is noticed at the start of the next sweep.
    const Case cases[] = {
        {"1x1", matrixOf<T>({{-3}}), 30, 1, {3}, {-1}, {1}},
        {"diag(1, 2) stays unsorted", matrixOf<T>({{1, 0}, {0, 2}}), 30, 1, {1, 2}, {-1, 0, 0, -1}, {-1, 0, 0, -1}},
        {"diag(2, 1)", matrixOf<T>({{2, 0}, {0, 1}}), 30, 1, {2, 1}, {}, {}},
        {"a negative value negates V's column", matrixOf<T>({{3, 0}, {0, -4}}), 30, 1, {3, 4}, {-1, 0, 0, -1},
         {-1, 0, 0, 1}},
        {"30 sweeps", matrixOf<T>({{1, 2}, {3, 4}}), 30, 1, {0.365966, 5.464986}, {}, {}},
        {"no sweep: the bidiagonal diagonal", matrixOf<T>({{1, 2}, {3, 4}}), 0, 0, {-3.162278, -0.632456}, {}, {}},
        {"one sweep: converged, not confirmed", matrixOf<T>({{1, 2}, {3, 4}}), 1, 0, {0.365966, 5.464986}, {}, {}},
        {"rank one", matrixOf<T>({{1, 1}, {1, 1}}), 30, 1, {2, 0}, {}, {}, !exact},
        {"fewer rows than columns", matrixOf<T>({{1, 2, 3}}), 30, 1, {0, 3.741657, 0}, {}, {}},
        {"zero matrix", matrixOf<T>({{0, 0}, {0, 0}, {0, 0}}), 30, 1, {0, 0}, {1, 0, 0, 1, 0, 0}, {1, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The solver overwrites a with U, so c.a stays behind as the input for the reconstruction.
        UT_DenseMatrixT<T> a = c.a, v;
        UT_VectorT<S> w;
        EXPECT_EQ(solver.decomposeSVD(a, w, v, c.sweeps), c.result);
        // The bounds are asserted, not just expected, because the loops below index w and v by
        // them. w and v arrive default-constructed and the solver sizes them.
        ASSERT_EQ(w.nl(), 1);
        ASSERT_EQ(w.nh(), int64_t(c.w.size()));
        ASSERT_EQ(v.rowCount(), c.a.colCount());
        std::vector<double> found = valuesOf(w), want = c.w;
        // Sorting both sides compares the values as a set when their order is not fixed.
        if (c.anyOrder)
        {
            std::sort(found.begin(), found.end());
            std::sort(want.begin(), want.end());
        }
        for (size_t k = 0; k < want.size(); ++k)
            EXPECT_NEAR(found[k], want[k], 1e-5) << k;
        // Turns a row-by-row index from 0 into a row and column from 1: in the 3 x 2 zero matrix k
        // = 3 gives row 3 / 2 + 1 = 2 and column 3 % 2 + 1 = 2, where U holds its second 1.
        for (size_t k = 0; k < c.u.size(); ++k)
            EXPECT_NEAR(double(a(int32_t(k) / a.colCount() + 1, int32_t(k) % a.colCount() + 1)), c.u[k], 1e-6) << k;
        for (size_t k = 0; k < c.v.size(); ++k)
            EXPECT_NEAR(double(v(int32_t(k) / v.colCount() + 1, int32_t(k) % v.colCount() + 1)), c.v[k], 1e-6) << k;
        // After an unfinished run an off-diagonal part may remain that is not returned, so U
        // diag(w) V^T need not give the input back.
        if (c.result == 1)
        {
            EXPECT_LE(reconstructionError(c.a, a, w, v), 20 * epsilonOf<TypeParam>());
        }
    }

    // No columns: w and V empty, a untouched.
    UT_DenseMatrixT<T> empty(1, 2, 1, 0), v = matrixOf<T>({{5}});
    // w and v start with contents, so that a solver which merely left them alone would be noticed.
    UT_VectorT<S> w = vectorOf<S>(1, {7, 7});
    EXPECT_EQ(solver.decomposeSVD(empty, w, v, 30), 1);
    EXPECT_EQ(w.length(), 0);
    EXPECT_EQ(v.rowCount(), 0);
    EXPECT_EQ(v.colCount(), 0);
}

TYPED_TEST(UT_DenseSolverTDecomposition, SVDBackSubstitutionDropsSmallValues)
{
    using T = typename TypeParam::T;
    using S = typename TypeParam::S;
    const UT_DenseSolverT<T> solver;
    // A singular system: every x with x(1) + x(2) = 2 solves it. Dropping the value near 0 selects
    // the shortest solution, (1, 1).
    UT_DenseMatrixT<T> u = matrixOf<T>({{1, 1}, {1, 1}}), v;
    UT_VectorT<S> w;
    ASSERT_EQ(solver.decomposeSVD(u, w, v, 30), 1);
    UT_VectorT<S> x(1, 2);
    // The return value 1 is not a count of dropped values: the 7 x 15 case against numpy has at
    // least eight of them and expects 1 as well.
    EXPECT_EQ(solver.backSubstituteSVD(u, w, v, vectorOf<S>(1, {2, 2}), x, T(1e-6)), 1);
    EXPECT_NEAR(double(x(1)), 1, 1e-5);
    EXPECT_NEAR(double(x(2)), 1, 1e-5);
    // The value near 0 is zeroed in the caller's w, the other kept.
    const int64_t big = w(1) > w(2) ? 1 : 2;
    EXPECT_NEAR(double(w(big)), 2, 1e-5);
    // With indices 1 and 2, 3 - big names the other one. The comparison is exact because the value
    // is set to 0, not just made small.
    EXPECT_EQ(w(3 - big), 0);

    // The bounds are inclusive: a value equal to the tolerance goes, the caller's w keeps the 0.
    UT_DenseMatrixT<T> id = matrixOf<T>({{1, 0}, {0, 1}});
    UT_VectorT<S> half = vectorOf<S>(1, {0.5, 2});
    // With the identity as U and V each unknown is b / w. The first would be 3 / 0.5 = 6 but is
    // dropped to 0, the second is 4 / 2 = 2. The value 0.5 is exact in float and double, so the
    // equality holds for each pair.
    EXPECT_EQ(solver.backSubstituteSVD(id, half, id, vectorOf<S>(1, {3, 4}), x, T(S(0.5))), 1);
    EXPECT_EQ(half(1), 0);
    EXPECT_EQ(half(2), 2);
    EXPECT_EQ(x(1), 0);
    EXPECT_EQ(x(2), 2);
}

TYPED_TEST(UT_DenseSolverTDecomposition, SVDOfRandomMatricesReconstructs)
{
    using T = typename TypeParam::T;
    using S = typename TypeParam::S;
    const UT_DenseSolverT<T> solver;
    // Square, tall, wide and a larger square; the wide one, 4 x 9, has at least five singular
    // values that are zero up to rounding.
    const struct
    {
        int32_t m, n;
    } shapes[] = {{6, 6}, {12, 5}, {4, 9}, {30, 30}};
    for (const auto& shape : shapes)
    {
        SCOPED_TRACE(::testing::Message() << shape.m << "x" << shape.n);
        const UT_DenseMatrixT<T> input = randomMatrix<T>(shape.m, shape.n, uint64_t(shape.m * 31 + shape.n));
        UT_DenseMatrixT<T> u = input, v;
        UT_VectorT<S> w;
        ASSERT_EQ(solver.decomposeSVD(u, w, v, 30), 1);
        // A singular value is never negative: the solver has to move a minus sign into V.
        for (int64_t k = 1; k <= w.nh(); ++k)
            EXPECT_GE(w(k), 0) << k;
        // Grows with the number of rows, as rounding does: for 30 rows in double it is 50 * 30 *
        // 2.2e-16, about 3.3e-13.
        const double bound = 50 * shape.m * epsilonOf<TypeParam>();
        EXPECT_LE(reconstructionError(input, u, w, v), bound);
        EXPECT_LE(orthogonalityError(v), bound);
        // In the wide shape U has nine columns of four elements, which cannot be orthonormal, so U
        // is checked only when there are enough rows.
        if (shape.m >= shape.n)
        {
            EXPECT_LE(orthogonalityError(u), bound);
        }
    }
}

TEST(UT_DenseSolverDecomposition, SVDAgreesWithNumpy)
{
    if (!haveNumpy())
        GTEST_SKIP() << "python3-numpy is not installed";
    const UT_DenseSolverT<double> solver;
    for (const auto& shape : {std::pair<int32_t, int32_t>{9, 9}, {40, 25}, {7, 15}})
    {
        SCOPED_TRACE(::testing::Message() << shape.first << "x" << shape.second);
        // A rank-deficient matrix: its last column repeats the first.
        UT_DenseMatrixT<double> input = randomMatrix<double>(shape.first, shape.second, uint64_t(shape.first) * 77);
        for (int32_t i = 1; i <= shape.first; ++i)
            input(i, shape.second) = input(i, 1);
        // The right-hand side is not built from the matrix, so the 40 x 25 system is a real
        // least-squares problem and not one with a known exact solution.
        UT_VectorT<double> b(1, shape.first);
        for (int32_t i = 1; i <= shape.first; ++i)
            b(i) = std::sin(double(i));
        UT_DenseMatrixT<double> u = input, v;
        UT_VectorT<double> w, x(1, shape.second);
        ASSERT_EQ(solver.decomposeSVD(u, w, v, 30), 1);
        // Copied before the back substitution, which writes zeros into w. numpy lists singular
        // values from the largest down while the solver leaves them unsorted, hence the sort
        // through reverse iterators.
        std::vector<double> found = valuesOf(w);
        std::sort(found.rbegin(), found.rend());
        // numpy's rcond is relative to the largest singular value, whereas this tolerance is
        // compared with the value itself. The two solutions agree as long as no singular value
        // lies between the two cut-offs.
        ASSERT_EQ(solver.backSubstituteSVD(u, w, v, b, x, 1e-9), 1);

        const std::string script = std::string(dense::thePythonReader) +
                                   "a, b = matrices()\n"
                                   "print(' '.join(repr(float(s)) for s in numpy.linalg.svd(a, compute_uv=False)))\n"
                                   "print(' '.join(repr(float(s)) for s in numpy.linalg.lstsq(a, b[0], rcond=1e-9)[0]))\n";
        const oracle::Result result = oracle::runPython(script, pythonInput(input) + pythonVector(b));
        ASSERT_TRUE(result.exited(0)) << result.output;
        const std::vector<double> want = numbersIn(result.output);
        // numpy returns min(m, n) singular values and the solver n. For 7 x 15 the output holds 7
        // + 15 = 22 numbers, with the solution starting at index 7.
        const size_t count = size_t(std::min(shape.first, shape.second));
        ASSERT_EQ(want.size(), count + size_t(shape.second));
        // The tolerance is scaled by want[0], the largest value, because the absolute error of a
        // small singular value follows the size of the whole matrix.
        for (size_t k = 0; k < count; ++k)
            EXPECT_NEAR(found[k], want[k], 1e-12 * want[0]) << k;
        // What the solver has beyond numpy's list must vanish up to rounding; this loop runs only
        // for the wide shape.
        for (size_t k = count; k < found.size(); ++k)
            EXPECT_LE(found[k], 1e-12 * want[0]) << k;
        for (int32_t j = 1; j <= shape.second; ++j)
            EXPECT_NEAR(x(j), want[count + size_t(j) - 1], 1e-10) << j;
    }
}

namespace
{
/// The decomposition as a plain transcription of its steps, one element at a time, for
/// comparing the bits of the solver's reordered loops.
template <typename T>
struct ReferenceSVD
{
    // A zero y counts as positive, even -0.0, unlike with std::copysign. This matters when results
    // are compared without a tolerance.
    static T sign(T x, T y) { return y >= 0 ? std::fabs(x) : -std::fabs(x); }
    // Callers make sure that x is not 0, either by a test just before or because a part of the
    // hypotenuse is known not to be negligible.
    static T inverse(T x)
    {
        if constexpr (std::is_same_v<T, float>)
            return float(1.0 / double(x));
        else
            return 1 / x;
    }
    // Rotates columns p and q over the first rows elements. Both old values are read before either
    // is written, since each result needs both; c = 0 and s = 1 turn (y, z) into (z, -y).
    static void rotate(UT_DenseMatrixT<T>& a, int32_t rows, int32_t p, int32_t q, T c, T s)
    {
        for (int32_t j = 1; j <= rows; ++j)
        {
            const T y = a(j, p), z = a(j, q);
            a(j, p) = y * c + z * s;
            a(j, q) = z * c - y * s;
        }
    }

    // Works in four phases: reflections reduce a to a bidiagonal matrix, V is built from the row
    // reflections, U from the column reflections in place of a, and rotations then remove the
    // superdiagonal. w holds the diagonal and e the superdiagonal, e[i] being the element above
    // w[i]. The variables g and l carry over between phases, so their order is fixed.
    static void run(UT_DenseMatrixT<T>& a, std::vector<T>& w, UT_DenseMatrixT<T>& v, int sweeps)
    {
        const int32_t m = a.rowCount(), n = a.colCount();
        v.init(1, n, 1, n);
        // One slot more than n, so that indices from 1 match the matrix; slot 0 is unused.
        w.assign(size_t(n) + 1, 0);
        std::vector<T> e(size_t(n) + 1);
        T g = 0, scale = 0, anorm = 0, s, f, h;
        int32_t l = 1;
        for (int32_t i = 1; i <= n; ++i)
        {
            l = i + 1;
            // Stores what the row reflection of the previous pass left in g and scale, so it must
            // come before they are reset. On the first pass both are 0, which makes e[1] = 0.
            e[i] = scale * g;
            g = s = scale = 0;
            if (i <= m)
            {
                // Dividing by the sum of magnitudes keeps the squares below from overflowing or
                // vanishing. A zero column gives scale 0 and skips its reflection, which also
                // avoids 0 / 0.
                for (int32_t k = i; k <= m; ++k)
                    scale += std::fabs(a(k, i));
                if (scale != 0)
                {
                    for (int32_t k = i; k <= m; ++k)
                    {
                        a(k, i) /= scale;
                        s += a(k, i) * a(k, i);
                    }
                    f = a(i, i);
                    // g takes the sign opposite to f, so f - g adds magnitudes and loses no
                    // digits. For the column (1, 3) scale is 4, s = 0.0625 + 0.5625 = 0.625, g =
                    // -0.790569 and w = 4 * g = -3.162278, as in the worked case without sweeps.
                    g = -sign(std::sqrt(s), f);
                    // This is minus half the squared length of the reflection vector once a(i, i)
                    // becomes f - g. It is below 0 whenever s is above 0, so the divisions by h
                    // are defined.
                    h = f * g - s;
                    a(i, i) = f - g;
                    for (int32_t j = l; j <= n; ++j)
                    {
                        T sum = 0;
                        for (int32_t k = i; k <= m; ++k)
                            sum += a(k, i) * a(k, j);
                        const T t = sum / h;
                        for (int32_t k = i; k <= m; ++k)
                            a(k, j) += t * a(k, i);
                    }
                    // The vector returns to its original scale because the U phase reads it
                    // together with w, which includes scale too.
                    for (int32_t k = i; k <= m; ++k)
                        a(k, i) *= scale;
                }
            }
            w[size_t(i)] = scale * g;
            g = s = scale = 0;
            // The last column has nothing to its right, and rows past m do not exist; in both
            // cases g and scale stay 0.
            if (i <= m && i != n)
            {
                for (int32_t k = l; k <= n; ++k)
                    scale += std::fabs(a(i, k));
                if (scale != 0)
                {
                    for (int32_t k = l; k <= n; ++k)
                    {
                        a(i, k) /= scale;
                        s += a(i, k) * a(i, k);
                    }
                    f = a(i, l);
                    g = -sign(std::sqrt(s), f);
                    h = f * g - s;
                    a(i, l) = f - g;
                    // e serves as scratch space here. Its entries from l on are not final yet, and
                    // each is overwritten at the start of its own pass.
                    for (int32_t k = l; k <= n; ++k)
                        e[size_t(k)] = a(i, k) / h;
                    for (int32_t j = l; j <= m; ++j)
                    {
                        T sum = 0;
                        for (int32_t k = l; k <= n; ++k)
                            sum += a(j, k) * a(i, k);
                        for (int32_t k = l; k <= n; ++k)
                            a(j, k) += sum * e[size_t(k)];
                    }
                    for (int32_t k = l; k <= n; ++k)
                        a(i, k) *= scale;
                }
            }
            // The largest |w| + |e| of a column sets the measure by which the sweeps call an
            // element negligible.
            anorm = std::max(anorm, T(std::fabs(w[size_t(i)]) + std::fabs(e[size_t(i)])));
        }
        // Runs backwards, so each reflection meets the part of V already built from l to n. On
        // entering pass i, g holds e[i + 1], the value belonging to row i's reflection.
        for (int32_t i = n; i >= 1; --i)
        {
            if (i < n)
            {
                if (g != 0)
                {
                    // Dividing twice avoids forming the product a(i, l) * g, which could underflow
                    // or overflow. When g is 0 there was no reflection, and the row and column
                    // stay those of the identity.
                    for (int32_t j = l; j <= n; ++j)
                        v(j, i) = (a(i, j) / a(i, l)) / g;
                    for (int32_t j = l; j <= n; ++j)
                    {
                        T sum = 0;
                        for (int32_t k = l; k <= n; ++k)
                            sum += a(i, k) * v(k, j);
                        for (int32_t k = l; k <= n; ++k)
                            v(k, j) += sum * v(k, i);
                    }
                }
                for (int32_t j = l; j <= n; ++j)
                    v(i, j) = v(j, i) = 0;
            }
            v(i, i) = 1;
            g = e[size_t(i)];
            l = i;
        }
        // No more than min(m, n) column reflections exist. In a wide matrix the columns past m
        // come out zero here, before the sweeps rotate them.
        for (int32_t i = std::min(m, n); i >= 1; --i)
        {
            l = i + 1;
            g = w[size_t(i)];
            for (int32_t j = l; j <= n; ++j)
                a(i, j) = 0;
            if (g != 0)
            {
                g = inverse(g);
                for (int32_t j = l; j <= n; ++j)
                {
                    T sum = 0;
                    for (int32_t k = l; k <= m; ++k)
                        sum += a(k, i) * a(k, j);
                    // a(i, i) times w[i] equals h times the squared scale, so dividing by the two
                    // in turn repeats the division by h without needing h to be stored.
                    const T t = (sum / a(i, i)) * g;
                    for (int32_t k = i; k <= m; ++k)
                        a(k, j) += t * a(k, i);
                }
                for (int32_t j = i; j <= m; ++j)
                    a(j, i) *= g;
            }
            else
                for (int32_t j = i; j <= m; ++j)
                    a(j, i) = 0;
            // Adds the identity's part of the reflection. For a zero column this is the sole
            // nonzero element, which is why the zero matrix gets ones on U's diagonal.
            a(i, i) += 1;
        }
        // The values are settled from the last to the first. If the sweeps run out for one k, the
        // loop goes on to the next.
        for (int32_t k = n; k >= 1; --k)
            for (int iteration = 1; iteration <= sweeps; ++iteration)
            {
                bool cancel = true;
                int32_t nm = 0;
                // Looks upwards for the start l of the block that ends at k. A negligible e[l]
                // splits the matrix there; a negligible w[l - 1] first needs e[l] rotated away.
                // Negligible means that adding it to anorm changes nothing in T: in float, 2^-25
                // disappears beside 1.
                for (l = k; l >= 1; --l)
                {
                    nm = l - 1;
                    // The test for l == 1 comes first and ends the search before nm = 0 is used.
                    // The unused w[0] is 0 and would otherwise pass for a negligible value.
                    if (l == 1 || T(std::fabs(e[size_t(l)]) + anorm) == anorm)
                    {
                        cancel = false;
                        break;
                    }
                    if (T(std::fabs(w[size_t(nm)]) + anorm) == anorm)
                        break;
                }
                if (cancel)
                {
                    // c = 0 and s = 1 move the whole of e[l] into f and leave 0 in its place. Each
                    // rotation of U's columns nm and i then pushes the remainder on, until it is
                    // negligible or k is passed.
                    T c = 0;
                    s = 1;
                    for (int32_t i = l; i <= k; ++i)
                    {
                        f = s * e[size_t(i)];
                        e[size_t(i)] = c * e[size_t(i)];
                        if (T(std::fabs(f) + anorm) == anorm)
                            break;
                        g = w[size_t(i)];
                        h = UTsafeHypot(f, g);
                        w[size_t(i)] = h;
                        // h cannot be 0 here, since f has just been found not negligible.
                        h = inverse(h);
                        c = g * h;
                        s = -f * h;
                        rotate(a, m, nm, i, c, s);
                    }
                }
                T z = w[size_t(k)];
                // A block of one element has converged. A negative value changes sign together
                // with its column of V, which leaves the product unchanged; nothing sorts the
                // values.
                if (l == k)
                {
                    if (z < 0)
                    {
                        w[size_t(k)] = -z;
                        for (int32_t j = 1; j <= n; ++j)
                            v(j, k) = -v(j, k);
                    }
                    break;
                }
                T x = w[size_t(l)];
                nm = k - 1;
                T y = w[size_t(nm)];
                g = e[size_t(nm)];
                h = e[size_t(k)];
                // For float the denominator is formed in double and the quotient rounded once.
                // Forming it in float could change the last bits of the shift, and with them the
                // later results.
                if constexpr (std::is_same_v<T, float>)
                    f = float(double((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * double(h) * double(y)));
                else
                    f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
                g = UTsafeHypot(f, T(1));
                // sign(g, f) gives g the sign of f, so the two add in magnitude and the
                // denominator cannot cancel to 0.
                f = ((x - z) * (x + z) + h * ((y / (f + sign(g, f))) - h)) / x;
                T c = 1;
                s = 1;
                // Each pass rotates columns j and j + 1 of V, which creates an element outside the
                // bidiagonal form, and then the same columns of U, which moves it one place down
                // until it leaves the block.
                for (int32_t j = l; j <= nm; ++j)
                {
                    const int32_t i = j + 1;
                    g = e[size_t(i)];
                    y = w[size_t(i)];
                    h = s * g;
                    g = c * g;
                    z = UTsafeHypot(f, h);
                    e[size_t(j)] = z;
                    c = f / z;
                    s = h / z;
                    f = x * c + g * s;
                    g = g * c - x * s;
                    h = y * s;
                    y *= c;
                    rotate(v, n, j, i, c, s);
                    z = UTsafeHypot(f, h);
                    w[size_t(j)] = z;
                    // With z = 0 any rotation will do, so c and s keep the values used for V and
                    // the division by 0 is avoided.
                    if (z != 0)
                    {
                        z = inverse(z);
                        c = f * z;
                        s = h * z;
                    }
                    f = c * g + s * y;
                    x = c * y - s * g;
                    rotate(a, m, j, i, c, s);
                }
                // The first pass of the chase stored a value in e[l], which lies outside the block
                // and has to be 0. What is left in e[k] is tested by the next sweep.
                e[size_t(l)] = 0;
                e[size_t(k)] = f;
                w[size_t(k)] = x;
            }
    }
};
} // namespace

// Compares without a tolerance, so even a change in the order of additions can fail here although
// the result is just as accurate. A faster loop in the solver must keep the order of the
// reference.
TYPED_TEST(UT_DenseSolverTReal, SVDTakesTheStepsInTheirOrder)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    for (const auto& shape : {std::pair<int32_t, int32_t>{11, 7}, {6, 10}, {17, 17}})
    {
        SCOPED_TRACE(::testing::Message() << shape.first << "x" << shape.second);
        const UT_DenseMatrixT<T> input = randomMatrix<T>(shape.first, shape.second, uint64_t(shape.first) * 5 + 1);
        UT_DenseMatrixT<T> u = input, v, refU = input, refV;
        UT_VectorT<T> w;
        std::vector<T> refW;
        ASSERT_EQ(solver.decomposeSVD(u, w, v, 30), 1);
        ReferenceSVD<T>::run(refU, refW, refV, 30);
        EXPECT_EQ(dense::firstDifference(u, refU), "");
        EXPECT_EQ(dense::firstDifference(v, refV), "");
        for (int32_t k = 1; k <= shape.second; ++k)
            EXPECT_TRUE(dense::sameValue(w(k), refW[size_t(k)])) << k;
    }
}

TYPED_TEST(UT_DenseSolverTReal, CholeskyTakesTheStepsInTheirOrder)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    const int32_t n = 29;
    // Indefinite, so that zeroed columns are crossed too.
    UT_DenseMatrixT<T> a = randomMatrix<T>(n, n, 808), ref = a;
    // The rows 3, 10, 17 and 24 get -1. Their pivots are -1 minus squares, hence negative, and
    // later columns have to cross the zeros they leave.
    for (int32_t i = 1; i <= n; ++i)
        a(i, i) = ref(i, i) = T(i % 7 == 3 ? -1 : n);
    UT_VectorT<T> p(1, n);
    solver.decomposeCholesky(a, p, T(1e-6));
    // The plain loops.
    std::vector<T> refP(size_t(n) + 1);
    for (int32_t i = 1; i <= n; ++i)
    {
        T s = ref(i, i);
        // k runs downwards, and the order of the subtractions decides the rounding, so it is part
        // of what is compared.
        for (int32_t k = i - 1; k >= 1; --k)
            s -= ref(i, k) * ref(i, k);
        // Takes negative pivots as well as small ones, since no magnitude is formed. The pivot and
        // the column below it become 0 and drop out of later sums.
        if (s < T(1e-6))
        {
            refP[size_t(i)] = 0;
            for (int32_t j = i + 1; j <= n; ++j)
                ref(j, i) = 0;
            continue;
        }
        refP[size_t(i)] = std::sqrt(s);
        for (int32_t j = i + 1; j <= n; ++j)
        {
            // Reads the upper triangle and writes the lower one, with the diagonal of L kept apart
            // in refP. The input's upper triangle therefore survives the factorisation.
            T t = ref(i, j);
            for (int32_t k = i - 1; k >= 1; --k)
                t -= ref(i, k) * ref(j, k);
            ref(j, i) = t / refP[size_t(i)];
        }
    }
    EXPECT_EQ(dense::firstDifference(a, ref), "");
    for (int32_t i = 1; i <= n; ++i)
        EXPECT_TRUE(dense::sameValue(p(i), refP[size_t(i)])) << i;
}

// --- Cholesky ------------------------------------------------------------------------------------

TYPED_TEST(UT_DenseSolverTDecomposition, CholeskyWorkedCases)
{
    using T = typename TypeParam::T;
    using S = typename TypeParam::S;
    const UT_DenseSolverT<T> solver;
    struct Case
    {
        const char* name;
        UT_DenseMatrixT<T> a;
        double tolerance;
        // The value expected from decomposeCholesky: 0 when each pivot passes, 1 for the
        // semi-definite case, and minus the number of negative pivots where there are some. The
        // field zeroed is the count expected from the back substitution.
        int result;
        std::vector<double> p;
        double l21;
        std::vector<double> b, x;
        int zeroed;
    };
    const double r2 = std::sqrt(2.0);
    // The -99 entries sit in the lower triangle, which must not be read as input. In the first
    // case p(1) = 2, l21 = 2 / 2 = 1 and the second pivot is 3 - 1 = 2. Solving for (2, 1) gives
    // (1, 0) forwards and (0.5, 0) backwards. In the indefinite case the second pivot is 1 - 4 =
    // -3.
    const Case cases[] = {
        {"positive definite", matrixOf<T>({{4, 2}, {-99, 3}}), 0, 0, {2, r2}, 1, {2, 1}, {0.5, 0}, 0},
        {"semi-definite", matrixOf<T>({{1, 1}, {-99, 1}}), 1e-6, 1, {1, 0}, 1, {1, 1}, {1, 0}, 1},
        {"indefinite", matrixOf<T>({{1, 2}, {-99, 1}}), 1e-6, -1, {1, 0}, 2, {}, {}, 1},
        // A negative pivot, then a near-zero one: still a failure.
        {"negative then near-zero", matrixOf<T>({{-1, 5}, {-99, 0}}), 1e-6, -1, {0, 0}, 0, {}, {}, 2},
        {"near-zero then negative", matrixOf<T>({{0, 1}, {-99, -1}}), 1e-6, -1, {0, 0}, 0, {}, {}, 2},
        {"two negative, one near-zero",
         matrixOf<T>({{-1, 0, 0}, {-99, 0, 0}, {-99, -99, -2}}), 1e-6, -2, {0, 0, 0}, 0, {}, {}, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UT_DenseMatrixT<T> a = c.a;
        UT_VectorT<S> p(1, a.rowCount());
        EXPECT_EQ(solver.decomposeCholesky(a, p, T(c.tolerance)), c.result);
        for (size_t k = 0; k < c.p.size(); ++k)
            EXPECT_NEAR(double(p(int64_t(k) + 1)), c.p[k], 1e-6) << k;
        EXPECT_NEAR(double(a(2, 1)), c.l21, 1e-6);
        // The upper triangle and the diagonal are as they were.
        for (int32_t i = 1; i <= a.rowCount(); ++i)
            for (int32_t j = i; j <= a.colCount(); ++j)
                EXPECT_EQ(a(i, j), c.a(i, j)) << i << ", " << j;
        if (!c.b.empty())
        {
            UT_VectorT<S> x(1, 2);
            // A starting value that is not part of any answer shows whether a zeroed unknown is
            // really written.
            x(1) = x(2) = 99;
            EXPECT_EQ(solver.backSubstituteCholesky(a, p, vectorOf<S>(1, {c.b[0], c.b[1]}), x, T(c.tolerance)),
                      c.zeroed);
            EXPECT_NEAR(double(x(1)), c.x[0], 1e-6);
            EXPECT_NEAR(double(x(2)), c.x[1], 1e-6);
        }
        else
        {
            // These cases have no expected solution, so a right-hand side of ones is enough to
            // check the count of zeroed unknowns.
            UT_VectorT<S> b(1, a.rowCount()), x(1, a.rowCount());
            for (int64_t i = 1; i <= b.nh(); ++i)
                b(i) = 1;
            EXPECT_EQ(solver.backSubstituteCholesky(a, p, b, x, T(c.tolerance)), c.zeroed);
        }
    }

    // Nothing to do without rows; a NaN diagonal zeroes its unknown.
    UT_DenseMatrixT<T> none(1, 0, 1, 0);
    UT_VectorT<S> p0, x0;
    EXPECT_EQ(solver.decomposeCholesky(none, p0, T(0)), 0);
    EXPECT_EQ(solver.backSubstituteCholesky(none, p0, x0, x0, T(0)), 0);
    UT_DenseMatrixT<T> one = matrixOf<T>({{1}});
    UT_VectorT<S> nan = vectorOf<S>(1, {std::numeric_limits<double>::quiet_NaN()}), x = vectorOf<S>(1, {5});
    EXPECT_EQ(solver.backSubstituteCholesky(one, nan, vectorOf<S>(1, {1}), x, T(0)), 1);
    EXPECT_EQ(x(1), 0);
}

TYPED_TEST(UT_DenseSolverTDecomposition, CholeskyOfRandomMatricesReproducesThem)
{
    using T = typename TypeParam::T;
    using S = typename TypeParam::S;
    const UT_DenseSolverT<T> solver;
    for (int32_t n : {3, 9, 23})
    {
        SCOPED_TRACE(n);
        // G G^T + I is positive definite; only its upper triangle is filled.
        const UT_DenseMatrixT<T> g = randomMatrix<T>(n, n, uint64_t(n) + 300);
        UT_DenseMatrixT<T> a(1, n, 1, n);
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = 1; j <= n; ++j)
            {
                // Starts at 1 on the diagonal, which adds the identity. In exact arithmetic each
                // pivot is then at least 1, so a tolerance of 0 suffices.
                double sum = i == j;
                for (int32_t k = 1; k <= n; ++k)
                    sum += double(g(i, k)) * double(g(j, k));
                a(i, j) = j >= i ? T(sum) : T(-77);
            }
        UT_VectorT<S> p(1, n);
        ASSERT_EQ(solver.decomposeCholesky(a, p, T(0)), 0);
        double largest = 0;
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = i; j <= n; ++j)
            {
                // (L L^T)(i, j) over k <= i, the diagonal of L from p.
                double sum = 0;
                // L(i, k) is 0 for k > i, which ends the sum at i. The diagonal must come from p,
                // because a(i, i) still holds the input.
                for (int32_t k = 1; k <= i; ++k)
                    sum += (k == i ? double(p(i)) : double(a(i, k))) * (k == j ? double(p(j)) : double(a(j, k)));
                // The upper triangle of a is still the input, so no separate copy is needed for
                // the comparison.
                largest = std::max(largest, std::fabs(sum - double(a(i, j))));
            }
        // Relative to the size of the matrix: for n = 23 in double the factor is 20 * 23 *
        // 2.2e-16, about 1e-13, times the norm.
        EXPECT_LE(largest, 20 * n * epsilonOf<TypeParam>() * double(a.normInf()));
    }
}

TEST(UT_DenseSolverDecomposition, CholeskyAgreesWithNumpy)
{
    if (!haveNumpy())
        GTEST_SKIP() << "python3-numpy is not installed";
    const UT_DenseSolverT<double> solver;
    for (int32_t n : {5, 31})
    {
        SCOPED_TRACE(n);
        const UT_DenseMatrixT<double> g = randomMatrix<double>(n, n, uint64_t(n) * 13);
        UT_DenseMatrixT<double> full(1, n, 1, n);
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = 1; j <= n; ++j)
            {
                // Twice the identity keeps the smallest eigenvalue at 2 or more. Both triangles
                // are filled this time, because numpy's solve reads the whole matrix.
                double sum = 2.0 * (i == j);
                for (int32_t k = 1; k <= n; ++k)
                    sum += g(i, k) * g(j, k);
                full(i, j) = sum;
            }
        UT_VectorT<double> b(1, n), x(1, n), p(1, n);
        for (int32_t i = 1; i <= n; ++i)
            b(i) = std::cos(double(i) * 0.7);
        // Factorised in a copy, since the script needs the full matrix unchanged.
        UT_DenseMatrixT<double> a = full;
        ASSERT_EQ(solver.decomposeCholesky(a, p, 1e-12), 0);
        ASSERT_EQ(solver.backSubstituteCholesky(a, p, b, x, 1e-12), 0);

        const std::string script = std::string(dense::thePythonReader) +
                                   "a, b = matrices()\n"
                                   "l = numpy.linalg.cholesky(a)\n"
                                   "print(' '.join(repr(float(v)) for v in l.flatten()))\n"
                                   "print(' '.join(repr(float(v)) for v in numpy.linalg.solve(a, b[0])))\n";
        const oracle::Result result = oracle::runPython(script, pythonInput(full) + pythonVector(b));
        ASSERT_TRUE(result.exited(0)) << result.output;
        const std::vector<double> want = numbersIn(result.output);
        // The n * n elements of L come first, row by row, then the n unknowns: 25 + 5 = 30 numbers
        // for n = 5.
        ASSERT_EQ(want.size(), size_t(n) * size_t(n + 1));
        for (int32_t i = 1; i <= n; ++i)
        {
            // L(i, j) stands at (i - 1) * n + (j - 1), so for n = 5 element (3, 2) is at index 11.
            // The diagonal is compared with p and the rest with the lower triangle of a.
            EXPECT_NEAR(p(i), want[size_t(i - 1) * size_t(n) + size_t(i - 1)], 1e-12 * n) << i;
            for (int32_t j = 1; j < i; ++j)
                EXPECT_NEAR(a(i, j), want[size_t(i - 1) * size_t(n) + size_t(j - 1)], 1e-12 * n) << i << ", " << j;
        }
        for (int32_t i = 1; i <= n; ++i)
            EXPECT_NEAR(x(i), want[size_t(n) * size_t(n) + size_t(i - 1)], 1e-10) << i;
    }
}
