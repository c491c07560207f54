// The cell matrix's storage (pages and the flat array, copies, reset, reserve and trim), its
// cell iterator, and building: appends and their order flags, consolidation, whole-matrix
// updates, masks and the block form.
#include "SparseMatrixSupport.h"

#include <UT/UT_PackedBits.h>
#include <UT/UT_Thread.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

using sparse::Cell;
using sparse::cellsOf;

template <typename M> class UT_SparseMatrixTTyped : public ::testing::Test
{
};
TYPED_TEST_SUITE(UT_SparseMatrixTTyped, sparse::Instances, sparse::InstanceNames);

namespace
{
constexpr double theNaN = std::numeric_limits<double>::quiet_NaN();

/// Cells in ascending order that fill count cells of a matrix with 100 columns.
template <typename M> void appendAscending(M& m, int32_t count)
{
    for (int32_t k = 0; k < count; ++k)
        ASSERT_TRUE(m.appendCell(k / 100, k % 100, typename M::value_type(k + 1)));
}
} // namespace

/// Copies hold the same cells and flags; a paged copy takes every page of the source, spare ones
/// included, and a flat copy exactly the cells in use. Self-assignment changes nothing.
TYPED_TEST(UT_SparseMatrixTTyped, CopiesAndSelfAssignment)
{
    using M = TypeParam;
    M source(20, 100);
    if constexpr (sparse::isPaged<M>)
        source.reserve(3000);
    else
        source.reserve(3010);
    appendAscending(source, 1500);
    UT_SparseMatrixTesting::setFlags(source, false, true);

    const M copy(source);
    EXPECT_EQ(copy.getNumRows(), 20);
    EXPECT_EQ(copy.getNumCols(), 100);
    EXPECT_EQ(cellsOf(copy), cellsOf(source));
    EXPECT_FALSE(copy.isConsolidated());
    EXPECT_TRUE(copy.isSorted());
    if constexpr (sparse::isPaged<M>)
    {
        EXPECT_EQ(copy.getNumPages(), 3);
        EXPECT_EQ(copy.getCapacity(), 3072);
    }
    else
        EXPECT_EQ(copy.getCapacity(), 1500);

    M assigned(3, 3);
    sparse::appendAll(assigned, {{0, 0, 1.0}, {2, 2, 5.0}});
    assigned = source;
    EXPECT_EQ(cellsOf(assigned), cellsOf(source));
    EXPECT_EQ(assigned.getNumRows(), 20);
    EXPECT_EQ(assigned.getCapacity(), copy.getCapacity());

    const std::vector<Cell> before = cellsOf(assigned);
    M& self = assigned;
    assigned = self;
    EXPECT_EQ(cellsOf(assigned), before);
    EXPECT_EQ(assigned.getNumCols(), 100);
    EXPECT_FALSE(assigned.isConsolidated());
    EXPECT_TRUE(assigned.isSorted());

    // The copy owns its storage: changing it leaves the source alone.
    M changed(source);
    changed.cell(0)->value = 42;
    EXPECT_EQ(source.cell(0)->value, 1);
}

/// reset frees the storage and sets both flags but keeps the dimensions; without storage it
/// leaves the matrix as it is. init also sets new dimensions.
TYPED_TEST(UT_SparseMatrixTTyped, ResetAndInit)
{
    using M = TypeParam;
    M never(4, 5);
    UT_SparseMatrixTesting::setFlags(never, false, false);
    never.reset();
    EXPECT_FALSE(never.isConsolidated());
    EXPECT_FALSE(never.isSorted());

    M m(4, 5);
    sparse::appendAll(m, {{1, 1, 1.0}, {1, 1, 2.0}});
    ASSERT_FALSE(m.isConsolidated());
    m.reset();
    EXPECT_EQ(m.getNumCells(), 0);
    EXPECT_EQ(m.getCapacity(), 0);
    EXPECT_EQ(m.getNumPages(), 0);
    EXPECT_TRUE(m.isConsolidated());
    EXPECT_TRUE(m.isSorted());
    EXPECT_EQ(m.getNumRows(), 4);
    EXPECT_EQ(m.getNumCols(), 5);

    ASSERT_TRUE(m.appendCell(3, 4, 1));
    m.init(7, 2);
    EXPECT_EQ(m.getNumCells(), 0);
    EXPECT_EQ(m.getNumRows(), 7);
    EXPECT_EQ(m.getNumCols(), 2);
}

