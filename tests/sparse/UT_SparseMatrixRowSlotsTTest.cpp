// The row-slot matrix in its eight instances: storage and filling, the inverse diagonal, the
// products against a slot-order reference and the row-compressed matrix for 1, 2 and 16
// threads, the row-limited dot product, the slot sort, and the conjugate gradient on the
// Poisson system (scipy as the oracle of the solution).
#include "SparseMatrixCSRSupport.h"

#include <UT/UT_Interrupt.h>
#include <UT/UT_SparseMatrixDiagCSRT.h>
#include <UT/UT_SparseMatrixRowSlotsT.h>

#include <tests/support/Oracle.h>
#include <tests/support/WorkerThreads.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

namespace
{
using Instances = ::testing::Types<
    UT_SparseMatrixRowSlotsT<float, int64_t, true>, UT_SparseMatrixRowSlotsT<float, int64_t, false>,
    UT_SparseMatrixRowSlotsT<float, int32_t, true>, UT_SparseMatrixRowSlotsT<float, int32_t, false>,
    UT_SparseMatrixRowSlotsT<double, int64_t, true>, UT_SparseMatrixRowSlotsT<double, int64_t, false>,
    UT_SparseMatrixRowSlotsT<double, int32_t, true>, UT_SparseMatrixRowSlotsT<double, int32_t, false>>;

// Passed to TYPED_TEST_SUITE as the name generator, so an instance shows up by its template
// arguments instead of a bare number: value type, then index width, then layout. The float,
// int64_t, slot-major matrix becomes "float64SlotMajor". The position gtest hands in is not
// needed, since the three parts already tell the eight instances apart.
struct InstanceNames
{
    template <typename M> static std::string GetName(int)
    {
        return std::string(std::is_same_v<typename M::value_type, float> ? "float" : "double") +
               (std::is_same_v<typename M::index_type, int32_t> ? "32" : "64") +
               (M::theSlotMajor ? "SlotMajor" : "RowMajor");
    }
};

/// The other layout of the same value and index types.
template <typename M>
using Transposed = UT_SparseMatrixRowSlotsT<typename M::value_type, typename M::index_type, !M::theSlotMajor>;

using Row = std::vector<std::pair<int64_t, double>>;

/// A matrix whose row r holds rows[r] in slot order.
template <typename M> M build(const std::vector<Row>& rows, int32_t slots)
{
    using I = typename M::index_type;
    using T = typename M::value_type;
    M m(I(rows.size()), slots);
    for (size_t r = 0; r < rows.size(); ++r)
    {
        // The slot counter starts over for each row, and appendToRow moves it on, so the entries
        // of a row land in slots 0, 1, 2 and so on. The return value is not looked at here;
        // callers must pass a slot count at least as large as their longest row.
        int32_t slot = 0;
        for (const auto& [c, v] : rows[r])
            m.appendToRow(I(r), I(c), T(v), slot);
    }
    return m;
}

/// n rows of up to `slots` random entries in random column order, values multiples of 1/8.
std::vector<Row> randomRows(int64_t n, int32_t slots, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<Row> rows(static_cast<size_t>(n));
    for (Row& row : rows)
    {
        // The count runs from 0 to slots inclusive, so both empty rows and completely full rows
        // occur. Columns are drawn independently, so one row can hold the same column more than
        // once, and the values lie between -2 and 2 with exact zeros among them.
        const int count = int(rng() % unsigned(slots + 1));
        for (int k = 0; k < count; ++k)
            row.emplace_back(int64_t(rng() % uint64_t(n)), double(int(rng() % 33) - 16) / 8);
    }
    return rows;
}

/// A vector of zeros with indices 0..nh (a sized vector's elements are not set).
template <typename T> UT_VectorT<T> zeros(int64_t nh)
{
    UT_VectorT<T> v(0, nh);
    v.clearValues();
    return v;
}

// n is a count, while zeros() takes the last index, hence the n - 1. The elements are sixteenths
// between -1.25 and 1.25; multiplied by the eighths of randomRows they give multiples of 1/128,
// which float holds exactly even when five of them are summed.
template <typename T> UT_VectorT<T> randomVector(int64_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    UT_VectorT<T> v = zeros<T>(n - 1);
    for (int64_t i = 0; i < n; ++i)
        v(i) = T(double(int(rng() % 41) - 20) / 16);
    return v;
}

/// y in slot order and in T, the first product standing alone.
template <typename T> std::vector<T> reference(const std::vector<Row>& rows, const UT_VectorT<T>& x)
{
    std::vector<T> y(rows.size(), T(0));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t k = 0; k < rows[r].size(); ++k)
        {
            const T p = T(rows[r][k].second) * x(rows[r][k].first);
            // The running sum is rounded to T after each addition, so a wider intermediate cannot
            // creep into the float instances. Starting from the product itself instead of adding
            // it to 0 matters for a lone -0.0, which 0 + -0.0 would turn into +0.0. A row without
            // entries keeps the 0 it was created with.
            y[r] = k == 0 ? p : T(p + y[r]);
        }
    return y;
}

