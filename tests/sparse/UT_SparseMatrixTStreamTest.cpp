// The cell matrix's stream form, its text layouts and its NaN report, over the four instances.
#include "SparseMatrixSupport.h"

#include "../support/Oracle.h"
#include "../support/ProcessState.h"

#include <UT/UT_EnvControl.h>
#include <UT/UT_IStream.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_SparseMatrixT.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>

namespace
{

// Checks the bytes and text that UT_SparseMatrixT writes and reads, and its NaN report. The typed
// tests run once for each entry of sparse::Instances: saved() and loaded() take a matrix to a
// string and back, while be32() and bytes() build records by hand, so writer and reader are each
// held to fixed bytes and not only to each other. Two further tests pass the written text to
// Python and Octave, and skip where those are not installed. The NaN test calls the report with
// its switch off, then on, in one process.
template <typename M> class UT_SparseMatrixTStream : public ::testing::Test
{
};
TYPED_TEST_SUITE(UT_SparseMatrixTStream, sparse::Instances, sparse::InstanceNames);

// Taking ints lets values above 127, such as 0xE0, stand in the list without a narrowing error.
// Zero bytes stay in the result because the string keeps its own length.
std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += char(b);
    return s;
}

template <typename M> std::string saved(const M& m)
{
    std::ostringstream os;
    m.save(os);
    return os.str();
}

template <typename M> bool loaded(M& m, const std::string& data, bool binary = true)
{
    // The length is passed along with the pointer because records contain zero bytes, at which a
    // plain C string would end.
    UT_IStream is(data.data(), int64_t(data.size()), binary);
    return m.load(is);
}

/// The big-endian int32 record header and cells of the stream form.
std::string be32(int32_t v)
{
    // Shifting the unsigned value keeps negative numbers in two's complement: -1 gives FF FF FF
    // FF, and 300 gives 00 00 01 2C.
    const uint32_t u = uint32_t(v);
    return bytes({int(u >> 24), int((u >> 16) & 255), int((u >> 8) & 255), int(u & 255)});
}

TYPED_TEST(UT_SparseMatrixTStream, SavesTheRecordAndReadsItBackInBinaryAndText)
{
    using T = typename TypeParam::value_type;
    TypeParam m(2, 3);
    m.appendCell(1, 2, T(0.5));
    // 0.5 is exact in both types, so its bytes can be written down: 3F000000 as float,
    // 3FE0000000000000 as double. With three header ints and two for the position, the record is
    // 24 or 28 bytes long.
    const std::string value = std::is_same_v<T, float> ? bytes({0x3F, 0, 0, 0}) : bytes({0x3F, 0xE0, 0, 0, 0, 0, 0, 0});
    const std::string record = be32(2) + be32(3) + be32(1) + be32(1) + be32(2) + value;
    EXPECT_EQ(saved(m), record);

    // The last text has fractions in integer fields: the count 1.0 must read as 1 and the column
    // 2.4 as 2.
    for (const auto& [data, binary] : {std::pair{record, true}, std::pair{std::string("2 3 1 1 2 0.5"), false},
                                       std::pair{std::string("2 3 1.0 1 2.4 0.5"), false}})
    {
        TypeParam back;
        ASSERT_TRUE(loaded(back, data, binary)) << binary;
        EXPECT_EQ(back.getNumRows(), 2);
        EXPECT_EQ(back.getNumCols(), 3);
        EXPECT_EQ(sparse::cellsOf(back), (std::vector<sparse::Cell>{{1, 2, 0.5}}));
        // A loaded matrix with cells makes no claim about their order, even for a single cell, so
        // both flags must be clear until it is consolidated.
        EXPECT_FALSE(back.isConsolidated());
        EXPECT_FALSE(back.isSorted());
    }

    // The target starts with other dimensions and a cell, so the load has to replace them. A
    // record without cells is the case where both flags end up set.
    TypeParam empty(4, 5), back(7, 7);
    back.appendCell(0, 0, 1);
    EXPECT_EQ(saved(empty), be32(4) + be32(5) + be32(0));
    ASSERT_TRUE(loaded(back, saved(empty)));
    EXPECT_EQ(back.getNumCells(), 0);
    EXPECT_EQ(back.getNumRows(), 4);
    EXPECT_TRUE(back.isConsolidated());
    EXPECT_TRUE(back.isSorted());
}

