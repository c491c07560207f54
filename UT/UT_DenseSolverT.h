/// UT_DenseSolverT: the dense routines that work on UT_DenseMatrixT and UT_VectorT in place.
///
///     UT_DenseSolverT<double> solver;
///     UT_IndexVector pivots(1, n);
///     double sign;
///     if (solver.decomposeLU(a, pivots, sign, 1e-20) == 1)   // a now holds L and U
///         solver.backSubstituteLU(a, pivots, b);            // b now holds the solution
///
/// The class has no state; an instance only carries the member functions, which change
/// nothing but their arguments and may run concurrently on distinct arguments. The LU routines
/// treat the factored matrix as 1-based: they read its row and column counts and address
/// (1, 1) up to (rows, columns) from its first element, whatever its lower bounds (a 1-based
/// view, initSubMatrix, works on a block in place). The complete-pivoting routines and the
/// inverse's result use the matrices' own indices. Vectors are addressed by their own indices,
/// the pivot vector from 1; nothing checks their bounds, so the caller sizes them.
///
/// LU factors follow the usual convention: the strict lower triangle holds the multipliers of
/// the unit lower factor L, the diagonal and above hold U, and at step k row k was exchanged
/// with row pivots(k), whole rows moving, multipliers included; sign is +1 after an even number
/// of exchanges and -1 after an odd one. A pivot judged singular is stored as exactly 0 and its
/// column skipped; the back-substitution then leaves that component undivided.
///
/// Routines over vectors exist for vectors of float and of double with either matrix type; the
/// mixed pairs form every product and difference in double.
///
/// The Givens rotation coefficients are also what the 3x3 matrix uses to triangularise in its
/// singular value decomposition:
///
///     float c, s;
///     UT_DenseSolverT<float>::computeGivens(3, 4, c, s, 1e-20f);   // c = -0.6, s = 0.8
///     // s·3 + c·4 = 0: rows p and k become (c·p - s·k) and (s·p + c·k) = (-5, 0).
#pragma once

#include "UT_DenseMatrixT.h"
#include "UT_VectorT.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

template <typename T>
class UT_DenseSolverT
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>, "UT_DenseSolverT works on float or double");

