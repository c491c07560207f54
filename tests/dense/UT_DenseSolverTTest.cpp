#include "DenseTestSupport.h"

#include "../support/Oracle.h"

#include <UT/UT_DenseMatrixT.h>
#include <UT/UT_DenseSolverT.h>
#include <UT/UT_Interrupt.h>
#include <UT/UT_VectorT.h>

#include <simd/UT_Simd.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using dense::firstDifference;
using dense::matrixOf;
using dense::numbersIn;
using dense::pythonInput;
using dense::randomMatrix;
using dense::SimdSwitch;

namespace
{
template <typename T>
class UT_DenseSolverTyped : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_DenseSolverTyped, Reals);

constexpr double theNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double theInfinity = std::numeric_limits<double>::infinity();

/// The process-wide interrupt manager with an interrupted operation open, for one scope.
class InterruptedScope
{
public:
    InterruptedScope() : myBoss(UTinterruptSingleton()), myWasEnabled(myBoss->isEnabled())
    {
        myBoss->setEnabled(1, false);
        myBoss->beginOperation("Factoring", false, nullptr);
        myBoss->interrupt();
    }
    ~InterruptedScope()
    {
        myBoss->endOperation();
        myBoss->setEnabled(myWasEnabled, false);
    }

private:
    UT_Interrupt* myBoss;
    int16_t myWasEnabled;
};

/// Partial-pivoting LU of a 1-based matrix as the steps read one at a time: every step
/// exchanges, scales and updates whole rows. The library must give the same bits.
template <typename T>
int stepByStepLU(UT_DenseMatrixT<T>& a, std::vector<int32_t>& pivots, T& sign, T tolerance)
{
    const int32_t m = a.rowCount(), n = a.colCount();
    if (m <= 0 || n <= 0)
        return 1;
    T largest = 0;
    for (int32_t i = 1; i <= m; ++i)
        for (int32_t j = 1; j <= n; ++j)
            largest = std::max(largest, std::fabs(a(i, j)));
    const T t = largest > 0 ? tolerance * largest : tolerance;
    int result = 1, exchanges = 0;
    pivots.assign(size_t(std::min(m, n)) + 1, 0);
    for (int32_t k = 1; k <= std::min(m, n); ++k)
    {
        int32_t p = k;
        for (int32_t r = k + 1; r <= m; ++r)
            if (std::fabs(a(r, k)) > std::fabs(a(p, k)))
                p = r;
        pivots[size_t(k)] = p;
        if (p != k)
        {
            for (int32_t j = 1; j <= n; ++j)
                std::swap(a(k, j), a(p, j));
            ++exchanges;
        }
        const T d = a(k, k);
        if (-t <= d && d <= t)
        {
            a(k, k) = 0;
            result = 2;
            continue;
        }
        const T reciprocal = 1 / d;
        for (int32_t r = k + 1; r <= m; ++r)
            a(r, k) *= reciprocal;
        for (int32_t r = k + 1; r <= m; ++r)
        {
            const T s = -a(r, k);
            for (int32_t j = k + 1; j <= n; ++j)
                a(r, j) = s * a(k, j) + a(r, j);
        }
    }
    sign = exchanges % 2 ? T(-1) : T(1);
    return result;
}

/// The matrix variants the blocked factorisation must handle: plain, rank-deficient (exact
/// copies of rows and a zero column, so that pivots fall under the threshold), and with NaN.
enum class Variant
{
    plain,
    deficient,
    nan
};

template <typename T>
UT_DenseMatrixT<T> variantMatrix(int32_t m, int32_t n, Variant variant, uint64_t seed)
{
    UT_DenseMatrixT<T> a = randomMatrix<T>(m, n, seed);
    if (variant == Variant::deficient)
    {
        for (int32_t i = 3; i <= m; i += 3)
            for (int32_t j = 1; j <= n; ++j)
                a(i, j) = a(i - 1, j);
        for (int32_t i = 1; i <= m; ++i)
            a(i, (n + 1) / 2) = 0;
    }
    if (variant == Variant::nan)
        a((m + 1) / 2, (n + 2) / 3) = T(theNaN);
    return a;
}
} // namespace

// --- LU factorisation --------------------------------------------------------------------------

TYPED_TEST(UT_DenseSolverTyped, LUFactorsAreThoseOfWholeRowSteps)
{
    using T = TypeParam;
    // Square, tall and wide, below, at and past the panel width, with panels that end on zero
    // pivots.
    const int32_t shapes[][2] = {{1, 1}, {2, 2}, {3, 2}, {2, 3}, {63, 63}, {64, 64}, {65, 65}, {129, 70},
                                 {70, 129}, {200, 200}, {150, 60}, {131, 131}};
    for (bool simd : {true, false})
    {
        SimdSwitch simdSwitch(simd);
        for (const auto& shape : shapes)
            for (Variant variant : {Variant::plain, Variant::deficient, Variant::nan})
            {
                const int32_t m = shape[0], n = shape[1];
                SCOPED_TRACE(::testing::Message() << m << "x" << n << " variant " << int(variant) << " simd " << simd);
                const T tolerance = variant == Variant::deficient ? T(1e-5) : T(1e-20);
                UT_DenseMatrixT<T> ours = variantMatrix<T>(m, n, variant, uint64_t(m * 1000 + n));
                UT_DenseMatrixT<T> steps = ours;
                std::vector<int32_t> expectedPivots;
                T expectedSign = 0;
                const int expected = stepByStepLU(steps, expectedPivots, expectedSign, tolerance);
                if (variant == Variant::deficient && m > 2 && n > 2)
                {
                    ASSERT_EQ(expected, 2);
                }

                UT_IndexVector pivots(1, std::min(m, n));
                T sign = 0;
                ASSERT_EQ(UT_DenseSolverT<T>().decomposeLU(ours, pivots, sign, tolerance), expected);
                EXPECT_EQ(sign, expectedSign);
                for (int32_t k = 1; k <= std::min(m, n); ++k)
                    ASSERT_EQ(pivots(k), expectedPivots[size_t(k)]) << "step " << k;
                EXPECT_EQ(firstDifference(ours, steps), "");
            }
    }
}

