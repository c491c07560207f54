/*
 * Keeps a sparse matrix as a list of (row, column, value) cells, either in one reallocated block
 * or in fixed-size pages, and builds, transforms, multiplies, factors and streams it. Cells may be
 * appended in any order; consolidate() sorts them, sums those of one position and drops zeros, and
 * the lookups by row depend on that state. The flags myIsConsolidated and myIsSorted record how
 * much of this work is still due, so code that writes cells directly has to set them. A block form
 * with four rows to a record is derived from the consolidated cells. For a linear solve,
 * incompleteCholesky leaves an upper factor whose two sweeps precondition runConjugateGradient.
 */
#include "UT_SparseMatrixT.h"

#include "UT_BinaryEncoding.h"
#include "UT_EnvControl.h"
#include "UT_IStream.h"
#include "UT_JobFunctor.h"
#include "UT_MatlabName.h"
#include "UT_MutableString.h"
#include "UT_PackedBits.h"
#include "UT_ParallelLoop.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <vector>

namespace
{
// Cell counts and positions are int32_t, so growth is clamped to this value and an append beyond
// it is refused instead of overflowing.
constexpr int32_t theMaxCells = std::numeric_limits<int32_t>::max();

/// Reallocates a malloc'ed block to count elements of size bytes; null when the heap refuses
/// (the old block is then kept). A count of 0 frees the block.
void* reallocateBlock(void* block, int64_t count, size_t size)
{
    // What realloc does with a size of 0 is left to the implementation, so the empty case frees
    // the block itself.
    if (count <= 0)
    {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size_t(count) * size);
}
} // namespace

