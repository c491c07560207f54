// The row-compressed matrix's incomplete factorizations (Cholesky, plain and modified, and the
// level-scheduled LU) and its backward solves.
#include "SparseMatrixCSRSupport.h"

#include <UT/UT_Interrupt.h>

#include <tests/support/Oracle.h>
#include <tests/support/WorkerThreads.h>

#include <cmath>
#include <limits>
#include <sstream>

using csr::Entry;

template <typename M> class UT_SparseMatrixCSRTFactor : public ::testing::Test
{
};
TYPED_TEST_SUITE(UT_SparseMatrixCSRTFactor, csr::Instances, csr::InstanceNames);

namespace
{
void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tolerance)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], tolerance * (1 + std::abs(want[i]))) << "index " << i;
}
} // namespace

TYPED_TEST(UT_SparseMatrixCSRTFactor, IncompleteCholeskyMatchesTheTextbookFactor)
{
    using M = TypeParam;
    using T = typename M::value_type;
    const double eps = std::is_same_v<T, float> ? 1e-5 : 1e-13;
    const int64_t g = 7, n = g * g;
    M a = csr::build<M>(n, n, csr::spdEntries(g));
    const std::vector<double> want = csr::denseIncompleteCholesky(csr::dense(a), n);
    const int64_t cells = a.getNumCells();
    EXPECT_EQ(a.incompleteCholesky(T(1e-6), false, 0, 0), 0);
    expectNear(csr::dense(a), want, eps);
    EXPECT_EQ(a.getNumCells(), (cells + n) / 2); // the upper triangle with the diagonal
    for (const auto& [r, c, v] : csr::cellsOf(a))
        EXPECT_GE(c, r);

    // The modified form with modification 0 drops the fill like the plain one.
    M b = csr::build<M>(n, n, csr::spdEntries(g));
    EXPECT_EQ(b.incompleteCholesky(T(1e-6), true, 0, 0), 0);
    expectNear(csr::dense(b), want, eps);
}

TYPED_TEST(UT_SparseMatrixCSRTFactor, IncompleteCholeskyEdges)
{
    using M = TypeParam;
    using T = typename M::value_type;
    // A diagonal matrix gives the square roots.
    M diagonal = csr::build<M>(3, 3, {{0, 0, 4.0}, {1, 1, 9.0}, {2, 2, 0.25}});
    EXPECT_EQ(diagonal.incompleteCholesky(T(1e-6), false, 0, 0), 0);
    EXPECT_EQ(csr::cellsOf(diagonal), (std::vector<Entry>{{0, 0, 2.0}, {1, 1, 3.0}, {2, 2, 0.5}}));

    // A symmetric positive definite tridiagonal matrix factors exactly: U^T U = A.
    const int64_t n = 12;
    std::vector<Entry> tri;
    for (int64_t i = 0; i < n; ++i)
    {
        if (i > 0)
            tri.emplace_back(i, i - 1, -1.0);
        tri.emplace_back(i, i, 2.5);
        if (i + 1 < n)
            tri.emplace_back(i, i + 1, -1.0);
    }
    M t = csr::build<M>(n, n, tri);
    const std::vector<double> a = csr::dense(t);
    for (const bool modified : {false, true})
    {
        M u = t;
        EXPECT_EQ(u.incompleteCholesky(T(1e-6), modified, 1, T(0.5)), 0);
        const std::vector<double> ud = csr::dense(u);
        for (int64_t i = 0; i < n; ++i)
            for (int64_t j = 0; j < n; ++j)
            {
                double s = 0;
                for (int64_t k = 0; k < n; ++k)
                    s += ud[size_t(k * n + i)] * ud[size_t(k * n + j)];
                EXPECT_NEAR(s, a[size_t(i * n + j)], 1e-5) << i << ", " << j;
            }
    }

    // Row 1 has no diagonal: -1, and the row stays apart from losing its lower cells.
    M missing = csr::build<M>(3, 3, {{0, 0, 4.0}, {0, 1, 2.0}, {1, 0, 2.0}, {1, 2, 1.0}, {2, 1, 1.0}, {2, 2, 9.0}});
    EXPECT_EQ(missing.incompleteCholesky(T(1e-6), false, 0, 0), -1);
    EXPECT_EQ(csr::cellsOf(missing), (std::vector<Entry>{{0, 0, 2.0}, {0, 1, 1.0}, {1, 2, 1.0}, {2, 2, 3.0}}));

    // Tolerance 0.001: a pivot of -0.01 stops with -2 and the lower triangle still there; one
    // of 0.0005 gives -1, a zero diagonal that the final removal takes away.
    const std::vector<Entry> base = {{0, 0, 1.0}, {0, 1, 0.5}, {1, 0, 0.5}, {1, 1, 0.24}, {2, 2, 1.0}};
    M negative = csr::build<M>(3, 3, base); // 0.24 - 0.25 = -0.01
    EXPECT_EQ(negative.incompleteCholesky(T(0.001), false, 0, 0), -2);
    EXPECT_EQ(negative.getNumCells(), 5);
    EXPECT_EQ(std::get<1>(csr::cellsOf(negative)[2]), 0); // (1, 0) still stored
    std::vector<Entry> smallEntries = base;
    std::get<2>(smallEntries[3]) = 0.2505; // 0.2505 - 0.25 = 0.0005
    M small = csr::build<M>(3, 3, smallEntries);
    EXPECT_EQ(small.incompleteCholesky(T(0.001), false, 0, 0), -1);
    EXPECT_EQ(csr::cellsOf(small), (std::vector<Entry>{{0, 0, 1.0}, {0, 1, 0.5}, {2, 2, 1.0}}));

    // The safety fraction: with modified, a pivot that fell below half its starting value is
    // replaced by the starting value itself (here 0.24 -> -0.01 becomes 0.24).
    M guarded = csr::build<M>(3, 3, base);
    EXPECT_EQ(guarded.incompleteCholesky(T(0.001), true, 1, T(0.5)), 0);
    EXPECT_NEAR(double(guarded.cell(2)->value), std::sqrt(0.24), 1e-6);
}

