// The cell matrix's incomplete Cholesky factorizations (plain, and modified with the pivot
// guard) and its two factor sweeps, for the four instances.
#include "SparseMatrixCSRSupport.h"
#include "SparseMatrixSupport.h"

#include <cmath>
#include <limits>

using sparse::Cell;

template <typename M> class UT_SparseMatrixTFactor : public ::testing::Test
{
};
TYPED_TEST_SUITE(UT_SparseMatrixTFactor, sparse::Instances, sparse::InstanceNames);

namespace
{
template <typename M> M cellMatrix(int32_t n, const std::vector<csr::Entry>& entries)
{
    M m(n, n);
    for (const auto& [r, c, v] : entries)
        EXPECT_TRUE(m.appendCell(int32_t(r), int32_t(c), typename M::value_type(v)));
    return m;
}

/// The upper triangle of the cells as a dense row-major array; every cell below the diagonal
/// must hold 0.
template <typename M> std::vector<double> upperOf(const M& m)
{
    const int64_t n = m.getNumRows();
    std::vector<double> u(size_t(n * n), 0.0);
    for (const auto& [r, c, v] : sparse::cellsOf(m))
    {
        if (r > c)
            EXPECT_EQ(v, 0) << r << ", " << c;
        else
            u[size_t(r * n + c)] += v;
    }
    return u;
}

void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tolerance)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], tolerance * (1 + std::abs(want[i]))) << "index " << i;
}
} // namespace

TYPED_TEST(UT_SparseMatrixTFactor, IncompleteCholeskyMatchesTheTextbookFactor)
{
    using M = TypeParam;
    using T = typename M::value_type;
    const double eps = std::is_same_v<T, float> ? 1e-5 : 1e-13;
    const int64_t g = 7, n = g * g;
    const std::vector<csr::Entry> entries = csr::spdEntries(g);
    const auto reference = csr::build<UT_SparseMatrixCSRT<double>>(n, n, entries);
    const std::vector<double> want = csr::denseIncompleteCholesky(csr::dense(reference), n);

    M plain = cellMatrix<M>(int32_t(n), entries);
    EXPECT_EQ(plain.incompleteCholesky(T(1e-6)), 0);
    expectNear(upperOf(plain), want, eps);
    EXPECT_FALSE(plain.isConsolidated());
    EXPECT_TRUE(plain.isSorted());
    plain.consolidate(); // drops the zeros below the diagonal without sorting
    EXPECT_EQ(plain.getNumCells(), (reference.getNumCells() + n) / 2);

    // Modification 0 and no safety substitution: the same factor.
    M modified = cellMatrix<M>(int32_t(n), entries);
    EXPECT_EQ(modified.incompleteCholesky(0, 0, T(1e-6)), 0);
    expectNear(upperOf(modified), want, eps);

    // Modification 1 agrees with the row-compressed modified factor.
    auto csrModified = reference;
    EXPECT_EQ(csrModified.incompleteCholesky(1e-6, true, 1, 0), 0);
    M full = cellMatrix<M>(int32_t(n), entries);
    EXPECT_EQ(full.incompleteCholesky(1, 0, T(1e-6)), 0);
    expectNear(upperOf(full), csr::dense(csrModified), eps);
}

