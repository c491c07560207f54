// The row-compressed matrix's forward solves against dense references, its level schedule,
// its products and row operations, the cell matrix's forward solve, and agreement with CSparse.
#include "SparseMatrixCSRSupport.h"
#include "SparseMatrixSupport.h"

#include <tests/support/WorkerThreads.h>

#if QUILLON_HAVE_CXSPARSE
#include <suitesparse/cs.h>
#endif

#include <cmath>
#include <limits>

using csr::Entry;

template <typename M> class UT_SparseMatrixCSRTSolve : public ::testing::Test
{
};
TYPED_TEST_SUITE(UT_SparseMatrixCSRTSolve, csr::Instances, csr::InstanceNames);

namespace
{
/// A random n x n matrix with cells on both sides of the diagonal and a diagonal of magnitude
/// 2..4, except row `missing` (no diagonal) and row `tiny` (a diagonal of 1e-3).
std::vector<Entry> solveEntries(int64_t n, uint32_t seed, int64_t missing, int64_t tiny)
{
    std::vector<Entry> entries = csr::randomEntries(n, n, 4, seed);
    std::erase_if(entries, [](const Entry& e) { return std::get<0>(e) == std::get<1>(e); });
    std::mt19937 random(seed);
    for (int64_t i = 0; i < n; ++i)
        if (i == tiny)
            entries.emplace_back(i, i, 1e-3);
        else if (i != missing)
            entries.emplace_back(i, i, (random() % 2 ? 1 : -1) * (2.0 + double(random() % 9) / 4));
    return entries;
}

/// Solves M x = rhs for a dense lower (or, transposed, upper) triangular M by rows, in double,
/// giving 0 to rows whose diagonal is `zero`.
std::vector<double> denseLowerSolve(const std::vector<double>& m, int64_t n, const std::vector<double>& rhs,
                                    const std::vector<bool>& zero)
{
    std::vector<double> x(size_t(n), 0.0);
    for (int64_t i = 0; i < n; ++i)
    {
        if (zero[size_t(i)])
            continue;
        double s = rhs[size_t(i)];
        for (int64_t j = 0; j < i; ++j)
            s -= m[size_t(i * n + j)] * x[size_t(j)];
        x[size_t(i)] = s / m[size_t(i * n + i)];
    }
    return x;
}

void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tolerance)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tolerance * (1 + std::abs(want[i]))) << "index " << i;
}
} // namespace

