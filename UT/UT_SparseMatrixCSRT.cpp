/*
 * Stores a sparse matrix as one array of column/value cells plus an array of rows + 1 offsets, row
 * i being the cells from offset i up to offset i + 1. The filling methods sort, merge and drop
 * cells and then settle the offsets; the solves, factorizations and dense print rely on the
 * ascending columns this gives each row to stop at the diagonal or to walk two rows side by side.
 * Where rows are handled in parallel, each job writes just the results of its own rows. Many sums
 * are accumulated in double and rounded to T at the end.
 */
#include "UT_SparseMatrixCSRT.h"

#include "UT_BinaryEncoding.h"
#include "UT_EnvControl.h"
#include "UT_IStream.h"
#include "UT_Interrupt.h"
#include "UT_ParallelLoop.h"
#include "UT_SparseBlockPartials.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>

// A float cell is padded to the size of a double one, so both precisions take the same room per
// entry.
static_assert(sizeof(UT_SparseMatrixCSRT<float>::ColumnValue) == 16 && sizeof(UT_SparseMatrixCSRT<double>::ColumnValue) == 16);
static_assert(sizeof(UT_SparseMatrixCSRT<float>::Triplet) == 24 && sizeof(UT_SparseMatrixCSRT<double>::Triplet) == 24);

namespace
{
/// The address at which element index 0 of v would lie, so that p[j] is v(j) for every j
/// within its bounds.
template <typename T> T* indexBase(UT_VectorT<T>& v) { return v.data() - v.nl(); }
// With bounds 1..n the result lies one element before the data, so p[1] is the first element; it
// may be indexed within the vector's bounds but not read at 0.
template <typename T> const T* indexBase(const UT_VectorT<T>& v) { return v.data() - v.nl(); }

/// The fill rule: an entry is dropped when the tolerance is at or above its magnitude (never a
/// NaN).
template <typename T> bool dropped(T value, T dropTolerance) { return dropTolerance >= std::abs(value); }

// The block size is fixed rather than derived from the number of jobs, so the blocks summed in
// multiplyVectorAndDot, and with them the rounding, do not depend on how the work was split.
constexpr int64_t theRowBlock = 1024;
} // namespace

// ---------------------------------------------------------------------------------------------
// Storage and the row writer

template <typename T> void UT_SparseMatrixCSRT<T>::init(int64_t rows, int64_t cols)
{
    myNumRows = rows;
    myNumCols = cols;
    // One offset more than rows, so that the last row has an end too. The resize comes before
    // clear(), which then zeroes the new offsets as well.
    myRowOffsets.resize(rows + 1);
    clear();
}

// Keeps the dimensions: with all offsets 0 each row becomes the empty range from 0 to 0.
template <typename T> void UT_SparseMatrixCSRT<T>::clear()
{
    myCells.clear();
    std::fill(myRowOffsets.data(), myRowOffsets.data() + myRowOffsets.size(), int64_t(0));
}

// Relies on NaN being the one value that differs from itself; stops at the first one found.
template <typename T> bool UT_SparseMatrixCSRT<T>::hasNaN() const
{
    for (const ColumnValue& c : myCells)
        if (c.value != c.value)
            return true;
    return false;
}

// The row being written is the tail of the cell array, so its cells run from its start offset to
// the end. Ascending columns are appended at once; others are searched from the back. With columns
// 2, 5, 9 present, adding 5 sums into the existing cell, while adding 7 shifts 9 up. A sum that
// becomes 0 stays stored.
template <typename T> void UT_SparseMatrixCSRT<T>::RowWriter::addToRow(int64_t column, T value)
{
    UT_Array<ColumnValue>& cells = myMatrix->myCells;
    const int64_t start = myMatrix->myRowOffsets[myCurrentRow];
    // k below start means that the row is still empty; without that test the previous row's last
    // cell would be compared.
    int64_t k = cells.size() - 1;
    if (k < start || cells[k].column < column)
    {
        cells.append(ColumnValue(column, value));
        return;
    }
    // From the row's last cell back to the first whose column is at or below the new one.
    while (k >= start && cells[k].column > column)
        --k;
    if (k >= start && cells[k].column == column)
    {
        cells[k].value += value;
        return;
    }
    // When the new column is the smallest, k has run down to start - 1 and the cell goes in at the
    // row's start.
    cells.insert(ColumnValue(column, value), k + 1);
}

// ---------------------------------------------------------------------------------------------
// Filling

template <typename T> int64_t UT_SparseMatrixCSRT<T>::mergeRow(ColumnValue* first, int64_t n, T dropTolerance)
{
    // Sorting brings equal columns together so that one pass can sum them. Cells of equal column
    // come in no fixed order, which can change the rounding of a sum of three or more.
    std::sort(first, first + n,
              [](const ColumnValue& a, const ColumnValue& b) { return a.column < b.column; });
    // The index of the last kept cell, -1 while there is none. The tolerance is tested on finished
    // sums: (3, 1), (1, 2), (3, -1) with tolerance 0 sorts to columns 1, 3, 3, the sum for column
    // 3 is 0, and 1 is returned.
    int64_t kept = -1;
    for (int64_t i = 0; i < n; ++i)
    {
        if (kept >= 0 && first[i].column == first[kept].column)
        {
            first[kept].value += first[i].value;
            continue;
        }
        // A new column settles the last kept cell: one the tolerance drops is overwritten.
        if (kept < 0 || !dropped(first[kept].value, dropTolerance))
            ++kept;
        first[kept] = first[i];
    }
    // No new column follows the last cell to settle it, so it is tested here.
    if (kept >= 0 && dropped(first[kept].value, dropTolerance))
        --kept;
    return kept + 1;
}

