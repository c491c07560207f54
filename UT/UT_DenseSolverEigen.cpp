// UT_DenseSolverT: eigenvalues and eigenvectors read from real Schur forms, eigenvalues of
// matrix polynomials near a shift by inverse iteration, and the corner neighbour ratios.
#include "UT_DenseSolverT.h"

#include "UT_ArraySteps.h"
#include "UT_PlatformUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <type_traits>

namespace
{
/// The matrix seen from (1, 1), whatever its lower bounds.
template <typename T>
void utOneBased(UT_DenseMatrixT<T>& view, const UT_DenseMatrixT<T>& m)
{
    // The view shares storage with m, so anything written through it would reach m. The callers
    // here use it for reading.
    view.initSubMatrix(m, m.getRowLow(), m.getRowHigh(), m.getColLow(), m.getColHigh());
}

/// The roots of the 2x2 block [[a, b], [c, d]] into re and im at i and i + 1.
template <typename T, typename S>
void utBlockEigenvalues(T a, T b, T c, T d, UT_VectorT<S>& re, UT_VectorT<S>& im, int64_t i)
{
    // The roots solve x² + 2px + (ad - bc) = 0, so they are -p ± sqrt(disc). For [[1, 2], [-2,
    // 1]], p = -1 and disc = 1 - 5 = -4, which gives 1 + 2i and 1 - 2i.
    const T p = -(a + d) / 2;
    const T disc = p * p - (a * d - c * b);
    if (disc < 0)
    {
        // Both elements get the same real part, and the root with the positive imaginary part
        // comes first.
        const T root = std::sqrt(-disc);
        re(i) = re(i + 1) = S(-p);
        im(i) = S(root);
        im(i + 1) = S(-root);
    }
    else
    {
        // The larger real root comes first: [[1, 1], [4, 1]] has p = -1 and disc = 4, which gives
        // 3 and then -1. A NaN discriminant also lands here, because disc < 0 is false for it, and
        // leaves NaN real parts with imaginary parts of 0.
        const T root = std::sqrt(disc);
        re(i) = S(root - p);
        re(i + 1) = S(-p - root);
        im(i) = im(i + 1) = 0;
    }
}

/// True for a 1-based square n x n matrix.
template <typename T>
bool utOneBasedSquare(const UT_DenseMatrixT<T>& a)
{
    // With both lower bounds at 1, equal upper bounds are enough to make the matrix square.
    return a.getRowLow() == 1 && a.getColLow() == 1 && a.getRowHigh() == a.getColHigh();
}
} // namespace

// --- Schur forms ---------------------------------------------------------------------------------

template <typename T>
template <typename S>
void UT_DenseSolverT<T>::eigenvaluesFromSchur(const UT_DenseMatrixT<T>& a, UT_VectorT<S>& re,
                                              UT_VectorT<S>& im) const
{
    const int32_t n = a.getRowHigh();
    // On a shape mismatch the method returns without a message and leaves re and im as they were.
    // Both vectors are written at 1..n.
    if (!utOneBasedSquare(a) || re.nh() != n || im.nh() != n)
        return;
    for (int32_t i = 1; i <= n;)
    {
        // NaN counts as not 0.
        if (i < n && !(a(i + 1, i) == 0))
        {
            // The subdiagonal test is against exactly 0, so even a tiny residue there makes rows i
            // and i + 1 a block. The pair is consumed together, and i < n keeps the read of row i
            // + 1 inside the matrix.
            utBlockEigenvalues(a(i, i), a(i, i + 1), a(i + 1, i), a(i + 1, i + 1), re, im, i);
            i += 2;
            continue;
        }
        re(i) = S(a(i, i));
        im(i) = 0;
        ++i;
    }
}

