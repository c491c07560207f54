/*
 * Holds and combines two-dimensional blocks of float or double, either owned or borrowed from
 * another matrix or from the caller. A data pointer, a stride and an integer bias turn the indices
 * (i, j) into a position, so arithmetic, products, norms and output run the same way on owned
 * blocks and on views. Loops mostly take a row's start address and walk along it, because only the
 * elements within a row are sure to be adjacent. Resizing checks the new counts before the old
 * block is given up, and the ownership flag decides whether a block is freed. The templates are
 * instantiated here for both element types.
 */
#include "UT_DenseMatrixT.h"

#include "UT_BinaryEncoding.h"
#include "UT_BraceFormatter.h"
#include "UT_FormatArg.h"
#include "UT_OStringStream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>

namespace
{
/// The element count of a block for the bounds; std::bad_alloc for inverted bounds and for
/// counts that int32 indexing cannot reach.
int64_t utElementCount(int32_t rowLow, int32_t rowHigh, int32_t colLow, int32_t colHigh)
{
    // Subtracting in 64 bits keeps the difference of two distant int32 bounds from wrapping.
    const int64_t rows = int64_t(rowHigh) - rowLow + 1;
    const int64_t cols = int64_t(colHigh) - colLow + 1;
    // An axis may be empty but not further inverted: bounds 1..0 give 0 rows and pass, bounds
    // 1..-1 give -1 and throw.
    if (rows < 0 || cols < 0 || rows * cols > std::numeric_limits<int32_t>::max())
        throw std::bad_alloc();
    return rows * cols;
}

/// lowerBound + count - 1, which must be an int32 bound.
int32_t utHighBound(int32_t lowerBound, int64_t count)
{
    // A count of 0 gives lowerBound - 1, the form an empty axis has throughout: low 1 with count 3
    // ends at 3, with count 0 at 0.
    const int64_t high = int64_t(lowerBound) + count - 1;
    if (high > std::numeric_limits<int32_t>::max())
        throw std::bad_alloc();
    return int32_t(high);
}

// The block comes from std::malloc, so it has to be released with std::free, as the destructor and
// freeStorage do. Its elements are indeterminate until written.
template <typename T>
T* utAllocateElements(int64_t count)
{
    // std::malloc(0) may return null or a non-null pointer, so the empty case is answered here.
    // isInit() relies on null meaning that there is no storage.
    if (count == 0)
        return nullptr;
    T* block = static_cast<T*>(std::malloc(size_t(count) * sizeof(T)));
    if (!block)
        throw std::bad_alloc();
    return block;
}

/// The type a product with vectors of S computes in: T itself for vectors of the matrix's own
/// type, double for the mixed pairs.
template <typename T, typename S>
using utWork = std::conditional_t<std::is_same_v<T, S>, T, double>;

/// Norm sums: float elements are summed in double and rounded once.
using utSum = double;
} // namespace

// --- Construction, views and release ---------------------------------------------------------

template <typename T>
void UT_DenseMatrixT<T>::allocate(int32_t rowLow, int32_t rowHigh, int32_t colLow, int32_t colHigh)
{
    const int64_t count = utElementCount(rowLow, rowHigh, colLow, colHigh);
    // This throws before any field is assigned, so a failed allocation leaves the object in the
    // state it had on entry.
    myData = utAllocateElements<T>(count);
    myRowLow = rowLow;
    myRowHigh = rowHigh;
    myColLow = colLow;
    myColHigh = colHigh;
    myStride = colHigh - colLow + 1;
    // The bias equals the unbiased position of the first element, which therefore lands at 0. For
    // rows 1..3 and columns 1..4 the stride is 4 and the bias 1 * 4 + 1 = 5, so element (2, 3) is
    // at 2 * 4 + 3 - 5 = 6.
    myStorageOffset = int64_t(rowLow) * myStride + colLow;
    // Set even when the count was 0 and myData is null; freeing a null pointer does nothing.
    myOwnsData = true;
}

template <typename T>
UT_DenseMatrixT<T>::UT_DenseMatrixT(int32_t rowLow, int32_t rowHigh, int32_t colLow, int32_t colHigh)
{
    allocate(rowLow, rowHigh, colLow, colHigh);
}

// The copy is made a row at a time because src may be a view whose stride exceeds its column
// count. The new block is packed, with the column count as its stride.
template <typename T>
UT_DenseMatrixT<T>::UT_DenseMatrixT(const UT_DenseMatrixT& src)
{
    allocate(src.myRowLow, src.myRowHigh, src.myColLow, src.myColHigh);
    const int32_t cols = colCount();
    if (!myData || cols <= 0)
        return;
    for (int32_t i = myRowLow; i <= myRowHigh; ++i)
        std::memcpy(rowStart(i), src.rowStart(i), size_t(cols) * sizeof(T));
}

