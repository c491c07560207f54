#include "UT_DenseSolverT.h"

#include "UT_ArraySteps.h"
#include "UT_DenseBlockUpdate.h"
#include "UT_Interrupt.h"

#include <simd/UT_Simd.h>
#include <simd/UT_SimdArith.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace
{
/// Steps of the LU factorisation taken per panel.
constexpr int32_t thePanelSteps = 48;

/// The type a solve with vectors of S computes in: T for vectors of the matrix's own type,
/// double for the mixed pairs.
template <typename T, typename S>
using utWork = std::conditional_t<std::is_same_v<T, S>, T, double>;

/// The interrupt manager for a routine that polls, or null for one that does not.
inline UT_Interrupt* utPoller(bool polls)
{
    return polls ? UTinterruptSingleton() : nullptr;
}

inline bool utInterrupted(UT_Interrupt* boss)
{
    return boss && boss->checkInterrupted(-1);
}

/// Exchanges n elements of two rows.
inline void utSwapRows(float* a, float* b, int64_t n)
{
    UTsimdRun(UTsimdSwap, UTsimdSwapSerial, a, b, n);
}
inline void utSwapRows(double* a, double* b, int64_t n)
{
    for (int64_t j = 0; j < n; ++j)
        std::swap(a[j], b[j]);
}

/// d[j] = s * a[j] + d[j] over n elements.
inline void utRowUpdate(float* d, const float* a, float s, int64_t n)
{
    UTarrayAxpy(d, a, s, n);
}
inline void utRowUpdate(double* d, const double* a, double s, int64_t n)
{
    for (int64_t j = 0; j < n; ++j)
        d[j] = s * a[j] + d[j];
}

/// Scales every element of y by s.
inline void utScaleAll(UT_VectorT<float>& y, float s)
{
    UTarrayScale(y.data(), y.data(), s, y.length());
}
inline void utScaleAll(UT_VectorT<double>& y, double s)
{
    double* v = y.data();
    for (int64_t i = 0, n = y.length(); i < n; ++i)
        v[i] *= s;
}
} // namespace

// --- LU factorisation ------------------------------------------------------------------------

template <typename T>
int UT_DenseSolverT<T>::decomposeLU(UT_DenseMatrixT<T>& matrix, UT_IndexVector& pivots, T& sign, T tolerance) const
{
    const int32_t m = matrix.rowCount(), n = matrix.colCount();
    if (m <= 0 || n <= 0)
        return 1;
    UT_Interrupt* boss = utPoller(m + n > 200);

    // Element (r, c), counted from 0, of the m x n matrix.
    const int64_t stride = matrix.getStride();
    T* const first = matrix.rowStart(matrix.getRowLow());
    const auto at = [first, stride](int32_t r, int32_t c) { return first + r * stride + c; };

    T largest = 0;
    for (int32_t i = 0; i < m; ++i)
    {
        const T* r = at(i, 0);
        for (int32_t j = 0; j < n; ++j)
            largest = std::max(largest, std::fabs(r[j]));
    }
    const T threshold = largest > 0 ? tolerance * largest : tolerance;

    // The steps go a panel of columns at a time. Within the panel each step updates the rows
    // below it over the panel's columns only; the panel's updates of the columns to its right
    // follow in one pass, each element still taking the same steps in the same order with the
    // same operations, so the factors are those of updating whole rows at every step.
    int result = 1;
    int32_t exchanges = 0;
    const int32_t steps = std::min(m, n);
    int32_t used[thePanelSteps];
    for (int32_t k0 = 0; k0 < steps; k0 += thePanelSteps)
    {
        const int32_t end = std::min(steps, k0 + thePanelSteps);
        int32_t count = 0;
        for (int32_t k = k0; k < end; ++k)
        {
            if (utInterrupted(boss))
                return 0;
            // The first row with the largest magnitude wins.
            int32_t p = k;
            T best = std::fabs(*at(k, k));
            for (int32_t r = k + 1; r < m; ++r)
                if (std::fabs(*at(r, k)) > best)
                {
                    best = std::fabs(*at(r, k));
                    p = r;
                }
            pivots(k + 1) = p + 1;
            if (p != k)
            {
                utSwapRows(at(k, 0), at(p, 0), n);
                ++exchanges;
            }

            const T d = *at(k, k);
            if (-threshold <= d && d <= threshold)
            {
                // A singular pivot: its column is not eliminated.
                *at(k, k) = 0;
                result = 2;
                continue;
            }
            used[count++] = k - k0;
            const T reciprocal = 1 / d;
            for (int32_t r = k + 1; r < m; ++r)
                *at(r, k) *= reciprocal;
            if (k + 1 == end)
                continue;
            for (int32_t r = k + 1; r < m; ++r)
            {
                if (utInterrupted(boss))
                    return 0;
                utRowUpdate(at(r, k + 1), at(k, k + 1), -*at(r, k), end - k - 1);
            }
        }
        if (end >= n || count == 0)
            continue;
        // The panel's rows of U to the right of the panel, each after the rows above it.
        for (int32_t kk = 1; kk < end - k0; ++kk)
            for (int32_t t = 0; t < count && used[t] < kk; ++t)
            {
                const int32_t q = k0 + used[t];
                utRowUpdate(at(k0 + kk, end), at(q, end), -*at(k0 + kk, q), n - end);
            }
        // Every row below the panel.
        if (end < m)
            UTdenseBlockUpdate(at(end, end), stride, at(end, k0), stride, at(k0, end), stride, m - end, n - end, used,
                               count);
    }
    sign = exchanges % 2 ? T(-1) : T(1);
    return result;
}

template <typename T>
int UT_DenseSolverT<T>::decomposeLUCrout(UT_DenseMatrixT<T>& matrix, UT_IndexVector& pivots, T& sign,
                                         T tolerance) const
{
    const int32_t n = matrix.rowCount();
    sign = 1;
    UT_Interrupt* boss = utPoller(n > 100);
    UT_DenseMatrixT<T> a(1, 1, matrix);

    UT_VectorT<T> scale(1, n);
    for (int32_t i = 1; i <= n; ++i)
    {
        T big = 0;
        const T* r = a.rowStart(i);
        for (int32_t j = 0; j < n; ++j)
            big = std::max(big, std::fabs(r[j]));
        if (big == 0)
            return 0;
        scale(i) = T(1.0 / double(big));
    }

    int result = 1;
    for (int32_t j = 1; j <= n; ++j)
    {
        for (int32_t i = 1; i < j; ++i)
        {
            if (utInterrupted(boss))
                return 0;
            T sum = a(i, j);
            for (int32_t k = 1; k < i; ++k)
                sum -= a(i, k) * a(k, j);
            a(i, j) = sum;
        }
        T best = 0;
        // Without a scaled magnitude that compares (all NaN), the diagonal row stays.
        int32_t p = j;
        for (int32_t i = j; i <= n; ++i)
        {
            if (utInterrupted(boss))
                return 0;
            T sum = a(i, j);
            for (int32_t k = 1; k < j; ++k)
                sum -= a(i, k) * a(k, j);
            a(i, j) = sum;
            const T scaled = scale(i) * std::fabs(sum);
            if (scaled >= best)
            {
                best = scaled;
                p = i;
            }
        }
        if (p != j)
        {
            utSwapRows(a.rowStart(p), a.rowStart(j), n);
            sign = -sign;
            scale(p) = scale(j);
        }
        pivots(j) = p;
        if (std::fabs(a(j, j)) < tolerance)
        {
            a(j, j) = tolerance;
            result = 2;
        }
        if (j < n)
        {
            const T reciprocal = 1 / a(j, j);
            for (int32_t i = j + 1; i <= n; ++i)
                a(i, j) *= reciprocal;
        }
    }
    return result;
}