// Each eigenvalue is delivered as a fraction alpha / beta and the division is left to the caller,
// so a zero on the diagonal of t shows up as beta = 0 instead of a division by zero here. The
// blocks are found from the subdiagonal of s; t is taken as upper triangular and its subdiagonal
// is never read.
template <typename T>
template <typename S>
void UT_DenseSolverT<T>::generalizedEigenvaluesFromSchur(const UT_DenseMatrixT<T>& s, const UT_DenseMatrixT<T>& t,
                                                         UT_VectorT<S>& betaRe, UT_VectorT<S>& betaIm,
                                                         UT_VectorT<S>& alphaRe, UT_VectorT<S>& alphaIm) const
{
    const int32_t n = s.getRowHigh();
    if (!utOneBasedSquare(s) || betaRe.nh() != n || betaIm.nh() != n || alphaRe.nh() != n || alphaIm.nh() != n)
        return;
    for (int32_t i = 1; i <= n;)
    {
        if (i < n && !(s(i + 1, i) == 0))
        {
            const T a11 = s(i, i), a12 = s(i, i + 1), a21 = s(i + 1, i), a22 = s(i + 1, i + 1);
            const T b11 = t(i, i), b12 = t(i, i + 1), b22 = t(i + 1, i + 1);
            betaRe(i) = betaRe(i + 1) = S(b11 * b22);
            betaIm(i) = betaIm(i + 1) = 0;
            // Putting x = alpha / (b11 b22) into det(S - xT) = 0 and clearing the denominator
            // leaves alpha² + 2h alpha + det(S) b11 b22 = 0. For S = [[1, 2], [-2, 1]] and T = 2I,
            // beta is 4, h is -2 and disc is 4 - 20 = -16, so alpha is 2 ± 4i and the eigenvalues
            // are 0.5 ± i.
            const T h = (-a11 * b22 - a22 * b11 + a21 * b12) / 2;
            const T disc = h * h - (a11 * a22 - a21 * a12) * b11 * b22;
            if (disc < 0)
            {
                const T root = std::sqrt(-disc);
                alphaRe(i) = alphaRe(i + 1) = S(-h);
                alphaIm(i) = S(root);
                alphaIm(i + 1) = S(-root);
            }
            else
            {
                const T root = std::sqrt(disc);
                alphaRe(i) = S(root - h);
                alphaRe(i + 1) = S(-h - root);
                alphaIm(i) = alphaIm(i + 1) = 0;
            }
            i += 2;
            continue;
        }
        alphaRe(i) = S(s(i, i));
        alphaIm(i) = 0;
        betaRe(i) = S(t(i, i));
        betaIm(i) = 0;
        ++i;
    }
}

// Solves (t - lambda I) x = scale b by back substitution from the last row up, taking one row or
// one 2x2 diagonal block at a time. The first column of b is the right-hand side. The one
// tolerance serves two purposes: it decides whether a subdiagonal element counts as a block, and
// whether a pivot or block determinant counts as zero.
template <typename T>
template <typename S>
void UT_DenseSolverT<T>::solveQuasiUpperTriangular(const UT_DenseMatrixT<T>& t, T lambda, T scale,
                                                   const UT_DenseMatrixT<T>& b, UT_VectorT<S>& x,
                                                   T tolerance) const
{
    const int32_t r0 = t.getRowLow(), r1 = t.getRowHigh();
    // t must be square with equal lower bounds, and b and x must start at the same index, since
    // one row number addresses all three. x is left unchanged when this fails.
    if (t.getRowLow() != t.getColLow() || t.getRowHigh() != t.getColHigh() || b.getRowLow() != r0 || x.nl() != r0)
    {
        std::cerr << "soveQuasiUpperTriangular - bad dimmensions\n";
        return;
    }
    const int32_t column = b.getColLow();
    // The sum over c = from..r1 of t(row, c) x(c), the x(c) being final.
    const auto known = [&](int32_t row, int32_t from) {
        // The sum is accumulated in T, but the x(c) it reads have already been rounded to S when
        // they were stored.
        T sum = 0;
        for (int32_t c = from; c <= r1; ++c)
            sum += t(row, c) * T(x(c));
        return sum;
    };
    for (int32_t g = r1; g >= r0;)
    {
        // A subdiagonal element within the tolerance is treated as 0 and row g is solved alone.
        if (g > r0 && std::fabs(t(g, g - 1)) > tolerance)
        {
            // Rows g - 1 and g form a 2x2 block.
            const int32_t h = g - 1;
            // Both right-hand sides leave out columns h and g, as those two unknowns are solved
            // for together.
            const T w = scale * b(h, column) - known(h, g + 1);
            const T u = scale * b(g, column) - known(g, g + 1);
            const T p = t(h, h) - lambda, q = t(h, g), r = t(g, h), s = t(g, g) - lambda;
            // Cramer's rule for [[p, q], [r, s]]. With p = 2, q = 1, r = -1, s = 2, w = 5 and u =
            // 0, det is 5, x(h) = 10 / 5 = 2 and x(g) = 5 / 5 = 1.
            const T det = s * p - r * q;
            if (std::fabs(det) < tolerance)
            {
                std::cerr << "Degenerate matrix, assuming " << w << " is close to " << u << "\n";
                // Zeros keep the solution finite, and the substitution goes on with the rows
                // above, to which these two unknowns then contribute nothing.
                x(h) = x(g) = 0;
            }
            else
            {
                x(h) = S((w * s - u * q) / det);
                x(g) = S((u * p - w * r) / det);
            }
            g -= 2;
            continue;
        }
        const T o = scale * b(g, column) - known(g, g + 1);
        const T d = t(g, g) - lambda;
        // When called from eigenvectorFromSchur, lambda is itself a diagonal element of the full
        // matrix, so a repeated eigenvalue brings the pivot close to 0 here. The unknown is set to
        // 0 and the solve continues.
        if (std::fabs(d) < tolerance)
        {
            std::cerr << "Zero found, e value: " << o << "\n";
            std::cerr << "a = " << d << ", A(row, row) = " << t(g, g) << ", lambda = " << lambda << ", row = " << g
                      << "\n";
            x(g) = 0;
        }
        else
            x(g) = S(o / d);
        --g;
    }
}