template <typename T>
UT_DenseMatrixT<T>::UT_DenseMatrixT(int32_t rowLow, int32_t colLow, const UT_DenseMatrixT& src)
    : myRowLow(rowLow), myRowHigh(utHighBound(rowLow, src.rowCount())), myColLow(colLow),
      myColHigh(utHighBound(colLow, src.colCount())), myData(src.myData), myStride(src.myStride)
{
    // The source's first element keeps its position; only the indices that reach it change.
    const int64_t first = int64_t(src.myRowLow) * src.myStride + src.myColLow - src.myStorageOffset;
    // Solves index(rowLow, colLow) = first for the bias. A source with bounds from 0, stride 4 and
    // bias 0 has first = 0; viewed from (1, 1) the bias becomes 4 + 1 - 0 = 5, and (1, 1) maps to
    // 0 again.
    myStorageOffset = int64_t(rowLow) * myStride + colLow - first;
}

template <typename T>
UT_DenseMatrixT<T>::UT_DenseMatrixT(int32_t rowLow, int32_t rowHigh, int32_t colLow, int32_t colHigh, T* biased)
    : myRowLow(rowLow), myRowHigh(rowHigh), myColLow(colLow), myColHigh(colHigh), myData(biased),
      myStride(colHigh - colLow + 1), myStorageOffset(0)
{
}

template <typename T>
UT_DenseMatrixT<T>::~UT_DenseMatrixT()
{
    if (myOwnsData)
        std::free(myData);
}

template <typename T>
void UT_DenseMatrixT<T>::initSubMatrix(const UT_DenseMatrixT& src, int32_t r1, int32_t r2, int32_t c1, int32_t c2)
{
    // The view shares the source's data pointer: only the bias differs, so that (1, 1) lands
    // on src(r1, c1) without an address being formed for it.
    const int64_t corner = int64_t(r1) * src.myStride + c1 - src.myStorageOffset;
    // corner has to be computed before the fields change: src may be this same view, which is then
    // narrowed in place.
    myRowLow = 1;
    myRowHigh = r2 - r1 + 1;
    myColLow = 1;
    myColHigh = c2 - c1 + 1;
    myData = src.myData;
    myStride = src.myStride;
    // Solves index(1, 1) = corner for the bias. In a 4 x 4 source indexed from 1 (stride 4, bias
    // 5), a view from (2, 2) has corner 2 * 4 + 2 - 5 = 5 and bias 4 + 1 - 5 = 0, so its (1, 1) is
    // at position 5.
    myStorageOffset = int64_t(myStride) + 1 - corner;
    myOwnsData = false;
}

// r1 and c1 serve only to work out the counts; storage is not advanced by them. Rows 3..5 give a
// view of rows 1..3 whose first row begins at storage[0].
template <typename T>
void UT_DenseMatrixT<T>::initFromStorage(T* storage, int32_t r1, int32_t r2, int32_t c1, int32_t c2, int32_t stride)
{
    myRowLow = 1;
    myRowHigh = r2 - r1 + 1;
    myColLow = 1;
    myColHigh = c2 - c1 + 1;
    myData = storage;
    // myColHigh equals the column count here because myColLow is 1, so it must be set before this
    // line.
    myStride = stride == -1 ? myColHigh : stride;
    myStorageOffset = int64_t(myStride) + 1;
    myOwnsData = false;
}

template <typename T>
void UT_DenseMatrixT<T>::freeStorage()
{
    if (myOwnsData)
        std::free(myData);
    // These are the values of a default-constructed matrix. With the ownership flag cleared as
    // well, a second call or the destructor finds nothing to free.
    myRowLow = 0;
    myRowHigh = -1;
    myColLow = 0;
    myColHigh = -1;
    myData = nullptr;
    myStride = 0;
    myStorageOffset = 0;
    myOwnsData = false;
}

// --- Sizing and assignment -------------------------------------------------------------------

template <typename T>
void UT_DenseMatrixT<T>::init(int32_t rowLow, int32_t rowHigh, int32_t colLow, int32_t colHigh)
{
    // Keeping the block needs all of these: a view with the same bounds still goes on to get a
    // block of its own, so later writes stop reaching the source.
    if (myData && myOwnsData && myRowLow == rowLow && myRowHigh == rowHigh && myColLow == colLow &&
        myColHigh == colHigh)
        return;
    // Refused sizes leave the matrix as it was.
    utElementCount(rowLow, rowHigh, colLow, colHigh);
    // If the allocation that follows fails, the matrix is left empty but consistent, since
    // allocate assigns nothing before it has its block.
    freeStorage();
    allocate(rowLow, rowHigh, colLow, colHigh);
}

