#include "UT_DenseSolverT.h"

#include "UT_ArraySteps.h"
#include "UT_DenseBlockUpdate.h"
#include "UT_Interrupt.h"

#include <simd/UT_Simd.h>
#include <simd/UT_SimdArith.h>

#include <algorithm>
#include <cmath>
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

template class UT_DenseSolverT<float>;
template class UT_DenseSolverT<double>;

#define UT_DENSE_SOLVER_VECTOR_ROUTINES(T, S)                                                                  \
    template void UT_DenseSolverT<T>::estimateConditionVector(const UT_DenseMatrixT<T>&, UT_VectorT<S>&) const; \
    template void UT_DenseSolverT<T>::backSubstituteLU(const UT_DenseMatrixT<T>&, const UT_PivotVector&,        \
                                                       UT_VectorT<S>&) const;                                   \
    template void UT_DenseSolverT<T>::backSubstituteLUInterleaved(const UT_DenseMatrixT<T>&,                    \
                                                                  const UT_PivotVector&, UT_VectorT<S>&) const;

UT_DENSE_SOLVER_VECTOR_ROUTINES(float, float)
UT_DENSE_SOLVER_VECTOR_ROUTINES(float, double)
UT_DENSE_SOLVER_VECTOR_ROUTINES(double, float)
UT_DENSE_SOLVER_VECTOR_ROUTINES(double, double)

#undef UT_DENSE_SOLVER_VECTOR_ROUTINES