/// The dot product over the rows below the limit, a double partial per 1024 rows.
template <typename T> double blockDot(const UT_VectorT<T>& x, const std::vector<T>& y, int64_t limit)
{
    double total = 0;
    // The blocks cover all of y, but the inner bound also stops at the limit. With 5000 rows and a
    // limit of 1500, block 0 sums rows 0 to 1023, block 1 sums rows 1024 to 1499, and blocks 2 to
    // 4 contribute 0. A limit of 0 or below leaves the total at 0.
    for (int64_t b = 0; b * 1024 < int64_t(y.size()); ++b)
    {
        double p = 0;
        for (int64_t r = b * 1024; r < std::min<int64_t>({b * 1024 + 1024, int64_t(y.size()), limit}); ++r)
            p += double(T(x(r) * y[size_t(r)]));
        // Double addition is not associative, so once sums round, another grouping could change
        // the last bits. The partials are therefore added in ascending block order, which lets
        // callers compare with EXPECT_EQ for any thread count.
        total = b == 0 ? p : total + p;
    }
    return total;
}

UT_Array<int64_t> rowList(std::initializer_list<int64_t> rows)
{
    UT_Array<int64_t> out;
    for (int64_t r : rows)
        out.append(r);
    return out;
}

template <typename T> std::vector<T> values(const UT_Array<T>& a) { return std::vector<T>(a.data(), a.data() + a.size()); }

// Copies the whole index range 0..nh, so a comparison also notices an element that a product or
// solve left alone or wrote by mistake. As with any vector of floating-point numbers, a NaN in it
// makes the comparison fail even against itself.
template <typename T> std::vector<T> values(const UT_VectorT<T>& v)
{
    return std::vector<T>(v.data(), v.data() + v.length());
}

/// The 5-point Laplacian of a k x k grid as rows in ascending columns.
std::vector<Row> poissonRows(int64_t k)
{
    std::vector<Row> rows(static_cast<size_t>(k * k));
    for (int64_t i = 0; i < k; ++i)
        for (int64_t j = 0; j < k; ++j)
        {
            Row& row = rows[size_t(i * k + j)];
            // Grid point (i, j) is unknown i * k + j, so its neighbours are r - k, r - 1, r + 1
            // and r + k, pushed in that order around the diagonal. The tests on j stop a row from
            // coupling across the grid's edge: with k = 72, row 72 is point (1, 0) and must not
            // get column 71, which is the end of the grid row before. Corners hold 3 entries,
            // edges 4 and inner points 5, which is why callers build with 5 slots.
            const int64_t r = i * k + j;
            if (i > 0)
                row.emplace_back(r - k, -1.0);
            if (j > 0)
                row.emplace_back(r - 1, -1.0);
            row.emplace_back(r, 4.0);
            if (j + 1 < k)
                row.emplace_back(r + 1, -1.0);
            if (i + 1 < k)
                row.emplace_back(r + k, -1.0);
        }
    return rows;
}
} // namespace

// An empty fixture, needed because typed tests are instantiated per matrix type. The trailing
// underscore keeps its name apart from the matrix template under test.
template <typename M> class UT_SparseMatrixRowSlotsT_ : public ::testing::Test
{
};
TYPED_TEST_SUITE(UT_SparseMatrixRowSlotsT_, Instances, InstanceNames);

TYPED_TEST(UT_SparseMatrixRowSlotsT_, StorageAndFilling)
{
    using M = TypeParam;
    using I = typename M::index_type;
    // A default-constructed matrix must own no storage at all, which is why the capacity is
    // checked and not only the size.
    const M empty;
    EXPECT_EQ(empty.getNumRows(), 0);
    EXPECT_EQ(empty.getSlotsPerRow(), 0);
    EXPECT_EQ(empty.getValues().capacity(), 0);
    EXPECT_EQ(empty.getColumns().capacity(), 0);

    // For 10 rows of 4 slots, row 2 and slot 1 give 1 * 10 + 2 = 12 when the slots are the outer
    // dimension, and 2 * 4 + 1 = 9 when the rows are.
    EXPECT_EQ(M(10, 4).index(2, 1), M::theSlotMajor ? 12 : 9);

    // The first shape has 35 entries and gets one cell, so that init() has something to wipe. In
    // the slot-major layout that cell sits at index 0 * 5 + 3 = 3, inside the 6 entries of the new
    // shape, where a leftover would be seen by the loop below.
    M m(5, 7);
    int32_t slot = 0;
    m.appendToRow(3, 1, 2, slot);
    m.init(3, 2);
    ASSERT_EQ(m.getValues().size(), 6);
    ASSERT_EQ(m.getColumns().size(), 6);
    EXPECT_EQ(m.getValues().capacity(), 6); // the old, larger storage is gone
    for (int64_t e = 0; e < 6; ++e)
    {
        // An empty slot is marked by column -1 and carries the value 0; the other tests rely on
        // this state after construction.
        EXPECT_EQ(m.getValues()[e], 0);
        EXPECT_EQ(m.getColumns()[e], I(-1));
    }

    // Appending starts at the slot passed in and does not look back: slot 0 of row 1 is still
    // empty, yet the entry goes to slot 1 and the counter advances to 2. The index is 1 * 3 + 1 =
    // 4 for slot-major storage and 1 * 2 + 1 = 3 for row-major.
    slot = 1;
    EXPECT_TRUE(m.appendToRow(1, 2, 5, slot));
    EXPECT_EQ(slot, 2);
    const int64_t written = M::theSlotMajor ? 4 : 3;
    EXPECT_EQ(m.getColumns()[written], 2);
    EXPECT_EQ(m.getValues()[written], 5);

    m.clear();
    EXPECT_EQ(m.getNumRows(), 0);
    EXPECT_EQ(m.getSlotsPerRow(), 0);
    EXPECT_EQ(m.getValues().capacity(), 0);
    EXPECT_EQ(m.getColumns().capacity(), 0);
}