TYPED_TEST(UT_SparseMatrixTStream, UnorderedCellsRoundTripAsStoredAcrossForms)
{
    using T = typename TypeParam::value_type;
    TypeParam m(300, 200);
    std::mt19937 rng(3);
    // The values are eighths from -1 to 1, exact in float and double. The cast to int comes before
    // the subtraction, which would otherwise wrap around as unsigned.
    for (int k = 0; k < 3000; ++k) // several pages, duplicates and any order
        m.appendCell(int32_t(rng() % 300), int32_t(rng() % 200), T(int(rng() % 17) - 8) / 8);
    m.appendCell(5, 5, std::numeric_limits<T>::quiet_NaN());
    ASSERT_FALSE(m.isConsolidated());
    const std::string record = saved(m);
    // Drawn zeros are not stored, so the size is worked out from the actual cell count: 12 header
    // bytes, then 12 per cell for float or 16 for double. Had saving merged the duplicates, the
    // record would be shorter than the original list.
    EXPECT_EQ(int64_t(record.size()), 12 + int64_t(m.getNumCells()) * (8 + int64_t(sizeof(T))));

    // Both storage forms read the same record, so whichever form wrote it, one of the two loads
    // crosses to the other form.
    UT_SparseMatrixT<T, true> paged;
    UT_SparseMatrixT<T, false> flat;
    ASSERT_TRUE(loaded(paged, record));
    ASSERT_TRUE(loaded(flat, record));
    const std::vector<sparse::Cell> cells = sparse::cellsOf(m);
    for (const std::vector<sparse::Cell>& back : {sparse::cellsOf(paged), sparse::cellsOf(flat)})
    {
        ASSERT_EQ(back.size(), cells.size());
        for (size_t k = 0; k < cells.size(); ++k)
        {
            EXPECT_EQ(std::get<0>(back[k]), std::get<0>(cells[k]));
            EXPECT_EQ(std::get<1>(back[k]), std::get<1>(cells[k]));
            const double a = std::get<2>(back[k]), b = std::get<2>(cells[k]);
            // NaN is unequal to itself, so two NaNs have to be accepted separately here. The byte
            // comparisons below also pin down the NaN's bits, which this test lets through.
            EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << k;
        }
    }
    EXPECT_EQ(saved(paged), record);
    EXPECT_EQ(saved(flat), record);
}

TYPED_TEST(UT_SparseMatrixTStream, MalformedRecordsAreRefusedIntoAnEmptyMatrix)
{
    using T = typename TypeParam::value_type;
    std::string value(sizeof(T), '\0');
    auto cell = [&](int32_t r, int32_t c) { return be32(r) + be32(c) + value; };
    // Each record breaks one rule. The bad counts are followed by a whole cell, so a negative
    // count is not refused merely because data ran out. "short cell" lacks just the last byte of
    // its value, and "column outside" puts a good cell first, so a cell already read has to be
    // dropped again.
    const struct
    {
        const char* name;
        std::string data;
        bool binary;
    } cases[] = {
        {"negative rows", be32(-1) + be32(3) + be32(0), true},
        {"negative columns", be32(2) + be32(-3) + be32(0), true},
        {"negative cell count", be32(2) + be32(3) + be32(-1) + cell(0, 0), true},
        {"huge cell count, one cell", be32(2) + be32(3) + be32(INT32_MAX) + cell(0, 0), true},
        {"short header", be32(2) + be32(3), true},
        {"short cell", be32(2) + be32(3) + be32(1) + be32(1) + be32(2) + value.substr(1), true},
        {"row outside", be32(2) + be32(3) + be32(1) + cell(2, 0), true},
        {"negative row", be32(2) + be32(3) + be32(1) + cell(-1, 0), true},
        {"column outside", be32(2) + be32(3) + be32(2) + cell(0, 0) + cell(1, 3), true},
        {"cell in a matrix without columns", be32(2) + be32(0) + be32(1) + cell(0, 0), true},
        {"text: missing value", "2 3 1 1 2", false},
        {"text: column outside", "2 3 1 1 3 0.5", false},
        {"empty stream", "", true},
    };
    for (const auto& c : cases)
    {
        // The matrix starts filled, so the zeros expected below show that a failed load clears the
        // old contents and does not leave them in place.
        TypeParam m(5, 5);
        m.appendCell(4, 4, 1);
        EXPECT_FALSE(loaded(m, c.data, c.binary)) << c.name;
        EXPECT_EQ(m.getNumRows(), 0) << c.name;
        EXPECT_EQ(m.getNumCols(), 0) << c.name;
        EXPECT_EQ(m.getNumCells(), 0) << c.name;
        EXPECT_TRUE(m.isConsolidated()) << c.name;
        EXPECT_LE(m.getCapacity(), 1024) << c.name; // nothing reserved on the count's word
    }
}