/// reserve adds whole pages or reallocates exactly; trim keeps at most one spare page or exactly
/// the cells in use; the memory figures count the cells in use and the storage held.
TYPED_TEST(UT_SparseMatrixTTyped, ReserveTrimAndMemory)
{
    using M = TypeParam;
    using Cell = typename M::ut_MatrixCell;
    const int64_t object = sizeof(M);
    M m(10, 100);
    EXPECT_EQ(m.getMemoryUsage(), object);
    EXPECT_EQ(m.getAllocatedMemoryUsage(), object);

    if constexpr (sparse::isPaged<M>)
    {
        m.reserve(2049);
        EXPECT_EQ(m.getCapacity(), 3072);
        appendAscending(m, 1000);
        m.trimStorage();
        EXPECT_EQ(m.getCapacity(), 1024);
        EXPECT_EQ(m.getNumPages(), 1);

        M full(20, 100);
        full.reserve(2048);
        appendAscending(full, 1024);
        full.trimStorage();
        EXPECT_EQ(full.getNumPages(), 2); // exactly 1024 spare cells stay
        EXPECT_EQ(full.getAllocatedMemoryUsage(), object + 2048 * int64_t(sizeof(Cell)));
        EXPECT_EQ(full.getMemoryUsage(), object + 1024 * int64_t(sizeof(Cell)));
    }
    else
    {
        for (int n = 0; n < 5; ++n)
            ASSERT_TRUE(m.appendCell(0, n, 1));
        EXPECT_EQ(m.getAllocatedMemoryUsage(), object + 10 * int64_t(sizeof(Cell)));
        EXPECT_EQ(m.getMemoryUsage(), object + 5 * int64_t(sizeof(Cell)));
        m.reserve(8);
        EXPECT_EQ(m.getCapacity(), 10);
        m.reserve(25);
        EXPECT_EQ(m.getCapacity(), 25);
        m.trimStorage();
        EXPECT_EQ(m.getCapacity(), 5);
        EXPECT_EQ(cellsOf(m).size(), 5u);

        M empty(3, 3);
        empty.reserve(40);
        empty.trimStorage();
        EXPECT_EQ(empty.getCapacity(), 0);
    }
}

/// The flat array grows to 2 n + 10 cells when full: 0, 10, 30, 70; pages come one at a time.
TYPED_TEST(UT_SparseMatrixTTyped, GrowthSteps)
{
    using M = TypeParam;
    M m(100, 100);
    std::vector<int32_t> capacities{m.getCapacity()};
    for (int32_t k = 0; k < 2100; ++k)
    {
        ASSERT_TRUE(m.appendCell(k / 100, k % 100, 1));
        if (m.getCapacity() != capacities.back())
            capacities.push_back(m.getCapacity());
    }
    if constexpr (sparse::isPaged<M>)
        EXPECT_EQ(capacities, (std::vector<int32_t>{0, 1024, 2048, 3072}));
    else
        EXPECT_EQ(capacities, (std::vector<int32_t>{0, 10, 30, 70, 150, 310, 630, 1270, 2550}));
}