TYPED_TEST(UT_SparseMatrixRowSlotsT_, InverseDiagonal)
{
    using M = TypeParam;
    using T = typename M::value_type;
    const double inf = std::numeric_limits<double>::infinity();
    // One case per row: a plain diagonal, a zero one, a negative zero, an empty row, a full row
    // that lacks its diagonal, NaN, infinity and a repeated diagonal. Zero and missing diagonals
    // give 0, NaN stays NaN, and infinity gives 1 / inf = 0. In the last row the first matching
    // slot decides, so the result is 1 / 2 = 0.5 and not 1 / 8 or 1 / (2 + 8).
    const M m = build<M>({{{0, 4.0}, {1, 1.0}},
                          {{1, 0.0}},
                          {{0, 1.0}, {2, -0.0}},
                          {},
                          {{0, 1.0}, {1, 2.0}, {2, 3.0}},
                          {{5, std::nan("")}},
                          {{6, inf}},
                          {{3, 1.0}, {7, 2.0}, {7, 8.0}}},
                         3);
    UT_VectorT<T> out = zeros<T>(8);
    // The vector has nine elements for eight rows. The marker in the last one must survive, which
    // shows that nothing past the matrix's rows is written.
    out(8) = 9;
    m.getInverseDiagonal(out);
    const std::vector<double> expected = {0.25, 0, 0, 0, 0, NAN, 0, 0.5, 9};
    for (int64_t r = 0; r < 9; ++r)
    {
        // NaN compares unequal to itself, so that row needs its own check.
        if (std::isnan(expected[size_t(r)]))
            EXPECT_TRUE(std::isnan(out(r)));
        else
            EXPECT_EQ(out(r), T(expected[size_t(r)])) << "row " << r;
    }
    // EXPECT_EQ takes -0.0 and +0.0 as equal, so the sign needs a separate look. Row 2 is the
    // telling case, as its stored diagonal is -0.0.
    EXPECT_FALSE(std::signbit(out(1))); // a zero diagonal gives +0
    EXPECT_FALSE(std::signbit(out(2)));

    // 5000 rows in the caller, 5001 on the job runner; both layouts alike.
    for (int64_t n : {5000, 5001})
    {
        const std::vector<Row> rows = randomRows(n, 4, unsigned(n));
        const M a = build<M>(rows, 4);
        const Transposed<M> b = build<Transposed<M>>(rows, 4);
        UT_VectorT<T> serial = zeros<T>(n - 1);
        UT_VectorT<T> threaded = zeros<T>(n - 1);
        UT_VectorT<T> other = zeros<T>(n - 1);
        // The serial method gives the yardstick for both the threaded call and the other layout.
        // Random rows can repeat their diagonal column, so agreement also means that all three
        // pick the same one of several matching slots.
        a.getInverseDiagonalSerial(serial);
        {
            support::WorkerThreads workers(16);
            a.getInverseDiagonal(threaded);
            b.getInverseDiagonal(other);
        }
        EXPECT_EQ(values(serial), values(threaded));
        EXPECT_EQ(values(serial), values(other));
    }
}

