#include "UT_BlockSums.h"
#include "UT_CompilerTarget.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

// Each lane of a register adds the terms of one block in element order, so the lanes give what
// scalar loops over the blocks give; the blocks only run side by side, which lets their
// additions overlap instead of each waiting for the one before.
//
// The blocks lie 8 KiB apart, so element i of every block falls into the same set of the
// level-1 cache: more streams than the set holds would evict each other's lines, and beyond the
// caches the memory serves a few streams best. So a pass reads eight streams (four blocks of two
// arrays, or eight of one), finishes a 64-byte line of its blocks before it moves on, and on
// long ranges asks for the lines of the next group of blocks in memory order as it goes.

namespace
{
constexpr int64_t theBlock = 1024;
/// Ranges of at least this many whole blocks (2 MiB of each array) fetch ahead.
constexpr int64_t theFetchAheadBlocks = 256;
/// Doubles in a 64-byte line.
constexpr int64_t theLine = 8;

/// The ordered sum of the m terms from element start.
template <typename Terms>
double utOrderedSum(const Terms& terms, int64_t start, int64_t m)
{
    double total = terms.one(start);
    for (int64_t i = 1; i < m; ++i)
        total += terms.one(start + i);
    return total;
}

// --- Two blocks to a register (SSE2) ---------------------------------------------------------

struct ut_Dot2
{
    static constexpr int arrays = 2;
    const double* x;
    const double* y;
    double one(int64_t i) const { return x[i] * y[i]; }
    __m128d two(int64_t i) const { return _mm_mul_pd(_mm_loadu_pd(x + i), _mm_loadu_pd(y + i)); }
};

struct ut_Square2
{
    static constexpr int arrays = 1;
    const double* x;
    double one(int64_t i) const { return x[i] * x[i]; }
    __m128d two(int64_t i) const
    {
        const __m128d v = _mm_loadu_pd(x + i);
        return _mm_mul_pd(v, v);
    }
};

struct ut_Magnitude2
{
    static constexpr int arrays = 1;
    const double* x;
    double one(int64_t i) const { return std::fabs(x[i]); }
    __m128d two(int64_t i) const { return _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_loadu_pd(x + i)); }
};

/// x[i] = s * v[i] + x[i], and the term is the new x[i]^2.
struct ut_AxpySquare2
{
    static constexpr int arrays = 2;
    double* x;
    const double* v;
    double s;
    double one(int64_t i) const
    {
        const double t = s * v[i] + x[i];
        x[i] = t;
        return t * t;
    }
    __m128d two(int64_t i) const
    {
        const __m128d t = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(s), _mm_loadu_pd(v + i)), _mm_loadu_pd(x + i));
        _mm_storeu_pd(x + i, t);
        return _mm_mul_pd(t, t);
    }
};

/// The partials of 2 * sizeof...(P) whole blocks from block first: block first + 2p in the low
/// lane of register p, first + 2p + 1 in its high lane. The first two terms go in one by one,
/// which leaves the later pairs of elements on 16-byte boundaries of an aligned block.
template <typename Terms, size_t... P>
void utSumPairs(const Terms& terms, int64_t first, double* partials, std::index_sequence<P...>)
{
    const auto lo = [first](size_t p) { return (first + 2 * int64_t(p)) * theBlock; };
    const auto column = [&](size_t p, int64_t i)
    { return _mm_set_pd(terms.one(lo(p) + theBlock + i), terms.one(lo(p) + i)); };
    __m128d sum[] = {column(P, 0)...};
    ((sum[P] = _mm_add_pd(sum[P], column(P, 1))), ...);

    // Elements i and i + 1 of both blocks.
    const auto step = [&](size_t p, int64_t i)
    {
        const __m128d a = terms.two(lo(p) + i), b = terms.two(lo(p) + theBlock + i);
        sum[p] = _mm_add_pd(sum[p], _mm_unpacklo_pd(a, b));
        sum[p] = _mm_add_pd(sum[p], _mm_unpackhi_pd(a, b));
    };
    ((step(P, 2), step(P, 4), step(P, 6)), ...);
    for (int64_t i = theLine; i < theBlock; i += theLine)
        ((step(P, i), step(P, i + 2), step(P, i + 4), step(P, i + 6)), ...);

    ((_mm_storel_pd(partials + first + 2 * int64_t(P), sum[P]),
      _mm_storeh_pd(partials + first + 2 * int64_t(P) + 1, sum[P])),
     ...);
}