TYPED_TEST(UT_SparseMatrixCSRTFactor, IncompleteCholeskyRefusesMatricesThatAreNotSquare)
{
    using M = TypeParam;
    using T = typename M::value_type;
    // A cell in the last column of a wide matrix names a row the matrix does not have.
    for (const auto& [rows, cols] : std::vector<std::pair<int64_t, int64_t>>{{2, 3}, {2, 100000}, {3, 2}})
    {
        const std::vector<Entry> entries = {{0, 0, 4.0}, {0, 1, 1.0}, {1, 0, 1.0}, {1, 1, 9.0}, {rows - 1, cols - 1, 2.0}};
        for (const bool modified : {false, true})
        {
            M m = csr::build<M>(rows, cols, entries);
            EXPECT_EQ(m.incompleteCholesky(T(1e-6), modified, 1, T(0.5)), -2) << rows << " x " << cols;
            EXPECT_EQ(csr::cellsOf(m), csr::cellsOf(csr::build<M>(rows, cols, entries)));
        }
    }
}

TYPED_TEST(UT_SparseMatrixCSRTFactor, ModifiedIncompleteCholeskyKeepsRowSums)
{
    using M = TypeParam;
    using T = typename M::value_type;
    // With modification 1 the dropped fill moves onto the diagonal: U^T U has A's row sums
    // (A times the ones vector), which the plain factor does not keep.
    const int64_t g = 6, n = g * g;
    const M a = csr::build<M>(n, n, csr::spdEntries(g));
    std::vector<double> rowSums(size_t(n), 0.0);
    for (const auto& [r, c, v] : csr::cellsOf(a))
        rowSums[size_t(r)] += v;
    auto productRowSums = [&](const M& u)
    {
        const std::vector<double> ud = csr::dense(u);
        std::vector<double> uOnes(size_t(n), 0.0), sums(size_t(n), 0.0);
        for (int64_t i = 0; i < n; ++i)
            for (int64_t j = 0; j < n; ++j)
                uOnes[size_t(i)] += ud[size_t(i * n + j)];
        for (int64_t i = 0; i < n; ++i)
            for (int64_t k = 0; k < n; ++k)
                sums[size_t(i)] += ud[size_t(k * n + i)] * uOnes[size_t(k)];
        return sums;
    };
    M modified = a;
    EXPECT_EQ(modified.incompleteCholesky(T(1e-6), true, 1, 0), 0);
    expectNear(productRowSums(modified), rowSums, std::is_same_v<T, float> ? 1e-5 : 1e-12);
    M plain = a;
    EXPECT_EQ(plain.incompleteCholesky(T(1e-6), false, 1, 0), 0);
    const std::vector<double> plainSums = productRowSums(plain);
    double largest = 0;
    for (int64_t i = 0; i < n; ++i)
        largest = std::max(largest, std::abs(plainSums[size_t(i)] - rowSums[size_t(i)]));
    EXPECT_GT(largest, 1e-3);
}

