/// UT_SparseMatrixRowSlotsT: a square sparse matrix with the same fixed number of slots in
/// every row, for iterative solvers.
///
///     UT_SparseMatrixRowSlotsT<double, int32_t, true> a(n, 5);
///     for (int32_t r = 0; r < n; ++r)
///     {
///         int32_t slot = 0;                        // the row's own counter
///         a.appendToRow(r, r, 4.0, slot);
///         ...
///     }
///     float residual = a.solveConjugateGradient(x, b, nullptr, 1e-6, -1, &iterations);
///
/// A slot holds a column and a value; column -1 marks an empty slot, and the occupied slots of a
/// row come first (the first empty slot ends the row). Slot s of row r is entry r + s * rows of
/// both arrays in the slot-major layout (SlotMajor true: every row's slot 0, then every row's
/// slot 1, ...) and entry r * slotsPerRow + s in the row-major layout.
///
/// I is the column index type, int64_t or int32_t; the int32_t instances take and count rows
/// in 32 bits, so their row count stays below 2^31.
///
/// Whole-matrix operations run on the job runner, one job per worker thread, above 5000 rows,
/// and otherwise as job 0 of 1 in the caller; each has a Serial member (job 0 of 1) and a
/// Range member (one job's share). Their results do not depend on the number of jobs.
#pragma once

#include "UT_Array.h"
#include "UT_JobRunner.h"
#include "UT_SparseMatrixT.h"
#include "UT_VectorT.h"

#include <cstdint>
#include <type_traits>

template <typename T> class UT_SparseMatrixDiagCSRT;

template <typename T, typename I, bool SlotMajor> class UT_SparseMatrixRowSlotsT
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>,
                  "UT_SparseMatrixRowSlotsT holds float or double values");
    static_assert(std::is_same_v<I, int64_t> || std::is_same_v<I, int32_t>,
                  "UT_SparseMatrixRowSlotsT has 64-bit or 32-bit column indices");

