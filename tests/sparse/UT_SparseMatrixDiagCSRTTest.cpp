// The diagonal-split matrix: taking over a flat cell matrix's block, the diagonal and its
// inverse, and the two sweeps of the factor role.
#include "SparseMatrixSupport.h"

#include <UT/UT_SparseMatrixDiagCSRT.h>

#include <cmath>
#include <limits>
#include <random>

template <typename T> class UT_SparseMatrixDiagCSRT_ : public ::testing::Test
{
};
using DiagTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_SparseMatrixDiagCSRT_, DiagTypes);

namespace
{
template <typename T> using Cells = UT_SparseMatrixT<T, false>;

template <typename T> std::vector<std::tuple<int32_t, int32_t, double>> offDiagonalOf(const UT_SparseMatrixDiagCSRT<T>& m)
{
    std::vector<std::tuple<int32_t, int32_t, double>> out;
    EXPECT_EQ(m.getRowStart(0), 0);
    EXPECT_EQ(m.getRowStart(m.getNumRows()), m.getNumCells());
    for (int32_t i = 0; i < m.getNumRows(); ++i)
        for (int32_t k = m.getRowStart(i); k < m.getRowStart(i + 1); ++k)
            out.emplace_back(i, m.cell(k)->column, double(m.cell(k)->value));
    return out;
}
} // namespace