TYPED_TEST(UT_SparseMatrixRowSlotsT_, AddRowsToDiagonalsAndCellMatrix)
{
    using M = TypeParam;
    using T = typename M::value_type;
    // Row 0 is the only row listed. Its off-diagonal entry (column 2, -1) is added to the diagonal
    // of row 2, so 3 becomes 2. Its own diagonal stays 4, and row 1, which row 0 does not refer
    // to, keeps its 7.
    M m = build<M>({{{0, 4.0}, {2, -1.0}}, {{1, 7.0}}, {{2, 3.0}}}, 2);
    m.addRowsToDiagonals(rowList({0}));
    const M expected = build<M>({{{0, 4.0}, {2, -1.0}}, {{1, 7.0}}, {{2, 2.0}}}, 2);
    EXPECT_EQ(values(m.getValues()), values(expected.getValues()));
    // Row 0 listed twice adds its (column 1: 2) twice onto row 1's diagonal... which row 1
    // lacks, so nothing; row 1 adds its (column 0: 5) onto row 0's diagonal.
    M n = build<M>({{{0, 1.0}, {1, 2.0}}, {{0, 5.0}}}, 2);
    n.addRowsToDiagonals(rowList({0, 0, 1}));
    EXPECT_EQ(n.getValues()[n.index(1, 0)], T(5));
    EXPECT_EQ(n.getValues()[n.index(0, 0)], T(6)); // row 1's value 5 onto row 0's diagonal
    // The same matrix with row 0 listed alone: the 2 in column 1 has no diagonal to go to. No slot
    // is created for it, and the 5 in row 1's only used slot, which belongs to column 0, must not
    // receive it.
    M none = build<M>({{{0, 1.0}, {1, 2.0}}, {{0, 5.0}}}, 2);
    none.addRowsToDiagonals(rowList({0}));
    EXPECT_EQ(none.getValues()[none.index(1, 0)], T(5)); // row 1 has no column-1 slot

    UT_SparseMatrixT<T, false> cells(3, 3);
    // This cell shares its position with one that m will append. Both must be found afterwards as
    // (2, 2, 2) and (2, 2, 9), because appending does not merge cells.
    cells.appendCell(2, 2, 9);
    m.appendToCellMatrix(cells);
    // The bound of 6 equals 3 rows times 2 slots, although only four slots are occupied. The empty
    // ones must not turn into cells, which the exact list below confirms.
    EXPECT_GE(cells.getCapacity(), 6);
    // The cells already there stay; the cell matrix files the appended ones in order.
    std::vector<sparse::Cell> got = sparse::cellsOf(cells);
    // Sorting makes the comparison independent of the order in which the cells are stored.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<sparse::Cell>{{0, 0, 4}, {0, 2, -1}, {1, 1, 7}, {2, 2, 2}, {2, 2, 9}}));
}

TYPED_TEST(UT_SparseMatrixRowSlotsT_, ProductsAgreeWithReferenceAndRowCompressed)
{
    using M = TypeParam;
    using T = typename M::value_type;
    using CSR = UT_SparseMatrixCSRT<T>;
    // 1025 rows just exceed one 1024-row block of the dot product, and 5000 and 5001 lie on both
    // sides of the step from the caller to the job runner. The sizes 1 and 37 stay inside a single
    // block, while 40000 gives the threads many blocks to share.
    for (int64_t n : {1, 37, 1025, 5000, 5001, 40000})
    {
        SCOPED_TRACE(n);
        std::vector<Row> rows = randomRows(n, 5, unsigned(n) + 3);
        for (Row& row : rows) // ascending columns, one entry per column, as the CSR keeps them
        {
            // Pairs sort by column and then by value, so unique() keeps the smallest value of a
            // repeated column: (3, 1) and (3, -1) leave (3, -1). It finds neighbours only, so it
            // depends on the sort before it.
            std::sort(row.begin(), row.end());
            row.erase(std::unique(row.begin(), row.end(), [](auto& a, auto& b) { return a.first == b.first; }),
                      row.end());
        }
        const M a = build<M>(rows, 5);
        const Transposed<M> other = build<Transposed<M>>(rows, 5);
        std::vector<csr::Entry> entries;
        for (size_t r = 0; r < rows.size(); ++r)
            for (const auto& [c, v] : rows[r])
                entries.emplace_back(int64_t(r), c, v);
        const CSR c = csr::build<CSR>(n, n, entries);

        const UT_VectorT<T> x = randomVector<T>(n, 5);
        const std::vector<T> want = reference(rows, x);
        UT_VectorT<T> viaCsr = zeros<T>(n - 1);
        c.multiplyVector(x, viaCsr);
        // For double the tolerance is 0. That works because the matrix holds eighths and the
        // vector sixteenths, so the sums do not round and the order of the additions in the
        // row-compressed product cannot show.
        for (int64_t r = 0; r < n; ++r)
            ASSERT_NEAR(double(viaCsr(r)), double(want[size_t(r)]), (std::is_same_v<T, float> ? 1e-5 : 0)) << r;

        for (int threads : {1, 2, 16})
        {
            SCOPED_TRACE(threads);
            support::WorkerThreads workers(threads);
            UT_VectorT<T> y = zeros<T>(n - 1);
            UT_VectorT<T> y2 = zeros<T>(n - 1);
            UT_VectorT<T> yo = zeros<T>(n - 1);
            y.copyValues(x); // stale values everywhere must be overwritten
            a.multiplyVector(x, y);
            other.multiplyVector(x, yo);
            EXPECT_EQ(values(y), want);
            EXPECT_EQ(values(yo), want);
            // The limits go past the end, to the end, to the middle, into the second block, to
            // zero and below zero. They restrict the dot product alone: the product vector must be
            // complete for all of them, which is why y2 is refilled with stale values and compared
            // in full each time.
            for (int64_t limit : {n + 5, n, n / 2, int64_t(1500), int64_t(0), int64_t(-3)})
            {
                // Starting from -1 proves that a result of 0, as for the limits 0 and -3, was
                // really written.
                double dot = -1;
                y2.copyValues(x);
                a.multVecAndDot(x, y2, &dot, limit);
                EXPECT_EQ(values(y2), want);
                EXPECT_EQ(dot, blockDot(x, want, limit)) << "limit " << limit;
            }
            // Without a limit argument the dot product takes in all n rows.
            double full = -1;
            a.multVecAndDot(x, y2, &full);
            EXPECT_EQ(full, blockDot(x, want, n));
        }
    }
}

