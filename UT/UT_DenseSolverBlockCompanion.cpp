// UT_DenseSolverT: factorisation and solve of shifted block companion systems.
#include "UT_DenseSolverT.h"

#include "UT_ArraySteps.h"

#include <cstdint>
#include <type_traits>

namespace
{
/// The wider of two element types, in which mixed products are formed.
template <typename T, typename S>
using Wider = std::conditional_t<(sizeof(T) > sizeof(S)), T, S>;

/// n x n block j (from 1) of the matrix's first n rows, as a 1-based view.
template <typename T>
void viewBlock(UT_DenseMatrixT<T>& view, const UT_DenseMatrixT<T>& m, int32_t n, int32_t j)
{
    const int32_t r0 = m.getRowLow(), c0 = m.getColLow() + (j - 1) * n;
    view.initSubMatrix(m, r0, r0 + n - 1, c0, c0 + n - 1);
}

/// The block size n and the block count k of a coefficient matrix, or false when it has no
/// rows or fewer columns than rows.
template <typename T>
bool blockShape(const UT_DenseMatrixT<T>& m, int32_t& n, int32_t& k)
{
    n = m.rowCount();
    if (n <= 0 || m.colCount() < n)
        return false;
    k = m.colCount() / n;
    return true;
}
} // namespace

template <typename T>
int UT_DenseSolverT<T>::decomposeBlockCompanion(const UT_DenseMatrixT<T>& A, T a, T b, UT_DenseMatrixT<T>& m,
                                                UT_IndexVector& pivots, T tolerance) const
{
    const T beta = b / a;
    if (beta > T(1) / tolerance)
        return -3;
    int32_t n, k;
    if (!blockShape(A, n, k))
        return -3;
    m = A;
    // B_j = A_j - β·B_(j-1), in ascending order so that block j - 1 already holds B_(j-1).
    UT_DenseMatrixT<T> previous, block;
    for (int32_t j = 2; j <= k; ++j)
    {
        viewBlock(previous, m, n, j - 1);
        viewBlock(block, m, n, j);
        block.addScaled(previous, -beta);
    }
    viewBlock(block, m, n, k);
    T sign;
    switch (decomposeLU(block, pivots, sign, tolerance))
    {
    case 1:
        return 0;
    case 0:
        return -1;
    default:
        return -2;
    }
}

template <typename T>
template <typename S>
void UT_DenseSolverT<T>::backSubstituteBlockCompanion(const UT_DenseMatrixT<T>& m, T a, T b,
                                                      const UT_IndexVector& pivots, UT_VectorT<S>& x) const
{
    using W = Wider<T, S>;
    int32_t n, k;
    if (!blockShape(m, n, k))
        return;
    // The unknowns of the first k - 1 blocks.
    const int32_t d = n * (k - 1);
    const T c = T(1) / a;
    UT_VectorT<S> z, last;
    z.initSubvector(x, x.nl(), x.nl() + int64_t(k) * n - 1);
    last.initSubvector(z, d + 1, d + n);

    for (int32_t i = 1; i <= d; ++i)
        z(i) = S(W(c) * W(z(i)));
    if (k > 1)
    {
        // r_k - [B_1 ... B_(k-1)]·(r_1, ..., r_(k-1))/a.
        UT_DenseMatrixT<T> coupling;
        coupling.initSubMatrix(m, m.getRowLow(), m.getRowLow() + n - 1, m.getColLow(), m.getColLow() + d - 1);
        UT_VectorT<S> head, t(1, n);
        head.initSubvector(z, 1, d);
        coupling.multVec(head, t);
        if constexpr (std::is_same_v<S, float>)
            UTarraySub(last.data(), last.data(), t.data(), n);
        else
            for (int32_t i = 1; i <= n; ++i)
                last(i) = last(i) - t(i);
    }
    UT_DenseMatrixT<T> lu;
    viewBlock(lu, m, n, k);
    backSubstituteLU(lu, pivots, last);
    // z_j = r_j/a - β·z_(j+1), from the last unknown of block k - 1 down, so that z(i + n) is final.
    const T q = c * b;
    for (int32_t i = d; i >= 1; --i)
        z(i) = S(W(z(i)) - W(q) * W(z(i + n)));
}

template int UT_DenseSolverT<float>::decomposeBlockCompanion(const UT_DenseMatrixT<float>&, float, float,
                                                             UT_DenseMatrixT<float>&, UT_IndexVector&, float) const;
template int UT_DenseSolverT<double>::decomposeBlockCompanion(const UT_DenseMatrixT<double>&, double, double,
                                                              UT_DenseMatrixT<double>&, UT_IndexVector&,
                                                              double) const;
template void UT_DenseSolverT<float>::backSubstituteBlockCompanion(const UT_DenseMatrixT<float>&, float, float,
                                                                   const UT_IndexVector&, UT_VectorT<float>&) const;
template void UT_DenseSolverT<float>::backSubstituteBlockCompanion(const UT_DenseMatrixT<float>&, float, float,
                                                                   const UT_IndexVector&, UT_VectorT<double>&) const;
template void UT_DenseSolverT<double>::backSubstituteBlockCompanion(const UT_DenseMatrixT<double>&, double, double,
                                                                    const UT_IndexVector&, UT_VectorT<float>&) const;
template void UT_DenseSolverT<double>::backSubstituteBlockCompanion(const UT_DenseMatrixT<double>&, double, double,
                                                                    const UT_IndexVector&, UT_VectorT<double>&) const;