/// The iterator reaches the same cell as `cell` by every step, across page boundaries in both
/// directions; past the last page it holds no cell.
TYPED_TEST(UT_SparseMatrixTTyped, CellIteratorCrossesPages)
{
    using M = TypeParam;
    M m(40, 100);
    appendAscending(m, 3000);
    auto it = typename M::CellIterator(&m, 1020);
    for (int32_t i = 1020; i < 2060; ++i, ++it)
        ASSERT_EQ(&*it, m.cell(i)) << i;
    for (int32_t i = 2060; i > 1010; --i, --it)
        ASSERT_EQ(&*it, m.cell(i)) << i;
    EXPECT_EQ(&*it, m.cell(1010));

    auto jump = m.cellBegin() + 2047;
    EXPECT_EQ(&*jump, m.cell(2047));
    EXPECT_EQ(&*(jump++), m.cell(2047));
    EXPECT_EQ(&*jump, m.cell(2048));
    jump -= 1025;
    EXPECT_EQ(&*jump, m.cell(1023));
    EXPECT_EQ(&jump[1], m.cell(1024));
    EXPECT_EQ(&jump[-1000], m.cell(23));
    EXPECT_EQ(m.cellEnd() - m.cellBegin(), 3000);
    EXPECT_TRUE(jump < m.cellEnd() && m.cellEnd() > jump && jump >= jump && !(jump != jump));

    if constexpr (sparse::isPaged<M>)
    {
        EXPECT_EQ((m.cellBegin() + 3072).operator->(), nullptr);
        auto back = m.cellBegin() + 3072;
        --back;
        EXPECT_EQ(&*back, m.cell(3071));
    }
}