TYPED_TEST(UT_DenseSolverTyped, LUOnAViewFactorsTheBlockOnly)
{
    using T = TypeParam;
    // A 70x70 block inside a larger matrix with its own lower bounds: rows are further apart
    // than the block is wide, and nothing around the block changes.
    UT_DenseMatrixT<T> big = randomMatrix<T>(80, 90, 7, -2, 5);
    const UT_DenseMatrixT<T> before = big;
    UT_DenseMatrixT<T> block;
    block.initSubMatrix(big, 3, 72, 10, 79);
    UT_DenseMatrixT<T> copy = block;
    UT_IndexVector pivots(1, 70), copyPivots(1, 70);
    T sign = 0, copySign = 0;
    ASSERT_EQ(UT_DenseSolverT<T>().decomposeLU(block, pivots, sign, T(1e-20)), 1);
    ASSERT_EQ(UT_DenseSolverT<T>().decomposeLU(copy, copyPivots, copySign, T(1e-20)), 1);
    EXPECT_EQ(firstDifference(block, copy), "");
    for (int32_t i = big.getRowLow(); i <= big.getRowHigh(); ++i)
        for (int32_t j = big.getColLow(); j <= big.getColHigh(); ++j)
            if (i < 3 || i > 72 || j < 10 || j > 79)
            {
                ASSERT_TRUE(dense::sameValue(big(i, j), before(i, j))) << i << ", " << j;
            }
}

TYPED_TEST(UT_DenseSolverTyped, LUEdgeCases)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    UT_IndexVector pivots(1, 3);
    T sign = 0;

    // The larger element of column 1 in row 2: one exchange.
    UT_DenseMatrixT<T> a = matrixOf<T>({{1, 2}, {4, 3}});
    ASSERT_EQ(solver.decomposeLU(a, pivots, sign, T(1e-20)), 1);
    EXPECT_EQ(pivots(1), 2);
    EXPECT_EQ(pivots(2), 2);
    EXPECT_EQ(sign, -1);
    EXPECT_EQ(a(1, 1), 4);
    EXPECT_EQ(a(2, 1), T(0.25));
    EXPECT_EQ(a(2, 2), T(2 - 0.75));

    // Equal magnitudes: the upper row stays.
    a = matrixOf<T>({{-2, 1}, {2, 5}});
    ASSERT_EQ(solver.decomposeLU(a, pivots, sign, T(1e-20)), 1);
    EXPECT_EQ(pivots(1), 1);
    EXPECT_EQ(sign, 1);

    // All zeros: the threshold is the tolerance itself and every pivot is zeroed.
    a = matrixOf<T>({{0, 0}, {0, 0}});
    ASSERT_EQ(solver.decomposeLU(a, pivots, sign, T(1e-20)), 2);
    EXPECT_EQ(pivots(1), 1);
    EXPECT_EQ(pivots(2), 2);
    EXPECT_EQ(sign, 1);

    // The threshold is relative: 1e-5 of the largest element, 1000, is 1e-2, and the second
    // pivot, 1e-3, falls under it.
    a = matrixOf<T>({{1000, 1}, {1, T(1e-3) + 1 / T(1000)}});
    EXPECT_EQ(solver.decomposeLU(a, pivots, sign, T(1e-5)), 2);
    EXPECT_EQ(a(2, 2), 0);

    // [5]: done, no exchange, determinant 5.
    a = matrixOf<T>({{5}});
    sign = 0;
    ASSERT_EQ(solver.decomposeLU(a, pivots, sign, T(1e-20)), 1);
    EXPECT_EQ(pivots(1), 1);
    EXPECT_EQ(sign, 1);
    EXPECT_EQ(solver.determinantFromLU(a, sign), 5);

    // 3x2: two steps, the last column's multipliers scaled, no update after them.
    a = matrixOf<T>({{1, 1}, {2, 4}, {4, 2}});
    ASSERT_EQ(solver.decomposeLU(a, pivots, sign, T(1e-20)), 1);
    EXPECT_EQ(pivots(1), 3);
    EXPECT_EQ(pivots(2), 2);
    EXPECT_EQ(sign, -1);
    // After step 1: rows (4, 2), (0.5, 3), (0.25, 0.5); step 2 only scales 0.5 by 1/3.
    EXPECT_EQ(firstDifference(a, matrixOf<T>({{4, 2}, {0.5, 3}, {0.25, T(0.5) * (T(1) / T(3))}})), "");

    // A NaN pivot passes the threshold test and is used.
    a = matrixOf<T>({{theNaN, 1}, {1, 1}});
    EXPECT_EQ(solver.decomposeLU(a, pivots, sign, T(1e-20)), 1);
    EXPECT_EQ(pivots(1), 1);
    EXPECT_TRUE(std::isnan(a(2, 1)));

    // No rows: done at once, nothing written.
    UT_DenseMatrixT<T> empty(1, 0, 1, 3);
    pivots(1) = -7;
    sign = 3;
    EXPECT_EQ(solver.decomposeLU(empty, pivots, sign, T(1e-20)), 1);
    EXPECT_EQ(pivots(1), -7);
    EXPECT_EQ(sign, 3);
    EXPECT_EQ(solver.determinantFromLU(empty, T(-1)), -1);
}

