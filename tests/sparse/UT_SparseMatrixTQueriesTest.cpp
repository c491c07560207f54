// Reading the cell matrix: row lookups, sub-matrices, the off-diagonal part, diagonals, column
// norms, dense blocks by index and the NaN test.
#include "SparseMatrixSupport.h"

#include <cmath>
#include <limits>

using sparse::Cell;
using sparse::cellsOf;

template <typename M> class UT_SparseMatrixTQueries : public ::testing::Test
{
};
TYPED_TEST_SUITE(UT_SparseMatrixTQueries, sparse::Instances, sparse::InstanceNames);

/// The first cell at or after a row, for rows with cells, without cells and past the last;
/// the lookup consolidates first.
TYPED_TEST(UT_SparseMatrixTQueries, FirstCellOfRow)
{
    using M = TypeParam;
    M empty(5, 5);
    EXPECT_EQ(empty.firstCellOfRow(0), 0);
    EXPECT_EQ(empty.firstCellOfRow(3), 0);

    // Rows 0 (2 cells), 2 (3 cells), 3 (1 cell), 6 (4 cells); appended out of order.
    M m(8, 8);
    sparse::appendAll(m, {{6, 0, 1}, {0, 1, 1}, {2, 2, 1}, {6, 3, 1}, {0, 0, 1}, {2, 0, 1}, {3, 3, 1},
                          {2, 7, 1}, {6, 5, 1}, {6, 6, 1}});
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 2}, {2, 2}, {3, 5}, {4, 6}, {5, 6}, {6, 6}, {7, 10}, {100, 10}, {-1, 0}};
    for (const auto& [row, first] : cases)
        EXPECT_EQ(m.firstCellOfRow(row), first) << "row " << row;
    EXPECT_TRUE(m.isConsolidated());

    // Long runs of one row exercise the search proper.
    M runs(3, 1000);
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t col = 0; col < 1000; ++col)
            ASSERT_TRUE(runs.appendCell(row, col, 1));
    EXPECT_EQ(runs.firstCellOfRow(1), 1000);
    EXPECT_EQ(runs.firstCellOfRow(2), 2000);
    EXPECT_EQ(runs.firstCellOfRow(3), 3000);
}

/// A block moved to the origin: ordered, flags true, after consolidating this matrix; or taken
/// as the cells come, flags false, from the const form.
TYPED_TEST(UT_SparseMatrixTQueries, ExtractSubMatrix)
{
    using M = TypeParam;
    M identity(4, 4);
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(identity.appendCell(i, i, 1));
    M out(9, 9);
    sparse::appendAll(out, {{8, 8, 5}});
    identity.extractSubMatrix(out, 1, 3, 2, 4);
    EXPECT_EQ(out.getNumRows(), 2);
    EXPECT_EQ(out.getNumCols(), 2);
    EXPECT_EQ(cellsOf(out), (std::vector<Cell>{{1, 0, 1}}));
    EXPECT_TRUE(out.isConsolidated());

    M m(5, 5);
    sparse::appendAll(m, {{3, 1, 6}, {1, 1, 1}, {2, 3, 4}, {1, 3, 2}, {2, 1, 3}, {1, 1, 1}, {4, 4, 9}, {0, 2, 7}});
    m.extractSubMatrix(out, 1, 3, 1, 4);
    EXPECT_EQ(cellsOf(out), (std::vector<Cell>{{0, 0, 2}, {0, 2, 2}, {1, 0, 3}, {1, 2, 4}}));
    EXPECT_TRUE(out.isConsolidated());
    EXPECT_TRUE(out.isSorted());

    M unordered(5, 5);
    sparse::appendAll(unordered, {{3, 1, 6}, {1, 1, 1}, {1, 1, 0.5}, {2, 3, 4}, {1, 3, 2}});
    ASSERT_FALSE(unordered.isConsolidated());
    const M& constant = unordered;
    constant.extractSubMatrix(out, 1, 3, 1, 4);
    EXPECT_FALSE(unordered.isConsolidated());
    // Taken from the last cell to the first (0.5 before 1), not merged.
    EXPECT_EQ(cellsOf(out), (std::vector<Cell>{{0, 0, 0.5}, {0, 0, 1}, {0, 2, 2}, {1, 2, 4}}));
    EXPECT_FALSE(out.isConsolidated());
    EXPECT_FALSE(out.isSorted());

    m.extractSubMatrix(out, 2, 2, 0, 5);
    EXPECT_EQ(out.getNumRows(), 0);
    EXPECT_EQ(out.getNumCells(), 0);
    EXPECT_TRUE(out.isConsolidated());
    constant.extractSubMatrix(out, 2, 2, 0, 5);
    EXPECT_EQ(out.getNumCells(), 0);
    EXPECT_FALSE(out.isConsolidated());
    EXPECT_FALSE(out.isSorted());
}