template <typename T>
void UT_SparseMatrixCSRT<T>::setValuesFromTriplets(const UT_Array<Triplet>& triplets, T dropTolerance)
{
    // The counting below starts from these zeroed offsets.
    clear();
    if (myNumRows == 0 || triplets.isEmpty())
        return;

    // Counting sort by row: offsets[r + 1] first counts row r, then holds its start, and after
    // the placement its end.
    int64_t* offsets = myRowOffsets.data();
    // Rows index the offsets directly, so each triplet's row must lie in 0..myNumRows - 1.
    for (const Triplet& t : triplets)
        ++offsets[t.row + 1];
    int64_t total = 0;
    // With 2, 0 and 3 triplets in rows 0 to 2, offsets go from 0, 2, 0, 3 to the starts 0, 0, 2,
    // 2, and the placement moves them on to the ends 0, 2, 2, 5.
    for (int64_t i = 1; i <= myNumRows; ++i)
    {
        const int64_t count = offsets[i];
        offsets[i] = total;
        total += count;
    }
    myCells.resize(triplets.size());
    ColumnValue* cells = myCells.data();
    for (const Triplet& t : triplets)
        cells[offsets[t.row + 1]++] = ColumnValue(t.column, t.value);

    // The rows own disjoint ranges of cells and can be merged in parallel. They keep their old
    // ranges for now: positions freed by merging are set to 0 for the serial pass to squeeze out.
    UTparallelLoopIfLarge(UT_BlockedRange<int64_t>(0, myNumRows), [&](const UT_BlockedRange<int64_t>& r)
    {
        for (int64_t i = r.begin(); i < r.end(); ++i)
        {
            const int64_t begin = offsets[i];
            const int64_t end = offsets[i + 1];
            for (int64_t k = begin + mergeRow(cells + begin, end - begin, dropTolerance); k < end; ++k)
                cells[k].value = 0;
        }
    }, 0, 64);

    // The zero pass: the spare positions, and zero sums that a negative tolerance let through.
    int64_t kept = 0;
    // Carries the row's old start, since the offset it would be read from has already been
    // replaced by the compacted one. kept never passes k, so the cells can be moved down in place.
    int64_t begin = 0;
    for (int64_t i = 0; i < myNumRows; ++i)
    {
        const int64_t end = offsets[i + 1];
        for (int64_t k = begin; k < end; ++k)
            if (cells[k].value != T(0))
                cells[kept++] = cells[k];
        begin = end;
        offsets[i + 1] = kept;
    }
    myCells.resize(kept);
}

template <typename T>
void UT_SparseMatrixCSRT<T>::addTriplets(UT_Array<Triplet>& triplets, bool sorted, T dropTolerance)
{
    // A caller passing sorted promises triplets ascending by row and then column; the merge below
    // looks at the next one alone.
    if (!sorted)
        UTparallelSort(triplets.begin(), triplets.end(), std::less<Triplet>());

    UT_Array<ColumnValue> old;
    old.swap(myCells);
    // The old offsets are copied because the loop rewrites myRowOffsets while it still needs to
    // know where the old rows end.
    const UT_Array<int64_t> oldOffsets(myRowOffsets);
    myCells.raiseCapacity(triplets.size());

    const int64_t numOld = old.size();
    const int64_t numTriplets = triplets.size();
    int64_t i = 0;        // next old cell
    int64_t oldRow = 0;   // its row
    int64_t t = 0;        // next triplet
    int64_t lastRow = 0;  // the row of the previous step
    // Called before a cell is appended: sets the start of each row after the last one up to this
    // one. Moving from row 1 to row 4 with 7 cells stored sets offsets 2, 3 and 4 to 7, which
    // makes rows 2 and 3 empty; staying in the same row changes nothing.
    auto enterRow = [&](int64_t row)
    {
        for (int64_t k = lastRow + 1; k <= row; ++k)
            myRowOffsets[k] = myCells.size();
        lastRow = std::max(lastRow, row);
    };
    while (i < numOld || t < numTriplets)
    {
        // Steps over old rows that are empty or used up; i being a valid cell guarantees that a
        // row containing it is found.
        if (i < numOld)
            while (oldOffsets[oldRow + 1] <= i)
                ++oldRow;
        const bool haveOld = i < numOld;
        const bool haveTriplet = t < numTriplets;
        const Triplet* tr = haveTriplet ? &triplets[t] : nullptr;
        // Of the next old cell and the next triplet, the smaller by row and column goes first;
        // when neither is smaller they share a position and the last branch sums them.
        const bool tripletFirst =
            haveTriplet && (!haveOld || tr->row < oldRow || (tr->row == oldRow && tr->column < old[i].column));
        const bool oldFirst =
            haveOld && (!haveTriplet || oldRow < tr->row || (oldRow == tr->row && old[i].column < tr->column));
        if (tripletFirst)
        {
            enterRow(tr->row);
            const int64_t count = myCells.size();
            // A repeated triplet lands on the cell just written, whether that came from a triplet
            // or from a sum with an old cell. The offset comparison keeps the last cell of an
            // earlier row with the same column out of it. The tolerance applies to sums; a triplet
            // that meets no partner is stored as it is.
            if (count > myRowOffsets[tr->row] && myCells[count - 1].column == tr->column)
            {
                const T sum = tr->value + myCells[count - 1].value;
                if (std::abs(sum) > dropTolerance)
                    myCells[count - 1].value = sum;
                else
                    myCells.popBack();
            }
            else
                myCells.append(ColumnValue(tr->column, tr->value));
            ++t;
        }
        else if (oldFirst)
        {
            enterRow(oldRow);
            myCells.append(old[i]);
            ++i;
        }
        else
        {
            enterRow(oldRow);
            const T sum = tr->value + old[i].value;
            if (std::abs(sum) > dropTolerance)
                myCells.append(ColumnValue(tr->column, sum));
            ++i;
            ++t;
        }
    }
    // The rows after the last one entered are empty and start at the end of the cells; this also
    // sets the final offset.
    for (int64_t k = lastRow + 1; k <= myNumRows; ++k)
        myRowOffsets[k] = myCells.size();
}