TEST(UT_DenseSolver, LUPollsTheInterruptOnlyAboveTwoHundredRowsAndColumns)
{
    const UT_DenseSolverT<double> solver;
    InterruptedScope interrupted;
    {
        // 150 + 60 > 200: the first poll stops it, and the sign is not written.
        UT_DenseMatrixT<double> a = randomMatrix<double>(150, 60, 1);
        UT_IndexVector pivots(1, 60);
        double sign = 7;
        EXPECT_EQ(solver.decomposeLU(a, pivots, sign, 1e-20), 0);
        EXPECT_EQ(sign, 7);
    }
    {
        UT_DenseMatrixT<double> a = randomMatrix<double>(100, 100, 2);
        UT_IndexVector pivots(1, 100);
        double sign = 7;
        EXPECT_EQ(solver.decomposeLU(a, pivots, sign, 1e-20), 1);
        EXPECT_NE(sign, 7);
    }
    {
        UT_DenseMatrixT<double> a = randomMatrix<double>(101, 101, 3);
        UT_IndexVector pivots(1, 101);
        double sign = 7;
        EXPECT_EQ(solver.decomposeLUCrout(a, pivots, sign, 1e-20), 0);
    }
    {
        UT_DenseMatrixT<double> a = randomMatrix<double>(100, 100, 4);
        UT_IndexVector pivots(1, 100);
        double sign = 7;
        EXPECT_EQ(solver.decomposeLUCrout(a, pivots, sign, 1e-20), 1);
    }
}

namespace
{
/// lu_factor's pivots (as 1-based rows) and factors, in that order, for the matrix.
template <typename T>
std::vector<double> scipyLU(const UT_DenseMatrixT<T>& a)
{
    const std::string script = std::string(dense::thePythonReader) +
                               "import scipy.linalg\n"
                               "lu, piv = scipy.linalg.lu_factor(matrices()[0])\n"
                               "print(' '.join(str(p + 1) for p in piv))\n"
                               "print(' '.join(repr(float(v)) for v in lu.flatten()))\n";
    const oracle::Result result = oracle::runPython(script, pythonInput(a));
    EXPECT_TRUE(result.exited(0));
    return numbersIn(result.output);
}

/// Pivots equal, and the factors within rounding of the expected ones (given after the
/// pivots, row by row).
template <typename T>
void expectSameLU(const UT_DenseMatrixT<T>& lu, const UT_IndexVector& pivots, const std::vector<double>& expected,
                  double tolerance)
{
    const int32_t n = lu.rowCount();
    ASSERT_EQ(expected.size(), size_t(n) + size_t(n) * size_t(n));
    for (int32_t k = 1; k <= n; ++k)
        ASSERT_EQ(pivots(k), int32_t(expected[size_t(k - 1)])) << "step " << k;
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j)
        {
            const double want = expected[size_t(n) + size_t(i - 1) * size_t(n) + size_t(j - 1)];
            ASSERT_NEAR(double(lu(i, j)), want, tolerance * std::max(1.0, std::fabs(want))) << i << ", " << j;
        }
}
} // namespace

TEST(UT_DenseSolver, LUAgreesWithScipy)
{
    if (!oracle::pythonHas({"numpy", "scipy.linalg"}))
        GTEST_SKIP() << "python3-scipy is not installed";
    for (int32_t n : {6, 50, 130})
    {
        SCOPED_TRACE(n);
        const UT_DenseMatrixT<double> a = randomMatrix<double>(n, n, uint64_t(n) + 11);
        UT_DenseMatrixT<double> lu = a;
        UT_IndexVector pivots(1, n);
        double sign = 0;
        ASSERT_EQ(UT_DenseSolverT<double>().decomposeLU(lu, pivots, sign, 1e-20), 1);
        expectSameLU(lu, pivots, scipyLU(a), 1e-11);

        // The float factors: the same pivots, the factors to float rounding.
        UT_DenseMatrixT<float> luf(1, n, 1, n);
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = 1; j <= n; ++j)
                luf(i, j) = float(a(i, j));
        const std::vector<double> expected = scipyLU(luf);
        float signf = 0;
        ASSERT_EQ(UT_DenseSolverT<float>().decomposeLU(luf, pivots, signf, 1e-20f), 1);
        expectSameLU(luf, pivots, expected, n < 100 ? 1e-4 : 1e-3);
    }
}