TYPED_TEST(UT_SparseMatrixRowSlotsT_, EmptyMatricesAndSlotsAfterAGap)
{
    using M = TypeParam;
    using T = typename M::value_type;
    UT_VectorT<T> x = zeros<T>(2);
    UT_VectorT<T> y = zeros<T>(2);
    x(0) = 1, x(1) = 2, x(2) = 3;
    y(0) = 7;
    double dot = -1;
    // A matrix without rows has nothing to write into y, so the 7 has to stay, but the dot product
    // is still set, to 0. The limit of 5 lies beyond the zero rows and must not lead to any being
    // read.
    M none;
    none.multVecAndDot(x, y, &dot, 5);
    none.multiplyVector(x, y);
    EXPECT_EQ(dot, 0.0);
    EXPECT_EQ(y(0), T(7));

    // Rows without slots differ from no rows: each of the three results is an empty sum, so the
    // stale 7 in y(0) is replaced by 0.
    M noSlots(3, 0);
    noSlots.multVecAndDot(x, y, &dot);
    EXPECT_EQ(values(y), std::vector<T>(3, T(0)));
    EXPECT_EQ(dot, 0.0);

    // Row 0: slot 0 empty, slot 1 holds (column 2, 1). Slot-major products still count it;
    // row-major ones and the sort stop at the empty slot.
    M gap(3, 2);
    // The column and value arrays are written directly, because appending from slot 0 would not
    // leave a hole in front of the entry. The slot-major result is then 1 * x(2) = 3.
    gap.getColumns()[gap.index(0, 1)] = 2;
    gap.getValues()[gap.index(0, 1)] = 1;
    gap.multiplyVector(x, y);
    EXPECT_EQ(y(0), M::theSlotMajor ? T(3) : T(0));
    gap.sortRows();
    EXPECT_EQ(gap.getColumns()[gap.index(0, 1)], 2);
}

TYPED_TEST(UT_SparseMatrixRowSlotsT_, SortRows)
{
    using M = TypeParam;
    const double nan = std::nan("");
    // Row 0 has column 3 four times and NaN in two places. Ordered by column and then by value it
    // must read (0, 2), (1, NaN), (3, -1), (3, 0.5), (3, 1), (3, NaN). The other rows cover a
    // single entry, no entry and a partly filled row.
    M m = build<M>({{{3, 1.0}, {0, 2.0}, {3, -1.0}, {1, nan}, {3, nan}, {3, 0.5}},
                    {{4, 1.0}},
                    {},
                    {{2, 1.0}, {1, 1.0}}},
                   6);
    // A slot after the end of row 3 (past its first empty slot) stays as it is.
    m.getColumns()[m.index(3, 3)] = 0;
    m.getValues()[m.index(3, 3)] = 42;
    m.sortRows();
    // Reads a row through index(), so the expectations below can be written in slot order for
    // either layout.
    auto row = [&](int64_t r, int32_t count)
    {
        Row out;
        for (int32_t s = 0; s < count; ++s)
            out.emplace_back(int64_t(m.getColumns()[m.index(typename M::index_type(r), s)]),
                             double(m.getValues()[m.index(typename M::index_type(r), s)]));
        return out;
    };
    const Row r0 = row(0, 6);
    ASSERT_EQ(r0.size(), 6u);
    EXPECT_EQ(r0[0], (std::pair<int64_t, double>{0, 2.0}));
    EXPECT_EQ(r0[1].first, 1);
    // A pair holding NaN equals nothing, so the column and the value of such a slot are checked
    // apart.
    EXPECT_TRUE(std::isnan(r0[1].second));
    EXPECT_EQ(r0[2], (std::pair<int64_t, double>{3, -1.0}));
    EXPECT_EQ(r0[3], (std::pair<int64_t, double>{3, 0.5}));
    EXPECT_EQ(r0[4], (std::pair<int64_t, double>{3, 1.0}));
    EXPECT_EQ(r0[5].first, 3);
    EXPECT_TRUE(std::isnan(r0[5].second)); // NaN after the numbers of its column
    EXPECT_EQ(row(1, 1), (Row{{4, 1.0}}));
    EXPECT_EQ(row(2, 1), (Row{{-1, 0.0}}));
    // Only the two entries before the first empty slot are sorted. The empty slot and the 42
    // behind it keep their places, even though column 0 would sort to the front.
    EXPECT_EQ(row(3, 4), (Row{{1, 1.0}, {2, 1.0}, {-1, 0.0}, {0, 42.0}}));

    // 5001 rows: the same result on the job runner as in one job, every row ascending.
    const std::vector<Row> rows = randomRows(5001, 6, 9);
    M serial = build<M>(rows, 6), threaded = build<M>(rows, 6);
    serial.sortRowsSerial();
    {
        support::WorkerThreads workers(16);
        threaded.sortRows();
    }
    EXPECT_EQ(values(serial.getValues()), values(threaded.getValues()));
    EXPECT_EQ(values(serial.getColumns()), values(threaded.getColumns()));
    for (int64_t r = 0; r < 5001; ++r)
    {
        // The sort of standard pairs, by column and then by value, is the same order the matrix
        // uses when no NaN is present, so rows with repeated columns can also be compared slot by
        // slot.
        Row want = rows[size_t(r)];
        std::sort(want.begin(), want.end());
        Row got;
        for (size_t s = 0; s < want.size(); ++s)
            got.emplace_back(int64_t(serial.getColumns()[serial.index(typename M::index_type(r), int32_t(s))]),
                             double(serial.getValues()[serial.index(typename M::index_type(r), int32_t(s))]));
        ASSERT_EQ(got, want) << "row " << r;
    }
}