TYPED_TEST(UT_SparseMatrixCSRTSolve, ForwardSolvesMatchDenseReferences)
{
    using M = TypeParam;
    using T = typename M::value_type;
    const double eps = std::is_same_v<T, float> ? 1e-4 : 1e-12;
    const int64_t n = 40;
    const M a = csr::build<M>(n, n, solveEntries(n, 5, 7, 13));
    const std::vector<double> dense = csr::dense(a);
    std::vector<double> rhs(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        rhs[size_t(i)] = double((i * 7) % 11) / 4 - 1;

    for (const bool unit : {false, true})
        for (const bool negate : {false, true})
            for (const bool inPlace : {false, true})
            {
                SCOPED_TRACE(testing::Message() << "unit " << unit << " negate " << negate << " in place " << inPlace);
                // Lower solve: M = D - L with negate (D the diagonal or I), M = L + D without;
                // the right-hand side is -b with negate. Rows without a usable diagonal get 0.
                std::vector<double> lower(size_t(n * n), 0.0);
                std::vector<bool> zero(size_t(n), false);
                for (int64_t i = 0; i < n; ++i)
                    for (int64_t j = 0; j <= i; ++j)
                        lower[size_t(i * n + j)] = j == i ? (unit ? 1.0 : dense[size_t(i * n + i)])
                                                          : (negate ? -1 : 1) * dense[size_t(i * n + j)];
                if (!unit)
                    zero[7] = zero[13] = true; // missing, and below the tolerance 0.01
                std::vector<double> r = rhs;
                if (negate)
                    for (double& v : r)
                        v = -v;
                // Rows given 0 still feed later rows through their 0.
                const std::vector<double> want = denseLowerSolve(lower, n, r, zero);

                UT_VectorT<T> bv = csr::vectorOf<T>(rhs);
                UT_VectorT<T> x(0, n - 1);
                if (inPlace)
                {
                    a.forwardSubstitute(bv, bv, unit, T(0.01), negate);
                    expectNear(csr::valuesOf(bv), want, eps);
                }
                else
                {
                    a.forwardSubstitute(x, bv, unit, T(0.01), negate);
                    expectNear(csr::valuesOf(x), want, eps);
                    EXPECT_EQ(csr::valuesOf(bv), csr::valuesOf(csr::vectorOf<T>(rhs)));
                }

                // Transposed upper solve: U^T y = b, the result -y with negate.
                std::vector<double> upperT(size_t(n * n), 0.0);
                for (int64_t i = 0; i < n; ++i)
                    for (int64_t j = 0; j <= i; ++j)
                        upperT[size_t(i * n + j)] = j == i ? (unit ? 1.0 : dense[size_t(i * n + i)])
                                                           : dense[size_t(j * n + i)];
                std::vector<bool> zeroT(size_t(n), false);
                zeroT[7] = true; // no diagonal cell: 0 even with a unit diagonal
                if (!unit)
                    zeroT[13] = true;
                std::vector<double> wantT = denseLowerSolve(upperT, n, rhs, zeroT);
                if (negate)
                    for (double& v : wantT)
                        v = -v;
                UT_VectorT<T> y(0, n - 1);
                a.forwardSubstituteTranspose(y, csr::vectorOf<T>(rhs), unit, T(0.01), negate);
                expectNear(csr::valuesOf(y), wantT, eps);
            }
}

TYPED_TEST(UT_SparseMatrixCSRTSolve, ForwardSolveEdges)
{
    using M = TypeParam;
    using T = typename M::value_type;
    // No diagonal cells: the unit solve still gives b - (lower sum).
    const M offDiagonal = csr::build<M>(3, 3, {{1, 0, 2.0}, {2, 1, 1.0}, {0, 2, 5.0}});
    UT_VectorT<T> x(0, 2);
    offDiagonal.forwardSubstitute(x, csr::vectorOf<T>({1, 1, 1}), true, 0, false);
    EXPECT_EQ(csr::valuesOf(x), (std::vector<double>{1, -1, 2}));

    // A zero diagonal: 0 with tolerance 0, a division by zero with tolerance -1.
    M zeroDiagonal(2, 2);
    typename M::RowWriter writer(zeroDiagonal);
    writer.advanceTo(0);
    writer.addToRow(0, 0);
    writer.advanceTo(1);
    writer.addToRow(1, 2);
    writer.finish();
    UT_VectorT<T> x2(0, 1);
    zeroDiagonal.forwardSubstitute(x2, csr::vectorOf<T>({1, 4}), false, 0, false);
    EXPECT_EQ(csr::valuesOf(x2), (std::vector<double>{0, 2}));
    zeroDiagonal.forwardSubstitute(x2, csr::vectorOf<T>({1, 4}), false, -1, false);
    EXPECT_TRUE(std::isinf(x2(0)));

    // A diagonal matrix in place: b / a where |a| is above the tolerance.
    const M diagonal = csr::build<M>(3, 3, {{0, 0, 2.0}, {1, 1, 0.5}, {2, 2, 0.25}});
    UT_VectorT<T> b = csr::vectorOf<T>({1, 3, 5});
    diagonal.forwardSubstitute(b, b, false, T(0.3), false);
    EXPECT_EQ(csr::valuesOf(b), (std::vector<double>{0.5, 6, 0}));

    // The transposed solve clears x over its whole range and needs the diagonal cell even with
    // a unit diagonal.
    UT_VectorT<T> wide(0, 4);
    for (int64_t i = 0; i <= 4; ++i)
        wide(i) = 9;
    offDiagonal.forwardSubstituteTranspose(wide, csr::vectorOf<T>({1, 2, 3, 4, 5}), true, 0, false);
    EXPECT_EQ(csr::valuesOf(wide), (std::vector<double>{0, 0, 0, 0, 0}));
    // A row without a diagonal cell gets 0 even where earlier rows scattered into it.
    const M gap = csr::build<M>(3, 3, {{0, 0, 1.0}, {0, 1, 2.0}, {1, 2, 1.0}, {2, 2, 1.0}});
    UT_VectorT<T> y(0, 2);
    gap.forwardSubstituteTranspose(y, csr::vectorOf<T>({1, 1, 1}), true, 0, false);
    EXPECT_EQ(csr::valuesOf(y), (std::vector<double>{1, 0, 1}));
}

TYPED_TEST(UT_SparseMatrixCSRTSolve, Levels)
{
    using M = TypeParam;
    typename M::Levels levels;
    const M diagonal = csr::build<M>(4, 4, {{0, 0, 1.0}, {1, 1, 1.0}, {2, 2, 1.0}, {3, 3, 1.0}});
    diagonal.computeLevels(levels, false);
    ASSERT_EQ(levels.size(), 1);
    EXPECT_EQ(levels[0].size(), 4);
    EXPECT_EQ(levels[0].capacity(), 4);

    const int64_t n = 50;
    std::vector<Entry> bidiagonal;
    for (int64_t i = 0; i < n; ++i)
    {
        if (i > 0)
            bidiagonal.emplace_back(i, i - 1, -1.0);
        bidiagonal.emplace_back(i, i, 2.0);
    }
    const M lower = csr::build<M>(n, n, bidiagonal);
    lower.computeLevels(levels, false);
    ASSERT_EQ(levels.size(), n);
    for (int64_t l = 0; l < n; ++l)
    {
        ASSERT_EQ(levels[l].size(), 1);
        EXPECT_EQ(levels[l][0], l);
    }
    // Its upper triangle is the diagonal alone.
    lower.computeLevels(levels, true);
    ASSERT_EQ(levels.size(), 1);

    // Rows 0 and 3 depend on nothing, 1 on 0, 2 on 1 and 3, 4 on 0; upwards 0 depends on 2.
    const M tree = csr::build<M>(5, 5, {{0, 0, 1.0}, {0, 2, 1.0}, {1, 0, 1.0}, {1, 1, 1.0}, {2, 1, 1.0},
                                        {2, 3, 1.0}, {3, 3, 1.0}, {4, 0, 1.0}});
    tree.computeLevels(levels, false);
    ASSERT_EQ(levels.size(), 3);
    EXPECT_EQ((std::vector<int64_t>(levels[0].begin(), levels[0].end())), (std::vector<int64_t>{0, 3}));
    EXPECT_EQ((std::vector<int64_t>(levels[1].begin(), levels[1].end())), (std::vector<int64_t>{1, 4}));
    EXPECT_EQ((std::vector<int64_t>(levels[2].begin(), levels[2].end())), (std::vector<int64_t>{2}));
    tree.computeLevels(levels, true);
    ASSERT_EQ(levels.size(), 3);
    EXPECT_EQ((std::vector<int64_t>(levels[0].begin(), levels[0].end())), (std::vector<int64_t>{1, 3, 4}));
    EXPECT_EQ((std::vector<int64_t>(levels[1].begin(), levels[1].end())), (std::vector<int64_t>{2}));
    EXPECT_EQ((std::vector<int64_t>(levels[2].begin(), levels[2].end())), (std::vector<int64_t>{0}));

    M(0, 0).computeLevels(levels, false);
    EXPECT_EQ(levels.size(), 0);
}

TYPED_TEST(UT_SparseMatrixCSRTSolve, ProductsMatchDenseReference)
{
    using M = TypeParam;
    using T = typename M::value_type;
    // 3000 rows goes through the parallel loops; values are multiples of 1/8, so sums are exact.
    const int64_t rows = 3000, cols = 2000;
    std::vector<Entry> entries = csr::randomEntries(rows, cols, 5, 31);
    std::erase_if(entries, [](const Entry& e) { return std::get<0>(e) % 9 == 4; }); // empty rows
    const M a = csr::build<M>(rows, cols, entries);
    std::vector<double> xs(static_cast<size_t>(cols)), bs(static_cast<size_t>(rows));
    for (int64_t j = 0; j < cols; ++j)
        xs[size_t(j)] = double(j % 17) / 8 - 1;
    for (int64_t i = 0; i < rows; ++i)
        bs[size_t(i)] = double(i % 5) / 2;
    std::vector<double> want(size_t(rows), 0.0);
    for (const auto& [r, c, v] : csr::cellsOf(a))
        want[size_t(r)] += v * xs[size_t(c)];

    for (const int threads : {1, 8})
    {
        const support::WorkerThreads workers(threads);
        const UT_VectorT<T> x = csr::vectorOf<T>(xs);
        UT_VectorT<T> y(0, rows - 1), r(0, rows - 1);
        a.multiplyVector(x, y);
        EXPECT_EQ(csr::valuesOf(y), want);
        a.computeResidual(x, csr::vectorOf<T>(bs), r);
        for (int64_t i = 0; i < rows; ++i)
            ASSERT_EQ(r(i), T(bs[size_t(i)] - want[size_t(i)])) << i; // empty rows: r = b
    }
}

TYPED_TEST(UT_SparseMatrixCSRTSolve, MultiplyVectorAndDotDoesNotDependOnTheThreadCount)
{
    using M = TypeParam;
    using T = typename M::value_type;
    const int64_t n = 40000;
    std::vector<Entry> entries = csr::randomEntries(n, n, 5, 41);
    for (auto& e : entries)
        std::get<2>(e) = std::get<2>(e) * 1.37 + 1e-3; // inexact sums, so the order shows
    const M a = csr::build<M>(n, n, entries);
    std::vector<double> xs(static_cast<size_t>(n));
    for (int64_t j = 0; j < n; ++j)
        xs[size_t(j)] = std::sin(double(j));
    const UT_VectorT<T> x = csr::vectorOf<T>(xs);

    UT_VectorT<T> plain(0, n - 1);
    a.multiplyVector(x, plain);
    double first = 0;
    double serial = 0; // x . y in block order
    for (int64_t block = 0; block < n / 1024 + 1; ++block)
    {
        double partial = 0;
        for (int64_t i = block * 1024; i < std::min(n, (block + 1) * 1024); ++i)
        {
            double s = 0;
            for (int64_t k = a.getRowOffsets()[i]; k < a.getRowOffsets()[i + 1]; ++k)
                s += double(a.cell(k)->value * x(a.cell(k)->column));
            partial += double(x(i)) * s;
        }
        serial = block == 0 ? partial : serial + partial;
    }
    for (const int threads : {1, 3, 8, 16})
    {
        const support::WorkerThreads workers(threads);
        UT_VectorT<T> y(0, n - 1);
        const double dot = a.multiplyVectorAndDot(x, y);
        if (threads == 1)
            first = dot;
        EXPECT_EQ(dot, first) << threads << " threads";
        EXPECT_EQ(csr::valuesOf(y), csr::valuesOf(plain));
    }
    EXPECT_EQ(first, serial);

    UT_VectorT<T> none;
    EXPECT_EQ(M(0, 0).multiplyVectorAndDot(none, none), 0.0);
}

TYPED_TEST(UT_SparseMatrixCSRTSolve, DiagonalAndRowSums)
{
    using M = TypeParam;
    using T = typename M::value_type;
    const double inf = std::numeric_limits<double>::infinity();
    // Row 0: diagonal 4; row 1: a zero diagonal; row 2: no diagonal; row 3: -0.5; row 4: empty.
    M a(5, 5);
    typename M::RowWriter writer(a);
    writer.advanceTo(0);
    writer.addToRow(0, 4);
    writer.addToRow(2, -3);
    writer.advanceTo(1);
    writer.addToRow(1, 0);
    writer.addToRow(0, 2);
    writer.advanceTo(2);
    writer.addToRow(3, 1);
    writer.advanceTo(3);
    writer.addToRow(3, -0.5);
    writer.finish();

    struct Case
    {
        bool invert;
        double tolerance;
        std::vector<double> want;
    };
    const Case cases[] = {
        {false, 0, {4, 9, 9, -0.5, 9}},
        {true, 0, {0.25, 9, 9, -2, 9}},
        {true, -1, {0.25, inf, 9, -2, 9}},
        {false, -1, {4, 9, 9, -0.5, 9}}, // a zero result falls back
        {false, 1, {4, 9, 9, 9, 9}},
    };
    for (const Case& c : cases)
    {
        UT_VectorT<T> d(0, 4);
        a.extractDiagonal(d, c.invert, T(c.tolerance), 9);
        EXPECT_EQ(csr::valuesOf(d), c.want) << "invert " << c.invert << " tolerance " << c.tolerance;
    }

    // Powers of magnitudes, no root; the fallback 99 for an empty row and sums not above the
    // tolerance.
    UT_VectorT<T> sums(0, 4);
    a.rowPowerSums(sums, 1, false, 0, 99);
    EXPECT_EQ(csr::valuesOf(sums), (std::vector<double>{7, 2, 1, 0.5, 99}));
    a.rowPowerSums(sums, 2, true, 0, 99);
    EXPECT_EQ(csr::valuesOf(sums), (std::vector<double>{double(T(1 / 25.0)), 0.25, 1, 4, 99}));
    a.rowPowerSums(sums, 2, false, 1, 99);
    EXPECT_EQ(csr::valuesOf(sums), (std::vector<double>{25, 4, 99, 99, 99}));
}

TYPED_TEST(UT_SparseMatrixCSRTSolve, ScalingAndSubMatrix)
{
    using M = TypeParam;
    using T = typename M::value_type;
    for (const int64_t rows : {10, 1500})
    {
        const std::vector<Entry> entries = csr::randomEntries(rows, 8, 3, 51);
        M a = csr::build<M>(rows, 8, entries);
        const std::vector<Entry> before = csr::cellsOf(a);
        a *= T(-2);
        std::vector<Entry> doubled = before;
        for (auto& e : doubled)
            std::get<2>(e) *= -2;
        EXPECT_EQ(csr::cellsOf(a), doubled);

        UT_VectorT<T> s(0, rows - 1);
        for (int64_t i = 0; i < rows; ++i)
            s(i) = T(i % 3);
        a.scaleRows(s);
        for (auto& e : doubled)
            std::get<2>(e) *= double(std::get<0>(e) % 3);
        EXPECT_EQ(csr::cellsOf(a), doubled);

        a.scale(std::numeric_limits<T>::quiet_NaN());
        EXPECT_EQ(a.getNumCells(), int64_t(before.size()));
        EXPECT_TRUE(std::isnan(a.cell(0)->value));
        a.scale(0);
        EXPECT_EQ(a.getNumCells(), 0);
        EXPECT_EQ(a.getNumRows(), rows);
        EXPECT_EQ(a.getRowOffsets().size(), rows + 1);
        EXPECT_EQ(a.getRowOffsets()[rows], 0);
    }

    // Rows [1, 3) and columns [2, 5) of a 4 x 6 matrix; row 2 of the block has no entries there.
    const M a = csr::build<M>(4, 6, {{0, 3, 1.0}, {1, 1, 2.0}, {1, 2, 3.0}, {1, 4, 4.0}, {1, 5, 5.0},
                                     {2, 0, 6.0}, {2, 5, 7.0}, {3, 3, 8.0}});
    M out(9, 9);
    a.extractSubMatrix(out, 1, 3, 2, 5);
    EXPECT_EQ(out.getNumRows(), 2);
    EXPECT_EQ(out.getNumCols(), 3);
    EXPECT_EQ(csr::cellsOf(out), (std::vector<Entry>{{0, 0, 3.0}, {0, 2, 4.0}}));
}

// The cell matrix's forward solve, for its four instances.
template <typename M> class UT_SparseMatrixTForward : public ::testing::Test
{
};
TYPED_TEST_SUITE(UT_SparseMatrixTForward, sparse::Instances, sparse::InstanceNames);

TYPED_TEST(UT_SparseMatrixTForward, SolvesTheLowerTriangleAndCountsRowsWithoutValue)
{
    using M = TypeParam;
    using T = typename M::value_type;
    M empty(4, 4);
    UT_VectorT<T> x(0, 3);
    for (int64_t i = 0; i < 4; ++i)
        x(i) = 5;
    EXPECT_EQ(empty.forwardSubstitute(x, csr::vectorOf<T>({1, 2, 3, 4}), 0), 4);
    EXPECT_EQ(csr::valuesOf(x), (std::vector<double>{0, 0, 0, 0}));

    // A lower-triangular matrix with non-zero diagonals (upper cells are skipped), appended
    // out of order: solved exactly, nothing counted.
    M lower(4, 4);
    for (const auto& [r, c, v] : std::vector<Entry>{{3, 3, 2.0}, {0, 0, 2.0}, {2, 0, 1.0}, {1, 1, -1.0},
                                                    {1, 0, 0.5}, {2, 2, 4.0}, {3, 1, 1.0}, {0, 3, 8.0},
                                                    {2, 1, -2.0}})
        lower.appendCell(int32_t(r), int32_t(c), T(v));
    EXPECT_EQ(lower.forwardSubstitute(x, csr::vectorOf<T>({1, 2, 3, 4}), T(1e-3)), 0);
    // x0 = 0.5, x1 = (2 - 0.25) / -1, x2 = (3 - 0.5 - 3.5) / 4, x3 = (4 + 1.75) / 2
    EXPECT_EQ(csr::valuesOf(x), (std::vector<double>{0.5, -1.75, -0.25, 2.875}));

    // Rows without cells, with only cells left of the diagonal, with a tiny or NaN diagonal.
    M gaps(6, 6);
    gaps.appendCell(1, 1, 2);
    gaps.appendCell(2, 0, 1);
    gaps.appendCell(3, 3, T(1e-4));
    gaps.appendCell(4, 1, 1);
    gaps.appendCell(4, 4, 1);
    gaps.appendCell(5, 5, std::numeric_limits<T>::quiet_NaN());
    UT_VectorT<T> y(0, 5);
    EXPECT_EQ(gaps.forwardSubstitute(y, csr::vectorOf<T>({1, 1, 1, 1, 1, 1}), T(1e-3)), 4);
    EXPECT_EQ(csr::valuesOf(y), (std::vector<double>{0, 0.5, 0, 0, 0.5, 0}));
}

TEST(UT_SparseMatrixCSRTCSparse, AgreesWithCSparse)
{
#if !QUILLON_HAVE_CXSPARSE
    GTEST_SKIP() << "CSparse (libsuitesparse-dev) is not installed";
#else
    using M = UT_SparseMatrixCSRT<double>;
    const int64_t n = 300;
    for (const uint32_t seed : {61u, 62u, 63u})
    {
        SCOPED_TRACE(seed);
        const std::vector<Entry> ea = solveEntries(n, seed, -1, -1);
        const std::vector<Entry> eb = csr::randomEntries(n, n, 3, seed + 100);

        // CSparse keeps columns: our row-compressed A is its compressed A^T.
        auto compress = [](const std::vector<Entry>& entries, int64_t size)
        {
            cs_dl* t = cs_dl_spalloc(size, size, int64_t(entries.size()), 1, 1);
            for (const auto& [r, c, v] : entries)
                cs_dl_entry(t, c, r, v); // transposed
            cs_dl* c = cs_dl_compress(t);
            cs_dl_spfree(t);
            cs_dl_dupl(c);
            return c;
        };
        cs_dl* at = compress(ea, n);
        cs_dl* bt = compress(eb, n);

        M a(n, n), b(n, n), ab(n, n);
        a.setValuesFromTriplets(csr::triplets<M>(ea), -1);
        b.setValuesFromTriplets(csr::triplets<M>(eb), -1);
        a.multiplyMatrix(b, ab, -1);

        // (A B)^T = B^T A^T.
        cs_dl* abt = cs_dl_multiply(bt, at);
        cs_dl_dropzeros(abt);
        std::vector<double> want(size_t(n * n), 0.0);
        for (int64_t c = 0; c < n; ++c)
            for (int64_t p = abt->p[c]; p < abt->p[c + 1]; ++p)
                want[size_t(c * n + abt->i[p])] += abt->x[p];
        const std::vector<double> got = csr::dense(ab);
        for (size_t k = 0; k < got.size(); ++k)
            ASSERT_NEAR(got[k], want[k], 1e-12) << k;

        // cs_lsolve takes the lower triangle L by columns, each column's diagonal first: the
        // entries go in transposed, so that compress transposes them back.
        std::vector<Entry> lowerEntries;
        for (const auto& [r, c, v] : csr::cellsOf(a))
            if (c <= r)
                lowerEntries.emplace_back(c, r, v);
        cs_dl* lt = compress(lowerEntries, n);
        std::vector<double> rhs(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i)
            rhs[size_t(i)] = std::cos(double(i));
        std::vector<double> ref = rhs;
        ASSERT_TRUE(cs_dl_lsolve(lt, ref.data()));
        UT_VectorD x(0, n - 1);
        a.forwardSubstitute(x, csr::vectorOf<double>(rhs), false, 0, false);
        expectNear(csr::valuesOf(x), ref, 1e-10);

        // y = A x against cs_gaxpy, which takes A by columns.
        cs_dl* ac = cs_dl_transpose(at, 1);
        std::vector<double> yref(size_t(n), 0.0);
        ASSERT_TRUE(cs_dl_gaxpy(ac, rhs.data(), yref.data()));
        UT_VectorD y(0, n - 1);
        a.multiplyVector(csr::vectorOf<double>(rhs), y);
        expectNear(csr::valuesOf(y), yref, 1e-12);

        cs_dl_spfree(ac);
        cs_dl_spfree(lt);
        cs_dl_spfree(abt);
        cs_dl_spfree(at);
        cs_dl_spfree(bt);
    }
#endif
}
