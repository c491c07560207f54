/// UT_SparseMatrixDiagCSRT: a square sparse matrix that keeps its diagonal apart, in a vector,
/// and its off-diagonal cells row after row in one heap block with 32-bit columns.
///
///     UT_SparseMatrixDiagCSRT<double> factor;
///     factor.setFromCellMatrix(cells, true, 1e-5);   // takes cells' block over; diagonal inverted
///     factor.forwardSubstituteTranspose(y, r, 0);    // y = -(D + U^T)^-1 r
///     factor.backSubstitute(z, y, 0);                // z = (D + U)^-1 y
///
/// As a matrix, myDiagonal holds the diagonal. As a preconditioner factor its cells hold a
/// strictly upper triangular U and myDiagonal the inverse g of the factor's diagonal; the two
/// sweeps then apply -((D + U^T)(D + U))^-1 with D = 1 / g.
///
/// The cell block is the one a flat cell matrix kept its cells in (from malloc): filling takes
/// it over and compacts it in place, without copying.
#pragma once

#include "UT_Array.h"
#include "UT_JobRunner.h"
#include "UT_SparseMatrixT.h"
#include "UT_VectorT.h"

#include <cstdint>
#include <type_traits>

template <typename T> class UT_SparseMatrixDiagCSRT
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>,
                  "UT_SparseMatrixDiagCSRT holds float or double values");

public:
    using value_type = T;

    /// One off-diagonal cell.
    struct ut_DiagCell
    {
        int32_t column;
        T value;
    };

    /// No rows, no cells, no storage.
    UT_SparseMatrixDiagCSRT() = default;
    /// Releases the cell block and the diagonal (only when the vector owns it).
    ~UT_SparseMatrixDiagCSRT();
    UT_SparseMatrixDiagCSRT(const UT_SparseMatrixDiagCSRT&) = delete;
    UT_SparseMatrixDiagCSRT& operator=(const UT_SparseMatrixDiagCSRT&) = delete;

    /// Replaces the contents by m's entries after consolidating m, taking its cell block over:
    /// m is left without cells (its dimensions and flags kept). The diagonal entries go to
    /// the diagonal vector, inverted with invertDiagonal (0 where |v| is below the tolerance, or
    /// NaN); a row without a diagonal cell keeps 0.
    void setFromCellMatrix(UT_SparseMatrixT<T, false>& m, bool invertDiagonal, T tolerance);

    int32_t getNumRows() const { return myNumRows; }
    int32_t getNumCols() const { return myNumCols; }
    int32_t getNumCells() const { return myNumCells; }
    /// The index of row i's first cell (i = rows: the cell count).
    int32_t getRowStart(int32_t i) const { return myRowStarts[i]; }
    /// Off-diagonal cell i (unchecked).
    ut_DiagCell* cell(int32_t i) { return myCells + i; }
    const ut_DiagCell* cell(int32_t i) const { return myCells + i; }
    /// The diagonal (matrix role) or the inverse diagonal g (factor role), indices 0..rows-1.
    UT_VectorT<T>& getDiagonal() { return myDiagonal; }
    const UT_VectorT<T>& getDiagonal() const { return myDiagonal; }
    /// out(i) = 1 / diagonal(i), 0 where the diagonal is 0, over out's own range.
    void getInverseDiagonal(UT_VectorT<T>& out) const { out.setInverseOrZero(myDiagonal); }
    /// The object, the row starts' capacity and the cells; not the diagonal's storage.
    int64_t getMemoryUsage() const
    {
        return int64_t(sizeof(*this)) + 4 * myRowStarts.capacity() + int64_t(myNumCells) * int64_t(sizeof(ut_DiagCell));
    }

    /// The forward sweep of the factor: y solves (D + U^T) y = in with D = 1 / g, and out ends
    /// as -y. out is cleared first and must not be in. The tolerance is not used (the diagonal
    /// is stored inverted). Returns 0.
    int forwardSubstituteTranspose(UT_VectorT<T>& out, const UT_VectorT<T>& in, T tolerance) const;
    /// The backward sweep of the factor: x solves (D + U) x = b, rows descending, x(i) =
    /// (b(i) - the sum of row i's cells times x) * g(i). Every cell of a row takes part; the
    /// tolerance is not used. x may be b. Returns 0.
    int backSubstitute(UT_VectorT<T>& x, const UT_VectorT<T>& b, T tolerance) const;

    // --- Products and the conjugate gradient ---------------------------------------------------
    /// Whether the products go to the job runner: more than 5000 rows.
    bool shouldMultiThread() const { return myNumRows > 5000; }
    /// y = A x, each row the diagonal term first, then its cells in storage order. x and y are
    /// distinct, indexed from 0; y is not resized.
    void multiplyVector(const UT_VectorT<T>& x, UT_VectorT<T>& y) const;
    void multiplyVectorSerial(const UT_VectorT<T>& x, UT_VectorT<T>& y) const;
    void multiplyVectorRange(const UT_VectorT<T>& x, UT_VectorT<T>& y, const UT_JobInfo& info) const;
    /// y = A x (each row its cells first, the diagonal term last) and *dot = x . y from one
    /// double partial per block of 1024 rows, added in block order; *dot = 0 without rows.
    void multVecAndDot(const UT_VectorT<T>& x, UT_VectorT<T>& y, double* dot) const;
    void multVecAndDotBlocks(const UT_VectorT<T>& x, UT_VectorT<T>& y, double* partials) const;
    void multVecAndDotBlocksSerial(const UT_VectorT<T>& x, UT_VectorT<T>& y, double* partials) const;
    void multVecAndDotBlocksRange(const UT_VectorT<T>& x, UT_VectorT<T>& y, double* partials,
                                  const UT_JobInfo& info) const;
    /// Preconditioned conjugate gradient for A x = b, as UT_SparseMatrixRowSlotsT's: the
    /// factor's sweeps or, without one, the inverse diagonal; returns the recomputed relative
    /// residual of the x left.
    float solveConjugateGradient(UT_VectorT<T>& x, const UT_VectorT<T>& b,
                                 const UT_SparseMatrixDiagCSRT* preconditioner, T tolerance,
                                 int32_t maxIterations, int32_t* iterations) const;

private:
    int32_t myNumRows = 0;
    int32_t myNumCols = 0;
    /// The off-diagonal cells of all rows (malloc'ed), null without cells.
    ut_DiagCell* myCells = nullptr;
    int32_t myNumCells = 0;
    /// rows + 1 entries: row i's cells are [myRowStarts[i], myRowStarts[i + 1]).
    UT_Array<int32_t> myRowStarts;
    UT_VectorT<T> myDiagonal;
};

extern template class UT_SparseMatrixDiagCSRT<float>;
extern template class UT_SparseMatrixDiagCSRT<double>;