/// Appends in a table of orders: the cells they leave and the two flags. A cell at most 10
/// places early is moved into place while the matrix is consolidated; a repeated position or
/// a cell further out of order clears both flags; zeros are not stored.
TYPED_TEST(UT_SparseMatrixTTyped, AppendKeepsOrderFlags)
{
    using M = TypeParam;
    const auto descending = [](int count)
    {
        std::vector<Cell> cells;
        for (int k = count - 1; k >= 0; --k)
            cells.emplace_back(0, k, k + 1);
        return cells;
    };
    const auto ascending = [](int count)
    {
        std::vector<Cell> cells;
        for (int k = 0; k < count; ++k)
            cells.emplace_back(0, k, k + 1);
        return cells;
    };
    struct Case
    {
        const char* name;
        std::vector<Cell> cells;
        std::vector<Cell> expected; // empty: sorted `cells`
        bool consolidated;
    };
    const Case cases[] = {
        {"moved back one place", {{0, 0, 1}, {0, 2, 2}, {0, 1, 3}}, {{0, 0, 1}, {0, 1, 3}, {0, 2, 2}}, true},
        {"a repeated position", {{1, 1, 1}, {1, 1, 2}}, {{1, 1, 1}, {1, 1, 2}}, false},
        {"repeated after the move", {{0, 1, 1}, {0, 3, 2}, {0, 1, 3}}, {{0, 1, 1}, {0, 1, 3}, {0, 3, 2}}, false},
        {"11 descending", descending(11), ascending(11), true},
        {"rows before columns", {{1, 0, 1}, {0, 5, 2}}, {{0, 5, 2}, {1, 0, 1}}, true},
        {"zeros stored nowhere", {{2, 3, 0.0}, {2, 3, -0.0}, {0, 0, 4}}, {{0, 0, 4}}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        M m(10, 20);
        sparse::appendAll(m, c.cells);
        EXPECT_EQ(cellsOf(m), c.expected);
        EXPECT_EQ(m.isConsolidated(), c.consolidated);
        EXPECT_EQ(m.isSorted(), c.consolidated);
    }

    // The 12th of 12 descending cells would need 11 moves: it stops after 10, out of order.
    M twelve(1, 20);
    sparse::appendAll(twelve, descending(12));
    EXPECT_FALSE(twelve.isConsolidated());
    EXPECT_FALSE(twelve.isSorted());
    EXPECT_EQ(twelve.cell(0)->col, 1);
    EXPECT_EQ(twelve.cell(1)->col, 0);

    // Once unordered, appends no longer move cells and the flags stay clear.
    M unordered(2, 2);
    sparse::appendAll(unordered, {{1, 1, 1}, {1, 1, 1}, {0, 1, 2}, {1, 0, 3}});
    EXPECT_EQ(std::get<1>(cellsOf(unordered)[2]), 1);
    EXPECT_FALSE(unordered.isSorted());

    M nan(2, 2);
    ASSERT_TRUE(nan.appendCell(1, 1, typename M::value_type(theNaN)));
    EXPECT_EQ(nan.getNumCells(), 1);
    EXPECT_TRUE(nan.hasNaN());
}

/// Consolidation sorts, sums the cells of each position, drops zero sums and keeps NaN; random
/// cells match a map of sums, with the scheduler's sort and with threading off.
TYPED_TEST(UT_SparseMatrixTTyped, ConsolidateMergesAndDropsZeros)
{
    using M = TypeParam;
    M m(3, 3);
    sparse::appendAll(m, {{2, 0, 1}, {1, 1, 2.5}, {0, 2, 1}, {1, 1, -2.5}, {2, 0, 2}, {0, 0, theNaN}, {0, 0, 1}});
    m.consolidate();
    ASSERT_EQ(m.getNumCells(), 3);
    EXPECT_TRUE(std::isnan(m.cell(0)->value));
    EXPECT_EQ(cellsOf(m)[1], Cell(0, 2, 1));
    EXPECT_EQ(cellsOf(m)[2], Cell(2, 0, 3));
    EXPECT_TRUE(m.isConsolidated());
    EXPECT_TRUE(m.isSorted());

    // A lone zero that another operation wrote is dropped too; the capacity stays.
    M zero(2, 2);
    sparse::appendAll(zero, {{0, 0, 1}, {1, 1, 2}});
    zero.cell(1)->value = 0;
    UT_SparseMatrixTesting::setFlags(zero, false, true);
    const int32_t capacity = zero.getCapacity();
    zero.consolidate();
    EXPECT_EQ(cellsOf(zero), (std::vector<Cell>{{0, 0, 1}}));
    EXPECT_EQ(zero.getCapacity(), capacity);

    // Sorted but not consolidated: only neighbours are merged, no sort (the unordered tail
    // shows that none was made).
    M sorted(3, 3);
    sparse::appendAll(sorted, {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}});
    sorted.cell(1)->col = 0;
    sorted.cell(2)->row = 0;
    sorted.cell(2)->col = 0;
    UT_SparseMatrixTesting::setFlags(sorted, false, true);
    sorted.consolidate();
    EXPECT_EQ(cellsOf(sorted), (std::vector<Cell>{{0, 0, 3}}));

    for (bool threading : {true, false})
    {
        SCOPED_TRACE(threading);
        const bool was = UTsetThreadingEnabledHere(threading);
        std::mt19937 random(11);
        std::uniform_int_distribution<int32_t> index(0, 59);
        std::uniform_int_distribution<int> value(-3, 3);
        M big(60, 60);
        std::map<std::pair<int32_t, int32_t>, double> sums;
        for (int k = 0; k < 20000; ++k)
        {
            const int32_t row = index(random), col = index(random);
            const int v = value(random);
            ASSERT_TRUE(big.appendCell(row, col, typename M::value_type(v)));
            sums[{row, col}] += v;
        }
        big.consolidate();
        UTsetThreadingEnabledHere(was);
        std::vector<Cell> expected;
        for (const auto& [position, sum] : sums)
            if (sum != 0)
                expected.emplace_back(position.first, position.second, sum);
        EXPECT_EQ(cellsOf(big), expected);
    }
}

