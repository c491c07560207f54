/// UT_SparseMatrixCSRT: the compressed-row sparse matrix, the fast form of a sparse matrix for
/// repeated products, triangular solves and incomplete factorizations.
///
///     UT_SparseMatrixCSRT<double> a(n, n);          // sized: n + 1 row offsets, no cells
///     a.setValuesFromTriplets(triplets, 0);        // any order; duplicates add up, zeros go
///     a.multiplyVector(x, y);                      // y = A x, rows split over the threads
///
/// The cells of all rows lie in one array, row 0 first; row i owns the cells from
/// myRowOffsets[i] up to myRowOffsets[i + 1]. The fill operations leave each row in strictly
/// ascending column order, one cell per column, which the solves and factorizations rely on
/// (they never sort). A default-constructed matrix has no row offset at all: it must be sized
/// (constructed with a row count, or init) before anything fills or reads it.
///
/// Vectors are addressed by element index: x(j) pairs with column j. Nothing checks indices
/// against the vectors or against myNumCols; the caller sizes them.
///
/// Float matrices form each product in float and add it into a double (row sums, substitution
/// sums, dot products) and round once; double matrices work in double throughout. Operations
/// that split rows over threads write disjoint rows, so their results do not depend on the
/// number of threads.
#pragma once

#include "UT_Array.h"
#include "UT_VectorT.h"

#include <cstdint>
#include <iosfwd>
#include <type_traits>

class UT_Interrupt;
class UT_IStream;

template <typename T> class UT_SparseMatrixCSRT
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>,
                  "UT_SparseMatrixCSRT holds float or double values");