// Finds the eigenvector of the quasi-triangular matrix for its diagonal element k, then maps it
// back through q. It works in real arithmetic with t(k, k) as the eigenvalue, so k must be a 1x1
// position and not part of a 2x2 block. For t = [[1, 3], [0, 2]] and k = 2, (1 - 2) x(1) = -3
// gives x = (3, 1), and t x = (6, 2) = 2x. The result is not normalised.
template <typename T>
template <typename S>
void UT_DenseSolverT<T>::eigenvectorFromSchur(const UT_DenseMatrixT<T>& tIn, const UT_DenseMatrixT<T>& qIn,
                                              UT_VectorT<S>& v, int32_t k) const
{
    UT_DenseMatrixT<T> t, q;
    utOneBased(t, tIn);
    utOneBased(q, qIn);
    // x(1..k - 1) solves (T11 - t(k, k) I) x = -t(1..k - 1, k); x(k) = 1.
    UT_VectorT<S> x(1, k), head;
    x.clearValues();
    x(k) = 1;
    // head is a view of x, so the solve below fills in x(1..k - 1) directly. For k = 1 the range
    // is empty and x is just the single 1.
    head.initSubvector(x, 1, k - 1);
    UT_DenseMatrixT<T> t11, column;
    t11.initSubMatrix(t, 1, k - 1, 1, k - 1);
    column.initSubMatrix(t, 1, k - 1, k, k);
    // The scale of -1 moves column k to the right-hand side.
    solveQuasiUpperTriangular(t11, t(k, k), T(-1), column, head, T(1e-6));
    // The length of v decides how many rows of q are used. The first k columns are enough, since
    // the eigenvector is 0 beyond element k.
    const int64_t n = v.nh() - v.nl() + 1;
    UT_DenseMatrixT<T> leading;
    leading.initSubMatrix(q, 1, int32_t(n), 1, k);
    leading.multVec(x, v);
}

// --- Inverse iteration ---------------------------------------------------------------------------

namespace
{
/// The pieces of a polynomial eigenproblem: 1-based views of its matrices and its shape.
template <typename T>
struct utPencil
{
    // With b = [B_1 ... B_k], the problem is K z = x D z. Here K z is (z_2, ..., z_k, B_1 z_1 +
    // ... + B_k z_k) and D z is (z_1, ..., z_(k-1), a z_k). A solution has z_(j+1) = x z_j, so x
    // satisfies x^k a v = B_1 v + x B_2 v + ... + x^(k-1) B_k v.
    UT_DenseMatrixT<T> a, b;
    int32_t n = 0, k = 0;
    // The number of unknowns, k n. It stays 0 when b has no rows or fewer columns than rows, which
    // is what usable() tests; callers must check that before they use the views.
    int64_t size = 0;