TYPED_TEST(UT_SparseMatrixDiagCSRT_, TakesTheCellBlockOver)
{
    using T = TypeParam;
    {
        const UT_SparseMatrixDiagCSRT<T> unused; // releases nothing
        EXPECT_EQ(unused.getNumRows(), 0);
    }

    // Random cells appended out of order, with repeats: the cell matrix's order, the diagonal
    // apart, the block shrunk to the off-diagonal cells, the source left without storage.
    const int32_t n = 300;
    Cells<T> m(n, n);
    std::mt19937 random(3);
    for (int k = 0; k < 2000; ++k)
        m.appendCell(int32_t(random() % n), int32_t(random() % n), T(int(random() % 17) - 8) / 4);
    for (int32_t i = 0; i < n; i += 3)
        m.appendCell(i, i, 2);
    Cells<T> copy = m;
    copy.consolidate();

    UT_SparseMatrixDiagCSRT<T> d;
    d.setFromCellMatrix(m, false, 0);
    EXPECT_EQ(m.getNumCells(), 0);
    EXPECT_EQ(m.getCapacity(), 0);
    EXPECT_EQ(m.getNumRows(), n);
    EXPECT_TRUE(m.isConsolidated());
    EXPECT_EQ(d.getNumRows(), n);
    EXPECT_EQ(d.getNumCols(), n);

    std::vector<std::tuple<int32_t, int32_t, double>> offDiagonal;
    std::vector<double> diagonal(size_t(n), 0.0);
    for (const auto& [r, c, v] : sparse::cellsOf(copy))
        if (r == c)
            diagonal[size_t(r)] = v;
        else
            offDiagonal.emplace_back(r, c, v);
    EXPECT_EQ(offDiagonalOf(d), offDiagonal);
    EXPECT_EQ(sparse::valuesOf(d.getDiagonal()), diagonal);
    const int64_t cellSize = std::is_same_v<T, float> ? 8 : 16;
    EXPECT_EQ(sizeof(*d.cell(0)), size_t(cellSize));
    EXPECT_EQ(d.getMemoryUsage(), 80 + 4 * (n + 1) + cellSize * int64_t(offDiagonal.size()));

    // Refilling releases the old block; an empty 3-row source gives zero starts and diagonal.
    Cells<T> empty(3, 3);
    d.setFromCellMatrix(empty, true, 0);
    EXPECT_EQ(d.getNumCells(), 0);
    for (int32_t i = 0; i <= 3; ++i)
        EXPECT_EQ(d.getRowStart(i), 0);
    EXPECT_EQ(sparse::valuesOf(d.getDiagonal()), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(empty.getNumCells(), 0);
}

TYPED_TEST(UT_SparseMatrixDiagCSRT_, DiagonalAndItsInverse)
{
    using T = TypeParam;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only diagonal cells: no off-diagonal cell, every start 0.
    const std::vector<double> values = {0.25, -2, 0.5, nan, 4};
    for (const bool invert : {false, true})
    {
        Cells<T> m(6, 6);
        for (int32_t i = 0; i < 5; ++i)
            m.appendCell(i, i, T(values[size_t(i)]));
        UT_SparseMatrixDiagCSRT<T> d;
        d.setFromCellMatrix(m, invert, T(0.5));
        EXPECT_EQ(d.getNumCells(), 0);
        for (int32_t i = 0; i <= 6; ++i)
            EXPECT_EQ(d.getRowStart(i), 0);
        const std::vector<double> got = sparse::valuesOf(d.getDiagonal());
        if (!invert)
        {
            EXPECT_EQ(got[0], 0.25);
            EXPECT_TRUE(std::isnan(got[3]));
            continue;
        }
        // |v| >= 0.5 is inverted, smaller and NaN give 0; row 5 has no diagonal.
        EXPECT_EQ(got, (std::vector<double>{0, -0.5, 2, 0, 0.25, 0}));
    }

    Cells<T> m(3, 3);
    m.appendCell(0, 0, 2);
    m.appendCell(2, 2, -4);
    UT_SparseMatrixDiagCSRT<T> d;
    d.setFromCellMatrix(m, false, 0);
    UT_VectorT<T> inverse(0, 2);
    d.getInverseDiagonal(inverse);
    EXPECT_EQ(sparse::valuesOf(inverse), (std::vector<double>{0.5, 0, -0.25}));
}

TYPED_TEST(UT_SparseMatrixDiagCSRT_, FactorSweeps)
{
    using T = TypeParam;
    // No cells and g = 1: the forward sweep gives -in, the backward one b.
    Cells<T> identity(3, 3);
    for (int32_t i = 0; i < 3; ++i)
        identity.appendCell(i, i, 1);
    UT_SparseMatrixDiagCSRT<T> plain;
    plain.setFromCellMatrix(identity, true, 0);
    UT_VectorT<T> out(0, 2);
    EXPECT_EQ(plain.forwardSubstituteTranspose(out, sparse::vectorOf<T>({1, -2, 3}), 0), 0);
    EXPECT_EQ(sparse::valuesOf(out), (std::vector<double>{-1, 2, -3}));

    // Two rows, cell (0, 1) = 3, g = 1: y = (1, 2) from in = (1, 5), so out = (-1, -2).
    Cells<T> pair(2, 2);
    pair.appendCell(0, 0, 1);
    pair.appendCell(0, 1, 3);
    pair.appendCell(1, 1, 1);
    UT_SparseMatrixDiagCSRT<T> f;
    f.setFromCellMatrix(pair, true, 0);
    UT_VectorT<T> y(0, 1);
    EXPECT_EQ(f.forwardSubstituteTranspose(y, sparse::vectorOf<T>({1, 5}), 0), 0);
    EXPECT_EQ(sparse::valuesOf(y), (std::vector<double>{-1, -2}));
    // The backward sweep: x1 = -2, x0 = (-1 - 3 * -2) = 5, in place too.
    UT_VectorT<T> x(0, 1);
    EXPECT_EQ(f.backSubstitute(x, y, 0), 0);
    EXPECT_EQ(sparse::valuesOf(x), (std::vector<double>{5, -2}));
    f.backSubstitute(y, y, 0);
    EXPECT_EQ(sparse::valuesOf(y), (std::vector<double>{5, -2}));

    // A row without cells gets b * g, a row whose g is 0 gets 0 (diagonal 2 -> g = 0.5; row 1
    // has no diagonal, so g = 0).
    Cells<T> gaps(3, 3);
    gaps.appendCell(0, 0, 2);
    gaps.appendCell(0, 2, 1);
    gaps.appendCell(2, 2, 4);
    UT_SparseMatrixDiagCSRT<T> g;
    g.setFromCellMatrix(gaps, true, T(1e-5));
    UT_VectorT<T> z(0, 2);
    g.backSubstitute(z, sparse::vectorOf<T>({3, 5, 8}), 0);
    EXPECT_EQ(sparse::valuesOf(z), (std::vector<double>{(3 - 2) * 0.5, 0, 2}));

    // The pair applies -((D + U^T)(D + U))^-1 with D = 1 / g on a random strictly upper U.
    const int32_t n = 40;
    Cells<T> factor(n, n);
    std::mt19937 random(9);
    std::vector<double> dense(size_t(n * n), 0.0);
    for (int32_t i = 0; i < n; ++i)
    {
        factor.appendCell(i, i, T(2 + i % 3));
        dense[size_t(i * n + i)] = 1 / double(T(1) / T(2 + i % 3)); // D = 1 / g
        for (int k = 0; k < 3; ++k)
        {
            const int32_t j = i + 1 + int32_t(random() % 5);
            if (j >= n)
                continue;
            const double v = double(int(random() % 9) - 4) / 8;
            factor.appendCell(i, j, T(v));
        }
    }
    Cells<T> copy = factor;
    copy.consolidate();
    for (const auto& [r, c, v] : sparse::cellsOf(copy))
        if (r != c)
            dense[size_t(r * n + c)] = v;
    UT_SparseMatrixDiagCSRT<T> u;
    u.setFromCellMatrix(factor, true, T(1e-5));
    std::vector<double> rs(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        rs[size_t(i)] = std::cos(double(i));
    UT_VectorT<T> half(0, n - 1), result(0, n - 1);
    u.forwardSubstituteTranspose(half, sparse::vectorOf<T>(rs), 0);
    u.backSubstitute(result, half, 0);
    // (D + U^T)(D + U) result = -r.
    std::vector<double> du(size_t(n), 0.0);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            du[size_t(i)] += dense[size_t(i * n + j)] * double(result(j));
    for (int32_t i = 0; i < n; ++i)
    {
        double s = 0;
        for (int32_t k = 0; k < n; ++k)
            s += dense[size_t(k * n + i)] * du[size_t(k)];
        EXPECT_NEAR(s, -rs[size_t(i)], 1e-4) << i;
    }
}

TYPED_TEST(UT_SparseMatrixDiagCSRT_, ADiagonalViewIsNotReleased)
{
    using T = TypeParam;
    UT_VectorT<T> owner(0, 9);
    for (int64_t i = 0; i <= 9; ++i)
        owner(i) = T(i);
    {
        UT_SparseMatrixDiagCSRT<T> d;
        d.getDiagonal().initSubvector(owner, 2, 5);
        EXPECT_FALSE(d.getDiagonal().owns());
    }
    EXPECT_EQ(owner(2), T(2)); // still readable; a sanitized build would catch a free
}
