/*
 * Takes over the block of a flat cell matrix, splits it into a diagonal vector and packed
 * off-diagonal cells, and runs triangular sweeps, products and a conjugate gradient solve on that
 * layout. setFromCellMatrix builds the row starts, cells and diagonal that the other methods read.
 * The sweeps need the diagonal stored inverted and the products need it plain; the object does not
 * record which form it holds, so the caller has to keep track. Threaded products write disjoint
 * rows, and dot products are gathered from fixed blocks of rows.
 */
#include "UT_SparseMatrixDiagCSRT.h"

#include "UT_JobFunctor.h"
#include "UT_SparseBlockPartials.h"
#include "UT_SparsePCG.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

// Pins the object at 80 bytes for both value types, so a member change that alters the size stops
// the build here.
static_assert(sizeof(UT_SparseMatrixDiagCSRT<float>) == 80 && sizeof(UT_SparseMatrixDiagCSRT<double>) == 80);

// The block comes from the malloc family, so it has to go back through free rather than delete.
template <typename T> UT_SparseMatrixDiagCSRT<T>::~UT_SparseMatrixDiagCSRT()
{
    std::free(myCells);
    myCells = nullptr;
    myRowStarts.changeCapacity(0);
}

// One pass sends diagonal cells to myDiagonal and moves the others forward over the gaps. The row
// starts come out right only if cells arrive in ascending row order, and a diagonal value is
// assigned, not added, so consolidate has to run before the cells are counted and released.
template <typename T>
void UT_SparseMatrixDiagCSRT<T>::setFromCellMatrix(UT_SparseMatrixT<T, false>& m, bool invertDiagonal, T tolerance)
{
    using Cell = typename UT_SparseMatrixT<T, false>::ut_MatrixCell;
    static_assert(sizeof(ut_DiagCell) <= sizeof(Cell), "compaction in place needs cells no larger than the source's");

    std::free(myCells);
    myCells = nullptr;
    myNumCells = 0;

    m.consolidate();
    const int32_t rows = m.getNumRows();
    const int32_t count = m.getNumCells();
    myNumRows = rows;
    myNumCols = m.getNumCols();
    unsigned char* block = reinterpret_cast<unsigned char*>(m.releaseFlatCells());
    myRowStarts.changeCapacity(int64_t(rows) + 1);
    myRowStarts.resize(int64_t(rows) + 1);
    std::fill(myRowStarts.data(), myRowStarts.data() + myRowStarts.size(), 0);
    myDiagonal.setBounds(0, int64_t(rows) - 1);
    myDiagonal.clearRange(0, int64_t(rows) - 1);

    // The source cells are read and the shorter cells written through their bytes: cell c is
    // written no further than cell k ends, and cell k has been read by then.
    int32_t c = 0;
    // The highest row whose start is already written. With 3 rows and cells (0,0), (0,2), (2,2),
    // one cell is kept and the starts become 0, 1, 1, 1, which leaves rows 1 and 2 empty.
    int32_t lastRowSet = -1;
    for (int32_t k = 0; k < count; ++k)
    {
        Cell source;
        std::memcpy(&source, block + size_t(k) * sizeof(Cell), sizeof(Cell));
        const int32_t before = c;
        if (source.row == source.col)
        {
            const T v = source.value;
            // With a tolerance of 1e-5, a diagonal of 4 is stored as 0.25 and one of 1e-6 as 0.
            // NaN fails the comparison and so ends as 0 too.
            myDiagonal(source.row) = !invertDiagonal ? v : std::abs(v) >= tolerance ? T(1) / v : T(0);
        }
        else
        {
            const ut_DiagCell target{source.col, source.value};
            std::memcpy(block + size_t(c) * sizeof(ut_DiagCell), &target, sizeof(ut_DiagCell));
            ++c;
        }
        for (; lastRowSet < source.row; ++lastRowSet)
            myRowStarts[lastRowSet + 1] = before;
    }
    myNumCells = c;
    // Trailing rows without cells and the closing entry at index rows all get the final count.
    for (; lastRowSet < rows; ++lastRowSet)
        myRowStarts[lastRowSet + 1] = c;

    if (c == 0)
    {
        std::free(block);
        return;
    }
    // If realloc fails, the old block is still valid and is kept at its larger size.
    void* shrunk = std::realloc(block, size_t(c) * sizeof(ut_DiagCell));
    myCells = static_cast<ut_DiagCell*>(shrunk ? shrunk : block);
}

// Until its row is reached, o[i] gathers the terms that earlier rows contribute to it; then it is
// overwritten with -y. This works only if a row's cells lie right of the diagonal. With g = {0.5,
// 1}, U(0,1) = 3 and in = {4, 10}, y is 2, then (10 - 6) * 1 = 4, so out = {-2, -4}.
template <typename T>
int UT_SparseMatrixDiagCSRT<T>::forwardSubstituteTranspose(UT_VectorT<T>& out, const UT_VectorT<T>& in, T) const
{
    out.clearRange(out.nl(), out.nh());
    T* o = out.data() - out.nl();
    const T* b = in.data() - in.nl();
    const T* g = myDiagonal.data();
    int32_t k = 0;
    for (int32_t row = 0; row < myNumRows; ++row)
    {
        const T y = (b[row] - o[row]) * g[row];
        o[row] = -y;
        for (const int32_t end = myRowStarts[row + 1]; k < end; ++k)
            o[myCells[k].column] = y * myCells[k].value + o[myCells[k].column];
    }
    return 0;
}