    utPencil(const UT_DenseMatrixT<T>& aIn, const UT_DenseMatrixT<T>& bIn)
    {
        utOneBased(a, aIn);
        n = bIn.rowCount();
        if (n > 0 && bIn.colCount() >= n)
        {
            // Whole blocks are counted by integer division: a 3 x 7 matrix gives n = 3, k = 2 and
            // size = 6, and column 7 is ignored.
            k = bIn.colCount() / n;
            size = int64_t(k) * n;
        }
        // The blocks only: columns beyond the last whole block take no part.
        b.initSubMatrix(bIn, bIn.getRowLow(), bIn.getRowHigh(), bIn.getColLow(), bIn.getColLow() + int32_t(size) - 1);
    }
    bool usable() const { return size > 0; }
};

/// The largest magnitude of x and, when it is above 1e-7, x scaled by its reciprocal.
template <typename S>
S utScaleToUnit(UT_VectorT<S>& x)
{
    const S largest = x.computeNorm(0);
    // A vector this small keeps its values, which also avoids dividing by 0.
    if (std::fabs(largest) > S(1e-7))
    {
        const S factor = S(1) / largest;
        if constexpr (std::is_same_v<S, float>)
            UTarrayScale(x.data(), x.data(), factor, x.length());
        else
            for (int64_t i = x.nl(); i <= x.nh(); ++i)
                x(i) = factor * x(i);
    }
    // This is the magnitude before scaling. fitEigenvaluePair needs it to undo the scaling in its
    // fit.
    return largest;
}

/// W = B with its last block shifted by -sigma A, and the block companion factors of the shifted
/// system in F: 0, 1 when the shifted system is singular, -2 when the factorisation was refused
/// or interrupted.
template <typename T>
int utFactoriseShift(const UT_DenseSolverT<T>& solver, const utPencil<T>& pencil, UT_DenseMatrixT<T>& F,
                            UT_DenseMatrixT<T>& W, UT_IndexVector& pivots, T sigma, T tolerance)
{
    // The shift is applied to a copy, so the caller's coefficients stay intact for the products
    // with pencil.b. last is a view into W, and adding to it changes W itself.
    W = pencil.b;
    UT_DenseMatrixT<T> last;
    const int32_t c0 = W.getColLow() + (pencil.k - 1) * pencil.n;
    last.initSubMatrix(W, W.getRowLow(), W.getRowLow() + pencil.n - 1, c0, c0 + pencil.n - 1);
    last.addScaled(pencil.a, -sigma);
    switch (solver.decomposeBlockCompanion(W, -sigma, T(1), F, pivots, tolerance))
    {
    case 0:
        return 0;
    case -2:
        return 1;
    default:
        return -2;
    }
}
} // namespace

