// Every loop of the kernels starts on a 64-byte fetch line: their bodies are a handful of
// instructions, and where they happen to fall against those lines moves their speed by tens of
// percent from one build to the next.
#if !defined(__clang__)
#pragma GCC optimize("align-loops=64")
#endif
#include "UT_ConvertArray.h"
#include "UT_CompilerTarget.h"

#include "UT_CpuFeatures.h"
#include "UT_TempBuffer.h"

#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <cpuid.h>
#include <immintrin.h>
#endif

// Every kernel is one template, ut_convert<D, S>, over the public element types; a half is
// handled as its 16 bits. Arrays that do not overlap go through blocks of theBlock elements,
// each written as a loop of fixed length over restrict pointers (which the compiler turns into
// vector code from -O2 on, with no check for overlap and no remainder) or with SSE2, AVX2 and
// F16C intrinsics where the rule needs more than a cast; the elements behind the last whole
// block take the element rule one by one. AVX2 and F16C are used when the processor has them
// and QUILLON_DISABLE_AVX is not set.

namespace
{
static_assert(sizeof(Imath::half) == sizeof(uint16_t));

/// Elements per vector block.
constexpr size_t theBlock = 64;

/// How an element type is stored: a half as its bits, everything else as itself.
template <typename T>
struct ut_Storage
{
    using type = T;
};
template <>
struct ut_Storage<Imath::half>
{
    using type = uint16_t;
};
template <typename T>
using ut_StorageT = typename ut_Storage<T>::type;

template <typename T>
constexpr bool ut_isHalf = std::is_same_v<T, Imath::half>;
template <typename T>
constexpr bool ut_isFloating = std::is_floating_point_v<T>;
template <typename T>
constexpr bool ut_isInteger = std::is_integral_v<T>;

// --- The element rules ----------------------------------------------------------------------

float ut_halfToFloat(uint16_t h)
{
    return imath_half_to_float_table[h].f;
}

/// Whether the magnitude bits of a float lie in the half rule's fast range: float exponents 113
/// to 141, half exponents 1 to 29.
constexpr bool ut_isFastHalf(uint32_t magnitude)
{
    return magnitude - (113u << 23) < (29u << 23);
}

/// The fast range's half: the exponent rebiased, the fraction rounded to 10 bits with ties away
/// from zero; a carry out of the fraction raises the exponent.
constexpr uint32_t ut_fastHalf(uint32_t bits)
{
    return (((bits & 0x7FFFFFFFu) - (112u << 23) + 0x1000u) >> 13) | ((bits >> 16) & 0x8000u);
}

uint16_t ut_floatToHalf(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude == 0)
        return 0;
    if (ut_isFastHalf(magnitude))
        return uint16_t(ut_fastHalf(bits));
    return imath_float_to_half(value);
}

/// x truncated toward zero to the signed integer I; beyond I's range the nearest limit, and 0
/// for a NaN. 2^31 and 2^63 are exact in float and double, so the limits compare exactly.
template <typename I, typename F>
I ut_truncate(F x)
{
    constexpr F limit = F(uint64_t(std::numeric_limits<I>::max()) + 1);
    if (!(x == x))
        return 0;
    if (x >= limit)
        return std::numeric_limits<I>::max();
    if (x <= -limit)
        return std::numeric_limits<I>::min();
    return I(x);
}

/// The uint64 rule: from 2^63 up, 2^63 comes off before the truncation and goes back on as the
/// top bit; below it, the int64 truncation reinterpreted.
template <typename F>
uint64_t ut_truncateUnsigned64(F x)
{
    constexpr F top = F(uint64_t(1) << 63);
    if (x >= top)
        return uint64_t(ut_truncate<int64_t>(x - top)) | (uint64_t(1) << 63);
    return uint64_t(ut_truncate<int64_t>(x));
}

/// The intermediate integer of a floating-point source: int32 for the narrow destinations and
/// int32 itself, int64 for uint32 and int64 (uint64 has its own rule).
template <typename D>
using ut_TruncationT = std::conditional_t<(sizeof(D) < 4 || std::is_same_v<D, int32_t>), int32_t,
                                          int64_t>;

/// One element of S converted to D.
template <typename D, typename S>
ut_StorageT<D> ut_convertElement(ut_StorageT<S> s)
{
    if constexpr (ut_isHalf<S>)
        return ut_convertElement<D, float>(ut_halfToFloat(s));
    else if constexpr (ut_isHalf<D>)
        return ut_floatToHalf(static_cast<float>(s));
    else if constexpr (ut_isFloating<S> && std::is_same_v<D, uint64_t>)
        return ut_truncateUnsigned64(s);
    else if constexpr (ut_isFloating<S> && ut_isInteger<D>)
        return static_cast<D>(ut_truncate<ut_TruncationT<D>>(s));
    else
        return static_cast<D>(s);
}