// Row i reads only x entries already solved below it, and b(i) is read before x(i) is written,
// which is why the two may share storage. Continuing the forward example, b = {-2, -4} gives x(1)
// = -4 and x(0) = (-2 + 12) * 0.5 = 5.
template <typename T>
int UT_SparseMatrixDiagCSRT<T>::backSubstitute(UT_VectorT<T>& x, const UT_VectorT<T>& b, T) const
{
    T* xs = x.data() - x.nl();
    const T* bs = b.data() - b.nl();
    const T* g = myDiagonal.data();
    int32_t k = myNumCells - 1;
    for (int32_t row = myNumRows - 1; row >= 0; --row)
    {
        double sum = 0;
        for (const int32_t start = myRowStarts[row]; k >= start; --k)
            sum += double(xs[myCells[k].column] * myCells[k].value);
        xs[row] = (bs[row] - T(sum)) * g[row];
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Products and the conjugate gradient
// ---------------------------------------------------------------------------------------------

template <typename T>
void UT_SparseMatrixDiagCSRT<T>::multiplyVector(const UT_VectorT<T>& x, UT_VectorT<T>& y) const
{
    UTrunJobs(shouldMultiThread(), [this, &x, &y](const UT_JobInfo& info) { multiplyVectorRange(x, y, info); });
}

template <typename T>
void UT_SparseMatrixDiagCSRT<T>::multiplyVectorSerial(const UT_VectorT<T>& x, UT_VectorT<T>& y) const
{
    multiplyVectorRange(x, y, UT_JobInfo(0, 1, nullptr, nullptr));
}

template <typename T>
void UT_SparseMatrixDiagCSRT<T>::multiplyVectorRange(const UT_VectorT<T>& x, UT_VectorT<T>& y,
                                                     const UT_JobInfo& info) const
{
    int r0, r1;
    info.splitRange(int(myNumRows), r0, r1);
    const T* xs = x.data() - x.nl();
    T* ys = y.data() - y.nl();
    const T* d = myDiagonal.data();
    for (int32_t i = r0; i < r1; ++i)
    {
        T t = d[i] * xs[i];
        for (int32_t k = myRowStarts[i], end = myRowStarts[i + 1]; k < end; ++k)
            t = t + xs[myCells[k].column] * myCells[k].value;
        ys[i] = t;
    }
}

template <typename T>
void UT_SparseMatrixDiagCSRT<T>::multVecAndDot(const UT_VectorT<T>& x, UT_VectorT<T>& y, double* dot) const
{
    // Rounds up, so 1024 rows make one block and 1025 make two.
    const int64_t blocks = (int64_t(myNumRows) + 1023) / 1024;
    if (blocks <= 0)
    {
        *dot = 0;
        return;
    }
    UT_SparseBlockPartials partials(blocks);
    multVecAndDotBlocks(x, y, partials.data());
    double sum = partials[0];
    for (int64_t b = 1; b < blocks; ++b)
        sum += partials[b];
    *dot = sum;
}

template <typename T>
void UT_SparseMatrixDiagCSRT<T>::multVecAndDotBlocks(const UT_VectorT<T>& x, UT_VectorT<T>& y, double* partials) const
{
    UTrunJobs(shouldMultiThread(), [this, &x, &y, partials](const UT_JobInfo& info)
    {
        multVecAndDotBlocksRange(x, y, partials, info);
    });
}

template <typename T>
void UT_SparseMatrixDiagCSRT<T>::multVecAndDotBlocksSerial(const UT_VectorT<T>& x, UT_VectorT<T>& y,
                                                           double* partials) const
{
    multVecAndDotBlocksRange(x, y, partials, UT_JobInfo(0, 1, nullptr, nullptr));
}

template <typename T>
void UT_SparseMatrixDiagCSRT<T>::multVecAndDotBlocksRange(const UT_VectorT<T>& x, UT_VectorT<T>& y,
                                                          double* partials, const UT_JobInfo& info) const
{
    int64_t b0, b1;
    // Jobs divide whole blocks, not rows, so a partial has a single writer and does not depend on
    // the number of jobs.
    info.splitRange((int64_t(myNumRows) + 1023) / 1024, b0, b1);
    const T* xs = x.data() - x.nl();
    T* ys = y.data() - y.nl();
    const T* d = myDiagonal.data();
    for (int64_t b = b0; b < b1; ++b)
    {
        const int32_t r0 = int32_t(1024 * b);
        const int32_t r1 = int32_t(std::min<int64_t>(1024 * b + 1024, myNumRows));
        double p = 0;
        for (int32_t i = r0; i < r1; ++i)
        {
            T t = 0;
            for (int32_t k = myRowStarts[i], end = myRowStarts[i + 1]; k < end; ++k)
                t = t + xs[myCells[k].column] * myCells[k].value;
            // The diagonal term comes last here but first in multiplyVectorRange, so the two
            // products may differ in rounding.
            t = t + xs[i] * d[i];
            ys[i] = t;
            p += double(T(xs[i] * t));
        }
        partials[b] = p;
    }
}

template <typename T>
float UT_SparseMatrixDiagCSRT<T>::solveConjugateGradient(UT_VectorT<T>& x, const UT_VectorT<T>& b,
                                                         const UT_SparseMatrixDiagCSRT* preconditioner, T tolerance,
                                                         int32_t maxIterations, int32_t* iterations) const
{
    return UTsparsePCG(*this, x, b, preconditioner, tolerance, maxIterations, iterations);
}

// The member definitions live in this file, so another value type would need its own instantiation
// here.
template class UT_SparseMatrixDiagCSRT<float>;
template class UT_SparseMatrixDiagCSRT<double>;