// Inverse iteration with a fixed shift and a Rayleigh quotient as the estimate. With factorise 0,
// F and pivots must come from an earlier call with the same matrices, and sigma must again hold
// the shift they were built for. On 0 sigma is replaced by the eigenvalue; on 1, -2 and -4 it
// keeps the shift.
template <typename T>
template <typename S>
int UT_DenseSolverT<T>::inverseIterate(const UT_DenseMatrixT<T>& A, const UT_DenseMatrixT<T>& B,
                                       UT_DenseMatrixT<T>& F, UT_DenseMatrixT<T>& W, UT_IndexVector& pivots,
                                       T& sigma, T previous, UT_VectorT<S>& x, UT_VectorT<S>& s, int factorise,
                                       T tolerance, int maxIterations) const
{
    const utPencil<T> pencil(A, B);
    if (!pencil.usable())
        return -2;
    const int32_t n = pencil.n;
    const int64_t N = pencil.size, d = N - n;
    // The shift stays fixed while the estimate moves, so one factorisation serves all the steps.
    const T shift = sigma;
    if (factorise)
        if (const int failed = utFactoriseShift(*this, pencil, F, W, pivots, shift, T(1e-7)))
            return failed;

    // These are overlapping views of x, so solving and scaling xAll updates head, tail and xLast
    // too. tail lies one block after head, which makes head · tail the sum of the z_j · z_(j+1).
    // Of s, the elements d + 1..N are used.
    UT_VectorT<S> xAll, xLast, sLast, head, tail;
    xAll.initSubvector(x, 1, N);
    xLast.initSubvector(x, d + 1, N);
    sLast.initSubvector(s, d + 1, N);
    head.initSubvector(x, 1, d);
    tail.initSubvector(x, n + 1, N);
    // The loop expects sLast to hold A times the last block of x on entry to each step, as that is
    // the last block of D x.
    pencil.a.multVec(xLast, sLast);

    T estimate = shift;
    // The test comes before the first step, so if previous is already within tolerance of the
    // shift, the shift itself is returned as converged. A NaN estimate ends the loop and then
    // fails the test below it, which gives -4.
    for (int i = 0; i < maxIterations && std::fabs(estimate - previous) > tolerance; ++i)
    {
        // x = (K - shift D)^-1 D x, scaled.
        xLast.copyValues(sLast);
        backSubstituteBlockCompanion(F, -shift, T(1), pivots, xAll);
        utScaleToUnit(xAll);
        // The Rayleigh quotient z^T K z / z^T D z.
        pencil.b.multVec(xAll, sLast);
        const S num = (d > 0 ? head.dotProduct(tail) : S(0)) + sLast.dotProduct(xLast);
        // sLast held B x for the numerator and is now overwritten with A x, so num must be formed
        // first. The new value serves the denominator and then the right-hand side of the next
        // step.
        pencil.a.multVec(xLast, sLast);
        const S den = (d > 0 ? head.dotProduct(head) : S(0)) + sLast.dotProduct(xLast);
        previous = estimate;
        estimate = T(num) / T(den);
    }
    if (std::fabs(estimate - previous) <= tolerance)
    {
        sigma = estimate;
        return 0;
    }
    return -4;
}

