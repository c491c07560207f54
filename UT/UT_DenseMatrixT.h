/// UT_DenseMatrixT: the dense matrix of the solver routines, row-major storage with inclusive
/// index bounds on both axes, addressed by the indices themselves.
///
///     UT_DenseMatrixT<double> a(1, n, 1, n);    // rows and columns 1..n, not initialised
///     a.zero();
///     a(1, 1) = 4;
///     UT_DenseMatrixT<double> block;
///     block.initSubMatrix(a, 2, n, 2, n);       // a view of a's trailing block, 1-based
///     block.addScaled(other, -0.5);             // writes through to a
///
/// A matrix is empty, owning or a view. Owned storage is one block of rowCount * colCount
/// elements (never cleared), rows one after the other. A view borrows another matrix's block
/// or the caller's storage and never frees it; it stays valid only while that storage lives.
/// Copying (the copy constructor) always makes an owned deep copy; assignment copies values
/// into this matrix, keeping its own lower bounds, and re-sizes it only when the shapes differ.
///
/// Element (i, j) lives at index i * stride + j - storageOffset from the data pointer, where
/// the data pointer is the first element of the block (or of the caller's storage) and
/// storageOffset the integer bias that turns the matrix's indices into positions in it. Index
/// arithmetic is done in 64 bits, so no pointer outside the storage is ever formed and no
/// large bound overflows; only the element count of an owned block is held to what int32
/// indexing reaches (a larger one is refused with std::bad_alloc, as a failed allocation is).
///
/// The element-wise operations loop over this matrix's own bounds and address the other
/// matrix with the same indices; nothing checks its shape. The products check the bounds they
/// name and do nothing when they do not match. Exists for float and double; the products with
/// vectors also take vectors of the other type, converting both operands to double, computing
/// in double and rounding at every store.
#pragma once

#include "UT_Matrix2T.h"
#include "UT_Matrix3T.h"
#include "UT_Matrix4T.h"
#include "UT_VectorT.h"

#include <cstdint>
#include <iosfwd>
#include <type_traits>

template <typename T>
class UT_DenseMatrixT
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>, "UT_DenseMatrixT holds float or double");