// ---------------------------------------------------------------------------------------------
// Conjugate gradient
// ---------------------------------------------------------------------------------------------

TYPED_TEST(UT_SparseMatrixRowSlotsT_, ConjugateGradientEdgeCases)
{
    using M = TypeParam;
    using T = typename M::value_type;
    // Starting from -1 makes a reported count of 0 distinguishable from a count that was not
    // written.
    int32_t iterations = -1;

    // b = 0: x cleared over its whole range.
    const M diag = build<M>({{{0, 2.0}}, {{1, 4.0}}, {{2, 8.0}}}, 1);
    UT_VectorT<T> x = zeros<T>(2);
    UT_VectorT<T> b = zeros<T>(2);
    x(0) = 5, x(1) = 6, x(2) = 7;
    EXPECT_EQ(diag.solveConjugateGradient(x, b, nullptr, T(1e-6), -1, &iterations), 0.0f);
    EXPECT_EQ(iterations, 0);
    EXPECT_EQ(values(x), std::vector<T>(3, T(0)));

    // A diagonal system converges in one iteration from 0 with the Jacobi preconditioner.
    b(0) = 2, b(1) = 8, b(2) = 4;
    // From x = 0 the residual is b = (2, 8, 4), and dividing by the diagonal (2, 4, 8) gives the
    // direction (1, 2, 0.5). Both r . z and p . A p are then 2 + 16 + 2 = 20, so the step length
    // is 1 and the first step lands exactly on the solution.
    const float res = diag.solveConjugateGradient(x, b, nullptr, T(1e-6), -1, &iterations);
    EXPECT_EQ(iterations, 1);
    EXPECT_LE(res, 1e-6f);
    EXPECT_EQ(values(x), (std::vector<T>{1, 2, 0.5}));

    // No iteration: maxIterations 0, or 1 x 1 with a negative limit (3 * 0); the result is the
    // starting x's residual.
    x(0) = 0, x(1) = 0, x(2) = 0;
    // The return value is the residual relative to the size of b. With x = 0 the residual is b
    // itself, which makes it 1.
    EXPECT_FLOAT_EQ(diag.solveConjugateGradient(x, b, nullptr, T(1e-6), 0, &iterations), 1.0f);
    EXPECT_EQ(iterations, 0);
    const M one = build<M>({{{0, 3.0}}}, 1);
    UT_VectorT<T> x1 = zeros<T>(0);
    UT_VectorT<T> b1 = zeros<T>(0);
    b1(0) = 3;
    EXPECT_FLOAT_EQ(one.solveConjugateGradient(x1, b1, nullptr, T(0), -1, &iterations), 1.0f);
    EXPECT_EQ(iterations, 0);

    // Breakdown: the rows that carry the residual have no diagonal, so z = 0, p = 0 and
    // p . A p = 0. The iterations stop with x as it was, and the residual is reported.
    const M noDiag = build<M>({{{1, 1.0}}, {{0, 1.0}}, {{2, 1.0}}}, 1);
    UT_VectorT<T> xb = zeros<T>(2);
    UT_VectorT<T> bb = zeros<T>(2);
    xb(2) = 1;
    bb(0) = 3, bb(1) = 4, bb(2) = 1;
    const float broken = noDiag.solveConjugateGradient(xb, bb, nullptr, T(1e-6), 50, &iterations);
    EXPECT_EQ(iterations, 0);
    // With both r . z and p . A p equal to 0, a step taken regardless would divide 0 by 0 and
    // carry NaN into x and the result.
    EXPECT_FALSE(std::isnan(broken));
    EXPECT_NEAR(broken, 5.0 / std::sqrt(26.0), 1e-6);
    EXPECT_EQ(values(xb), (std::vector<T>{0, 0, 1}));
}