template <typename T> void UT_SparseMatrixCSRT<T>::setValuesFromRows(RowLists& rowLists, T dropTolerance)
{
    // Each list is merged in place and cut to its kept cells, so the caller's rowLists are changed
    // by the call. There must be a list for each row.
    UTparallelLoopIfLarge(UT_BlockedRange<int64_t>(0, myNumRows), [&](const UT_BlockedRange<int64_t>& r)
    {
        for (int64_t i = r.begin(); i < r.end(); ++i)
        {
            UT_Array<ColumnValue>& list = rowLists[i];
            list.resize(mergeRow(list.data(), list.size(), dropTolerance));
        }
    }, 0, 32);

    clear();
    // The merged sizes have to be known for all rows before any row knows its place, hence a
    // serial sum between the two parallel passes.
    int64_t total = 0;
    for (int64_t i = 0; i < myNumRows; ++i)
    {
        total += rowLists[i].size();
        myRowOffsets[i + 1] = total;
    }
    myCells.resize(total);

    // With the offsets final, each row copies into a range of its own.
    UTparallelLoopIfLarge(UT_BlockedRange<int64_t>(0, myNumRows), [&](const UT_BlockedRange<int64_t>& r)
    {
        for (int64_t i = r.begin(); i < r.end(); ++i)
            std::copy_n(rowLists[i].data(), rowLists[i].size(), myCells.data() + myRowOffsets[i]);
    }, 0, 32);
}

template <typename T>
void UT_SparseMatrixCSRT<T>::multiplyMatrix(const UT_SparseMatrixCSRT& b, UT_SparseMatrixCSRT& result,
                                            T dropTolerance) const
{
    // result has to be given its dimensions beforehand, with as many rows as this matrix: its row
    // count sizes the lists that the loop fills by row.
    RowLists lists(result.myNumRows, result.myNumRows);
    UTparallelLoopIfLarge(UT_BlockedRange<int64_t>(0, myNumRows), [&](const UT_BlockedRange<int64_t>& r)
    {
        for (int64_t i = r.begin(); i < r.end(); ++i)
        {
            // One block for the row's products, instead of growing it step by step.
            int64_t products = 0;
            // An upper bound for the row, before equal columns are merged: cells in columns 2 and
            // 5, where b's rows 2 and 5 hold 3 and 4 cells, give 7 products.
            for (int64_t p = myRowOffsets[i]; p < myRowOffsets[i + 1]; ++p)
                products += b.rowSize(myCells[p].column);
            UT_Array<ColumnValue>& list = lists[i];
            list.changeCapacity(products);
            for (int64_t p = myRowOffsets[i]; p < myRowOffsets[i + 1]; ++p)
            {
                const int64_t k = myCells[p].column;
                const T a = myCells[p].value;
                for (int64_t q = b.myRowOffsets[k]; q < b.myRowOffsets[k + 1]; ++q)
                    list.append(ColumnValue(b.myCells[q].column, b.myCells[q].value * a));
            }
        }
    }, 0, 32);
    // Up to here result's cells are untouched. The lists still hold one entry per product,
    // unsorted and with repeats, which this call sorts and sums.
    result.setValuesFromRows(lists, dropTolerance);
}

// ---------------------------------------------------------------------------------------------
// Forward solves and the level schedule

template <typename T>
double UT_SparseMatrixCSRT<T>::rowDot(const ColumnValue* first, const ColumnValue* last, const T* x)
{
    // Four cells at a time, added in the same order as one at a time.
    double sum = 0;
    // Each product is formed in T and widened before it is added; the loop after this one takes
    // the remaining 0 to 3 cells.
    for (; last - first >= 4; first += 4)
    {
        sum += double(first[0].value * x[first[0].column]);
        sum += double(first[1].value * x[first[1].column]);
        sum += double(first[2].value * x[first[2].column]);
        sum += double(first[3].value * x[first[3].column]);
    }
    for (; first < last; ++first)
        sum += double(first->value * x[first->column]);
    return sum;
}

template <typename T>
void UT_SparseMatrixCSRT<T>::forwardSubstitute(UT_VectorT<T>& x, const UT_VectorT<T>& b, bool unitDiagonal,
                                               T tolerance, bool negate) const
{
    // Uses the cells left of the diagonal and ignores those right of it. Row i reads b(i) before
    // it writes x(i) and otherwise needs x of earlier rows, so x and b may be the same vector.
    T* xs = indexBase(x);
    const T* bs = indexBase(b);
    const ColumnValue* cells = myCells.data();
    for (int64_t i = 0; i < myNumRows; ++i)
    {
        const int64_t end = myRowOffsets[i + 1];
        int64_t k = myRowOffsets[i];
        double sum = 0;
        // Ascending columns let the sum stop at the first cell at or past the diagonal, which
        // leaves k on the diagonal cell if the row has one.
        for (; k < end && cells[k].column < i; ++k)
            sum += double(cells[k].value * xs[cells[k].column]);
        double d = double(bs[i]) - sum;
        if (negate)
            d = -d;
        // With unitDiagonal a stored diagonal is not looked at. Otherwise a missing one, or one
        // within the tolerance, gives x(i) = 0 instead of a division.
        if (unitDiagonal)
            xs[i] = T(d);
        else if (k < end && cells[k].column == i && std::abs(cells[k].value) > tolerance)
            xs[i] = T(d / double(cells[k].value));
        else
            xs[i] = 0;
    }
}

