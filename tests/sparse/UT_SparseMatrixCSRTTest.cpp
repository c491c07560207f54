// The row-compressed matrix: sizing, copies, the row writer, and the four fill operations
// (triplets, merged triplets, row lists, the matrix product) on a table of inputs and against
// scipy on random matrices.
#include "SparseMatrixCSRSupport.h"

#include <tests/support/Oracle.h>
#include <tests/support/WorkerThreads.h>

#include <cmath>
#include <limits>
#include <sstream>

using csr::Entry;

template <typename M> class UT_SparseMatrixCSRTFill : public ::testing::Test
{
};
TYPED_TEST_SUITE(UT_SparseMatrixCSRTFill, csr::Instances, csr::InstanceNames);

TYPED_TEST(UT_SparseMatrixCSRTFill, SizingAndCopies)
{
    using M = TypeParam;
    const M unsized;
    EXPECT_EQ(unsized.getNumRows(), 0);
    EXPECT_EQ(unsized.getRowOffsets().size(), 0); // no offset at all, not a single 0

    const M empty(0, 0);
    ASSERT_EQ(empty.getRowOffsets().size(), 1);
    EXPECT_EQ(empty.getRowOffsets()[0], 0);
    EXPECT_EQ(empty.getNumCells(), 0);

    M a = csr::build<M>(3, 4, {{0, 1, 2.0}, {2, 0, 1.0}, {2, 3, 5.0}});
    EXPECT_EQ(a.rowSize(0), 1);
    EXPECT_EQ(a.rowSize(1), 0);
    EXPECT_EQ(a.rowSize(2), 2);
    EXPECT_EQ(*a.rowBegin(2), 1);
    EXPECT_EQ(*a.rowEnd(2), 3);

    // Spare capacity is not copied; assignment keeps a larger capacity.
    M spare(3, 4);
    typename M::RowWriter writer(spare);
    writer.reserve(40);
    writer.advanceTo(1);
    writer.addToRow(2, 1);
    writer.advanceTo(2);
    writer.addToRow(0, 3);
    const M copy(spare);
    EXPECT_EQ(copy.getCellCapacity(), 2);
    EXPECT_EQ(copy.getRowOffsets().size(), 4);

    M target = csr::build<M>(5, 5, csr::randomEntries(5, 5, 4, 1));
    const int64_t capacity = target.getCellCapacity();
    target = csr::build<M>(2, 2, {{1, 1, 1.0}});
    EXPECT_EQ(target.getCellCapacity(), capacity);
    EXPECT_EQ(target.getNumRows(), 2);
    EXPECT_EQ(csr::cellsOf(target), (std::vector<Entry>{{1, 1, 1.0}}));

    M self = csr::build<M>(2, 2, {{0, 1, 4.0}});
    const M& alias = self;
    self = alias;
    EXPECT_EQ(csr::cellsOf(self), (std::vector<Entry>{{0, 1, 4.0}}));

    // init keeps the cell capacity; clear keeps the dimensions.
    target.init(7, 3);
    EXPECT_EQ(target.getRowOffsets().size(), 8);
    EXPECT_EQ(target.getNumCells(), 0);
    EXPECT_EQ(target.getCellCapacity(), capacity);
}

TYPED_TEST(UT_SparseMatrixCSRTFill, HasNaN)
{
    using M = TypeParam;
    using T = typename M::value_type;
    EXPECT_FALSE(M(3, 3).hasNaN());
    std::vector<Entry> entries = csr::randomEntries(20, 20, 3, 2);
    M finite = csr::build<M>(20, 20, entries);
    EXPECT_FALSE(finite.hasNaN());
    entries.emplace_back(7, 3, std::numeric_limits<double>::infinity());
    EXPECT_FALSE(csr::build<M>(20, 20, entries).hasNaN());
    *finite.cellValue(finite.getNumCells() / 2) = std::numeric_limits<T>::quiet_NaN();
    EXPECT_TRUE(finite.hasNaN());
}