template <typename T>
T UT_DenseSolverT<T>::determinantFromLU(const UT_DenseMatrixT<T>& lu, T sign) const
{
    const UT_DenseMatrixT<T> a(1, 1, lu);
    T det = sign;
    for (int32_t k = 1; k <= a.rowCount(); ++k)
        det *= a(k, k);
    return det;
}

template <typename T>
T UT_DenseSolverT<T>::estimateCondition(const UT_DenseMatrixT<T>& lu, const UT_IndexVector& pivots, T normA) const
{
    const UT_DenseMatrixT<T> a(1, 1, lu);
    const int32_t n = a.colCount();
    UT_VectorT<T> y(1, n);
    estimateConditionVector(a, y);
    // L^T z = y with the unit lower factor, in place.
    for (int32_t j = n; j >= 1; --j)
    {
        T sum = 0;
        for (int32_t k = j + 1; k <= n; ++k)
            sum += a(k, j) * y(k);
        y(j) -= sum;
    }
    // Back to the rows of A: the exchanges undone, last first. (Without this the solve below
    // works on a scrambled vector and the estimate falls short by a factor that grows with n.)
    for (int32_t k = n; k >= 1; --k)
        std::swap(y(k), y(pivots(k)));
    const T g = y.computeNorm(0);
    solveLU(a, pivots, y);
    const T h = y.computeNorm(0);
    return h * normA / g;
}

template <typename T>
template <typename S>
void UT_DenseSolverT<T>::estimateConditionVector(const UT_DenseMatrixT<T>& lu, UT_VectorT<S>& y) const
{
    const UT_DenseMatrixT<T> a(1, 1, lu);
    const int32_t n = a.colCount();
    UT_VectorT<S> p(1, n), plus(1, n), minus(1, n);
    p.clearValues();
    for (int32_t i = 1; i <= n; ++i)
    {
        const T* row = a.rowStart(i);
        const T d = row[i - 1];
        const T f = T((S(1) - p(i)) / d);
        const T g = T((S(-1) - p(i)) / d);
        const int32_t rest = n - i;
        plus.setBounds(1, rest);
        minus.setBounds(1, rest);
        const S* pv = p.data() + i;
        S* pp = plus.data();
        S* pm = minus.data();
        for (int32_t k = 0; k < rest; ++k)
        {
            pp[k] = S(pv[k] + f * row[i + k]);
            pm[k] = S(pv[k] + g * row[i + k]);
        }
        const auto sPlus = std::fabs(f) + plus.computeNorm(1);
        const auto sMinus = std::fabs(g) + minus.computeNorm(1);
        const bool takePlus = sPlus >= sMinus;
        y(i) = S(takePlus ? f : g);
        std::copy_n(takePlus ? pp : pm, rest, p.data() + i);
    }
    utScaleAll(y, S(1) / y.computeNorm(0));
}

template <typename T>
template <typename S>
void UT_DenseSolverT<T>::backSubstituteLU(const UT_DenseMatrixT<T>& lu, const UT_PivotVector& pivots,
                                          UT_VectorT<S>& x) const
{
    const int32_t n = lu.rowCount();
    if (n <= 0)
        return;
    using W = utWork<T, S>;
    const UT_DenseMatrixT<T> a(1, 1, lu);
    S* v = &x(1);
    for (int32_t i = 1; i <= n; ++i)
        std::swap(v[i - 1], v[pivots(i) - 1]);

    // Forward, a group of rows at a time: their terms from the components solved before the
    // group are independent chains and go side by side; then each row takes the group's own
    // components in order. Every row still subtracts its terms in ascending order.
    constexpr int32_t theGroup = 8;
    int32_t j0 = 0;
    for (; j0 + theGroup <= n; j0 += theGroup)
    {
        const T* rows[theGroup];
        S sums[theGroup];
        for (int32_t r = 0; r < theGroup; ++r)
        {
            rows[r] = a.rowStart(j0 + r + 1);
            sums[r] = v[j0 + r];
        }
        for (int32_t k = 0; k < j0; ++k)
        {
            const W vk = W(v[k]);
            for (int32_t r = 0; r < theGroup; ++r)
                sums[r] = S(W(sums[r]) - W(rows[r][k]) * vk);
        }
        for (int32_t r = 0; r < theGroup; ++r)
        {
            S sum = sums[r];
            for (int32_t k = j0; k < j0 + r; ++k)
                sum = S(W(sum) - W(rows[r][k]) * W(v[k]));
            v[j0 + r] = sum;
        }
    }
    for (int32_t j = std::max(j0, 1); j < n; ++j)
    {
        const T* row = a.rowStart(j + 1);
        S sum = v[j];
        for (int32_t k = 0; k < j; ++k)
            sum = S(W(sum) - W(row[k]) * W(v[k]));
        v[j] = sum;
    }
    for (int32_t i = n; i >= 1; --i)
    {
        const T* row = a.rowStart(i);
        S sum = v[i - 1];
        for (int32_t k = i; k < n; ++k)
            sum = S(W(sum) - W(row[k]) * W(v[k]));
        if (row[i - 1] != 0)
            sum = S(W(sum) / W(row[i - 1]));
        v[i - 1] = sum;
    }
}

template <typename T>
template <typename S>
void UT_DenseSolverT<T>::backSubstituteLUInterleaved(const UT_DenseMatrixT<T>& lu, const UT_PivotVector& pivots,
                                                     UT_VectorT<S>& x) const
{
    const int32_t n = lu.rowCount();
    if (n <= 0)
        return;
    using W = utWork<T, S>;
    const UT_DenseMatrixT<T> a(1, 1, lu);
    S* v = &x(1);
    int32_t first = 0;
    for (int32_t i = 1; i <= n; ++i)
    {
        const int32_t p = pivots(i);
        T sum = T(v[p - 1]);
        v[p - 1] = v[i - 1];
        if (first)
        {
            const T* row = a.rowStart(i);
            for (int32_t k = first; k < i; ++k)
                sum = T(W(sum) - W(row[k - 1]) * W(v[k - 1]));
        }
        else if (sum != 0)
            first = i;
        v[i - 1] = S(sum);
    }
    for (int32_t i = n; i >= 1; --i)
    {
        const T* row = a.rowStart(i);
        T sum = T(v[i - 1]);
        for (int32_t k = i; k < n; ++k)
            sum = T(W(sum) - W(row[k]) * W(v[k]));
        v[i - 1] = S(sum / row[i - 1]);
    }
}