template <typename T>
void UT_SparseMatrixCSRT<T>::forwardSubstituteTranspose(UT_VectorT<T>& x, const UT_VectorT<T>& b,
                                                        bool unitDiagonal, T tolerance, bool negate) const
{
    // Solves with the transpose of the upper triangle while still reading by rows: x(i) first
    // collects what earlier rows contribute to equation i and is then replaced by the solution.
    // That needs a zero start, and x must not share storage with b, which would be cleared too.
    x.clearRange(x.nl(), x.nh());
    T* xs = indexBase(x);
    const T* bs = indexBase(b);
    const ColumnValue* cells = myCells.data();
    for (int64_t i = 0; i < myNumRows; ++i)
    {
        const int64_t end = myRowOffsets[i + 1];
        int64_t k = myRowOffsets[i];
        while (k < end && cells[k].column < i)
            ++k;
        // Tested before unitDiagonal is considered, so a row takes part only if its diagonal cell
        // is stored, whatever its value.
        if (k == end || cells[k].column != i)
        {
            xs[i] = 0; // what earlier rows scattered here is dropped with the row
            continue;
        }
        T c;
        if (unitDiagonal)
            c = bs[i] - xs[i];
        else if (tolerance >= std::abs(cells[k].value))
        {
            xs[i] = 0;
            continue;
        }
        else
            c = (bs[i] - xs[i]) / cells[k].value;
        xs[i] = negate ? -c : c;
        // Row i of the matrix is column i of its transpose: each cell right of the diagonal adds
        // to the sum of a later equation, using c as it was before any negation.
        for (++k; k < end; ++k)
            xs[cells[k].column] += c * cells[k].value;
    }
}

// A row's level is one more than the highest level among the rows it depends on, so rows of one
// level can be processed together. In the lower case, if row 1 uses row 0 and row 3 uses rows 1
// and 2, the levels are {0, 2}, {1} and {3}.
template <typename T> void UT_SparseMatrixCSRT<T>::computeLevels(Levels& levels, bool upper) const
{
    UT_Array<int64_t> level(myNumRows, myNumRows);
    const ColumnValue* cells = myCells.data();
    int64_t highest = -1;
    // An upper triangle's row depends on rows with larger numbers, so rows are visited from the
    // last to the first and the cells from the row's end back to the diagonal.
    if (upper)
    {
        for (int64_t i = myNumRows - 1; i >= 0; --i)
        {
            int64_t l = 0;
            for (int64_t k = myRowOffsets[i + 1] - 1; k >= myRowOffsets[i] && cells[k].column > i; --k)
                l = std::max(l, level[cells[k].column] + 1);
            level[i] = l;
            highest = std::max(highest, l);
        }
    }
    else
    {
        for (int64_t i = 0; i < myNumRows; ++i)
        {
            int64_t l = 0;
            for (int64_t k = myRowOffsets[i]; k < myRowOffsets[i + 1] && cells[k].column < i; ++k)
                l = std::max(l, level[cells[k].column] + 1);
            level[i] = l;
            highest = std::max(highest, l);
        }
    }

    const int64_t numLevels = highest + 1;
    // Counting first lets each level's list be allocated once at its final length.
    UT_Array<int64_t> counts(numLevels, numLevels);
    for (int64_t i = 0; i < myNumRows; ++i)
        ++counts[level[i]];
    levels.changeCapacity(0);
    levels.changeCapacity(numLevels);
    for (int64_t l = 0; l < numLevels; ++l)
        levels.append(UT_Array<int64_t>(counts[l]));
    // Filling by ascending row number keeps each level's list sorted.
    for (int64_t i = 0; i < myNumRows; ++i)
        levels[level[i]].append(i);
}

// ---------------------------------------------------------------------------------------------
// Products and row operations

template <typename T> void UT_SparseMatrixCSRT<T>::multiplyVector(const UT_VectorT<T>& x, UT_VectorT<T>& y) const
{
    // x and y must be different vectors: a row may read any element of x while another job is
    // writing y.
    const T* xs = indexBase(x);
    T* ys = indexBase(y);
    UTparallelLoopIfLarge(UT_BlockedRange<int64_t>(0, myNumRows), [&](const UT_BlockedRange<int64_t>& r)
    {
        for (int64_t i = r.begin(); i < r.end(); ++i)
            ys[i] = T(rowSum(i, xs));
    }, 0, 64);
}

template <typename T>
double UT_SparseMatrixCSRT<T>::multiplyVectorAndDot(const UT_VectorT<T>& x, UT_VectorT<T>& y) const
{
    // Rounded up: 2500 rows give 3 blocks, the last one covering rows 2048 to 2499.
    const int64_t blocks = (myNumRows + theRowBlock - 1) / theRowBlock;
    // Without blocks there is no partials[0] to start the total from.
    if (blocks == 0)
        return 0;
    UT_SparseBlockPartials partials(blocks);
    const T* xs = indexBase(x);
    T* ys = indexBase(y);
    // The loop runs over blocks, but the last argument passes the row count, so that the size of
    // the matrix and not the small number of blocks decides whether to go parallel.
    UTparallelLoopIfLarge(UT_BlockedRange<int64_t>(0, blocks), [&](const UT_BlockedRange<int64_t>& r)
    {
        for (int64_t block = r.begin(); block < r.end(); ++block)
        {
            double partial = 0;
            const int64_t end = std::min(theRowBlock * (block + 1), myNumRows);
            for (int64_t i = theRowBlock * block; i < end; ++i)
            {
                const double s = rowSum(i, xs);
                ys[i] = T(s);
                // The dot product takes the row sum before its rounding to T, so it can differ
                // slightly from a dot product formed later from x and y.
                partial += double(xs[i]) * s;
            }
            partials[block] = partial;
        }
    }, 0, 32, myNumRows);
    double total = partials[0];
    for (int64_t block = 1; block < blocks; ++block)
        total += partials[block];
    return total;
}

template <typename T>
void UT_SparseMatrixCSRT<T>::computeResidual(const UT_VectorT<T>& x, const UT_VectorT<T>& b,
                                             UT_VectorT<T>& r) const
{
    // r may be b itself, as each row reads and writes its own element, but not x, which other rows
    // still read. The subtraction is done in double, ahead of the rounding to T.
    const T* xs = indexBase(x);
    const T* bs = indexBase(b);
    T* rs = indexBase(r);
    UTparallelLoopIfLarge(UT_BlockedRange<int64_t>(0, myNumRows), [&](const UT_BlockedRange<int64_t>& range)
    {
        for (int64_t i = range.begin(); i < range.end(); ++i)
            rs[i] = T(double(bs[i]) - rowSum(i, xs));
    }, 0, 64);
}