// --- Processor extensions beyond SSE2 ------------------------------------------------------

#if defined(__x86_64__) || defined(__i386__)
#define UT_CONVERT_X86 1
#endif

/// True when the processor has AVX2 and the AVX switch allows it.
bool ut_haveAVX2()
{
#if UT_CONVERT_X86
    static const bool have = __builtin_cpu_supports("avx2") && UTcpuAvxAllowed();
    return have;
#else
    return false;
#endif
}

/// True when the processor converts halves to floats itself (F16C) and the AVX switch allows
/// the VEX-encoded instructions.
bool ut_haveF16C()
{
#if UT_CONVERT_X86
    // F16C is bit 29 of ECX in leaf 1 (asked of cpuid itself: not every compiler's
    // __builtin_cpu_supports knows the name).
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool f16c = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 29));
    static const bool have = __builtin_cpu_supports("avx") && f16c && UTcpuAvxAllowed();
    return have;
#else
    return false;
#endif
}

// --- Vector blocks: theBlock elements from src to dst, which do not overlap ----------------

#if defined(__SSE2__)
/// Four floats or doubles truncated toward zero to int32 as the processor does it: exactly for
/// elements in the int32 range, 0x80000000 for everything else (NaN included).
inline __m128i ut_truncate4(const float* s)
{
    return _mm_cvttps_epi32(_mm_loadu_ps(s));
}

inline __m128i ut_truncate4(const double* s)
{
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_loadu_pd(s)),
                              _mm_cvttpd_epi32(_mm_loadu_pd(s + 2)));
}
#endif

#if UT_CONVERT_X86
// ut_truncateBlock with AVX2, eight elements to a step. The whole section is compiled for AVX2
// (the lambda too); it runs only when ut_haveAVX2() says so.
UT_TARGET_BEGIN("avx2")
template <typename F>
inline __m256i ut_truncate8(const F* s)
{
    if constexpr (std::is_same_v<F, float>)
        return _mm256_cvttps_epi32(_mm256_loadu_ps(s));
    else
        return _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_loadu_pd(s + 4)),
                                _mm256_cvttpd_epi32(_mm256_loadu_pd(s)));
}

template <typename D, typename F>
bool ut_truncateBlockAVX2(D* __restrict dst, const F* __restrict src)
{
    const __m256i indefinite = _mm256_set1_epi32(INT32_MIN);
    __m256i seen = _mm256_setzero_si256();
    const auto next = [&](size_t k) {
        const __m256i r = ut_truncate8(src + k);
        seen = _mm256_or_si256(seen, _mm256_cmpeq_epi32(r, indefinite));
        return r;
    };
    __m256i* const out = reinterpret_cast<__m256i*>(dst);
    if constexpr (sizeof(D) == 1)
    {
        // The packs work within 128-bit lanes: the last step puts the 32-bit groups in order.
        const __m256i low = _mm256_set1_epi32(0xFF);
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        for (size_t k = 0; k < theBlock; k += 32)
        {
            const __m256i a = _mm256_and_si256(next(k), low);
            const __m256i b = _mm256_and_si256(next(k + 8), low);
            const __m256i c = _mm256_and_si256(next(k + 16), low);
            const __m256i d = _mm256_and_si256(next(k + 24), low);
            const __m256i bytes =
                _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
            _mm256_storeu_si256(out + k / 32, _mm256_permutevar8x32_epi32(bytes, order));
        }
    }
    else if constexpr (sizeof(D) == 2)
    {
        for (size_t k = 0; k < theBlock; k += 16)
        {
            const __m256i a = _mm256_srai_epi32(_mm256_slli_epi32(next(k), 16), 16);
            const __m256i b = _mm256_srai_epi32(_mm256_slli_epi32(next(k + 8), 16), 16);
            _mm256_storeu_si256(out + k / 16,
                                _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8));
        }
    }
    else if constexpr (sizeof(D) == 4)
    {
        for (size_t k = 0; k < theBlock; k += 8)
            _mm256_storeu_si256(out + k / 8, next(k));
    }
    else
    {
        for (size_t k = 0; k < theBlock; k += 8)
        {
            const __m256i r = next(k);
            _mm256_storeu_si256(out + k / 4, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(r)));
            _mm256_storeu_si256(out + k / 4 + 1,
                                _mm256_cvtepi32_epi64(_mm256_extracti128_si256(r, 1)));
        }
    }
    return _mm256_testz_si256(seen, seen);
}
UT_TARGET_END
#endif