template <typename T>
void UT_DenseMatrixT<T>::setSize(int32_t rows, int32_t cols)
{
    if (rows == 0 || cols == 0)
    {
        // The lower bounds go back to 0 here, so a later setSize with non-zero counts starts at
        // index 0 and not at the bounds used before.
        freeStorage();
        return;
    }
    const int32_t rowHigh = utHighBound(myRowLow, rows);
    const int32_t colHigh = utHighBound(myColLow, cols);
    if (!myData)
    {
        init(myRowLow, rowHigh, myColLow, colHigh);
        return;
    }
    // The new block exists before the old one is touched, so a refused size or failed allocation
    // leaves this matrix unchanged. A fresh block is made even when the counts stay the same.
    UT_DenseMatrixT grown(myRowLow, rowHigh, myColLow, colHigh);
    // The overlap is the smaller count on each axis: going from 3 x 5 to 4 x 2 keeps 3 rows of 2
    // elements, and the fourth row stays unset.
    const int32_t keepRows = std::min(rowCount(), rows);
    const int32_t keepCols = std::min(colCount(), cols);
    if (keepCols > 0)
        for (int32_t i = myRowLow; i < myRowLow + keepRows; ++i)
            std::memcpy(grown.rowStart(i), rowStart(i), size_t(keepCols) * sizeof(T));
    // After the exchange grown holds the old fields, and its destructor frees the old block if it
    // was owned. A view thus turns into an owner and its former source keeps its values.
    swapContents(grown);
}

// The ownership flag travels with the pointer, so each block still has the same number of owners
// after the exchange.
template <typename T>
void UT_DenseMatrixT<T>::swapContents(UT_DenseMatrixT& other) noexcept
{
    std::swap(myRowLow, other.myRowLow);
    std::swap(myRowHigh, other.myRowHigh);
    std::swap(myColLow, other.myColLow);
    std::swap(myColHigh, other.myColHigh);
    std::swap(myData, other.myData);
    std::swap(myStride, other.myStride);
    std::swap(myStorageOffset, other.myStorageOffset);
    std::swap(myOwnsData, other.myOwnsData);
}

template <typename T>
UT_DenseMatrixT<T>& UT_DenseMatrixT<T>::operator=(const UT_DenseMatrixT& b)
{
    if (this == &b)
        return *this;
    // Counts are compared, not bounds: rows 1..3 accept rows 0..2 without a new block, row 1
    // taking the values of row 0. A source without elements leaves this matrix with its own lower
    // bounds and a zero count.
    if (rowCount() != b.rowCount() || colCount() != b.colCount())
        init(myRowLow, utHighBound(myRowLow, b.rowCount()), myColLow, utHighBound(myColLow, b.colCount()));
    const int32_t cols = colCount();
    if (cols <= 0)
        return *this;
    // memmove: b may be a view that overlaps this matrix.
    for (int32_t r = myRowLow; r <= myRowHigh; ++r)
        std::memmove(rowStart(r), b.rowStart(r - myRowLow + b.myRowLow), size_t(cols) * sizeof(T));
    return *this;
}

template <typename T>
void UT_DenseMatrixT<T>::setLowerBounds(int32_t rowLow, int32_t colLow)
{
    // Both shifts are taken before the bounds are overwritten.
    const int64_t dr = int64_t(rowLow) - myRowLow, dc = int64_t(colLow) - myColLow;
    // The bias moves by as much as the unbiased position of the first element does, so no element
    // moves in memory. With stride 4 and bias 5, going from (1, 1) to (0, 0) gives 5 - 4 - 1 = 0.
    // Views made earlier keep their own bias and are not affected.
    myStorageOffset += dr * myStride + dc;
    myRowHigh = int32_t(myRowHigh + dr);
    myColHigh = int32_t(myColHigh + dc);
    myRowLow = rowLow;
    myColLow = colLow;
}

template <typename T>
int64_t UT_DenseMatrixT<T>::getMemoryUsage(bool inclusive) const
{
    int64_t bytes = inclusive ? int64_t(sizeof(*this)) : 0;
    // A view adds nothing, so a shared block is counted for its owner alone.
    if (myOwnsData && myData)
        bytes += int64_t(rowCount()) * colCount() * int64_t(sizeof(T));
    return bytes;
}

// --- Element-wise operations -----------------------------------------------------------------

template <typename T>
template <typename F>
void UT_DenseMatrixT<T>::eachRowWith(const UT_DenseMatrixT& b, F f)
{
    const int32_t cols = colCount();
    if (cols <= 0)
        return;
    // b is addressed from this matrix's first column and not from its own: with columns 2..4 here
    // and 1..4 in b, the row of b starts at its second element. b must therefore cover the index
    // ranges of this matrix.
    for (int32_t i = myRowLow; i <= myRowHigh; ++i)
        f(rowStart(i), b.myData + b.index(i, myColLow), cols);
}

// Clearing by range leaves alone the source elements that lie between the rows of a view narrower
// than its stride.
template <typename T>
void UT_DenseMatrixT<T>::zero()
{
    zeroRange(myRowLow, myRowHigh, myColLow, myColHigh);
}

template <typename T>
void UT_DenseMatrixT<T>::zeroRange(int32_t r1, int32_t r2, int32_t c1, int32_t c2)
{
    if (c2 < c1)
        return;
    for (int32_t i = r1; i <= r2; ++i)
        std::fill_n(myData + index(i, c1), int64_t(c2) - c1 + 1, T(0));
}