/// Blocks k..last-1: whole ones below `whole` in pairs, the rest one by one.
template <typename Terms>
void utSumRest(const Terms& terms, int64_t n, int64_t k, int64_t whole, int64_t last, double* partials)
{
    constexpr int64_t pairs = 4 / Terms::arrays;
    for (; k + 2 * pairs <= whole; k += 2 * pairs)
        utSumPairs(terms, k, partials, std::make_index_sequence<pairs>());
    for (; k + 2 <= whole; k += 2)
        utSumPairs(terms, k, partials, std::make_index_sequence<1>());
    for (; k < last; ++k)
        partials[k] = utOrderedSum(terms, k * theBlock, std::min(n, (k + 1) * theBlock) - k * theBlock);
}

// --- Four blocks to a register (AVX2) --------------------------------------------------------

UT_TARGET_BEGIN("avx2")

struct ut_Dot4
{
    static constexpr int arrays = 2;
    const double* x;
    const double* y;
    double one(int64_t i) const { return x[i] * y[i]; }
    __m256d four(int64_t i) const { return _mm256_mul_pd(_mm256_loadu_pd(x + i), _mm256_loadu_pd(y + i)); }
    void fetch(int64_t i) const
    {
        _mm_prefetch(reinterpret_cast<const char*>(x + i), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(y + i), _MM_HINT_T0);
    }
};

struct ut_Square4
{
    static constexpr int arrays = 1;
    const double* x;
    double one(int64_t i) const { return x[i] * x[i]; }
    __m256d four(int64_t i) const
    {
        const __m256d v = _mm256_loadu_pd(x + i);
        return _mm256_mul_pd(v, v);
    }
    void fetch(int64_t i) const { _mm_prefetch(reinterpret_cast<const char*>(x + i), _MM_HINT_T0); }
};

struct ut_Magnitude4
{
    static constexpr int arrays = 1;
    const double* x;
    double one(int64_t i) const { return std::fabs(x[i]); }
    __m256d four(int64_t i) const { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_loadu_pd(x + i)); }
    void fetch(int64_t i) const { _mm_prefetch(reinterpret_cast<const char*>(x + i), _MM_HINT_T0); }
};

struct ut_AxpySquare4
{
    static constexpr int arrays = 2;
    double* x;
    const double* v;
    double s;
    double one(int64_t i) const
    {
        const double t = s * v[i] + x[i];
        x[i] = t;
        return t * t;
    }
    __m256d four(int64_t i) const
    {
        const __m256d t = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(s), _mm256_loadu_pd(v + i)), _mm256_loadu_pd(x + i));
        _mm256_storeu_pd(x + i, t);
        return _mm256_mul_pd(t, t);
    }
    void fetch(int64_t i) const
    {
        _mm_prefetch(reinterpret_cast<const char*>(x + i), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(v + i), _MM_HINT_T0);
    }
};

/// The elements before x + i reaches a 32-byte boundary (0 to 3), so that the four-wide loads
/// from there on never straddle two cache lines.
int64_t utHead(const double* x, int64_t i)
{
    return int64_t((-(reinterpret_cast<uintptr_t>(x + i) >> 3)) & 3);
}

/// The partials of 4 * sizeof...(Q) whole blocks from block first, block first + 4q + j in lane
/// j of register q. Each block's first terms go in one by one up to a 32-byte boundary of the
/// first array (at least one term, at most four), then four at a time, then the last few one by
/// one. With fetchAhead, the lines of the next as many blocks are asked for in memory order,
/// spread over the passes.
template <typename Terms, size_t... Q>
void utSumQuads(const Terms& terms, int64_t first, bool fetchAhead, double* partials, std::index_sequence<Q...>)
{
    constexpr int64_t groups = sizeof...(Q);
    const auto lo = [first](size_t q) { return (first + 4 * int64_t(q)) * theBlock; };
    const auto column = [&](size_t q, int64_t i)
    {
        const int64_t b = lo(q) + i;
        return _mm256_set_pd(terms.one(b + 3 * theBlock), terms.one(b + 2 * theBlock), terms.one(b + theBlock),
                             terms.one(b));
    };
    // Blocks lie 8 KiB apart: the boundary falls at the same element in all of them.
    const int64_t head = utHead(terms.x, lo(0)) == 0 ? 4 : utHead(terms.x, lo(0));
    __m256d sum[] = {column(Q, 0)...};
    for (int64_t i = 1; i < head; ++i)
        ((sum[Q] = _mm256_add_pd(sum[Q], column(Q, i))), ...);

    // Elements i .. i + 3 of the four blocks, transposed so that each addition takes element i
    // (then i + 1, ...) of every block.
    const auto step = [&](size_t q, int64_t i)
    {
        const int64_t b = lo(q) + i;
        const __m256d a0 = terms.four(b), a1 = terms.four(b + theBlock), a2 = terms.four(b + 2 * theBlock),
                      a3 = terms.four(b + 3 * theBlock);
        const __m256d lo01 = _mm256_unpacklo_pd(a0, a1), hi01 = _mm256_unpackhi_pd(a0, a1);
        const __m256d lo23 = _mm256_unpacklo_pd(a2, a3), hi23 = _mm256_unpackhi_pd(a2, a3);
        sum[q] = _mm256_add_pd(sum[q], _mm256_permute2f128_pd(lo01, lo23, 0x20));
        sum[q] = _mm256_add_pd(sum[q], _mm256_permute2f128_pd(hi01, hi23, 0x20));
        sum[q] = _mm256_add_pd(sum[q], _mm256_permute2f128_pd(lo01, lo23, 0x31));
        sum[q] = _mm256_add_pd(sum[q], _mm256_permute2f128_pd(hi01, hi23, 0x31));
    };
    const int64_t next = (first + 4 * groups) * theBlock;
    int64_t fetched = 0;
    int64_t i = head;
    for (; i + theLine <= theBlock; i += theLine)
    {
        if (fetchAhead)
            for (int64_t r = 0; r < 4 * groups; ++r, fetched += theLine)
                terms.fetch(next + fetched);
        ((step(Q, i), step(Q, i + 4)), ...);
    }
    for (; i + 4 <= theBlock; i += 4)
        (step(Q, i), ...);
    for (; i < theBlock; ++i)
        ((sum[Q] = _mm256_add_pd(sum[Q], column(Q, i))), ...);
    (_mm256_storeu_pd(partials + first + 4 * int64_t(Q), sum[Q]), ...);
}

