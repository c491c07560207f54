// The row-slot matrix's MATLAB and MatrixMarket text, checked against scipy's reader.
#include "../support/Oracle.h"

#include <UT/UT_MutableString.h>
#include <UT/UT_SparseMatrixRowSlotsT.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{

template <typename M> class UT_SparseMatrixRowSlotsTText : public ::testing::Test
{
};
using Layouts = ::testing::Types<UT_SparseMatrixRowSlotsT<double, int32_t, true>,
                                 UT_SparseMatrixRowSlotsT<float, int64_t, false>>;
// With no name generator given, gtest numbers the two instances. Between them they cover both
// layouts, both value types and both index widths.
TYPED_TEST_SUITE(UT_SparseMatrixRowSlotsTText, Layouts);

/// 3 rows of 2 slots: row 0 holds (0, 4) and (2, 1.5), row 1 nothing, row 2 holds (1, -2) and
/// then an empty slot.
template <typename M> M sample()
{
    M m(3, 2);
    // The counter is carried from one append to the next within row 0 and reset for row 2. Row 1
    // is skipped, so its slots keep the empty mark.
    int32_t slot = 0;
    m.appendToRow(0, 0, 4, slot);
    m.appendToRow(0, 2, 1.5, slot);
    slot = 0;
    m.appendToRow(2, 1, -2, slot);
    return m;
}

TYPED_TEST(UT_SparseMatrixRowSlotsTText, WritesTheOccupiedSlotsRowByRow)
{
    const TypeParam m = sample<TypeParam>();
    std::ostringstream matlab, market;
    // The writer returns the stream it was given, and the space in the name becomes an underscore.
    // Rows and columns are written from 1, so the stored (0, 2, 1.5) appears as row 1, column 3.
    // Empty slots leave no trace.
    EXPECT_EQ(&m.writeMatlab(matlab, UT_MutableString("my matrix")), &matlab);
    EXPECT_EQ(matlab.str(), "my_matrix=sparse([1 1 3 ],...\n  [1 3 2 ],...\n  [4 1.5 -2 ], 3, 3);\n");
    m.writeMatrixMarket(market);
    EXPECT_EQ(market.str(), "%%MatrixMarket matrix coordinate real general\n3 3 3\n1 1 4\n1 3 1.5\n3 2 -2\n");

    // Two rows with three empty slots still give a 2 x 2 header: the column count follows the
    // rows, not the slots.
    const TypeParam none(2, 3);
    std::ostringstream empty;
    none.writeMatrixMarket(empty);
    EXPECT_EQ(empty.str(), "%%MatrixMarket matrix coordinate real general\n2 2 0\n");
}

TEST(UT_SparseMatrixRowSlotsTTextOracle, MatrixMarketIsReadByScipy)
{
    if (!oracle::pythonHas({"numpy", "scipy"}))
        GTEST_SKIP() << "python3 with numpy and scipy is not installed";
    UT_SparseMatrixRowSlotsT<double, int64_t, true> m(40, 4);
    for (int64_t r = 0; r < 40; ++r)
    {
        int32_t slot = 0;
        // Rows hold 0 to 4 entries, unsorted but without repeated columns. Row 4 gets columns 28,
        // 1, 14, 27 with values 4/3, 2/3, 0, -2/3; the stored 0 counts as an entry as well.
        for (int64_t k = 0; k < r % 5; ++k)
            m.appendToRow(r, (r * 7 + k * 13) % 40, double(r - 2 * k) / 3.0, slot);
    }
    std::ostringstream os;
    // Seventeen significant digits are enough for a double to survive the trip through text, which
    // the thirds used here need.
    os.precision(17);
    m.writeMatrixMarket(os);
    const oracle::Result r = oracle::runPython(R"(
import sys, io, scipy.io
a = scipy.io.mmread(io.StringIO(sys.stdin.read())).tocsr()
a.sort_indices()
print(a.shape[0], a.shape[1], a.nnz)
for i in range(a.shape[0]):
    print(' '.join('%d:%r' % (c, v) for c, v in zip(a.indices[a.indptr[i]:a.indptr[i + 1]], a.data[a.indptr[i]:a.indptr[i + 1]])))
)", os.str());
    ASSERT_TRUE(r.exited()) << r.output;
    std::ostringstream expect;
    expect.precision(17);
    int64_t count = 0;
    std::ostringstream rows;
    for (int64_t i = 0; i < 40; ++i)
    {
        std::vector<std::pair<int64_t, double>> cells;
        // The slot bound is tested first, so a full row does not read a fifth slot.
        for (int32_t s = 0; s < 4 && m.getColumns()[m.index(i, s)] != -1; ++s)
            cells.emplace_back(m.getColumns()[m.index(i, s)], m.getValues()[m.index(i, s)]);
        std::sort(cells.begin(), cells.end());
        count += int64_t(cells.size());
        for (size_t k = 0; k < cells.size(); ++k)
        {
            char value[64];
            std::snprintf(value, sizeof value, "%.17g", cells[k].second);
            rows << (k ? " " : "") << cells[k].first << ":" << value;
        }
        // Empty rows still produce a line, which keeps the two texts aligned row by row.
        rows << "\n";
    }
    expect << "40 40 " << count << "\n" << rows.str();
    // Python's repr gives the shortest text that reads back exactly; compare numbers instead.
    std::istringstream got(r.output), want(expect.str());
    for (std::string a, b; std::getline(want, b);)
    {
        ASSERT_TRUE(std::getline(got, a)) << r.output;
        std::istringstream as(a), bs(b);
        for (std::string x, y; bs >> y;)
        {
            ASSERT_TRUE(as >> x) << a;
            // The size line has no colon. find() then returns npos, so the first substr yields the
            // whole token, and npos + 1 wraps to 0, so the second does too.
            const size_t cx = x.find(':'), cy = y.find(':');
            EXPECT_EQ(x.substr(0, cx), y.substr(0, cy)) << a;
            EXPECT_EQ(std::stod(x.substr(cx + 1)), std::stod(y.substr(cy + 1))) << a;
        }
    }
}

} // namespace