template <typename T>
void UT_DenseMatrixT<T>::makeIdentity()
{
    zero();
    // The diagonal is counted by position from the lower bounds. Rows 1..3 with columns 0..2 get
    // their ones at (1, 0), (2, 1) and (3, 2).
    const int32_t n = std::min(rowCount(), colCount());
    for (int32_t k = 0; k < n; ++k)
        (*this)(myRowLow + k, myColLow + k) = 1;
}

// Unary minus is needed for zeros: T(0) - a[j] would turn +0 into +0 instead of -0.
template <typename T>
void UT_DenseMatrixT<T>::negate()
{
    const int32_t cols = colCount();
    for (int32_t i = myRowLow; i <= myRowHigh; ++i)
    {
        T* a = rowStart(i);
        for (int32_t j = 0; j < cols; ++j)
            a[j] = -a[j];
    }
}

// b may be this matrix itself, since each element is read before its own position is stored; that
// doubles the values.
template <typename T>
UT_DenseMatrixT<T>& UT_DenseMatrixT<T>::operator+=(const UT_DenseMatrixT& b)
{
    eachRowWith(b, [](T* a, const T* x, int32_t n) {
        for (int32_t j = 0; j < n; ++j)
            a[j] += x[j];
    });
    return *this;
}

template <typename T>
UT_DenseMatrixT<T>& UT_DenseMatrixT<T>::operator-=(const UT_DenseMatrixT& b)
{
    eachRowWith(b, [](T* a, const T* x, int32_t n) {
        for (int32_t j = 0; j < n; ++j)
            a[j] -= x[j];
    });
    return *this;
}

// A zero s is not treated as a special case, so an infinity or NaN in b still puts NaN into the
// result.
template <typename T>
void UT_DenseMatrixT<T>::addScaled(const UT_DenseMatrixT& b, T s)
{
    eachRowWith(b, [s](T* a, const T* x, int32_t n) {
        for (int32_t j = 0; j < n; ++j)
            a[j] += s * x[j];
    });
}

// The old values are not read, so the matrix may be uninitialised. Passing the matrix itself as b
// scales it in place. With s = 0 this is no replacement for zero(), because NaN times 0 stays NaN.
template <typename T>
void UT_DenseMatrixT<T>::setScaled(const UT_DenseMatrixT& b, T s)
{
    eachRowWith(b, [s](T* a, const T* x, int32_t n) {
        for (int32_t j = 0; j < n; ++j)
            a[j] = s * x[j];
    });
}

// --- Products --------------------------------------------------------------------------------

template <typename T>
template <typename S>
void UT_DenseMatrixT<T>::multVec(const UT_VectorT<S>& x, UT_VectorT<S>& y) const
{
    if (x.nl() != myColLow || x.nh() != myColHigh || y.nl() != myRowLow || y.nh() != myRowHigh)
        return;
    using W = utWork<T, S>;
    const int32_t cols = colCount();
    if (cols <= 0)
        return;
    const S* xv = x.data();
    // Each y(i) is stored before the next row reads x, so x and y need separate storage.
    for (int32_t i = myRowLow; i <= myRowHigh; ++i)
    {
        const T* a = rowStart(i);
        // The running value is y(i) itself, rounded to S after every term.
        S sum = S(W(a[0]) * W(xv[0]));
        // Rounding at each term is visible in the result. With a double matrix and float vectors,
        // the terms 16777216, 1 and 1 sum to 16777216, because float cannot hold 16777217; a sum
        // kept in double would give 16777218.
        for (int32_t j = 1; j < cols; ++j)
            sum = S(W(sum) + W(a[j]) * W(xv[j]));
        y(i) = sum;
    }
}

template <typename T>
template <typename S>
void UT_DenseMatrixT<T>::preMultVec(const UT_VectorT<S>& x, UT_VectorT<S>& y) const
{
    using W = utWork<T, S>;
    const int32_t cols = colCount();
    // Without rows or columns y is left as it was, not cleared.
    if (cols <= 0 || rowCount() <= 0)
        return;
    // Row by row, so that every y(j) takes its terms in row order from contiguous memory.
    S* yv = &y(myColLow);
    // The first row assigns and the later rows add, so y needs no clearing beforehand and its old
    // values play no part.
    const T* a = rowStart(myRowLow);
    const W x0 = W(x(myRowLow));
    for (int32_t j = 0; j < cols; ++j)
        yv[j] = S(W(a[j]) * x0);
    for (int32_t i = myRowLow + 1; i <= myRowHigh; ++i)
    {
        a = rowStart(i);
        const W xi = W(x(i));
        for (int32_t j = 0; j < cols; ++j)
            yv[j] = S(W(yv[j]) + W(a[j]) * xi);
    }
}

