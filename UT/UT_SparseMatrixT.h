/// UT_SparseMatrixT: the general sparse matrix of the solvers, a list of (row, column, value)
/// cells kept in pages of 1024 cells (Paged) or in one flat array.
///
///     UT_SparseMatrixT<double, false> a(n, n);
///     a.appendCell(i, j, v);           // any order; cells at one position add up
///     a.multiplyVector(x, y);          // y = A x; puts the cells in order first
///
/// Cells may be appended in any order. Readers that need order (row lookups, products,
/// extraction by rows) first consolidate the matrix: the cells sorted by row and then column,
/// the cells of one position summed, zero sums dropped. Two flags track the order: consolidated
/// (strictly ascending, unique, non-zero) and sorted (ascending; consolidation can skip its
/// sort). Appending in ascending order keeps the matrix consolidated at no cost.
///
/// Cells must lie inside the matrix; no operation checks this, and the products index their
/// vectors by the cells' rows and columns unchecked. Counts are 32-bit: a matrix holds at most
/// INT32_MAX cells, and an append beyond that is refused like one for which the heap has no
/// room. Copies, reservations and the extraction targets throw std::bad_alloc when the heap
/// fails.
///
/// No lock: several threads may read a matrix only while none modifies it, and the operations
/// that consolidate on entry modify it unless it is consolidated already.
#pragma once

#include "UT_Array.h"
#include "UT_JobRunner.h"
#include "UT_VectorT.h"

#include <algorithm>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <type_traits>

class UT_IStream;
class UT_MutableString;
class UT_PackedBits;
struct UT_SparseMatrixTesting;

template <typename T, bool Paged> class UT_SparseMatrixT
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>,
                  "UT_SparseMatrixT holds float or double cells");

