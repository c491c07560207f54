// UT_DenseSolverT: the singular value decomposition with its least-squares solve, and the
// Cholesky factorisation with its solve.
#include "UT_DenseSolverT.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

// Factors a dense matrix by singular values or by Cholesky and solves linear systems from either
// result. The SVD path reduces the matrix to bidiagonal form, builds U over the input and V beside
// it, then drives the superdiagonal to zero with rotations; its solve takes that U, w and V. The
// Cholesky path reads the upper triangle, leaves the factor below the diagonal and its diagonal in
// p, and its solve needs both. The methods pass everything through their arguments, so a
// decomposition must run before its solve. Inner loops run along rows, even where the mathematics
// speaks of columns.
float UTsafeHypot(float a, float b)
{
    const float p = std::fabs(a), q = std::fabs(b);
    if (p > q)
    {
        const float r = q / p;
        return float(double(p) * std::sqrt(1.0 + double(r * r)));
    }
    if (q == 0)
        return 0;
    const float r = p / q;
    return float(double(q) * std::sqrt(1.0 + double(r * r)));
}

// Divides the smaller magnitude by the larger before squaring, so the square is at most 1 and
// cannot overflow where a * a could. For (3, 4) the ratio is 0.75, and 4 * sqrt(1.5625) gives 5.
double UTsafeHypot(double a, double b)
{
    const double p = std::fabs(a), q = std::fabs(b);
    if (p > q)
    {
        const double r = q / p;
        return p * std::sqrt(1 + r * r);
    }
    // The larger magnitude is zero, so both numbers are, and the ratio below would be 0 / 0.
    if (q == 0)
        return 0;
    const double r = p / q;
    return q * std::sqrt(1 + r * r);
}

namespace
{
/// |x| when y >= 0 (-0 included), else -|x|.
template <typename T>
T utSign(T x, T y)
{
    return y >= 0 ? std::fabs(x) : -std::fabs(x);
}

/// 1 / x, formed in double for float.
template <typename T>
T utReciprocal(T x)
{
    if constexpr (std::is_same_v<T, float>)
        return float(1.0 / double(x));
    else
        return 1 / x;
}

/// The matrix seen from (1, 1), whatever its lower bounds.
template <typename T>
void utOneBased(UT_DenseMatrixT<T>& view, const UT_DenseMatrixT<T>& m)
{
    view.initSubMatrix(m, m.getRowLow(), m.getRowHigh(), m.getColLow(), m.getColHigh());
}

/// Rows p and q of the transposed factor, i.e. columns p and q of the factor: (y, z) becomes
/// (y c + z s, z c - y s) element by element.
template <typename T>
void utRotate(UT_DenseMatrixT<T>& transposed, int32_t p, int32_t q, T c, T s)
{
    auto rp = transposed.row(p);
    auto rq = transposed.row(q);
    const int32_t count = transposed.colCount();
    for (int32_t j = 1; j <= count; ++j)
    {
        // Both old values are taken first, because the second formula needs y as it was before row
        // p changed.
        const T y = rp[j], z = rq[j];
        rp[j] = y * c + z * s;
        rq[j] = z * c - y * s;
    }
}

/// t[j] = sum over k = k1..k2 of a(k, i) * a(k, j) for j = j1..j2, every sum from 0 in
/// ascending k, gathered a row at a time.
template <typename T>
void utColumnDots(const UT_DenseMatrixT<T>& a, int32_t i, int32_t k1, int32_t k2, int32_t j1, int32_t j2, T* t)
{
    std::fill(t + j1, t + j2 + 1, T(0));
    for (int32_t k = k1; k <= k2; ++k)
    {
        auto row = a.row(k);
        const T f = row[i];
        for (int32_t j = j1; j <= j2; ++j)
            t[j] += f * row[j];
    }
}

/// a(k, j) += t[j] * a(k, i) for k = k1..k2 and j = j1..j2.
template <typename T>
void utAddColumnMultiples(UT_DenseMatrixT<T>& a, int32_t i, int32_t k1, int32_t k2, int32_t j1, int32_t j2,
                          const T* t)
{
    for (int32_t k = k1; k <= k2; ++k)
    {
        auto row = a.row(k);
        const T f = row[i];
        for (int32_t j = j1; j <= j2; ++j)
            row[j] += t[j] * f;
    }
}

/// a(j + q, i) = (a(i, j + q) - sum over k = i - 1 down to 1 of a(i, k) a(j + q, k)) / pivot for
/// q < N, a being 1-based: N independent sums, run side by side.
template <int N, typename T>
void utPivotColumn(UT_DenseMatrixT<T>& a, int32_t i, int32_t j, T pivot)
{
    // Element (r, k) is rowStart(r)[k - 1].
    const T* ri = a.rowStart(i);
    const T* rows[N];
    T t[N];
    for (int q = 0; q < N; ++q)
    {
        rows[q] = a.rowStart(j + q);
        t[q] = ri[j + q - 1];
    }
    for (int32_t k = i - 2; k >= 0; --k)
    {
        const T f = ri[k];
        for (int q = 0; q < N; ++q)
            t[q] -= f * rows[q][k];
    }
    // Row i is only read, to the right of its diagonal, and the quotients land in column i below
    // it, so the upper triangle stays intact as input for later pivots.
    for (int q = 0; q < N; ++q)
        a(j + q, i) = t[q] / pivot;
}
} // namespace