TYPED_TEST(UT_SparseMatrixCSRTFill, RowWriter)
{
    using M = TypeParam;
    M m = csr::build<M>(4, 6, csr::randomEntries(4, 6, 3, 3));
    const int64_t capacity = m.getCellCapacity();
    ASSERT_GT(m.getNumCells(), 0);

    typename M::RowWriter writer(m);
    EXPECT_EQ(m.getNumCells(), 0);
    EXPECT_EQ(m.getNumRows(), 4);
    EXPECT_EQ(m.getNumCols(), 6);
    EXPECT_EQ(m.getRowOffsets().size(), 5);
    EXPECT_EQ(m.getCellCapacity(), capacity);
    for (int64_t i = 0; i <= 4; ++i)
        EXPECT_EQ(m.getRowOffsets()[i], 0);

    writer.advanceTo(4);
    EXPECT_EQ(m.getRowOffsets()[4], 0);

    // Sorted insertion with duplicates summed: after the last, between, before the first,
    // and a zero stored like any value.
    writer.bind(m);
    writer.reserve(32);
    writer.advanceTo(0);
    writer.addToRow(2, 5);
    writer.addToRow(0, 1);
    writer.addToRow(2, -5);
    writer.advanceTo(2);
    writer.addToRow(4, 1);
    writer.addToRow(1, 2);
    writer.addToRow(3, 3);
    writer.addToRow(0, 4);
    writer.addToRow(5, 0);
    writer.addToRow(1, 0.5);
    writer.finish();
    EXPECT_EQ(csr::cellsOf(m), (std::vector<Entry>{{0, 0, 1.0}, {0, 2, 0.0}, {2, 0, 4.0}, {2, 1, 2.5},
                                                    {2, 3, 3.0}, {2, 4, 1.0}, {2, 5, 0.0}}));
    EXPECT_EQ(m.getCellCapacity(), m.getNumCells());
    EXPECT_EQ(m.rowSize(1), 0);
    EXPECT_EQ(m.rowSize(3), 0);
}

namespace
{
/// One fill case: the entries (as triplets or as row lists), the tolerance and what each fill
/// must leave.
struct FillCase
{
    const char* name;
    double tolerance;
    std::vector<Entry> entries;
    std::vector<Entry> fromTriplets;
    std::vector<Entry> fromRows;
    /// addTriplets into an empty matrix: lone triplets are stored untested.
    std::vector<Entry> fromMerge;
};

const double theNaN = std::numeric_limits<double>::quiet_NaN();

const FillCase theFillCases[] = {
    {"cancelling pair, tolerance 0", 0, {{1, 2, 1.0}, {0, 0, 3.0}, {1, 2, -1.0}}, {{0, 0, 3.0}}, {{0, 0, 3.0}},
     {{0, 0, 3.0}}},
    {"cancelling pair, tolerance -1", -1, {{1, 2, 1.0}, {0, 0, 3.0}, {1, 2, -1.0}}, {{0, 0, 3.0}},
     {{0, 0, 3.0}, {1, 2, 0.0}}, {{0, 0, 3.0}, {1, 2, 0.0}}},
    {"exact zero entry, tolerance -1", -1, {{2, 1, 0.0}, {2, 0, 2.0}}, {{2, 0, 2.0}}, {{2, 0, 2.0}, {2, 1, 0.0}},
     {{2, 0, 2.0}, {2, 1, 0.0}}},
    {"positive tolerance drops small sums only", 0.5,
     {{0, 3, 0.25}, {0, 1, 0.5}, {0, 2, 0.75}, {0, 3, 0.5}, {2, 2, -0.5}, {2, 0, 0.25}, {2, 0, 0.25}},
     {{0, 2, 0.75}, {0, 3, 0.75}}, {{0, 2, 0.75}, {0, 3, 0.75}},
     {{0, 1, 0.5}, {0, 2, 0.75}, {0, 3, 0.75}, {2, 2, -0.5}}},
    {"duplicates in any order", 0, {{1, 3, 1.0}, {1, 0, 2.0}, {1, 3, 2.0}, {1, 0, 0.5}, {1, 1, 1.0}},
     {{1, 0, 2.5}, {1, 1, 1.0}, {1, 3, 3.0}}, {{1, 0, 2.5}, {1, 1, 1.0}, {1, 3, 3.0}},
     {{1, 0, 2.5}, {1, 1, 1.0}, {1, 3, 3.0}}},
    {"every cell of a row dropped", 1, {{0, 0, 0.5}, {0, 1, -1.0}, {1, 1, 2.0}}, {{1, 1, 2.0}}, {{1, 1, 2.0}},
     {{0, 0, 0.5}, {0, 1, -1.0}, {1, 1, 2.0}}},
    {"no entries", 0, {}, {}, {}, {}},
};
} // namespace