/// The off-diagonal part keeps this matrix's order and flags, whatever they are.
TYPED_TEST(UT_SparseMatrixTQueries, ExtractOffDiagonal)
{
    using M = TypeParam;
    M diagonal(3, 3);
    sparse::appendAll(diagonal, {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}});
    M out(1, 1);
    sparse::appendAll(out, {{0, 0, 1}, {0, 0, 1}});
    diagonal.extractOffDiagonal(out);
    EXPECT_EQ(out.getNumCells(), 0);
    EXPECT_EQ(out.getNumRows(), 3);
    EXPECT_TRUE(out.isConsolidated());

    M m(3, 3);
    sparse::appendAll(m, {{2, 0, 1}, {1, 1, 2}, {0, 2, 3}, {2, 0, 4}});
    ASSERT_FALSE(m.isConsolidated());
    m.extractOffDiagonal(out);
    EXPECT_EQ(cellsOf(out), (std::vector<Cell>{{0, 2, 3}, {2, 0, 1}, {2, 0, 4}}));
    EXPECT_FALSE(out.isConsolidated());
    EXPECT_FALSE(out.isSorted());

    // Ascending cells, but this matrix only claims sorted: out claims the same.
    M sorted = sparse::matrixOf<M>(3, 3, {{0, 1, 1}, {1, 1, 2}, {2, 0, 3}});
    UT_SparseMatrixTesting::setFlags(sorted, false, true);
    sorted.extractOffDiagonal(out);
    EXPECT_EQ(cellsOf(out), (std::vector<Cell>{{0, 1, 1}, {2, 0, 3}}));
    EXPECT_FALSE(out.isConsolidated());
    EXPECT_TRUE(out.isSorted());
}

/// A diagonal by offset, duplicates added up, counted from the diagonal's start; positions
/// beyond the vector are left out.
TYPED_TEST(UT_SparseMatrixTQueries, ExtractDiagonal)
{
    using M = TypeParam;
    using T = typename M::value_type;
    struct Case
    {
        const char* name;
        std::vector<Cell> cells;
        int32_t offset;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"above", {{0, 1, 2}, {1, 2, 3}, {1, 1, 9}}, 1, {2, 3, 0}},
        {"below", {{1, 0, 4}, {2, 1, 5}, {0, 0, 9}}, -1, {4, 5, 0}},
        {"main, duplicates added", {{0, 0, 1}, {2, 2, 2}, {2, 2, 3}, {0, 1, 9}}, 0, {1, 0, 5}},
        {"the vector shorter than the diagonal", {{0, 0, 1}, {3, 3, 4}, {5, 5, 6}}, 0, {1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const M m = sparse::matrixOf<M>(6, 6, c.cells);
        UT_VectorT<T> v = sparse::vectorOf<T>({7, 7, 7});
        m.extractDiagonal(v, c.offset);
        EXPECT_EQ(sparse::valuesOf(v), c.expected);
    }
}

/// Squared column norms are taken after consolidating, so duplicates are summed first.
TYPED_TEST(UT_SparseMatrixTQueries, ColumnSquaredNorms)
{
    using M = TypeParam;
    using T = typename M::value_type;
    M m = sparse::matrixOf<M>(3, 3, {{0, 0, 1}, {0, 0, 1}, {2, 0, 3}, {1, 2, -2}});
    UT_VectorT<T> v = sparse::vectorOf<T>({5, 5, 5, 5});
    m.columnSquaredNorms(v);
    EXPECT_EQ(sparse::valuesOf(v), (std::vector<double>{4 + 9, 0, 4, 0}));
}

/// A dense block gathered by an index list; a repeated index fills every place that names it.
TYPED_TEST(UT_SparseMatrixTQueries, ExtractDenseSubMatrix)
{
    using M = TypeParam;
    using T = typename M::value_type;
    M m = sparse::matrixOf<M>(4, 4, {{2, 2, 5}, {0, 3, 1}, {3, 0, 2}, {3, 3, 4}, {0, 3, 1}, {1, 1, 8}});
    T out[9];
    std::fill(out, out + 9, T(-1));
    const int64_t repeated[] = {2, 2};
    m.extractDenseSubMatrix(out, repeated, 2);
    EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{5, 5, 5, 5}));

    const int64_t indices[] = {3, 0, 1};
    m.extractDenseSubMatrix(out, indices, 3);
    EXPECT_EQ(std::vector<double>(out, out + 9), (std::vector<double>{4, 2, 0, 2, 0, 0, 0, 0, 8}));

    M unordered = sparse::matrixOf<M>(2, 2, {{1, 1, 1}, {1, 1, 1}});
    std::fill(out, out + 9, T(-1));
    unordered.extractDenseSubMatrix(out, indices, 0);
    EXPECT_EQ(out[0], T(-1));
    EXPECT_TRUE(unordered.isConsolidated());
}

TYPED_TEST(UT_SparseMatrixTQueries, HasNaN)
{
    using M = TypeParam;
    using T = typename M::value_type;
    M m(3, 3);
    EXPECT_FALSE(m.hasNaN());
    sparse::appendAll(m, {{0, 0, 1}, {1, 1, std::numeric_limits<double>::infinity()}});
    EXPECT_FALSE(m.hasNaN());
    ASSERT_TRUE(m.appendCell(2, 2, std::numeric_limits<T>::quiet_NaN()));
    EXPECT_TRUE(m.hasNaN());
}