/// The incomplete factorizations leave the cells sorted but not consolidated; an append out of
/// order in that state clears the sorted flag, so consolidation still sorts.
TYPED_TEST(UT_SparseMatrixTTyped, AppendAfterFactorizationKeepsTheSortedFlagTrue)
{
    using M = TypeParam;
    M m(3, 3);
    sparse::appendAll(m, {{0, 0, 4}, {0, 1, 1}, {1, 0, 0.5}, {1, 1, 3}});
    m.cell(2)->value = 0; // a cleared lower cell, as the factorization leaves it
    UT_SparseMatrixTesting::setFlags(m, false, true);

    ASSERT_TRUE(m.appendCell(2, 2, 5)); // still in order
    EXPECT_TRUE(m.isSorted());
    ASSERT_TRUE(m.appendCell(2, 2, 1)); // the same position: still ascending
    EXPECT_TRUE(m.isSorted());
    ASSERT_TRUE(m.appendCell(0, 2, 7)); // before the last cell
    EXPECT_FALSE(m.isSorted());
    EXPECT_FALSE(m.isConsolidated());

    m.consolidate();
    EXPECT_EQ(cellsOf(m), (std::vector<Cell>{{0, 0, 4}, {0, 1, 1}, {0, 2, 7}, {1, 1, 3}, {2, 2, 6}}));
    EXPECT_EQ(m.firstCellOfRow(1), 3);
}

/// A matrix never holds more than INT32_MAX cells: the append that would need more is refused
/// with the matrix unchanged, and += stops with std::bad_alloc instead of dropping cells.
TYPED_TEST(UT_SparseMatrixTTyped, CellCountsStayWithin32Bits)
{
    using M = TypeParam;
    constexpr int32_t most = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(UT_SparseMatrixTesting::flatGrowth<M>(0), 10);
    EXPECT_EQ(UT_SparseMatrixTesting::flatGrowth<M>(1073741818), most - 1);
    EXPECT_EQ(UT_SparseMatrixTesting::flatGrowth<M>(1073741819), most);
    EXPECT_EQ(UT_SparseMatrixTesting::flatGrowth<M>(most - 1), most);

    M m(2, 2);
    // Full at the largest count (storage is never reached: the append is refused first).
    UT_SparseMatrixTesting::setCounts(m, most, most);
    EXPECT_FALSE(m.appendCell(0, 0, 1));
    EXPECT_EQ(m.getNumCells(), most);
    EXPECT_EQ(m.getCapacity(), most);
    if constexpr (sparse::isPaged<M>)
    {
        // The largest whole number of pages is full: one more would pass INT32_MAX.
        const int32_t pages = most - most % 1024;
        UT_SparseMatrixTesting::setCounts(m, pages, pages);
        EXPECT_FALSE(m.appendCell(0, 0, 1));
        EXPECT_EQ(m.getCapacity(), pages);
        EXPECT_EQ(m.getNumPages(), 0);
        EXPECT_THROW(m.reserve(pages + 1), std::bad_alloc);
    }
    M other(2, 2);
    ASSERT_TRUE(other.appendCell(1, 1, 2));
    UT_SparseMatrixTesting::setCounts(m, most, most);
    EXPECT_THROW(m += other, std::bad_alloc);
    EXPECT_EQ(m.getNumCells(), most);
    UT_SparseMatrixTesting::setCounts(m, 0, 0);
}

