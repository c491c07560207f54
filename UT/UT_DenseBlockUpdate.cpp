#include "UT_DenseBlockUpdate.h"

#include "UT_CompilerTarget.h"

#include <simd/UT_Simd.h>

#include <algorithm>
#include <cstring>

namespace
{
/// W elements of E as one value of GCC's vector extension: the same code compiles to SSE2 in
/// the default build and to AVX2 inside the AVX2 entry points, into which it is all inlined.
/// Unaligned, and allowed to alias the elements.
template <typename E, int W>
struct ut_Lanes
{
    typedef E type __attribute__((vector_size(W * sizeof(E)), aligned(sizeof(E)), may_alias));
};

/// Columns per strip: the strip of u that the tiles of a row block share stays in the cache.
constexpr int64_t theStripColumns = 256;
/// Rows per register tile.
constexpr int theTileRows = 4;

/// One tile of MR rows and NV * W columns: c is loaded once, takes every step, and is stored.
template <typename E, int W, int MR, int NV>
[[gnu::always_inline]] inline void utTile(E* c, int64_t ldc, const E* l, int64_t ldl, const E* u, int64_t ldu,
                                          const int32_t* steps, int32_t count)
{
    using V = typename ut_Lanes<E, W>::type;
    V acc[MR][NV];
#pragma GCC unroll 8
    for (int i = 0; i < MR; ++i)
#pragma GCC unroll 8
        for (int v = 0; v < NV; ++v)
            acc[i][v] = *reinterpret_cast<const V*>(c + i * ldc + v * W);
    for (int32_t t = 0; t < count; ++t)
    {
        const int64_t q = steps[t];
        V uq[NV];
#pragma GCC unroll 8
        for (int v = 0; v < NV; ++v)
            uq[v] = *reinterpret_cast<const V*>(u + q * ldu + v * W);
#pragma GCC unroll 8
        for (int i = 0; i < MR; ++i)
        {
            const E liq = l[i * ldl + q];
#pragma GCC unroll 8
            for (int v = 0; v < NV; ++v)
                acc[i][v] = acc[i][v] - liq * uq[v];
        }
    }
#pragma GCC unroll 8
    for (int i = 0; i < MR; ++i)
#pragma GCC unroll 8
        for (int v = 0; v < NV; ++v)
            *reinterpret_cast<V*>(c + i * ldc + v * W) = acc[i][v];
}

/// One element, for the columns left over after the whole vectors.
template <typename E>
[[gnu::always_inline]] inline void utElement(E* c, const E* l, const E* u, int64_t ldu, const int32_t* steps,
                                             int32_t count)
{
    E x = *c;
    for (int32_t t = 0; t < count; ++t)
        x = x - l[steps[t]] * u[steps[t] * ldu];
    *c = x;
}

/// Columns j0..j1-1 of MR rows from c.
template <typename E, int W, int MR>
[[gnu::always_inline]] inline void utRowBlock(E* c, int64_t ldc, const E* l, int64_t ldl, const E* u, int64_t ldu,
                                              int64_t j0, int64_t j1, const int32_t* steps, int32_t count)
{
    constexpr int NV = 2;
    int64_t j = j0;
    for (; j + NV * W <= j1; j += NV * W)
        utTile<E, W, MR, NV>(c + j, ldc, l, ldl, u + j, ldu, steps, count);
    for (; j + W <= j1; j += W)
        utTile<E, W, MR, 1>(c + j, ldc, l, ldl, u + j, ldu, steps, count);
    for (; j < j1; ++j)
        for (int i = 0; i < MR; ++i)
            utElement(c + i * ldc + j, l + i * ldl, u + j, ldu, steps, count);
}

template <typename E, int W>
[[gnu::always_inline]] inline void utUpdate(E* c, int64_t ldc, const E* l, int64_t ldl, const E* u, int64_t ldu,
                                            int64_t rows, int64_t cols, const int32_t* steps, int32_t count)
{
    for (int64_t j0 = 0; j0 < cols; j0 += theStripColumns)
    {
        const int64_t j1 = std::min(cols, j0 + theStripColumns);
        int64_t i = 0;
        for (; i + theTileRows <= rows; i += theTileRows)
            utRowBlock<E, W, theTileRows>(c + i * ldc, ldc, l + i * ldl, ldl, u, ldu, j0, j1, steps, count);
        for (; i < rows; ++i)
            utRowBlock<E, W, 1>(c + i * ldc, ldc, l + i * ldl, ldl, u, ldu, j0, j1, steps, count);
    }
}

// The entry points of the two instruction sets. The AVX2 ones inline everything above and so
// compile it for 256-bit registers.

void utUpdateSse2(double* c, int64_t ldc, const double* l, int64_t ldl, const double* u, int64_t ldu, int64_t rows,
                  int64_t cols, const int32_t* steps, int32_t count)
{
    utUpdate<double, 2>(c, ldc, l, ldl, u, ldu, rows, cols, steps, count);
}
void utUpdateSse2(float* c, int64_t ldc, const float* l, int64_t ldl, const float* u, int64_t ldu, int64_t rows,
                  int64_t cols, const int32_t* steps, int32_t count)
{
    utUpdate<float, 4>(c, ldc, l, ldl, u, ldu, rows, cols, steps, count);
}

UT_TARGET_BEGIN("avx2")
void utUpdateAvx2(double* c, int64_t ldc, const double* l, int64_t ldl, const double* u, int64_t ldu, int64_t rows,
                  int64_t cols, const int32_t* steps, int32_t count)
{
    utUpdate<double, 4>(c, ldc, l, ldl, u, ldu, rows, cols, steps, count);
}
void utUpdateAvx2(float* c, int64_t ldc, const float* l, int64_t ldl, const float* u, int64_t ldu, int64_t rows,
                  int64_t cols, const int32_t* steps, int32_t count)
{
    utUpdate<float, 8>(c, ldc, l, ldl, u, ldu, rows, cols, steps, count);
}
UT_TARGET_END

/// Whether the processor (and the system) runs AVX2 code.
bool utProcessorHasAvx2()
{
    static const bool have = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}

template <typename E>
void utDispatch(E* c, int64_t ldc, const E* l, int64_t ldl, const E* u, int64_t ldu, int64_t rows, int64_t cols,
                const int32_t* steps, int32_t count)
{
    if (rows <= 0 || cols <= 0 || count <= 0)
        return;
    if (UTsimdEnabled && utProcessorHasAvx2())
        utUpdateAvx2(c, ldc, l, ldl, u, ldu, rows, cols, steps, count);
    else
        utUpdateSse2(c, ldc, l, ldl, u, ldu, rows, cols, steps, count);
}
} // namespace

void UTdenseBlockUpdate(double* c, int64_t ldc, const double* l, int64_t ldl, const double* u, int64_t ldu,
                        int64_t rows, int64_t cols, const int32_t* steps, int32_t count)
{
    utDispatch(c, ldc, l, ldl, u, ldu, rows, cols, steps, count);
}

void UTdenseBlockUpdate(float* c, int64_t ldc, const float* l, int64_t ldl, const float* u, int64_t ldu,
                        int64_t rows, int64_t cols, const int32_t* steps, int32_t count)
{
    utDispatch(c, ldc, l, ldl, u, ldu, rows, cols, steps, count);
}
