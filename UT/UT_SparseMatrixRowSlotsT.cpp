/*
 * Stores a square sparse matrix as a fixed number of slots per row, with column -1 marking an
 * empty slot, and provides products, dot products, slot sorting, a conjugate gradient solve and
 * text export. The occupied slots of a row are expected to come first, because most row walks stop
 * at the first -1. Threaded methods hand a range of rows or blocks to a matching Range method, and
 * the Serial variants call the same method with one job. The products all end in multiplyRows,
 * which has one loop order for slot-major storage and another for row-major.
 */
#include "UT_SparseMatrixRowSlotsT.h"

#include "UT_JobFunctor.h"
#include "UT_MatlabName.h"
#include "UT_SparseBlockPartials.h"
#include "UT_SparseMatrixDiagCSRT.h"
#include "UT_SparsePCG.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>

namespace
{
// Rows covered by one dot product partial. Callers of the multVecAndDotBlocks methods must provide
// one double per started block, so 2500 rows need 3.
constexpr int64_t theRowBlock = 1024;

// Shifts the data pointer so that it can be indexed with the vector's own indices, the first of
// which is nl().
template <typename T> T* indexBase(UT_VectorT<T>& v) { return v.data() - v.nl(); }
template <typename T> const T* indexBase(const UT_VectorT<T>& v) { return v.data() - v.nl(); }

/// A total order on values: ascending, NaN after every number (all NaNs alike).
template <typename T> bool lessNaNLast(T a, T b) { return !std::isnan(a) && (std::isnan(b) || a < b); }
} // namespace

// ---------------------------------------------------------------------------------------------
// Storage
// ---------------------------------------------------------------------------------------------

template <typename T, typename I, bool SlotMajor> void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::clear()
{
    myNumRows = 0;
    mySlotsPerRow = 0;
    myValues.changeCapacity(0);
    myColumns.changeCapacity(0);
}

// Drops the old contents, then marks all slots empty. The entry count is formed in 64 bits, so
// 32-bit row indices do not overflow it, and a negative product is treated as 0.
template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::init(I rows, int32_t slotsPerRow)
{
    clear();
    myNumRows = rows;
    mySlotsPerRow = slotsPerRow;
    const int64_t entries = std::max<int64_t>(int64_t(rows) * int64_t(slotsPerRow), 0);
    myValues.resize(entries);
    myColumns.resize(entries);
    std::fill(myValues.data(), myValues.data() + entries, T(0));
    // The -1 is what marks a slot as empty; the zero values alone would not stop a row walk.
    std::fill(myColumns.data(), myColumns.data() + entries, I(-1));
}

// Adds each off-diagonal value of the listed rows to the diagonal of the row named by its column.
// If row 2 holds 5 in column 0 and 7 in column 2, listing row 2 adds 5 to the diagonal of row 0
// and leaves the 7 alone. A row listed twice is added twice. Only off-diagonal slots are read and
// only diagonal ones written, so no listed row sees the effect of another.
template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::addRowsToDiagonals(const UT_Array<int64_t>& rows)
{
    for (int64_t k = 0; k < rows.size(); ++k)
    {
        const I r = I(rows[k]);
        for (int32_t s = 0; s < mySlotsPerRow; ++s)
        {
            const int64_t e = index(r, s);
            const I c = myColumns[e];
            if (c == -1)
                break;
            if (c == r)
                continue;
            // Searches row c for its diagonal slot. If there is none, the value is not added
            // anywhere, since no slot is created.
            for (int32_t d = 0; d < mySlotsPerRow; ++d)
            {
                const int64_t f = index(c, d);
                if (myColumns[f] == -1)
                    break;
                if (myColumns[f] == c)
                {
                    myValues[f] = myValues[e] + myValues[f];
                    break;
                }
            }
        }
    }
}

template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::rowsForJob(const UT_JobInfo& info, I& start, I& end) const
{
    if constexpr (std::is_same_v<I, int32_t>)
        info.splitRange(int32_t(myNumRows), start, end);
    else
        info.splitRange(myNumRows, start, end);
}