/// Converts a block of floats or doubles to the integer type D for the usual case, where every
/// element lies in the int32 range: there the int32 truncation, its low bits, its int64
/// sign extension and the uint64 rule all come from the processor's truncation. Returns false
/// when the processor met an element outside that range (it answers 0x80000000, which only
/// -2^31 itself gives as well); the block must then take the element rule.
template <typename D, typename F>
bool ut_truncateBlock(D* __restrict dst, const F* __restrict src)
{
#if UT_CONVERT_X86
    if (ut_haveAVX2())
        return ut_truncateBlockAVX2(dst, src);
#endif
#if defined(__SSE2__)
    const __m128i indefinite = _mm_set1_epi32(INT32_MIN);
    __m128i seen = _mm_setzero_si128();
    const auto next = [&](size_t k) {
        const __m128i r = ut_truncate4(src + k);
        seen = _mm_or_si128(seen, _mm_cmpeq_epi32(r, indefinite));
        return r;
    };
    __m128i* const out = reinterpret_cast<__m128i*>(dst);
    if constexpr (sizeof(D) == 1)
    {
        // Low bytes: masked, they pack without saturating.
        const __m128i low = _mm_set1_epi32(0xFF);
        for (size_t k = 0; k < theBlock; k += 16)
        {
            const __m128i a = _mm_and_si128(next(k), low);
            const __m128i b = _mm_and_si128(next(k + 4), low);
            const __m128i c = _mm_and_si128(next(k + 8), low);
            const __m128i d = _mm_and_si128(next(k + 12), low);
            _mm_storeu_si128(out + k / 16,
                             _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
        }
    }
    else if constexpr (sizeof(D) == 2)
    {
        // Low halves, sign-extended: they pack without saturating.
        for (size_t k = 0; k < theBlock; k += 8)
        {
            const __m128i a = _mm_srai_epi32(_mm_slli_epi32(next(k), 16), 16);
            const __m128i b = _mm_srai_epi32(_mm_slli_epi32(next(k + 4), 16), 16);
            _mm_storeu_si128(out + k / 8, _mm_packs_epi32(a, b));
        }
    }
    else if constexpr (sizeof(D) == 4)
    {
        for (size_t k = 0; k < theBlock; k += 4)
            _mm_storeu_si128(out + k / 4, next(k));
    }
    else
    {
        for (size_t k = 0; k < theBlock; k += 4)
        {
            const __m128i r = next(k);
            const __m128i sign = _mm_srai_epi32(r, 31);
            _mm_storeu_si128(out + k / 2, _mm_unpacklo_epi32(r, sign));
            _mm_storeu_si128(out + k / 2 + 1, _mm_unpackhi_epi32(r, sign));
        }
    }
    return _mm_movemask_epi8(seen) == 0;
#else
    (void)dst;
    (void)src;
    return false;
#endif
}

#if UT_CONVERT_X86
/// A block of halves to floats with vcvtph2ps. The instruction quiets a signalling NaN that
/// the table keeps as it is, so a block that holds any NaN is refused (false) and takes the
/// table.
[[gnu::target("avx,f16c")]] bool ut_halvesToFloatsF16C(float* __restrict dst,
                                                        const uint16_t* __restrict src)
{
    const __m128i magnitude = _mm_set1_epi16(0x7FFF);
    const __m128i infinity = _mm_set1_epi16(0x7C00);
    __m128i nan = _mm_setzero_si128();
    for (size_t k = 0; k < theBlock; k += 8)
    {
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        nan = _mm_or_si128(nan, _mm_cmpgt_epi16(_mm_and_si128(h, magnitude), infinity));
        _mm256_storeu_ps(dst + k, _mm256_cvtph_ps(h));
    }
    return _mm_testz_si128(nan, nan);
}
#endif

void ut_halvesToFloatsBlock(float* __restrict dst, const uint16_t* __restrict src)
{
#if UT_CONVERT_X86
    if (ut_haveF16C() && ut_halvesToFloatsF16C(dst, src))
        return;
#endif
    for (size_t k = 0; k < theBlock; ++k)
        dst[k] = ut_halfToFloat(src[k]);
}

/// A block of floats to halves: the fast path in every lane, written so that it vectorises,
/// then Imath for the lanes outside it.
[[gnu::always_inline]] inline void ut_floatsToHalves(uint16_t* __restrict dst,
                                                     const float* __restrict src)
{
    unsigned general = 0;
    for (size_t k = 0; k < theBlock; ++k)
    {
        const uint32_t bits = std::bit_cast<uint32_t>(src[k]);
        const uint32_t magnitude = bits & 0x7FFFFFFFu;
        const bool fast = ut_isFastHalf(magnitude);
        dst[k] = uint16_t(fast ? ut_fastHalf(bits) : 0);
        general |= !fast & (magnitude != 0);
    }
    if (!general)
        return;
    for (size_t k = 0; k < theBlock; ++k)
    {
        const uint32_t magnitude = std::bit_cast<uint32_t>(src[k]) & 0x7FFFFFFFu;
        if (magnitude != 0 && !ut_isFastHalf(magnitude))
            dst[k] = imath_float_to_half(src[k]);
    }
}

#if UT_CONVERT_X86
/// The same loop compiled for AVX2: eight lanes to a step.
[[gnu::target("avx2")]] void ut_floatsToHalvesAVX2(uint16_t* __restrict dst,
                                                    const float* __restrict src)
{
    ut_floatsToHalves(dst, src);
}
#endif

void ut_floatsToHalvesBlock(uint16_t* __restrict dst, const float* __restrict src)
{
#if UT_CONVERT_X86
    if (ut_haveAVX2())
        return ut_floatsToHalvesAVX2(dst, src);
#endif
    ut_floatsToHalves(dst, src);
}

template <typename D, typename S>
void ut_convertBlock(ut_StorageT<D>* __restrict dst, const ut_StorageT<S>* __restrict src)
{
    if constexpr (ut_isHalf<S>)
    {
        // Through the exact float32 values.
        if constexpr (std::is_same_v<D, float>)
            ut_halvesToFloatsBlock(dst, src);
        else
        {
            float f[theBlock];
            ut_halvesToFloatsBlock(f, src);
            ut_convertBlock<D, float>(dst, f);
        }
    }
    else if constexpr (ut_isHalf<D>)
    {
        if constexpr (std::is_same_v<S, float>)
            ut_floatsToHalvesBlock(dst, src);
        else
        {
            float f[theBlock];
            ut_convertBlock<float, S>(f, src);
            ut_floatsToHalvesBlock(dst, f);
        }
    }
    else if constexpr (ut_isFloating<S> && ut_isInteger<D>)
    {
        if (!ut_truncateBlock(dst, src))
        {
            for (size_t k = 0; k < theBlock; ++k)
                dst[k] = ut_convertElement<D, S>(src[k]);
        }
    }
    else
    {
        for (size_t k = 0; k < theBlock; ++k)
            dst[k] = static_cast<D>(src[k]);
    }
}

// --- Whole arrays -----------------------------------------------------------------------------

// Overlapping arrays are read and written through memcpy, which may alias anything: the two
// arrays are of different types, and the compiler would otherwise assume they do not meet.

template <typename T>
T ut_load(const T* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T>
void ut_store(T* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

template <typename D, typename S>
void ut_convertOverlapping(ut_StorageT<D>* dst, const ut_StorageT<S>* src, size_t i)
{
    ut_store(dst + i, ut_convertElement<D, S>(ut_load(src + i)));
}

/// Arrays apart: whole blocks, then the rest one by one.
template <typename D, typename S>
void ut_convertApart(ut_StorageT<D>* dst, const ut_StorageT<S>* src, size_t count)
{
    size_t i = 0;
    for (; i + theBlock <= count; i += theBlock)
        ut_convertBlock<D, S>(dst + i, src + i);
    for (; i < count; ++i)
        dst[i] = ut_convertElement<D, S>(src[i]);
}

/// dst at or below src, elements no wider: ascending, each block copied aside before it is
/// converted. A block's results end where the next block's source begins, so nothing unread
/// is overwritten.
template <typename D, typename S>
void ut_convertDownward(ut_StorageT<D>* dst, const ut_StorageT<S>* src, size_t count)
{
    ut_StorageT<S> block[theBlock];
    size_t i = 0;
    for (; i + theBlock <= count; i += theBlock)
    {
        std::memcpy(block, src + i, sizeof(block));
        ut_convertBlock<D, S>(dst + i, block);
    }
    for (; i < count; ++i)
        ut_convertOverlapping<D, S>(dst, src, i);
}

/// dst at or above src, elements wider: descending, each block copied aside before it is
/// converted. A block's results begin where its own source began, above everything unread.
template <typename D, typename S>
void ut_convertUpward(ut_StorageT<D>* dst, const ut_StorageT<S>* src, size_t count)
{
    const size_t whole = count - count % theBlock;
    for (size_t i = count; i-- > whole;)
        ut_convertOverlapping<D, S>(dst, src, i);
    ut_StorageT<S> block[theBlock];
    for (size_t i = whole; i > 0; i -= theBlock)
    {
        std::memcpy(block, src + i - theBlock, sizeof(block));
        ut_convertBlock<D, S>(dst + i - theBlock, block);
    }
}

template <typename D, typename S>
void ut_convert(ut_StorageT<D>* dst, const ut_StorageT<S>* src, size_t count)
{
    using DS = ut_StorageT<D>;
    using SS = ut_StorageT<S>;
    if (count == 0)
        return;
    const uintptr_t d = reinterpret_cast<uintptr_t>(dst);
    const uintptr_t s = reinterpret_cast<uintptr_t>(src);
    if (d + count * sizeof(DS) <= s || s + count * sizeof(SS) <= d)
        return ut_convertApart<D, S>(dst, src, count);

    if constexpr (sizeof(DS) <= sizeof(SS))
    {
        if (d <= s)
            return ut_convertDownward<D, S>(dst, src, count);
        // Towards higher addresses: the plain ascending loop, which reads what it wrote.
        for (size_t i = 0; i < count; ++i)
            ut_convertOverlapping<D, S>(dst, src, i);
    }
    else
    {
        if (d >= s)
            return ut_convertUpward<D, S>(dst, src, count);
        // Towards lower addresses every order overwrites source not yet read: convert a copy.
        UT_TempBuffer<SS> copy{int64_t(count)};
        std::memcpy(copy.data(), src, count * sizeof(SS));
        ut_convertApart<D, S>(dst, copy.data(), count);
    }
}
} // namespace

template <UT_ConvertElement D, UT_ConvertElement S>
    requires(!std::same_as<D, S>)
void UTconvertArray(D* dst, const S* src, size_t count)
{
    ut_convert<D, S>(reinterpret_cast<ut_StorageT<D>*>(dst),
                     reinterpret_cast<const ut_StorageT<S>*>(src), count);
}

uint16_t UTfloatToHalfBits(float value) noexcept
{
    return ut_floatToHalf(value);
}

// The 110 kernels, one row per destination type, the sources in the family's order.
#define UT_CONVERT(D, S) template void UTconvertArray<D, S>(D*, const S*, size_t);
#define UT_CONVERT_ROW(D, S1, S2, S3, S4, S5, S6, S7, S8, S9, S10)                             \
    UT_CONVERT(D, S1) UT_CONVERT(D, S2) UT_CONVERT(D, S3) UT_CONVERT(D, S4) UT_CONVERT(D, S5)  \
    UT_CONVERT(D, S6) UT_CONVERT(D, S7) UT_CONVERT(D, S8) UT_CONVERT(D, S9) UT_CONVERT(D, S10)
using ut_half = Imath::half;
UT_CONVERT_ROW(int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, float, double, ut_half, int64_t, uint64_t)
UT_CONVERT_ROW(uint8_t, int8_t, int16_t, uint16_t, int32_t, uint32_t, float, double, ut_half, int64_t, uint64_t)
UT_CONVERT_ROW(int16_t, int8_t, uint8_t, uint16_t, int32_t, uint32_t, float, double, ut_half, int64_t, uint64_t)
UT_CONVERT_ROW(uint16_t, int8_t, uint8_t, int16_t, int32_t, uint32_t, float, double, ut_half, int64_t, uint64_t)
UT_CONVERT_ROW(int32_t, int8_t, uint8_t, int16_t, uint16_t, uint32_t, float, double, ut_half, int64_t, uint64_t)
UT_CONVERT_ROW(uint32_t, int8_t, uint8_t, int16_t, uint16_t, int32_t, float, double, ut_half, int64_t, uint64_t)
UT_CONVERT_ROW(float, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, double, ut_half, int64_t, uint64_t)
UT_CONVERT_ROW(double, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, float, ut_half, int64_t, uint64_t)
UT_CONVERT_ROW(ut_half, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, float, double, int64_t, uint64_t)
UT_CONVERT_ROW(int64_t, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, float, double, ut_half, uint64_t)
UT_CONVERT_ROW(uint64_t, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, float, double, ut_half, int64_t)
#undef UT_CONVERT_ROW
#undef UT_CONVERT