public:
    // --- LU factorisation ------------------------------------------------------------------

    /// Factors the m x n matrix in place with partial pivoting: at each of the min(m, n)
    /// steps the first row holding the largest magnitude in the column is exchanged into place
    /// (pivots(k) records it). A pivot whose magnitude is at most tolerance * max |a(i, j)|
    /// (tolerance itself when the matrix is all zeros) is stored as 0 and its column not
    /// eliminated; a NaN pivot is used. Returns 1 when factored, 2 when a pivot was zeroed, 0
    /// when the user interrupted (a partly factored, sign not written; polled only when
    /// m + n > 200). An empty matrix gives 1 at once, writing nothing.
    int decomposeLU(UT_DenseMatrixT<T>& a, UT_IndexVector& pivots, T& sign, T tolerance) const;
    /// Crout's ordering with scaled (implicit) partial pivoting over the n x n matrix (n the row
    /// count): the pivot maximises |a(i, j)| / max_k |a(i, k)|, ties going to the later row. A
    /// pivot of magnitude below tolerance becomes tolerance itself. Returns 1, 2 when a pivot was
    /// raised, 0 when a row is all zeros (before a is touched) or the user interrupted (polled
    /// only when n > 100).
    int decomposeLUCrout(UT_DenseMatrixT<T>& a, UT_IndexVector& pivots, T& sign, T tolerance) const;
    /// sign * a(1, 1) * a(2, 2) * ... * a(n, n), in that order (n the row count).
    T determinantFromLU(const UT_DenseMatrixT<T>& lu, T sign) const;
    /// An estimate, from below, of the infinity-norm condition number of the matrix that
    /// decomposeLU factored, given normA, the infinity norm of the matrix before factoring.
    T estimateCondition(const UT_DenseMatrixT<T>& lu, const UT_IndexVector& pivots, T normA) const;
    /// First step of the condition estimate: solves U^T y = d for the upper triangle U of the
    /// n x n factors (n the column count), each d(k) chosen +1 or -1 as the step that makes y
    /// grow most (ties +1), then scales every element of y (all its bounds) by the reciprocal
    /// of its largest magnitude. y must cover 1..n.
    template <typename S>
    void estimateConditionVector(const UT_DenseMatrixT<T>& lu, UT_VectorT<S>& y) const;

    /// Solves A x = b with the factors and pivots of decomposeLU (n the row count of lu): the
    /// exchanges applied to b in step order, the unit lower triangle forward, the upper one
    /// backward, each component rounded to S after every term. A zero diagonal leaves its
    /// component undivided. x holds b in elements 1..n and receives the solution.
    template <typename S>
    void backSubstituteLU(const UT_DenseMatrixT<T>& lu, const UT_PivotVector& pivots, UT_VectorT<S>& x) const;
    /// backSubstituteLU under the name the condition estimate and the inverse know it by.
    template <typename S>
    void solveLU(const UT_DenseMatrixT<T>& lu, const UT_IndexVector& pivots, UT_VectorT<S>& b) const
    {
        backSubstituteLU(lu, pivots, b);
    }
    /// The same solve with the exchanges folded into the forward pass, the rows before the first
    /// non-zero element of the exchanged b skipped, the running sums held in T, and every
    /// diagonal divided by (a zero one gives infinities or NaN).
    template <typename S>
    void backSubstituteLUInterleaved(const UT_DenseMatrixT<T>& lu, const UT_PivotVector& pivots,
                                     UT_VectorT<S>& x) const;
    /// Column i of result, for i = 1..n, becomes the solution of A x = e_i from the factors and
    /// pivots of decomposeLU (n the row count of lu). result is addressed by its own indices and
    /// must cover rows and columns 1..n; nothing else of it is touched.
    void invertFromLU(const UT_DenseMatrixT<T>& lu, const UT_IndexVector& pivots, UT_DenseMatrixT<T>& result) const;

    // --- Block companion systems ----------------------------------------------------------

    /// Prepares the block system a·z_j + b·z_(j+1) = r_j (j < k), A_1·z_1 + ... + A_k·z_k = r_k
    /// for solving: A holds the n x n blocks A_1..A_k side by side (n its row count, k its column
    /// count div n; further columns are copied but not used). With β = b/a, m receives
    /// B_1 = A_1, B_j = A_j - β·B_(j-1), and in the last block the LU factors of B_k, whose
    /// pivots go to pivots (entries 1..n); tolerance is decomposeLU's relative pivot tolerance.
    /// Returns 0; -1 when the factorisation was interrupted (m unusable); -2 when a pivot of
    /// B_k was zeroed (m complete); -3, writing nothing, when β > 1/tolerance or A has no rows
    /// or fewer columns than rows.
    int decomposeBlockCompanion(const UT_DenseMatrixT<T>& A, T a, T b, UT_DenseMatrixT<T>& m,
                                UT_IndexVector& pivots, T tolerance) const;
    /// Solves the system prepared by decomposeBlockCompanion with the same a and b: x holds
    /// (r_1, ..., r_k) in elements 1..k·n and receives (z_1, ..., z_k). The last block is solved
    /// from B_k·z_k = r_k - (B_1·r_1 + ... + B_(k-1)·r_(k-1))/a, then z_j = r_j/a - β·z_(j+1)
    /// backwards. Nothing is done for an m without rows or with fewer columns than rows.
    template <typename S>
    void backSubstituteBlockCompanion(const UT_DenseMatrixT<T>& m, T a, T b, const UT_IndexVector& pivots,
                                      UT_VectorT<S>& x) const;

    // --- Complete pivoting -----------------------------------------------------------------

    /// The number of pivots of Gaussian elimination with complete pivoting whose magnitude
    /// exceeds the tolerance. Data stay in place: rowPerm (entries over a's row range) receives
    /// the rows in pivot order, and a the partly eliminated values.
    int computeRank(UT_DenseMatrixT<T>& a, UT_IndexVector& rowPerm, T tolerance) const;
    /// Elimination with complete pivoting of a 1-based n x n matrix a whose element-wise
    /// derivatives with respect to two parameters are d1 and d2 (same bounds), carrying both
    /// through every step; n - 1 steps, fewer when the remaining block is all zeros. rowPerm and
    /// colPerm receive the pivot order, sign the parity of the exchanges.
    void eliminateWithDerivatives(UT_DenseMatrixT<T>& a, UT_DenseMatrixT<T>& d1, UT_DenseMatrixT<T>& d2,
                                  UT_IndexVector& rowPerm, UT_IndexVector& colPerm, T& sign) const;
    /// det(A) and its two partial derivatives from what eliminateWithDerivatives left.
    void determinantWithDerivatives(const UT_DenseMatrixT<T>& a, const UT_DenseMatrixT<T>& d1,
                                    const UT_DenseMatrixT<T>& d2, const UT_IndexVector& rowPerm,
                                    const UT_IndexVector& colPerm, T sign, T& det, T& dDet1, T& dDet2) const;
    /// The determinant of the 3x3 matrix whose row k is (m1, m2, m3) at (rk, ck).
    T determinantOfEntries(const UT_DenseMatrixT<T>& m1, const UT_DenseMatrixT<T>& m2, const UT_DenseMatrixT<T>& m3,
                           int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t r3, int32_t c3) const;

    // --- Rotations -------------------------------------------------------------------------

    /// c and s with s·a + c·b = 0 and c² + s² = 1, so that [c s; -s c]ᵀ·[a; b] = [r; 0]:
    /// c = 1, s = 0 when |b| is below tolerance; otherwise the ratio of the smaller to the
    /// larger of |a| and |b| fixes the pair without overflow. The float instance forms the
    /// reciprocal of the square root in double.
    static void computeGivens(T a, T b, T& c, T& s, T tolerance)
    {
        if (tolerance > std::abs(b))
        {
            c = 1;
            s = 0;
            return;
        }
        if (std::abs(b) > std::abs(a))
        {
            const T tau = -a / b;
            s = reciprocalRoot(1 + tau * tau);
            c = s * tau;
            return;
        }
        const T tau = -b / a;
        c = reciprocalRoot(1 + tau * tau);
        s = c * tau;
    }

private:
    /// 1/√x, the quotient in double for float.
    static T reciprocalRoot(T x)
    {
        if constexpr (std::is_same_v<T, float>)
            return float(1.0 / double(std::sqrt(x)));
        else
            return 1 / std::sqrt(x);
    }
};

extern template class UT_DenseSolverT<float>;
extern template class UT_DenseSolverT<double>;

using UT_DenseSolverF = UT_DenseSolverT<float>;
using UT_DenseSolverD = UT_DenseSolverT<double>;