template <typename T>
void UT_DenseSolverT<T>::invertFromLU(const UT_DenseMatrixT<T>& lu, const UT_IndexVector& pivots,
                                      UT_DenseMatrixT<T>& result) const
{
    const int32_t n = lu.rowCount();
    if (n <= 0)
        return;
    UT_VectorT<T> e(1, n);
    for (int32_t i = 1; i <= n; ++i)
    {
        e.clearRange(1, n);
        e(i) = 1;
        solveLU(lu, pivots, e);
        for (int32_t j = 1; j <= n; ++j)
            result(j, i) = e(j);
    }
}

// --- Complete pivoting -----------------------------------------------------------------------

namespace
{
/// The first largest magnitude over the row positions rowFrom..rowTo and column positions
/// colFrom..colTo, rows outer, each position standing for a(rowPerm(l), colPerm(m)). best is 0
/// when nothing there is non-zero (NaN never wins).
template <typename T>
struct ut_PivotSearch
{
    T best = 0;
    int32_t row = 0;
    int32_t col = 0;

    ut_PivotSearch(const UT_DenseMatrixT<T>& a, const UT_IndexVector& rowPerm, const UT_IndexVector& colPerm,
                   int32_t rowFrom, int32_t rowTo, int32_t colFrom, int32_t colTo)
        : row(rowFrom), col(colFrom)
    {
        for (int32_t l = rowFrom; l <= rowTo; ++l)
        {
            const int32_t r = rowPerm(l);
            for (int32_t m = colFrom; m <= colTo; ++m)
            {
                const T v = std::fabs(a(r, colPerm(m)));
                if (v > best)
                {
                    best = v;
                    row = l;
                    col = m;
                }
            }
        }
    }
};

void utIdentity(UT_IndexVector& perm, int32_t low, int32_t high)
{
    for (int32_t i = low; i <= high; ++i)
        perm(i) = i;
}
} // namespace

template <typename T>
int UT_DenseSolverT<T>::computeRank(UT_DenseMatrixT<T>& a, UT_IndexVector& rowPerm, T tolerance) const
{
    const int32_t rowLow = a.getRowLow(), rowHigh = a.getRowHigh();
    const int32_t colLow = a.getColLow(), colHigh = a.getColHigh();
    utIdentity(rowPerm, rowLow, rowHigh);
    if (a.colCount() <= 0)
        return 0;
    UT_IndexVector colPerm(colLow, colHigh);
    utIdentity(colPerm, colLow, colHigh);

    const int32_t rows = a.rowCount(), cols = a.colCount();
    int32_t t = 0;
    ut_PivotSearch<T> search(a, rowPerm, colPerm, rowLow, rowHigh, colLow, colHigh);
    while (t < rows && t < cols && search.best > tolerance)
    {
        std::swap(colPerm(search.col), colPerm(colLow + t));
        std::swap(rowPerm(search.row), rowPerm(rowLow + t));
        ++t;
        const int32_t pr = rowPerm(rowLow + t - 1), pc = colPerm(colLow + t - 1);
        const T pivot = a(pr, pc);
        for (int32_t l = rowLow + t; l <= rowHigh; ++l)
        {
            const int32_t r = rowPerm(l);
            const T v = a(r, pc);
            if (v == 0)
                continue;
            const T f = v / pivot;
            for (int32_t m = colLow + t; m <= colHigh; ++m)
            {
                const int32_t c = colPerm(m);
                a(r, c) -= f * a(pr, c);
            }
        }
        search = ut_PivotSearch<T>(a, rowPerm, colPerm, rowLow + t, rowHigh, colLow + t, colHigh);
    }
    return t;
}

template <typename T>
void UT_DenseSolverT<T>::eliminateWithDerivatives(UT_DenseMatrixT<T>& a, UT_DenseMatrixT<T>& d1,
                                                  UT_DenseMatrixT<T>& d2, UT_IndexVector& rowPerm,
                                                  UT_IndexVector& colPerm, T& sign) const
{
    const int32_t rowLow = a.getRowLow(), rowHigh = a.getRowHigh();
    const int32_t colLow = a.getColLow(), colHigh = a.getColHigh();
    sign = 1;
    utIdentity(rowPerm, rowLow, rowHigh);
    utIdentity(colPerm, colLow, colHigh);
    if (a.colCount() <= 0)
        return;

    ut_PivotSearch<T> search(a, rowPerm, colPerm, rowLow, rowHigh, colLow, colHigh);
    // The last pivot needs no step: one step fewer than the rows.
    for (int32_t k = rowLow, j = colLow; k < rowHigh && j <= colHigh && search.best != 0; ++k, ++j)
    {
        if (search.col != j)
        {
            std::swap(colPerm(search.col), colPerm(j));
            sign = -sign;
        }
        if (search.row != k)
        {
            std::swap(rowPerm(search.row), rowPerm(k));
            sign = -sign;
        }
        const int32_t g = rowPerm(k), p = colPerm(j);
        const T b = a(g, p), g1 = d1(g, p), g2 = d2(g, p);
        for (int32_t l = k + 1; l <= rowHigh; ++l)
        {
            const int32_t t = rowPerm(l);
            const T v = a(t, p);
            if (v == 0)
                continue;
            const T f = v / b;
            // The product and quotient rules applied to a(t, c) - f * a(g, c).
            const T df1 = d1(t, p) / b - f * g1 / b;
            const T df2 = d2(t, p) / b - f * g2 / b;
            for (int32_t m = j + 1; m <= colHigh; ++m)
            {
                const int32_t c = colPerm(m);
                d1(t, c) -= df1 * a(g, c) + f * d1(g, c);
                d2(t, c) -= f * d2(g, c) + df2 * a(g, c);
                a(t, c) -= f * a(g, c);
            }
        }
        search = ut_PivotSearch<T>(a, rowPerm, colPerm, k + 1, rowHigh, j + 1, colHigh);
    }
}

template <typename T>
void UT_DenseSolverT<T>::determinantWithDerivatives(const UT_DenseMatrixT<T>& a, const UT_DenseMatrixT<T>& d1,
                                                    const UT_DenseMatrixT<T>& d2, const UT_IndexVector& rowPerm,
                                                    const UT_IndexVector& colPerm, T sign, T& det, T& dDet1,
                                                    T& dDet2) const
{
    det = sign;
    dDet1 = 0;
    dDet2 = 0;
    for (int32_t k = 0; k < a.rowCount(); ++k)
    {
        const int32_t r = rowPerm(a.getRowLow() + k), c = colPerm(a.getColLow() + k);
        const T u = a(r, c);
        dDet1 = u * dDet1 + d1(r, c) * det;
        dDet2 = u * dDet2 + d2(r, c) * det;
        det = u * det;
    }
}

template <typename T>
T UT_DenseSolverT<T>::determinantOfEntries(const UT_DenseMatrixT<T>& m1, const UT_DenseMatrixT<T>& m2,
                                           const UT_DenseMatrixT<T>& m3, int32_t r1, int32_t c1, int32_t r2,
                                           int32_t c2, int32_t r3, int32_t c3) const
{
    const T a1 = m1(r1, c1), a2 = m1(r2, c2), a3 = m1(r3, c3);
    const T b1 = m2(r1, c1), b2 = m2(r2, c2), b3 = m2(r3, c3);
    const T e1 = m3(r1, c1), e2 = m3(r2, c2), e3 = m3(r3, c3);
    return a1 * (b2 * e3 - b3 * e2) - b1 * (a2 * e3 - a3 * e2) + e1 * (a2 * b3 - a3 * b2);
}