template <typename T>
template <typename S>
void UT_DenseMatrixT<T>::addScaledOuterProduct(T s, const UT_VectorT<S>& u, const UT_VectorT<S>& v)
{
    if (u.nl() != myRowLow || u.nh() != myRowHigh || v.nl() != myColLow || v.nh() != myColHigh)
        return;
    using W = utWork<T, S>;
    const int32_t cols = colCount();
    const S* vv = v.data();
    for (int32_t i = myRowLow; i <= myRowHigh; ++i)
    {
        T* a = rowStart(i);
        // s * u(i) is formed once per row and then multiplied by v(j). Grouping the factors
        // differently could change the last bits of the result.
        const W su = W(s) * W(u(i));
        for (int32_t j = 0; j < cols; ++j)
            a[j] = T(W(a[j]) + su * W(vv[j]));
    }
}

template <typename T>
void UT_DenseMatrixT<T>::postMult(const UT_DenseMatrixT& b, UT_DenseMatrixT& p) const
{
    // Taken together these comparisons force one common lower bound on all six axes, not just on
    // the pairs that meet in the product.
    const bool lowsMatch = myColLow == b.myColLow && b.myColLow == p.myColLow && myRowLow == b.myRowLow &&
                           b.myRowLow == p.myRowLow && myColLow == b.myRowLow;
    if (!lowsMatch || myColHigh != b.myRowHigh || b.myColHigh != p.myColHigh || myRowHigh != p.myRowHigh)
        return;
    // p is cleared before the operands are read, so it must not share storage with this matrix or
    // with b.
    p.zero();
    const int32_t cols = b.colCount();
    for (int32_t i = myRowLow; i <= myRowHigh; ++i)
    {
        T* out = p.rowStart(i);
        // Row i of p is built as a sum of whole rows of b, which keeps the inner loop on adjacent
        // elements. For the row [1 2] and b with rows [3 4] and [5 6], out is [3 4] after the
        // first pass and [13 16] after the second.
        for (int32_t j = myColLow; j <= myColHigh; ++j)
        {
            const T aij = (*this)(i, j);
            const T* bj = b.rowStart(j);
            for (int32_t k = 0; k < cols; ++k)
                out[k] += aij * bj[k];
        }
    }
}

template <typename T>
void UT_DenseMatrixT<T>::preMult(const UT_DenseMatrixT& b, UT_DenseMatrixT& p) const
{
    // As in postMult, the chain of comparisons leaves a single lower bound shared by all six axes.
    const bool lowsMatch = myColLow == b.myColLow && b.myColLow == p.myColLow && myRowLow == b.myRowLow &&
                           b.myRowLow == p.myRowLow && b.myColLow == myRowLow;
    if (!lowsMatch || myRowHigh != b.myColHigh || myColHigh != p.myColHigh || b.myRowHigh != p.myRowHigh)
        return;
    p.zero();
    const int32_t cols = colCount();
    for (int32_t i = b.myRowLow; i <= b.myRowHigh; ++i)
    {
        T* out = p.rowStart(i);
        // Same scheme as postMult with the roles exchanged: row i of b supplies the factors and
        // the rows of this matrix are added up.
        for (int32_t j = myRowLow; j <= myRowHigh; ++j)
        {
            const T bij = b(i, j);
            const T* aj = rowStart(j);
            for (int32_t k = 0; k < cols; ++k)
                out[k] += bij * aj[k];
        }
    }
}

template <typename T>
void UT_DenseMatrixT<T>::transposeInto(UT_DenseMatrixT& b) const
{
    if (myColLow != b.myRowLow || myRowLow != b.myColLow || myColHigh != b.myRowHigh || myRowHigh != b.myColHigh)
        return;
    // b needs storage of its own, since elements are written while others are still to be read. A
    // 2 x 3 matrix fills a 3 x 2 one, (1, 3) going to (3, 1).
    for (int32_t i = myRowLow; i <= myRowHigh; ++i)
        for (int32_t j = myColLow; j <= myColHigh; ++j)
            b(j, i) = (*this)(i, j);
}

template <typename T>
void UT_DenseMatrixT<T>::setUpperTransposeProduct(const UT_DenseMatrixT& b)
{
    // t counts diagonal positions, so the lower bounds of b and of this matrix may differ. It
    // stops at the end of b's columns or of this matrix's rows, whichever comes first.
    for (int32_t t = 0; b.myColLow + t <= b.myColHigh && myRowLow + t <= myRowHigh; ++t)
    {
        const int32_t row = myRowLow + t;
        const int32_t bCol = b.myColLow + t;
        // Columns of this row from the diagonal on, as far as both matrices reach.
        const int32_t span = std::min(b.myColHigh - bCol, myColHigh - (myColLow + t)) + 1;
        if (span <= 0)
            continue;
        T* out = myData + index(row, myColLow + t);
        // Clearing comes before the sum over b's rows, so a b without rows produces zeros.
        std::fill_n(out, span, T(0));
        for (int32_t k = b.myRowLow; k <= b.myRowHigh; ++k)
        {
            // bk starts at the diagonal column, so bk[0] is the factor shared by the whole span.
            // For b with rows [1 2] and [3 4], the first row becomes [1 + 9, 2 + 12] = [10 14] and
            // the second diagonal element 4 + 16 = 20.
            const T* bk = b.myData + b.index(k, bCol);
            const T bkt = bk[0];
            for (int32_t u = 0; u < span; ++u)
                out[u] += bk[u] * bkt;
        }
    }
}

