// The row-compressed matrix's transpose, diagonal row scaling and exchange, its stream form,
// its dense text and its NaN report; and what the sparse unit relies on from UT_Array.
#include "../support/ProcessState.h"
#include "SparseMatrixCSRSupport.h"

#include "../support/WorkerThreads.h"

#include <UT/UT_EnvControl.h>
#include <UT/UT_IStream.h>
#include <UT/UT_SparseMatrixCSRT.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace
{
using csr::Entry;

template <typename M> class UT_SparseMatrixCSRTStream : public ::testing::Test
{
};
TYPED_TEST_SUITE(UT_SparseMatrixCSRTStream, csr::Instances, csr::InstanceNames);

// Reads m from the bytes of data and passes on the verdict of load. The length is given explicitly
// because binary records contain zero bytes, which would end a C string early.
template <typename M> bool loaded(M& m, const std::string& data, bool binary)
{
    UT_IStream is(data.data(), int64_t(data.size()), binary);
    return m.load(is);
}

/// A matrix with exactly the stored rows given, in text form: rows, cols, the row ends, then
/// column and value per cell (so rows may hold repeated or unordered columns).
template <typename M> M stored(const std::string& text)
{
    M m;
    // A non-fatal check, since the ASSERT macros only work in functions returning void. A text
    // that fails to load is reported here and the caller still gets a matrix.
    EXPECT_TRUE(loaded(m, text, false)) << text;
    return m;
}

// Returns the binary record of m. The string may hold zero bytes, so compare it whole or by size,
// not as a C string.
template <typename M> std::string saved(const M& m)
{
    std::ostringstream os;
    m.save(os);
    return os.str();
}

/// The stored cells in order, without the ascending-column check of csr::cellsOf.
template <typename M> std::vector<Entry> storedCells(const M& m)
{
    std::vector<Entry> out;
    for (int64_t i = 0; i < m.getNumRows(); ++i)
        for (int64_t k = m.getRowOffsets()[i]; k < m.getRowOffsets()[i + 1]; ++k)
            out.emplace_back(i, m.cell(k)->column, double(m.cell(k)->value));
    return out;
}

// Encodes v as eight bytes, most significant first, the integer form used in the binary record.
// be64(3) is seven zero bytes and then 3. The cast to unsigned makes negative numbers well
// defined: be64(-1) is eight bytes of 255.
std::string be64(int64_t v)
{
    std::string s;
    for (int shift = 56; shift >= 0; shift -= 8)
        s += char((uint64_t(v) >> shift) & 255);
    return s;
}

TYPED_TEST(UT_SparseMatrixCSRTStream, TransposeIntoAShapedMatrix)
{
    using M = TypeParam;
    const std::vector<Entry> entries = csr::randomEntries(40, 30, 4, 5);
    const M a = csr::build<M>(40, 30, entries);
    M t(30, 40);
    t.setValuesFromTriplets(csr::triplets<M>({{0, 0, 9}, {29, 39, 9}}), 0); // replaced
    a.transposeInto(t);
    EXPECT_EQ(t.getNumCells(), a.getNumCells());
    // The capacity must match the cell count exactly, so the result neither keeps the two cells it
    // held before nor grows with slack.
    EXPECT_EQ(t.getCellCapacity(), a.getNumCells());
    std::vector<Entry> expect;
    for (const auto& [r, c, v] : csr::cellsOf(a))
        expect.emplace_back(c, r, v);
    // Swapping row and column leaves the list in source order. Sorting the tuples puts it in row,
    // then column order, which is how cellsOf walks the transpose.
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(csr::cellsOf(t), expect);

    // Two cells of one column in a source row stay two cells; nothing is merged or dropped.
    const M dup = stored<M>("2 3  3 4  2 1.5 0 -1 2 0.5  2 7");
    M dt(3, 2);
    dup.transposeInto(dt);
    // Source row 0 holds columns 2, 0, 2 and row 1 holds column 2. Result row 2 therefore gets 1.5
    // and 0.5 from row 0 in their stored order, then 7 from row 1; result row 1 stays empty.
    // storedCells is needed because the repeated column would break the ascending check of
    // cellsOf.
    EXPECT_EQ(storedCells(dt), (std::vector<Entry>{{0, 0, -1}, {2, 0, 1.5}, {2, 0, 0.5}, {2, 1, 7}}));

    const M empty(4, 3);
    M et(3, 4);
    et.setValuesFromTriplets(csr::triplets<M>({{1, 1, 2}}), 0);
    empty.transposeInto(et);
    EXPECT_EQ(et.getNumCells(), 0);
    // Three rows have four offsets, so the loop includes index 3. The cell put at (1, 1)
    // beforehand had made the later offsets non-zero, and an empty source must still reset them.
    for (int64_t i = 0; i <= 3; ++i)
        EXPECT_EQ(et.getRowOffsets()[i], 0);

    // A result shaped with more rows than the source has columns gets empty extra rows, and an
    // unshaped one gets its offsets.
    const M small = csr::build<M>(2, 2, {{0, 1, 3}, {1, 1, 4}});
    M tall(5, 2), unshaped;
    small.transposeInto(tall);
    EXPECT_EQ(csr::cellsOf(tall), (std::vector<Entry>{{1, 0, 3}, {1, 1, 4}}));
    small.transposeInto(unshaped);
    // The result's own row count decides how many rows are written, so a default matrix ends up
    // with the single offset of a matrix without rows, although the source has two cells. Callers
    // have to shape the result first.
    EXPECT_EQ(unshaped.getRowOffsets().size(), 1);
    EXPECT_EQ(unshaped.getNumCells(), 0);
}

TYPED_TEST(UT_SparseMatrixCSRTStream, NormalizeRowsByTheirDiagonal)
{
    using M = TypeParam;
    using T = typename M::value_type;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    // Row 0: diagonal -4 (row becomes -1 and the rest divided by 4); row 1: no diagonal;
    // row 2: diagonal 0.5, not above the tolerance; row 3: NaN diagonal; row 4: two diagonal
    // cells, the first (2) divides; row 5: empty.
    M m = stored<M>("6 6  2 3 5 7 10 10  0 -4 3 2  4 8  2 0.5 0 3  3 0 1 1  1 1 4 2 4 6");
    // Cells are numbered through the whole matrix. Rows 0 to 2 hold 2 + 1 + 2 cells, so cell 5 is
    // the first of row 3, its diagonal, which the text gave as 0.
    m.cell(5)->value = nan;
    // The divisor is the magnitude of the diagonal, so signs survive: row 0 goes from -4, 2 to -1,
    // 0.5. The comparison is strict, which leaves row 2 with its diagonal of exactly 0.5 as it
    // was. Row 4 is divided by 2 and becomes 0.5, 1, 3.
    m.normalizeRowsByDiagonal(T(0.5));
    const std::vector<Entry> got = storedCells(m);
    const std::vector<Entry> expect = {{0, 0, -1},  {0, 3, 0.5}, {1, 4, 8}, {2, 2, 0.5}, {2, 0, 3}, {3, 3, 0},
                                       {3, 1, 1},   {4, 1, 0.5}, {4, 4, 1}, {4, 4, 3}};
    ASSERT_EQ(got.size(), expect.size());
    for (size_t k = 0; k < got.size(); ++k)
    {
        // NaN is unequal to itself, so the diagonal of row 3 can't go through EXPECT_EQ. The other
        // cell of that row must still be 1, which shows that a NaN diagonal divides nothing.
        if (k == 5)
        {
            EXPECT_TRUE(std::isnan(std::get<2>(got[k])));
            continue;
        }
        EXPECT_EQ(got[k], expect[k]) << k;
    }

    // Below and from 1000 rows (the parallel loop), the same rows come out.
    for (int64_t rows : {999, 1000, 3000})
    {
        std::vector<Entry> entries = csr::randomEntries(rows, rows, 3, uint32_t(rows));
        // Even rows get a diagonal entry on either side of the tolerance: row 2 gets 3.0, while
        // rows 0 and 6 get -0.25, whose magnitude is below 0.5. Odd rows have a diagonal only if
        // the random entries contain one.
        for (int64_t i = 0; i < rows; i += 2)
            entries.emplace_back(i, i, i % 3 ? 3.0 : -0.25);
        const M base = csr::build<M>(rows, rows, entries);
        // Both runs start from copies of the same matrix, because normalizing works in place.
        M serial = base, threaded = base;
        {
            support::WorkerThreads one(1);
            serial.normalizeRowsByDiagonal(T(0.5));
        }
        {
            support::WorkerThreads eight(8);
            threaded.normalizeRowsByDiagonal(T(0.5));
        }
        EXPECT_EQ(csr::cellsOf(serial), csr::cellsOf(threaded)) << rows;
        const std::vector<Entry> before = csr::cellsOf(base), after = csr::cellsOf(serial);
        for (size_t k = 0; k < before.size(); ++k)
        {
            const auto& [r, c, v] = before[k];
            // Stays 0 when the row has no diagonal cell. As 0 is not above 0.5, the expected value
            // is then the unchanged v.
            double d = 0;
            for (const auto& [r2, c2, v2] : before)
                if (r2 == r && c2 == r2)
                    d = std::abs(v2);
            // The quotient is formed in T before it is widened, so that the float instances round
            // just as the matrix does and exact equality holds.
            EXPECT_EQ(std::get<2>(after[k]), d > 0.5 ? double(T(v) / T(d)) : v) << r << " " << c;
            // The diagonal search scans the whole cell list for each cell, which would be
            // quadratic for 3000 rows. The check stops after cell 201.
            if (k > 200)
                break; // the first rows show the rule; the thread comparison covers the rest
        }
    }
}

TYPED_TEST(UT_SparseMatrixCSRTStream, SwapExchangesEverything)
{
    using M = TypeParam;
    // The two matrices differ in rows, columns and cell count, so a member left out of the
    // exchange shows up.
    M a = csr::build<M>(3, 4, {{0, 1, 1}, {2, 3, 2}});
    M b = csr::build<M>(5, 2, {{4, 0, 7}});
    const std::vector<Entry> ca = csr::cellsOf(a), cb = csr::cellsOf(b);
    a.swap(b);
    EXPECT_EQ(a.getNumRows(), 5);
    EXPECT_EQ(a.getNumCols(), 2);
    EXPECT_EQ(b.getNumRows(), 3);
    EXPECT_EQ(b.getNumCols(), 4);
    EXPECT_EQ(csr::cellsOf(a), cb);
    EXPECT_EQ(csr::cellsOf(b), ca);
    M unsized;
    unsized.swap(b); // sizes a default matrix; b is left valid and unsized
    EXPECT_EQ(csr::cellsOf(unsized), ca);
    EXPECT_EQ(b.getNumRows(), 0);
    // A default matrix has no offsets at all, unlike a matrix loaded with zero rows, which has
    // one.
    EXPECT_EQ(b.getRowOffsets().size(), 0);
}

TYPED_TEST(UT_SparseMatrixCSRTStream, SavesTheRecordAndReadsItBack)
{
    using M = TypeParam;
    using T = typename M::value_type;
    const M m = csr::build<M>(2, 3, {{1, 2, 0.5}});
    // The value 0.5 in big-endian IEEE form, four bytes for float and eight for double. The
    // lengths are spelled out because the literals contain zero bytes.
    const std::string value = std::is_same_v<T, float> ? std::string("\x3F\0\0\0", 4) : std::string("\x3F\xE0\0\0\0\0\0\0", 8);
    // Rows, columns, the end of each row, then column and value per cell. The leading offset 0 is
    // not part of the record: row 0 ends at 0 and row 1 at 1.
    const std::string record = be64(2) + be64(3) + be64(0) + be64(1) + be64(2) + value;
    EXPECT_EQ(saved(m), record);
    for (const auto& [data, binary] : {std::pair{record, true}, std::pair{std::string("2 3 0 1 2 0.5"), false}})
    {
        // Starts with another shape, so the load has to replace the dimensions and offsets rather
        // than fill in the old ones.
        M back(7, 7);
        ASSERT_TRUE(loaded(back, data, binary));
        EXPECT_EQ(back.getNumRows(), 2);
        EXPECT_EQ(back.getNumCols(), 3);
        EXPECT_EQ(csr::cellsOf(back), csr::cellsOf(m));
        EXPECT_EQ(back.getCellCapacity(), 1);
    }

    const M none(0, 4);
    // Without rows there are no row ends either, so the record is just the two dimensions, 16
    // bytes.
    EXPECT_EQ(saved(none), be64(0) + be64(4));
    M back(3, 3);
    ASSERT_TRUE(loaded(back, saved(none), true));
    EXPECT_EQ(back.getRowOffsets().size(), 1);
    EXPECT_EQ(back.getNumCells(), 0);

    const M big = csr::build<M>(500, 300, csr::randomEntries(500, 300, 6, 9));
    M again;
    ASSERT_TRUE(loaded(again, saved(big), true));
    EXPECT_EQ(csr::cellsOf(again), csr::cellsOf(big));
    // Comparing the bytes also covers the dimensions and row ends, which the cell list alone does
    // not show.
    EXPECT_EQ(saved(again), saved(big));
}

TYPED_TEST(UT_SparseMatrixCSRTStream, MalformedRecordsAreRefused)
{
    using M = TypeParam;
    using T = typename M::value_type;
    // A value of the right width for T, so that each binary record is wrong only in the field its
    // name mentions. Dropping its first byte gives the short cell.
    const std::string v(sizeof(T), '\0');
    const struct
    {
        const char* name;
        std::string data;
        bool binary;
    } cases[] = {
        {"negative rows", be64(-2) + be64(3), true},
        {"negative columns", be64(1) + be64(-3) + be64(0), true},
        {"negative first row end", be64(2) + be64(3) + be64(-1) + be64(0), true},
        {"descending row ends", be64(2) + be64(3) + be64(2) + be64(1) + be64(0) + v + be64(1) + v, true},
        {"huge row count, nothing behind it", be64(int64_t(1) << 60) + be64(3) + be64(0), true},
        {"huge row end, one cell", be64(1) + be64(3) + be64(int64_t(1) << 60) + be64(0) + v, true},
        {"short row ends", be64(3) + be64(3) + be64(0), true},
        {"short cell", be64(1) + be64(3) + be64(1) + be64(0) + v.substr(1), true},
        {"column outside", be64(1) + be64(3) + be64(1) + be64(3) + v, true},
        {"negative column", be64(1) + be64(3) + be64(1) + be64(-1) + v, true},
        {"text: descending ends", "2 3 1 0 0 1.5", false},
        {"text: missing value", "1 3 1 2", false},
    };
    for (const auto& c : cases)
    {
        // The matrix holds a cell before the load, so a refused record must also clear what was
        // there.
        M m = csr::build<M>(4, 4, {{1, 1, 1}});
        EXPECT_FALSE(loaded(m, c.data, c.binary)) << c.name;
        EXPECT_EQ(m.getNumRows(), 0) << c.name;
        EXPECT_EQ(m.getNumCols(), 0) << c.name;
        EXPECT_EQ(m.getNumCells(), 0) << c.name;
        // Fatal, since the next line reads offset 0. A refused load leaves a valid matrix without
        // rows, not the offset-free default state.
        ASSERT_EQ(m.getRowOffsets().size(), 1) << c.name;
        EXPECT_EQ(m.getRowOffsets()[0], 0) << c.name;
        // A row end of 2^60 must not be trusted for the allocation: however many cells a record
        // announces, a failed load may keep room for at most 65536.
        EXPECT_LE(m.getCellCapacity(), int64_t(1) << 16) << c.name;
    }
}

TYPED_TEST(UT_SparseMatrixCSRTStream, DenseTextAndNaNReport)
{
    using M = TypeParam;
    using T = typename M::value_type;
    const M m = csr::build<M>(2, 3, {{1, 2, 7}});
    std::ostringstream os;
    m.printDense(os);
    EXPECT_EQ(os.str(), "0, 0, 0\n0, 0, 7\n");
    const M noColumns(3, 0);
    std::ostringstream lines;
    noColumns.printDense(lines);
    // Each row still ends its line when it has no columns to print.
    EXPECT_EQ(lines.str(), "\n\n\n");

    M bad = csr::build<M>(2, 2, {{0, 0, 1}, {1, 1, 2}, {1, 0, 3}});
    *bad.cellValue(1) = std::numeric_limits<T>::quiet_NaN();
    *bad.cellValue(2) = std::numeric_limits<T>::quiet_NaN();
    // Infinity is not NaN, so it must not trigger the report even when reporting is on.
    const M inf = csr::build<M>(1, 1, {{0, 0, double(std::numeric_limits<T>::infinity())}});
    auto report = [](const M& x) {
        ::testing::internal::CaptureStderr();
        x.reportNaN();
        return ::testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(report(bad), "");
    {
        support::SavedVariables on{{"QUILLON_WULKVOLUME_NANTEST", "1"}};
        // The matrix holds two NaN cells, yet the message appears once.
        EXPECT_EQ(report(bad), "NAN found in UT_SparseMatrixT\n");
        EXPECT_EQ(report(inf), "");
    }
    // Silent, reporting, then silent again: the report follows the variable both ways within one
    // process.
    EXPECT_EQ(report(bad), "");
}

TEST(UT_SparseArrayElements, ColumnValueInsertsAsTheRowWriterNeeds)
{
    using CV = UT_SparseMatrixCSRT<double>::ColumnValue;
    // Checked at compile time, so a change in the size of the cells or of the array header stops
    // the build.
    static_assert(sizeof(CV) == 16 && sizeof(UT_SparseMatrixCSRT<float>::ColumnValue) == 16);
    static_assert(sizeof(UT_Array<CV>) == 24 && sizeof(UT_Array<int64_t>) == 24);

    UT_Array<CV> a;
    for (int k = 1; k <= 3; ++k)
        a.append(CV(k, 10.0 * k));
    // Inserting at 5 into three elements goes past the end: indices 3 and 4 are filled with zero
    // cells, the new element lands at 5, and its index is returned.
    EXPECT_EQ(a.insert(CV(9, 90), 5), 5);
    ASSERT_EQ(a.size(), 6);
    for (int k : {3, 4})
    {
        EXPECT_EQ(a[k].column, 0);
        EXPECT_EQ(a[k].value, 0.0);
    }
    EXPECT_EQ(a[5].column, 9);

    // An element of the array inserted before its own position keeps its value, also when the
    // insert moves the storage.
    UT_Array<CV> b;
    b.append(CV(1, 1));
    b.append(CV(2, 2));
    // Capacity equal to the size forces the insert to grow while its argument still refers to b[1]
    // in the old storage. The result is columns 2, 1, 2.
    b.changeCapacity(2);
    b.insert(b[1], 0);
    ASSERT_EQ(b.size(), 3);
    EXPECT_EQ(b[0].column, 2);
    EXPECT_EQ(b[1].column, 1);
    EXPECT_EQ(b[2].column, 2);
    // The argument again refers into the array itself. The return value is the index of the new
    // element.
    EXPECT_EQ(b.append(b[0]), 3);
    EXPECT_EQ(b[3].column, 2);
}

} // namespace