// On return A holds U, w the singular values in no sorted order, and V the right factor itself,
// not its transpose. The result is 1 when every value converged within maxIterations, else 0; an
// empty matrix counts as success.
template <typename T>
template <typename S>
int UT_DenseSolverT<T>::decomposeSVD(UT_DenseMatrixT<T>& A, UT_VectorT<S>& w, UT_DenseMatrixT<T>& V,
                                     int maxIterations) const
{
    const int32_t m = A.rowCount(), n = A.colCount();
    V.init(1, n, 1, n);
    w.setBounds(1, n);
    if (n <= 0)
        return 1;
    UT_DenseMatrixT<T> a;
    utOneBased(a, A);
    // e(1..n) is the superdiagonal (e(0) unused); t holds sums gathered a row at a time.
    std::vector<T> eStore(size_t(n) + 1), tStore(size_t(std::max(m, n)) + 1);
    T* const e = eStore.data();
    T* const t = tStore.data();
    // Reads go back through w, so when S is narrower than T the later phases work with the value
    // as w stored it.
    const auto W = [&w](int32_t i) { return T(w(i)); };

    // Householder reduction to upper bidiagonal form.
    T g = 0, scale = 0, anorm = 0;
    int32_t l = 1;
    for (int32_t i = 1; i <= n; ++i)
    {
        l = i + 1;
        // Stores what the row step of the previous i left in scale and g. For i = 1 both are still
        // 0, so e(1) is 0, and no superdiagonal element lies above w(1).
        e[i] = scale * g;
        g = scale = 0;
        if (i <= m)
        {
            for (int32_t k = i; k <= m; ++k)
                scale += std::fabs(a(k, i));
            // A column that is already zero needs no reflection; g stays 0, w(i) becomes 0, and
            // the accumulation of U later recognises the skipped step by that.
            if (scale != 0)
            {
                T s = 0;
                for (int32_t k = i; k <= m; ++k)
                {
                    a(k, i) /= scale;
                    s += a(k, i) * a(k, i);
                }
                const T f = a(i, i);
                // The sign opposite to f makes f - g an addition of magnitudes, so no digits
                // cancel, and h is strictly negative. For the column (3, 4), scale is 7, s is
                // 25/49, g is -5/7 and h is -40/49; w(i) then becomes 7 * -5/7 = -5, the column's
                // norm with a sign.
                g = -utSign(std::sqrt(s), f);
                const T h = f * g - s;
                a(i, i) = f - g;
                if (l <= n)
                {
                    utColumnDots(a, i, i, m, l, n, t);
                    for (int32_t j = l; j <= n; ++j)
                        t[j] /= h;
                    utAddColumnMultiples(a, i, i, m, l, n, t);
                }
                // The reflection vector stays in column i in the matrix's own scale, matching w(i)
                // = scale * g; the accumulation of U combines the two.
                for (int32_t k = i; k <= m; ++k)
                    a(k, i) *= scale;
            }
        }
        w(i) = S(scale * g);
        g = scale = 0;
        // The last column has nothing to its right, so its row needs no reflection.
        if (i <= m && i != n)
        {
            auto ri = a.row(i);
            for (int32_t k = l; k <= n; ++k)
                scale += std::fabs(ri[k]);
            if (scale != 0)
            {
                T s = 0;
                for (int32_t k = l; k <= n; ++k)
                {
                    ri[k] /= scale;
                    s += ri[k] * ri[k];
                }
                const T f = ri[l];
                g = -utSign(std::sqrt(s), f);
                const T h = f * g - s;
                ri[l] = f - g;
                // e(l..n) serves as scratch for the row vector divided by h. Its slots are free,
                // since each e(k) gets its final value only when the loop reaches i = k.
                for (int32_t k = l; k <= n; ++k)
                    e[k] = ri[k] / h;
                for (int32_t j = l; j <= m; ++j)
                {
                    auto rj = a.row(j);
                    T s2 = 0;
                    for (int32_t k = l; k <= n; ++k)
                        s2 += rj[k] * ri[k];
                    for (int32_t k = l; k <= n; ++k)
                        rj[k] += s2 * e[k];
                }
                for (int32_t k = l; k <= n; ++k)
                    ri[k] *= scale;
            }
        }
        // The largest |w(i)| + |e(i)| is the yardstick for the negligibility tests in the QR
        // phase.
        anorm = std::max(anorm, T(std::fabs(W(i)) + std::fabs(e[i])));
    }

    // The right transformations, accumulated into V.
    for (int32_t i = n; i >= 1; --i)
    {
        if (i < n)
        {
            // Here l is i + 1 and g is e(i + 1), both left by the previous turn of this descending
            // loop. Zero means that row i was not reflected.
            if (g != 0)
            {
                auto ri = a.row(i);
                // Dividing twice avoids forming the product ri[l] * g, which could underflow.
                // Column i of V only borrows this space: it feeds the update below and is then
                // cleared.
                for (int32_t j = l; j <= n; ++j)
                    V(j, i) = (ri[j] / ri[l]) / g;
                // t[j] = sum over k of a(i, k) V(k, j), gathered over V's rows.
                std::fill(t + l, t + n + 1, T(0));
                for (int32_t k = l; k <= n; ++k)
                {
                    auto vk = V.row(k);
                    const T f = ri[k];
                    for (int32_t j = l; j <= n; ++j)
                        t[j] += f * vk[j];
                }
                utAddColumnMultiples(V, i, l, n, l, n, t);
            }
            for (int32_t j = l; j <= n; ++j)
                V(i, j) = V(j, i) = 0;
        }
        V(i, i) = 1;
        g = e[i];
        l = i;
    }

    // The left transformations, accumulated into a.
    for (int32_t i = std::min(m, n); i >= 1; --i)
    {
        l = i + 1;
        g = W(i);
        // Clearing the rest of row i first lets the dot products below start at row l, as the term
        // from row i would be zero.
        for (int32_t j = l; j <= n; ++j)
            a(i, j) = 0;
        if (g != 0)
        {
            g = utReciprocal(g);
            if (l <= n)
            {
                utColumnDots(a, i, l, m, l, n, t);
                const T aii = a(i, i);
                // Up to rounding, a(i, i) * w(i) is the h of the reduction with the scale put
                // back, so these two steps divide by h without storing it.
                for (int32_t j = l; j <= n; ++j)
                    t[j] = (t[j] / aii) * g;
                utAddColumnMultiples(a, i, i, m, l, n, t);
            }
            for (int32_t j = i; j <= m; ++j)
                a(j, i) *= g;
        }
        else
            for (int32_t j = i; j <= m; ++j)
                a(j, i) = 0;
        // Column i becomes the unit vector plus the scaled reflection vector; for a skipped
        // reflection it is just the unit vector.
        a(i, i) += 1;
    }

    // Diagonalisation of the bidiagonal form by implicit-shift QR sweeps. The rotations act on
    // columns of U and V, which are rows of their transposes: those are rotated instead, and
    // copied back at the end.
    UT_DenseMatrixT<T> ut(1, n, 1, m), vt(1, n, 1, n);
    a.transposeInto(ut);
    V.transposeInto(vt);
    int result = 1;
    // Values are settled from the last to the first. One that fails to converge only clears
    // result; the remaining ones are still processed and the factors still copied back.
    for (int32_t k = n; k >= 1; --k)
    {
        bool finished = false;
        for (int iteration = 1; iteration <= maxIterations; ++iteration)
        {
            bool cancel = true;
            int32_t nm = 0;
            // Looks upward for the start of the block that ends at k. A negligible e(l) separates
            // the block cleanly, while a negligible w(l - 1) first needs e(l) rotated away.
            for (l = k; l >= 1; --l)
            {
                nm = l - 1;
                // An element counts as zero when adding it to anorm changes nothing: in float,
                // 1e-8 beside an anorm of 1 is lost. Testing l == 1 here also keeps the next test
                // from reading w(0).
                if (l == 1 || T(std::fabs(e[l]) + anorm) == anorm)
                {
                    cancel = false;
                    break;
                }
                if (T(std::fabs(W(nm)) + anorm) == anorm)
                    break;
            }
            if (cancel)
            {
                // With c = 0 and s = 1 the first turn moves e(l) whole into f and leaves 0 in its
                // place. Each rotation against row l - 1 of ut then pushes the remainder on to the
                // next e until it is negligible.
                T c = 0, s = 1;
                for (int32_t i = l; i <= k; ++i)
                {
                    const T f = s * e[i];
                    e[i] = c * e[i];
                    if (T(std::fabs(f) + anorm) == anorm)
                        break;
                    g = W(i);
                    T h = UTsafeHypot(f, g);
                    w(i) = S(h);
                    h = utReciprocal(h);
                    c = g * h;
                    s = -f * h;
                    utRotate(ut, nm, i, c, s);
                }
            }
            T z = W(k);
            // The block has shrunk to one element, so w(k) is final. A negative value is made
            // positive by negating its column of V, which leaves the product U W V^T unchanged.
            if (l == k)
            {
                if (z < 0)
                {
                    w(k) = S(-z);
                    auto vk = vt.row(k);
                    for (int32_t j = 1; j <= n; ++j)
                        vk[j] = -vk[j];
                }
                finished = true;
                break;
            }
            // The shift, from the trailing 2 x 2 block.
            T x = W(l);
            nm = k - 1;
            // The scan got past k only because neither e(k) nor w(k - 1) was negligible when
            // tested; both are divisors in the shift. For float the divisor is formed in double,
            // while the numerator stays in float.
            T y = W(nm);
            g = e[nm];
            T h = e[k];
            T f;
            if constexpr (std::is_same_v<T, float>)
                f = float(double((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * double(h) * double(y)));
            else
                f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
            g = UTsafeHypot(f, T(1));
            // g is at least 1 and is given the sign of f, so the inner denominator has magnitude
            // at least 1 and cannot cancel.
            f = ((x - z) * (x + z) + h * ((y / (f + utSign(g, f))) - h)) / x;
            // The QR sweep.
            T c = 1, s = 1;
            // Each turn applies one rotation to V and one to U, chasing the unwanted element down
            // the block. With c and s both 1, the first turn loads e(l + 1) unchanged into g and
            // h.
            for (int32_t j = l; j <= nm; ++j)
            {
                const int32_t i = j + 1;
                g = e[i];
                y = W(i);
                h = s * g;
                g = c * g;
                z = UTsafeHypot(f, h);
                e[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                utRotate(vt, j, i, c, s);
                z = UTsafeHypot(f, h);
                w(j) = S(z);
                // When z is zero any rotation will do, so c and s keep the values of the rotation
                // just applied to V.
                if (z != 0)
                {
                    z = utReciprocal(z);
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                utRotate(ut, j, i, c, s);
            }
            // The first turn wrote its z into e(l), which lies outside the block, so it is
            // cleared. The last f and x belong to e(k) and w(k).
            e[l] = 0;
            e[k] = f;
            w(k) = S(x);
        }
        if (!finished)
            result = 0;
    }
    ut.transposeInto(a);
    vt.transposeInto(V);
    return result;
}

// Forms x = V diag(1 / w) U^T b. The tolerance is absolute, not relative to the largest value, and
// the caller's w is changed: with 1e-6, w = (5, 1e-9) becomes (5, 0).
template <typename T>
template <typename S>
int UT_DenseSolverT<T>::backSubstituteSVD(const UT_DenseMatrixT<T>& U, UT_VectorT<S>& w,
                                          const UT_DenseMatrixT<T>& V, const UT_VectorT<S>& b, UT_VectorT<S>& x,
                                          T tolerance) const
{
    const int32_t m = U.rowCount(), n = U.colCount();
    if (n <= 0)
        return 1;
    UT_DenseMatrixT<T> u, v;
    utOneBased(u, U);
    utOneBased(v, V);
    const S limit = S(tolerance);
    for (int32_t j = 1; j <= n; ++j)
        if (-limit <= w(j) && w(j) <= limit)
            w(j) = 0;
    std::vector<T> tStore(size_t(n) + 1);
    T* const t = tStore.data();
    // t[j] = (sum over i of u(i, j) b(i)) / w(j), gathered over u's rows.
    std::fill(t + 1, t + n + 1, T(0));
    for (int32_t i = 1; i <= m; ++i)
    {
        auto row = u.row(i);
        const T bi = T(b(i));
        for (int32_t j = 1; j <= n; ++j)
            t[j] += row[j] * bi;
    }
    // A zeroed singular value contributes nothing instead of a division by zero. All of b has been
    // read by now, before the first write to x.
    for (int32_t j = 1; j <= n; ++j)
        t[j] = w(j) != 0 ? t[j] / T(w(j)) : T(0);
    for (int32_t j = 1; j <= n; ++j)
    {
        auto row = v.row(j);
        T sum = 0;
        for (int32_t k = 1; k <= n; ++k)
            sum += row[k] * t[k];
        x(j) = S(sum);
    }
    return 1;
}

// Only the diagonal and upper triangle of the first n columns serve as input, and they are kept;
// the factor goes strictly below the diagonal and its diagonal into p. For rows (4, 2) and (2, 5),
// p(1) = 2, a(2, 1) = 2 / 2 = 1 and p(2) = sqrt(5 - 1) = 2.
template <typename T>
template <typename S>
int UT_DenseSolverT<T>::decomposeCholesky(UT_DenseMatrixT<T>& A, UT_VectorT<S>& p, T tolerance) const
{
    const int32_t n = A.rowCount();
    if (n <= 0)
        return 0;
    UT_DenseMatrixT<T> a;
    a.initSubMatrix(A, A.getRowLow(), A.getRowHigh(), A.getColLow(), A.getColLow() + n - 1);
    int32_t nearZero = 0, negative = 0;
    for (int32_t i = 1; i <= n; ++i)
    {
        auto ri = a.row(i);
        T s = ri[i];
        for (int32_t k = i - 1; k >= 1; --k)
            s -= ri[k] * ri[k];
        // A rejected pivot is counted, not fatal: its p and its column become 0, so later rows
        // subtract nothing for it.
        if (s < tolerance)
        {
            if (s >= -tolerance)
                ++nearZero;
            else
                ++negative;
            p(i) = 0;
            for (int32_t j = i + 1; j <= n; ++j)
                a(j, i) = 0;
            continue;
        }
        p(i) = S(std::sqrt(s));
        // The pivot is read back from p, so the column is divided by the value as stored in S, the
        // same one the solve divides by.
        const T pivot = T(p(i));
        // Eight rows at a time: independent sums, each in the descending order of k.
        int32_t j = i + 1;
        // With n = 20 and i = 1, rows 2 to 9 and 10 to 17 go in eights, 18 and 19 as a pair, and
        // row 20 alone.
        for (; j + 7 <= n; j += 8)
            utPivotColumn<8>(a, i, j, pivot);
        for (; j + 1 <= n; j += 2)
            utPivotColumn<2>(a, i, j, pivot);
        for (; j <= n; ++j)
        {
            auto rj = a.row(j);
            T t = ri[j];
            for (int32_t k = i - 1; k >= 1; --k)
                t -= ri[k] * rj[k];
            a(j, i) = t / pivot;
        }
    }
    // Negative pivots take precedence: two near-zero and one negative give -1, two near-zero alone
    // give 2, and 0 means no pivot was rejected.
    return negative > 0 ? -negative : nearZero;
}

// Solves L y = b downwards, then L^T x = y upwards, keeping y in x. With the factor of rows (4, 2)
// and (2, 5) and b = (8, 12), y is (4, 4) and x is (1, 2).
template <typename T>
template <typename S>
int UT_DenseSolverT<T>::backSubstituteCholesky(const UT_DenseMatrixT<T>& A, const UT_VectorT<S>& p,
                                               const UT_VectorT<S>& b, UT_VectorT<S>& x, T tolerance) const
{
    const int32_t n = A.rowCount();
    if (n <= 0)
        return 0;
    UT_DenseMatrixT<T> a;
    a.initSubMatrix(A, A.getRowLow(), A.getRowHigh(), A.getColLow(), A.getColLow() + n - 1);
    // The tolerance is compared with p, a square root, whereas the factorisation compares it with
    // the value before the root.
    const auto usable = [&p, tolerance](int32_t i) { return std::fabs(T(p(i))) > tolerance; };
    for (int32_t i = 1; i <= n; ++i)
    {
        auto ri = a.row(i);
        T s = T(b(i));
        for (int32_t k = i - 1; k >= 1; --k)
            s -= ri[k] * T(x(k));
        // b(i) is read before x(i) is written and not again afterwards, so the elimination can run
        // in place.
        x(i) = usable(i) ? S(s / T(p(i))) : S(0);
    }
    int count = 0;
    for (int32_t i = n; i >= 1; --i)
    {
        T s = T(x(i));
        // Walks down column i of the lower triangle, which is row i of the transposed factor; the
        // upper triangle still holds the input matrix.
        for (int32_t k = i + 1; k <= n; ++k)
            s -= a(k, i) * T(x(k));
        if (usable(i))
            x(i) = S(s / T(p(i)));
        else
        {
            x(i) = 0;
            // The result counts the unknowns set to 0 for want of a usable pivot; the first pass
            // does not count them, so each enters once.
            ++count;
        }
    }
    return count;
}

// The member templates are defined here and not in the header, so other source files can link only
// against the type pairs instantiated below.
#define UT_DENSE_SOLVER_SVD_ROUTINES(T, S)                                                                        \
    template int UT_DenseSolverT<T>::decomposeSVD(UT_DenseMatrixT<T>&, UT_VectorT<S>&, UT_DenseMatrixT<T>&, int)  \
        const;                                                                                                    \
    template int UT_DenseSolverT<T>::backSubstituteSVD(const UT_DenseMatrixT<T>&, UT_VectorT<S>&,                 \
                                                       const UT_DenseMatrixT<T>&, const UT_VectorT<S>&,           \
                                                       UT_VectorT<S>&, T) const;                                  \
    template int UT_DenseSolverT<T>::decomposeCholesky(UT_DenseMatrixT<T>&, UT_VectorT<S>&, T) const;             \
    template int UT_DenseSolverT<T>::backSubstituteCholesky(const UT_DenseMatrixT<T>&, const UT_VectorT<S>&,      \
                                                            const UT_VectorT<S>&, UT_VectorT<S>&, T) const;

UT_DENSE_SOLVER_SVD_ROUTINES(float, float)
UT_DENSE_SOLVER_SVD_ROUTINES(float, double)
UT_DENSE_SOLVER_SVD_ROUTINES(double, float)
UT_DENSE_SOLVER_SVD_ROUTINES(double, double)

#undef UT_DENSE_SOLVER_SVD_ROUTINES