TEST(UT_DenseSolver, LUAgreesWithLapackDgetrf)
{
    using Dgetrf = void (*)(const int*, const int*, double*, const int*, int*, int*);
    void* lapack = dlopen("liblapack.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!lapack)
        GTEST_SKIP() << "no LAPACK to load (liblapack-dev)";
    const auto dgetrf = reinterpret_cast<Dgetrf>(dlsym(lapack, "dgetrf_"));
    ASSERT_NE(dgetrf, nullptr);
    for (int n : {40, 257})
    {
        SCOPED_TRACE(n);
        const UT_DenseMatrixT<double> a = randomMatrix<double>(n, n, uint64_t(n) * 3 + 1);
        // LAPACK's column-major copy; its factors come back the same way.
        std::vector<double> columns(size_t(n) * size_t(n));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                columns[size_t(i) + size_t(j) * size_t(n)] = a(i + 1, j + 1);
        std::vector<int> ipiv(static_cast<size_t>(n));
        int info = -1;
        dgetrf(&n, &n, columns.data(), &n, ipiv.data(), &info);
        ASSERT_EQ(info, 0);
        std::vector<double> expected(ipiv.begin(), ipiv.end());
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                expected.push_back(columns[size_t(i) + size_t(j) * size_t(n)]);

        UT_DenseMatrixT<double> lu = a;
        UT_IndexVector pivots(1, n);
        double sign = 0;
        ASSERT_EQ(UT_DenseSolverT<double>().decomposeLU(lu, pivots, sign, 1e-20), 1);
        expectSameLU(lu, pivots, expected, 1e-10);
    }
    dlclose(lapack);
}

TYPED_TEST(UT_DenseSolverTyped, CroutEdgeCasesAndFactors)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    UT_IndexVector pivots(1, 40);
    T sign = 0;

    // Equal scaled magnitudes: the later row wins.
    UT_DenseMatrixT<T> a = matrixOf<T>({{2, 1}, {2, 1.5}});
    ASSERT_EQ(solver.decomposeLUCrout(a, pivots, sign, T(1e-20)), 1);
    EXPECT_EQ(pivots(1), 2);
    EXPECT_EQ(sign, -1);

    // A zero row: 0 before anything is touched.
    a = matrixOf<T>({{1, 2}, {0, 0}});
    const UT_DenseMatrixT<T> zeroRow = a;
    EXPECT_EQ(solver.decomposeLUCrout(a, pivots, sign, T(1e-20)), 0);
    EXPECT_EQ(firstDifference(a, zeroRow), "");
    a = matrixOf<T>({{0, 0}, {0, 0}});
    EXPECT_EQ(solver.decomposeLUCrout(a, pivots, sign, T(1e-20)), 0);

    // [5]
    a = matrixOf<T>({{5}});
    ASSERT_EQ(solver.decomposeLUCrout(a, pivots, sign, T(1e-20)), 1);
    EXPECT_EQ(pivots(1), 1);
    EXPECT_EQ(sign, 1);
    EXPECT_EQ(solver.determinantFromLU(a, sign), 5);

    // A pivot below the floor becomes the floor itself, positive whatever its sign.
    a = matrixOf<T>({{1, 1}, {1, T(1 - 1e-3)}});
    EXPECT_EQ(solver.decomposeLUCrout(a, pivots, sign, T(0.01)), 2);
    EXPECT_EQ(a(2, 2), T(0.01));

    // A random matrix: the exchanges applied in order turn it into L U.
    const UT_DenseMatrixT<T> original = randomMatrix<T>(40, 40, 5);
    a = original;
    ASSERT_EQ(solver.decomposeLUCrout(a, pivots, sign, T(1e-20)), 1);
    UT_DenseMatrixT<T> permuted = original;
    int exchanges = 0;
    for (int32_t k = 1; k <= 40; ++k)
        if (pivots(k) != k)
        {
            ++exchanges;
            for (int32_t j = 1; j <= 40; ++j)
                std::swap(permuted(k, j), permuted(pivots(k), j));
        }
    EXPECT_EQ(sign, exchanges % 2 ? -1 : 1);
    for (int32_t i = 1; i <= 40; ++i)
        for (int32_t j = 1; j <= 40; ++j)
        {
            double sum = 0;
            for (int32_t k = 1; k <= std::min(i, j); ++k)
                sum += (k == i ? 1.0 : double(a(i, k))) * double(a(k, j));
            ASSERT_NEAR(sum, double(permuted(i, j)), (std::is_same_v<T, float> ? 1e-4 : 1e-12)) << i << ", " << j;
        }
}

// --- Determinant, condition and rank against numpy ---------------------------------------------

TEST(UT_DenseSolver, DeterminantConditionAndRankAgreeWithNumpy)
{
    if (!oracle::pythonHas({"numpy"}))
        GTEST_SKIP() << "python3-numpy is not installed";
    const UT_DenseSolverT<double> solver;
    for (int32_t n : {3, 17, 90})
    {
        SCOPED_TRACE(n);
        const UT_DenseMatrixT<double> a = randomMatrix<double>(n, n, uint64_t(n) * 7);
        // A matrix of rank n / 3 + 1: a product of n x r and r x n factors.
        const int32_t r = n / 3 + 1;
        const UT_DenseMatrixT<double> left = randomMatrix<double>(n, r, 91), right = randomMatrix<double>(r, n, 92);
        UT_DenseMatrixT<double> low(1, n, 1, n);
        left.postMult(right, low);

        const std::string script = std::string(dense::thePythonReader) +
                                   "a, b = matrices()\n"
                                   "print(repr(numpy.linalg.det(a)), repr(numpy.linalg.cond(a, numpy.inf)),"
                                   " numpy.linalg.matrix_rank(a), numpy.linalg.matrix_rank(b))\n";
        const oracle::Result result = oracle::runPython(script, pythonInput(a) + pythonInput(low));
        ASSERT_TRUE(result.exited(0));
        const std::vector<double> want = numbersIn(result.output);
        ASSERT_EQ(want.size(), 4u);

        UT_DenseMatrixT<double> lu = a;
        UT_IndexVector pivots(1, n);
        double sign = 0;
        ASSERT_EQ(solver.decomposeLU(lu, pivots, sign, 1e-20), 1);
        EXPECT_NEAR(solver.determinantFromLU(lu, sign), want[0], 1e-11 * std::fabs(want[0]));
        // The estimate is a lower bound of the condition number, and close to it.
        const double estimate = solver.estimateCondition(lu, pivots, a.normInf());
        EXPECT_LE(estimate, want[1] * (1 + 1e-9));
        EXPECT_GE(estimate, want[1] / 5);

        UT_IndexVector rowPerm(1, n);
        UT_DenseMatrixT<double> work = a;
        EXPECT_EQ(solver.computeRank(work, rowPerm, 1e-10), int(want[2]));
        work = low;
        EXPECT_EQ(solver.computeRank(work, rowPerm, 1e-10), int(want[3]));
    }
}

