// The preconditioned conjugate gradient of the cell matrix: Poisson solves with both
// preconditioners against scipy's cg, the early exits in their order, and breakdowns.
#include "SparseMatrixSupport.h"

#include "../support/Oracle.h"
#include "../support/WorkerThreads.h"

#include <UT/UT_SparseMatrixT.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace
{

template <typename M> class UT_SparseMatrixTConjugateGradient : public ::testing::Test
{
};
TYPED_TEST_SUITE(UT_SparseMatrixTConjugateGradient, sparse::Instances, sparse::InstanceNames);

/// The 5-point Laplacian of a side x side grid, appended row by row.
template <typename M> M poisson(int32_t side)
{
    const int32_t n = side * side;
    M a(n, n);
    for (int32_t i = 0; i < side; ++i)
        for (int32_t j = 0; j < side; ++j)
        {
            const int32_t k = i * side + j;
            // The neighbour tests keep the coupling inside the grid, and the cells of a row are
            // appended in ascending columns. With side 2, row 0 gets columns 0, 1 and 2, and row 3
            // gets 1, 2 and 3.
            if (i > 0)
                a.appendCell(k, k - side, -1);
            if (j > 0)
                a.appendCell(k, k - 1, -1);
            a.appendCell(k, k, 4);
            if (j + 1 < side)
                a.appendCell(k, k + 1, -1);
            if (i + 1 < side)
                a.appendCell(k, k + side, -1);
        }
    return a;
}

template <typename T> UT_VectorT<T> vectorOf(const std::vector<double>& values)
{
    // The vector's upper bound is inclusive, hence the size less one. Values are converted to T
    // one by one, so the same list serves the float and the double instances.
    UT_VectorT<T> v(0, int64_t(values.size()) - 1);
    for (size_t i = 0; i < values.size(); ++i)
        v(int64_t(i)) = T(values[i]);
    return v;
}

/// A smooth right-hand side with some noise, the same for every instance.
std::vector<double> rightHandSide(int32_t n)
{
    std::vector<double> b(static_cast<size_t>(n));
    // The second term is a quarter of an integer between -6 and 6, so it adds at most 1.5 either
    // way. The product i * 7919 is formed in 32 bits, which is ample for the few thousand unknowns
    // used here.
    for (int32_t i = 0; i < n; ++i)
        b[size_t(i)] = std::sin(0.37 * i) + 0.25 * ((i * 7919) % 13 - 6);
    return b;
}

/// The stop callback's record: how often it ran, and from which call on it answers true.
struct Polls
{
    int calls = 0;
    int stopAt = -1;
    static bool poll(void* data)
    {
        Polls* p = static_cast<Polls*>(data);
        // The count goes up before the comparison, so stopAt = 1 answers true on the first call.
        // The answer is true for that one call alone, and the default of -1 matches none.
        return ++p->calls == p->stopAt;
    }
};

template <typename M> double residualSquared(M& a, const UT_VectorT<typename M::value_type>& x,
                                            const std::vector<double>& b)
{
    // The matrix is copied into double so that the check does not inherit the rounding of a float
    // product. The result is the squared length of b - A x, not divided by the size of b.
    UT_SparseMatrixT<double, false> ad(a.getNumRows(), a.getNumCols());
    for (int32_t k = 0; k < a.getNumCells(); ++k)
        ad.appendCell(a.cell(k)->row, a.cell(k)->col, a.cell(k)->value);
    UT_VectorT<double> xd(0, x.nh()), y(0, x.nh());
    for (int64_t i = 0; i <= x.nh(); ++i)
        xd(i) = x(i);
    ad.multiplyVector(xd, y);
    double sum = 0;
    for (int64_t i = 0; i <= x.nh(); ++i)
        sum += (b[size_t(i)] - y(i)) * (b[size_t(i)] - y(i));
    return sum;
}

TYPED_TEST(UT_SparseMatrixTConjugateGradient, PoissonSolvesToTheToleranceWithBothPreconditioners)
{
    using T = typename TypeParam::value_type;
    const int32_t side = 20, n = side * side;
    const std::vector<double> bv = rightHandSide(n);
    // The tolerance applies to the squared residual, so 1e-18 asks for a length of about 1e-9. The
    // bound checked below is looser, since the residual the solver updates step by step departs a
    // little from the one formed anew.
    const T tolerance = std::is_same_v<T, float> ? T(1e-6) : T(1e-18);
    int calls[2];
    for (bool withFactor : {false, true})
    {
        TypeParam a = poisson<TypeParam>(side);
        // The factorization overwrites its matrix, so it works on a copy and leaves a intact for
        // the products.
        TypeParam factor = a;
        ASSERT_EQ(factor.incompleteCholesky(T(1e-8)), 0);
        UT_VectorT<T> x(0, n - 1), b = vectorOf<T>(bv);
        x.clearValues();
        Polls polls;
        EXPECT_TRUE(a.runConjugateGradient(x, b, withFactor ? &factor : nullptr, &Polls::poll, &polls, tolerance, -1));
        // The residual the solver saw at its last poll, re-formed in double.
        EXPECT_LE(residualSquared(a, x, bv), (std::is_same_v<T, float> ? 1e-4 : 1e-15)) << withFactor;
        EXPECT_LT(polls.calls, n / 4) << withFactor; // converged, well before the limit
        calls[withFactor] = polls.calls;
    }
    // The incomplete factor must save at least a quarter of the polls. Without this check a solver
    // that ignored its preconditioner would still pass.
    EXPECT_LT(calls[1], calls[0] * 3 / 4);
}

TEST(UT_SparseMatrixTConjugateGradientOracle, IterationCountsMatchScipyCg)
{
    if (!oracle::pythonHas({"numpy", "scipy"}))
        GTEST_SKIP() << "python3 with numpy and scipy is not installed";
    using M = UT_SparseMatrixT<double, false>;
    const int32_t side = 40, n = side * side;
    const double tolerance = 1e-16;
    const std::vector<double> bv = rightHandSide(n);
    M a = poisson<M>(side);
    M factor = a;
    ASSERT_EQ(factor.incompleteCholesky(1e-8), 0);
    factor.consolidate();

    int iterations[2];
    for (bool withFactor : {false, true})
    {
        UT_VectorT<double> x(0, n - 1), b = vectorOf<double>(bv);
        x.clearValues();
        Polls polls;
        ASSERT_TRUE(a.runConjugateGradient(x, b, withFactor ? &factor : nullptr, &Polls::poll, &polls, tolerance, -1));
        iterations[withFactor] = polls.calls - 1; // the last poll is the one that sees convergence
    }

    std::ostringstream in;
    // Full precision for the three input lines: the grid side, the right-hand side, and the factor
    // as row, column, value triples. The script splits on line ends, so the order and the single
    // line break after each of the first two matter.
    in.precision(17);
    in << side << '\n';
    for (double v : bv)
        in << v << ' ';
    in << '\n';
    for (int32_t k = 0; k < factor.getNumCells(); ++k)
        in << factor.cell(k)->row << ' ' << factor.cell(k)->col << ' ' << factor.cell(k)->value << ' ';
    // The stored factor is upper triangular, so the script applies it as a solve with its
    // transpose followed by a solve with itself. scipy compares the residual's length and not its
    // square, hence the square root around the tolerance.
    const oracle::Result r = oracle::runPython(R"(
import sys, numpy as np, scipy.sparse as sp, scipy.sparse.linalg as sl
lines = sys.stdin.read().split('\n')
side = int(lines[0]); n = side * side
b = np.array(lines[1].split(), dtype=float)
u = np.array(lines[2].split(), dtype=float).reshape(-1, 3)
one = sp.diags([-1, 2, -1], [-1, 0, 1], shape=(side, side))
a = (sp.kron(sp.identity(side), one) + sp.kron(one, sp.identity(side))).tocsr()
U = sp.csr_matrix((u[:, 2], (u[:, 0].astype(int), u[:, 1].astype(int))), shape=(n, n))
L = U.T.tocsr()
jacobi = sl.LinearOperator((n, n), matvec=lambda r: r / a.diagonal())
ic = sl.LinearOperator((n, n), matvec=lambda r: sl.spsolve_triangular(U, sl.spsolve_triangular(L, r, lower=True), lower=False))
for m in (jacobi, ic):
    count = [0]
    def cb(xk): count[0] += 1
    x, info = sl.cg(a, b, x0=np.zeros(n), tol=0, atol=np.sqrt(1e-16), maxiter=n, M=m, callback=cb)
    print(info, count[0])
)", in.str());
    ASSERT_TRUE(r.exited()) << r.output;
    std::istringstream out(r.output);
    for (int k = 0; k < 2; ++k)
    {
        int info = -1, count = 0;
        out >> info >> count;
        ASSERT_EQ(info, 0) << r.output;
        // A tenth of scipy's count is allowed as difference, and at least one iteration: 60 allows
        // 6, while 8 allows 1.
        EXPECT_LE(std::abs(iterations[k] - count), std::max(1, count / 10)) << k << ": " << iterations[k] << " vs " << count;
    }
}

TYPED_TEST(UT_SparseMatrixTConjugateGradient, EarlyExitsComeInTheirOrder)
{
    using T = typename TypeParam::value_type;
    const std::vector<double> guess = {0.5, -1, 2, 0.25};
    struct Case
    {
        const char* name;
        int32_t maxIterations;
        double tolerance;
        int stopAt;
        bool exact; // the guess solves the system
        bool result;
        int calls;
        bool unchanged;
    };
    // A tolerance of -1 cannot be met by a squared residual, so those cases end for another
    // reason, while 1e30 is met at once. The poll counts fix the order of the checks: the limit
    // and r . z == 0 come before the poll, convergence and the stop answer with it. A stop returns
    // false, and running into the limit returns true. Stopping on the second poll leaves one step
    // already applied to x.
    const Case cases[] = {
        {"no iterations", 0, -1, -1, false, true, 0, true},
        {"exact guess: r.z == 0 before the poll", 10, -1, 1, true, true, 0, true},
        {"stop on the first poll", 10, -1, 1, false, false, 1, true},
        {"converged start polls once", 10, 1e30, -1, false, true, 1, true},
        {"stop on the second poll", 10, -1, 2, false, false, 2, false},
        {"iteration limit", 2, -1, -1, false, true, 2, false},
    };
    for (const Case& c : cases)
    {
        TypeParam a = poisson<TypeParam>(2);
        UT_VectorT<T> x = vectorOf<T>(guess), b(0, 3);
        // The right-hand side is formed from the guess itself. Its values are small binary
        // fractions, so the product is exact and the residual is exactly 0, not merely small.
        if (c.exact)
            a.multiplyVector(x, b);
        else
            b = vectorOf<T>({1, 2, 3, 4});
        const UT_VectorT<T> before = x;
        Polls polls;
        polls.stopAt = c.stopAt;
        EXPECT_EQ(a.runConjugateGradient(x, b, nullptr, &Polls::poll, &polls, T(c.tolerance), c.maxIterations),
                  c.result)
            << c.name;
        EXPECT_EQ(polls.calls, c.calls) << c.name;
        // Compares the bytes of all four elements, so even a change in the last bit of x would
        // count as a change.
        EXPECT_EQ(std::memcmp(x.data(), before.data(), sizeof(T) * 4) == 0, c.unchanged) << c.name;
    }
}

TYPED_TEST(UT_SparseMatrixTConjugateGradient, NegativeLimitMeansTheSystemSize)
{
    using T = typename TypeParam::value_type;
    TypeParam a = poisson<TypeParam>(3);
    UT_VectorT<T> x(0, 8), b = vectorOf<T>(rightHandSide(9));
    x.clearValues();
    Polls polls;
    // The tolerance is again out of reach, so the limit alone ends the run, after one poll for
    // each of the 9 unknowns. In exact arithmetic conjugate gradient needs no more steps than
    // that, which is why the residual must be tiny by then.
    EXPECT_TRUE(a.runConjugateGradient(x, b, nullptr, &Polls::poll, &polls, T(-1), -1));
    EXPECT_EQ(polls.calls, 9);
    EXPECT_LE(residualSquared(a, x, rightHandSide(9)), 1e-6);
}

TYPED_TEST(UT_SparseMatrixTConjugateGradient, BreakdownsEndWithTheLastIterate)
{
    using T = typename TypeParam::value_type;
    // No diagonal: the inverse diagonal is 0, so z and r.z are 0 at once.
    {
        TypeParam a(2, 2);
        a.appendCell(0, 1, 1);
        a.appendCell(1, 0, 1);
        // The starting residual is (1 - 4, 1 - 3) = (-3, -2), so the solver does not stop because
        // the system is solved. It ends without a poll, reports true and leaves the guess
        // untouched.
        UT_VectorT<T> x = vectorOf<T>({3, 4}), b = vectorOf<T>({1, 1});
        Polls polls;
        EXPECT_TRUE(a.runConjugateGradient(x, b, nullptr, &Polls::poll, &polls, T(0), 10));
        EXPECT_EQ(polls.calls, 0);
        EXPECT_EQ(x(0), T(3));
        EXPECT_EQ(x(1), T(4));
    }
    // A singular matrix whose null space holds the first direction: p.Ap == 0 with r.z != 0.
    // Dividing by it would write infinities into x.
    {
        TypeParam a(2, 2);
        for (int32_t r = 0; r < 2; ++r)
            for (int32_t c = 0; c < 2; ++c)
                a.appendCell(r, c, 1);
        // The diagonal is 1, so r, z and p are all (1, -1) and r . z is 2, but A p is (0, 0). The
        // single poll shows that this breakdown is found inside the first iteration, after the
        // exit on r . z.
        UT_VectorT<T> x = vectorOf<T>({0, 0}), b = vectorOf<T>({1, -1});
        Polls polls;
        EXPECT_TRUE(a.runConjugateGradient(x, b, nullptr, &Polls::poll, &polls, T(0), 10));
        EXPECT_EQ(polls.calls, 1);
        EXPECT_EQ(x(0), T(0));
        EXPECT_EQ(x(1), T(0));
    }
    // A row whose diagonal cells sum to 0 takes no part in z; an unconsolidated matrix is
    // consolidated before its diagonal is gathered.
    {
        TypeParam a(3, 3);
        a.appendCell(2, 2, 1);
        a.appendCell(0, 0, 2);
        a.appendCell(2, 2, -1);
        a.appendCell(1, 1, 4);
        a.appendCell(0, 0, 2);
        // Merged, the diagonal is (4, 4, 0), which gives z = (2, 0.5, 0). Both r . z and p . A p
        // are 16 + 1 = 17, so the step length is 1 and x becomes (2, 0.5, 0). The 5 in the last
        // row stays in the residual but no longer counts in r . z.
        UT_VectorT<T> x = vectorOf<T>({0, 0, 0}), b = vectorOf<T>({8, 2, 5});
        Polls polls;
        EXPECT_TRUE(a.runConjugateGradient(x, b, nullptr, &Polls::poll, &polls, T(0), 10));
        EXPECT_TRUE(a.isConsolidated());
        EXPECT_EQ(polls.calls, 1); // one step solves the two live rows exactly; then r.z == 0
        EXPECT_EQ(x(0), T(2));
        EXPECT_EQ(x(1), T(0.5));
        EXPECT_EQ(x(2), T(0));
    }
}

TYPED_TEST(UT_SparseMatrixTConjugateGradient, ThreadedSolveEqualsTheSerialOne)
{
    using T = typename TypeParam::value_type;
    const int32_t side = 71, n = side * side; // 5041 rows: the product goes to the job runner
    TypeParam a = poisson<TypeParam>(side);
    TypeParam factor = a;
    factor.incompleteCholesky(T(1e-8));
    const UT_VectorT<T> b = vectorOf<T>(rightHandSide(n));
    std::vector<std::vector<T>> results;
    for (int threads : {1, 6})
    {
        support::WorkerThreads workers(threads);
        // Results are stored as 1 thread without and with the factor, then 6 threads without and
        // with it. Entries 0 and 2 therefore belong together, as do 1 and 3.
        for (TypeParam* f : {static_cast<TypeParam*>(nullptr), &factor})
        {
            UT_VectorT<T> x(0, n - 1);
            x.clearValues();
            // With a tolerance of 0 and a limit of 25 the runs are cut off before they converge,
            // so differences in rounding are not smoothed away by a common solution. No stop
            // callback is passed.
            a.runConjugateGradient(x, b, f, nullptr, nullptr, T(0), 25);
            results.emplace_back(x.data(), x.data() + n);
        }
    }
    EXPECT_TRUE(results[0] == results[2]);
    EXPECT_TRUE(results[1] == results[3]);
    // After 25 steps the two preconditioners must still stand at different iterates, which proves
    // that the factor takes part in the solve.
    EXPECT_FALSE(results[0] == results[1]);
}

} // namespace