// Splits the index into a page number (high bits) and a slot (low bits), which needs a page size
// that is a power of two. With 8 cells to a page, index 21 would be page 2, slot 5. An end
// position may fall on a page that does not exist yet, and a position before the start has a
// negative index; the paged form gives both a null cell instead of reading outside myPages.
template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::CellIterator::seek(int64_t index)
{
    myIndex = index;
    myPage = int32_t(index >> thePageShift);
    mySlot = int32_t(index & (thePageSize - 1));
    if constexpr (Paged)
        myCell = index >= 0 && myPage < myMatrix->myPages.size() ? myMatrix->myPages[myPage] + mySlot
                                                                  : nullptr;
    else
        myCell = myMatrix->myCells ? myMatrix->myCells + index : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Storage

template <typename T, bool Paged>
UT_SparseMatrixT<T, Paged>::UT_SparseMatrixT(const UT_SparseMatrixT& other)
    : myNumRows(other.myNumRows), myNumCols(other.myNumCols)
{
    copyFrom(other);
}

// The old cells are freed before the new ones are allocated, so a bad_alloc leaves this matrix
// without cells but with the other's row and column counts. Self-assignment has to leave first, or
// reset() would free the source.
template <typename T, bool Paged>
UT_SparseMatrixT<T, Paged>& UT_SparseMatrixT<T, Paged>::operator=(const UT_SparseMatrixT& other)
{
    if (&other == this)
        return *this;
    reset();
    myNumRows = other.myNumRows;
    myNumCols = other.myNumCols;
    copyFrom(other);
    return *this;
}

template <typename T, bool Paged> UT_SparseMatrixT<T, Paged>::~UT_SparseMatrixT()
{
    // reset() returns early when there is no cell storage, yet a matrix without cells can still
    // own block row ends. That is why the block form is released separately.
    reset();
    releaseBlockForm();
}

// Expects this matrix to hold no storage, since the pointers are overwritten or appended to. The
// block form is not copied; buildBlockForm makes it again when asked. A flat copy gets exactly as
// much room as it has cells, so its next append reallocates.
template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::copyFrom(const UT_SparseMatrixT& other)
{
    if constexpr (Paged)
    {
        const int64_t pages = other.myPages.size();
        // Makes room for the page pointers up front, so that the appends below need not grow the
        // array.
        myPages.changeCapacity(pages);
        for (int64_t p = 0; p < pages; ++p)
        {
            auto* page = static_cast<ut_MatrixCell*>(std::malloc(sizeof(ut_MatrixCell) * thePageSize));
            if (!page)
            {
                // When the copy constructor is the caller, no destructor runs after the throw, so
                // the pages copied so far are freed here.
                reset();
                throw std::bad_alloc();
            }
            std::memcpy(page, other.myPages[p], sizeof(ut_MatrixCell) * thePageSize);
            myPages.append(page);
            myCapacity += thePageSize;
        }
    }
    else if (other.myNumCells > 0)
    {
        myCells = static_cast<ut_MatrixCell*>(std::malloc(sizeof(ut_MatrixCell) * size_t(other.myNumCells)));
        if (!myCells)
            throw std::bad_alloc();
        std::memcpy(myCells, other.myCells, sizeof(ut_MatrixCell) * size_t(other.myNumCells));
        myCapacity = other.myNumCells;
    }
    myNumCells = other.myNumCells;
    myIsConsolidated = other.myIsConsolidated;
    myIsSorted = other.myIsSorted;
}

// Drops the cells and their storage but keeps the row and column counts. An empty list counts as
// sorted and consolidated, which lets appendCell track the order from the first cell on.
template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::reset()
{
    if (Paged ? myPages.isEmpty() : myCells == nullptr)
        return;
    if constexpr (Paged)
    {
        for (int64_t p = 0; p < myPages.size(); ++p)
            std::free(myPages[p]);
        myPages.clear();
    }
    else
    {
        std::free(myCells);
        myCells = nullptr;
    }
    myNumCells = 0;
    myCapacity = 0;
    myIsConsolidated = true;
    myIsSorted = true;
    releaseBlockForm();
}

template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::init(int32_t rows, int32_t cols)
{
    reset();
    myNumRows = rows;
    myNumCols = cols;
}

// Makes room for at least n cells and keeps the present ones; it does not shrink. Paged storage
// rounds up to whole pages and leaves existing cells where they are, while the flat block may
// move, so cell pointers taken earlier are invalid afterwards.
template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::reserve(int32_t n)
{
    if constexpr (Paged)
    {
        while (myCapacity < n)
            if (!addPage())
                throw std::bad_alloc();
    }
    else if (myCapacity < n && !reallocateFlat(n))
        throw std::bad_alloc();
}

// Paged storage gives back pages from the end while more than a page of room is spare. Flat
// storage is cut to the exact cell count, and with no cells the block is freed.
template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::trimStorage()
{
    if constexpr (Paged)
    {
        if (myCapacity == myNumCells)
            return;
        // Widened to 64 bits because the cell count plus a page can pass the int32_t range.
        while (int64_t(myNumCells) + thePageSize < myCapacity)
        {
            std::free(myPages.last());
            myPages.popBack();
            myCapacity -= thePageSize;
        }
    }
    else if (myNumCells != myCapacity && !reallocateFlat(myNumCells))
        throw std::bad_alloc();
}

// Counts the cells in use, whereas getAllocatedMemoryUsage counts the room reserved for them. The
// block form is in neither figure.
template <typename T, bool Paged> int64_t UT_SparseMatrixT<T, Paged>::getMemoryUsage() const
{
    return int64_t(sizeof(*this)) + int64_t(myNumCells) * int64_t(sizeof(ut_MatrixCell));
}

template <typename T, bool Paged> int64_t UT_SparseMatrixT<T, Paged>::getAllocatedMemoryUsage() const
{
    return int64_t(sizeof(*this)) + int64_t(myCapacity) * int64_t(sizeof(ut_MatrixCell));
}

// Doubling keeps the number of reallocations small over many appends: from empty the capacity goes
// 10, 30, 70, 150. The product is formed in 64 bits and clamped to theMaxCells.
template <typename T, bool Paged> int32_t UT_SparseMatrixT<T, Paged>::flatGrowth(int32_t n)
{
    return int32_t(std::min<int64_t>(2 * int64_t(n) + 10, theMaxCells));
}

template <typename T, bool Paged> bool UT_SparseMatrixT<T, Paged>::addPage()
{
    // Written as a subtraction so that the test itself cannot overflow; past it, adding a page
    // keeps myCapacity within int32_t.
    if (myCapacity > theMaxCells - thePageSize)
        return false;
    auto* page = static_cast<ut_MatrixCell*>(std::malloc(sizeof(ut_MatrixCell) * thePageSize));
    if (!page)
        return false;
    try
    {
        myPages.append(page);
    }
    catch (const std::bad_alloc&)
    {
        // The page is not yet owned by myPages here, so it is freed before the failure is
        // reported. Callers then see a full heap in one form, a false return.
        std::free(page);
        return false;
    }
    myCapacity += thePageSize;
    return true;
}

// Sets the flat capacity to n, which must not be below myNumCells unless the cells past it may be
// lost. On failure the old block, its cells and myCapacity stay as they were. For n = 0 the null
// block is the expected result, not a failure.
template <typename T, bool Paged> bool UT_SparseMatrixT<T, Paged>::reallocateFlat(int32_t n)
{
    void* block = reallocateBlock(myCells, n, sizeof(ut_MatrixCell));
    if (n > 0 && !block)
        return false;
    myCells = static_cast<ut_MatrixCell*>(block);
    myCapacity = n;
    return true;
}

template <typename T, bool Paged> bool UT_SparseMatrixT<T, Paged>::grow()
{
    if constexpr (Paged)
        return addPage();
    else
        return myNumCells < theMaxCells && reallocateFlat(flatGrowth(myNumCells));
}

// May be called when there is no block form, because free accepts null. Resetting the entry count
// matters as well: buildBlockForm starts with a capacity of 0 and appends at myNumBlockEntries.
template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::releaseBlockForm()
{
    std::free(myBlockRowEnds);
    std::free(myBlockEntries);
    myBlockRowEnds = nullptr;
    myBlockEntries = nullptr;
    myNumBlockEntries = 0;
    myHasBlockForm = false;
}

// ---------------------------------------------------------------------------------------------
// Building and consolidating

template <typename T, bool Paged> bool UT_SparseMatrixT<T, Paged>::appendCell(int32_t row, int32_t col, T value)
{
    // Zeros are not stored and count as success. NaN compares unequal to 0 and is therefore kept.
    if (value == T(0))
        return true;
    const int32_t n = myNumCells;
    if (n == theMaxCells || (n >= myCapacity && !grow()))
        return false;
    *cell(n) = {row, col, value};
    // A consolidated list stays consolidated as long as the new cell can be put strictly between
    // its neighbours, which saves a later sort for callers that append in nearly ascending order.
    if (n > 0 && myIsConsolidated)
    {
        // Move a cell that comes slightly out of order back into place, at most 10 places.
        int32_t i = n;
        // For n = 15 the cell can move down to place 5 and no further; the check after the loop
        // then compares places 4 and 5 to see whether that was enough.
        const int32_t stop = std::max(n - 10, 0);
        while (i > stop && *cell(i) < *cell(i - 1))
        {
            std::swap(*cell(i), *cell(i - 1));
            --i;
        }
        // Reached by a cell that belongs more than 10 places back, and also by one equal in
        // position to its neighbour, since the loop stops at equality. Either way consolidate()
        // has to sort and merge later.
        if (i > 0 && !(*cell(i - 1) < *cell(i)))
        {
            myIsConsolidated = false;
            myIsSorted = false;
        }
    }
    else if (n > 0 && myIsSorted && *cell(n) < *cell(n - 1))
    {
        // Sorted but not consolidated (the state the incomplete factorizations leave): a cell
        // before the last one ends the order, or consolidation would skip the sort it needs.
        myIsSorted = false;
    }
    myNumCells = n + 1;
    return true;
}

// Brings the list to one nonzero cell per position, with rows ascending and columns ascending
// within a row. It returns at once when that already holds, so callers may invoke it freely, but
// it can shrink the list and shift cells to other places.
template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::consolidate()
{
    if (myIsConsolidated)
        return;
    if (myNumCells > 0)
    {
        // The factorizations leave cells in order but with zeros among them; for those the sort is
        // skipped and the pass below just removes the zeros.
        if (!myIsSorted)
        {
            const auto less = [](const ut_MatrixCell& a, const ut_MatrixCell& b) { return a < b; };
            if constexpr (Paged)
                std::sort(cellBegin(), cellEnd(), less);
            else
                UTparallelSort(myCells, myCells + myNumCells, less);
        }
        // Merges in place: j is the place of the cell being summed and k the reading place, which
        // stays ahead of it. For (0,0)=2, (0,0)=-2, (0,1)=5 the first two sum to 0, so (0,1)
        // overwrites place 0 and one cell remains.
        int32_t j = 0;
        ut_MatrixCell* kept = cell(0);
        for (int32_t k = 1; k < myNumCells; ++k)
        {
            const ut_MatrixCell* next = cell(k);
            if (next->row == kept->row && next->col == kept->col)
            {
                kept->value += next->value;
                continue;
            }
            if (kept->value != T(0))
                kept = cell(++j);
            *kept = *next;
        }
        // The last position has no successor to trigger the zero test in the loop, so it is tested
        // here; this also turns j from a place into a count.
        if (kept->value != T(0))
            ++j;
        myNumCells = j;
    }
    myIsConsolidated = true;
    myIsSorted = true;
    // The block records were made from the cells before this pass and may no longer match them.
    if (myHasBlockForm)
        releaseBlockForm();
}

// Appends the other's cells and leaves the summing to the next consolidate(). The matrix sizes are
// neither compared nor changed. If an append fails, the cells added before it remain.
template <typename T, bool Paged>
UT_SparseMatrixT<T, Paged>& UT_SparseMatrixT<T, Paged>::operator+=(const UT_SparseMatrixT& other)
{
    // The start index is taken once and the loop runs downwards, so when a matrix is added to
    // itself the freshly appended cells are not visited again.
    for (int32_t k = other.myNumCells - 1; k >= 0; --k)
    {
        // A copy: other may be this matrix, whose storage the append can move.
        const ut_MatrixCell c = *other.cell(k);
        if (!appendCell(c.row, c.col, c.value))
            throw std::bad_alloc();
    }
    return *this;
}

template <typename T, bool Paged> UT_SparseMatrixT<T, Paged>& UT_SparseMatrixT<T, Paged>::operator*=(T s)
{
    // A factor of zero leaves no cells to store, so the storage is released; the row and column
    // counts stay. Stored NaN and infinite values disappear too, where a multiplication would have
    // given NaN.
    if (s == T(0))
    {
        reset();
        return *this;
    }
    for (int32_t k = myNumCells - 1; k >= 0; --k)
        cell(k)->value *= s;
    return *this;
}

// Deletes the cells whose row or column is marked, without renumbering the others or changing the
// matrix size. Indices outside the mask count as unmarked.
template <typename T, bool Paged>
void UT_SparseMatrixT<T, Paged>::removeRowsAndColumns(const UT_PackedBits& mask)
{
    const int64_t bits = mask.size();
    const auto marked = [&mask, bits](int32_t index) { return index >= 0 && index < bits && mask.getBit(index); };
    int32_t kept = 0;
    for (int32_t k = 0; k < myNumCells; ++k)
    {
        const ut_MatrixCell* c = cell(k);
        if (marked(c->row) || marked(c->col))
            continue;
        // The kept cells move towards the front in their old sequence, so a sorted list remains
        // sorted and both flags remain true to the contents.
        if (kept != k)
            *cell(kept) = *c;
        ++kept;
    }
    myNumCells = kept;
}

// Groups rows by four and stores cells along diagonals: a record for block row b and diagonal
// column d holds in values[r] the cell at row 4b + r, column d + r. Cells (5,8) and (6,9) both
// give b = 1 and d = 7, so they share a record as values 1 and 2. Positions without a cell are 0.
template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::buildBlockForm()
{
    if (myHasBlockForm)
        return;
    // Needed twice over: the backward search relies on rows arriving in ascending order, and
    // values are assigned rather than added, which is right when a position occurs once.
    consolidate();

    int32_t capacity = 0;
    // Frees whatever has been built so far, so that after the exception the matrix has its cells
    // and no half-made block form.
    const auto fail = [this]()
    {
        releaseBlockForm();
        throw std::bad_alloc();
    };
    for (int32_t k = 0; k < myNumCells; ++k)
    {
        const ut_MatrixCell* c = cell(k);
        const int32_t b = c->row >> 2;
        const int32_t r = c->row & 3;
        // Can be negative for cells left of the block's diagonal: row 5, column 0 gives r = 1 and
        // d = -1.
        const int32_t d = c->col - r;
        // The cells come by row, so a record of this block row, if any, is near the end.
        int32_t e = myNumBlockEntries - 1;
        while (e >= 0 && myBlockEntries[e].blockRow >= b &&
               !(myBlockEntries[e].blockRow == b && myBlockEntries[e].diagonalColumn == d))
            --e;
        // The search ended either on the matching record or at one of an earlier block row; the
        // test tells the two apart.
        if (e >= 0 && myBlockEntries[e].blockRow == b && myBlockEntries[e].diagonalColumn == d)
        {
            myBlockEntries[e].values[r] = c->value;
            continue;
        }
        if (myNumBlockEntries == capacity)
        {
            const int32_t grown = int32_t(std::min<int64_t>(2 * int64_t(capacity) + 10, theMaxCells));
            void* block = reallocateBlock(myBlockEntries, grown, sizeof(ut_MatrixBlockEntry));
            if (!block)
                fail();
            myBlockEntries = static_cast<ut_MatrixBlockEntry*>(block);
            capacity = grown;
        }
        ut_MatrixBlockEntry& entry = myBlockEntries[myNumBlockEntries++];
        entry = {{T(0), T(0), T(0), T(0)}, b, d};
        entry.values[r] = c->value;
    }
    if (myNumBlockEntries > 0)
    {
        // Shrinking keeps the records where the heap cannot move them.
        if (void* block = reallocateBlock(myBlockEntries, myNumBlockEntries, sizeof(ut_MatrixBlockEntry)))
            myBlockEntries = static_cast<ut_MatrixBlockEntry*>(block);
    }

    // Rounds up, so 5 rows make 2 block rows. The sum is 64-bit because a row count near the
    // int32_t limit would overflow with the 3 added.
    const int32_t blockRows = int32_t((int64_t(myNumRows) + 3) >> 2);
    if (blockRows > 0)
    {
        // Zeroed memory is required, as the entries first serve as counters. A running sum then
        // makes entry b the end of block row b's records; they begin at entry b - 1, or at 0 for
        // the first. Counts 2, 0, 3 become ends 2, 2, 5. A cell's row must be below myNumRows,
        // since it selects the counter.
        myBlockRowEnds = static_cast<int32_t*>(std::calloc(size_t(blockRows), sizeof(int32_t)));
        if (!myBlockRowEnds)
            fail();
        for (int32_t e = 0; e < myNumBlockEntries; ++e)
            ++myBlockRowEnds[myBlockEntries[e].blockRow];
        for (int32_t b = 1; b < blockRows; ++b)
            myBlockRowEnds[b] += myBlockRowEnds[b - 1];
    }
    myHasBlockForm = true;
}

// ---------------------------------------------------------------------------------------------
// Queries and extraction

template <typename T, bool Paged> int32_t UT_SparseMatrixT<T, Paged>::firstCellOfRow(int32_t row)
{
    consolidate();
    int32_t lo = 0;
    if (myNumCells >= 3)
    {
        int32_t hi = myNumCells;
        // The search stops at a width of 2 because it cannot narrow further: with lo = 4 and hi =
        // 6, mid is 5 and hi would be set to 6 again. The linear scan below finishes the job.
        while (hi - lo > 2)
        {
            const int32_t mid = int32_t((int64_t(lo) + hi) >> 1);
            if (cell(mid)->row < row)
                lo = mid + 1;
            else
                hi = mid + 1;
        }
    }
    while (lo < myNumCells && cell(lo)->row < row)
        ++lo;
    return lo;
}

// Copies the rows [rowBegin, rowEnd) and columns [colBegin, colEnd), renumbered from 0. The out
// matrix has to be a different one, since it is emptied before the cells are read.
template <typename T, bool Paged>
void UT_SparseMatrixT<T, Paged>::extractSubMatrix(UT_SparseMatrixT& out, int32_t rowBegin, int32_t rowEnd,
                                                  int32_t colBegin, int32_t colEnd)
{
    consolidate();
    out.reset();
    out.myNumRows = rowEnd - rowBegin;
    out.myNumCols = colEnd - colBegin;
    for (int32_t k = firstCellOfRow(rowBegin); k < myNumCells; ++k)
    {
        const ut_MatrixCell c = *cell(k);
        if (c.row >= rowEnd)
            break;
        if (c.col >= colBegin && c.col < colEnd && !out.appendCell(c.row - rowBegin, c.col - colBegin, c.value))
            throw std::bad_alloc();
    }
    // The cells were taken in order from a consolidated list and shifted uniformly, so the result
    // needs no sort of its own.
    out.myIsConsolidated = true;
    out.myIsSorted = true;
}

// A const matrix cannot be consolidated first, so this form tests each cell against the window
// instead of starting at a looked-up row. Duplicates are carried over, and the cleared flags make
// the result sort and sum them at its next consolidate().
template <typename T, bool Paged>
void UT_SparseMatrixT<T, Paged>::extractSubMatrix(UT_SparseMatrixT& out, int32_t rowBegin, int32_t rowEnd,
                                                  int32_t colBegin, int32_t colEnd) const
{
    out.reset();
    out.myNumRows = rowEnd - rowBegin;
    out.myNumCols = colEnd - colBegin;
    for (int32_t k = myNumCells - 1; k >= 0; --k)
    {
        const ut_MatrixCell c = *cell(k);
        if (c.row >= rowBegin && c.row < rowEnd && c.col >= colBegin && c.col < colEnd &&
            !out.appendCell(c.row - rowBegin, c.col - colBegin, c.value))
            throw std::bad_alloc();
    }
    out.myIsConsolidated = false;
    out.myIsSorted = false;
}

template <typename T, bool Paged>
void UT_SparseMatrixT<T, Paged>::extractOffDiagonal(UT_SparseMatrixT& out) const
{
    out.reset();
    out.myNumRows = myNumRows;
    out.myNumCols = myNumCols;
    for (int32_t k = 0; k < myNumCells; ++k)
    {
        const ut_MatrixCell c = *cell(k);
        if (c.row != c.col && !out.appendCell(c.row, c.col, c.value))
            throw std::bad_alloc();
    }
    // Leaving cells out does not disturb the order of the rest, so the result has the same state
    // as the source, whatever the appends set in between.
    out.myIsConsolidated = myIsConsolidated;
    out.myIsSorted = myIsSorted;
}

// Collects the cells with column = row + offset, counted from the diagonal's own start: with
// offset 2 cell (0,2) goes to v(0), with offset -2 cell (2,0) does. Duplicates are added up, so no
// consolidation is needed. Entries beyond the range of v are skipped.
template <typename T, bool Paged>
void UT_SparseMatrixT<T, Paged>::extractDiagonal(UT_VectorT<T>& v, int32_t offset) const
{
    v.clearRange(v.nl(), v.nh());
    const int64_t shift = std::max(offset, 0);
    for (int32_t k = 0; k < myNumCells; ++k)
    {
        const ut_MatrixCell* c = cell(k);
        if (int64_t(c->row) + offset != c->col)
            continue;
        const int64_t index = c->col - shift;
        if (index >= v.nl() && index <= v.nh())
            v(index) += c->value;
    }
}

template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::columnSquaredNorms(UT_VectorT<T>& v)
{
    // Duplicates must be summed before squaring: 1 and 2 at one position contribute 9, not 1 + 4.
    consolidate();
    v.clearRange(v.nl(), v.nh());
    for (int32_t k = myNumCells - 1; k >= 0; --k)
    {
        const ut_MatrixCell* c = cell(k);
        v(c->col) += c->value * c->value;
    }
}

// Fills an n x n array, row after row, where entry (i, j) is the matrix value at (indices[i],
// indices[j]). The indices need not be sorted, and a repeated one fills each of its places. A
// listed row is looked up once, but its cells are compared with the whole list, so the cost is
// cells times n.
template <typename T, bool Paged>
void UT_SparseMatrixT<T, Paged>::extractDenseSubMatrix(T* out, const int64_t* indices, int32_t n)
{
    consolidate();
    if (n <= 0)
        return;
    std::fill(out, out + int64_t(n) * n, T(0));
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t r = int32_t(indices[i]);
        T* outRow = out + int64_t(i) * n;
        for (int32_t k = firstCellOfRow(r); k < myNumCells && cell(k)->row == r; ++k)
        {
            const ut_MatrixCell* c = cell(k);
            for (int32_t j = 0; j < n; ++j)
                if (int64_t(c->col) == indices[j])
                    outRow[j] += c->value;
        }
    }
}