TYPED_TEST(UT_SparseMatrixTStream, TextLayoutsAfterConsolidating)
{
    using T = typename TypeParam::value_type;
    TypeParam m(2, 2);
    m.appendCell(1, 1, T(2));
    m.appendCell(0, 0, T(4));
    m.appendCell(1, 1, T(3)); // sums to 5
    std::ostringstream matlab;
    // Writing consolidates the matrix first, so the two cells at (1,1) appear as a single 5.
    // Indices go out counted from one: cell (0,0) becomes 1 and 1. The returned stream is the one
    // passed in, so calls can be chained.
    EXPECT_EQ(&m.writeMatlab(matlab, UT_MutableString("A")), &matlab);
    EXPECT_EQ(matlab.str(), "A=sparse([1 2 ],...\n  [1 2 ],...\n  [4 5 ], 2, 2);\n");
    EXPECT_TRUE(m.isConsolidated());

    TypeParam none(2, 2);
    std::ostringstream empty;
    none.writeMatlab(empty, UT_MutableString("A"));
    EXPECT_EQ(empty.str(), "A=sparse([],...\n  [],...\n  [], 2, 2);\n");

    TypeParam g(2, 3);
    g.appendCell(1, 2, T(7));
    std::ostringstream dense, cells;
    // Unlike the MATLAB form, printCells counts from zero: the 7 at row 1, column 2 is written as
    // "1,2".
    g.printDense(dense);
    g.printCells(cells);
    EXPECT_EQ(dense.str(), "0 0 0\n0 0 7\n");
    EXPECT_EQ(cells.str(), "1,2: 7\n");

    // Each row still ends its line when there are no columns, so two rows give two bare newlines.
    TypeParam noColumns(2, 0);
    std::ostringstream lines;
    noColumns.printDense(lines);
    EXPECT_EQ(lines.str(), "\n\n");

    TypeParam p(1, 1);
    // The caller's stream sets the digits: the default of 6 rounds to 0.123457. At 17 digits float
    // and double print differently, so the expected text below is made from the same T.
    p.appendCell(0, 0, T(0.1234567));
    std::ostringstream shortForm, full;
    p.printCells(shortForm);
    full.precision(17);
    p.printCells(full);
    EXPECT_EQ(shortForm.str(), "0,0: 0.123457\n");
    std::ostringstream expect;
    expect.precision(17);
    expect << "0,0: " << T(0.1234567) << "\n";
    EXPECT_EQ(full.str(), expect.str());
}

TEST(UT_SparseMatrixTStreamNames, MatlabNamesAreWrittenAsIdentifiers)
{
    // The statement is run by its reader: a name with blanks or code goes out as an identifier.
    for (const auto& [name, written] : {std::pair{"my matrix", "my_matrix"}, std::pair{"A);delete(B", "A__delete_B"}})
    {
        UT_SparseMatrixT<double, false> m(1, 1);
        std::ostringstream os;
        m.writeMatlab(os, UT_MutableString(name));
        EXPECT_EQ(os.str(), std::string(written) + "=sparse([],...\n  [],...\n  [], 1, 1);\n");
    }
}