template <typename T>
void UT_SparseMatrixCSRT<T>::extractDiagonal(UT_VectorT<T>& d, bool invert, T tolerance, T fallback) const
{
    T* ds = indexBase(d);
    UTparallelLoopIfLarge(UT_BlockedRange<int64_t>(0, myNumRows), [&](const UT_BlockedRange<int64_t>& r)
    {
        for (int64_t i = r.begin(); i < r.end(); ++i)
        {
            // 0 stands for no usable diagonal, so a missing cell and one within the tolerance both
            // end in the fallback. With invert, a diagonal of 4 gives 0.25.
            T result = 0;
            for (int64_t k = myRowOffsets[i]; k < myRowOffsets[i + 1]; ++k)
            {
                const ColumnValue& c = myCells[k];
                if (c.column == i && std::abs(c.value) > tolerance)
                {
                    result = invert ? T(1.0 / double(c.value)) : c.value;
                    break;
                }
            }
            // An inverse that comes out as 0, as for an infinite diagonal, is replaced by the
            // fallback too.
            ds[i] = result == T(0) ? fallback : result;
        }
    }, 0, 64);
}

template <typename T>
void UT_SparseMatrixCSRT<T>::rowPowerSums(UT_VectorT<T>& out, int exponent, bool invert, T tolerance,
                                          T fallback) const
{
    T* os = indexBase(out);
    const T power = T(exponent);
    UTparallelLoopIfLarge(UT_BlockedRange<int64_t>(0, myNumRows), [&](const UT_BlockedRange<int64_t>& r)
    {
        for (int64_t i = r.begin(); i < r.end(); ++i)
        {
            // A row holding 3 and -4 gives 7 for exponent 1 and 25 for exponent 2, or 0.04 when
            // inverted. An empty row sums to 0 and takes the fallback for any tolerance of 0 or
            // more.
            double sum = 0;
            for (int64_t k = myRowOffsets[i]; k < myRowOffsets[i + 1]; ++k)
                sum += double(T(std::pow(std::abs(myCells[k].value), power)));
            if (std::abs(sum) > double(tolerance))
                os[i] = T(invert ? 1.0 / sum : sum);
            else
                os[i] = fallback;
        }
    }, 0, 64);
}

template <typename T> void UT_SparseMatrixCSRT<T>::scale(const T& factor)
{
    // Scaling by 0 removes the cells rather than keeping a pattern of stored zeros.
    if (factor == T(0))
    {
        clear();
        return;
    }
    // factor is a reference and may refer to a value inside this matrix; the copy keeps it from
    // changing halfway through the loop.
    const T s = factor;
    ColumnValue* cells = myCells.data();
    // Decided by the rows, split by the stored values.
    UTparallelLoopIfLarge(UT_BlockedRange<int64_t>(0, myCells.size()), [&](const UT_BlockedRange<int64_t>& r)
    {
        for (int64_t k = r.begin(); k < r.end(); ++k)
            cells[k].value *= s;
    }, 2, 1024, myNumRows);
}

template <typename T> void UT_SparseMatrixCSRT<T>::scaleRows(const UT_VectorT<T>& s)
{
    // s must cover the indices 0..myNumRows - 1. A zero in it leaves that row's cells stored with
    // value 0, unlike scale().
    const T* ss = indexBase(s);
    ColumnValue* cells = myCells.data();
    UTparallelLoopIfLarge(UT_BlockedRange<int64_t>(0, myNumRows), [&](const UT_BlockedRange<int64_t>& r)
    {
        for (int64_t i = r.begin(); i < r.end(); ++i)
            for (int64_t k = myRowOffsets[i]; k < myRowOffsets[i + 1]; ++k)
                cells[k].value = ss[i] * cells[k].value;
    }, 0, 64);
}

template <typename T>
void UT_SparseMatrixCSRT<T>::extractSubMatrix(UT_SparseMatrixCSRT& out, int64_t rowBegin, int64_t rowEnd,
                                              int64_t colBegin, int64_t colEnd) const
{
    // out must be another matrix than this one, because its dimensions and cells are reset before
    // the source is read. Both ranges exclude their end.
    out.myNumRows = rowEnd - rowBegin;
    out.myNumCols = colEnd - colBegin;
    out.myRowOffsets.resize(out.myNumRows + 1);
    out.clear();
    for (int64_t i = rowBegin; i < rowEnd; ++i)
    {
        for (int64_t k = myRowOffsets[i]; k < myRowOffsets[i + 1]; ++k)
        {
            // Subtracting colBegin keeps the order of the columns: with the range 10 to 20, column
            // 13 becomes 3 and column 20 is left out.
            const ColumnValue& c = myCells[k];
            if (c.column >= colBegin && c.column < colEnd)
                out.myCells.append(ColumnValue(c.column - colBegin, c.value));
        }
        out.myRowOffsets[i - rowBegin + 1] = out.myCells.size();
    }
}

// ---------------------------------------------------------------------------------------------
// Backward solves