TYPED_TEST(UT_SparseMatrixCSRTFactor, RemoveLowerTriangle)
{
    using M = TypeParam;
    using T = typename M::value_type;
    M m = csr::build<M>(3, 3, {{0, 0, 1.0}, {0, 1, 2.0}, {0, 2, 3.0}, {1, 0, 2.0}, {1, 1, 5.0}, {1, 2, 6.0},
                               {2, 0, 3.0}, {2, 1, 6.0}, {2, 2, 9.0}});
    *m.cellValue(5) = std::numeric_limits<T>::quiet_NaN(); // (1, 2)
    *m.cellValue(8) = 0;                                   // (2, 2)
    m.removeLowerTriangle();
    const std::vector<Entry> cells = csr::cellsOf(m);
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(std::get<0>(cells[4]), 1);
    EXPECT_TRUE(std::isnan(std::get<2>(cells[4])));
    EXPECT_EQ(m.rowSize(2), 0);
}

TYPED_TEST(UT_SparseMatrixCSRTFactor, IncompleteLU)
{
    using M = TypeParam;
    typename M::Levels levels;

    // The tridiagonal [[2,-1,0],[-1,2,-1],[0,-1,2]]: every multiplier is divided by the
    // diagonal the matrix had before the factorization, so L32 is -0.5 and U33 1.5 (the exact
    // LU would give -2/3 and 4/3).
    const M tri = csr::build<M>(3, 3, {{0, 0, 2.0}, {0, 1, -1.0}, {1, 0, -1.0}, {1, 1, 2.0}, {1, 2, -1.0},
                                       {2, 1, -1.0}, {2, 2, 2.0}});
    tri.computeLevels(levels, false);
    M l(3, 3), u(3, 3);
    tri.incompleteLU(l, u, levels, nullptr);
    EXPECT_EQ(csr::cellsOf(l), (std::vector<Entry>{{1, 0, -0.5}, {2, 1, -0.5}}));
    EXPECT_EQ(csr::cellsOf(u), (std::vector<Entry>{{0, 0, 2.0}, {0, 1, -1.0}, {1, 1, 1.5}, {1, 2, -1.0}, {2, 2, 1.5}}));

    // A lower-triangular matrix: L is its strictly lower part divided column by column by the
    // diagonal, U the diagonal.
    const M lower = csr::build<M>(4, 4, {{0, 0, 2.0}, {1, 0, 1.0}, {1, 1, 4.0}, {2, 1, 2.0}, {2, 2, 0.5},
                                         {3, 0, 3.0}, {3, 2, 1.0}, {3, 3, 1.0}});
    lower.computeLevels(levels, false);
    M l2(4, 4), u2(4, 4);
    lower.incompleteLU(l2, u2, levels, nullptr);
    EXPECT_EQ(csr::cellsOf(l2), (std::vector<Entry>{{1, 0, 0.5}, {2, 1, 0.5}, {3, 0, 1.5}, {3, 2, 2.0}}));
    EXPECT_EQ(csr::cellsOf(u2), (std::vector<Entry>{{0, 0, 2.0}, {1, 1, 4.0}, {2, 2, 0.5}, {3, 3, 1.0}}));

    // A large matrix gives the same factors with 1 and 8 threads (rows of one level in
    // parallel).
    const int64_t g = 40, n = g * g;
    const M big = csr::build<M>(n, n, csr::spdEntries(g));
    big.computeLevels(levels, false);
    std::vector<Entry> lOne, uOne;
    for (const int threads : {1, 8})
    {
        const support::WorkerThreads workers(threads);
        M lb(n, n), ub(n, n);
        big.incompleteLU(lb, ub, levels, nullptr);
        if (threads == 1)
        {
            lOne = csr::cellsOf(lb);
            uOne = csr::cellsOf(ub);
            continue;
        }
        EXPECT_EQ(csr::cellsOf(lb), lOne);
        EXPECT_EQ(csr::cellsOf(ub), uOne);
    }
    EXPECT_EQ(int64_t(lOne.size() + uOne.size()), big.getNumCells());
}