TEST(UT_SparseMatrixTStreamOracle, MatlabAndDenseTextAgreeInNumpy)
{
    if (!oracle::pythonHas({"numpy", "scipy"}))
        GTEST_SKIP() << "python3 with numpy and scipy is not installed";
    UT_SparseMatrixT<double, true> m(7, 5);
    std::mt19937 rng(11);
    // Division by 37 gives values without a short decimal form, so the exact comparison in the
    // script needs the 17 digits set below. Twenty draws over 35 positions may repeat one.
    for (int k = 0; k < 20; ++k)
        m.appendCell(int32_t(rng() % 7), int32_t(rng() % 5), double(int(rng() % 1000) - 500) / 37.0);
    std::ostringstream os;
    os.precision(17);
    // This must come before the dense print and the final count: it merges repeated positions, and
    // the script's count of nonzeros is compared with getNumCells() afterwards.
    m.writeMatlab(os, UT_MutableString("K"));
    os << "--\n";
    m.printDense(os);
    // The script splits the input at the "--" line, rebuilds the matrix from the three lists with
    // the indices lowered by one, and compares it exactly with the dense grid.
    const oracle::Result r = oracle::runPython(R"(
import sys, io, re, numpy as np, scipy.sparse as sp
matlab, dense = sys.stdin.read().split('--\n')
lists = re.findall(r'\[([^\]]*)\]', matlab)
rows, cols, vals = [np.array(l.split(), dtype=float) for l in lists]
shape = tuple(int(x) for x in re.search(r'\], (\d+), (\d+)\);', matlab).groups())
a = sp.coo_matrix((vals, (rows.astype(int) - 1, cols.astype(int) - 1)), shape=shape).toarray()
d = np.loadtxt(io.StringIO(dense), ndmin=2)
print(matlab.split('=')[0], a.shape == d.shape, np.array_equal(a, d), np.count_nonzero(a))
)", os.str());
    ASSERT_TRUE(r.exited()) << r.output;
    EXPECT_EQ(r.output, "K True True " + std::to_string(m.getNumCells()) + "\n");
}

TEST(UT_SparseMatrixTStreamOracle, MatlabStatementBuildsTheMatrixInOctave)
{
    if (!oracle::have("octave-cli") && !oracle::have("octave"))
        GTEST_SKIP() << "Octave is not installed";
    UT_SparseMatrixT<double, false> m(4, 6);
    // These values have few digits, so neither the stream's default precision nor num2str rounds
    // them, and the numbers can be compared for equality.
    m.appendCell(3, 5, 2.5);
    m.appendCell(0, 1, -1);
    m.appendCell(2, 2, 0.125);
    std::ostringstream statement, grid;
    m.writeMatlab(statement, UT_MutableString("my matrix"));
    m.printDense(grid);
    const oracle::Result r = oracle::run({oracle::have("octave-cli") ? "octave-cli" : "octave", "--quiet",
                                          "--no-window-system", "--eval",
                                          statement.str() + "disp(num2str(full(my_matrix)));"});
    ASSERT_TRUE(r.exited()) << r.output;
    // Octave pads its columns; compare the numbers row by row.
    std::istringstream got(r.output), want(grid.str());
    // The expected grid drives both loops, so a row or number absent from Octave's output fails an
    // assertion.
    for (std::string a, b; std::getline(want, b);)
    {
        ASSERT_TRUE(std::getline(got, a)) << r.output;
        std::istringstream as(a), bs(b);
        for (double x, y; bs >> y;)
        {
            ASSERT_TRUE(as >> x) << r.output;
            EXPECT_EQ(x, y) << r.output;
        }
    }
}

/// Switches the NaN report on for a scope.
struct NaNTestOn
{
    support::SavedVariables saved{{"QUILLON_WULKVOLUME_NANTEST", "1"}};
};

template <typename M> std::string reported(const M& m)
{
    ::testing::internal::CaptureStderr();
    // Only one stderr capture may be active at a time, so each call ends its own before returning.
    m.reportNaN();
    return ::testing::internal::GetCapturedStderr();
}

TYPED_TEST(UT_SparseMatrixTStream, NaNReportFollowsTheSwitch)
{
    using T = typename TypeParam::value_type;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    TypeParam m(3, 3), clean(3, 3), none(3, 3);
    // Two NaNs are stored, yet one line is expected: the report speaks for the matrix, not for
    // each cell. Infinity in the next matrix must not count as NaN.
    m.appendCell(0, 0, nan);
    m.appendCell(2, 1, nan);
    m.appendCell(0, 0, T(1)); // would merge with the first NaN
    clean.appendCell(1, 1, std::numeric_limits<T>::infinity());
    // The switch is off here and on just below, so an answer kept from this call must not outlast
    // the change.
    EXPECT_EQ(reported(m), "");
    // The object needs a name: an unnamed temporary would be destroyed at the end of this
    // statement, before the calls below.
    NaNTestOn on;
    EXPECT_EQ(reported(m), "NAN found in UT_SparseMatrixT\n");
    EXPECT_EQ(reported(clean), "");
    EXPECT_EQ(reported(none), "");
    // The report has to look at the cells as they are stored, without consolidating them.
    EXPECT_FALSE(m.isConsolidated());
}

} // namespace