public:
    using value_type = T;

    /// One cell. Cells order by row, then column; the value takes no part in the order.
    struct ut_MatrixCell
    {
        int32_t row;
        int32_t col;
        T value;

        bool operator<(const ut_MatrixCell& other) const
        {
            return row < other.row || (row == other.row && col < other.col);
        }
    };

    /// A record of the 4-row block form: values[r] = A[4 * blockRow + r][diagonalColumn + r].
    struct ut_MatrixBlockEntry
    {
        T values[4];
        int32_t blockRow;
        int32_t diagonalColumn;
    };

    /// Cells per page of the paged form; cell i is slot i & 1023 of page i >> 10.
    static constexpr int32_t thePageSize = 1024;
    static constexpr int32_t thePageShift = 10;

    /// Random-access iterator over the cells by index; it reaches cell i as `cell` does and
    /// serves the in-place sort of the paged form.
    class CellIterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ut_MatrixCell;
        using difference_type = int64_t;
        using pointer = ut_MatrixCell*;
        using reference = ut_MatrixCell&;

        CellIterator() = default;
        CellIterator(UT_SparseMatrixT* matrix, int64_t index) : myMatrix(matrix) { seek(index); }

        reference operator*() const { return *myCell; }
        pointer operator->() const { return myCell; }
        reference operator[](difference_type n) const { return *myMatrix->cell(int32_t(myIndex + n)); }

        CellIterator& operator++()
        {
            ++myIndex;
            if (++mySlot == thePageSize)
                seek(myIndex);
            else if (myCell)
                ++myCell;
            return *this;
        }
        CellIterator& operator--()
        {
            --myIndex;
            if (--mySlot < 0)
                seek(myIndex);
            else if (myCell)
                --myCell;
            return *this;
        }
        CellIterator operator++(int)
        {
            CellIterator old = *this;
            ++*this;
            return old;
        }
        CellIterator operator--(int)
        {
            CellIterator old = *this;
            --*this;
            return old;
        }
        CellIterator& operator+=(difference_type n)
        {
            seek(myIndex + n);
            return *this;
        }
        CellIterator& operator-=(difference_type n)
        {
            seek(myIndex - n);
            return *this;
        }
        CellIterator operator+(difference_type n) const { return CellIterator(myMatrix, myIndex + n); }
        CellIterator operator-(difference_type n) const { return CellIterator(myMatrix, myIndex - n); }
        friend CellIterator operator+(difference_type n, const CellIterator& it) { return it + n; }
        difference_type operator-(const CellIterator& other) const { return myIndex - other.myIndex; }

        bool operator==(const CellIterator& other) const { return myIndex == other.myIndex; }
        bool operator!=(const CellIterator& other) const { return myIndex != other.myIndex; }
        bool operator<(const CellIterator& other) const { return myIndex < other.myIndex; }
        bool operator>(const CellIterator& other) const { return myIndex > other.myIndex; }
        bool operator<=(const CellIterator& other) const { return myIndex <= other.myIndex; }
        bool operator>=(const CellIterator& other) const { return myIndex >= other.myIndex; }

        int64_t index() const { return myIndex; }

    private:
        /// Points at cell index: its page and slot, null past the last page (paged form).
        void seek(int64_t index);

        UT_SparseMatrixT* myMatrix = nullptr;
        ut_MatrixCell* myCell = nullptr;
        int64_t myIndex = 0;
        int32_t myPage = 0;
        int32_t mySlot = 0;
    };

    /// A matrix with no rows, no columns and no cells.
    UT_SparseMatrixT() = default;
    /// A rows x cols matrix with no cells.
    UT_SparseMatrixT(int32_t rows, int32_t cols) : myNumRows(rows), myNumCols(cols) {}
    /// Copies the cells and both flags, not the block form. A paged copy has as many pages as
    /// the source (spare ones included); a flat copy holds exactly the cells in use.
    UT_SparseMatrixT(const UT_SparseMatrixT& other);
    /// reset, then the copy; assigning a matrix to itself changes nothing.
    UT_SparseMatrixT& operator=(const UT_SparseMatrixT& other);
    ~UT_SparseMatrixT();

    int32_t getNumRows() const { return myNumRows; }
    int32_t getNumCols() const { return myNumCols; }
    int32_t getNumCells() const { return myNumCells; }
    /// The cells the storage holds without growing.
    int32_t getCapacity() const { return myCapacity; }
    /// The pages of the paged form (0 in the flat form).
    int64_t getNumPages() const { return myPages.size(); }
    bool isConsolidated() const { return myIsConsolidated; }
    bool isSorted() const { return myIsSorted; }

    /// The address of cell i (unchecked).
    ut_MatrixCell* cell(int32_t i)
    {
        if constexpr (Paged)
            return myPages[i >> thePageShift] + (i & (thePageSize - 1));
        else
            return myCells + i;
    }
    const ut_MatrixCell* cell(int32_t i) const { return const_cast<UT_SparseMatrixT*>(this)->cell(i); }

    CellIterator cellBegin() { return CellIterator(this, 0); }
    CellIterator cellEnd() { return CellIterator(this, myNumCells); }

    /// Frees the cell storage and the block form; no cells, both flags true, the dimensions
    /// kept. A matrix that holds no cell storage is left exactly as it is.
    void reset();
    /// reset, then the new dimensions.
    void init(int32_t rows, int32_t cols);
    /// Room for at least n cells: whole pages (paged) or exactly n cells (flat) when there
    /// is less. Cells, count and flags are unchanged.
    void reserve(int32_t n);
    /// Gives back spare storage: a paged matrix keeps at most 1024 spare cells, a flat one
    /// exactly the cells in use.
    void trimStorage();
    /// The matrix object and the cells in use.
    int64_t getMemoryUsage() const;
    /// The matrix object and the cell storage it holds.
    int64_t getAllocatedMemoryUsage() const;

    /// Appends a cell; a value equal to zero (either sign) is not stored, NaN is. While the
    /// matrix is consolidated, a cell that comes slightly out of order is moved back into
    /// place (up to 10 places); otherwise, or for a repeated position, the order flags clear.
    /// Returns false, with the matrix unchanged, only when the storage cannot grow (the heap
    /// has no room, or the matrix holds INT32_MAX cells).
    bool appendCell(int32_t row, int32_t col, T value);
    /// Sorts the cells (unless sorted already), sums the cells of one position and drops zero
    /// sums (NaN is kept); sets both flags and drops the block form. Nothing when consolidated.
    void consolidate();
    /// Appends every cell of other (dimensions are neither checked nor changed). Throws
    /// std::bad_alloc at the first cell that cannot be stored; the cells appended until then
    /// stay.
    UT_SparseMatrixT& operator+=(const UT_SparseMatrixT& other);
    /// Every value times s; s equal to zero empties the matrix (reset).
    UT_SparseMatrixT& operator*=(T s);
    /// Drops the cells whose row or column is set in the mask (indices beyond the mask are
    /// not set); the others keep their order. Flags, capacity and block form are kept.
    void removeRowsAndColumns(const UT_PackedBits& mask);
    /// Consolidates, then builds the 4-row block form; nothing when it exists already.
    void buildBlockForm();
    bool hasBlockForm() const { return myHasBlockForm; }
    int32_t getNumBlockEntries() const { return myNumBlockEntries; }
    const ut_MatrixBlockEntry* getBlockEntries() const { return myBlockEntries; }
    /// Entry b: the number of block records whose block row is at most b.
    const int32_t* getBlockRowEnds() const { return myBlockRowEnds; }

    /// Consolidates, then the index of the first cell whose row is at least row (the cell
    /// count when there is none).
    int32_t firstCellOfRow(int32_t row);
    /// out = the block [rowBegin, rowEnd) x [colBegin, colEnd), moved to the origin, both
    /// flags true. Consolidates this matrix first.
    void extractSubMatrix(UT_SparseMatrixT& out, int32_t rowBegin, int32_t rowEnd, int32_t colBegin,
                          int32_t colEnd);
    /// The same block, taken without consolidating (so out is left unordered: flags false).
    void extractSubMatrix(UT_SparseMatrixT& out, int32_t rowBegin, int32_t rowEnd, int32_t colBegin,
                          int32_t colEnd) const;
    /// out = every cell off the diagonal, in this matrix's order and with its flags.
    void extractOffDiagonal(UT_SparseMatrixT& out) const;
    /// v(k) = the sum of the cells on the diagonal col - row = offset, k counted from the
    /// diagonal's start (the row for offset >= 0, the column below); v is cleared first.
    /// Diagonal positions beyond v's bounds are left out.
    void extractDiagonal(UT_VectorT<T>& v, int32_t offset) const;
    /// v(c) = the sum of the squares of column c's values, after consolidating; v is cleared
    /// over its whole range first.
    void columnSquaredNorms(UT_VectorT<T>& v);
    /// out[i * n + j] = A[indices[i]][indices[j]] (0 where there is no cell), after
    /// consolidating.
    void extractDenseSubMatrix(T* out, const int64_t* indices, int32_t n);
    /// Whether some value is NaN.
    bool hasNaN() const;

    /// y = A x: consolidates when needed, then over the job runner above 5000 rows.
    void multiplyVector(const UT_VectorT<T>& x, UT_VectorT<T>& y);
    /// As multiplyVector on a matrix that is consolidated already.
    void multiplyVectorNoConsolidate(const UT_VectorT<T>& x, UT_VectorT<T>& y);
    void multiplyVectorSerialNoConsolidate(const UT_VectorT<T>& x, UT_VectorT<T>& y);
    /// The job's share of the rows of y = A x; y(r) is the sum of row r's cells in column
    /// order, formed in T.
    void multiplyVectorRange(const UT_VectorT<T>& x, UT_VectorT<T>& y, const UT_JobInfo& info);
    /// b = b - A x: consolidates when needed, then over the job runner above 5000 rows.
    void subtractProduct(const UT_VectorT<T>& x, UT_VectorT<T>& b);
    void subtractProductNoConsolidate(const UT_VectorT<T>& x, UT_VectorT<T>& b);
    void subtractProductSerial(const UT_VectorT<T>& x, UT_VectorT<T>& b);
    void subtractProductSerialNoConsolidate(const UT_VectorT<T>& x, UT_VectorT<T>& b);
    /// The job's share of the rows of b = b - A x; each row is accumulated in double from b(r)
    /// and rounded once.
    void subtractProductRange(const UT_VectorT<T>& x, UT_VectorT<T>& b, const UT_JobInfo& info);
    /// y = A^T x, in the calling thread: y is cleared over its whole range, then each y(c)
    /// collects column c's cells from the last row to the first.
    void multiplyVectorTransposed(const UT_VectorT<T>& x, UT_VectorT<T>& y);

    /// Solves L x = b for the lower triangle, rows ascending, after consolidating: x is cleared
    /// over its whole range, then x(r) = (b(r) - the sum of row r's cells left of the diagonal
    /// times x) / diagonal (a float sum rounded to float first). Returns the number of rows
    /// left without a value: rows without cells, and rows whose diagonal is missing or not
    /// above the tolerance in magnitude (NaN included).
    int forwardSubstitute(UT_VectorT<T>& x, const UT_VectorT<T>& b, T tolerance);
    /// Solves U^T y = b for the upper triangle U whose diagonal is each row's first cell, rows
    /// ascending, scattering each solved row into the later ones, and leaves x = -y. x is
    /// cleared first and must not be b. A row without cells, whose first cell lies left of the
    /// diagonal, or whose diagonal is not above the tolerance in magnitude (then x(r) = -0)
    /// gets no value and adds nothing; returns the number of such rows. Consolidates first.
    int forwardSubstituteTranspose(UT_VectorT<T>& x, const UT_VectorT<T>& b, T tolerance);
    /// Solves U x = b for the upper triangle, rows descending: x(r) = (b(r) - the sum of row r's
    /// cells right of the diagonal times x) / diagonal. Rows without cells, without a diagonal
    /// or with one not above the tolerance get 0 and are counted; returns the count. x may be
    /// b. Consolidates first.
    int backSubstitute(UT_VectorT<T>& x, const UT_VectorT<T>& b, T tolerance);

    /// Factors the matrix in place into the upper factor U of an incomplete Cholesky
    /// factorization on its own pattern: afterwards the cells on and above the diagonal hold U
    /// (A ~ U^T U) and the cells below hold 0, the matrix sorted but not consolidated. The
    /// matrix must be square and symmetric in pattern and values. Returns 0; -1 when some row
    /// had no diagonal or a pivot below the tolerance (its diagonal set to 0); -2 at once at a
    /// pivot below -tolerance, leaving the matrix partly factored and consolidated. A matrix
    /// that is not square is refused with -2 and left as it is (not even consolidated).
    int incompleteCholesky(T tolerance);
    /// The same with the dropped fill, times modification, taken off the diagonal it would
    /// have reached, and pivots guarded by the initial diagonal g (kept in single precision):
    /// a row whose g is 0 gets -1 and is left as it is, and a pivot below g * safetyFraction is
    /// replaced by g. A matrix that is not square is refused in the same way.
    int incompleteCholesky(T modification, T safetyFraction, T tolerance);

    /// Whether the threaded operations use the job runner: more than 5000 rows.
    bool shouldMultiThread() const { return myNumRows > 5000; }

    /// Every stored value changes sign (its sign bit flipped: +0 becomes -0, a NaN keeps its
    /// payload); order and flags are kept, a block form is dropped. Over the job runner above
    /// 5000 rows, the jobs sharing the cells.
    void negate();
    void negateSerial();
    void negateRange(const UT_JobInfo& info);

    /// This matrix becomes the transpose of source, consolidated, by a counting sort over the
    /// source's columns (the source is consolidated first when it is not). Storage only grows.
    /// Transposing a matrix into itself is refused and changes nothing.
    void setTranspose(UT_SparseMatrixT& source);
    /// Exchanges row and column in every cell and the dimensions; leaves both flags false (the
    /// next reader sorts again) and drops a block form. Over the job runner above 5000 rows.
    void transposeInPlace();
    void transposeInPlaceSerial();
    void transposeInPlaceRange(const UT_JobInfo& info);

    /// Solves A x = b for this symmetric positive definite matrix by preconditioned conjugate
    /// gradients, x holding the initial guess on entry (bounds 0..N-1 fix the size) and the last
    /// iterate on exit. The preconditioner is (U^T U)^-1 for the upper factor U when factor is
    /// given, else the inverse diagonal (0 where a diagonal sums to 0). Each iteration first
    /// stops on r.z == 0 (true), then polls stopCallback (true from it: false), then stops when
    /// r.r <= tolerance (true); a vanishing p.Ap also ends it with true, x kept. A negative
    /// maxIterations means N. Consolidates this matrix when needed.
    bool runConjugateGradient(UT_VectorT<T>& x, const UT_VectorT<T>& b, UT_SparseMatrixT* factor,
                              bool (*stopCallback)(void*), void* callbackData, T tolerance,
                              int32_t maxIterations);

    /// Writes the big-endian record: rows, columns, cell count (int32 each), then per cell its
    /// row, column (int32) and value (float or double), in storage order as the cells are.
    std::ostream& save(std::ostream& os) const;
    /// Reads the record of save, or the same numbers as text tokens from a text-mode stream,
    /// keeping the cells in the order read (both flags false when there are any). A record that
    /// is short, holds negative counts or cells outside the matrix is refused: the matrix is
    /// left empty (0 x 0) and false returned.
    bool load(UT_IStream& is);
    /// Consolidates, then writes a MATLAB statement that builds the matrix with sparse(), rows
    /// and columns counted from 1. A name that is not a MATLAB identifier is written with every
    /// character other than a letter, digit or underscore as an underscore, behind a leading
    /// "m" when it does not start with a letter, and cut to 63 characters.
    std::ostream& writeMatlab(std::ostream& os, const UT_MutableString& name);
    /// Consolidates, then one line per row of blank-separated fields, the value or 0.
    void printDense(std::ostream& os);
    /// Consolidates, then one line "row,col: value" per cell.
    void printCells(std::ostream& os);
    /// Writes "NAN found in UT_SparseMatrixT" to standard error when the NaN test is switched
    /// on in the environment (QUILLON_WULKVOLUME_NANTEST) and some stored value is NaN.
    void reportNaN() const;

    /// Hands the flat cell array (malloc'ed, getNumCells cells) to the caller, who frees it;
    /// the matrix is left without storage, its dimensions and flags kept.
    ut_MatrixCell* releaseFlatCells()
        requires(!Paged)
    {
        ut_MatrixCell* cells = myCells;
        myCells = nullptr;
        myNumCells = 0;
        myCapacity = 0;
        return cells;
    }