template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::getInverseDiagonal(UT_VectorT<T>& out) const
{
    // Jobs write disjoint rows of out and only read the matrix, so they need no locking.
    UTrunJobs(shouldMultiThread(), [this, &out](const UT_JobInfo& info) { getInverseDiagonalRange(out, info); });
}

template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::getInverseDiagonalSerial(UT_VectorT<T>& out) const
{
    getInverseDiagonalRange(out, UT_JobInfo(0, 1, nullptr, nullptr));
}

// Looks for the first diagonal slot of each row and writes its reciprocal, so 4 gives 0.25. A row
// without a diagonal slot gets 0. out must already cover the row indices, as it is not resized
// here.
template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::getInverseDiagonalRange(UT_VectorT<T>& out,
                                                                        const UT_JobInfo& info) const
{
    I r0, r1;
    rowsForJob(info, r0, r1);
    T* os = indexBase(out);
    for (I r = r0; r < r1; ++r)
    {
        T inverse = 0;
        for (int32_t s = 0; s < mySlotsPerRow; ++s)
        {
            const int64_t e = index(r, s);
            const I c = myColumns[e];
            if (c == -1)
                break;
            if (c == r)
            {
                T v = myValues[e];
                // Replacing zero by infinity makes the division below give 0, the same result as
                // for a missing diagonal.
                if (v == 0)
                    v = std::numeric_limits<T>::infinity();
                inverse = T(1) / v;
                break;
            }
        }
        os[r] = inverse;
    }
}

// Cells are appended by row and, within a row, in slot order, so columns ascend only if the rows
// have been sorted before. The reservation counts empty slots as well as occupied ones.
template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::appendToCellMatrix(UT_SparseMatrixT<T, false>& out) const
{
    const int32_t n = int32_t(uint32_t(myNumRows) * uint32_t(mySlotsPerRow));
    if (out.getCapacity() < n)
        out.reserve(n);
    for (int64_t r = 0; r < myNumRows; ++r)
        for (int32_t s = 0; s < mySlotsPerRow; ++s)
        {
            const int64_t e = index(I(r), s);
            if (myColumns[e] == -1)
                break;
            out.appendCell(int32_t(r), int32_t(myColumns[e]), myValues[e]);
        }
}

// ---------------------------------------------------------------------------------------------
// Products
// ---------------------------------------------------------------------------------------------

template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::multiplyRows(const T* xs, T* ys, I r0, I r1) const
{
    const T* values = myValues.data();
    const I* columns = myColumns.data();
    if constexpr (SlotMajor)
    {
        // Slot by slot across the rows, so both arrays and y are walked contiguously.
        if (mySlotsPerRow <= 0)
        {
            // Without slots there is no first pass to assign y, so the rows are zeroed here.
            std::fill(ys + r0, ys + r1, T(0));
            return;
        }
        {
            // The first slot assigns y instead of adding to it, which saves a separate clearing
            // pass. The plain offset r0 works because in this layout slot 0 of all rows sits at
            // the start of the arrays.
            const T* v = values + r0;
            const I* c = columns + r0;
            for (I r = r0; r < r1; ++r, ++v, ++c)
                ys[r] = *c != -1 ? *v * xs[*c] : T(0);
        }
        // Later slots add to y. Since y is already being written while x is still needed, the two
        // vectors must not overlap. An empty slot is skipped, not taken as the end of its row,
        // because the loop runs across rows.
        for (int32_t s = 1; s < mySlotsPerRow; ++s)
        {
            const T* v = values + index(r0, s);
            const I* c = columns + index(r0, s);
            for (I r = r0; r < r1; ++r, ++v, ++c)
                if (*c != -1)
                    ys[r] = *v * xs[*c] + ys[r];
        }
    }
    else
    {
        // A row's slots are adjacent in this layout, so one pointer pair serves the whole row and
        // the sum can stop at the first empty slot.
        for (I r = r0; r < r1; ++r)
        {
            const T* v = values + index(r, 0);
            const I* c = columns + index(r, 0);
            T t = 0;
            for (int32_t s = 0; s < mySlotsPerRow && c[s] != -1; ++s)
                t = t + xs[c[s]] * v[s];
            ys[r] = t;
        }
    }
}