template <typename T>
void UT_SparseMatrixCSRT<T>::backSubstitute(UT_VectorT<T>& x, const UT_VectorT<T>& b, bool unitDiagonal,
                                            T tolerance, bool negate) const
{
    // The mirror of forwardSubstitute: the last row comes first and the cells right of the
    // diagonal are used, those left of it ignored. b(i) is read before x(i) is written, so the two
    // may be the same vector.
    T* xs = indexBase(x);
    const T* bs = indexBase(b);
    const ColumnValue* cells = myCells.data();
    for (int64_t i = myNumRows - 1; i >= 0; --i)
    {
        const int64_t first = myRowOffsets[i];
        int64_t k = myRowOffsets[i + 1] - 1;
        double sum = 0;
        // Walking back from the row's end stops at the diagonal or just left of it, so k then
        // tells whether a diagonal is stored.
        for (; k >= first && cells[k].column > i; --k)
            sum += double(xs[cells[k].column] * cells[k].value);
        double e = double(bs[i]) - sum;
        if (negate)
            e = -e;
        if (unitDiagonal)
            xs[i] = T(e);
        else if (k >= first && cells[k].column == i && std::abs(cells[k].value) > tolerance)
            xs[i] = T(e / double(cells[k].value));
        else
            xs[i] = 0;
    }
}

template <typename T>
void UT_SparseMatrixCSRT<T>::backSubstituteTranspose(UT_VectorT<T>& x, const UT_VectorT<T>& b, bool unitDiagonal,
                                                     T tolerance, bool negate) const
{
    // Solves with the transpose of the lower triangle: x gathers the contributions of later rows
    // before each element is solved, so it starts from zero and must be separate from b.
    x.clearRange(x.nl(), x.nh());
    T* xs = indexBase(x);
    const T* bs = indexBase(b);
    const ColumnValue* cells = myCells.data();
    for (int64_t i = myNumRows - 1; i >= 0; --i)
    {
        const int64_t first = myRowOffsets[i];
        int64_t k = myRowOffsets[i + 1] - 1;
        while (k >= first && cells[k].column > i)
            --k;
        if (k < first || cells[k].column != i)
        {
            xs[i] = 0;
            continue;
        }
        T v;
        if (unitDiagonal)
            v = bs[i] - xs[i];
        else if (tolerance >= std::abs(cells[k].value))
        {
            xs[i] = 0;
            continue;
        }
        else
            v = (bs[i] - xs[i]) / cells[k].value;
        xs[i] = negate ? -v : v;
        // The cells left of the diagonal feed equations with smaller numbers, which this
        // descending loop has still to reach.
        for (--k; k >= first; --k)
            xs[cells[k].column] = v * cells[k].value + xs[cells[k].column];
    }
}

// ---------------------------------------------------------------------------------------------
// Incomplete factorizations

template <typename T>
int UT_SparseMatrixCSRT<T>::incompleteCholesky(T tolerance, bool modified, T modification, T safetyFraction)
{
    // Row j's cells are found by column j, which only a square matrix has rows for.
    if (myNumRows != myNumCols)
        return -2;
    // The updates overwrite the diagonals of later rows, so the modified variant saves the
    // starting ones before the first step.
    UT_VectorT<T> startDiagonal;
    if (modified && myNumRows > 0)
    {
        startDiagonal.setBounds(0, myNumRows - 1);
        extractDiagonal(startDiagonal, false, 0, 0);
    }
    ColumnValue* cells = myCells.data();
    int result = 0;
    // Factors in place into an upper triangle R with RᵀR close to the matrix, without adding
    // cells. When row k is reached, all earlier rows have already subtracted their share from it.
    // The result is 0 when each pivot was usable, -1 when some row was skipped, and -2 when the
    // factorization was given up.
    for (int64_t k = 0; k < myNumRows; ++k)
    {
        const int64_t end = myRowOffsets[k + 1];
        int64_t p = myRowOffsets[k];
        while (p < end && cells[p].column < k)
            ++p;
        if (p == end || cells[p].column != k)
        {
            result = -1;
            continue;
        }
        T e = cells[p].value;
        // A pivot that has shrunk too far is reset to its starting value: with 4 at the start and
        // a fraction of 0.25, a pivot of 0.5 is below 1 and becomes 4 again.
        if (modified && e < safetyFraction * startDiagonal(k))
            e = startDiagonal(k);
        // With a tolerance of 1e-6, a pivot of -1e-3 ends the call here, leaving the rows partly
        // factored and the lower triangle in place. One of 1e-8 is set to 0 below, and the loop
        // goes on with the next row.
        if (e < -tolerance)
            return -2;
        if (e < tolerance)
        {
            cells[p].value = 0;
            result = -1;
            continue;
        }
        // Dividing the pivot e by its root leaves the root, so a pivot of 4 with a neighbour of 2
        // becomes 2 and 1.
        const T f = std::sqrt(e);
        cells[p].value = f;
        for (int64_t q = p + 1; q < end; ++q)
            cells[q].value /= f;

        // Each later cell q of row k updates row j = its column where both rows have cells.
        for (int64_t q = p + 1; q < end; ++q)
        {
            const int64_t j = cells[q].column;
            const T m = cells[q].value;
            const int64_t jEnd = myRowOffsets[j + 1];
            int64_t a = myRowOffsets[j];
            // The plain variant needs columns from j onward. The modified one starts at the pivot,
            // because it has to see each cell of row k that finds no partner in row j.
            int64_t c = modified ? p : q;
            ColumnValue* diagonalJ = nullptr;
            T dropped = 0;
            while (a < jEnd && c < end)
            {
                const int64_t u = cells[a].column;
                const int64_t v = cells[c].column;
                if (u < v)
                    ++a;
                else if (u > v)
                {
                    // Row j has no cell in this column, so the update would create a new one; its
                    // value is collected instead.
                    if (modified)
                        dropped += cells[c].value;
                    ++c;
                }
                else
                {
                    // Cells of row j left of its diagonal belong to the lower triangle, which is
                    // removed at the end, so a match there needs no update.
                    if (u >= j)
                    {
                        cells[a].value -= m * cells[c].value;
                        if (u == j)
                            diagonalJ = &cells[a];
                    }
                    ++a;
                    ++c;
                }
            }
            if (!modified)
                continue;
            // Row j ran out of cells first; what remains of row k has no partner either.
            for (; c < end; ++c)
                dropped += cells[c].value;
            // Moves the update lost to missing cells onto row j's diagonal: a modification of 1
            // takes over all of it, 0 none. A row without a diagonal cell gets no correction.
            if (diagonalJ)
                diagonalJ->value -= (m * modification) * dropped;
        }
    }
    // The strictly lower cells kept their old values through the factorization and go now,
    // together with pivots that were set to 0.
    removeLowerTriangle();
    return result;
}