private:
    friend struct UT_SparseMatrixTesting;

    /// rows + 1 entries: entry r the index of the first cell whose row is at least r.
    UT_Array<int32_t> rowStarts() const;
    /// Sets every cell below the diagonal to 0 and marks the matrix sorted, not consolidated:
    /// the end of the incomplete factorizations.
    void finishFactorization();

    /// The capacity the flat form grows to from n cells in use: 2 n + 10, no more than
    /// INT32_MAX.
    static int32_t flatGrowth(int32_t n);
    /// One more page, or a flat array of flatGrowth cells; false when the heap or the 32-bit
    /// count refuses.
    bool grow();
    /// Adds one page to the paged storage; false when the heap or the 32-bit count refuses.
    bool addPage();
    /// The flat array reallocated to exactly n cells; false when the heap refuses.
    bool reallocateFlat(int32_t n);
    void releaseBlockForm();
    /// The copy constructor's work into an empty matrix.
    void copyFrom(const UT_SparseMatrixT& other);
    bool threaded() const { return myNumRows > 5000; }
    /// Calls visit(first, last) on the cells [begin, end) in index order, as runs of cells
    /// that lie side by side: one run in the flat form, one per page in the paged form.
    template <typename VISIT> void visitCellRuns(int32_t begin, int32_t end, const VISIT& visit) const
    {
        while (begin < end)
        {
            const int32_t runEnd =
                Paged ? int32_t(std::min<int64_t>((int64_t(begin) | (thePageSize - 1)) + 1, end)) : end;
            const ut_MatrixCell* first = cell(begin);
            visit(first, first + (runEnd - begin));
            begin = runEnd;
        }
    }

    int32_t myNumRows = 0;
    int32_t myNumCols = 0;
    /// Paged form: one pointer per page of 1024 cells; empty in the flat form.
    UT_Array<ut_MatrixCell*> myPages;
    /// Flat form: the one cell array of myCapacity cells (malloc'ed); null in the paged form.
    ut_MatrixCell* myCells = nullptr;
    int32_t myNumCells = 0;
    /// Block form: cumulative record counts per block of four rows.
    int32_t* myBlockRowEnds = nullptr;
    /// Block form: the records.
    ut_MatrixBlockEntry* myBlockEntries = nullptr;
    int32_t myNumBlockEntries = 0;
    int32_t myCapacity = 0;
    /// The cells are strictly ascending, unique and non-zero.
    bool myIsConsolidated = true;
    /// The cells are ascending.
    bool myIsSorted = true;
    /// The block form exists and this matrix owns its two arrays.
    bool myHasBlockForm = false;
};

extern template class UT_SparseMatrixT<float, true>;
extern template class UT_SparseMatrixT<float, false>;
extern template class UT_SparseMatrixT<double, true>;
extern template class UT_SparseMatrixT<double, false>;