public:
    using value_type = T;

    /// Row i of a matrix, indexed by column index: row[j] is element (i, j).
    template <typename E>
    class RowRef
    {
    public:
        RowRef(E* first, int32_t colLow) : myFirst(first), myColLow(colLow) {}
        E& operator[](int32_t j) const { return myFirst[int64_t(j) - myColLow]; }

    private:
        E* myFirst;
        int32_t myColLow;
    };

    // --- Construction, views and release ----------------------------------------------------

    /// The empty matrix: rows 0..-1, columns 0..-1, no storage.
    UT_DenseMatrixT() noexcept = default;
    /// Owned storage for rows rowLow..rowHigh and columns colLow..colHigh, not initialised.
    UT_DenseMatrixT(int32_t rowLow, int32_t rowHigh, int32_t colLow, int32_t colHigh);
    /// An owned copy with the source's bounds.
    UT_DenseMatrixT(const UT_DenseMatrixT& src);
    /// A view of all of src, re-indexed so that src's first element becomes (rowLow, colLow).
    UT_DenseMatrixT(int32_t rowLow, int32_t colLow, const UT_DenseMatrixT& src);
    /// A view over caller storage given as a biased pointer: element (i, j) is
    /// biased[i * columnCount + j].
    UT_DenseMatrixT(int32_t rowLow, int32_t rowHigh, int32_t colLow, int32_t colHigh, T* biased);
    /// Frees owned storage.
    ~UT_DenseMatrixT();

    /// Makes this a view of rows r1..r2 and columns c1..c2 of src, indexed from 1: element
    /// (1, 1) is src(r1, c1). Overwrites every field without freeing what it held (use it on
    /// empty matrices and views). Writes through the view change src.
    void initSubMatrix(const UT_DenseMatrixT& src, int32_t r1, int32_t r2, int32_t c1, int32_t c2);
    /// Makes this a 1-based view of rows 1..r2 - r1 + 1 and columns 1..c2 - c1 + 1 over plain
    /// storage whose first element is (1, 1), rows stride apart (-1: the column count).
    /// Overwrites every field without freeing.
    void initFromStorage(T* storage, int32_t r1, int32_t r2, int32_t c1, int32_t c2, int32_t stride = -1);
    /// Frees owned storage; the matrix becomes empty.
    void freeStorage();

    // --- Sizing and assignment ---------------------------------------------------------------

    /// Gives the matrix an owned block for the bounds, contents undefined. An owning matrix that
    /// has exactly these bounds keeps its block and contents; anything else is freed (a view
    /// just dropped) first.
    void init(int32_t rowLow, int32_t rowHigh, int32_t colLow, int32_t colHigh);
    /// Re-sizes to rows x cols keeping the lower bounds and the values of the overlap (the rest
    /// undefined); a zero count empties the matrix.
    void setSize(int32_t rows, int32_t cols);
    /// Copies B's values into this matrix row by row. When the counts differ, this matrix is
    /// first re-sized to B's counts at its own lower bounds (init). A view of the same shape is
    /// written through.
    UT_DenseMatrixT& operator=(const UT_DenseMatrixT& b);
    /// Re-indexes in place: the first element becomes (rowLow, colLow).
    void setLowerBounds(int32_t rowLow, int32_t colLow);
    /// Store one bound only; storage and addressing stay as they are, so the matrix then covers
    /// a different part of the same storage (the caller keeps it inside).
    void setRowLow(int32_t v) { myRowLow = v; }
    void setRowHigh(int32_t v) { myRowHigh = v; }
    void setColLow(int32_t v) { myColLow = v; }
    void setColHigh(int32_t v) { myColHigh = v; }

    // --- Access and queries ------------------------------------------------------------------

    /// Element (i, j); not checked against the bounds.
    T& operator()(int32_t i, int32_t j) { return myData[index(i, j)]; }
    T operator()(int32_t i, int32_t j) const { return myData[index(i, j)]; }
    /// Row i, indexed by column index.
    RowRef<T> row(int32_t i) { return RowRef<T>(rowStart(i), myColLow); }
    RowRef<const T> row(int32_t i) const { return RowRef<const T>(rowStart(i), myColLow); }
    /// The address of element (i, colLow); the row's elements follow it.
    T* rowStart(int32_t i) { return myData + index(i, myColLow); }
    const T* rowStart(int32_t i) const { return myData + index(i, myColLow); }

    int32_t rowCount() const { return myRowHigh - myRowLow + 1; }
    int32_t colCount() const { return myColHigh - myColLow + 1; }
    int32_t getRowLow() const { return myRowLow; }
    int32_t getRowHigh() const { return myRowHigh; }
    int32_t getColLow() const { return myColLow; }
    int32_t getColHigh() const { return myColHigh; }
    /// Elements from one row to the next.
    int32_t getStride() const { return myStride; }
    bool ownsData() const { return myOwnsData; }
    /// True when the matrix has storage.
    bool isInit() const { return myData != nullptr; }
    /// The object's own size when inclusive (else 0), plus the owned block.
    int64_t getMemoryUsage(bool inclusive) const;

    // --- Element-wise operations -------------------------------------------------------------

    void zero();
    /// Elements of rows r1..r2, columns c1..c2 set to 0.
    void zeroRange(int32_t r1, int32_t r2, int32_t c1, int32_t c2);
    /// zero(), then 1 on the diagonal: the k-th row's k-th column for as many positions as the
    /// shorter axis has (for a matrix whose row and column ranges line up, element (i, i)).
    void makeIdentity();
    /// Flips the sign bit of every element (0 becomes -0, NaN keeps its payload).
    void negate();
    UT_DenseMatrixT& operator+=(const UT_DenseMatrixT& b);
    UT_DenseMatrixT& operator-=(const UT_DenseMatrixT& b);
    /// this(i, j) += s * b(i, j)
    void addScaled(const UT_DenseMatrixT& b, T s);
    /// this(i, j) = s * b(i, j)
    void setScaled(const UT_DenseMatrixT& b, T s);

    // --- Products ----------------------------------------------------------------------------

    /// y(i) = sum over j of A(i, j) * x(j), from the colLow term on, rounded to y's type after
    /// every term. Nothing is done unless x's bounds are the column bounds and y's the row
    /// bounds. The matrix must have columns.
    template <typename S>
    void multVec(const UT_VectorT<S>& x, UT_VectorT<S>& y) const;
    /// multVec under a second name.
    template <typename S>
    void postMultVec(const UT_VectorT<S>& x, UT_VectorT<S>& y) const
    {
        multVec(x, y);
    }
    /// y = A^T x: y(j) = sum over i of A(i, j) * x(i) for j over the columns, from the rowLow
    /// term on. No checks; the matrix must have rows.
    template <typename S>
    void preMultVec(const UT_VectorT<S>& x, UT_VectorT<S>& y) const;
    /// A(i, j) += s * u(i) * v(j), when u's bounds are the row bounds and v's the column bounds.
    template <typename S>
    void addScaledOuterProduct(T s, const UT_VectorT<S>& u, const UT_VectorT<S>& v);

    /// P = A * B: P is zeroed, then P(i, k) += A(i, j) * B(j, k) over A's rows i, A's columns j
    /// and B's columns k. Nothing is done unless every lower bound is the same on the paired
    /// axes and A.colHigh = B.rowHigh, B.colHigh = P.colHigh, A.rowHigh = P.rowHigh.
    void postMult(const UT_DenseMatrixT& b, UT_DenseMatrixT& p) const;
    /// P = B * A, accumulated over B's rows, A's rows and A's columns in that order; nothing is
    /// done unless the lower bounds line up and A.rowHigh = B.colHigh, A.colHigh = P.colHigh,
    /// B.rowHigh = P.rowHigh.
    void preMult(const UT_DenseMatrixT& b, UT_DenseMatrixT& p) const;
    /// B(j, i) = A(i, j), when B's bounds are A's exchanged.
    void transposeInto(UT_DenseMatrixT& b) const;
    /// The upper triangle with the diagonal of this square matrix becomes B^T B (each element
    /// summed over B's rows in order, from 0); below the diagonal nothing is touched.
    void setUpperTransposeProduct(const UT_DenseMatrixT& b);

    // --- Rotations ---------------------------------------------------------------------------

    /// For every row: p = A(i, colLow), q = A(i, colHigh); A(i, colLow) = p*c - q*s and
    /// A(i, colHigh) = q*c + p*s (A = A G).
    void rotateFirstLastColumns(T c, T s);
    /// For every column: p = A(rowLow, j), q = A(rowHigh, j); A(rowLow, j) = p*c - q*s and
    /// A(rowHigh, j) = q*c + p*s (A = G^T A).
    void rotateFirstLastRows(T c, T s);

    // --- Norms and tests ---------------------------------------------------------------------

    /// The largest column sum of absolute values; 0 without columns or rows.
    T norm1() const;
    /// The largest row sum of absolute values; 0 without rows.
    T normInf() const;
    /// The square root of the sum of squares of all elements; 0 without rows.
    T normFrobenius() const;
    /// True for a square matrix whose every pair across the diagonal differs by at most the
    /// tolerance (a NaN difference fails); false for any other shape.
    bool isSymmetric(T tolerance) const;
    /// The square root of the sum over columns c1..c2 of (A(a, j) - A(b, j))^2; -1 stands for
    /// colLow and colHigh. 0 for an empty range.
    T rowDistance(int32_t a, int32_t b, int32_t c1 = -1, int32_t c2 = -1) const;

    // --- Growing by one row or column --------------------------------------------------------

    /// setSize(rowCount, colCount + 1); the new column gets values[i] for every row index i
    /// (values indexed like a biased vector's data), or 0 when values is null.
    void appendColumn(const T* values);
    /// setSize(rowCount + 1, colCount); the new row gets values[j] for every column index j,
    /// or 0 when values is null.
    void appendRow(const T* values);

    // --- Fixed-size blocks -------------------------------------------------------------------

    /// m(k, l) = A(row + k, col + l)
    void getSubmatrix(UT_Matrix2T<T>& m, int32_t row, int32_t col) const;
    void getSubmatrix(UT_Matrix3T<T>& m, int32_t row, int32_t col) const;
    void getSubmatrix(UT_Matrix4T<T>& m, int32_t row, int32_t col) const;
    /// A(row + k, col + l) = m(k, l)
    void setSubmatrix(int32_t row, int32_t col, const UT_Matrix2T<T>& m);
    void setSubmatrix(int32_t row, int32_t col, const UT_Matrix3T<T>& m);
    void setSubmatrix(int32_t row, int32_t col, const UT_Matrix4T<T>& m);
    /// A(row + k, col + l) += m(k, l)
    void addToSubmatrix(int32_t row, int32_t col, const UT_Matrix2T<T>& m);
    void addToSubmatrix(int32_t row, int32_t col, const UT_Matrix3T<T>& m);
    void addToSubmatrix(int32_t row, int32_t col, const UT_Matrix4T<T>& m);

    // --- Stream output -----------------------------------------------------------------------

    /// Each element by the stream's own insertion followed by " ", a "\n" after each row.
    void saveText(std::ostream& os) const;
    /// Binary: the bounds rowLow, rowHigh, colLow, colHigh as big-endian int32, then the
    /// elements row by row as big-endian float or double; -1 as soon as a row (or the bounds)
    /// left the stream failed. ASCII: the four bounds each followed by " ", the rows as
    /// saveText writes them, one more "\n"; -1 when any state bit is set at the end. 0 else.
    int save(std::ostream& os, bool binary) const;