public:
    using value_type = T;
    using index_type = I;
    static constexpr bool theSlotMajor = SlotMajor;

    /// No rows, no slots, no storage.
    UT_SparseMatrixRowSlotsT() { init(0, 0); }
    /// rows x slotsPerRow empty slots.
    UT_SparseMatrixRowSlotsT(I rows, int32_t slotsPerRow) { init(rows, slotsPerRow); }

    /// Discards the contents and sets up rows x slotsPerRow empty slots (value 0, column -1),
    /// with exactly that much storage.
    void init(I rows, int32_t slotsPerRow);
    /// No rows, no slots, no storage.
    void clear();

    /// Writes (column, value) into slot number `slot` of the row and adds 1 to the caller's
    /// counter of that row; true. Neither the row nor the counter is checked.
    bool appendToRow(I row, I column, T value, int32_t& slot)
    {
        const int64_t e = index(row, slot);
        myColumns[e] = column;
        myValues[e] = value;
        ++slot;
        return true;
    }

    /// For each listed row r, in list order: each off-diagonal value of r is added onto the
    /// diagonal slot of the row its column names (nothing when that row holds none). Row r's
    /// own slots stay as they are. In the calling thread.
    void addRowsToDiagonals(const UT_Array<int64_t>& rows);

    /// out(r) = 1 / the value of row r's first slot with column r (+0 for a zero diagonal),
    /// 0 when an empty slot or the row's end comes first. out is not resized.
    void getInverseDiagonal(UT_VectorT<T>& out) const;
    void getInverseDiagonalSerial(UT_VectorT<T>& out) const;
    void getInverseDiagonalRange(UT_VectorT<T>& out, const UT_JobInfo& info) const;

    /// Appends every occupied slot, row by row, to the flat cell matrix out (its storage
    /// raised to rows * slotsPerRow cells when smaller; out is not reset or resized).
    void appendToCellMatrix(UT_SparseMatrixT<T, false>& out) const;

    /// The entry of slot `slot` of row `row` in both arrays.
    int64_t index(I row, int32_t slot) const
    {
        if constexpr (SlotMajor)
            return int64_t(row) + int64_t(slot) * myNumRows;
        else
            return int64_t(row) * mySlotsPerRow + slot;
    }

    int64_t getNumRows() const { return myNumRows; }
    int32_t getSlotsPerRow() const { return mySlotsPerRow; }
    UT_Array<T>& getValues() { return myValues; }
    const UT_Array<T>& getValues() const { return myValues; }
    UT_Array<I>& getColumns() { return myColumns; }
    const UT_Array<I>& getColumns() const { return myColumns; }

    /// Whether the whole-matrix operations go to the job runner: more than 5000 rows.
    bool shouldMultiThread() const { return myNumRows > 5000; }

    /// y = A x: each row the sum of its occupied slots' value * x(column) in slot order, 0 for
    /// a row without any. x and y are distinct, indexed from 0; y is not resized.
    void multiplyVector(const UT_VectorT<T>& x, UT_VectorT<T>& y) const;
    void multiplyVectorSerial(const UT_VectorT<T>& x, UT_VectorT<T>& y) const;
    void multiplyVectorRange(const UT_VectorT<T>& x, UT_VectorT<T>& y, const UT_JobInfo& info) const;

    /// y = A x and *dot = x . y: one double partial per block of 1024 rows (products formed in
    /// T), added in block order, so the sum does not depend on the job count. With no rows,
    /// *dot = 0 and y is not touched. The rowLimit forms count only the rows below rowLimit in
    /// the dot product (every row of y is still computed).
    void multVecAndDot(const UT_VectorT<T>& x, UT_VectorT<T>& y, double* dot) const;
    void multVecAndDot(const UT_VectorT<T>& x, UT_VectorT<T>& y, double* dot, int64_t rowLimit) const;
    void multVecAndDotBlocks(const UT_VectorT<T>& x, UT_VectorT<T>& y, double* partials) const;
    void multVecAndDotBlocks(const UT_VectorT<T>& x, UT_VectorT<T>& y, double* partials, int64_t rowLimit) const;
    void multVecAndDotBlocksSerial(const UT_VectorT<T>& x, UT_VectorT<T>& y, double* partials) const;
    void multVecAndDotBlocksSerial(const UT_VectorT<T>& x, UT_VectorT<T>& y, double* partials,
                                   int64_t rowLimit) const;
    void multVecAndDotBlocksRange(const UT_VectorT<T>& x, UT_VectorT<T>& y, double* partials,
                                  const UT_JobInfo& info) const;
    void multVecAndDotBlocksRange(const UT_VectorT<T>& x, UT_VectorT<T>& y, double* partials, int64_t rowLimit,
                                  const UT_JobInfo& info) const;

    /// Puts the occupied slots of every row in ascending column order, slots of one column by
    /// ascending value with NaN last. Slots after the first empty one are left alone.
    void sortRows();
    void sortRowsSerial();
    void sortRowsRange(const UT_JobInfo& info);

    /// Preconditioned conjugate gradient for A x = b (A symmetric positive definite), from the
    /// guess in x: the preconditioner is the factor's two sweeps, or the inverse diagonal when
    /// it is null. Runs while the relative residual is above the tolerance, at most
    /// maxIterations times (negative: 3 * (rows - 1)), polling the interrupt manager every 100
    /// iterations. A breakdown (a zero curvature p . A p or a zero r . z before its division)
    /// stops the iterations with x kept. Returns |b - A x| / |b| of the x left, recomputed;
    /// 0 with x = 0 when b = 0. iterations, when given, receives the count done.
    float solveConjugateGradient(UT_VectorT<T>& x, const UT_VectorT<T>& b,
                                 const UT_SparseMatrixDiagCSRT<T>* preconditioner, T tolerance,
                                 int32_t maxIterations, int32_t* iterations) const;

    /// Writes a MATLAB statement that builds the matrix with sparse(): the occupied slots row
    /// by row, up to each row's first empty slot, rows and columns counted from 1, the row
    /// count as both sizes. The name goes out as UTmatlabIdentifier makes it.
    std::ostream& writeMatlab(std::ostream& os, const UT_MutableString& name) const;
    /// Writes a MatrixMarket coordinate file (real, general) of the same entries, the row count
    /// as both sizes, the entry count that of the column indices other than -1.
    void writeMatrixMarket(std::ostream& os) const;

private:
    /// A job's rows [start, end): the 32-bit split for 32-bit indices, else the 64-bit one.
    void rowsForJob(const UT_JobInfo& info, I& start, I& end) const;
    /// y over rows [r0, r1), in the layout's order.
    void multiplyRows(const T* xs, T* ys, I r0, I r1) const;

    UT_Array<T> myValues;
    UT_Array<I> myColumns;
    int64_t myNumRows = 0;
    int32_t mySlotsPerRow = 0;
};

extern template class UT_SparseMatrixRowSlotsT<float, int64_t, true>;
extern template class UT_SparseMatrixRowSlotsT<float, int64_t, false>;
extern template class UT_SparseMatrixRowSlotsT<float, int32_t, true>;
extern template class UT_SparseMatrixRowSlotsT<float, int32_t, false>;
extern template class UT_SparseMatrixRowSlotsT<double, int64_t, true>;
extern template class UT_SparseMatrixRowSlotsT<double, int64_t, false>;
extern template class UT_SparseMatrixRowSlotsT<double, int32_t, true>;
extern template class UT_SparseMatrixRowSlotsT<double, int32_t, false>;