// Handles the case where two eigenvalues are about equally near the shift, or form a complex pair,
// so that single-vector iteration does not settle. With M = (K - sigma D)^-1 D, it fits M² q =
// alpha M q + beta q over three successive iterates; the roots of m² = alpha m + beta are then
// eigenvalues of M. alpha and beta are rewritten by each fit, even when the result is -4.
template <typename T>
template <typename S>
int UT_DenseSolverT<T>::fitEigenvaluePair(const UT_DenseMatrixT<T>& A, const UT_DenseMatrixT<T>& B,
                                          UT_DenseMatrixT<T>& F, UT_DenseMatrixT<T>& W, UT_IndexVector& pivots,
                                          T sigma, T& alpha, T& beta, UT_VectorT<S>& x, UT_VectorT<S>& s,
                                          int factorise, T tolerance, int maxIterations) const
{
    const utPencil<T> pencil(A, B);
    if (!pencil.usable())
        return -2;
    const int32_t n = pencil.n;
    const int64_t N = pencil.size, d = N - n;
    if (factorise)
        if (const int failed = utFactoriseShift(*this, pencil, F, W, pivots, sigma, T(1e-5)))
            return failed;

    // The ring of iterates, each seen as 1..N.
    UT_VectorT<S> extra1(1, N), extra2(1, N);
    // Three successive iterates are needed at once, and the slots are reused in turn. x and s are
    // two of them, so both need N elements and both are overwritten as working storage.
    UT_VectorT<S> ring[4];
    ring[0].initSubvector(x, 1, N);
    ring[1].initSubvector(s, 1, N);
    ring[2].initSubvector(extra1, 1, N);
    ring[3].initSubvector(extra2, 1, N);

    int current = 0;
    T h = 0;
    bool settled = false;
    for (int i = 0; i < maxIterations; ++i)
    {
        const T g = alpha, u = beta;
        UT_VectorT<S>& from = ring[current];
        UT_VectorT<S>& next = ring[(current + 1) % 4];
        // next is loaded with D times from and then solved in place. from must stay unchanged,
        // because the fit below still needs it.
        for (int64_t j = 1; j <= d; ++j)
            next(j) = from(j);
        UT_VectorT<S> fromLast, nextLast;
        fromLast.initSubvector(from, d + 1, N);
        nextLast.initSubvector(next, d + 1, N);
        pencil.a.multVec(fromLast, nextLast);
        backSubstituteBlockCompanion(F, -sigma, T(1), pivots, next);
        const T H = T(utScaleToUnit(next));
        // The first pass has no iterate before from, so there is nothing to fit yet.
        if (i >= 1)
        {
            const UT_VectorT<S>& c = next;
            const UT_VectorT<S>& p = from;
            const UT_VectorT<S>& q = ring[(current + 3) % 4];
            const T cp = T(c.dotProduct(p)), cq = T(c.dotProduct(q));
            const T pp = T(p.dotProduct(p)), qq = T(q.dotProduct(q)), pq = T(p.dotProduct(q));
            // The iterates are scaled, with M q = h p and M p = H c, so M² q = h H c. J and L are
            // its products with p and q, the right-hand sides of the normal equations for alpha h
            // and beta.
            const T J = cp * h * H, L = cq * h * H;
            // The Gram determinant of p and q, which approaches 0 as they become parallel. For M =
            // diag(2, 1) and q = (1, 1), p = (1, 0.5), c = (1, 0.25) and h = H = 2. Then J = 4.5,
            // L = 5 and G = 0.25, which gives alpha = 3 and beta = -2, and m² = 3m - 2 has the
            // roots 2 and 1.
            const T G = qq * pp - pq * pq;
            if (G > T(1e-5))
            {
                alpha = (qq * J - pq * L) / G / h;
                beta = (pp * L - pq * J) * (T(1) / G);
            }
            else
            {
                // p and q are nearly parallel, so two coefficients cannot be told apart. One
                // direction is left, and M q = alpha q is fitted instead.
                beta = 0;
                alpha = J / (pp * h);
            }
            // At i = 1 the values in g and u are still the caller's, so two fits can first be
            // compared at i = 2. At least three iterations are therefore needed to return 0.
            if (i >= 2)
                settled = std::fabs(u - beta) + std::fabs(g - alpha) <= 2 * tolerance;
            if (settled)
                break;
        }
        h = H;
        current = (current + 1) % 4;
    }
    return settled ? 0 : -4;
}