// --- Householder reflections and condensed forms ---------------------------------------------

namespace
{
/// The power of two that brings the magnitude m into [1, 2): 0 for 0, an infinity or NaN.
template <typename T>
int utUnitExponent(T m)
{
    if (!(m > 0) || !std::isfinite(m))
        return 0;
    int e = 0;
    std::frexp(m, &e);
    return 1 - e;
}

/// The Householder vector of the n elements x(1..n) (x an accessor by index from 1) into v.
///
/// The sums, the root and beta are formed on values scaled by powers of two: x by the one that
/// brings its largest magnitude to 1, and (v(1), sigma) by the one that brings v(1) to 1, which
/// leaves beta = 2 v(1)^2 / (sigma + v(1)^2) as it is. Wherever the plain formulas stay in the
/// normal range the scaling is exact and the bits are theirs; where they would not (float
/// elements below about 1e-19 or a tail some 1e-10 of the first element), the squares would
/// fall into the subnormal range, beta would lose its digits and I - beta v v^T would no
/// longer be orthogonal, so that applying it would change the eigenvalues it is meant to keep.
template <typename T, typename S, typename X>
void utHouseholder(int64_t n, X x, UT_VectorT<S>& v, T& beta)
{
    T largest = 0;
    for (int64_t i = 1; i <= n; ++i)
        largest = std::max(largest, std::fabs(x(i)));
    const int k = utUnitExponent(largest);

    T sigma = 0;
    for (int64_t i = 2; i <= n; ++i)
    {
        const T xi = std::ldexp(x(i), k);
        v(i) = S(x(i));
        sigma += xi * xi;
    }
    if (sigma == 0)
    {
        v(1) = 1;
        beta = 0;
        return;
    }
    const T x1 = std::ldexp(x(1), k);
    const T mu = std::sqrt(x1 * x1 + sigma);
    v(1) = S(x1 <= 0 ? x1 - mu : -sigma / (x1 + mu));
    // beta from v(1) as v holds it.
    const int j = utUnitExponent(std::fabs(T(v(1))));
    const T v1 = std::ldexp(T(v(1)), j), sigmaV = std::ldexp(sigma, 2 * j);
    beta = 2 * v1 * v1 / (sigmaV + v1 * v1);
    if (beta == 0)
    {
        // A tail so small beside x(1) that the reflection is the identity: v(1) = 1 as when
        // there is no tail at all, where dividing by the vanishing v(1) would fill v with
        // infinities (and applying it with beta = 0 with NaN).
        v(1) = 1;
        return;
    }

    // v / v(1), x's elements taken at their scale; elements of v beyond 1..n (all of its
    // bounds are divided) at their own.
    if (k != 0)
        for (int64_t i = 2; i <= n; ++i)
            v(i) = S(std::ldexp(x(i), k));
    const S reciprocal = S(1) / v(1);
    if (k == 0 || (v.nl() == 1 && v.nh() == n))
    {
        utScaleAll(v, reciprocal);
        return;
    }
    const S outside = std::ldexp(reciprocal, k);
    for (int64_t i = v.nl(); i <= v.nh(); ++i)
        v(i) *= i >= 1 && i <= n ? reciprocal : outside;
}

/// A reflection P = I - beta v v^T and the product vector that applying it needs, both owned
/// by the routine that reflects and sized at its start by the largest block it meets.
template <typename T>
struct ut_Reflector
{
    UT_VectorT<T> v;
    UT_VectorT<T> w;
    T beta = 0;

    explicit ut_Reflector(int32_t largest) : v(1, std::max(largest, 1)), w(1, std::max(largest, 1)) {}

    /// v and beta from the n elements of a one-column or one-row view.
    void fromView(const UT_DenseSolverT<T>& solver, const UT_DenseMatrixT<T>& x, int32_t n)
    {
        v.setBounds(1, n);
        solver.computeHouseholder(x, v, beta);
    }
    /// v and beta from the first n elements of a vector, v reversed afterwards when asked:
    /// the reflection of the reversed elements, for the row segments that are zeroed from
    /// the right towards their last element.
    void fromVector(const UT_DenseSolverT<T>& solver, UT_VectorT<T>& x, int32_t n, bool reversed = false)
    {
        x.setBounds(1, n);
        v.setBounds(1, n);
        solver.computeHouseholder(x, v, beta);
        if (reversed)
            std::swap(v(1), v(n));
    }
    /// W = P W, v as long as W has rows.
    void left(UT_DenseMatrixT<T>& block)
    {
        if (block.rowCount() <= 0 || block.colCount() <= 0)
            return;
        w.setBounds(1, block.colCount());
        block.preMultVec(v, w);
        block.addScaledOuterProduct(-beta, v, w);
    }
    /// W = W P, v as long as W has columns.
    void right(UT_DenseMatrixT<T>& block)
    {
        if (block.rowCount() <= 0 || block.colCount() <= 0)
            return;
        w.setBounds(1, block.rowCount());
        block.multVec(v, w);
        block.addScaledOuterProduct(-beta, w, v);
    }
};

/// A 1-based view of all of m.
template <typename T>
void utWhole(UT_DenseMatrixT<T>& view, const UT_DenseMatrixT<T>& m)
{
    view.initSubMatrix(m, m.getRowLow(), m.getRowHigh(), m.getColLow(), m.getColHigh());
}

/// Rows r1..r2 and columns c1..c2 of m (1-based) turned by G^T from the left (the first and
/// last of them) or by G from the right.
template <typename T>
void utRotateRows(const UT_DenseMatrixT<T>& m, int32_t r1, int32_t r2, int32_t c1, int32_t c2, T c, T s)
{
    UT_DenseMatrixT<T> block;
    block.initSubMatrix(m, r1, r2, c1, c2);
    block.rotateFirstLastRows(c, s);
}
template <typename T>
void utRotateColumns(const UT_DenseMatrixT<T>& m, int32_t r1, int32_t r2, int32_t c1, int32_t c2, T c, T s)
{
    UT_DenseMatrixT<T> block;
    block.initSubMatrix(m, r1, r2, c1, c2);
    block.rotateFirstLastColumns(c, s);
}

/// The tolerance the reductions and the iterations pass to computeGivens.
template <typename T>
constexpr T theGivensTolerance = T(1e-20);
} // namespace

template <typename T>
template <typename S>
void UT_DenseSolverT<T>::computeHouseholder(const UT_VectorT<T>& x, UT_VectorT<S>& v, T& beta) const
{
    utHouseholder(x.length(), [&x](int64_t i) { return x(i); }, v, beta);
}

template <typename T>
template <typename S>
void UT_DenseSolverT<T>::computeHouseholder(const UT_DenseMatrixT<T>& x, UT_VectorT<S>& v, T& beta) const
{
    // A 1 x 1 matrix is a column.
    if (x.getColHigh() == 1)
        utHouseholder(int64_t(x.rowCount()), [&x](int64_t i) { return x(int32_t(i), 1); }, v, beta);
    else if (x.getRowHigh() == 1)
        utHouseholder(int64_t(x.colCount()), [&x](int64_t j) { return x(1, int32_t(j)); }, v, beta);
}