// --- Rotations -------------------------------------------------------------------------------

template <typename T>
void UT_DenseMatrixT<T>::rotateFirstLastColumns(T c, T s)
{
    for (int32_t i = myRowLow; i <= myRowHigh; ++i)
    {
        T& first = (*this)(i, myColLow);
        T& last = (*this)(i, myColHigh);
        // first and last are references into the matrix, so both old values are copied before
        // either is overwritten. With c = 0 and s = 1 the pair (p, q) becomes (-q, p).
        const T p = first, q = last;
        first = p * c - q * s;
        last = q * c + p * s;
    }
}

template <typename T>
void UT_DenseMatrixT<T>::rotateFirstLastRows(T c, T s)
{
    // Same arithmetic as rotateFirstLastColumns, but the two rows are walked side by side. Neither
    // method checks that c and s form a rotation, that is c * c + s * s = 1.
    const int32_t cols = colCount();
    if (cols <= 0)
        return;
    T* first = rowStart(myRowLow);
    T* last = rowStart(myRowHigh);
    for (int32_t j = 0; j < cols; ++j)
    {
        const T p = first[j], q = last[j];
        first[j] = p * c - q * s;
        last[j] = q * c + p * s;
    }
}

// --- Norms and tests -------------------------------------------------------------------------

template <typename T>
T UT_DenseMatrixT<T>::norm1() const
{
    // Column sums a strip of columns at a time, each strip walking the rows in memory order.
    constexpr int32_t theStrip = 256;
    // A fixed buffer on the stack serves any column count without a heap allocation.
    utSum sums[theStrip];
    utSum most = 0;
    const int32_t cols = colCount();
    for (int32_t j0 = 0; j0 < cols; j0 += theStrip)
    {
        // The last strip may be narrower: 600 columns are handled as 256, 256 and 88.
        const int32_t width = std::min(theStrip, cols - j0);
        std::fill_n(sums, width, utSum(0));
        for (int32_t i = myRowLow; i <= myRowHigh; ++i)
        {
            const T* a = rowStart(i) + j0;
            for (int32_t j = 0; j < width; ++j)
                sums[j] += utSum(std::fabs(a[j]));
        }
        // std::max keeps its first argument when the comparison is false, so a NaN column sum
        // leaves most unchanged.
        for (int32_t j = 0; j < width; ++j)
            most = std::max(most, sums[j]);
    }
    return T(most);
}

template <typename T>
T UT_DenseMatrixT<T>::normInf() const
{
    utSum most = 0;
    const int32_t cols = colCount();
    for (int32_t i = myRowLow; i <= myRowHigh; ++i)
    {
        const T* a = rowStart(i);
        utSum sum = 0;
        for (int32_t j = 0; j < cols; ++j)
            sum += utSum(std::fabs(a[j]));
        most = std::max(most, sum);
    }
    return T(most);
}

template <typename T>
T UT_DenseMatrixT<T>::normFrobenius() const
{
    utSum sum = 0;
    const int32_t cols = colCount();
    for (int32_t i = myRowLow; i <= myRowHigh; ++i)
    {
        const T* a = rowStart(i);
        // The square is formed in T and widened afterwards. For float, elements beyond about
        // 1.8e19 in magnitude therefore square to infinity, although the sum is kept in double.
        for (int32_t j = 0; j < cols; ++j)
            sum += utSum(a[j] * a[j]);
    }
    return T(std::sqrt(sum));
}

template <typename T>
bool UT_DenseMatrixT<T>::isSymmetric(T tolerance) const
{
    const int32_t n = rowCount();
    // A matrix with no rows and no columns passes this test, finds no pair to compare and counts
    // as symmetric.
    if (n != colCount())
        return false;
    // Pairs by position, which for a matrix whose row and column ranges line up is (i, j)
    // against (j, i).
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b)
        {
            // With rows 1..3 and columns 0..2, a = 0 and b = 2 compare (1, 2) with (3, 0).
            const T d = (*this)(myRowLow + a, myColLow + b) - (*this)(myRowLow + b, myColLow + a);
            // The negated form matters: a comparison with NaN is false, so NaN ends in return
            // false, whereas testing fabs(d) > tolerance would let it through. Two equal
            // infinities also fail, as their difference is NaN.
            if (!(tolerance >= std::fabs(d)))
                return false;
        }
    return true;
}