template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::multiplyVector(const UT_VectorT<T>& x, UT_VectorT<T>& y) const
{
    UTrunJobs(shouldMultiThread(), [this, &x, &y](const UT_JobInfo& info) { multiplyVectorRange(x, y, info); });
}

template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::multiplyVectorSerial(const UT_VectorT<T>& x,
                                                                     UT_VectorT<T>& y) const
{
    multiplyVectorRange(x, y, UT_JobInfo(0, 1, nullptr, nullptr));
}

template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::multiplyVectorRange(const UT_VectorT<T>& x, UT_VectorT<T>& y,
                                                                    const UT_JobInfo& info) const
{
    I r0, r1;
    rowsForJob(info, r0, r1);
    // An empty range returns before any pointer is offset.
    if (r0 < r1)
        multiplyRows(indexBase(x), indexBase(y), r0, r1);
}

template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::multVecAndDot(const UT_VectorT<T>& x, UT_VectorT<T>& y,
                                                              double* dot) const
{
    // Passing the full row count as the limit lets all rows take part in the dot product.
    multVecAndDot(x, y, dot, myNumRows);
}

// Computes y for all rows but sums x . y only over rows below rowLimit. The partials are added in
// block order after the jobs finish, so the rounding of the sum does not depend on how blocks were
// shared out.
template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::multVecAndDot(const UT_VectorT<T>& x, UT_VectorT<T>& y,
                                                              double* dot, int64_t rowLimit) const
{
    // Counts blocks from all rows, not from rowLimit, because the blocks past the limit still have
    // y to compute and a partial to fill.
    const int64_t blocks = (myNumRows + theRowBlock - 1) / theRowBlock;
    if (blocks <= 0)
    {
        *dot = 0.0;
        return;
    }
    UT_SparseBlockPartials partials(blocks);
    double* ps = partials.data();
    multVecAndDotBlocks(x, y, ps, rowLimit);
    double sum = ps[0];
    for (int64_t b = 1; b < blocks; ++b)
        sum += ps[b];
    *dot = sum;
}

template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::multVecAndDotBlocks(const UT_VectorT<T>& x, UT_VectorT<T>& y,
                                                                    double* partials) const
{
    multVecAndDotBlocks(x, y, partials, myNumRows);
}

template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::multVecAndDotBlocks(const UT_VectorT<T>& x, UT_VectorT<T>& y,
                                                                    double* partials, int64_t rowLimit) const
{
    UTrunJobs(shouldMultiThread(), [this, &x, &y, partials, rowLimit](const UT_JobInfo& info)
    {
        multVecAndDotBlocksRange(x, y, partials, rowLimit, info);
    });
}

template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::multVecAndDotBlocksSerial(const UT_VectorT<T>& x,
                                                                          UT_VectorT<T>& y, double* partials) const
{
    multVecAndDotBlocksRange(x, y, partials, myNumRows, UT_JobInfo(0, 1, nullptr, nullptr));
}

template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::multVecAndDotBlocksSerial(const UT_VectorT<T>& x,
                                                                          UT_VectorT<T>& y, double* partials,
                                                                          int64_t rowLimit) const
{
    multVecAndDotBlocksRange(x, y, partials, rowLimit, UT_JobInfo(0, 1, nullptr, nullptr));
}

template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::multVecAndDotBlocksRange(const UT_VectorT<T>& x,
                                                                         UT_VectorT<T>& y, double* partials,
                                                                         const UT_JobInfo& info) const
{
    multVecAndDotBlocksRange(x, y, partials, myNumRows, info);
}