// Tries for a single real eigenvalue first and falls back to fitting a pair. Returns 0 with one
// eigenvalue in result1, 1 with two real ones, 2 with a complex pair as real part and positive
// imaginary part, and -2 on failure. result2 is written for 1 and 2.
template <typename T>
template <typename S>
int UT_DenseSolverT<T>::findEigenvaluesNearShift(const UT_DenseMatrixT<T>& A, const UT_DenseMatrixT<T>& B,
                                                 UT_DenseMatrixT<T>& F, UT_DenseMatrixT<T>& W,
                                                 UT_IndexVector& pivots, T sigma, T* result1, T* result2,
                                                 UT_VectorT<S>& x, UT_VectorT<S>& s, T tolerance, int maxIterations,
                                                 T refineTolerance, T pairTolerance, int refineIterations) const
{
    // A random start, drawn again until some element reaches 0.01, scaled to a largest
    // magnitude of 1.
    S largest = 0;
    do
    {
        for (int64_t i = 1; i <= x.nh(); ++i)
            x(i) = S((0.5 - UTthreadDrand48()) * 2);
        largest = 0;
        for (int64_t i = 1; i <= x.nh(); ++i)
            largest = std::max(largest, S(std::fabs(x(i))));
    } while (largest < S(0.01) && x.nh() >= 1);
    if (x.nh() >= 1)
        for (int64_t i = 1; i <= x.nh(); ++i)
            x(i) = S(x(i) * (S(1) / largest));

    // inverseIterate overwrites sigma on success, but the factors in F belong to the original
    // shift, which the later calls need again.
    const T sigma0 = sigma;
    // The first estimate is compared with a value 2 tolerance away, so that a step is made;
    // where that is below the last bit of sigma, with the next value below it instead.
    T previous = sigma - 2 * tolerance;
    // In float, with sigma = 1e6 and tolerance = 0.001, neighbouring values are 0.0625 apart, so
    // subtracting 0.002 changes nothing. Without this step inverseIterate would see no difference
    // and return the shift without iterating.
    if (tolerance > 0 && previous == sigma)
        previous = std::nextafter(sigma, -std::numeric_limits<T>::infinity());
    int found = inverseIterate(A, B, F, W, pivots, sigma, previous, x, s, 1, tolerance, maxIterations);
    if (found == 1)
    {
        // The shifted system is singular: the shift is an eigenvalue.
        *result1 = sigma;
        return 0;
    }
    if (found == -2)
        return -2;
    if (found == 0)
    {
        // Iterates further from the x reached so far, reusing the factors, with the first estimate
        // as the value to compare against. If this does not settle, the pair fit below is tried.
        if (refineTolerance < tolerance)
        {
            const T estimate = sigma;
            sigma = sigma0;
            found = inverseIterate(A, B, F, W, pivots, sigma, estimate, x, s, 0, refineTolerance, refineIterations);
        }
        *result1 = sigma;
        if (found == 0)
            return 0;
    }

    T alpha = 0, beta = 0;
    // Starts from whatever x the single-vector iteration left and uses the factors for sigma0.
    if (fitEigenvaluePair(A, B, F, W, pivots, sigma0, alpha, beta, x, s, 0, pairTolerance, refineIterations) < 0)
        return -2;
    // The discriminant of m² = alpha m + beta. A value slightly below 0 is taken as a double root
    // and raised to 0 before the square root.
    T disc = 4 * beta + alpha * alpha;
    if (disc >= T(-1e-6))
    {
        if (!(disc > 0))
            disc = 0;
        // An eigenvalue m of the inverse maps back to sigma0 + 1 / m, and with m = (alpha ± root)
        // / 2 that is 2 / (alpha ± root). For alpha = 3 and beta = -2 the root is 1 and the
        // offsets are 0.5 and 1.
        const T root = std::sqrt(disc);
        *result1 = sigma0 + 2 / (alpha + root);
        *result2 = sigma0 + 2 / (alpha - root);
        return 1;
    }
    // As disc is negative, d is alpha² + |disc|, the squared magnitude of alpha + i sqrt(-disc).
    // For alpha = 2 and beta = -5, disc is -16 and d is 20, so the offset from the shift is 0.2
    // with an imaginary part of 0.4.
    const T d = alpha * alpha - disc;
    *result1 = sigma0 + 2 * alpha / d;
    *result2 = 2 * std::sqrt(-disc) / d;
    return 2;
}

// --- Corner neighbour ratios ---------------------------------------------------------------------

template <typename T>
template <typename S>
int UT_DenseSolverT<T>::cornerNeighbourRatios(const UT_VectorT<S>& v, int a, int b, int c, T* ratio1,
                                              T* ratio2) const
{
    // Below these sizes a corner lacks a neighbour in one direction. ratio1 and ratio2 are then
    // left unset.
    if (a < 2 || b < 2)
        return 0;
    // v is read as c consecutive layers of L elements, each with 2a rows of b. For a = 2 and b = 3
    // a layer has 12 elements in 4 rows of 3.
    const int64_t L = 2 * int64_t(a) * b, B = b;
    int64_t f = 1;
    if (c >= 2)
    {
        const int64_t last = int64_t(c - 1) * L + 1;
        // The first and last layers compete by the summed magnitudes of their first and last
        // elements, and a tie goes to the last. f is the index where the chosen layer starts.
        f = std::fabs(v(1)) + std::fabs(v(L)) > std::fabs(v(last)) + std::fabs(v(int64_t(c) * L)) ? 1 : last;
    }
    // The four corners of the layer: first row first and last, then last row first and last. With
    // f = 1, B = 3 and L = 12 they are elements 1, 3, 10 and 12.
    const S ff = v(f), fl = v(f + B - 1), lf = v(f + L - B), ll = v(f + L - 1);
    // hi / (lo + hi), hi being the element further down or right.
    const auto ratio = [](S lo, S hi) { return T(hi / (lo + hi)); };
    // The row with the larger corner sum is chosen, then the larger corner in it. ratio1 pairs
    // that corner with its neighbour B elements away in the next row inward, ratio2 with the
    // adjacent element of the same row. For corner 12 in the example these are elements 9 and 11.
    if (std::fabs(ff) + std::fabs(fl) > std::fabs(lf) + std::fabs(ll))
    {
        if (std::fabs(ff) > std::fabs(fl))
        {
            *ratio1 = ratio(ff, v(f + B));
            *ratio2 = ratio(ff, v(f + 1));
        }
        else
        {
            *ratio1 = ratio(fl, v(f + 2 * B - 1));
            *ratio2 = ratio(v(f + B - 2), fl);
        }
    }
    else if (std::fabs(lf) > std::fabs(ll))
    {
        *ratio1 = ratio(v(f + L - 2 * B), lf);
        *ratio2 = ratio(lf, v(f + L - B + 1));
    }
    else
    {
        *ratio1 = ratio(v(f + L - B - 1), ll);
        *ratio2 = ratio(v(f + L - 2), ll);
    }
    return 1;
}