template <typename T>
int UT_DenseSolverT<T>::bidiagonalize(UT_DenseMatrixT<T>& matrix) const
{
    const int32_t m = matrix.rowCount(), n = matrix.colCount();
    if (m < n)
        return -1;
    const UT_DenseMatrixT<T> a(1, 1, matrix);
    ut_Reflector<T> r(m);
    UT_DenseMatrixT<T> x, block;
    // A square matrix is bidiagonal once its last column but one is reflected.
    const int32_t last = m > n ? n : n - 1;
    for (int32_t j = 1; j <= last; ++j)
    {
        x.initSubMatrix(a, j, m, j, j);
        r.fromView(*this, x, m - j + 1);
        block.initSubMatrix(a, j, m, j, n);
        r.left(block);
        if (j > n - 2)
            continue;
        x.initSubMatrix(a, j, j, j + 1, n);
        r.fromView(*this, x, n - j);
        block.initSubMatrix(a, j, m, j + 1, n);
        r.right(block);
    }
    return 0;
}

template <typename T>
void UT_DenseSolverT<T>::reduceToHessenberg(UT_DenseMatrixT<T>& a) const
{
    hessenberg(a, nullptr);
}

template <typename T>
void UT_DenseSolverT<T>::reduceToHessenberg(UT_DenseMatrixT<T>& a, UT_DenseMatrixT<T>& q) const
{
    hessenberg(a, &q);
}

template <typename T>
void UT_DenseSolverT<T>::hessenberg(UT_DenseMatrixT<T>& matrix, UT_DenseMatrixT<T>* schurVectors) const
{
    UT_DenseMatrixT<T> a(1, 1, matrix);
    const int32_t n = a.rowCount();
    ut_Reflector<T> r(n);
    UT_VectorT<T> betas(1, std::max(n - 2, 1));
    UT_DenseMatrixT<T> x, block;
    for (int32_t k = 1; k <= n - 2; ++k)
    {
        x.initSubMatrix(a, k + 1, n, k, k);
        r.fromView(*this, x, n - k);
        betas(k) = r.beta;
        block.initSubMatrix(a, k + 1, n, k, n);
        r.left(block);
        block.initSubMatrix(a, 1, n, k + 1, n);
        r.right(block);
        // The vector waits below the subdiagonal, in the place it annihilated.
        if (schurVectors)
            for (int32_t i = k + 2; i <= n; ++i)
                a(i, k) = r.v(i - k);
    }
    if (!schurVectors)
        return;

    // Q = P(1) P(2) ... P(n - 2), formed from the last reflection back, so that each one acts
    // on the rows and columns it changes only.
    UT_DenseMatrixT<T> q;
    utWhole(q, *schurVectors);
    q.makeIdentity();
    for (int32_t k = n - 2; k >= 1; --k)
    {
        r.v.setBounds(1, n - k);
        r.v(1) = 1;
        for (int32_t i = k + 2; i <= n; ++i)
        {
            r.v(i - k) = a(i, k);
            a(i, k) = 0;
        }
        r.beta = betas(k);
        block.initSubMatrix(q, k + 1, n, k + 1, n);
        r.left(block);
    }
}

template <typename T>
void UT_DenseSolverT<T>::householderTriangularize(UT_DenseMatrixT<T>& b, UT_DenseMatrixT<T>& a) const
{
    triangularize(b, a, nullptr);
}

template <typename T>
void UT_DenseSolverT<T>::householderTriangularize(UT_DenseMatrixT<T>& b, UT_DenseMatrixT<T>& a,
                                                  UT_DenseMatrixT<T>& x) const
{
    triangularize(b, a, &x);
}

template <typename T>
void UT_DenseSolverT<T>::triangularize(UT_DenseMatrixT<T>& bm, UT_DenseMatrixT<T>& am, UT_DenseMatrixT<T>* xm) const
{
    UT_DenseMatrixT<T> b, a, x;
    utWhole(b, bm);
    utWhole(a, am);
    if (xm)
        utWhole(x, *xm);
    const int32_t rows = b.rowCount();
    ut_Reflector<T> r(std::max({rows, b.colCount(), a.colCount(), x.colCount()}));
    UT_DenseMatrixT<T> column, block;
    for (int32_t j = 1; j <= std::min(b.colCount(), rows); ++j)
    {
        column.initSubMatrix(b, j, rows, j, j);
        r.fromView(*this, column, rows - j + 1);
        block.initSubMatrix(b, j, rows, j, b.colCount());
        r.left(block);
        block.initSubMatrix(a, j, rows, 1, a.colCount());
        r.left(block);
        if (!xm)
            continue;
        block.initSubMatrix(x, j, rows, j, x.colCount());
        r.left(block);
    }
}

template <typename T>
void UT_DenseSolverT<T>::reduceToHessenbergTriangular(UT_DenseMatrixT<T>& am, UT_DenseMatrixT<T>& bm) const
{
    UT_DenseMatrixT<T> a, b;
    utWhole(a, am);
    utWhole(b, bm);
    const int32_t n = a.rowCount();
    triangularize(b, a, nullptr);
    T c, s;
    for (int32_t j = 1; j <= n - 2; ++j)
        for (int32_t i = n; i >= j + 2; --i)
        {
            // Zero a(i, j) from the left; that fills b(i, i - 1), which goes from the right.
            computeGivens(a(i - 1, j), a(i, j), c, s, theGivensTolerance<T>);
            utRotateRows(a, i - 1, i, j, n, c, s);
            utRotateRows(b, i - 1, i, i - 1, n, c, s);
            a(i, j) = 0;
            computeGivens(-b(i, i), b(i, i - 1), c, s, theGivensTolerance<T>);
            utRotateColumns(a, 1, n, i - 1, i, c, s);
            utRotateColumns(b, 1, i, i - 1, i, c, s);
            b(i, i - 1) = 0;
        }
}

// --- Real Schur form -------------------------------------------------------------------------

namespace
{
/// Sets to 0 every subdiagonal element of rows p + 1..e that is below tolerance times the sum
/// of the magnitudes of its two diagonal neighbours (sub = -1), or likewise every
/// superdiagonal element (sub = +1: element (k - 1, k) beside (k - 1, k - 1) and (k, k)).
template <typename T>
void utDeflate(UT_DenseMatrixT<T>& a, int32_t p, int32_t e, T tolerance, bool super)
{
    for (int32_t k = p + 1; k <= e; ++k)
    {
        T& off = super ? a(k - 1, k) : a(k, k - 1);
        if ((std::fabs(a(k - 1, k - 1)) + std::fabs(a(k, k))) * tolerance > std::fabs(off))
            off = 0;
    }
}

/// The number of bottom rows of the n x n quasi-triangular matrix that have converged, the
/// scan going up the subdiagonal from `from` rows (the count of the previous pass): a zero
/// element ends a block, and a 2x2 block is accepted, but two non-zero elements in a row
/// stop the scan below them. Reaching the top gives n.
template <typename T>
int32_t utConvergedRows(const UT_DenseMatrixT<T>& a, int32_t n, int32_t from)
{
    int32_t i = from;
    bool previousZero = true;
    while (i < n - 1)
    {
        if (a(n - i, n - i - 1) == 0)
            previousZero = true;
        else if (!previousZero)
            return i - 1;
        else
            previousZero = false;
        ++i;
    }
    return n;
}

/// The first row of the unreduced block that ends at row e: up the subdiagonal while its
/// elements are not zero.
template <typename T>
int32_t utBlockStart(const UT_DenseMatrixT<T>& a, int32_t e)
{
    int32_t p = e;
    while (p > 1 && a(p, p - 1) != 0)
        --p;
    return p;
}
} // namespace