// --- Condition-estimate vector -----------------------------------------------------------------

namespace
{
template <typename T, typename S>
void expectConditionVectorExamples()
{
    SCOPED_TRACE(::testing::Message() << sizeof(T) << "-byte matrix, " << sizeof(S) << "-byte vector");
    const UT_DenseSolverT<T> solver;
    // (2): f = 0.5 and g = -0.5 tie, so +1; scaled to 1.
    UT_VectorT<S> y(1, 1);
    solver.estimateConditionVector(matrixOf<T>({{2}}), y);
    EXPECT_EQ(y(1), 1);

    // [[1, 1], [0, 1]]: y = (1, -2) before scaling. The lower triangle is not read.
    y.setBounds(1, 2);
    solver.estimateConditionVector(matrixOf<T>({{1, 1}, {theNaN, 1}}), y);
    EXPECT_EQ(y(1), S(0.5));
    EXPECT_EQ(y(2), -1);

    // A y wider than n: the elements beyond take part in the maximum and are scaled too.
    UT_VectorT<S> wide(1, 3);
    wide(3) = 8;
    solver.estimateConditionVector(matrixOf<T>({{1, 1}, {0, 1}}), wide);
    EXPECT_EQ(wide(1), S(0.125));
    EXPECT_EQ(wide(2), S(-0.25));
    EXPECT_EQ(wide(3), 1);
}
} // namespace

TEST(UT_DenseSolver, ConditionVectorExamples)
{
    expectConditionVectorExamples<float, float>();
    expectConditionVectorExamples<float, double>();
    expectConditionVectorExamples<double, float>();
    expectConditionVectorExamples<double, double>();
}

// --- Back-substitution -------------------------------------------------------------------------