TYPED_TEST(UT_SparseMatrixCSRTFill, FillTable)
{
    using M = TypeParam;
    using T = typename M::value_type;
    for (const FillCase& c : theFillCases)
    {
        SCOPED_TRACE(c.name);
        M fromTriplets(3, 4);
        fromTriplets.setValuesFromTriplets(csr::triplets<M>(c.entries), T(c.tolerance));
        EXPECT_EQ(csr::cellsOf(fromTriplets), c.fromTriplets);
        EXPECT_EQ(fromTriplets.getNumRows(), 3);

        typename M::RowLists lists(3, 3);
        for (const auto& [r, col, v] : c.entries)
            lists[r].append(typename M::ColumnValue(col, T(v)));
        M fromRows(3, 4);
        fromRows.setValuesFromRows(lists, T(c.tolerance));
        EXPECT_EQ(csr::cellsOf(fromRows), c.fromRows);
        for (int64_t i = 0; i < 3; ++i)
            EXPECT_EQ(lists[i].size(), fromRows.rowSize(i)); // the lists are shortened in place

        // Merged into an empty matrix the triplets meet no present cell: a cancelling pair
        // still goes, since the second triplet meets the first in the new matrix.
        M merged(3, 4);
        UT_Array<typename M::Triplet> t = csr::triplets<M>(c.entries);
        merged.addTriplets(t, false, T(c.tolerance));
        EXPECT_EQ(csr::cellsOf(merged), c.fromMerge);
    }

    // A NaN entry survives the triplet fill; a full matrix refilled from no triplets is empty.
    M m(2, 2);
    m.setValuesFromTriplets(csr::triplets<M>({{0, 1, theNaN}, {1, 0, 1.0}}), 0);
    ASSERT_EQ(m.getNumCells(), 2);
    EXPECT_TRUE(std::isnan(m.cell(0)->value));
    m.setValuesFromTriplets(UT_Array<typename M::Triplet>(), 0);
    EXPECT_EQ(m.getNumCells(), 0);
    EXPECT_EQ(m.getNumRows(), 2);
    EXPECT_EQ(m.getRowOffsets()[2], 0);
}

TYPED_TEST(UT_SparseMatrixCSRTFill, AddTriplets)
{
    using M = TypeParam;
    using T = typename M::value_type;
    // Present cells are never tested or merged; a triplet meeting one is, a lone triplet is not.
    M m = csr::build<M>(5, 5, {{0, 0, 1.0}, {0, 3, 2.0}, {1, 2, 0.125}, {2, 1, 0.25}, {4, 4, 3.0}});
    UT_Array<typename M::Triplet> t = csr::triplets<M>({{4, 4, 1.0}, {0, 3, -1.75}, {3, 0, 0.125},
                                                         {0, 1, 0.0}, {2, 1, 0.0}, {0, 0, -1.0}});
    m.addTriplets(t, false, T(0.5));
    EXPECT_EQ(csr::cellsOf(m), (std::vector<Entry>{{0, 1, 0.0}, {1, 2, 0.125}, {3, 0, 0.125}, {4, 4, 4.0}}));
    // The caller's array is sorted in place.
    for (int64_t k = 1; k < t.size(); ++k)
        EXPECT_FALSE(t[k] < t[k - 1]);

    // Sorted triplets that never repeat a position on a fresh matrix: all stored, small ones too.
    M fresh(3, 3);
    UT_Array<typename M::Triplet> sorted = csr::triplets<M>({{0, 2, 1e-9}, {1, 0, 2.0}, {2, 1, 0.0}, {2, 2, 1.0}});
    fresh.addTriplets(sorted, true, T(0.5));
    EXPECT_EQ(csr::cellsOf(fresh), (std::vector<Entry>{{0, 2, double(T(1e-9))}, {1, 0, 2.0}, {2, 1, 0.0}, {2, 2, 1.0}}));

    // A triplet that brings an old cell to the tolerance removes it; a second triplet at the
    // same position is then appended as it is; a NaN sum is not stored.
    M old = csr::build<M>(2, 3, {{0, 1, 1.0}, {1, 2, 1.0}});
    UT_Array<typename M::Triplet> again = csr::triplets<M>({{0, 1, -0.75}, {0, 1, 0.0625}, {1, 2, theNaN}});
    old.addTriplets(again, true, T(0.25));
    EXPECT_EQ(csr::cellsOf(old), (std::vector<Entry>{{0, 1, 0.0625}}));

    // Triplets past the last present row close the rows in between.
    M tail = csr::build<M>(6, 2, {{0, 0, 1.0}});
    UT_Array<typename M::Triplet> late = csr::triplets<M>({{4, 1, 2.0}});
    tail.addTriplets(late, true, 0);
    EXPECT_EQ(csr::cellsOf(tail), (std::vector<Entry>{{0, 0, 1.0}, {4, 1, 2.0}}));
}

TYPED_TEST(UT_SparseMatrixCSRTFill, MultiplyMatrix)
{
    using M = TypeParam;
    // Row 1 of a is empty; row 0's product sums to 0 at column 1 and is dropped.
    const M a = csr::build<M>(3, 3, {{0, 0, 1.0}, {0, 2, 1.0}, {2, 1, 2.0}});
    const M b = csr::build<M>(3, 2, {{0, 0, 3.0}, {0, 1, 1.0}, {1, 0, 0.5}, {2, 1, -1.0}});
    M c(3, 2);
    a.multiplyMatrix(b, c, 0);
    EXPECT_EQ(csr::cellsOf(c), (std::vector<Entry>{{0, 0, 3.0}, {2, 0, 1.0}}));
    M kept(3, 2);
    a.multiplyMatrix(b, kept, -1);
    EXPECT_EQ(csr::cellsOf(kept), (std::vector<Entry>{{0, 0, 3.0}, {0, 1, 0.0}, {2, 0, 1.0}}));
}