template <typename T> void UT_SparseMatrixCSRT<T>::removeLowerTriangle()
{
    ColumnValue* cells = myCells.data();
    int64_t kept = 0;
    // Compacts in place with the old row start carried along, because the offset just written
    // already refers to the new positions.
    int64_t begin = 0;
    for (int64_t i = 0; i < myNumRows; ++i)
    {
        const int64_t end = myRowOffsets[i + 1];
        for (int64_t k = begin; k < end; ++k)
            if (cells[k].column >= i && cells[k].value != T(0))
                cells[kept++] = cells[k];
        begin = end;
        myRowOffsets[i + 1] = kept;
    }
    myCells.resize(kept);
}

template <typename T>
void UT_SparseMatrixCSRT<T>::incompleteLU(UT_SparseMatrixCSRT& L, UT_SparseMatrixCSRT& U, const Levels& levels,
                                          UT_Interrupt* interrupt) const
{
    UT_VectorT<T> d(0, myNumRows - 1);
    extractDiagonal(d, false, 0, 0);
    const T* diagonal = d.data();

    // Rows are worked on in copies, which lets L and U stay as they are until all rows are
    // finished.
    RowLists lists(myNumRows, myNumRows);
    if (myNumRows > 0)
    {
        // Row 0 has no earlier row to eliminate, so its copy is already final and the level loop
        // passes it over; factoring it there would append its cells a second time.
        lists[0].changeCapacity(rowSize(0));
        lists[0].appendElements(myCells.data() + myRowOffsets[0], rowSize(0));
    }

    auto factorRow = [&](int64_t r)
    {
        UT_Array<ColumnValue>& list = lists[r];
        list.changeCapacity(rowSize(r));
        list.appendElements(myCells.data() + myRowOffsets[r], rowSize(r));
        // Goes through the cells left of the diagonal by ascending column. For each column c, row
        // c must already be finished, which is what the order of the levels provides.
        for (int64_t k = 0; k < list.size() && list[k].column < r; ++k)
        {
            const int64_t c = list[k].column;
            list[k].value /= diagonal[c];
            const T x = list[k].value;
            int64_t position = k + 1;
            // Both rows ascend by column, so position just moves forward. Only cells that row r
            // already has are changed: with columns 0, 2, 5 in row r and 0, 2, 4 in row 0, column
            // 2 is updated and column 4 is passed over.
            for (const ColumnValue& upper : lists[c])
            {
                if (upper.column <= c)
                    continue;
                while (position < list.size() && list[position].column < upper.column)
                    ++position;
                if (position < list.size() && list[position].column == upper.column)
                    list[position].value -= x * upper.value;
            }
        }
    };
    // The levels have to be those of this matrix's lower triangle, from computeLevels with upper
    // false. They run one after another; within a level a row reads lists of earlier levels and
    // writes its own, so the rows can run in parallel.
    for (const UT_Array<int64_t>& level : levels)
    {
        UTparallelLoopEachNumber(uint64_t(level.size()), [&](const UT_BlockedRange<int64_t>& range)
        {
            for (int64_t e = range.begin(); e < range.end(); ++e)
            {
                // Returning ends just this job's range; the test after the loop keeps unfinished
                // rows from reaching L and U.
                if (interrupt && interrupt->checkInterrupted(-1))
                    return;
                if (level[e] != 0)
                    factorRow(level[e]);
            }
        });
    }
    if (interrupt && interrupt->checkInterrupted(-1))
        return;

    // Half the cells for each factor is a starting capacity, not a limit. L and U need offsets for
    // at least as many rows as this matrix, since the loop below writes them by row.
    for (UT_SparseMatrixCSRT* factor : {&L, &U})
    {
        factor->clear();
        factor->myCells.changeCapacity(myCells.size() / 2);
    }
    for (int64_t r = 0; r < myNumRows; ++r)
    {
        // L receives the cells left of the diagonal and U the diagonal and everything right of it,
        // so L's diagonal is not stored and a solve with it has to pass unitDiagonal.
        for (const ColumnValue& c : lists[r])
            (c.column < r ? L : U).myCells.append(c);
        L.myRowOffsets[r + 1] = L.myCells.size();
        U.myRowOffsets[r + 1] = U.myCells.size();
    }
}

template <typename T> void UT_SparseMatrixCSRT<T>::transposeInto(UT_SparseMatrixCSRT& result) const
{
    const int64_t columns = std::max<int64_t>(myNumCols, 0);
    // One list per column. Rows are visited in ascending order, so each list comes out sorted by
    // row and needs no sorting.
    RowLists lists(columns, columns);
    for (int64_t i = 0; i < myNumRows; ++i)
        for (int64_t k = myRowOffsets[i]; k < myRowOffsets[i + 1]; ++k)
            lists[myCells[k].column].append(ColumnValue(i, myCells[k].value));

    // result's own row count decides how many rows are written, so it must be set beforehand; here
    // just the offsets are enlarged to fit. Rows beyond this matrix's columns stay empty.
    if (result.myRowOffsets.size() < result.myNumRows + 1)
        result.myRowOffsets.resize(result.myNumRows + 1);
    result.clear();
    result.myCells.changeCapacity(myCells.size());
    for (int64_t j = 0; j < result.myNumRows; ++j)
    {
        if (j < columns)
            result.myCells.appendElements(lists[j].data(), lists[j].size());
        result.myRowOffsets[j + 1] = result.myCells.size();
    }
}