public:
    using value_type = T;

    /// One stored entry of a row.
    struct ColumnValue
    {
        ColumnValue() : column(0), value(0) {}
        ColumnValue(int64_t c, T v) : column(c), value(v) {}

        int64_t column;
        T value;
    };

    /// The input record of the triplet fills. Triplets order by row, then column; the value
    /// takes no part in the order.
    struct Triplet
    {
        Triplet() : row(0), column(0), value(0) {}
        Triplet(int64_t r, int64_t c, T v) : row(r), column(c), value(v) {}

        bool operator<(const Triplet& other) const
        {
            return row < other.row || (row == other.row && column < other.column);
        }

        int64_t row;
        int64_t column;
        T value;
    };

    /// One list of cells per row (the row-list fill and the matrix product).
    using RowLists = UT_Array<UT_Array<ColumnValue>>;
    /// The level schedule: list L holds, ascending, the rows of level L.
    using Levels = UT_Array<UT_Array<int64_t>>;

    /// Writes a matrix row by row: bind, then for each row in ascending order advanceTo(row) and
    /// addToRow for its entries in any column order, then finish.
    class RowWriter
    {
    public:
        RowWriter() = default;
        explicit RowWriter(UT_SparseMatrixCSRT& matrix) { bind(matrix); }

        /// Empties the matrix for rewriting (cell count and every row offset 0; counts, offset
        /// array length and cell capacity kept); no row is current yet.
        void bind(UT_SparseMatrixCSRT& matrix)
        {
            myMatrix = &matrix;
            matrix.clear();
            myCurrentRow = -1;
        }
        /// The matrix's cell capacity set to exactly n.
        void reserve(int64_t n) { myMatrix->myCells.changeCapacity(n); }
        /// Closes the rows before row; row becomes the current row.
        void advanceTo(int64_t row)
        {
            UT_SparseMatrixCSRT& m = *myMatrix;
            for (; myCurrentRow < row; ++myCurrentRow)
                m.myRowOffsets[myCurrentRow + 1] = m.myCells.size();
        }
        /// Adds an entry to the current row, keeping the row sorted by column; an entry at a
        /// column the row has already is added to it. Zeros are stored like any value.
        void addToRow(int64_t column, T value);
        /// Closes the remaining rows and trims the cell capacity to the cell count.
        void finish()
        {
            advanceTo(myMatrix->myNumRows);
            myMatrix->myCells.changeCapacity(myMatrix->myCells.size());
        }

    private:
        int64_t myCurrentRow = -1;
        UT_SparseMatrixCSRT* myMatrix = nullptr;
    };

    // ---- Storage ----------------------------------------------------------------------------

    /// No rows, no columns, no cells and no row offset.
    UT_SparseMatrixCSRT() = default;
    /// rows + 1 row offsets, all 0, and no cells.
    UT_SparseMatrixCSRT(int64_t rows, int64_t cols) { init(rows, cols); }
    /// Copies hold exactly the source's cells and offsets (capacity equals count); assignment
    /// raises a smaller capacity to the source's count and never lowers it.
    UT_SparseMatrixCSRT(const UT_SparseMatrixCSRT&) = default;
    UT_SparseMatrixCSRT& operator=(const UT_SparseMatrixCSRT&) = default;

    /// New dimensions, rows + 1 row offsets all 0, no cells (the cell capacity stays).
    void init(int64_t rows, int64_t cols);
    /// No cells and every row offset 0; the dimensions and the offset array's length stay.
    void clear();

    int64_t getNumRows() const { return myNumRows; }
    int64_t getNumCols() const { return myNumCols; }
    int64_t getNumCells() const { return myCells.size(); }
    /// The cells the cell array holds without growing.
    int64_t getCellCapacity() const { return myCells.capacity(); }
    /// The number of cells of row i.
    int64_t rowSize(int64_t i) const { return myRowOffsets[i + 1] - myRowOffsets[i]; }
    /// The row offset entries that start and end row i.
    const int64_t* rowBegin(int64_t i) const { return &myRowOffsets[i]; }
    const int64_t* rowEnd(int64_t i) const { return &myRowOffsets[i + 1]; }
    /// The row offsets: rows + 1 entries once sized.
    const UT_Array<int64_t>& getRowOffsets() const { return myRowOffsets; }
    /// Cell i and its value (unchecked).
    ColumnValue* cell(int64_t i) { return &myCells[i]; }
    const ColumnValue* cell(int64_t i) const { return &myCells[i]; }
    T* cellValue(int64_t i) { return &myCells[i].value; }
    const T* cellValue(int64_t i) const { return &myCells[i].value; }

    /// Whether some value is NaN (infinities are not).
    bool hasNaN() const;

    // ---- Filling ----------------------------------------------------------------------------
    //
    // A merged entry is dropped when dropTolerance >= |value|: tolerance 0 drops exact zeros, a
    // negative one keeps them, and NaN is always kept.

    /// Replaces the contents by the triplets (rows in [0, rows)). Duplicates are added; the
    /// merged entries go by the tolerance, and exact zeros are removed whatever the tolerance.
    void setValuesFromTriplets(const UT_Array<Triplet>& triplets, T dropTolerance);
    /// Merges the triplets into the present cells. Unless sorted, the array is sorted in place
    /// first (by (row, column); triplets at one position add up in an order left open). A
    /// triplet at a present cell's position is added to it and the sum goes by the tolerance;
    /// present cells and lone triplets are stored as they are.
    void addTriplets(UT_Array<Triplet>& triplets, bool sorted, T dropTolerance);
    /// Replaces the contents by one list of cells per row (any order, duplicates allowed; at
    /// least rows lists). The lists are sorted, merged and shortened in place. No zero pass:
    /// with a negative tolerance exact zeros stay.
    void setValuesFromRows(RowLists& rowLists, T dropTolerance);
    /// result = this x b (result sized with this matrix's row count; its column count is not
    /// touched). b needs a row for every column this matrix uses.
    void multiplyMatrix(const UT_SparseMatrixCSRT& b, UT_SparseMatrixCSRT& result, T dropTolerance) const;

    // ---- Forward solves and the level schedule ---------------------------------------------

    /// x(i) = (b(i) - sum of the cells left of the diagonal times x) / diagonal, rows in
    /// ascending order; cells right of the diagonal are ignored. With unitDiagonal the
    /// diagonal is 1 and not looked at; otherwise a missing diagonal, or one whose magnitude
    /// is not above the tolerance, gives 0. With negate each row's b(i) - sum is negated before
    /// the division, so that x solves (D - L) x = -b. x may be b.
    void forwardSubstitute(UT_VectorT<T>& x, const UT_VectorT<T>& b, bool unitDiagonal, T tolerance,
                           bool negate) const;
    /// Solves U^T x = b with U the upper triangle (diagonal included), scattering each solved
    /// row into the later ones; cells left of the diagonal are ignored. A row without a
    /// diagonal cell (also with unitDiagonal), or with one not above the tolerance, gets 0 and
    /// adds nothing. With negate the stored result is exactly -x. x is cleared first and must
    /// not be b.
    void forwardSubstituteTranspose(UT_VectorT<T>& x, const UT_VectorT<T>& b, bool unitDiagonal, T tolerance,
                                    bool negate) const;
    /// levels = the level schedule of the lower triangle (row i depends on the columns j < i
    /// of its cells) or of the upper one (the columns j > i). Rows of one level depend only on
    /// rows of lower levels.
    void computeLevels(Levels& levels, bool upper) const;

    // ---- Products and row operations -------------------------------------------------------

    /// y = A x; an empty row gives 0. y must not be x.
    void multiplyVector(const UT_VectorT<T>& x, UT_VectorT<T>& y) const;
    /// y = A x, and returns x . (A x) as a sum of one partial per block of 1024 rows taken in
    /// block order (0 without rows), which does not depend on the number of threads.
    double multiplyVectorAndDot(const UT_VectorT<T>& x, UT_VectorT<T>& y) const;
    /// r = b - A x.
    void computeResidual(const UT_VectorT<T>& x, const UT_VectorT<T>& b, UT_VectorT<T>& r) const;
    /// d(i) = the first cell of row i at column i whose magnitude is above the tolerance, or
    /// its inverse; fallback where there is none or the result is exactly 0.
    void extractDiagonal(UT_VectorT<T>& d, bool invert, T tolerance, T fallback) const;
    /// out(i) = the sum over row i of |value|^exponent (no root), or its inverse, when its
    /// magnitude is above the tolerance; fallback otherwise.
    void rowPowerSums(UT_VectorT<T>& out, int exponent, bool invert, T tolerance, T fallback) const;
    /// Every value times factor; a factor of 0 removes every cell (dimensions kept).
    void scale(const T& factor);
    UT_SparseMatrixCSRT& operator*=(const T& factor)
    {
        scale(factor);
        return *this;
    }
    /// Every value of row i times s(i).
    void scaleRows(const UT_VectorT<T>& s);
    /// out = the block of rows [rowBegin, rowEnd) and columns [colBegin, colEnd), moved to the
    /// origin. The bounds are not checked.
    void extractSubMatrix(UT_SparseMatrixCSRT& out, int64_t rowBegin, int64_t rowEnd, int64_t colBegin,
                          int64_t colEnd) const;

    // ---- Backward solves --------------------------------------------------------------------

    /// Solves U x = b for the upper triangle, rows descending: x(i) = (b(i) - the sum of the
    /// cells right of the diagonal times x) / diagonal; cells left of the diagonal are ignored.
    /// With unitDiagonal the diagonal is 1; otherwise a missing diagonal, or one not above the
    /// tolerance in magnitude (NaN included), gives 0. With negate b(i) - sum is negated before
    /// the division, so that x solves (D - U) x = -b. x may be b.
    void backSubstitute(UT_VectorT<T>& x, const UT_VectorT<T>& b, bool unitDiagonal, T tolerance,
                        bool negate) const;
    /// Solves L^T x = b for the lower triangle (diagonal included), rows descending, scattering
    /// each solved row into the earlier ones; cells right of the diagonal are ignored. A row
    /// without a diagonal cell (also with unitDiagonal), or with one whose magnitude the
    /// tolerance reaches, gets 0 and adds nothing; a NaN diagonal is divided by. With negate the
    /// stored result is exactly -x. x is cleared first and must not be b.
    void backSubstituteTranspose(UT_VectorT<T>& x, const UT_VectorT<T>& b, bool unitDiagonal, T tolerance,
                                 bool negate) const;

    // ---- Incomplete factorizations ---------------------------------------------------------

    /// Factors the matrix in place into the upper factor U of an incomplete Cholesky
    /// factorization, A ~ U^T U on A's own pattern (no fill-in). The matrix must hold both
    /// triangles of a symmetric matrix. With modified, the fill the pattern drops, times
    /// modification, is taken off the diagonal of the row it would have reached, and a pivot
    /// below safetyFraction times the starting diagonal is replaced by the starting diagonal.
    /// Returns 0; -1 when some row had no diagonal or a pivot below the tolerance (its diagonal
    /// set to 0, the row not propagated); -2 at once at a pivot below -tolerance, the matrix
    /// then partly factored and its lower triangle still present. On 0 and -1 only the
    /// non-zero cells of U remain (removeLowerTriangle). A matrix that is not square is
    /// refused with -2 and left as it is.
    int incompleteCholesky(T tolerance, bool modified, T modification, T safetyFraction);
    /// Keeps exactly the cells on or right of the diagonal whose value is not 0 (NaN stays).
    void removeLowerTriangle();
    /// Incomplete LU on this matrix's pattern, the rows of each level of `levels` (the lower
    /// schedule, computeLevels with upper false) in parallel: L gets the multipliers left of
    /// the diagonal (its unit diagonal not stored), U the diagonal and the cells right of it.
    /// Each multiplier is divided by the diagonal of this matrix as it was before the
    /// factorization, not by the factor's. L and U must be sized with this matrix's row count.
    /// When interrupt reports an interruption L and U are left untouched.
    void incompleteLU(UT_SparseMatrixCSRT& L, UT_SparseMatrixCSRT& U, const Levels& levels,
                      UT_Interrupt* interrupt) const;

    // ---- Transpose, row scaling and exchange ------------------------------------------------
    /// result = the transpose: result row j holds, in ascending column order, one cell per cell
    /// of this matrix's column j. result must be sized with this matrix's column count as its
    /// row count; its dimensions are not changed (a shorter offset array is lengthened to
    /// them, and result rows beyond this matrix's columns stay empty).
    void transposeInto(UT_SparseMatrixCSRT& result) const;
    /// Divides every row whose first diagonal cell has a magnitude d above the tolerance by d,
    /// so that its diagonal becomes +1 or -1; other rows (no diagonal, a small or NaN one) stay.
    void normalizeRowsByDiagonal(T tolerance);
    /// Exchanges dimensions, cells and row offsets with other.
    void swap(UT_SparseMatrixCSRT& other);

    // ---- Stream form, text and diagnostics ---------------------------------------------------
    /// Writes the big-endian record: rows, columns (int64), the rows' ends (int64 each, the
    /// leading 0 left out), then per cell its column (int64) and value (float or double).
    void save(std::ostream& os) const;
    /// Reads the record of save, or the same numbers as text tokens from a text-mode stream.
    /// A record that is short, holds negative counts, row ends that do not ascend from 0, or
    /// columns outside the matrix is refused: the matrix is left 0 x 0 with one row offset and
    /// false returned.
    bool load(UT_IStream& is);
    /// One line per row of comma-separated fields, the value or 0 for each column.
    void printDense(std::ostream& os) const;
    /// Writes "NAN found in UT_SparseMatrixT" to standard error when the NaN test is switched
    /// on in the environment (QUILLON_WULKVOLUME_NANTEST) and some value is NaN.
    void reportNaN() const;

private:
    /// The sum of row i's cells [first, last) times x, formed as the class comment says.
    static double rowDot(const ColumnValue* first, const ColumnValue* last, const T* x);
    /// The sum of row i times x.
    double rowSum(int64_t i, const T* x) const
    {
        return rowDot(myCells.data() + myRowOffsets[i], myCells.data() + myRowOffsets[i + 1], x);
    }
    /// Sorts the cells [first, first + n) by column, adds the cells of one column and drops the
    /// sums the tolerance drops; the kept cells end at the front. Returns their count.
    static int64_t mergeRow(ColumnValue* first, int64_t n, T dropTolerance);

    int64_t myNumRows = 0;
    int64_t myNumCols = 0;
    UT_Array<ColumnValue> myCells;
    UT_Array<int64_t> myRowOffsets;
};

extern template class UT_SparseMatrixCSRT<float>;
extern template class UT_SparseMatrixCSRT<double>;