// The template bodies live in this source file, so other sources can link against just the
// combinations instantiated here. A new method template needs an entry in this list.
#define UT_DENSE_SOLVER_EIGEN_ROUTINES(T, S)                                                                       \
    template void UT_DenseSolverT<T>::eigenvaluesFromSchur(const UT_DenseMatrixT<T>&, UT_VectorT<S>&,               \
                                                           UT_VectorT<S>&) const;                                   \
    template void UT_DenseSolverT<T>::generalizedEigenvaluesFromSchur(                                             \
        const UT_DenseMatrixT<T>&, const UT_DenseMatrixT<T>&, UT_VectorT<S>&, UT_VectorT<S>&, UT_VectorT<S>&,      \
        UT_VectorT<S>&) const;                                                                                     \
    template void UT_DenseSolverT<T>::solveQuasiUpperTriangular(const UT_DenseMatrixT<T>&, T, T,                   \
                                                                const UT_DenseMatrixT<T>&, UT_VectorT<S>&, T)      \
        const;                                                                                                     \
    template void UT_DenseSolverT<T>::eigenvectorFromSchur(const UT_DenseMatrixT<T>&, const UT_DenseMatrixT<T>&,   \
                                                           UT_VectorT<S>&, int32_t) const;                          \
    template int UT_DenseSolverT<T>::inverseIterate(const UT_DenseMatrixT<T>&, const UT_DenseMatrixT<T>&,          \
                                                    UT_DenseMatrixT<T>&, UT_DenseMatrixT<T>&, UT_IndexVector&, T&, \
                                                    T, UT_VectorT<S>&, UT_VectorT<S>&, int, T, int) const;         \
    template int UT_DenseSolverT<T>::fitEigenvaluePair(const UT_DenseMatrixT<T>&, const UT_DenseMatrixT<T>&,       \
                                                       UT_DenseMatrixT<T>&, UT_DenseMatrixT<T>&, UT_IndexVector&,  \
                                                       T, T&, T&, UT_VectorT<S>&, UT_VectorT<S>&, int, T, int)     \
        const;                                                                                                     \
    template int UT_DenseSolverT<T>::findEigenvaluesNearShift(                                                     \
        const UT_DenseMatrixT<T>&, const UT_DenseMatrixT<T>&, UT_DenseMatrixT<T>&, UT_DenseMatrixT<T>&,            \
        UT_IndexVector&, T, T*, T*, UT_VectorT<S>&, UT_VectorT<S>&, T, int, T, T, int) const;                      \
    template int UT_DenseSolverT<T>::cornerNeighbourRatios(const UT_VectorT<S>&, int, int, int, T*, T*) const;

// T is the matrix element type and S the vector element type, which may differ in either
// direction.
UT_DENSE_SOLVER_EIGEN_ROUTINES(float, float)
UT_DENSE_SOLVER_EIGEN_ROUTINES(float, double)
UT_DENSE_SOLVER_EIGEN_ROUTINES(double, float)
UT_DENSE_SOLVER_EIGEN_ROUTINES(double, double)

#undef UT_DENSE_SOLVER_EIGEN_ROUTINES
