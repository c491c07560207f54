/// The alignment shape of the SIMD kernels, and the SSE helpers their bodies share.
///
/// Used by the kernels' own sources only. A kernel hands the shape its one-by-one step and its
/// 4-wide step; the shape decides which elements go where:
///
///     UTsimdShape(n, [=](int64_t i) { d[i] = a[i] + b[i]; },
///                    [=](int64_t i) { utStore(d + i, _mm_add_ps(utLoad(a + i), utLoad(b + i))); },
///                    d, a, b);
///
/// The serial form of a kernel is the same one-by-one step over all elements, ascending.
#pragma once

#include "UT_Simd.h"

#include <algorithm>
#include <cstdint>
#include <emmintrin.h>

/// The groups of four that a kernel's body covers: [begin, end), begin 16-byte aligned for
/// every array, end - begin a multiple of 4. Empty when the plain path took every element.
struct UT_SimdBody
{
    int64_t begin;
    int64_t end;
};

/// True when every array given has the phase of the first.
template <typename First, typename... Rest>
inline bool UTsimdSamePhase(const First* first, const Rest*... rest)
{
    [[maybe_unused]] const int phase = UTsimdPhase(first);
    return ((UTsimdPhase(rest) == phase) && ...);
}

/// Runs the one-by-one parts of the shape over the arrays given (every 32-bit array of the
/// kernel) and returns the range left for the body. Equal phases: the first min(phase, n)
/// elements ascending, then the elements after the last whole group from the last one
/// downwards. Phases that differ: every element ascending, and an empty body.
template <typename One, typename First, typename... Rest>
inline UT_SimdBody UTsimdShapeEdges(int64_t n, One&& one, const First* first, const Rest*... rest)
{
    if (n <= 0)
        return {0, 0};
    if (!UTsimdSamePhase(first, rest...))
    {
        for (int64_t i = 0; i < n; ++i)
            one(i);
        return {0, 0};
    }
    const int64_t begin = std::min<int64_t>(UTsimdPhase(first), n);
    for (int64_t i = 0; i < begin; ++i)
        one(i);
    const int64_t end = begin + (n - begin) / 4 * 4;
    for (int64_t i = n - 1; i >= end; --i)
        one(i);
    return {begin, end};
}

/// The whole shape: the one-by-one parts, then four(i) for every group of the body in
/// ascending order (unrolled by four groups).
template <typename One, typename Four, typename... Arrays>
inline void UTsimdShape(int64_t n, One&& one, Four&& four, const Arrays*... arrays)
{
    const UT_SimdBody body = UTsimdShapeEdges(n, one, arrays...);
    int64_t i = body.begin;
    for (; i + 16 <= body.end; i += 16)
    {
        four(i);
        four(i + 4);
        four(i + 8);
        four(i + 12);
    }
    for (; i < body.end; i += 4)
        four(i);
}

/// One element by one step over all n elements, ascending: the serial form of a kernel.
template <typename One> inline void UTsimdSerial(int64_t n, One&& one)
{
    for (int64_t i = 0; i < n; ++i)
        one(i);
}

// Aligned loads and stores of a group of four 32-bit elements, by element type.
inline __m128 utLoad(const float* p)
{
    return _mm_load_ps(p);
}
inline __m128i utLoad(const int32_t* p)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}
inline void utStore(float* p, __m128 v)
{
    _mm_store_ps(p, v);
}
inline void utStore(int32_t* p, __m128i v)
{
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
}

// Four lanes of one scalar.
inline __m128 utSplat(float s)
{
    return _mm_set1_ps(s);
}
inline __m128i utSplat(int32_t s)
{
    return _mm_set1_epi32(s);
}

/// Four 32-bit integer lanes of 1: the value of a true comparison and the step of the zero
/// count.
inline __m128i utOnes()
{
    return _mm_set1_epi32(1);
}

/// The shape over one destination and one source: d[i] = Op::one(a[i]).
template <typename Op, typename D, typename A> inline void UTsimdUnary(D* d, const A* a, int64_t n)
{
    UTsimdShape(
        n, [=](int64_t i) { d[i] = Op::one(a[i]); },
        [=](int64_t i) { utStore(d + i, Op::four(utLoad(a + i))); }, d, a);
}

template <typename Op, typename D, typename A>
inline void UTsimdUnarySerial(D* d, const A* a, int64_t n)
{
    UTsimdSerial(n, [=](int64_t i) { d[i] = Op::one(a[i]); });
}

/// d[i] = Op::one(a[i], b[i]).
template <typename Op, typename D, typename A>
inline void UTsimdBinary(D* d, const A* a, const A* b, int64_t n)
{
    UTsimdShape(
        n, [=](int64_t i) { d[i] = Op::one(a[i], b[i]); },
        [=](int64_t i) { utStore(d + i, Op::four(utLoad(a + i), utLoad(b + i))); }, d, a, b);
}

template <typename Op, typename D, typename A>
inline void UTsimdBinarySerial(D* d, const A* a, const A* b, int64_t n)
{
    UTsimdSerial(n, [=](int64_t i) { d[i] = Op::one(a[i], b[i]); });
}

/// d[i] = Op::one(a[i], s): the array operand first, the scalar second.
template <typename Op, typename D, typename A>
inline void UTsimdWithScalar(D* d, const A* a, A s, int64_t n)
{
    const auto v = utSplat(s);
    UTsimdShape(
        n, [=](int64_t i) { d[i] = Op::one(a[i], s); },
        [=](int64_t i) { utStore(d + i, Op::four(utLoad(a + i), v)); }, d, a);
}

template <typename Op, typename D, typename A>
inline void UTsimdWithScalarSerial(D* d, const A* a, A s, int64_t n)
{
    UTsimdSerial(n, [=](int64_t i) { d[i] = Op::one(a[i], s); });
}

/// d[i] = Op::one(s, a[i]): the scalar operand first.
template <typename Op, typename D, typename A>
inline void UTsimdScalarWith(D* d, A s, const A* a, int64_t n)
{
    const auto v = utSplat(s);
    UTsimdShape(
        n, [=](int64_t i) { d[i] = Op::one(s, a[i]); },
        [=](int64_t i) { utStore(d + i, Op::four(v, utLoad(a + i))); }, d, a);
}

template <typename Op, typename D, typename A>
inline void UTsimdScalarWithSerial(D* d, A s, const A* a, int64_t n)
{
    UTsimdSerial(n, [=](int64_t i) { d[i] = Op::one(s, a[i]); });
}