template <typename T>
int UT_DenseSolverT<T>::computeRealSchur(UT_DenseMatrixT<T>& a, T tolerance, int iterationFactor) const
{
    return realSchur(a, nullptr, tolerance, iterationFactor);
}

template <typename T>
int UT_DenseSolverT<T>::computeRealSchur(UT_DenseMatrixT<T>& a, UT_DenseMatrixT<T>& q, T tolerance,
                                         int iterationFactor) const
{
    return realSchur(a, &q, tolerance, iterationFactor);
}

template <typename T>
int UT_DenseSolverT<T>::realSchur(UT_DenseMatrixT<T>& matrix, UT_DenseMatrixT<T>* schurVectors, T tolerance,
                                  int iterationFactor) const
{
    if (matrix.rowCount() != matrix.colCount())
        return -1;
    UT_DenseMatrixT<T> v;
    utWhole(v, matrix);
    const int32_t n = v.rowCount();
    if (n < 2)
        return 0;
    UT_DenseMatrixT<T> q;
    if (schurVectors)
        utWhole(q, *schurVectors);
    hessenberg(v, schurVectors ? &q : nullptr);

    const int64_t limit = int64_t(iterationFactor) * n;
    int32_t p = 1, e = n, done = 0;
    bool converged = false;
    UT_DenseMatrixT<T> active, r1, l, r2;
    for (int64_t steps = 0; steps < limit; ++steps)
    {
        utDeflate(v, p, e, tolerance, false);
        done = utConvergedRows(v, n, done);
        if (done == n)
        {
            converged = true;
            break;
        }
        e = n - done;
        p = utBlockStart(v, e);
        active.initSubMatrix(v, p, e, p, e);
        if (!schurVectors)
        {
            francis(active, nullptr, nullptr, nullptr);
            continue;
        }
        // The rest of the rows and columns of the window, and the Schur vectors, take the
        // same reflections.
        r1.initSubMatrix(v, 1, p - 1, p, e);
        l.initSubMatrix(v, p, e, e + 1, n);
        r2.initSubMatrix(q, 1, n, p, e);
        francis(active, &r1, &l, &r2);
    }
    if (!converged)
        return -1;

    // Split the 2x2 blocks whose eigenvalues are real.
    UT_DenseMatrixT<T> block;
    for (int32_t i = 2; i <= n; ++i)
    {
        if (v(i, i - 1) == 0)
            continue;
        block.initSubMatrix(v, i - 1, i, i - 1, i);
        T c, s;
        if (standardize2x2(block, c, s, 0) != 0)
            continue;
        utRotateColumns(v, 1, i, i - 1, i, c, s);
        utRotateRows(v, i - 1, i, i - 1, n, c, s);
        if (schurVectors)
            utRotateColumns(q, 1, n, i - 1, i, c, s);
        v(i, i - 1) = 0;
    }
    return 0;
}

template <typename T>
void UT_DenseSolverT<T>::francisQRStep(UT_DenseMatrixT<T>& h) const
{
    francis(h, nullptr, nullptr, nullptr);
}

template <typename T>
void UT_DenseSolverT<T>::francisQRStep(UT_DenseMatrixT<T>& h, UT_DenseMatrixT<T>& r1, UT_DenseMatrixT<T>& l,
                                       UT_DenseMatrixT<T>& r2) const
{
    francis(h, &r1, &l, &r2);
}

template <typename T>
void UT_DenseSolverT<T>::francis(UT_DenseMatrixT<T>& hm, UT_DenseMatrixT<T>* r1, UT_DenseMatrixT<T>* l,
                                 UT_DenseMatrixT<T>* r2) const
{
    UT_DenseMatrixT<T> h;
    utWhole(h, hm);
    const int32_t n = h.rowCount();
    if (n < 3)
        return;
    int32_t largest = n;
    for (const UT_DenseMatrixT<T>* m : {r1, l, r2})
        if (m)
            largest = std::max({largest, m->rowCount(), m->colCount()});
    ut_Reflector<T> r(largest);
    UT_DenseMatrixT<T> block;
    // The reflection, already applied to h, carried to the accumulated blocks: rows `first`
    // on of l, the columns from `first` on of r1 and r2 (counted from 0), count of them.
    const auto accumulate = [&](int32_t first, int32_t count) {
        if (l)
        {
            block.initSubMatrix(*l, l->getRowLow() + first, l->getRowLow() + first + count - 1, l->getColLow(),
                                l->getColHigh());
            r.left(block);
        }
        for (UT_DenseMatrixT<T>* m : {r1, r2})
            if (m)
            {
                block.initSubMatrix(*m, m->getRowLow(), m->getRowHigh(), m->getColLow() + first,
                                    m->getColLow() + first + count - 1);
                r.right(block);
            }
    };

    // The first column of (H - mu1 I)(H - mu2 I), mu1 and mu2 the eigenvalues of the trailing
    // 2x2 block.
    UT_VectorT<T> x(1, 3);
    const T s = h(n - 1, n - 1) + h(n, n);
    const T t = h(n - 1, n - 1) * h(n, n) - h(n - 1, n) * h(n, n - 1);
    x(1) = h(1, 1) * h(1, 1) + h(1, 2) * h(2, 1) - s * h(1, 1) + t;
    x(2) = h(2, 1) * (h(1, 1) + h(2, 2) - s);
    x(3) = h(2, 1) * h(3, 2);
    for (int32_t k = 0; k <= n - 3; ++k)
    {
        r.fromVector(*this, x, 3);
        block.initSubMatrix(h, k + 1, k + 3, std::max(1, k), n);
        r.left(block);
        block.initSubMatrix(h, 1, std::min(k + 4, n), k + 1, k + 3);
        r.right(block);
        accumulate(k, 3);
        // The bulge below the subdiagonal, to be chased one row down.
        x(1) = h(k + 2, k + 1);
        x(2) = h(k + 3, k + 1);
        if (k < n - 3)
            x(3) = h(k + 4, k + 1);
    }
    r.fromVector(*this, x, 2);
    block.initSubMatrix(h, n - 1, n, n - 2, n);
    r.left(block);
    block.initSubMatrix(h, 1, n, n - 1, n);
    r.right(block);
    accumulate(n - 2, 2);
}