/// += appends the other's cells (also a matrix to itself); *= scales, or empties on 0.
TYPED_TEST(UT_SparseMatrixTTyped, AddAndScale)
{
    using M = TypeParam;
    M a = sparse::matrixOf<M>(3, 3, {{0, 0, 1}, {1, 2, 2}});
    const M b = sparse::matrixOf<M>(3, 3, {{1, 2, 3}, {2, 1, 4}});
    a += b;
    a.consolidate();
    EXPECT_EQ(cellsOf(a), (std::vector<Cell>{{0, 0, 1}, {1, 2, 5}, {2, 1, 4}}));

    // Adding a matrix to itself doubles it, whatever the storage does on the way.
    M self(40, 100);
    appendAscending(self, 1030);
    self += self;
    EXPECT_EQ(self.getNumCells(), 2060);
    self.consolidate();
    ASSERT_EQ(self.getNumCells(), 1030);
    EXPECT_EQ(self.cell(1029)->value, 2 * 1030);

    a *= typename M::value_type(-2);
    EXPECT_EQ(cellsOf(a), (std::vector<Cell>{{0, 0, -2}, {1, 2, -10}, {2, 1, -8}}));
    EXPECT_TRUE(a.isConsolidated());
    M nan(a);
    nan *= typename M::value_type(theNaN);
    EXPECT_EQ(nan.getNumCells(), 3);
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_TRUE(std::isnan(nan.cell(k)->value));
    a *= typename M::value_type(-0.0);
    EXPECT_EQ(a.getNumCells(), 0);
    EXPECT_EQ(a.getCapacity(), 0);
    EXPECT_EQ(a.getNumRows(), 3);
    EXPECT_EQ(a.getNumCols(), 3);
}

/// The mask drops the cells of its set rows and columns; indices beyond it are never set.
TYPED_TEST(UT_SparseMatrixTTyped, RemoveRowsAndColumns)
{
    using M = TypeParam;
    M m = sparse::matrixOf<M>(12, 12, {{0, 0, 1}, {0, 3, 2}, {3, 5, 3}, {5, 0, 4}, {10, 11, 5}, {11, 3, 6}, {11, 10, 7}});
    UT_PackedBits mask(10);
    mask.setBit(3, true);
    mask.setBit(5, true);
    const int32_t capacity = m.getCapacity();
    m.removeRowsAndColumns(mask);
    EXPECT_EQ(cellsOf(m), (std::vector<Cell>{{0, 0, 1}, {10, 11, 5}, {11, 10, 7}}));
    EXPECT_EQ(m.getCapacity(), capacity);
    EXPECT_TRUE(m.isConsolidated());
}

/// The block form holds, per block of four rows and diagonal, the four values along the
/// diagonal (0 for missing cells), with cumulative record counts per block row; it goes with
/// the next consolidation.
TYPED_TEST(UT_SparseMatrixTTyped, BlockForm)
{
    using M = TypeParam;
    M m = sparse::matrixOf<M>(
        6, 6, {{0, 0, 1}, {1, 1, 2}, {3, 3, 3}, {1, 0, 4}, {2, 1, 5}, {5, 5, 6}, {4, 5, 7}, {3, 0, 8}});
    m.buildBlockForm();
    ASSERT_TRUE(m.hasBlockForm());
    // (block row, diagonal column, values): rows 0..3 share block row 0, rows 4 and 5 are
    // block row 1, and d = col - (row & 3) may be negative.
    using Entry = std::tuple<int32_t, int32_t, std::vector<double>>;
    const std::vector<Entry> expected = {
        {0, 0, {1, 2, 0, 3}}, {0, -1, {0, 4, 5, 0}}, {0, -3, {0, 0, 0, 8}},
        {1, 5, {7, 0, 0, 0}}, {1, 4, {0, 6, 0, 0}},
    };
    std::vector<Entry> actual;
    for (int32_t e = 0; e < m.getNumBlockEntries(); ++e)
    {
        const auto& entry = m.getBlockEntries()[e];
        actual.emplace_back(entry.blockRow, entry.diagonalColumn,
                            std::vector<double>(entry.values, entry.values + 4));
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(m.getBlockRowEnds()[0], 3);
    EXPECT_EQ(m.getBlockRowEnds()[1], 5);

    const auto* first = m.getBlockEntries();
    m.buildBlockForm(); // built already: kept
    EXPECT_EQ(m.getBlockEntries(), first);
    ASSERT_TRUE(m.appendCell(0, 0, 1));
    m.consolidate();
    EXPECT_FALSE(m.hasBlockForm());
    EXPECT_EQ(m.getBlockEntries(), nullptr);
    EXPECT_EQ(m.getNumBlockEntries(), 0);
}