namespace
{
template <typename T, typename S>
void expectBackSubstitutionCases()
{
    SCOPED_TRACE(::testing::Message() << sizeof(T) << "-byte matrix, " << sizeof(S) << "-byte vector");
    const UT_DenseSolverT<T> solver;
    UT_IndexVector pivots(1, 3);

    // No rows: x untouched by both.
    UT_VectorT<S> x(1, 1);
    x(1) = 3;
    const UT_DenseMatrixT<T> empty;
    solver.backSubstituteLU(empty, pivots, x);
    solver.backSubstituteLUInterleaved(empty, pivots, x);
    EXPECT_EQ(x(1), 3);

    // n = 1: b / U; with U = 0, b itself, or an infinity (NaN for b = 0) from the interleaved one.
    pivots(1) = 1;
    solver.backSubstituteLU(matrixOf<T>({{4}}), pivots, x);
    EXPECT_EQ(x(1), S(0.75));
    x(1) = 3;
    solver.backSubstituteLU(matrixOf<T>({{0}}), pivots, x);
    EXPECT_EQ(x(1), 3);
    solver.backSubstituteLUInterleaved(matrixOf<T>({{0}}), pivots, x);
    EXPECT_EQ(x(1), S(theInfinity));
    x(1) = 0;
    solver.backSubstituteLUInterleaved(matrixOf<T>({{0}}), pivots, x);
    EXPECT_TRUE(std::isnan(x(1)));

    // Exchanges in step order: p = (2, 3, 3) turns (b1, b2, b3) into (b2, b3, b1); the identity
    // factors leave it at that.
    const UT_DenseMatrixT<T> identity = matrixOf<T>({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    pivots(1) = 2;
    pivots(2) = 3;
    pivots(3) = 3;
    UT_VectorT<S> b(1, 3);
    for (bool interleaved : {false, true})
    {
        b(1) = 10;
        b(2) = 20;
        b(3) = 30;
        if (interleaved)
            solver.backSubstituteLUInterleaved(identity, pivots, b);
        else
            solver.backSubstituteLU(identity, pivots, b);
        EXPECT_EQ(b(1), 20);
        EXPECT_EQ(b(2), 30);
        EXPECT_EQ(b(3), 10);
    }

    // A zeroed pivot: no division by it; that component keeps its undivided value and those
    // above use it. L = [1 0 0; 2 1 0; 1 1 1], U = [2 1 1; 0 0 1; 0 0 4].
    const UT_DenseMatrixT<T> singular = matrixOf<T>({{2, 1, 1}, {2, 0, 1}, {1, 1, 4}});
    for (int32_t k = 1; k <= 3; ++k)
        pivots(k) = k;
    b(1) = 4;
    b(2) = 6;
    b(3) = 8;
    // Forward: (4, -2, 6); backward: x3 = 1.5, x2 = -2 - 1.5 (undivided), x1 = (4 + 3.5 - 1.5) / 2.
    solver.backSubstituteLU(singular, pivots, b);
    EXPECT_EQ(b(1), 3);
    EXPECT_EQ(b(2), -3.5);
    EXPECT_EQ(b(3), 1.5);

    // Leading zeros of the exchanged right-hand side skipped or not: the same solution.
    const UT_DenseMatrixT<T> a = randomMatrix<T>(6, 6, 21);
    UT_DenseMatrixT<T> lu = a;
    UT_IndexVector p6(1, 6);
    T sign;
    ASSERT_EQ(solver.decomposeLU(lu, p6, sign, T(1e-20)), 1);
    UT_VectorT<S> plain(1, 6), folded(1, 6);
    plain.clearValues();
    plain(5) = 1;
    plain(6) = 2;
    folded.copyValues(plain);
    solver.backSubstituteLU(lu, p6, plain);
    solver.backSubstituteLUInterleaved(lu, p6, folded);
    for (int32_t i = 1; i <= 6; ++i)
        EXPECT_NEAR(double(plain(i)), double(folded(i)), (std::is_same_v<T, float> || std::is_same_v<S, float> ? 1e-4 : 1e-12));

    // And it solves: A x = b to rounding.
    UT_VectorT<S> rhs(1, 6), solution(1, 6), check(1, 6);
    for (int32_t i = 1; i <= 6; ++i)
        rhs(i) = S(i);
    solution.copyValues(rhs);
    solver.backSubstituteLU(lu, p6, solution);
    a.multVec(solution, check);
    for (int32_t i = 1; i <= 6; ++i)
        EXPECT_NEAR(double(check(i)), double(rhs(i)), (std::is_same_v<T, float> || std::is_same_v<S, float> ? 1e-4 : 1e-12));
}
} // namespace

namespace
{
/// The solve as written, one row and one term at a time.
template <typename T, typename S>
void rowByRowSolve(const UT_DenseMatrixT<T>& lu, const UT_IndexVector& pivots, UT_VectorT<S>& x)
{
    using W = std::conditional_t<std::is_same_v<T, S>, T, double>;
    const int32_t n = lu.rowCount();
    for (int32_t i = 1; i <= n; ++i)
        std::swap(x(i), x(pivots(i)));
    for (int32_t j = 2; j <= n; ++j)
        for (int32_t k = 1; k < j; ++k)
            x(j) = S(W(x(j)) - W(lu(j, k)) * W(x(k)));
    for (int32_t i = n; i >= 1; --i)
    {
        for (int32_t k = i + 1; k <= n; ++k)
            x(i) = S(W(x(i)) - W(lu(i, k)) * W(x(k)));
        if (lu(i, i) != 0)
            x(i) = S(W(x(i)) / W(lu(i, i)));
    }
}

template <typename T, typename S>
void expectRowByRowBits()
{
    SCOPED_TRACE(::testing::Message() << sizeof(T) << "-byte matrix, " << sizeof(S) << "-byte vector");
    for (int32_t n : {1, 7, 8, 9, 17, 64, 101})
    {
        UT_DenseMatrixT<T> lu = randomMatrix<T>(n, n, uint64_t(n) + 500);
        UT_IndexVector pivots(1, n);
        T sign;
        UT_DenseSolverT<T>().decomposeLU(lu, pivots, sign, T(1e-20));
        UT_VectorT<S> x(1, n), expected(1, n);
        dense::Sequence values{uint64_t(n)};
        for (int32_t i = 1; i <= n; ++i)
            x(i) = expected(i) = S(values.next());
        UT_DenseSolverT<T>().backSubstituteLU(lu, pivots, x);
        rowByRowSolve(lu, pivots, expected);
        for (int32_t i = 1; i <= n; ++i)
            ASSERT_TRUE(dense::sameValue(x(i), expected(i))) << n << ": " << i;
    }
}
} // namespace

TEST(UT_DenseSolver, BackSubstitutionTakesEveryTermInOrder)
{
    expectRowByRowBits<float, float>();
    expectRowByRowBits<float, double>();
    expectRowByRowBits<double, float>();
    expectRowByRowBits<double, double>();
}

TEST(UT_DenseSolver, BackSubstitutionCases)
{
    expectBackSubstitutionCases<float, float>();
    expectBackSubstitutionCases<float, double>();
    expectBackSubstitutionCases<double, float>();
    expectBackSubstitutionCases<double, double>();
}

TEST(UT_DenseSolver, MixedBackSubstitutionKeepsItsRunningSumsInTheirTypes)
{
    // Float factors, double vector. x2 = 1 - l * x1 with l * x1 = 1 - 2^-30: the plain solve keeps
    // the double difference 2^-30, the interleaved one rounds its float running sum and gets 0
    // (1 - 2^-30 itself has no float, so rounding to float first loses it).
    UT_DenseMatrixT<float> lu = matrixOf<float>({{1, 0}, {1, 1}});
    UT_IndexVector pivots(1, 2);
    pivots(1) = 1;
    pivots(2) = 2;
    UT_VectorT<double> x(1, 2);
    x(1) = 1 - 0x1p-30;
    x(2) = 1;
    UT_VectorT<double> folded = x;
    UT_DenseSolverT<float>().backSubstituteLU(lu, pivots, x);
    EXPECT_EQ(x(2), 0x1p-30);
    UT_DenseSolverT<float>().backSubstituteLUInterleaved(lu, pivots, folded);
    EXPECT_EQ(folded(2), 0);
}

// --- Inverse -----------------------------------------------------------------------------------

TYPED_TEST(UT_DenseSolverTyped, InverseFromLU)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    UT_IndexVector pivots(1, 5);
    UT_DenseMatrixT<T> result(0, 6, 0, 6);
    result.zero();
    result(0, 0) = 9;
    result(6, 6) = 9;

    pivots(1) = 1;
    solver.invertFromLU(matrixOf<T>({{4}}), pivots, result);
    EXPECT_EQ(result(1, 1), T(0.25));

    // A 5x5: result * A = I; the rows and columns outside 1..5 keep their values.
    const UT_DenseMatrixT<T> a = randomMatrix<T>(5, 5, 44);
    UT_DenseMatrixT<T> lu = a;
    T sign;
    ASSERT_EQ(solver.decomposeLU(lu, pivots, sign, T(1e-20)), 1);
    solver.invertFromLU(lu, pivots, result);
    UT_DenseMatrixT<T> inverse;
    inverse.initSubMatrix(result, 1, 5, 1, 5);
    UT_DenseMatrixT<T> product(1, 5, 1, 5);
    a.preMult(inverse, product);
    for (int32_t i = 1; i <= 5; ++i)
        for (int32_t j = 1; j <= 5; ++j)
            EXPECT_NEAR(double(product(i, j)), i == j ? 1.0 : 0.0, (std::is_same_v<T, float> ? 1e-4 : 1e-12));
    EXPECT_EQ(result(0, 0), 9);
    EXPECT_EQ(result(6, 6), 9);
    EXPECT_EQ(result(0, 3), 0);
    EXPECT_EQ(result(3, 6), 0);

    // No rows: nothing written.
    solver.invertFromLU(UT_DenseMatrixT<T>(), pivots, result);
    EXPECT_EQ(result(0, 0), 9);
}

// --- Complete pivoting -------------------------------------------------------------------------

TYPED_TEST(UT_DenseSolverTyped, RankByCompletePivoting)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    UT_IndexVector perm(1, 3);