template <typename T>
T UT_DenseMatrixT<T>::rowDistance(int32_t a, int32_t b, int32_t c1, int32_t c2) const
{
    // -1 is replaced even if the matrix has a column numbered -1, so that column cannot be named
    // as an end of the range.
    if (c1 == -1)
        c1 = myColLow;
    if (c2 == -1)
        c2 = myColHigh;
    utSum sum = 0;
    for (int32_t j = c1; j <= c2; ++j)
    {
        const T d = (*this)(a, j) - (*this)(b, j);
        sum += utSum(d * d);
    }
    return T(std::sqrt(sum));
}

// --- Growing by one row or column ------------------------------------------------------------

template <typename T>
void UT_DenseMatrixT<T>::appendColumn(const T* values)
{
    // Each call allocates a new block and copies the old values, and a view becomes an owner.
    // values must not point into this matrix's own block, which is released before they are read.
    // A matrix without rows stays empty.
    setSize(rowCount(), colCount() + 1);
    for (int32_t i = myRowLow; i <= myRowHigh; ++i)
        (*this)(i, myColHigh) = values ? values[i] : T(0);
}

template <typename T>
void UT_DenseMatrixT<T>::appendRow(const T* values)
{
    // The counterpart of appendColumn, with the same cost and the same demand on values. A matrix
    // without columns stays empty, because setSize treats a zero count as emptying.
    setSize(rowCount() + 1, colCount());
    for (int32_t j = myColLow; j <= myColHigh; ++j)
        (*this)(myRowHigh, j) = values ? values[j] : T(0);
}

// --- Fixed-size blocks -----------------------------------------------------------------------

template <typename T>
template <int N, typename M>
void UT_DenseMatrixT<T>::copyOut(M& m, int32_t row, int32_t col) const
{
    // The block is not checked against the bounds: N = 3 at (4, 7) reads rows 4..6 and columns
    // 7..9, which must all exist.
    for (int k = 0; k < N; ++k)
        for (int l = 0; l < N; ++l)
            m(unsigned(k), unsigned(l)) = (*this)(row + k, col + l);
}

template <typename T>
template <int N, typename M, typename F>
void UT_DenseMatrixT<T>::copyIn(int32_t row, int32_t col, const M& m, F f)
{
    // f receives the matrix element by reference and the block's value, so one loop serves both
    // setSubmatrix and addToSubmatrix, depending on whether utAssign or utAdd is passed.
    for (int k = 0; k < N; ++k)
        for (int l = 0; l < N; ++l)
            f((*this)(row + k, col + l), m(unsigned(k), unsigned(l)));
}

namespace
{
template <typename T>
void utAssign(T& to, T from)
{
    to = from;
}
template <typename T>
void utAdd(T& to, T from)
{
    to += from;
}
} // namespace

template <typename T>
void UT_DenseMatrixT<T>::getSubmatrix(UT_Matrix2T<T>& m, int32_t row, int32_t col) const
{
    copyOut<2>(m, row, col);
}
template <typename T>
void UT_DenseMatrixT<T>::getSubmatrix(UT_Matrix3T<T>& m, int32_t row, int32_t col) const
{
    copyOut<3>(m, row, col);
}
template <typename T>
void UT_DenseMatrixT<T>::getSubmatrix(UT_Matrix4T<T>& m, int32_t row, int32_t col) const
{
    copyOut<4>(m, row, col);
}
template <typename T>
void UT_DenseMatrixT<T>::setSubmatrix(int32_t row, int32_t col, const UT_Matrix2T<T>& m)
{
    copyIn<2>(row, col, m, utAssign<T>);
}
template <typename T>
void UT_DenseMatrixT<T>::setSubmatrix(int32_t row, int32_t col, const UT_Matrix3T<T>& m)
{
    copyIn<3>(row, col, m, utAssign<T>);
}
template <typename T>
void UT_DenseMatrixT<T>::setSubmatrix(int32_t row, int32_t col, const UT_Matrix4T<T>& m)
{
    copyIn<4>(row, col, m, utAssign<T>);
}
template <typename T>
void UT_DenseMatrixT<T>::addToSubmatrix(int32_t row, int32_t col, const UT_Matrix2T<T>& m)
{
    copyIn<2>(row, col, m, utAdd<T>);
}
template <typename T>
void UT_DenseMatrixT<T>::addToSubmatrix(int32_t row, int32_t col, const UT_Matrix3T<T>& m)
{
    copyIn<3>(row, col, m, utAdd<T>);
}
template <typename T>
void UT_DenseMatrixT<T>::addToSubmatrix(int32_t row, int32_t col, const UT_Matrix4T<T>& m)
{
    copyIn<4>(row, col, m, utAdd<T>);
}

// --- Stream output ---------------------------------------------------------------------------

template <typename T>
void UT_DenseMatrixT<T>::saveText(std::ostream& os) const
{
    for (int32_t i = myRowLow; i <= myRowHigh; ++i)
    {
        // The stream's own format settings apply. At the default precision of 6 digits the text
        // does not in general restore the exact values.
        for (int32_t j = myColLow; j <= myColHigh; ++j)
            os << (*this)(i, j) << " ";
        os << "\n";
    }
}