// The job range is in blocks, so no two jobs write the same partial or the same row of y. For each
// chunk the product runs first, because the partials are formed from the finished y values.
template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::multVecAndDotBlocksRange(const UT_VectorT<T>& x,
                                                                         UT_VectorT<T>& y, double* partials,
                                                                         int64_t rowLimit,
                                                                         const UT_JobInfo& info) const
{
    const int64_t blocks = (myNumRows + theRowBlock - 1) / theRowBlock;
    int64_t b0, b1;
    info.splitRange(blocks, b0, b1);
    const T* xs = indexBase(x);
    T* ys = indexBase(y);
    // A row's value depends on its own slots only, so the slot-major product runs over a few
    // blocks at a time (longer runs of each slot's entries) before their partials are formed
    // while y is still in cache.
    constexpr int64_t theChunk = SlotMajor ? 16 : 1;
    // A slot-major chunk spans 16 blocks, or 16384 rows. For blocks 0 to 20 the chunks are 0 to 16
    // and 16 to 20, and the last one is also cut at the row count.
    for (int64_t c0 = b0; c0 < b1; c0 += theChunk)
    {
        const int64_t c1 = std::min(c0 + theChunk, b1);
        multiplyRows(xs, ys, I(theRowBlock * c0), I(std::min(theRowBlock * c1, myNumRows)));
        for (int64_t b = c0; b < c1; ++b)
        {
            const int64_t r0 = theRowBlock * b;
            // With 3000 rows and a rowLimit of 1500, the blocks sum rows 0 to 1023, rows 1024 to
            // 1499 and nothing. The third still stores 0, so the caller can add all partials
            // without checking the limit.
            const int64_t rd = std::min({r0 + theRowBlock, myNumRows, rowLimit});
            double p = 0.0;
            // The product is rounded to T before it is widened, so only the summation gains from
            // double precision.
            for (int64_t r = r0; r < rd; ++r)
                p = p + double(T(xs[r] * ys[r]));
            partials[b] = p;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Sorting the slots of each row
// ---------------------------------------------------------------------------------------------

template <typename T, typename I, bool SlotMajor> void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::sortRows()
{
    UTrunJobs(shouldMultiThread(), [this](const UT_JobInfo& info) { sortRowsRange(info); });
}

template <typename T, typename I, bool SlotMajor> void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::sortRowsSerial()
{
    sortRowsRange(UT_JobInfo(0, 1, nullptr, nullptr));
}

// Copies a row's occupied slots into a buffer, sorts them by column and writes them back.
// Duplicate columns are kept, not merged. Each job has its own buffer, reused from row to row, so
// jobs share nothing but the matrix and touch separate rows of it.
template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::sortRowsRange(const UT_JobInfo& info)
{
    // Column and value are held together so that sorting moves them as a pair, whatever the matrix
    // layout.
    struct ut_Slot
    {
        I column;
        T value;
    };
    I r0, r1;
    rowsForJob(info, r0, r1);
    UT_Array<ut_Slot> slots(std::max<int64_t>(mySlotsPerRow, 0));
    for (I r = r0; r < r1; ++r)
    {
        slots.clear();
        for (int32_t s = 0; s < mySlotsPerRow; ++s)
        {
            const int64_t e = index(r, s);
            if (myColumns[e] == -1)
                break;
            slots.append(ut_Slot{myColumns[e], myValues[e]});
        }
        // Equal columns go by value, NaN last: a plain '<' on values is no strict weak order
        // once a NaN is among them.
        std::sort(slots.data(), slots.data() + slots.size(), [](const ut_Slot& a, const ut_Slot& b)
        {
            // Breaking ties by value makes the result independent of the order in which duplicates
            // were stored: 3, NaN and 1 in one column become 1, 3, NaN.
            return a.column < b.column || (a.column == b.column && lessNaNLast(a.value, b.value));
        });
        // As many slots are written as were read, so the empty ones behind them keep their -1.
        for (int32_t k = 0; k < int32_t(slots.size()); ++k)
        {
            const int64_t e = index(r, k);
            myColumns[e] = slots[k].column;
            myValues[e] = slots[k].value;
        }
    }
    slots.changeCapacity(0);
}

// ---------------------------------------------------------------------------------------------
// Conjugate gradient
// ---------------------------------------------------------------------------------------------

template <typename T, typename I, bool SlotMajor>
float UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::solveConjugateGradient(
    UT_VectorT<T>& x, const UT_VectorT<T>& b, const UT_SparseMatrixDiagCSRT<T>* preconditioner, T tolerance,
    int32_t maxIterations, int32_t* iterations) const
{
    // The solver is shared with UT_SparseMatrixDiagCSRT; this matrix is passed as the system,
    // while the preconditioner is of that other type.
    return UTsparsePCG(*this, x, b, preconditioner, tolerance, maxIterations, iterations);
}

// Writes a MATLAB sparse() call from three lists: rows, columns and values. Each list is a
// separate pass over the same slots in the same order, so entries at equal positions belong
// together. Indices are raised by one because MATLAB counts from 1: a value 5 at row 0, column 2
// appears as 1, 3 and 5.
template <typename T, typename I, bool SlotMajor>
std::ostream& UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::writeMatlab(std::ostream& os, const UT_MutableString& name) const
{
    // Every occupied slot of each row, up to its first empty one.
    auto each = [this, &os](auto field) {
        for (int64_t r = 0; r < myNumRows; ++r)
            for (int32_t s = 0; s < mySlotsPerRow && myColumns[index(I(r), s)] != -1; ++s)
                os << field(r, myColumns[index(I(r), s)], myValues[index(I(r), s)]) << " ";
    };
    os << UTmatlabIdentifier(name) << "=sparse([";
    each([](int64_t r, I, T) { return r + 1; });
    os << "],..." << std::endl << "  [";
    each([](int64_t, I c, T) { return int64_t(c) + 1; });
    os << "],..." << std::endl << "  [";
    each([](int64_t, I, T v) { return v; });
    // The row count is given for both dimensions, so trailing empty rows and columns keep their
    // place in the result.
    os << "], " << myNumRows << ", " << myNumRows << ");" << std::endl;
    return os;
}

template <typename T, typename I, bool SlotMajor>
void UT_SparseMatrixRowSlotsT<T, I, SlotMajor>::writeMatrixMarket(std::ostream& os) const
{
    // The size line has to state the number of entry lines that follow. This count covers all
    // slots, while the loop below stops at a row's first empty one, so the two agree only if
    // occupied slots come first.
    const int64_t entries = std::count_if(myColumns.begin(), myColumns.end(), [](I c) { return c != -1; });
    os << "%%MatrixMarket matrix coordinate real general" << std::endl;
    os << myNumRows << " " << myNumRows << " " << entries << std::endl;
    // Matrix Market coordinates also start at 1, hence the increments. The column is widened to 64
    // bits before one is added.
    for (int64_t r = 0; r < myNumRows; ++r)
        for (int32_t s = 0; s < mySlotsPerRow && myColumns[index(I(r), s)] != -1; ++s)
            os << r + 1 << " " << int64_t(myColumns[index(I(r), s)]) + 1 << " " << myValues[index(I(r), s)] << std::endl;
}

// Instantiates both value types with both index widths and both layouts. The definitions are in
// this file, so a further combination would need its own line.
template class UT_SparseMatrixRowSlotsT<float, int64_t, true>;
template class UT_SparseMatrixRowSlotsT<float, int64_t, false>;
template class UT_SparseMatrixRowSlotsT<float, int32_t, true>;
template class UT_SparseMatrixRowSlotsT<float, int32_t, false>;
template class UT_SparseMatrixRowSlotsT<double, int64_t, true>;
template class UT_SparseMatrixRowSlotsT<double, int64_t, false>;
template class UT_SparseMatrixRowSlotsT<double, int32_t, true>;
template class UT_SparseMatrixRowSlotsT<double, int32_t, false>;