template <typename T>
int UT_DenseSolverT<T>::standardize2x2(const UT_DenseMatrixT<T>& w, T& c, T& s, T tolerance) const
{
    const int32_t r1 = w.getRowLow(), r2 = w.getRowHigh(), c1 = w.getColLow(), c2 = w.getColHigh();
    const T a = w(r1, c1), b = w(r1, c2), lower = w(r2, c1), d = w(r2, c2);
    // The eigenvalues are (a + d) / 2 +- sqrt(f).
    const T e = (a - d) * T(0.5);
    T f = e * e + lower * b;
    const bool complex = !(tolerance > -f);
    const bool doubleRoot = f < 0;
    if (doubleRoot)
    {
        if (complex)
            return -1;
        f = 0;
    }
    const T g = std::sqrt(f);
    // The smaller of the candidates g - e and -e - g (g - e on a tie). It is formed as their
    // product, -c'b (e^2 for a double root), over the larger one: taken as the difference, it
    // loses every digit when c'b is small beside e^2, and dropping the subdiagonal element
    // afterwards would then change the matrix by far more than rounding.
    const bool firstIsSmaller = !(std::fabs(g - e) > std::fabs(-e - g));
    const T larger = firstIsSmaller ? -e - g : g - e;
    const T r = larger == 0 ? T(0) : (doubleRoot ? e * e : -lower * b) / larger;
    if (std::fabs(lower) > std::fabs(b))
    {
        const T h = r / lower;
        const T m = std::sqrt(h * h + 1);
        s = 1 / m;
        c = h / m;
        return 0;
    }
    const T h = r / -b;
    const T m = std::sqrt(h * h + 1);
    c = 1 / m;
    s = h / m;
    return 0;
}

// --- Generalised real Schur form ---------------------------------------------------------------

template <typename T>
int UT_DenseSolverT<T>::computeGeneralizedSchur(UT_DenseMatrixT<T>& am, UT_DenseMatrixT<T>& bm, T tolerance,
                                                int iterationFactor) const
{
    // A b of another size than a would be read or written outside its storage.
    if (am.rowCount() != am.colCount() || bm.rowCount() != bm.colCount() || bm.rowCount() != am.rowCount())
        return -1;
    UT_DenseMatrixT<T> a, b;
    utWhole(a, am);
    utWhole(b, bm);
    const int32_t n = a.rowCount();
    if (n < 2)
        return 0;
    reduceToHessenbergTriangular(a, b);

    const int64_t limit = int64_t(iterationFactor) * n;
    int32_t p = 1, e = n, done = 0;
    bool converged = false;
    UT_DenseMatrixT<T> activeA, activeB;
    for (int64_t steps = 0; steps < limit;)
    {
        utDeflate(a, p, e, tolerance, false);
        done = utConvergedRows(a, n, done);
        if (done == n)
        {
            converged = true;
            break;
        }
        e = n - done;
        p = utBlockStart(a, e);
        activeA.initSubMatrix(a, p, e, p, e);
        activeB.initSubMatrix(b, p, e, p, e);
        int32_t zero = 0;
        for (int32_t k = 1; k <= e - p + 1 && !zero; ++k)
            if (tolerance > std::fabs(activeB(k, k)))
                zero = k;
        if (zero)
        {
            // Zero chasing is not a step.
            chaseZero(activeA, activeB, zero);
            continue;
        }
        qzStep(activeA, activeB);
        ++steps;
    }
    if (!converged)
        return -1;

    // A 2x2 block whose b has a zero on its diagonal has an infinite eigenvalue: deflate it.
    UT_DenseMatrixT<T> blockA, blockB;
    for (int32_t i = 2; i <= n; ++i)
    {
        if (a(i, i - 1) == 0)
            continue;
        blockA.initSubMatrix(a, i - 1, i, i - 1, i);
        blockB.initSubMatrix(b, i - 1, i, i - 1, i);
        if (tolerance > std::fabs(b(i - 1, i - 1)))
            chaseZero(blockA, blockB, 1);
        else if (tolerance > std::fabs(b(i, i)))
            chaseZero(blockA, blockB, 2);
    }
    return 0;
}

template <typename T>
void UT_DenseSolverT<T>::qzStep(UT_DenseMatrixT<T>& am, UT_DenseMatrixT<T>& bm) const
{
    UT_DenseMatrixT<T> a, b;
    utWhole(a, am);
    utWhole(b, bm);
    const int32_t n = a.rowCount();
    if (n < 3)
        return;
    ut_Reflector<T> r(n);
    UT_DenseMatrixT<T> block;

    // The entries of M = A B^-1 that the shift needs. C = B^-1 is upper triangular; only its
    // leading 2x2 block and its trailing 3x3 block enter, and A is Hessenberg, so
    //   M(1, 1) = a11 c11, M(2, 1) = a21 c11, M(1, 2) = a11 c12 + a12 c22,
    //   M(2, 2) = a21 c12 + a22 c22, M(3, 2) = a32 c22,
    // and the trailing 2x2 block of M likewise from rows n - 1 and n of A.
    const T c11 = 1 / b(1, 1), c22 = 1 / b(2, 2);
    const T c12 = -b(1, 2) * c11 * c22;
    const T m11 = a(1, 1) * c11, m21 = a(2, 1) * c11;
    const T m12 = a(1, 1) * c12 + a(1, 2) * c22;
    const T m22 = a(2, 1) * c12 + a(2, 2) * c22;
    const T m32 = a(3, 2) * c22;
    const int32_t u = n - 2, v = n - 1, w = n; // the trailing three rows and columns
    const T cuu = 1 / b(u, u), cvv = 1 / b(v, v), cww = 1 / b(w, w);
    const T cuv = -b(u, v) * cuu * cvv;
    const T cvw = -b(v, w) * cvv * cww;
    const T cuw = (b(u, v) * b(v, w) - b(u, w) * b(v, v)) * cuu * cvv * cww;
    const T mvv = a(v, u) * cuv + a(v, v) * cvv;
    const T mvw = a(v, u) * cuw + a(v, v) * cvw + a(v, w) * cww;
    const T mwv = a(w, v) * cvv;
    const T mww = a(w, v) * cvw + a(w, w) * cww;
    const T s = mvv + mww;
    const T t = mvv * mww - mvw * mwv;

    UT_VectorT<T> x(1, 3);
    x(1) = m11 * m11 + m12 * m21 - s * m11 + t;
    x(2) = m21 * (m11 + m22 - s);
    x(3) = m21 * m32;
    for (int32_t k = 1; k <= n - 2; ++k)
    {
        r.fromVector(*this, x, 3);
        block.initSubMatrix(a, k, k + 2, std::max(k - 1, 1), n);
        r.left(block);
        block.initSubMatrix(b, k, k + 2, k, n);
        r.left(block);

        // Restore b's triangle from the right: b(k + 2, k) and b(k + 2, k + 1), then b(k + 1, k).
        x(1) = b(k + 2, k + 2);
        x(2) = b(k + 2, k + 1);
        x(3) = b(k + 2, k);
        r.fromVector(*this, x, 3, true);
        block.initSubMatrix(a, 1, std::min(k + 3, n), k, k + 2);
        r.right(block);
        block.initSubMatrix(b, 1, k + 2, k, k + 2);
        r.right(block);
        x(1) = b(k + 1, k + 1);
        x(2) = b(k + 1, k);
        r.fromVector(*this, x, 2, true);
        block.initSubMatrix(a, 1, std::min(k + 3, n), k, k + 1);
        r.right(block);
        block.initSubMatrix(b, 1, k + 1, k, k + 1);
        r.right(block);

        x.setBounds(1, 3);
        x(1) = a(k + 1, k);
        x(2) = a(k + 2, k);
        if (k < n - 2)
            x(3) = a(k + 3, k);
    }
    r.fromVector(*this, x, 2);
    block.initSubMatrix(a, n - 1, n, n - 2, n);
    r.left(block);
    block.initSubMatrix(b, n - 1, n, n - 1, n);
    r.left(block);
    x(1) = b(n, n);
    x(2) = b(n, n - 1);
    r.fromVector(*this, x, 2, true);
    block.initSubMatrix(a, 1, n, n - 1, n);
    r.right(block);
    block.initSubMatrix(b, 1, n, n - 1, n);
    r.right(block);
}