template <typename T>
int UT_DenseMatrixT<T>::save(std::ostream& os, bool binary) const
{
    if (!binary)
    {
        os << myRowLow << " " << myRowHigh << " " << myColLow << " " << myColHigh << " ";
        saveText(os);
        os << "\n";
        // Any state bit counts here, eofbit included, while the binary branch tests fail().
        return os.rdstate() ? -1 : 0;
    }
    const int32_t bounds[4] = {myRowLow, myRowHigh, myColLow, myColHigh};
    if (UTwriteBinary(os, bounds, 4).fail())
        return -1;
    const int32_t cols = colCount();
    // The bounds are already written at this point, so a matrix without columns is saved as its
    // bounds alone.
    if (cols <= 0)
        return 0;
    // Rows are written one by one, which leaves out the gaps between the rows of a view.
    for (int32_t i = myRowLow; i <= myRowHigh; ++i)
        if (UTwriteBinary(os, rowStart(i), cols).fail())
            return -1;
    return 0;
}

// The member definitions are visible only here and the header declares these two instantiations
// extern, so other code links against them.
template class UT_DenseMatrixT<float>;
template class UT_DenseMatrixT<double>;

// Instantiating the class does not instantiate its member templates, so the vector products need
// explicit instantiations for each pair of matrix and vector type.
#define UT_DENSE_MATRIX_VECTOR_PRODUCTS(T, S)                                                              \
    template void UT_DenseMatrixT<T>::multVec(const UT_VectorT<S>&, UT_VectorT<S>&) const;               \
    template void UT_DenseMatrixT<T>::preMultVec(const UT_VectorT<S>&, UT_VectorT<S>&) const;            \
    template void UT_DenseMatrixT<T>::addScaledOuterProduct(T, const UT_VectorT<S>&, const UT_VectorT<S>&);

UT_DENSE_MATRIX_VECTOR_PRODUCTS(float, float)
UT_DENSE_MATRIX_VECTOR_PRODUCTS(float, double)
UT_DENSE_MATRIX_VECTOR_PRODUCTS(double, float)
UT_DENSE_MATRIX_VECTOR_PRODUCTS(double, double)

#undef UT_DENSE_MATRIX_VECTOR_PRODUCTS

// --- Text form -------------------------------------------------------------------------------

namespace
{
// Builds the whole text first and copies it into the caller's buffer in one last step, so the size
// limit matters in a single place. A 2 x 2 matrix reads 2x2, a line break, then [[a, b], and on
// the next line [c, d]]; an empty one has [] after its counts.
template <typename T>
uint64_t utFormatMatrix(char* buffer, uint64_t size, const UT_DenseMatrixT<T>& a)
{
    static constexpr char theSeparator[] = ", ";
    UT_OStringStream text;
    const UT_FormatArg counts[2] = {UT_FormatArg(a.rowCount()), UT_FormatArg(a.colCount())};
    UT_BraceFormatter().formatToStream(text, "{}x{}\n[", counts, 2);
    for (int32_t i = a.getRowLow(); i <= a.getRowHigh(); ++i)
    {
        UT_OStringStream row;
        for (int32_t j = a.getColLow(); j <= a.getColHigh(); ++j)
        {
            // The end pointer stops after the comma and the blank, leaving out the array's
            // terminating null.
            if (j > a.getColLow())
                UT_BraceFormatter::writeToStream(row, theSeparator, theSeparator + 2);
            const UT_FormatArg element(a(i, j));
            UT_BraceFormatter().formatToStream(row, "{}", &element, 1);
        }
        const UT_TextBuffer& rowText = row.str();
        // The string_view does not own its characters, so row must live until the call below has
        // consumed them.
        const UT_FormatArg rowArg(std::string_view(rowText.c_str(), size_t(rowText.length())));
        // The last row takes the form without comma and line break, since the closing bracket
        // follows it directly.
        UT_BraceFormatter().formatToStream(text, i == a.getRowHigh() ? "[{}]" : "[{}],\n", &rowArg, 1);
    }
    UT_BraceFormatter().formatToStream(text, "]", nullptr, 0);
    const UT_TextBuffer& whole = text.str();
    const UT_FormatArg wholeArg(std::string_view(whole.c_str(), size_t(whole.length())));
    // With a null buffer the size argument is ignored and the output unbounded, so the call
    // returns the full length.
    UT_FormatOutput out(buffer, buffer ? size : UT_FormatOutput::theUnbounded);
    return UT_BraceFormatter().formatToBuffer(out, "{}", &wholeArg, 1);
}
} // namespace

uint64_t UTbraceFormatValue(char* buffer, uint64_t size, const UT_DenseMatrixT<float>& a)
{
    return utFormatMatrix(buffer, size, a);
}

uint64_t UTbraceFormatValue(char* buffer, uint64_t size, const UT_DenseMatrixT<double>& a)
{
    return utFormatMatrix(buffer, size, a);
}