TEST(UT_SparseMatrixCSRTFactorInterrupt, AnInterruptLeavesTheFactorsUntouched)
{
    using M = UT_SparseMatrixCSRT<double>;
    const M tri = csr::build<M>(3, 3, {{0, 0, 2.0}, {0, 1, -1.0}, {1, 0, -1.0}, {1, 1, 2.0}, {1, 2, -1.0},
                                       {2, 1, -1.0}, {2, 2, 2.0}});
    M::Levels levels;
    tri.computeLevels(levels, false);
    M l = csr::build<M>(3, 3, {{2, 2, 7.0}}), u = csr::build<M>(3, 3, {{0, 1, 8.0}});

    UT_Interrupt boss("factor test");
    boss.setEnabled(1, false);
    ASSERT_TRUE(boss.beginOperation("factoring", false, nullptr));
    boss.interrupt();
    ASSERT_TRUE(boss.checkInterrupted(-1));
    tri.incompleteLU(l, u, levels, &boss);
    boss.endOperation();
    EXPECT_EQ(csr::cellsOf(l), (std::vector<Entry>{{2, 2, 7.0}}));
    EXPECT_EQ(csr::cellsOf(u), (std::vector<Entry>{{0, 1, 8.0}}));

    // Not interrupted: the factors are written.
    tri.incompleteLU(l, u, levels, &boss);
    EXPECT_EQ(l.getNumCells(), 2);
}

