#include "UT_SimdReduce.h"

#include "UT_SimdShape.h"

namespace
{
/// The floats of one block: 256 groups of four.
constexpr int64_t theBlock = 1024;

/// The longest arrays whose blocks run side by side. Longer arrays stream from memory, where
/// four streams 4 KB apart defeat the processor's prefetching: one block after the other then
/// runs at memory speed, four side by side at half of it.
constexpr int64_t theSideBySideLimit = int64_t(1) << 18;

/// ((lane0 + lane1) + lane2) + lane3, in float.
inline float utLaneSum(__m128 lanes)
{
    alignas(16) float l[4];
    _mm_store_ps(l, lanes);
    return ((l[0] + l[1]) + l[2]) + l[3];
}

/// True when the n floats at d and at a are the same elements or share none.
inline bool utSameOrApart(const float* d, const float* a, int64_t n)
{
    const uintptr_t x = reinterpret_cast<uintptr_t>(d);
    const uintptr_t y = reinterpret_cast<uintptr_t>(a);
    const uintptr_t bytes = uintptr_t(n) * sizeof(float);
    return x == y || x + bytes <= y || y + bytes <= x;
}

/// A float reduction over the arrays given. serial(begin, count) is the serial form over a range
/// of elements; term(i) does the body's work for the group at i and returns its four float
/// terms. Blocks run four side by side when sideBySide is set and the arrays are not too long:
/// each block's lanes are its own, so the sums are those of one block after the other, but the
/// groups of different blocks are then not processed in ascending order, which matters only
/// when a destination overlaps a source without being it.
template <typename Serial, typename Term, typename First, typename... Rest>
double utReduce(int64_t n, bool sideBySide, Serial serial, Term term, const First* first,
                const Rest*... rest)
{
    if (n <= 0)
        return 0.0;
    if (!UTsimdSamePhase(first, rest...))
        return serial(0, n);

    double total = 0.0;
    const int64_t begin = std::min<int64_t>(UTsimdPhase(first), n);
    if (begin != 0)
        total += serial(0, begin);
    const int64_t end = begin + (n - begin) / 4 * 4;
    total += serial(end, n - end);

    int64_t i = begin;
    if (sideBySide && n <= theSideBySideLimit)
    {
        // Four blocks at once hide the latency of the lanes' additions; their sums still go
        // into the total in ascending order.
        for (; i + 4 * theBlock <= end; i += 4 * theBlock)
        {
            __m128 l0 = _mm_setzero_ps(), l1 = l0, l2 = l0, l3 = l0;
            for (int64_t j = i; j < i + theBlock; j += 4)
            {
                l0 = _mm_add_ps(l0, term(j));
                l1 = _mm_add_ps(l1, term(j + theBlock));
                l2 = _mm_add_ps(l2, term(j + 2 * theBlock));
                l3 = _mm_add_ps(l3, term(j + 3 * theBlock));
            }
            total += double(utLaneSum(l0));
            total += double(utLaneSum(l1));
            total += double(utLaneSum(l2));
            total += double(utLaneSum(l3));
        }
    }
    for (; i < end; i += theBlock)
    {
        const int64_t blockEnd = std::min(i + theBlock, end);
        __m128 lanes = _mm_setzero_ps();
        for (int64_t j = i; j < blockEnd; j += 4)
            lanes = _mm_add_ps(lanes, term(j));
        total += double(utLaneSum(lanes));
    }
    return total;
}
} // namespace

double UTsimdDotSerial(const float* a, const float* b, int64_t n) noexcept
{
    double t = 0.0;
    for (int64_t i = 0; i < n; ++i)
        t += double(a[i] * b[i]);
    return t;
}

double UTsimdDot(const float* a, const float* b, int64_t n) noexcept
{
    return utReduce(
        n, true, [=](int64_t i, int64_t k) { return UTsimdDotSerial(a + i, b + i, k); },
        [=](int64_t i) { return _mm_mul_ps(utLoad(a + i), utLoad(b + i)); }, a, b);
}

double UTsimdMulDotSerial(float* d, const float* a, const float* b, int64_t n) noexcept
{
    double t = 0.0;
    for (int64_t i = 0; i < n; ++i)
    {
        const float ai = a[i];
        const float di = ai * b[i];
        d[i] = di;
        t += double(di * ai);
    }
    return t;
}

double UTsimdMulDot(float* d, const float* a, const float* b, int64_t n) noexcept
{
    return utReduce(
        n, utSameOrApart(d, a, n) && utSameOrApart(d, b, n),
        [=](int64_t i, int64_t k) { return UTsimdMulDotSerial(d + i, a + i, b + i, k); },
        [=](int64_t i)
        {
            const __m128 ai = utLoad(a + i);
            const __m128 di = _mm_mul_ps(ai, utLoad(b + i));
            utStore(d + i, di);
            return _mm_mul_ps(di, ai);
        },
        d, a, b);
}

double UTsimdAxpySumSquaresSerial(float* d, const float* a, double s, int64_t n) noexcept
{
    double t = 0.0;
    for (int64_t i = 0; i < n; ++i)
    {
        const float di = float(double(a[i]) * s + double(d[i]));
        d[i] = di;
        t += double(di * di);
    }
    return t;
}

double UTsimdAxpySumSquares(float* d, const float* a, float s, int64_t n) noexcept
{
    const __m128 sv = utSplat(s);
    return utReduce(
        n, utSameOrApart(d, a, n),
        [=](int64_t i, int64_t k) { return UTsimdAxpySumSquaresSerial(d + i, a + i, s, k); },
        [=](int64_t i)
        {
            const __m128 di = _mm_add_ps(_mm_mul_ps(sv, utLoad(a + i)), utLoad(d + i));
            utStore(d + i, di);
            return _mm_mul_ps(di, di);
        },
        d, a);
}

int32_t UTsimdCountZerosSerial(const int32_t* a, int64_t n) noexcept
{
    uint32_t count = 0;
    for (int64_t i = 0; i < n; ++i)
        count += a[i] == 0;
    return int32_t(count);
}

int32_t UTsimdCountZeros(const int32_t* a, int64_t n) noexcept
{
    if (n <= 0)
        return 0;
    const int64_t begin = std::min<int64_t>(UTsimdPhase(a), n);
    const int64_t end = begin + (n - begin) / 4 * 4;
    uint32_t count = uint32_t(UTsimdCountZerosSerial(a, begin));
    count += uint32_t(UTsimdCountZerosSerial(a + end, n - end));

    __m128i lanes = _mm_setzero_si128();
    for (int64_t i = begin; i < end; i += 4)
        lanes = _mm_add_epi32(
            lanes, _mm_and_si128(_mm_cmpeq_epi32(utLoad(a + i), _mm_setzero_si128()), utOnes()));
    alignas(16) uint32_t l[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), lanes);
    return int32_t(count + l[0] + l[1] + l[2] + l[3]);
}