template <typename T> void UT_SparseMatrixCSRT<T>::normalizeRowsByDiagonal(T tolerance)
{
    ColumnValue* cells = myCells.data();
    UTparallelLoopIfLarge(UT_BlockedRange<int64_t>(0, myNumRows), [&](const UT_BlockedRange<int64_t>& r)
    {
        for (int64_t i = r.begin(); i < r.end(); ++i)
        {
            const int64_t first = myRowOffsets[i], last = myRowOffsets[i + 1];
            T d = 0;
            for (int64_t k = first; k < last; ++k)
                if (cells[k].column == i)
                {
                    // Dividing by the magnitude keeps the signs: a row of -2 and 4 with -2 on the
                    // diagonal becomes -1 and 2. Rows whose diagonal is missing or within the
                    // tolerance are left unscaled.
                    d = std::abs(cells[k].value);
                    break;
                }
            if (d > tolerance)
                for (int64_t k = first; k < last; ++k)
                    cells[k].value = cells[k].value / d;
        }
    }, 0, 64);
}

template <typename T> void UT_SparseMatrixCSRT<T>::swap(UT_SparseMatrixCSRT& other)
{
    // Offsets and cells describe each other, so the four members have to be exchanged together.
    std::swap(myNumRows, other.myNumRows);
    std::swap(myNumCols, other.myNumCols);
    myCells.swap(other.myCells);
    myRowOffsets.swap(other.myRowOffsets);
}

template <typename T> void UT_SparseMatrixCSRT<T>::save(std::ostream& os) const
{
    // The record holds the row count, the column count, the end offset of each row and then the
    // cells. The first offset is 0 and is not written: rows of 2, 0 and 3 cells store 2, 2, 5.
    UTwriteBinary(os, &myNumRows, 1);
    UTwriteBinary(os, &myNumCols, 1);
    if (myNumRows > 0)
        UTwriteBinary(os, myRowOffsets.data() + 1, myNumRows);
    for (int64_t i = 0; i < myNumRows; ++i)
        for (int64_t k = myRowOffsets[i]; k < myRowOffsets[i + 1]; ++k)
        {
            // Column and value go out separately, which keeps a float cell's padding out of the
            // record. The value has the width of T, so a record must be loaded with the same
            // precision.
            UTwriteBinary(os, &myCells[k].column, 1);
            UTwriteBinary(os, &myCells[k].value, 1);
        }
}

template <typename T> bool UT_SparseMatrixCSRT<T>::load(UT_IStream& is)
{
    // Each failure ends here and leaves a valid 0 x 0 matrix with its single offset, not a partly
    // read one.
    auto refuse = [this]
    {
        myNumRows = 0;
        myNumCols = 0;
        myCells.clear();
        myRowOffsets.resize(1);
        myRowOffsets[0] = 0;
        return false;
    };
    int64_t dims[2];
    if (is.read(dims, 2) != 2 || dims[0] < 0 || dims[1] < 0)
        return refuse();
    // Storage grows with what arrives, never by what a count in the record claims.
    myCells.clear();
    myRowOffsets.resize(1);
    myRowOffsets[0] = 0;
    constexpr int64_t theChunk = 1024;
    // The offsets are read through a fixed buffer of 1024, so a large row count in a short record
    // fails on the missing data before much is allocated.
    int64_t ends[theChunk];
    for (int64_t done = 0; done < dims[0];)
    {
        const int64_t n = std::min(theChunk, dims[0] - done);
        if (is.read(ends, n) != n)
            return refuse();
        for (int64_t k = 0; k < n; ++k)
        {
            // Row ends may repeat, for empty rows, but not fall. As the first is compared with 0,
            // negative ends are refused too.
            if (ends[k] < myRowOffsets[myRowOffsets.size() - 1])
                return refuse();
            myRowOffsets.append(ends[k]);
        }
        done += n;
    }
    // The last row's end is the number of cells; for 0 rows it is the 0 stored above.
    const int64_t cells = myRowOffsets[dims[0]];
    // Reserves at most 65536 cells ahead; beyond that the array grows as cells are actually read.
    myCells.changeCapacity(std::min<int64_t>(cells, int64_t(1) << 16));
    for (int64_t k = 0; k < cells; ++k)
    {
        int64_t column;
        T value;
        if (is.read(&column, 1) != 1 || is.read(&value, 1) != 1 || column < 0 || column >= dims[1])
            return refuse();
        myCells.append(ColumnValue(column, value));
    }
    // Growing by appending can leave spare capacity, which is trimmed to the exact count.
    if (myCells.capacity() != cells)
        myCells.changeCapacity(cells);
    // The dimensions are set last, when all offsets and cells have been accepted.
    myNumRows = dims[0];
    myNumCols = dims[1];
    return true;
}

template <typename T> void UT_SparseMatrixCSRT<T>::printDense(std::ostream& os) const
{
    for (int64_t i = 0; i < myNumRows; ++i)
    {
        // k moves through the row's sorted cells alongside the column counter, so each row is
        // scanned once. Positions without a cell print as 0, and an empty row prints all zeros.
        int64_t k = myRowOffsets[i];
        const int64_t last = myRowOffsets[i + 1];
        for (int64_t c = 0; c < myNumCols; ++c)
        {
            if (c > 0)
                os << ", ";
            while (k < last && myCells[k].column < c)
                ++k;
            if (k < last && myCells[k].column == c)
                os << myCells[k++].value;
            else
                os << '0';
        }
        os << '\n';
    }
}

template <typename T> void UT_SparseMatrixCSRT<T>::reportNaN() const
{
    // The environment setting is tested first, so the scan over all cells costs nothing while it
    // is off.
    if (UT_EnvControl::getInt(ENV_QUILLON_WULKVOLUME_NANTEST) && hasNaN())
        std::cerr << "NAN found in UT_SparseMatrixT\n";
}

// The templates are defined in this source file, so the precisions other sources can link against
// are the ones instantiated here.
template class UT_SparseMatrixCSRT<float>;
template class UT_SparseMatrixCSRT<double>;