TYPED_TEST(UT_SparseMatrixTFactor, ModifiedIncompleteCholeskyCases)
{
    using M = TypeParam;
    using T = typename M::value_type;
    M none(0, 0);
    EXPECT_EQ(none.incompleteCholesky(1, T(0.5), T(1e-6)), 0);
    EXPECT_FALSE(none.isConsolidated());
    EXPECT_TRUE(none.isSorted());

    M twoByTwo = cellMatrix<M>(2, {{0, 0, 4.0}, {0, 1, 2.0}, {1, 0, 2.0}, {1, 1, 5.0}});
    EXPECT_EQ(twoByTwo.incompleteCholesky(1, T(0.5), T(1e-6)), 0);
    EXPECT_EQ(sparse::cellsOf(twoByTwo), (std::vector<Cell>{{0, 0, 2}, {0, 1, 1}, {1, 0, 0}, {1, 1, 2}}));

    // A first pivot of -1: -2 at once, every cell as it was, both flags still set.
    const std::vector<csr::Entry> negative = {{0, 0, -1.0}, {0, 1, 0.5}, {1, 0, 0.5}, {1, 1, 3.0}};
    M stopped = cellMatrix<M>(2, negative);
    EXPECT_EQ(stopped.incompleteCholesky(1, 0, T(1e-3)), -2);
    EXPECT_EQ(sparse::cellsOf(stopped), sparse::cellsOf(cellMatrix<M>(2, negative)));
    EXPECT_TRUE(stopped.isConsolidated());

    // A pivot of 1e-9 is set to 0 (-1) and later rows are still factored.
    M tiny = cellMatrix<M>(2, {{0, 0, 1e-9}, {0, 1, 0.5}, {1, 0, 0.5}, {1, 1, 9.0}});
    EXPECT_EQ(tiny.incompleteCholesky(1, 0, T(1e-6)), -1);
    EXPECT_EQ(sparse::cellsOf(tiny), (std::vector<Cell>{{0, 0, 0}, {0, 1, double(T(0.5))}, {1, 0, 0}, {1, 1, 3}}));

    // A row without a diagonal: -1 and the row unscaled.
    M missing = cellMatrix<M>(3, {{0, 0, 4.0}, {1, 2, 8.0}, {2, 1, 8.0}, {2, 2, 16.0}});
    EXPECT_EQ(missing.incompleteCholesky(1, T(0.5), T(1e-6)), -1);
    EXPECT_EQ(sparse::cellsOf(missing), (std::vector<Cell>{{0, 0, 2}, {1, 2, 8}, {2, 1, 0}, {2, 2, 4}}));

    // A pivot that dropped from 10 to 4 is replaced by 10 with safety fraction 0.5, and kept
    // at 4 with 0.25.
    const std::vector<csr::Entry> dropping = {{0, 0, 1.0}, {0, 1, std::sqrt(6.0)}, {1, 0, std::sqrt(6.0)}, {1, 1, 10.0}};
    M guarded = cellMatrix<M>(2, dropping);
    EXPECT_EQ(guarded.incompleteCholesky(0, T(0.5), T(1e-6)), 0);
    EXPECT_NEAR(double(guarded.cell(3)->value), std::sqrt(10.0), 1e-5);
    M unguarded = cellMatrix<M>(2, dropping);
    EXPECT_EQ(unguarded.incompleteCholesky(0, T(0.25), T(1e-6)), 0);
    EXPECT_NEAR(double(unguarded.cell(3)->value), 2.0, 1e-5);
}

TYPED_TEST(UT_SparseMatrixTFactor, PlainIncompleteCholeskyCases)
{
    using M = TypeParam;
    using T = typename M::value_type;
    // -2 leaves the flags of the initial consolidation and no zeroed lower cells.
    M stopped = cellMatrix<M>(2, {{0, 0, 1.0}, {0, 1, 2.0}, {1, 0, 2.0}, {1, 1, 1.0}});
    EXPECT_EQ(stopped.incompleteCholesky(T(1e-3)), -2);
    EXPECT_TRUE(stopped.isConsolidated());
    EXPECT_EQ(sparse::cellsOf(stopped), (std::vector<Cell>{{0, 0, 1}, {0, 1, 2}, {1, 0, 2}, {1, 1, -3}}));

    M tiny = cellMatrix<M>(2, {{0, 0, 1.0}, {0, 1, 1.0}, {1, 0, 1.0}, {1, 1, 1.0005}});
    EXPECT_EQ(tiny.incompleteCholesky(T(1e-3)), -1);
    EXPECT_EQ(std::get<2>(sparse::cellsOf(tiny)[3]), 0.0);
}

TYPED_TEST(UT_SparseMatrixTFactor, IncompleteCholeskyRefusesMatricesThatAreNotSquare)
{
    using M = TypeParam;
    using T = typename M::value_type;
    // A cell in the last column of a wide matrix names a row the matrix does not have.
    for (const auto& [rows, cols] : std::vector<std::pair<int32_t, int32_t>>{{2, 3}, {2, 100000}, {3, 2}})
    {
        const std::vector<Cell> cells = {{rows - 1, cols - 1, 2.0}, {0, 0, 4.0}, {0, 1, 1.0}, {1, 1, 9.0}, {1, 0, 1.0}};
        for (int form = 0; form < 2; ++form)
        {
            M m = sparse::matrixOf<M>(rows, cols, cells);
            const bool consolidated = m.isConsolidated();
            EXPECT_EQ(form == 0 ? m.incompleteCholesky(T(1e-6)) : m.incompleteCholesky(1, T(0.5), T(1e-6)), -2)
                << rows << " x " << cols << ", form " << form;
            EXPECT_EQ(sparse::cellsOf(m), sparse::cellsOf(sparse::matrixOf<M>(rows, cols, cells)));
            EXPECT_EQ(m.isConsolidated(), consolidated);
        }
    }
}