    // diag(2, 1): the second row, untouched by the first step, still offers its pivot.
    UT_DenseMatrixT<T> a = matrixOf<T>({{2, 0}, {0, 1}});
    EXPECT_EQ(solver.computeRank(a, perm, T(1e-6)), 2);

    // The zero matrix: rank 0, rows in their own order.
    a = matrixOf<T>({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    perm(1) = perm(2) = perm(3) = 0;
    EXPECT_EQ(solver.computeRank(a, perm, T(1e-6)), 0);
    EXPECT_EQ(perm(1), 1);
    EXPECT_EQ(perm(2), 2);
    EXPECT_EQ(perm(3), 3);

    // A pivot must exceed the tolerance.
    a = matrixOf<T>({{0.5, 0}, {0, 0.25}});
    EXPECT_EQ(solver.computeRank(a, perm, T(0.5)), 0);

    // 2x3 of full rank: stops at the row count. The largest element (row 2) pivots first.
    a = matrixOf<T>({{1, 2, 3}, {4, 9, 6}});
    EXPECT_EQ(solver.computeRank(a, perm, T(1e-6)), 2);
    EXPECT_EQ(perm(1), 2);
    EXPECT_EQ(perm(2), 1);

    // Rank 2 of 3 with other lower bounds: the third row is the sum of the first two.
    UT_DenseMatrixT<T> shifted(-1, 1, 4, 6);
    const double rows[3][3] = {{1, 2, 4}, {-3, 1, 0.5}, {-2, 3, 4.5}};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            shifted(i - 1, j + 4) = T(rows[i][j]);
    UT_IndexVector shiftedPerm(-1, 1);
    EXPECT_EQ(solver.computeRank(shifted, shiftedPerm, T(1e-4)), 2);
    EXPECT_EQ(shiftedPerm(-1), 1); // 4.5 in the last row is the largest
}

TYPED_TEST(UT_DenseSolverTyped, DeterminantAndItsDerivatives)
{
    using T = TypeParam;
    const UT_DenseSolverT<T> solver;
    UT_IndexVector rowPerm(1, 5), colPerm(1, 5);
    T sign, det, d1, d2;

    // A(x, y) = [[x, 1], [y, 3]] at (2, 5): det = 3x - y, d/dx = 3, d/dy = -1. The largest
    // element, 5, sits in row 2 column 1: one row exchange and one column exchange.
    UT_DenseMatrixT<T> a = matrixOf<T>({{2, 1}, {5, 3}});
    UT_DenseMatrixT<T> dx = matrixOf<T>({{1, 0}, {0, 0}});
    UT_DenseMatrixT<T> dy = matrixOf<T>({{0, 0}, {1, 0}});
    solver.eliminateWithDerivatives(a, dx, dy, rowPerm, colPerm, sign);
    EXPECT_EQ(rowPerm(1), 2);
    EXPECT_EQ(colPerm(1), 1);
    EXPECT_EQ(sign, -1);
    solver.determinantWithDerivatives(a, dx, dy, rowPerm, colPerm, sign, det, d1, d2);
    EXPECT_NEAR(double(det), 1, 1e-6);
    EXPECT_NEAR(double(d1), 3, 1e-6);
    EXPECT_NEAR(double(d2), -1, 1e-6);

    // A 5x5 A(x, y) = A0 + x A1 + y A2 + x y A3 at (0.3, -0.7), against central differences of
    // the determinant computed in double.
    const double x0 = 0.3, y0 = -0.7;
    const UT_DenseMatrixT<double> parts[4] = {randomMatrix<double>(5, 5, 61), randomMatrix<double>(5, 5, 62),
                                              randomMatrix<double>(5, 5, 63), randomMatrix<double>(5, 5, 64)};
    const auto at = [&](double x, double y, int32_t i, int32_t j)
    { return parts[0](i, j) + x * parts[1](i, j) + y * parts[2](i, j) + x * y * parts[3](i, j); };
    const auto determinant = [&](double x, double y)
    {
        UT_DenseMatrixT<double> m(1, 5, 1, 5);
        for (int32_t i = 1; i <= 5; ++i)
            for (int32_t j = 1; j <= 5; ++j)
                m(i, j) = at(x, y, i, j);
        UT_IndexVector p(1, 5);
        double s;
        UT_DenseSolverT<double>().decomposeLU(m, p, s, 1e-20);
        return UT_DenseSolverT<double>().determinantFromLU(m, s);
    };
    UT_DenseMatrixT<T> m(1, 5, 1, 5), mx(1, 5, 1, 5), my(1, 5, 1, 5);
    for (int32_t i = 1; i <= 5; ++i)
        for (int32_t j = 1; j <= 5; ++j)
        {
            m(i, j) = T(at(x0, y0, i, j));
            mx(i, j) = T(parts[1](i, j) + y0 * parts[3](i, j));
            my(i, j) = T(parts[2](i, j) + x0 * parts[3](i, j));
        }
    solver.eliminateWithDerivatives(m, mx, my, rowPerm, colPerm, sign);
    solver.determinantWithDerivatives(m, mx, my, rowPerm, colPerm, sign, det, d1, d2);
    const double h = 1e-5;
    const double tolerance = std::is_same_v<T, float> ? 2e-3 : 1e-7;
    EXPECT_NEAR(double(det), determinant(x0, y0), tolerance);
    EXPECT_NEAR(double(d1), (determinant(x0 + h, y0) - determinant(x0 - h, y0)) / (2 * h), tolerance);
    EXPECT_NEAR(double(d2), (determinant(x0, y0 + h) - determinant(x0, y0 - h)) / (2 * h), tolerance);

    // The columns of a 3x3 as three matrices: its determinant.
    const UT_DenseMatrixT<T> c1 = matrixOf<T>({{2}, {1}, {0}}), c2 = matrixOf<T>({{-1}, {3}, {1}}),
                             c3 = matrixOf<T>({{4}, {0}, {5}});
    // det [[2, -1, 4], [1, 3, 0], [0, 1, 5]] = 2*15 + 1*5 + 4*1 = 39
    EXPECT_EQ(solver.determinantOfEntries(c1, c2, c3, 1, 1, 2, 1, 3, 1), 39);
}

// --- Givens rotation coefficients ---------------------------------------------------------

namespace
{
template <typename T>
class UT_DenseSolverTGivens : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_DenseSolverTGivens, Reals);

TYPED_TEST(UT_DenseSolverTGivens, CoefficientsZeroTheSecondElement)
{
    using T = TypeParam;
    struct Case
    {
        double a, b, c, s;
    };
    // Exact coefficients where the ratio is exact; the larger magnitude picks the branch.
    const Case cases[] = {
        {3, 4, -0.6, 0.8},  {4, 3, 0.8, -0.6},  {-3, 4, 0.6, 0.8},
        {3, -4, 0.6, 0.8},  {0, 2, -0.0, 1},    {5, 0, 1, 0},
        {-5, 0, 1, 0},      {2, 2, 1 / std::sqrt(2.0), -1 / std::sqrt(2.0)},
    };
    for (const Case& k : cases)
    {
        T c = 7, s = 7;
        UT_DenseSolverT<T>::computeGivens(T(k.a), T(k.b), c, s, T(1e-20));
        EXPECT_NEAR(c, k.c, 1e-7) << k.a << ' ' << k.b;
        EXPECT_NEAR(s, k.s, 1e-7) << k.a << ' ' << k.b;
        EXPECT_EQ(std::signbit(c), std::signbit(T(k.c))) << k.a << ' ' << k.b;
        // s·a + c·b = 0, so rows p and k turn into (c·p - s·k, s·p + c·k) = (r, 0).
        EXPECT_NEAR(s * T(k.a) + c * T(k.b), 0, 1e-6) << k.a << ' ' << k.b;
    }
}

TYPED_TEST(UT_DenseSolverTGivens, ToleranceAndRange)
{
    using T = TypeParam;
    T c = 7, s = 7;
    // |b| below the tolerance: the identity, whatever a is.
    UT_DenseSolverT<T>::computeGivens(T(0), T(1e-21), c, s, T(1e-20));
    EXPECT_EQ(c, 1);
    EXPECT_EQ(s, 0);
    UT_DenseSolverT<T>::computeGivens(T(3), T(0.5), c, s, T(1));
    EXPECT_EQ(c, 1);
    EXPECT_EQ(s, 0);
    // At the tolerance the rotation is computed.
    UT_DenseSolverT<T>::computeGivens(T(3), T(1), c, s, T(1));
    EXPECT_LT(s, 0);

    // Magnitudes whose squares overflow still give a unit pair.
    const T big = sizeof(T) == 4 ? T(1e30) : T(1e300);
    UT_DenseSolverT<T>::computeGivens(big, 3 * big, c, s, T(1e-20));
    EXPECT_NEAR(c * c + s * s, 1, 1e-6);
    EXPECT_NEAR(s * 1 + c * 3, 0, 1e-6);
}
} // namespace