TYPED_TEST(UT_SparseMatrixRowSlotsT_, ConjugateGradientSolvesPoisson)
{
    using M = TypeParam;
    using T = typename M::value_type;
    const bool isFloat = std::is_same_v<T, float>;
    const int64_t k = 72, n = k * k; // 5184 rows: the products run on the job runner
    const std::vector<Row> rows = poissonRows(k);
    const M a = build<M>(rows, 5);
    UT_VectorT<T> b = zeros<T>(n - 1);
    // The right-hand side cycles through 1 to 7. The Python script below builds the same vector
    // from the same formula, so the two must be changed together.
    for (int64_t i = 0; i < n; ++i)
        b(i) = T(1 + (i % 7));

    // The incomplete Cholesky factor as a diagonal-split preconditioner.
    UT_SparseMatrixT<T, false> cells(static_cast<int32_t>(n), static_cast<int32_t>(n));
    // The factorization works in place on a cell matrix, so the row-slot matrix is copied into one
    // first. A return value of 0 is the success that the factor below depends on.
    a.appendToCellMatrix(cells);
    ASSERT_EQ(cells.incompleteCholesky(T(1e-10)), 0);
    UT_SparseMatrixDiagCSRT<T> factor;
    factor.setFromCellMatrix(cells, true, T(1e-10));

    const T tolerance = T(isFloat ? 1e-5 : 1e-10);
    std::vector<std::vector<T>> solutions;
    // A null pointer selects the solver's own Jacobi preconditioner. Both entries solve the same
    // system, so both solutions can later be held against one reference.
    const UT_SparseMatrixDiagCSRT<T>* preconditioners[] = {nullptr, &factor};
    for (const UT_SparseMatrixDiagCSRT<T>* pre : preconditioners)
    {
        std::vector<T> first;
        int32_t firstIterations = 0;
        for (int threads : {1, 2, 16})
        {
            support::WorkerThreads workers(threads);
            UT_VectorT<T> x = zeros<T>(n - 1);
            int32_t iterations = 0;
            const float res = a.solveConjugateGradient(x, b, pre, tolerance, -1, &iterations);
            EXPECT_LE(res, isFloat ? 1e-3f : 1e-9f); // float: the true residual lags the updated one
            EXPECT_GT(iterations, 10);
            // The single-thread run comes first and sets the reference. The runs with 2 and 16
            // threads must repeat its solution bit for bit and its iteration count, which holds
            // only if the sums inside the solver do not depend on how the rows are shared out.
            if (first.empty())
                first = values(x), firstIterations = iterations;
            EXPECT_EQ(values(x), first) << threads << " threads";
            EXPECT_EQ(iterations, firstIterations);
        }
        solutions.push_back(first);
    }

    // The skip leaves the test body here, after the thread comparisons, so those are still checked
    // on a machine without Python.
    if (!oracle::pythonHas({"numpy", "scipy"}))
        GTEST_SKIP() << "python3 with numpy and scipy is not installed";
    // A direct solve gives a reference free of any iteration tolerance. The first Kronecker
    // product puts the diagonal 4 and the left and right neighbours within a grid row, the second
    // the neighbours one grid row away, which matches the numbering of poissonRows.
    const oracle::Result r = oracle::runPython(R"(
import numpy as np, scipy.sparse as sp, scipy.sparse.linalg as la
k = 72
t = sp.diags([-1, 4, -1], [-1, 0, 1], shape=(k, k))
a = sp.kron(sp.eye(k), t) + sp.kron(sp.diags([-1, -1], [-1, 1], shape=(k, k)), sp.eye(k))
b = 1.0 + (np.arange(k * k) % 7)
print(' '.join(repr(float(v)) for v in la.spsolve(a.tocsc(), b)))
)");
    ASSERT_TRUE(r.exited(0));
    std::istringstream in(r.output);
    std::vector<double> want;
    // Reading stops at the first text that is not a number, so the size check after the loop is
    // what catches short or garbled output.
    for (double v; in >> v;)
        want.push_back(v);
    ASSERT_EQ(int64_t(want.size()), n);
    for (const std::vector<T>& x : solutions)
        for (int64_t i = 0; i < n; ++i)
            ASSERT_NEAR(double(x[size_t(i)]), want[size_t(i)], isFloat ? 2e-2 : 1e-6) << i;
}

TEST(UT_SparseMatrixRowSlotsTInterrupt, AnInterruptedSolveStopsAtItsFirstPoll)
{
    using M = UT_SparseMatrixRowSlotsT<double, int32_t, true>;
    const M a = build<M>(poissonRows(20), 5);
    UT_VectorT<double> x = zeros<double>(399);
    UT_VectorT<double> b = zeros<double>(399);
    for (int64_t i = 0; i < 400; ++i)
        b(i) = 1;
    UT_Interrupt* boss = UTinterruptSingleton();
    // The interrupt object is one shared instance for the process. The steps after the solve end
    // the operation, clear the flag and switch it off again, so that neither the second solve nor
    // later tests see a pending interrupt.
    boss->setEnabled(1, false);
    ASSERT_TRUE(boss->beginOperation("solving", false, nullptr));
    // Raised before the solve starts, so the first poll already finds it. No step is taken, x
    // stays 0, and the relative residual reported is 1.
    boss->interrupt();
    int32_t iterations = -1;
    EXPECT_FLOAT_EQ(a.solveConjugateGradient(x, b, nullptr, 1e-12, -1, &iterations), 1.0f);
    EXPECT_EQ(iterations, 0);
    boss->endOperation();
    boss->clearInterrupt();
    boss->setEnabled(0, false);

    // The same system now solves, which shows that the earlier stop came from the interrupt and
    // that no trace of it is left.
    EXPECT_LT(a.solveConjugateGradient(x, b, nullptr, 1e-12, -1, &iterations), 1e-10f);
    EXPECT_GT(iterations, 0);
}