/// Whole blocks from k below whole, four at a time; returns the first block not done.
template <typename Terms>
int64_t utSumQuadsFrom(const Terms& terms, int64_t k, int64_t whole, double* partials)
{
    constexpr int64_t groups = 2 / Terms::arrays;
    constexpr int64_t span = 4 * groups;
    const bool far = whole - k >= theFetchAheadBlocks;
    for (; k + span <= whole; k += span)
        utSumQuads(terms, k, far && k + 2 * span <= whole, partials, std::make_index_sequence<groups>());
    for (; k + 4 <= whole; k += 4)
        utSumQuads(terms, k, false, partials, std::make_index_sequence<1>());
    return k;
}

int64_t utDotQuads(const double* x, const double* y, int64_t k, int64_t whole, double* partials)
{
    return utSumQuadsFrom(ut_Dot4{x, y}, k, whole, partials);
}
int64_t utSquareQuads(const double* x, int64_t k, int64_t whole, double* partials)
{
    return utSumQuadsFrom(ut_Square4{x}, k, whole, partials);
}
int64_t utMagnitudeQuads(const double* x, int64_t k, int64_t whole, double* partials)
{
    return utSumQuadsFrom(ut_Magnitude4{x}, k, whole, partials);
}

int64_t utAxpySquareQuads(double* x, const double* v, double s, int64_t k, int64_t whole, double* partials)
{
    return utSumQuadsFrom(ut_AxpySquare4{x, v, s}, k, whole, partials);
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

std::atomic<bool> theAvx2Allowed{true};

bool utHaveAvx2()
{
    return utProcessorHasAvx2() && theAvx2Allowed.load(std::memory_order_relaxed);
}
} // namespace

void UT_BlockSumsTesting::allowAvx2(bool allowed)
{
    theAvx2Allowed.store(allowed, std::memory_order_relaxed);
}

void UTblockDotSums(const double* x, const double* y, int64_t n, int64_t first, int64_t last, double* partials)
{
    const int64_t whole = std::min(last, n / theBlock);
    const int64_t k = utHaveAvx2() && first < whole ? utDotQuads(x, y, first, whole, partials) : first;
    utSumRest(ut_Dot2{x, y}, n, k, whole, last, partials);
}

void UTblockSquareSums(const double* x, int64_t n, int64_t first, int64_t last, double* partials)
{
    const int64_t whole = std::min(last, n / theBlock);
    const int64_t k = utHaveAvx2() && first < whole ? utSquareQuads(x, first, whole, partials) : first;
    utSumRest(ut_Square2{x}, n, k, whole, last, partials);
}

void UTblockMagnitudeSums(const double* x, int64_t n, int64_t first, int64_t last, double* partials)
{
    const int64_t whole = std::min(last, n / theBlock);
    const int64_t k = utHaveAvx2() && first < whole ? utMagnitudeQuads(x, first, whole, partials) : first;
    utSumRest(ut_Magnitude2{x}, n, k, whole, last, partials);
}

void UTblockAxpySquareSums(double* x, const double* v, double s, int64_t n, int64_t first, int64_t last,
                           double* partials)
{
    const int64_t whole = std::min(last, n / theBlock);
    const int64_t k = utHaveAvx2() && first < whole ? utAxpySquareQuads(x, v, s, first, whole, partials) : first;
    utSumRest(ut_AxpySquare2{x, v, s}, n, k, whole, last, partials);
}