private:
    /// Position of element (i, j) from the data pointer.
    int64_t index(int32_t i, int32_t j) const { return int64_t(i) * myStride + j - myStorageOffset; }
    /// Owned storage for the bounds (null for no elements), stride the column count.
    void allocate(int32_t rowLow, int32_t rowHigh, int32_t colLow, int32_t colHigh);
    /// Exchanges every field with the other matrix (storage and ownership included).
    void swapContents(UT_DenseMatrixT& other) noexcept;
    /// Calls f(row of this, row of b, count) for every row of this matrix, b's row being the
    /// one with the same index and both starting at this matrix's colLow.
    template <typename F>
    void eachRowWith(const UT_DenseMatrixT& b, F f);
    template <int N, typename M>
    void copyOut(M& m, int32_t row, int32_t col) const;
    template <int N, typename M, typename F>
    void copyIn(int32_t row, int32_t col, const M& m, F f);

    int32_t myRowLow = 0;
    int32_t myRowHigh = -1;
    int32_t myColLow = 0;
    int32_t myColHigh = -1;
    /// The first element of the owned block, of the storage the view was made over, or of the
    /// source's data for views of another matrix; null without storage.
    T* myData = nullptr;
    int32_t myStride = 0;
    /// i * stride + j - storageOffset is the position of element (i, j) from myData: for owned
    /// storage rowLow * stride + colLow.
    int64_t myStorageOffset = 0;
    bool myOwnsData = false;
};

extern template class UT_DenseMatrixT<float>;
extern template class UT_DenseMatrixT<double>;

using UT_DenseMatrixF = UT_DenseMatrixT<float>;
using UT_DenseMatrixD = UT_DenseMatrixT<double>;

/// The "{}" text of a matrix: "RxC\n[" then each row as "[a, b, c]" (elements as "{}" writes
/// them), rows joined by ",\n", then "]". With a null buffer the length; otherwise at most size
/// characters are written and their count returned.
uint64_t UTbraceFormatValue(char* buffer, uint64_t size, const UT_DenseMatrixT<float>& a);
uint64_t UTbraceFormatValue(char* buffer, uint64_t size, const UT_DenseMatrixT<double>& a);
