// Negation and the two transposes of the cell matrix, over the four instances.
#include "SparseMatrixSupport.h"

#include "../support/WorkerThreads.h"

#include <UT/UT_SparseMatrixT.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <random>

namespace
{

// Checks negation and the two ways to transpose a cell matrix. setTranspose() consolidates its
// source and fills another matrix in sorted order, while transposeInPlace() just exchanges row and
// column in each stored cell and clears both order flags; consolidating the second result must
// give the first. The serial variants undo the other calls and so must restore the original cells.
// A last test checks that negating and transposing both discard the block form.
template <typename M> class UT_SparseMatrixTTranspose : public ::testing::Test
{
};
TYPED_TEST_SUITE(UT_SparseMatrixTTranspose, sparse::Instances, sparse::InstanceNames);

/// Random cells, duplicates and out-of-order positions included.
template <typename M> void fillRandom(M& m, int32_t cells, unsigned seed)
{
    // The matrix needs at least one row and one column, or the index ranges below would be empty.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> row(0, m.getNumRows() - 1), col(0, m.getNumCols() - 1);
    std::uniform_int_distribution<int> value(-9, 9);
    // Quarters from -2.25 to 2.25 add up exactly even in float, so sums of duplicates do not
    // depend on their order. Drawn zeros are not stored, so the matrix may hold fewer cells than
    // asked for.
    for (int32_t k = 0; k < cells; ++k)
        m.appendCell(row(rng), col(rng), typename M::value_type(value(rng)) / 4);
}

// Comparing bits tells 0 from -0.0, which are equal as numbers, and lets a NaN match itself.
template <typename T> auto bitsOf(T v)
{
    if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<uint32_t>(v);
    else
        return std::bit_cast<uint64_t>(v);
}

TYPED_TEST(UT_SparseMatrixTTranspose, NegateFlipsTheSignBitOfEveryStoredValue)
{
    using T = typename TypeParam::value_type;
    // Setting low bits gives the NaN a payload, so a negation that returned some standard NaN
    // would be noticed.
    const T nan = std::bit_cast<T>(bitsOf(std::numeric_limits<T>::quiet_NaN()) | 5);
    const T values[] = {T(1.5), T(-2), T(0), T(-0.0), nan, std::numeric_limits<T>::infinity()};
    for (int32_t rows : {6, 5001})
    {
        TypeParam m(rows, 6);
        for (int32_t k = 0; k < 6; ++k)
            m.appendCell(k, k, T(1));
        for (int32_t k = 0; k < 6; ++k)
            m.cell(k)->value = values[k]; // zeros can be stored only by writing them
        support::WorkerThreads threads(4);
        m.negate();
        for (int32_t k = 0; k < 6; ++k)
        {
            // -0.0 has just the sign bit set, so the XOR flips that bit alone: 1.5 as float goes
            // from 3FC00000 to BFC00000.
            EXPECT_EQ(bitsOf(m.cell(k)->value), bitsOf(values[k]) ^ bitsOf(T(-0.0))) << rows << " " << k;
            EXPECT_EQ(m.cell(k)->row, k);
        }
        EXPECT_TRUE(m.isConsolidated());
        m.negateSerial();
        for (int32_t k = 0; k < 6; ++k)
            EXPECT_EQ(bitsOf(m.cell(k)->value), bitsOf(values[k]));
    }
}

TYPED_TEST(UT_SparseMatrixTTranspose, NegateLeavesOrderAndFlagsAndDropsNegatedZerosOnConsolidation)
{
    using T = typename TypeParam::value_type;
    TypeParam m(3, 3);
    m.appendCell(0, 1, T(1));
    m.appendCell(1, 2, T(1));
    m.appendCell(2, 0, T(4));
    m.cell(1)->value = T(0);
    // With the two flags unequal, the checks below would notice negate() setting or clearing
    // either. The cleared one also leaves work for consolidate().
    UT_SparseMatrixTesting::setFlags(m, false, true);
    m.negate();
    EXPECT_FALSE(m.isConsolidated());
    EXPECT_TRUE(m.isSorted());
    EXPECT_EQ(sparse::cellsOf(m), (std::vector<sparse::Cell>{{0, 1, -1}, {1, 2, 0}, {2, 0, -4}}));
    // The cell comparison above takes -0.0 as equal to 0, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(m.cell(1)->value));
    m.consolidate();
    EXPECT_EQ(sparse::cellsOf(m), (std::vector<sparse::Cell>{{0, 1, -1}, {2, 0, -4}}));

    TypeParam empty(6000, 6000);
    empty.negate();
    EXPECT_EQ(empty.getNumCells(), 0);
}

TYPED_TEST(UT_SparseMatrixTTranspose, SetTransposeConsolidatesTheSourceAndSortsByCounting)
{
    TypeParam source(40, 25);
    fillRandom(source, 600, 7);
    source.appendCell(3, 4, 1);
    source.appendCell(3, 4, -1); // sums to zero: dropped by the consolidation
    // Copied before the call because setTranspose() also consolidates the source it is given.
    TypeParam expectSource = source;
    expectSource.consolidate();

    TypeParam t(2, 2);
    // This is far more room than the at most 602 cells need, so the transpose must reuse the
    // storage: the capacity stays 5000 in the flat form and 5120, five pages, in the paged one.
    t.reserve(5000);
    const int32_t capacity = t.getCapacity();
    t.setTranspose(source);
    EXPECT_TRUE(source.isConsolidated());
    EXPECT_EQ(sparse::cellsOf(source), sparse::cellsOf(expectSource));
    EXPECT_EQ(t.getNumRows(), 25);
    EXPECT_EQ(t.getNumCols(), 40);
    EXPECT_TRUE(t.isConsolidated());
    EXPECT_TRUE(t.isSorted());
    EXPECT_EQ(t.getCapacity(), capacity);

    // The map iterates by new row, then new column, which is the order the transpose must have.
    // The source is consolidated, so no two cells share a key.
    std::map<std::pair<int32_t, int32_t>, double> expect;
    for (const auto& [r, c, v] : sparse::cellsOf(expectSource))
        expect[{c, r}] = v;
    std::vector<sparse::Cell> want;
    for (const auto& [rc, v] : expect)
        want.emplace_back(rc.first, rc.second, v);
    EXPECT_EQ(sparse::cellsOf(t), want);

    // Back again gives the consolidated source; into itself is refused.
    TypeParam back;
    back.setTranspose(t);
    EXPECT_EQ(sparse::cellsOf(back), sparse::cellsOf(expectSource));
    t.setTranspose(t);
    EXPECT_EQ(sparse::cellsOf(t), want);
    EXPECT_EQ(t.getNumRows(), 25);
}

TYPED_TEST(UT_SparseMatrixTTranspose, SetTransposeOfMatricesWithoutCellsOrColumns)
{
    for (const auto& [rows, cols] : {std::pair{4, 0}, std::pair{0, 0}, std::pair{3, 7}})
    {
        TypeParam source(rows, cols), t(1, 1);
        // The old cell and the cleared flags must be replaced even though the source has nothing
        // to copy.
        t.appendCell(0, 0, 2);
        UT_SparseMatrixTesting::setFlags(t, false, false);
        t.setTranspose(source);
        EXPECT_EQ(t.getNumCells(), 0);
        EXPECT_EQ(t.getNumRows(), cols);
        EXPECT_EQ(t.getNumCols(), rows);
        EXPECT_TRUE(t.isConsolidated());
        EXPECT_TRUE(t.isSorted());
    }
}

TYPED_TEST(UT_SparseMatrixTTranspose, TransposeInPlaceExchangesCellsAndDimensions)
{
    for (int32_t rows : {30, 5000, 5001})
    {
        TypeParam m(rows, 17);
        fillRandom(m, 3000, unsigned(rows));
        const std::vector<sparse::Cell> before = sparse::cellsOf(m);
        TypeParam expect;
        // setTranspose() gets a copy because it would consolidate m, and the in-place call is
        // meant to meet unordered cells and duplicates.
        TypeParam copy = m;
        expect.setTranspose(copy);

        support::WorkerThreads threads(4);
        m.transposeInPlace();
        EXPECT_EQ(m.getNumRows(), 17);
        EXPECT_EQ(m.getNumCols(), rows);
        EXPECT_FALSE(m.isConsolidated());
        EXPECT_FALSE(m.isSorted());
        // Cells keep their places in storage and only swap indices: (20, 3) becomes (3, 20) at the
        // same position in the list.
        std::vector<sparse::Cell> swapped;
        for (const auto& [r, c, v] : before)
            swapped.emplace_back(c, r, v);
        EXPECT_EQ(sparse::cellsOf(m), swapped);
        TypeParam consolidated = m;
        consolidated.consolidate();
        EXPECT_EQ(sparse::cellsOf(consolidated), sparse::cellsOf(expect));

        // The second exchange restores the cells and dimensions but not the flags, which stay
        // clear.
        m.transposeInPlaceSerial();
        EXPECT_EQ(sparse::cellsOf(m), before);
        EXPECT_EQ(m.getNumRows(), rows);
        EXPECT_FALSE(m.isConsolidated());
    }
    // Even with no cell or one, where nothing can be out of order, the flags are cleared.
    for (int32_t cells : {0, 1})
    {
        TypeParam m(2, 3);
        if (cells)
            m.appendCell(1, 2, 5);
        m.transposeInPlace();
        EXPECT_FALSE(m.isConsolidated());
        EXPECT_FALSE(m.isSorted());
        EXPECT_EQ(m.getNumRows(), 3);
        EXPECT_EQ(sparse::cellsOf(m), (cells ? std::vector<sparse::Cell>{{2, 1, 5}} : std::vector<sparse::Cell>{}));
    }
}

TYPED_TEST(UT_SparseMatrixTTranspose, ReorderingDropsTheBlockForm)
{
    TypeParam m(8, 8);
    for (int32_t k = 0; k < 8; ++k)
        m.appendCell(k, k, typename TypeParam::value_type(k + 1));
    // This cell belongs right after (0, 0), seven places early. That is within the ten an append
    // will move, so the matrix stays consolidated.
    m.appendCell(0, 5, 3);
    for (int step = 0; step < 3; ++step)
    {
        // Built again in each round, since the operation of the round before has dropped it.
        m.buildBlockForm();
        ASSERT_TRUE(m.hasBlockForm());
        if (step == 0)
            m.negate();
        else if (step == 1)
            m.transposeInPlace();
        else
        {
            // The source must be a separate matrix, because transposing one into itself is refused
            // and would leave the block form untested.
            TypeParam other = m;
            m.setTranspose(other);
        }
        EXPECT_FALSE(m.hasBlockForm()) << step;
    }
}

} // namespace
