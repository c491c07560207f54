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

    // --- Householder reflections and condensed forms ----------------------------------------

    /// The reflection P = I - beta v v^T with v(1) = 1 that maps x onto a multiple of the first
    /// unit vector: x(2..n) is copied to v(2..n) and sigma = x(2)^2 + ... + x(n)^2; sigma = 0
    /// gives v(1) = 1 and beta = 0 (nothing scaled); otherwise mu = |x|, v(1) = x(1) - mu when
    /// x(1) <= 0, else -sigma / (x(1) + mu), beta = 2 v(1)^2 / (sigma + v(1)^2) from v(1) as v
    /// holds it, and every element of v (all its bounds) is multiplied by 1 / v(1). The sums
    /// and the root are formed in T. x is addressed from 1: a vector's elements 1..nh, or a
    /// matrix that is one column (colHigh 1, elements (i, 1)) or else one row (rowHigh 1,
    /// elements (1, j)); a matrix of any other shape leaves v and beta untouched. v must cover
    /// 1..n.
    template <typename S>
    void computeHouseholder(const UT_VectorT<T>& x, UT_VectorT<S>& v, T& beta) const;
    template <typename S>
    void computeHouseholder(const UT_DenseMatrixT<T>& x, UT_VectorT<S>& v, T& beta) const;

    /// Reduces the m x n matrix (m >= n) to upper bidiagonal form B = U^T A V by Householder
    /// reflections, from the left on each column and from the right on each row but the last
    /// two; U and V are not formed, and what the reflections annihilate keeps its rounding
    /// residue. Returns 0, or -1 with a untouched when m < n.
    int bidiagonalize(UT_DenseMatrixT<T>& a) const;
    /// Reduces the n x n matrix to upper Hessenberg form H = Q^T A Q by Householder reflections.
    /// Without q the elements below the subdiagonal keep the reflections' rounding residue.
    void reduceToHessenberg(UT_DenseMatrixT<T>& a) const;
    /// The same, accumulating Q in the caller's n x n q; the elements below the subdiagonal of
    /// a are then exactly 0, and the input is Q H Q^T.
    void reduceToHessenberg(UT_DenseMatrixT<T>& a, UT_DenseMatrixT<T>& q) const;
    /// Triangularises the square b by Householder reflections from the left (b = Q R, R left
    /// in b, Q not formed) and applies the same reflections to a, whose rows are b's: a becomes
    /// Q^T a.
    void householderTriangularize(UT_DenseMatrixT<T>& b, UT_DenseMatrixT<T>& a) const;
    /// The same, also applying each reflection j to rows and columns j..end of x.
    void householderTriangularize(UT_DenseMatrixT<T>& b, UT_DenseMatrixT<T>& a, UT_DenseMatrixT<T>& x) const;
    /// Brings the n x n pencil (a, b) to Hessenberg-triangular form: b triangularised by
    /// reflections, then Givens rotations from both sides that zero a below its subdiagonal
    /// (exactly) while keeping b upper triangular (its zeros set exactly). The transformations
    /// are not accumulated.
    void reduceToHessenbergTriangular(UT_DenseMatrixT<T>& a, UT_DenseMatrixT<T>& b) const;

    // --- Real Schur form ---------------------------------------------------------------------

    /// Overwrites the square a with its real Schur form T: upper triangular but for 2x2
    /// diagonal blocks that carry complex pairs; the 2x2 blocks with real eigenvalues are split
    /// at the end. Hessenberg reduction, then Francis double-shift steps on the bottom
    /// unreduced block, a subdiagonal element being dropped when it is below tolerance times
    /// the magnitudes of its two diagonal neighbours. Returns 0, or -1 when a is not square
    /// (untouched) or iterationFactor * n steps did not converge (a partly reduced). Without q
    /// only the diagonal blocks of the result are meaningful.
    int computeRealSchur(UT_DenseMatrixT<T>& a, T tolerance, int iterationFactor) const;
    /// The same, with the Schur vectors in the caller's n x n q: the input is Q T Q^T.
    int computeRealSchur(UT_DenseMatrixT<T>& a, UT_DenseMatrixT<T>& q, T tolerance, int iterationFactor) const;
    /// One implicit double-shift QR step on the unreduced upper Hessenberg block h (1-based,
    /// nothing done below 3 rows), the shifts being the eigenvalues of its trailing 2x2 block.
    void francisQRStep(UT_DenseMatrixT<T>& h) const;
    /// The same, also applying every reflection from the right to three (at the end two)
    /// columns of r1 and r2 and from the left to the same rows of l, counted from each one's
    /// own lower bounds: the blocks that keep the whole matrix and its Schur vectors
    /// consistent. Empty blocks are skipped.
    void francisQRStep(UT_DenseMatrixT<T>& h, UT_DenseMatrixT<T>& r1, UT_DenseMatrixT<T>& l,
                       UT_DenseMatrixT<T>& r2) const;
    /// c and s such that G^T W G, G = [c s; -s c], has a zero lower left element (c, -s being
    /// an eigenvector of the 2x2 w). Returns 0, or -1 when the eigenvalues of w are a complex
    /// pair, i.e. its discriminant f is negative and not within tolerance of 0 (tolerance > -f
    /// fails); a discriminant within tolerance counts as a double eigenvalue.
    int standardize2x2(const UT_DenseMatrixT<T>& w, T& c, T& s, T tolerance) const;

    // --- Generalised real Schur form ---------------------------------------------------------

    /// The QZ iteration on the square pencil (a, b), of the same size: Hessenberg-triangular
    /// reduction, double-shift QZ steps on the bottom unreduced block, and zero chasing
    /// whenever that block of b has a diagonal element below tolerance. Each 1x1 diagonal
    /// block gives the eigenvalue a(i, i) / b(i, i), each 2x2 block a complex pair or an unsplit
    /// real pair; only the diagonal blocks are meaningful. tolerance is relative for the
    /// subdiagonal of a, absolute for the diagonal of b. Returns 0, or -1 when a or b is not
    /// square or their sizes differ (both untouched), or after iterationFactor * n steps
    /// without convergence (zero chasing does not count as a step).
    int computeGeneralizedSchur(UT_DenseMatrixT<T>& a, UT_DenseMatrixT<T>& b, T tolerance,
                                int iterationFactor) const;
    /// One double-shift QZ step on the unreduced Hessenberg block a and the upper triangular
    /// block b of the same size without a zero on its diagonal (1-based; nothing done below 3
    /// rows), shifting by the eigenvalues of the trailing 2x2 block of a b^-1.
    void qzStep(UT_DenseMatrixT<T>& a, UT_DenseMatrixT<T>& b) const;
    /// Moves the zero diagonal element k of b (1-based) down to b(n, n) by rotations from both
    /// sides, keeping a Hessenberg, and deflates the last row: a(n, n - 1) = b(n, n) = 0.
    void chaseZero(UT_DenseMatrixT<T>& a, UT_DenseMatrixT<T>& b, int32_t k) const;
    /// Writes "Zero chasing not implemented!!\n" to standard error.
    void reportZeroChasing() const;

    // --- Singular values ---------------------------------------------------------------------

    /// The singular values of the m x n matrix a (m >= n), in place: bidiagonalisation, then
    /// implicit-shift Golub-Kahan steps on the bottom unreduced block until the superdiagonal is
    /// zero. On success the values stand on the diagonal of the leading n x n block, unsorted,
    /// their signs free. A superdiagonal element is dropped when it is below tolerance times
    /// its two diagonal neighbours. Returns 0 (a untouched when n < 2), or -1 when m < n, when
    /// a diagonal element of the block to iterate is below tolerance (the case is not
    /// handled: reportZeroChasing writes its message), or after iterationFactor * n steps.
    int computeSingularValues(UT_DenseMatrixT<T>& a, T tolerance, int iterationFactor) const;
    /// One implicit-shift (Wilkinson) QR step on the unreduced upper bidiagonal block b
    /// (1-based; nothing done for one row).
    void golubKahanStep(UT_DenseMatrixT<T>& b) const;

    // --- Singular value decomposition --------------------------------------------------------

    /// A = U diag(w) V^T for the m x n matrix a (either m >= n or m < n) by Householder
    /// bidiagonalisation and implicit-shift QR sweeps: a becomes U (m x n), w is re-bounded to
    /// 1..n and receives the singular values (non-negative on success, unsorted: each stays where
    /// its column was diagonalised), v is re-bounded to rows and columns 1..n and receives V
    /// itself (column j belongs to w(j)). A bidiagonal element is negligible when adding it to
    /// the 1-norm of the bidiagonal form leaves that norm unchanged. Returns 1, or 0 when some
    /// value took more than maxIterations sweeps (the computation goes on; every output is
    /// written). Values read back from w are converted to T. Without columns w and v become
    /// empty and a is left alone.
    template <typename S>
    int decomposeSVD(UT_DenseMatrixT<T>& a, UT_VectorT<S>& w, UT_DenseMatrixT<T>& v, int maxIterations) const;
    /// The least-squares, minimum-norm solution x = V diag(1/w) U^T b from decomposeSVD's
    /// factors (m x n from u's bounds), every w(j) within tolerance of 0 (inclusive, compared in
    /// S) being set to 0 in the caller's w first and its component dropped. b covers 1..m, x
    /// 1..n. Returns 1.
    template <typename S>
    int backSubstituteSVD(const UT_DenseMatrixT<T>& u, UT_VectorT<S>& w, const UT_DenseMatrixT<T>& v,
                          const UT_VectorT<S>& b, UT_VectorT<S>& x, T tolerance) const;

    // --- Cholesky factorisation --------------------------------------------------------------

    /// A = L L^T for the symmetric n x n a (n its row count), read from its upper triangle and
    /// diagonal, which stay as they were: the strict lower triangle receives L's, p(1..n) its
    /// diagonal. A pivot below tolerance gives p(i) = 0 and a zero column of L, the rest being
    /// factored without that dimension. Returns 0 when every pivot reached the tolerance, minus
    /// the number of negative pivots (below -tolerance) when there was one, else the number of
    /// near-zero pivots.
    template <typename S>
    int decomposeCholesky(UT_DenseMatrixT<T>& a, UT_VectorT<S>& p, T tolerance) const;
    /// Solves A x = b with the factors of decomposeCholesky: L y = b forward, L^T x = y
    /// backward, every unknown whose |p(i)| is at most tolerance (or NaN) set to 0. Returns the
    /// number of such unknowns; 0, writing nothing, for an a without rows.
    template <typename S>
    int backSubstituteCholesky(const UT_DenseMatrixT<T>& a, const UT_VectorT<S>& p, const UT_VectorT<S>& b,
                               UT_VectorT<S>& x, T tolerance) const;

    // --- Eigenvalues and eigenvectors from Schur forms -----------------------------------------

    /// re(i) + i im(i), i = 1..n, the eigenvalues of the 1-based n x n quasi-upper-triangular a:
    /// a subdiagonal element that is not exactly 0 opens a 2x2 block. Nothing is written unless a
    /// has rows and columns 1..n and both vectors the upper bound n.
    template <typename S>
    void eigenvaluesFromSchur(const UT_DenseMatrixT<T>& a, UT_VectorT<S>& re, UT_VectorT<S>& im) const;
    /// The generalised eigenvalues (alphaRe(j) + i alphaIm(j)) / betaRe(j) of the pencil of the
    /// quasi-upper-triangular s and the upper triangular t, blocks opened as eigenvaluesFromSchur
    /// opens them; a 2x2 block gives beta = t11 t22 to both of its values. Nothing is written
    /// unless s has rows and columns 1..n and the four vectors the upper bound n.
    template <typename S>
    void generalizedEigenvaluesFromSchur(const UT_DenseMatrixT<T>& s, const UT_DenseMatrixT<T>& t,
                                         UT_VectorT<S>& betaRe, UT_VectorT<S>& betaIm, UT_VectorT<S>& alphaRe,
                                         UT_VectorT<S>& alphaIm) const;
    /// Solves (t - lambda I) x = scale * b(:, first column) for the square quasi-upper-triangular
    /// t, addressed by its own indices, from the last row up; a subdiagonal element above
    /// tolerance in magnitude makes a 2x2 block, solved by Cramer's rule. A row whose shifted
    /// diagonal is below tolerance gets x = 0, a block whose determinant is gets x = 0 in both
    /// rows, each with a message on standard error, and the solve goes on. Nothing is written
    /// (a message is) unless t is square with equal lower bounds, b's rows start at t's and x's
    /// elements at t's.
    template <typename S>
    void solveQuasiUpperTriangular(const UT_DenseMatrixT<T>& t, T lambda, T scale, const UT_DenseMatrixT<T>& b,
                                   UT_VectorT<S>& x, T tolerance) const;
    /// v = Q x, the eigenvector of Q T Q^T for the real eigenvalue t(k, k): x(k) = 1, x(j) = 0
    /// for j > k and (T11 - t(k, k) I) x(1..k-1) = -t(1..k-1, k). Not normalised: its weight
    /// along Q's column k is 1. t and q are addressed from their first elements (as 1-based);
    /// v must be 1-based (nothing is written otherwise) and covers rows 1..n of q.
    template <typename S>
    void eigenvectorFromSchur(const UT_DenseMatrixT<T>& t, const UT_DenseMatrixT<T>& q, UT_VectorT<S>& v,
                              int32_t k) const;

    // --- Eigenvalues of matrix polynomials near a shift --------------------------------------

    /// Inverse iteration for lambda^k A y = (B_1 + lambda B_2 + ... + lambda^(k-1) B_k) y, A n x n
    /// and b = [B_1 ... B_k] n x kn (both addressed as 1-based), on its block companion form
    /// K z = lambda D z of N = kn unknowns, with the shift sigma fixed on entry. With factorise
    /// set, w receives b with its last block shifted by -sigma a, and f and pivots its block
    /// companion factors (pivot tolerance 1e-7); otherwise those of an earlier call with the
    /// same shift are used. Each step solves (K - sigma D) z' = D z, scales z' to a largest
    /// magnitude of 1 (unless that is at most 1e-7) and takes the Rayleigh quotient
    /// z'^T K z' / z'^T D z' as the estimate; steps go on while the estimate moved by more than
    /// tolerance (the first against previous) and fewer than maxIterations were taken. x (1..N)
    /// holds the start and receives the last iterate, s (1..N) is work. Returns 0 with the
    /// estimate in sigma when it settled; -4, sigma unchanged, when it did not; 1 when the
    /// shifted system is singular (sigma is an eigenvalue); -2 when the factorisation was
    /// refused or interrupted, or b has no rows or fewer columns than rows.
    template <typename S>
    int inverseIterate(const UT_DenseMatrixT<T>& a, const UT_DenseMatrixT<T>& b, UT_DenseMatrixT<T>& f,
                       UT_DenseMatrixT<T>& w, UT_IndexVector& pivots, T& sigma, T previous, UT_VectorT<S>& x,
                       UT_VectorT<S>& s, int factorise, T tolerance, int maxIterations) const;
    /// The same iteration (pivot tolerance 1e-5), each new iterate fitted by least squares to
    /// the two before it: mu^2 = alpha mu + beta then holds for the two dominant eigenvalues
    /// mu = 1/(lambda - sigma) of the step. x holds the start; x, s and two vectors of the
    /// routine's own take the iterates in turn. Returns 0 when alpha and beta moved by at most
    /// 2 tolerance together in a step (from the third on), -4 when that did not happen within
    /// maxIterations steps; 1 and -2 as inverseIterate.
    template <typename S>
    int fitEigenvaluePair(const UT_DenseMatrixT<T>& a, const UT_DenseMatrixT<T>& b, UT_DenseMatrixT<T>& f,
                          UT_DenseMatrixT<T>& w, UT_IndexVector& pivots, T sigma, T& alpha, T& beta,
                          UT_VectorT<S>& x, UT_VectorT<S>& s, int factorise, T tolerance, int maxIterations) const;
    /// The eigenvalues nearest sigma: inverse iteration from a random start (this thread's
    /// drand48), refined with refineTolerance when that is tighter, and the pair fit (with
    /// pairTolerance and refineIterations) when the plain iteration does not settle; with a
    /// positive tolerance at least one step is made, however small it is beside sigma. Returns 0
    /// with one real eigenvalue in result1 (x then holds the iterate, its first block the
    /// eigenvector), 1 with two real ones in result1 and result2, 2 with a complex pair (real
    /// part in result1, imaginary part in result2), -2 when the fit failed or the shifted
    /// system could not be factorised for another reason than being singular.
    template <typename S>
    int findEigenvaluesNearShift(const UT_DenseMatrixT<T>& a, const UT_DenseMatrixT<T>& b, UT_DenseMatrixT<T>& f,
                                 UT_DenseMatrixT<T>& w, UT_IndexVector& pivots, T sigma, T* result1, T* result2,
                                 UT_VectorT<S>& x, UT_VectorT<S>& s, T tolerance, int maxIterations,
                                 T refineTolerance, T pairTolerance, int refineIterations) const;

    // --- Corner neighbour ratios ---------------------------------------------------------------

    /// For c layers of 2ab elements held in v from element 1 (each layer 2a rows of b): the
    /// layer whose first and last elements weigh more (the last on a tie), its row (first or
    /// last) whose corners weigh more and the heavier corner of that row (the last on ties);
    /// ratio1 = hi / (lo + hi) over the corner and its neighbour in the next row inwards,
    /// ratio2 the same with its neighbour in the next column inwards, hi being the one further
    /// down (right). Computed in S. Returns 0, writing nothing, when a < 2 or b < 2; else 1.
    template <typename S>
    int cornerNeighbourRatios(const UT_VectorT<S>& v, int a, int b, int c, T* ratio1, T* ratio2) const;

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
    void hessenberg(UT_DenseMatrixT<T>& a, UT_DenseMatrixT<T>* q) const;
    void triangularize(UT_DenseMatrixT<T>& b, UT_DenseMatrixT<T>& a, UT_DenseMatrixT<T>* x) const;
    int realSchur(UT_DenseMatrixT<T>& a, UT_DenseMatrixT<T>* q, T tolerance, int iterationFactor) const;
    void francis(UT_DenseMatrixT<T>& h, UT_DenseMatrixT<T>* r1, UT_DenseMatrixT<T>* l, UT_DenseMatrixT<T>* r2) const;

    /// 1/√x, the quotient in double for float.
    static T reciprocalRoot(T x)
    {
        if constexpr (std::is_same_v<T, float>)
            return float(1.0 / double(std::sqrt(x)));
        else
            return 1 / std::sqrt(x);
    }
};

/// sqrt(a^2 + b^2) without overflow or underflow of the squares: the larger magnitude times
/// sqrt(1 + (smaller / larger)^2), 0 when both are 0. The float form squares the quotient in
/// float and takes the rest in double.
float UTsafeHypot(float a, float b);
double UTsafeHypot(double a, double b);

extern template class UT_DenseSolverT<float>;
extern template class UT_DenseSolverT<double>;

using UT_DenseSolverF = UT_DenseSolverT<float>;
using UT_DenseSolverD = UT_DenseSolverT<double>;