template <typename T, bool Paged> bool UT_SparseMatrixT<T, Paged>::hasNaN() const
{
    for (int32_t k = 0; k < myNumCells; ++k)
    {
        const T value = cell(k)->value;
        // NaN is the one value that differs from itself.
        if (value != value)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Vector products

template <typename T, bool Paged>
void UT_SparseMatrixT<T, Paged>::multiplyVector(const UT_VectorT<T>& x, UT_VectorT<T>& y)
{
    consolidate();
    multiplyVectorNoConsolidate(x, y);
}

// Expects a consolidated matrix. The jobs find their cells through firstCellOfRow, which would
// otherwise start sorting the shared list from inside several jobs at once.
template <typename T, bool Paged>
void UT_SparseMatrixT<T, Paged>::multiplyVectorNoConsolidate(const UT_VectorT<T>& x, UT_VectorT<T>& y)
{
    UTrunJobs(threaded(), [this, &x, &y](const UT_JobInfo& info) { multiplyVectorRange(x, y, info); });
}

template <typename T, bool Paged>
void UT_SparseMatrixT<T, Paged>::multiplyVectorSerialNoConsolidate(const UT_VectorT<T>& x, UT_VectorT<T>& y)
{
    multiplyVectorRange(x, y, UT_JobInfo(0, 1, nullptr, nullptr));
}

// Computes the rows of one job. The jobs' row ranges do not overlap, so they write to y without
// locking. Because y is cleared before x is read, the two must be distinct vectors.
template <typename T, bool Paged>
void UT_SparseMatrixT<T, Paged>::multiplyVectorRange(const UT_VectorT<T>& x, UT_VectorT<T>& y,
                                                     const UT_JobInfo& info)
{
    int r0, r1;
    info.splitRange(int(myNumRows), r0, r1);
    if (r0 >= r1)
        return;
    y.clearRange(r0, r1 - 1);
    const int32_t c1 = firstCellOfRow(r1);
    const int32_t c0 = firstCellOfRow(r0);
    // Each row's cells lie together, so its sum is kept in a register and stored once; the
    // additions are the same, in the same order, as adding into y(row) cell by cell.
    int32_t row = -1;
    T sum = 0;
    const T* xValues = x.data();
    const int64_t xFirst = x.nl();
    // The row number and its sum live outside the lambda, so a row whose cells continue in the
    // next run goes on with the same sum.
    visitCellRuns(c0, c1, [&](const ut_MatrixCell* c, const ut_MatrixCell* last)
    {
        while (c != last)
        {
            // At a change of row the finished sum is stored and the new one starts from the
            // cleared y(row). Rows without cells are not visited and keep that 0.
            if (c->row != row)
            {
                if (row >= 0)
                    y(row) = sum;
                row = c->row;
                sum = y(row);
            }
            T s = sum;
            do
            {
                s = xValues[c->col - xFirst] * c->value + s;
                ++c;
            } while (c != last && c->row == row);
            sum = s;
        }
    });
    // The last row has no following row to trigger its store.
    if (row >= 0)
        y(row) = sum;
}

template <typename T, bool Paged>
void UT_SparseMatrixT<T, Paged>::subtractProduct(const UT_VectorT<T>& x, UT_VectorT<T>& b)
{
    consolidate();
    subtractProductNoConsolidate(x, b);
}

template <typename T, bool Paged>
void UT_SparseMatrixT<T, Paged>::subtractProductNoConsolidate(const UT_VectorT<T>& x, UT_VectorT<T>& b)
{
    UTrunJobs(threaded(), [this, &x, &b](const UT_JobInfo& info) { subtractProductRange(x, b, info); });
}

template <typename T, bool Paged>
void UT_SparseMatrixT<T, Paged>::subtractProductSerial(const UT_VectorT<T>& x, UT_VectorT<T>& b)
{
    consolidate();
    subtractProductSerialNoConsolidate(x, b);
}

template <typename T, bool Paged>
void UT_SparseMatrixT<T, Paged>::subtractProductSerialNoConsolidate(const UT_VectorT<T>& x, UT_VectorT<T>& b)
{
    subtractProductRange(x, b, UT_JobInfo(0, 1, nullptr, nullptr));
}

// Performs b -= A x for one job's rows. Products are formed in T but subtracted in double, so
// b(row) is rounded once per row instead of once per cell. As with the product above, x and b must
// be distinct and the matrix consolidated before several jobs start.
template <typename T, bool Paged>
void UT_SparseMatrixT<T, Paged>::subtractProductRange(const UT_VectorT<T>& x, UT_VectorT<T>& b,
                                                      const UT_JobInfo& info)
{
    int r0, r1;
    info.splitRange(int(myNumRows), r0, r1);
    if (r0 >= r1)
        return;
    const int32_t c1 = firstCellOfRow(r1);
    const int32_t c0 = firstCellOfRow(r0);
    // A row without cells keeps b(r): the value widened and narrowed again.
    int32_t row = -1;
    double a = 0;
    visitCellRuns(c0, c1, [&](const ut_MatrixCell* c, const ut_MatrixCell* last)
    {
        for (; c != last; ++c)
        {
            if (c->row != row)
            {
                if (row >= 0)
                    b(row) = T(a);
                row = c->row;
                a = b(row);
            }
            const T product = x(c->col) * c->value;
            a -= double(product);
        }
    });
    if (row >= 0)
        b(row) = T(a);
}

// Adds x(row) * value into y(column), which needs no transposed copy. Cells of different rows
// reach the same entry of y, so splitting by rows would make jobs collide; it runs in the calling
// thread.
template <typename T, bool Paged>
void UT_SparseMatrixT<T, Paged>::multiplyVectorTransposed(const UT_VectorT<T>& x, UT_VectorT<T>& y)
{
    consolidate();
    y.clearRange(y.nl(), y.nh());
    for (int32_t k = myNumCells - 1; k >= 0; --k)
    {
        const ut_MatrixCell* c = cell(k);
        y(c->col) = x(c->row) * c->value + y(c->col);
    }
}

// ---------------------------------------------------------------------------------------------
// Triangular solves

template <typename T, bool Paged>
int UT_SparseMatrixT<T, Paged>::forwardSubstitute(UT_VectorT<T>& x, const UT_VectorT<T>& b, T tolerance)
{
    consolidate();
    x.clearRange(x.nl(), x.nh());
    // Shifted by the vector's first index, so that the row number can be used directly.
    T* xs = x.data() - x.nl();
    const T* bs = b.data() - b.nl();
    int solved = 0;
    int32_t k = 0;
    while (k < myNumCells)
    {
        const int32_t row = cell(k)->row;
        double sum = 0;
        for (; k < myNumCells && cell(k)->row == row && cell(k)->col < row; ++k)
            sum += double(cell(k)->value * xs[cell(k)->col]);
        if (k < myNumCells && cell(k)->row == row && cell(k)->col == row && std::abs(cell(k)->value) > tolerance)
        {
            xs[row] = (bs[row] - T(sum)) / cell(k)->value;
            ++solved;
        }
        while (k < myNumCells && cell(k)->row == row)
            ++k;
    }
    return myNumRows - solved;
}

// Solves with the transpose of an upper factor U stored by rows and returns the negated solution
// in x; runConjugateGradient counts on that sign. Until its row is reached, x(r) gathers the
// contributions of earlier rows. For U = [2 1; 0 4] and b = (2, 9): c = 1, x(0) = -1, x(1) gathers
// 1, then c = (9 - 1) / 4 = 2 and x(1) = -2. The result is the number of rows without a usable
// diagonal.
template <typename T, bool Paged>
int UT_SparseMatrixT<T, Paged>::forwardSubstituteTranspose(UT_VectorT<T>& x, const UT_VectorT<T>& b, T tolerance)
{
    // Also removes the zeroed lower cells a factorization leaves. The loop takes a row's first
    // cell for its diagonal, so a leftover lower cell would make that row count as unsolvable.
    consolidate();
    x.clearRange(x.nl(), x.nh());
    T* xs = x.data() - x.nl();
    const T* bs = b.data() - b.nl();
    int count = 0;
    int32_t prev = -1;
    T c = 0;
    for (int32_t k = 0; k < myNumCells; ++k)
    {
        const ut_MatrixCell& m = *cell(k);
        if (m.row == prev)
        {
            xs[m.col] = c * m.value + xs[m.col];
            continue;
        }
        // The first cell of row m.row; the rows since prev have none and get 0, also where
        // earlier rows scattered into them.
        for (int32_t gap = prev + 1; gap < m.row; ++gap)
            xs[gap] = 0;
        count += m.row - prev - 1;
        prev = m.row;
        if (m.col == m.row && std::abs(m.value) > tolerance)
        {
            c = (bs[m.row] - xs[m.row]) / m.value;
            xs[m.row] = -c;
            continue;
        }
        ++count;
        // With c at 0 the remaining cells of an unsolvable row pass nothing on to later rows.
        c = 0;
        if (m.col == m.row)
            xs[m.row] = -T(0);
        else
        {
            xs[m.row] = 0;
            xs[m.col] = c * m.value + xs[m.col];
        }
    }
    for (int32_t gap = prev + 1; gap < myNumRows; ++gap)
        xs[gap] = 0;
    return count + (myNumRows - 1 - prev);
}

// Solves with the upper triangle from the last row up. A row reads x at higher columns, which are
// already final, so x needs no clearing first, but rows without cells must be set to 0 on the way.
// Rows without a usable diagonal also get 0, and their number is returned.
template <typename T, bool Paged>
int UT_SparseMatrixT<T, Paged>::backSubstitute(UT_VectorT<T>& x, const UT_VectorT<T>& b, T tolerance)
{
    consolidate();
    T* xs = x.data() - x.nl();
    const T* bs = b.data() - b.nl();
    int count = 0;
    int32_t next = myNumRows;
    int32_t k = myNumCells - 1;
    while (k >= 0)
    {
        const int32_t r = cell(k)->row;
        for (int32_t gap = r + 1; gap < next; ++gap)
            xs[gap] = 0;
        count += next - r - 1;
        next = r;
        double sum = 0;
        for (; k >= 0 && cell(k)->row == r && cell(k)->col > r; --k)
            sum += double(xs[cell(k)->col] * cell(k)->value);
        if (k >= 0 && cell(k)->row == r && cell(k)->col == r && std::abs(cell(k)->value) > tolerance)
            xs[r] = (bs[r] - T(sum)) / cell(k)->value;
        else
        {
            xs[r] = 0;
            ++count;
        }
        while (k >= 0 && cell(k)->row == r)
            --k;
    }
    // The rows above the first one with cells were not passed by the loop; there are exactly next
    // of them.
    for (int32_t r = 0; r < next; ++r)
        xs[r] = 0;
    return count + next;
}

// ---------------------------------------------------------------------------------------------
// Incomplete Cholesky factorizations

template <typename T, bool Paged> UT_Array<int32_t> UT_SparseMatrixT<T, Paged>::rowStarts() const
{
    UT_Array<int32_t> starts{int64_t(myNumRows) + 1, int64_t(myNumRows) + 1};
    int32_t r = 0;
    for (int32_t k = 0; k < myNumCells; ++k)
        for (; r <= cell(k)->row; ++r)
            starts[r] = k;
    for (; r <= myNumRows; ++r)
        starts[r] = myNumCells;
    return starts;
}

// Cuts the result down to the upper factor. The lower cells are zeroed rather than removed, and
// the flags say sorted but not consolidated, so the next consolidate() drops them without a sort.
template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::finishFactorization()
{
    for (int32_t k = 0; k < myNumCells; ++k)
        if (cell(k)->row > cell(k)->col)
            cell(k)->value = 0;
    myIsConsolidated = false;
    myIsSorted = true;
}

// Overwrites the upper triangle with U such that U^T U approximates the matrix, confined to the
// positions already stored. It returns 0 when complete, -1 when some row had no diagonal or one
// below the tolerance, and -2 for a matrix that is not square or has a pivot below -tolerance.
// After -2 from a pivot, the cells are already partly overwritten.
template <typename T, bool Paged> int UT_SparseMatrixT<T, Paged>::incompleteCholesky(T tolerance)
{
    // Row j's cells are found by column j, which only a square matrix has rows for.
    if (myNumRows != myNumCols)
        return -2;
    consolidate();
    const UT_Array<int32_t> starts = rowStarts();
    int result = 0;
    for (int32_t k = 0; k < myNumRows; ++k)
    {
        const int32_t end = starts[k + 1];
        int32_t p = starts[k];
        while (p < end && cell(p)->col < k)
            ++p;
        if (p == end || cell(p)->col != k)
        {
            result = -1;
            continue;
        }
        const double e = double(cell(p)->value);
        if (double(tolerance) > e)
        {
            if (e < -double(tolerance))
                return -2;
            // The zero diagonal is dropped at the next consolidation, so the sweeps then treat
            // this row as unsolvable and set its unknown to 0.
            cell(p)->value = 0;
            result = -1;
            continue;
        }
        const double w = std::sqrt(e);
        cell(p)->value = T(w);
        const double s = 1 / w;
        for (int32_t q = p + 1; q < end; ++q)
            cell(q)->value = T(double(cell(q)->value) * s);

        // Subtracts row k's contribution from each later row j it touches, for columns from j on.
        // For [4 2; 2 5] row 0 becomes 2, 1; then 5 - 1 * 1 = 4 leaves a pivot of 2 in row 1.
        for (int32_t l = p + 1; l < end; ++l)
        {
            const int32_t j = cell(l)->col;
            const T factor = cell(l)->value;
            const int32_t jEnd = starts[j + 1];
            int32_t a = starts[j];
            while (a < jEnd && cell(a)->col < j)
                ++a;
            // Both rows are sorted by column, so one joint walk finds the shared columns. A column
            // missing from row j is skipped, which is what keeps the factor from gaining cells.
            for (int32_t c = l; a < jEnd && c < end;)
            {
                if (cell(a)->col < cell(c)->col)
                    ++a;
                else if (cell(c)->col < cell(a)->col)
                    ++c;
                else
                {
                    cell(a)->value -= cell(c)->value * factor;
                    ++a;
                    ++c;
                }
            }
        }
    }
    finishFactorization();
    return result;
}

// Differs from the plain factorization in two ways: a pivot that has become too small is replaced
// by the initial diagonal value, and the updates dropped for lack of a cell are taken off the
// diagonal, scaled by modification. The return codes have the same meaning.
template <typename T, bool Paged>
int UT_SparseMatrixT<T, Paged>::incompleteCholesky(T modification, T safetyFraction, T tolerance)
{
    if (myNumRows != myNumCols)
        return -2;
    consolidate();
    const UT_Array<int32_t> starts = rowStarts();
    // The initial diagonal, in single precision whatever T is.
    UT_Array<float> initial{int64_t(myNumRows), int64_t(myNumRows)};
    // A row without a diagonal cell gets no value here; the main loop leaves such a row before it
    // would read the entry.
    for (int32_t k = 0; k < myNumCells; ++k)
        if (cell(k)->row == cell(k)->col)
            initial[cell(k)->row] = float(cell(k)->value);

    int status = 0;
    for (int32_t r = 0; r < myNumRows; ++r)
    {
        const int32_t end = starts[r + 1];
        int32_t p = starts[r];
        while (p < end && cell(p)->col < r)
            ++p;
        if (p == end || cell(p)->col != r)
        {
            status = -1;
            continue;
        }
        const float g = initial[r];
        if (g == 0)
        {
            status = -1;
            continue;
        }
        double h = double(cell(p)->value);
        // The pivot may shrink to safetyFraction of its initial value. With g = 4 and a fraction
        // of 0.25 a pivot of 3 is kept, while 0.5 is below 1 and becomes 4.
        if (double(T(g) * safetyFraction) > h)
            h = g;
        if (h < double(tolerance))
        {
            if (h < -double(tolerance))
                return -2;
            cell(p)->value = 0;
            status = -1;
            continue;
        }
        const double d = std::sqrt(h);
        cell(p)->value = T(d);
        const double s = 1 / d;
        for (int32_t q = p + 1; q < end; ++q)
            cell(q)->value = T(double(cell(q)->value) * s);

        for (int32_t l = p + 1; l < end; ++l)
        {
            const int32_t j = cell(l)->col;
            const T u = cell(l)->value;
            const int32_t jEnd = starts[j + 1];
            ut_MatrixCell* diagonalJ = nullptr;
            double sum = 0;
            int32_t a = starts[j];
            // Starts at row r's diagonal, not at l, so that columns before j also enter the sum
            // when row j has no cell for them.
            int32_t c = p;
            while (a < jEnd && c < end)
            {
                const int32_t e = cell(a)->col;
                const int32_t f = cell(c)->col;
                if (e < f)
                    ++a;
                else if (e > f)
                {
                    // Row j has no cell in this column, so the update would be lost; its value is
                    // gathered for the diagonal instead.
                    sum += double(cell(c)->value);
                    ++c;
                }
                else
                {
                    // Below column j the match lies in the lower triangle, which
                    // finishFactorization discards, so it is neither updated nor counted as
                    // missing.
                    if (e >= j)
                    {
                        cell(a)->value -= cell(c)->value * u;
                        if (e == j)
                            diagonalJ = cell(a);
                    }
                    ++a;
                    ++c;
                }
            }
            // What is left of row r lies past row j's last column and therefore has no counterpart
            // either.
            for (; c < end; ++c)
                sum += double(cell(c)->value);
            // With modification 1, u = 0.5 and a sum of 0.2, the diagonal of row j is lowered by
            // 0.1.
            if (diagonalJ)
                diagonalJ->value = T(double(diagonalJ->value) - double(modification * u) * sum);
        }
    }
    finishFactorization();
    return status;
}

// Changes signs in place. Positions are untouched, so the order flags still hold, but the block
// records carry copies of the values and have to go.
template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::negate()
{
    releaseBlockForm();
    UTrunJobs(shouldMultiThread(), [this](const UT_JobInfo& info) { negateRange(info); });
}

template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::negateSerial()
{
    releaseBlockForm();
    negateRange(UT_JobInfo(0, 1, nullptr, nullptr));
}

template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::negateRange(const UT_JobInfo& info)
{
    using Bits = std::conditional_t<std::is_same_v<T, float>, uint32_t, uint64_t>;
    // The top bit, 31 for float and 63 for double, is the sign in IEEE formats. Flipping it
    // negates zeros, infinities and NaN as well, without any rounding.
    constexpr Bits sign = Bits(1) << (sizeof(Bits) * 8 - 1);
    int i0, i1;
    info.splitRange(int(myNumCells), i0, i1);
    visitCellRuns(i0, i1, [](const ut_MatrixCell* first, const ut_MatrixCell* last) {
        for (ut_MatrixCell* c = const_cast<ut_MatrixCell*>(first); c != last; ++c)
            c->value = std::bit_cast<T>(Bits(std::bit_cast<Bits>(c->value) ^ sign));
    });
}

// Writes the source's transpose by a counting sort over its columns, in time proportional to cells
// plus columns. The source is consolidated in the process, and this matrix's former cells are
// overwritten.
template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::setTranspose(UT_SparseMatrixT& source)
{
    // The cells are written in place of the ones the source would be read from.
    if (&source == this)
        return;
    source.consolidate();
    // Comes before any member changes, so when the heap refuses, this matrix still has its former
    // contents.
    reserve(source.myNumCells);
    releaseBlockForm();
    myNumCells = source.myNumCells;
    myNumRows = source.myNumCols;
    myNumCols = source.myNumRows;
    if (myNumCells > 0 && source.myNumCols > 0)
    {
        std::vector<int32_t> start(size_t(source.myNumCols), 0), count(size_t(source.myNumCols), 0);
        source.visitCellRuns(0, source.myNumCells, [&](const ut_MatrixCell* first, const ut_MatrixCell* last) {
            for (; first != last; ++first)
                ++count[size_t(first->col)];
        });
        // Turns the counts into the first place of each column. Cells in columns 1, 0, 1 give
        // counts 1, 2 and starts 0, 1, and they land in places 1, 0, 2.
        for (size_t c = 1; c < start.size(); ++c)
            start[c] = start[c - 1] + count[c - 1];
        // The counts now serve as the number of cells already placed per column.
        std::fill(count.begin(), count.end(), 0);
        source.visitCellRuns(0, source.myNumCells, [&](const ut_MatrixCell* first, const ut_MatrixCell* last) {
            for (; first != last; ++first)
            {
                const size_t c = size_t(first->col);
                *cell(start[c] + count[c]++) = ut_MatrixCell{first->col, first->row, first->value};
            }
        });
    }
    // Within a column the cells were placed in source row order and positions are unique, so the
    // result is already in consolidated form.
    myIsConsolidated = true;
    myIsSorted = true;
}

// Swaps the two indices within each cell, which needs no second matrix but leaves the cells
// ordered by the new column. The sort is thus deferred to the next consolidate(), while
// setTranspose delivers sorted cells at once.
template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::transposeInPlace()
{
    UTrunJobs(shouldMultiThread(), [this](const UT_JobInfo& info) { transposeInPlaceRange(info); });
    releaseBlockForm();
    std::swap(myNumRows, myNumCols);
    myIsConsolidated = false;
    myIsSorted = false;
}

template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::transposeInPlaceSerial()
{
    transposeInPlaceRange(UT_JobInfo(0, 1, nullptr, nullptr));
    releaseBlockForm();
    std::swap(myNumRows, myNumCols);
    myIsConsolidated = false;
    myIsSorted = false;
}

template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::transposeInPlaceRange(const UT_JobInfo& info)
{
    int i0, i1;
    info.splitRange(int(myNumCells), i0, i1);
    visitCellRuns(i0, i1, [](const ut_MatrixCell* first, const ut_MatrixCell* last) {
        for (ut_MatrixCell* c = const_cast<ut_MatrixCell*>(first); c != last; ++c)
            std::swap(c->row, c->col);
    });
}

// Improves the guess in x until r . r is at most the tolerance. That is a squared, absolute
// measure: 1e-6 stands for a residual length of 1e-3. It returns false when the callback asks to
// stop, with x as far as it got, and true otherwise, also when the iterations run out. Vectors are
// indexed from 0, with the size taken from x, and a negative maxIterations means as many as there
// are unknowns.
template <typename T, bool Paged>
bool UT_SparseMatrixT<T, Paged>::runConjugateGradient(UT_VectorT<T>& x, const UT_VectorT<T>& b,
                                                      UT_SparseMatrixT* factor, bool (*stopCallback)(void*),
                                                      void* callbackData, T tolerance, int32_t maxIterations)
{
    const int64_t n = x.nh() + 1;
    UT_VectorT<T> r(0, n - 1), z(0, n - 1), p(0, n - 1), q(0, n - 1), t(0, n - 1);
    if (maxIterations < 0)
        maxIterations = int32_t(n);

    // Also consolidates the matrix, so the diagonal below is read from merged cells.
    multiplyVector(x, r);
    r.subtractFrom(b);
    if (!factor)
    {
        UT_VectorT<T> d(0, n - 1);
        d.clearRange(0, n - 1);
        visitCellRuns(0, myNumCells, [&d](const ut_MatrixCell* first, const ut_MatrixCell* last) {
            for (; first != last; ++first)
                if (first->row == first->col)
                    d(first->row) = first->value + d(first->row);
        });
        // Without a factor t keeps the inverse diagonal for the whole solve; with one it is
        // scratch space between the two sweeps. The two uses do not meet.
        t.setInverseOrZero(d);
    }
    // With the factor, z comes out as -(U^T U)^-1 r; the sign cancels in alpha p and alpha q.
    const T sweepTolerance = T(1e-5);
    auto precondition = [&] {
        if (factor)
        {
            factor->forwardSubstituteTranspose(t, r, sweepTolerance);
            factor->backSubstitute(z, t, sweepTolerance);
        }
        else
            z.setProduct(t, r);
    };
    precondition();
    p.copyValues(z);
    T rz = r.dotProduct(z);

    for (int32_t i = 0; i < maxIterations;)
    {
        // Comes before the division by rz at the end of the iteration; a zero here also covers a
        // residual of exactly 0.
        if (rz == 0)
            return true;
        if (stopCallback && stopCallback(callbackData))
            return false;
        const T rr = r.dotProduct(r);
        if (tolerance >= rr)
            return true;
        consolidate();
        multiplyVectorNoConsolidate(p, q);
        const T pq = p.dotProduct(q);
        // Without curvature along p there is no step length, so x is kept as it is.
        if (pq == 0)
            return true;
        const double alpha = double(rz) / double(pq);
        x.accumulateScaled(T(alpha), p);
        r.accumulateScaled(T(-alpha), q);
        precondition();
        const T rzNew = r.dotProduct(z);
        // Makes the new direction from z plus the old direction times the ratio of the new to the
        // old r . z, so rz may be replaced only after this line.
        p.scaleThenAdd(T(double(rzNew) / double(rz)), z);
        rz = rzNew;
        ++i;
    }
    return true;
}

// Writes row count, column count and cell count, then row, column and value per cell, in the
// present order and without consolidating. load() reads the same sequence.
template <typename T, bool Paged> std::ostream& UT_SparseMatrixT<T, Paged>::save(std::ostream& os) const
{
    const int32_t counts[3] = {myNumRows, myNumCols, myNumCells};
    UTwriteBinary(os, counts, 3);
    visitCellRuns(0, myNumCells, [&os](const ut_MatrixCell* first, const ut_MatrixCell* last) {
        for (; first != last; ++first)
        {
            const int32_t position[2] = {first->row, first->col};
            UTwriteBinary(os, position, 2);
            UTwriteBinary(os, &first->value, 1);
        }
    });
    return os;
}

// Replaces the contents with a record written by save(). A short read, a negative count or a
// position outside the stated size yields false and an empty 0 x 0 matrix.
template <typename T, bool Paged> bool UT_SparseMatrixT<T, Paged>::load(UT_IStream& is)
{
    auto refuse = [this] {
        init(0, 0);
        return false;
    };
    reset();
    int32_t counts[3];
    if (is.read(counts, 3) != 3 || counts[0] < 0 || counts[1] < 0 || counts[2] < 0)
        return refuse();
    myNumRows = counts[0];
    myNumCols = counts[1];
    // Storage grows with the cells that arrive, never by what the count in the record claims.
    const int32_t n = counts[2];
    for (int32_t k = 0; k < n; ++k)
    {
        int32_t position[2];
        T value;
        if (is.read(position, 2) != 2 || is.read(&value, 1) != 1 || position[0] < 0 || position[0] >= myNumRows ||
            position[1] < 0 || position[1] >= myNumCols)
            return refuse();
        // Room doubles, starting from a page's worth of cells and capped at the stated count, so a
        // false count costs no more memory than the cells read justify.
        if (k == myCapacity)
            reserve(int32_t(std::min<int64_t>(n, std::max<int64_t>(int64_t(myCapacity) * 2, thePageSize))));
        *cell(k) = ut_MatrixCell{position[0], position[1], value};
        myNumCells = k + 1;
    }
    if (n != 0)
    {
        // The cells went in directly, without the order checks of appendCell, and the record may
        // hold them in any order.
        myIsConsolidated = false;
        myIsSorted = false;
    }
    return true;
}

template <typename T, bool Paged>
std::ostream& UT_SparseMatrixT<T, Paged>::writeMatlab(std::ostream& os, const UT_MutableString& name)
{
    consolidate();
    // The statement lists rows, columns and values one after another, so the cells are walked
    // three times with a different field. The indices are raised by 1 because MATLAB counts from
    // 1.
    auto each = [this, &os](auto field) {
        visitCellRuns(0, myNumCells, [&](const ut_MatrixCell* first, const ut_MatrixCell* last) {
            for (; first != last; ++first)
                os << field(*first) << " ";
        });
    };
    os << UTmatlabIdentifier(name) << "=sparse([";
    each([](const ut_MatrixCell& c) { return c.row + 1; });
    os << "],..." << std::endl << "  [";
    each([](const ut_MatrixCell& c) { return c.col + 1; });
    os << "],..." << std::endl << "  [";
    each([](const ut_MatrixCell& c) { return c.value; });
    os << "], " << myNumRows << ", " << myNumCols << ");" << std::endl;
    return os;
}

template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::printDense(std::ostream& os)
{
    // The walk below moves on to the next cell only when its position comes up. An unsorted or
    // duplicate cell would hold it back and turn the rest of the output into zeros.
    consolidate();
    int32_t k = 0;
    for (int32_t r = 0; r < myNumRows; ++r)
    {
        for (int32_t c = 0; c < myNumCols; ++c)
        {
            if (c > 0)
                os << " ";
            if (k < myNumCells && cell(k)->row == r && cell(k)->col == c)
                os << cell(k++)->value;
            else
                os << "0";
        }
        os << "\n";
    }
}

template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::printCells(std::ostream& os)
{
    consolidate();
    visitCellRuns(0, myNumCells, [&os](const ut_MatrixCell* first, const ut_MatrixCell* last) {
        for (; first != last; ++first)
            os << first->row << "," << first->col << ": " << first->value << "\n";
    });
}

template <typename T, bool Paged> void UT_SparseMatrixT<T, Paged>::reportNaN() const
{
    // The environment setting is tested first, so the scan over the cells is skipped when it is 0.
    if (UT_EnvControl::getInt(ENV_QUILLON_WULKVOLUME_NANTEST) && hasNaN())
        std::cerr << "NAN found in UT_SparseMatrixT\n";
}

// The member definitions are in this source file, so a combination of value type and storage form
// can be linked elsewhere only if it is instantiated here.
template class UT_SparseMatrixT<float, true>;
template class UT_SparseMatrixT<float, false>;
template class UT_SparseMatrixT<double, true>;
template class UT_SparseMatrixT<double, false>;