// ---------------------------------------------------------------------------------------------
// The diagonal-split matrix's products and conjugate gradient
// ---------------------------------------------------------------------------------------------

template <typename T> class UT_SparseMatrixDiagCSRTProducts : public ::testing::Test
{
};
using ValueTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_SparseMatrixDiagCSRTProducts, ValueTypes);

TYPED_TEST(UT_SparseMatrixDiagCSRTProducts, ProductsAndSolve)
{
    using T = TypeParam;
    {
        // The matrix is (2 1; 0 3). With x = (1, 1) both rows give 3, and the dot product is 3 + 3
        // = 6.
        UT_SparseMatrixT<T, false> cells(2, 2);
        cells.appendCell(0, 0, 2);
        cells.appendCell(1, 1, 3);
        cells.appendCell(0, 1, 1);
        UT_SparseMatrixDiagCSRT<T> d;
        d.setFromCellMatrix(cells, false, 0);
        UT_VectorT<T> x = zeros<T>(1);
        UT_VectorT<T> y = zeros<T>(1);
        x(0) = 1, x(1) = 1;
        double dot = 0;
        d.multVecAndDot(x, y, &dot);
        EXPECT_EQ(values(y), (std::vector<T>{3, 3}));
        EXPECT_EQ(dot, 6.0);
        // Cleared so that the second product cannot pass on the values left by the first.
        y(0) = y(1) = 0;
        d.multiplyVector(x, y);
        EXPECT_EQ(values(y), (std::vector<T>{3, 3}));
    }

    // Poisson on 72 x 72 through the job runner: the products against the row-slot matrix
    // (diagonal first in multiplyVector, last in multVecAndDot), and the same solves.
    const int64_t k = 72, n = k * k;
    const std::vector<Row> rows = poissonRows(k);
    using RS = UT_SparseMatrixRowSlotsT<T, int32_t, false>;
    const RS rs = build<RS>(rows, 5);
    UT_SparseMatrixT<T, false> cells(static_cast<int32_t>(n), static_cast<int32_t>(n));
    rs.appendToCellMatrix(cells);
    UT_SparseMatrixDiagCSRT<T> d;
    d.setFromCellMatrix(cells, false, 0);
    const UT_VectorT<T> x = randomVector<T>(n, 77);
    // The two products add the diagonal term at different ends, and reference() sums in the order
    // of the row. For k = 72, row 73 holds columns 1, 72, 73, 74, 145; diagFirst lists it as 73,
    // 1, 72, 74, 145 and diagLast as 1, 72, 74, 145, 73.
    std::vector<Row> diagFirst = rows, diagLast = rows;
    for (int64_t r = 0; r < n; ++r)
    {
        Row& f = diagFirst[size_t(r)];
        auto it = std::find_if(f.begin(), f.end(), [r](auto& e) { return e.first == r; });
        // The entry is copied before the erase, which invalidates the iterator. The search cannot
        // fail, because poissonRows gives each row its diagonal.
        const auto diag = *it;
        f.erase(it);
        diagLast[size_t(r)] = f;
        diagLast[size_t(r)].push_back(diag);
        f.insert(f.begin(), diag);
    }
    const std::vector<T> wantFirst = reference(diagFirst, x), wantLast = reference(diagLast, x);
    for (int threads : {1, 2, 16})
    {
        support::WorkerThreads workers(threads);
        UT_VectorT<T> y = zeros<T>(n - 1);
        d.multiplyVector(x, y);
        EXPECT_EQ(values(y), wantFirst);
        double dot = 0;
        d.multVecAndDot(x, y, &dot);
        EXPECT_EQ(values(y), wantLast);
        EXPECT_EQ(dot, blockDot(x, wantLast, n));
    }

    UT_VectorT<T> b = zeros<T>(n - 1);
    UT_VectorT<T> x1 = zeros<T>(n - 1);
    UT_VectorT<T> x2 = zeros<T>(n - 1);
    for (int64_t i = 0; i < n; ++i)
        b(i) = T(1 + (i % 7));
    const T tolerance = T(std::is_same_v<T, float> ? 1e-5 : 1e-10);
    int32_t i1 = 0, i2 = 0;
    const float r1 = d.solveConjugateGradient(x1, b, nullptr, tolerance, -1, &i1);
    const float r2 = rs.solveConjugateGradient(x2, b, nullptr, tolerance, -1, &i2);
    EXPECT_LE(r1, (std::is_same_v<T, float> ? 1e-3f : 1e-9f));
    // The two matrices add the terms of a row in different orders, so rounding can make the solves
    // drift apart slightly. Residuals, iteration counts and solutions are therefore compared
    // within bounds and not for equality.
    EXPECT_NEAR(r1, r2, 1e-5);
    EXPECT_NEAR(i1, i2, 2);
    // Every 97th unknown is compared; the stride is no divisor of the grid width 72, so the
    // samples spread over different grid columns.
    for (int64_t i = 0; i < n; i += 97)
        EXPECT_NEAR(double(x1(i)), double(x2(i)), (std::is_same_v<T, float> ? 1e-2 : 1e-7));
}