TYPED_TEST(UT_SparseMatrixCSRTFactor, BackwardSolvesMatchDenseReferences)
{
    using M = TypeParam;
    using T = typename M::value_type;
    const double eps = std::is_same_v<T, float> ? 1e-4 : 1e-12;
    const int64_t n = 30;
    // Random cells off the diagonal, a diagonal of 2..4 in magnitude except row 9 (none) and
    // row 17 (1e-3, below the tolerance 0.01).
    std::vector<Entry> entries = csr::randomEntries(n, n, 4, 71);
    std::erase_if(entries, [](const Entry& e) { return std::get<0>(e) == std::get<1>(e); });
    for (int64_t i = 0; i < n; ++i)
        if (i != 9)
            entries.emplace_back(i, i, i == 17 ? 1e-3 : (i % 2 ? -1 : 1) * (2 + double(i % 5) / 2));
    const M a = csr::build<M>(n, n, entries);
    const std::vector<double> d = csr::dense(a);
    std::vector<double> rhs(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        rhs[size_t(i)] = double((i * 5) % 7) / 2 - 1;

    // Dense back substitution with an upper matrix given by upper(i, j), rows without a usable
    // diagonal given 0.
    auto solveUpper = [&](auto upper, const std::vector<double>& b, const std::vector<bool>& zero)
    {
        std::vector<double> x(size_t(n), 0.0);
        for (int64_t i = n - 1; i >= 0; --i)
        {
            if (zero[size_t(i)])
                continue;
            double s = b[size_t(i)];
            for (int64_t j = i + 1; j < n; ++j)
                s -= upper(i, j) * x[size_t(j)];
            x[size_t(i)] = s / upper(i, i);
        }
        return x;
    };
    for (const bool unit : {false, true})
        for (const bool negate : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "unit " << unit << " negate " << negate);
            // backSubstitute: (D - U) x = -b with negate, (D + U) x = b without.
            std::vector<bool> zero(size_t(n), false);
            if (!unit)
                zero[9] = zero[17] = true;
            std::vector<double> b = rhs;
            if (negate)
                for (double& v : b)
                    v = -v;
            const std::vector<double> want = solveUpper(
                [&](int64_t i, int64_t j)
                { return i == j ? (unit ? 1.0 : d[size_t(i * n + i)]) : (negate ? -1 : 1) * d[size_t(i * n + j)]; },
                b, zero);
            UT_VectorT<T> x(0, n - 1);
            a.backSubstitute(x, csr::vectorOf<T>(rhs), unit, T(0.01), negate);
            expectNear(csr::valuesOf(x), want, eps);
            UT_VectorT<T> same = csr::vectorOf<T>(rhs);
            a.backSubstitute(same, same, unit, T(0.01), negate);
            EXPECT_EQ(csr::valuesOf(same), csr::valuesOf(x));

            // backSubstituteTranspose: L^T x = b, negated with negate; row 9 has no diagonal
            // cell, so it gets 0 even with a unit diagonal.
            std::vector<bool> zeroT(size_t(n), false);
            zeroT[9] = true;
            if (!unit)
                zeroT[17] = true;
            std::vector<double> wantT = solveUpper(
                [&](int64_t i, int64_t j) { return i == j ? (unit ? 1.0 : d[size_t(i * n + i)]) : d[size_t(j * n + i)]; },
                rhs, zeroT);
            if (negate)
                for (double& v : wantT)
                    v = -v;
            UT_VectorT<T> y(0, n - 1);
            a.backSubstituteTranspose(y, csr::vectorOf<T>(rhs), unit, T(0.01), negate);
            expectNear(csr::valuesOf(y), wantT, eps);
        }

    // A NaN diagonal: the row solve writes 0, the transposed one divides and scatters it.
    const M nanDiagonal = csr::build<M>(2, 2, {{0, 0, 1.0}, {1, 0, 1.0}, {1, 1, std::numeric_limits<double>::quiet_NaN()}});
    UT_VectorT<T> x(0, 1);
    nanDiagonal.backSubstitute(x, csr::vectorOf<T>({1, 1}), false, 0, false);
    EXPECT_EQ(x(1), 0);
    nanDiagonal.backSubstituteTranspose(x, csr::vectorOf<T>({1, 1}), false, 0, false);
    EXPECT_TRUE(std::isnan(x(1)));
    EXPECT_TRUE(std::isnan(x(0)));
}

TEST(UT_SparseMatrixCSRTFactorOracle, IncompleteCholeskyAgreesWithOctave)
{
    if (!oracle::have("octave-cli") && !oracle::have("octave"))
        GTEST_SKIP() << "Octave is not installed";
    using M = UT_SparseMatrixCSRT<double>;
    const int64_t g = 6, n = g * g;
    const std::vector<Entry> entries = csr::spdEntries(g);
    std::ostringstream script;
    script.precision(17);
    script << "A = sparse([";
    for (const auto& [r, c, v] : entries)
        script << r + 1 << ' ';
    script << "], [";
    for (const auto& [r, c, v] : entries)
        script << c + 1 << ' ';
    script << "], [";
    for (const auto& [r, c, v] : entries)
        script << v << ' ';
    script << "], " << n << ", " << n << ");\n"
           << "L = ichol(A); printf('%.17g\\n', full(L'));\n"
           << "L = ichol(A, struct('michol', 'on')); printf('%.17g\\n', full(L'));\n";
    const oracle::Result r =
        oracle::run({oracle::have("octave-cli") ? "octave-cli" : "octave", "--quiet", "--no-window-system", "--eval", script.str()});
    ASSERT_TRUE(r.exited()) << r.output;
    std::istringstream out(r.output);
    for (const bool modified : {false, true})
    {
        // Octave prints the columns of L' one after the other: element (i, j) of U at j * n + i.
        std::vector<double> want(size_t(n * n));
        for (int64_t j = 0; j < n; ++j)
            for (int64_t i = 0; i < n; ++i)
                out >> want[size_t(i * n + j)];
        M a = csr::build<M>(n, n, entries);
        EXPECT_EQ(a.incompleteCholesky(1e-6, modified, 1, 0), 0);
        expectNear(csr::dense(a), want, 1e-10);
    }
}