namespace
{
/// The fills of a 3000-row random matrix and its square with the given number of threads.
template <typename M> std::vector<std::vector<Entry>> fillAll(int threads)
{
    using T = typename M::value_type;
    const support::WorkerThreads workers(threads);
    const std::vector<Entry> entries = csr::randomEntries(3000, 2500, 6, 11);
    M fromTriplets(3000, 2500);
    fromTriplets.setValuesFromTriplets(csr::triplets<M>(entries), T(0.125));
    typename M::RowLists lists(3000, 3000);
    for (const auto& [r, c, v] : entries)
        lists[r].append(typename M::ColumnValue(c, T(v)));
    M fromRows(3000, 2500);
    fromRows.setValuesFromRows(lists, T(0.125));
    M square(3000, 3000);
    const M sq = csr::build<M>(3000, 3000, csr::randomEntries(3000, 3000, 4, 12));
    sq.multiplyMatrix(sq, square, 0);
    return {csr::cellsOf(fromTriplets), csr::cellsOf(fromRows), csr::cellsOf(square)};
}
} // namespace

TYPED_TEST(UT_SparseMatrixCSRTFill, FillsDoNotDependOnTheThreadCount)
{
    const auto one = fillAll<TypeParam>(1);
    EXPECT_GT(one[0].size(), 10000u);
    EXPECT_EQ(one, fillAll<TypeParam>(8));
}

TEST(UT_SparseMatrixCSRTOracle, FillsAndProductAgreeWithScipy)
{
    if (!oracle::pythonHas({"numpy", "scipy"}))
        GTEST_SKIP() << "python3 with numpy and scipy is not installed";
    using M = UT_SparseMatrixCSRT<double>;
    const std::vector<Entry> ea = csr::randomEntries(60, 50, 5, 21);
    const std::vector<Entry> eb = csr::randomEntries(50, 40, 5, 22);
    M a(60, 50), b(50, 40), ab(60, 40);
    a.setValuesFromTriplets(csr::triplets<M>(ea), 0.25);
    b.setValuesFromTriplets(csr::triplets<M>(eb), 0.25);
    a.multiplyMatrix(b, ab, 0.25);
    std::ostringstream in;
    for (const auto* list : {&ea, &eb})
    {
        for (const auto& [r, c, v] : *list)
            in << r << ' ' << c << ' ' << v << ' ';
        in << '\n';
    }
    const oracle::Result r = oracle::runPython(R"(
import sys, numpy as np, scipy.sparse as sp
def load(line, shape):
    v = np.array(line.split(), dtype=float).reshape(-1, 3)
    return sp.coo_matrix((v[:, 2], (v[:, 0].astype(int), v[:, 1].astype(int))), shape=shape).tocsr()
def drop(m):
    m = m.tocsr(); m.data[np.abs(m.data) <= 0.25] = 0; m.eliminate_zeros(); m.sort_indices(); return m
lines = sys.stdin.read().split('\n')
a = drop(load(lines[0], (60, 50))); b = drop(load(lines[1], (50, 40)))
for m in (a, b, drop(a @ b)):
    m = m.tocsr(); m.sort_indices()
    print(' '.join(map(str, m.indptr)))
    print(' '.join(map(str, m.indices)))
    print(' '.join(repr(float(x)) for x in m.data))
)", in.str());
    ASSERT_TRUE(r.exited()) << r.output;
    std::istringstream out(r.output);
    int index = 0;
    for (const M* m : {&a, &b, &ab})
    {
        std::string ptr, ind, val;
        std::getline(out, ptr);
        std::getline(out, ind);
        std::getline(out, val);
        std::istringstream ps(ptr), is(ind), vs(val);
        std::vector<int64_t> offsets, columns;
        std::vector<double> values;
        for (int64_t x; ps >> x;)
            offsets.push_back(x);
        for (int64_t x; is >> x;)
            columns.push_back(x);
        for (double x; vs >> x;)
            values.push_back(x);
        SCOPED_TRACE(index++);
        ASSERT_EQ(int64_t(offsets.size()), m->getNumRows() + 1);
        for (int64_t i = 0; i <= m->getNumRows(); ++i)
            EXPECT_EQ(offsets[size_t(i)], m->getRowOffsets()[i]);
        ASSERT_EQ(int64_t(columns.size()), m->getNumCells());
        for (int64_t k = 0; k < m->getNumCells(); ++k)
        {
            EXPECT_EQ(columns[size_t(k)], m->cell(k)->column);
            EXPECT_EQ(values[size_t(k)], m->cell(k)->value);
        }
    }
}