template <typename T>
void UT_DenseSolverT<T>::chaseZero(UT_DenseMatrixT<T>& am, UT_DenseMatrixT<T>& bm, int32_t k) const
{
    UT_DenseMatrixT<T> a, b;
    utWhole(a, am);
    utWhole(b, bm);
    const int32_t n = a.rowCount();
    T c, s;
    for (int32_t i = k + 1; i <= n; ++i)
    {
        const int32_t j = i - 1;
        // The zero moves from b(j, j) to b(i, i)...
        computeGivens(b(j, i), b(i, i), c, s, theGivensTolerance<T>);
        utRotateRows(b, j, i, i, n, c, s);
        utRotateRows(a, j, i, std::max(j - 1, 1), n, c, s);
        b(i, i) = 0;
        if (i <= 2)
            continue;
        // ... and the element that fills below a's subdiagonal goes from the right.
        computeGivens(-a(i, i - 1), a(i, i - 2), c, s, theGivensTolerance<T>);
        utRotateColumns(a, 1, i, i - 2, i - 1, c, s);
        utRotateColumns(b, 1, i, i - 2, i - 1, c, s);
        a(i, i - 2) = 0;
    }
    // The last row deflates with an infinite eigenvalue.
    computeGivens(-a(n, n), a(n, n - 1), c, s, theGivensTolerance<T>);
    utRotateColumns(a, 1, n, n - 1, n, c, s);
    utRotateColumns(b, 1, n, n - 1, n, c, s);
    a(n, n - 1) = 0;
    b(n, n) = 0;
}

template <typename T>
void UT_DenseSolverT<T>::reportZeroChasing() const
{
    std::fputs("Zero chasing not implemented!!\n", stderr);
}

// --- Singular values -------------------------------------------------------------------------

template <typename T>
int UT_DenseSolverT<T>::computeSingularValues(UT_DenseMatrixT<T>& matrix, T tolerance, int iterationFactor) const
{
    const int32_t n = matrix.colCount();
    if (n < 2)
        return 0;
    if (bidiagonalize(matrix) != 0)
        return -1;
    UT_DenseMatrixT<T> b;
    b.initSubMatrix(matrix, matrix.getRowLow(), matrix.getRowLow() + n - 1, matrix.getColLow(), matrix.getColHigh());

    const int64_t limit = int64_t(iterationFactor) * n;
    int32_t p = 1, e = n, done = 0;
    UT_DenseMatrixT<T> active;
    for (int64_t passes = 0;; ++passes)
    {
        // A step made in the last pass allowed is not looked at again.
        if (passes >= limit)
            return done == n ? 0 : -1;
        utDeflate(b, p, e, tolerance, true);
        while (done < n - 1 && b(n - done - 1, n - done) == 0)
            ++done;
        if (done == n - 1)
            return 0;
        e = n - done;
        p = e;
        while (p > 1 && b(p - 1, p) != 0)
            --p;
        for (int32_t k = p; k <= e; ++k)
            if (std::fabs(b(k, k)) < tolerance)
            {
                reportZeroChasing();
                return -1;
            }
        active.initSubMatrix(b, p, e, p, e);
        golubKahanStep(active);
    }
}

template <typename T>
void UT_DenseSolverT<T>::golubKahanStep(UT_DenseMatrixT<T>& bm) const
{
    UT_DenseMatrixT<T> b;
    utWhole(b, bm);
    const int32_t n = b.rowCount();
    if (n <= 1)
        return;
    // The Wilkinson shift: the eigenvalue of the trailing 2x2 block of B^T B nearer its last
    // diagonal element.
    T t11 = b(n - 1, n - 1) * b(n - 1, n - 1);
    if (n > 2)
        t11 += b(n - 2, n - 1) * b(n - 2, n - 1);
    const T t22 = b(n, n) * b(n, n) + b(n - 1, n) * b(n - 1, n);
    const T t21 = b(n - 1, n - 1) * b(n - 1, n);
    const T d = (t11 - t22) * T(0.5);
    const T sign = d < 0 ? T(-1) : T(1);
    const T mu = t22 + d - sign * std::sqrt(d * d + t21 * t21);

    T y = b(1, 1) * b(1, 1) - mu;
    T z = b(1, 1) * b(1, 2);
    T c, s;
    for (int32_t k = 1; k <= n - 1; ++k)
    {
        computeGivens(y, z, c, s, theGivensTolerance<T>);
        utRotateColumns(b, std::max(k - 1, 1), k + 1, k, k + 1, c, s);
        y = b(k, k);
        z = b(k + 1, k);
        computeGivens(y, z, c, s, theGivensTolerance<T>);
        utRotateRows(b, k, k + 1, k, std::min(k + 2, n), c, s);
        if (k < n - 1)
        {
            y = b(k, k + 1);
            z = b(k, k + 2);
        }
    }
}

template class UT_DenseSolverT<float>;
template class UT_DenseSolverT<double>;

#define UT_DENSE_SOLVER_VECTOR_ROUTINES(T, S)                                                                  \
    template void UT_DenseSolverT<T>::estimateConditionVector(const UT_DenseMatrixT<T>&, UT_VectorT<S>&) const; \
    template void UT_DenseSolverT<T>::backSubstituteLU(const UT_DenseMatrixT<T>&, const UT_PivotVector&,        \
                                                       UT_VectorT<S>&) const;                                   \
    template void UT_DenseSolverT<T>::backSubstituteLUInterleaved(const UT_DenseMatrixT<T>&,                    \
                                                                  const UT_PivotVector&, UT_VectorT<S>&) const; \
    template void UT_DenseSolverT<T>::computeHouseholder(const UT_VectorT<T>&, UT_VectorT<S>&, T&) const;       \
    template void UT_DenseSolverT<T>::computeHouseholder(const UT_DenseMatrixT<T>&, UT_VectorT<S>&, T&) const;

UT_DENSE_SOLVER_VECTOR_ROUTINES(float, float)
UT_DENSE_SOLVER_VECTOR_ROUTINES(float, double)
UT_DENSE_SOLVER_VECTOR_ROUTINES(double, float)
UT_DENSE_SOLVER_VECTOR_ROUTINES(double, double)

#undef UT_DENSE_SOLVER_VECTOR_ROUTINES