TYPED_TEST(UT_SparseMatrixTFactor, FactorSweeps)
{
    using M = TypeParam;
    using T = typename M::value_type;
    // A unit upper triangular U: the forward sweep leaves -y with U^T y = b, the backward
    // sweep of that gives -(U^T U)^-1 b.
    const int32_t n = 5;
    const std::vector<csr::Entry> unitUpper = {{0, 0, 1.0}, {0, 2, 0.5},  {1, 1, 1.0}, {1, 3, -1.0}, {1, 4, 0.25},
                                               {2, 2, 1.0}, {2, 3, 2.0}, {3, 3, 1.0}, {4, 4, 1.0}};
    M u = cellMatrix<M>(n, unitUpper);
    const std::vector<double> ud = csr::dense(csr::build<UT_SparseMatrixCSRT<double>>(n, n, unitUpper));
    UT_VectorT<T> y(0, n - 1), z(0, n - 1);
    const UT_VectorT<T> ones = sparse::vectorOf<T>({1, 1, 1, 1, 1});
    EXPECT_EQ(u.forwardSubstituteTranspose(y, ones, T(1e-5)), 0);
    // U^T (-y) = -1 for every row.
    for (int32_t i = 0; i < n; ++i)
    {
        double s = 0;
        for (int32_t k = 0; k < n; ++k)
            s += ud[size_t(k * n + i)] * double(y(k));
        EXPECT_DOUBLE_EQ(s, -1) << i;
    }
    EXPECT_EQ(u.backSubstitute(z, y, T(1e-5)), 0);
    // U^T U z = -b.
    for (int32_t i = 0; i < n; ++i)
    {
        double s = 0;
        for (int32_t k = 0; k < n; ++k)
            for (int32_t j = 0; j < n; ++j)
                s += ud[size_t(k * n + i)] * ud[size_t(k * n + j)] * double(z(j));
        EXPECT_NEAR(s, -1, 1e-5) << i;
    }
    // In place, the backward sweep gives the same.
    EXPECT_EQ(u.backSubstitute(y, y, T(1e-5)), 0);
    EXPECT_EQ(sparse::valuesOf(y), sparse::valuesOf(z));

    // No cells: everything 0 and every row counted.
    M empty(4, 4);
    UT_VectorT<T> x = sparse::vectorOf<T>({7, 7, 7, 7});
    EXPECT_EQ(empty.forwardSubstituteTranspose(x, sparse::vectorOf<T>({1, 1, 1, 1}), 0), 4);
    EXPECT_EQ(sparse::valuesOf(x), (std::vector<double>{0, 0, 0, 0}));
    x = sparse::vectorOf<T>({7, 7, 7, 7});
    EXPECT_EQ(empty.backSubstitute(x, sparse::vectorOf<T>({1, 1, 1, 1}), 0), 4);
    EXPECT_EQ(sparse::valuesOf(x), (std::vector<double>{0, 0, 0, 0}));

    // Rows 0 and 6 without cells; row 2 with a tiny diagonal; row 3 starting left of its
    // (large) diagonal; row 5 with cells right of the diagonal only.
    M gaps = cellMatrix<M>(7, {{1, 1, 2.0}, {1, 2, 1.0}, {2, 2, 1e-6}, {2, 4, 1.0}, {3, 1, 1.0}, {3, 3, 8.0},
                               {4, 4, 4.0}, {5, 6, 1.0}});
    const UT_VectorT<T> b = sparse::vectorOf<T>({1, 2, 3, 4, 5, 6, 7});
    UT_VectorT<T> f(0, 6);
    EXPECT_EQ(gaps.forwardSubstituteTranspose(f, b, T(1e-3)), 5);
    // Row 1: y = 1, x1 = -1, scatters 1 into x2; row 2 tiny: -0 and nothing scattered; row 3
    // counted (x3 = 0, adding 0 into x1 afterwards); row 4: (5 - 0) / 4.
    EXPECT_EQ(sparse::valuesOf(f), (std::vector<double>{0, -1, 0, 0, -1.25, 0, 0}));
    EXPECT_TRUE(std::signbit(f(2)));
    EXPECT_FALSE(std::signbit(f(3)));

    // Rows without cells get 0 also where an earlier row scattered into them.
    M scattered = cellMatrix<M>(4, {{0, 0, 1.0}, {0, 1, 3.0}, {0, 3, 5.0}, {2, 2, 1.0}});
    UT_VectorT<T> s(0, 3);
    EXPECT_EQ(scattered.forwardSubstituteTranspose(s, sparse::vectorOf<T>({1, 1, 1, 1}), 0), 2);
    EXPECT_EQ(sparse::valuesOf(s), (std::vector<double>{-1, 0, -1, 0}));

    UT_VectorT<T> back = sparse::vectorOf<T>({9, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(gaps.backSubstitute(back, b, T(1e-3)), 4); // rows 0, 2, 5, 6
    // x4 = 5/4; x3 = 4/8 (the cell left of the diagonal is ignored); x1 = (2 - x2) / 2, x2 = 0.
    EXPECT_EQ(sparse::valuesOf(back), (std::vector<double>{0, 1, 0, 0.5, 1.25, 0, 0}));
}
