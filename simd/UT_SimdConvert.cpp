#include "UT_SimdConvert.h"

#include "UT_SimdShape.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
/// The integer indefinite value: what the processor's conversions give for NaN, infinities and
/// floats outside the int32 range.
constexpr int32_t theIndefinite = std::numeric_limits<int32_t>::min();

/// Truncation toward zero with the processor's out-of-range rule.
inline int32_t utTruncate(float x)
{
    if (x >= -2147483648.0f && x < 2147483648.0f)
        return int32_t(x);
    return theIndefinite;
}

inline int32_t utFloor(float x)
{
    return utTruncate(std::floor(x));
}

/// MXCSR's rounding control: bits 13 and 14; round down is bit 13 alone.
constexpr unsigned theRoundingBits = 0x6000u;
constexpr unsigned theRoundDown = 0x2000u;

/// Rounds down for the lifetime of the scope, then puts the saved rounding back and keeps the
/// exception flags raised meanwhile.
class ut_RoundDownScope
{
public:
    ut_RoundDownScope() : mySaved(_mm_getcsr())
    {
        _mm_setcsr((mySaved & ~theRoundingBits) | theRoundDown);
    }
    ~ut_RoundDownScope()
    {
        _mm_setcsr((_mm_getcsr() & ~theRoundingBits) | (mySaved & theRoundingBits));
    }
    ut_RoundDownScope(const ut_RoundDownScope&) = delete;
    ut_RoundDownScope& operator=(const ut_RoundDownScope&) = delete;

private:
    unsigned mySaved;
};

struct ut_FloatToInt
{
    static int32_t one(float a) { return utTruncate(a); }
    static __m128i four(__m128 a) { return _mm_cvttps_epi32(a); }
};

/// One element of the split: the floor, and the fraction from the value read before either
/// store (f may be x).
inline void utSplitOne(int32_t* i, float* f, const float* x, int64_t k)
{
    const float xk = x[k];
    const int32_t ik = utFloor(xk);
    i[k] = ik;
    f[k] = xk - float(ik);
}

/// The 4-wide split over the groups of [begin, end): first every floor under round-down, then
/// the fractions under the caller's rounding, so that they equal the one-by-one fractions. The
/// integer to float conversion is exact either way (every floor is an integer value of a float,
/// or the indefinite value, -2^31).
void utSplitBody(int32_t* i, float* f, const float* x, UT_SimdBody body)
{
    if (body.begin == body.end)
        return;
    {
        const ut_RoundDownScope roundDown;
        for (int64_t k = body.begin; k < body.end; k += 4)
            utStore(i + k, _mm_cvtps_epi32(utLoad(x + k)));
    }
    for (int64_t k = body.begin; k < body.end; k += 4)
        utStore(f + k, _mm_sub_ps(utLoad(x + k), _mm_cvtepi32_ps(utLoad(i + k))));
}

struct ut_Clamp
{
    float lo;
    float hi;
    float one(float a) const
    {
        if (a <= lo)
            return lo;
        if (a >= hi)
            return hi;
        return a;
    }
    __m128 four(__m128 a) const { return _mm_max_ps(utSplat(lo), _mm_min_ps(utSplat(hi), a)); }
};

/// scale * a + offset clamped to [0, max], one element or four.
struct ut_ScaleOffset
{
    float scale;
    float max;
    float offset;
    float one(float a) const
    {
        const float t = scale * a + offset;
        if (t <= 0.0f)
            return 0.0f;
        if (t >= max)
            return max;
        return t;
    }
    __m128 four(__m128 a) const
    {
        const __m128 t = _mm_add_ps(_mm_mul_ps(utSplat(scale), a), utSplat(offset));
        return _mm_max_ps(_mm_min_ps(t, utSplat(max)), _mm_setzero_ps());
    }
};

/// The clamped values of a, truncated, stored as their low 8 or 16 bits. The shape follows the
/// float source alone.
template <typename U>
void utScaleOffsetToInt(U* d, const float* a, const ut_ScaleOffset& op, int64_t n)
{
    const auto one = [&](int64_t i) { d[i] = U(uint32_t(utTruncate(op.one(a[i])))); };
    const UT_SimdBody body = UTsimdShapeEdges(n, one, a);
    for (int64_t i = body.begin; i < body.end; i += 4)
    {
        const __m128i v = _mm_cvttps_epi32(op.four(utLoad(a + i)));
        if constexpr (sizeof(U) == 1)
        {
            // Keep the low byte of each lane, then narrow: 32 to 16 to 8 bits, nothing saturates.
            const __m128i low = _mm_and_si128(v, _mm_set1_epi32(0xFF));
            const __m128i halves = _mm_packs_epi32(low, low);
            const __m128i bytes = _mm_packus_epi16(halves, halves);
            const int32_t word = _mm_cvtsi128_si32(bytes);
            std::memcpy(d + i, &word, sizeof(word));
        }
        else
        {
            // Sign-extend the low 16 bits of each lane so that the signed narrowing keeps them.
            const __m128i low = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_packs_epi32(low, low));
        }
    }
}

template <typename U>
void utScaleOffsetToIntSerial(U* d, const float* a, const ut_ScaleOffset& op, int64_t n)
{
    UTsimdSerial(n, [&](int64_t i) { d[i] = U(uint32_t(utTruncate(op.one(a[i])))); });
}

template <typename Step> void utFloatKernel(float* d, const float* a, const Step& op, int64_t n)
{
    UTsimdShape(
        n, [&](int64_t i) { d[i] = op.one(a[i]); },
        [&](int64_t i) { utStore(d + i, op.four(utLoad(a + i))); }, d, a);
}

template <typename Step> void utFloatSerial(float* d, const float* a, const Step& op, int64_t n)
{
    UTsimdSerial(n, [&](int64_t i) { d[i] = op.one(a[i]); });
}

/// T[k] = k / 255 rounded to six decimals, then to the nearest float.
constexpr std::array<float, 256> theU8Table = []
{
    std::array<float, 256> table{};
    for (int k = 0; k < 256; ++k)
    {
        const int millionths = (2 * k * 1000000 + 255) / 510; // k * 10^6 / 255, rounded
        table[k] = float(millionths) / 1000000.0f;
    }
    return table;
}();
} // namespace

void UTsimdFloatToInt(int32_t* d, const float* a, int64_t n) noexcept
{
    UTsimdUnary<ut_FloatToInt>(d, a, n);
}
void UTsimdFloatToIntSerial(int32_t* d, const float* a, int64_t n) noexcept
{
    UTsimdUnarySerial<ut_FloatToInt>(d, a, n);
}

void UTsimdFloorToInt(int32_t* d, const float* a, int64_t n) noexcept
{
    const UT_SimdBody body = UTsimdShapeEdges(
        n, [=](int64_t i) { d[i] = utFloor(a[i]); }, d, a);
    if (body.begin == body.end)
        return;
    const ut_RoundDownScope roundDown;
    for (int64_t i = body.begin; i < body.end; i += 4)
        utStore(d + i, _mm_cvtps_epi32(utLoad(a + i)));
}
void UTsimdFloorToIntSerial(int32_t* d, const float* a, int64_t n) noexcept
{
    UTsimdSerial(n, [=](int64_t i) { d[i] = utFloor(a[i]); });
}

void UTsimdSplitFloor(int32_t* i, float* f, const float* x, int64_t n) noexcept
{
    utSplitBody(i, f, x,
                UTsimdShapeEdges(
                    n, [=](int64_t k) { utSplitOne(i, f, x, k); }, i, f, x));
}
void UTsimdSplitFloorSerial(int32_t* i, float* f, const float* x, int64_t n) noexcept
{
    UTsimdSerial(n, [=](int64_t k) { utSplitOne(i, f, x, k); });
}

void UTsimdSplitFloorInPlace(int32_t* i, float* x, int64_t n) noexcept
{
    utSplitBody(i, x, x,
                UTsimdShapeEdges(
                    n, [=](int64_t k) { utSplitOne(i, x, x, k); }, i, x));
}
void UTsimdSplitFloorInPlaceSerial(int32_t* i, float* x, int64_t n) noexcept
{
    UTsimdSerial(n, [=](int64_t k) { utSplitOne(i, x, x, k); });
}

void UTsimdClamp(float* d, const float* a, float lo, float hi, int64_t n) noexcept
{
    utFloatKernel(d, a, ut_Clamp{lo, hi}, n);
}
void UTsimdClampSerial(float* d, const float* a, float lo, float hi, int64_t n) noexcept
{
    utFloatSerial(d, a, ut_Clamp{lo, hi}, n);
}

void UTsimdFloatToU8(uint8_t* d, const float* a, float scale, float max, float offset,
                     int64_t n) noexcept
{
    utScaleOffsetToInt(d, a, ut_ScaleOffset{scale, max, offset}, n);
}
void UTsimdFloatToU8Serial(uint8_t* d, const float* a, float scale, float max, float offset,
                           int64_t n) noexcept
{
    utScaleOffsetToIntSerial(d, a, ut_ScaleOffset{scale, max, offset}, n);
}

void UTsimdFloatToU16(uint16_t* d, const float* a, float scale, float max, float offset,
                      int64_t n) noexcept
{
    utScaleOffsetToInt(d, a, ut_ScaleOffset{scale, max, offset}, n);
}
void UTsimdFloatToU16Serial(uint16_t* d, const float* a, float scale, float max, float offset,
                            int64_t n) noexcept
{
    utScaleOffsetToIntSerial(d, a, ut_ScaleOffset{scale, max, offset}, n);
}

void UTsimdScaleOffsetClamp(float* d, const float* a, float scale, float max, float offset,
                            int64_t n) noexcept
{
    utFloatKernel(d, a, ut_ScaleOffset{scale, max, offset}, n);
}
void UTsimdScaleOffsetClampSerial(float* d, const float* a, float scale, float max, float offset,
                                  int64_t n) noexcept
{
    utFloatSerial(d, a, ut_ScaleOffset{scale, max, offset}, n);
}

void UTsimdFloatToU8Rounded(uint8_t* d, const float* a, float scale, float max, float offset,
                            int64_t n) noexcept
{
    UTsimdFloatToU8(d, a, scale, max, offset + 0.5f, n);
}
void UTsimdFloatToU8RoundedSerial(uint8_t* d, const float* a, float scale, float max, float offset,
                                  int64_t n) noexcept
{
    UTsimdFloatToU8Serial(d, a, scale, max, offset + 0.5f, n);
}

void UTsimdFloatToU16Rounded(uint16_t* d, const float* a, float scale, float max, float offset,
                             int64_t n) noexcept
{
    UTsimdFloatToU16(d, a, scale, max, offset + 0.5f, n);
}
void UTsimdFloatToU16RoundedSerial(uint16_t* d, const float* a, float scale, float max,
                                   float offset, int64_t n) noexcept
{
    UTsimdFloatToU16Serial(d, a, scale, max, offset + 0.5f, n);
}

void UTsimdScaleOffsetClampRounded(float* d, const float* a, float scale, float max, float offset,
                                   int64_t n) noexcept
{
    UTsimdScaleOffsetClamp(d, a, scale, max, offset + 0.5f, n);
}
void UTsimdScaleOffsetClampRoundedSerial(float* d, const float* a, float scale, float max,
                                         float offset, int64_t n) noexcept
{
    UTsimdScaleOffsetClampSerial(d, a, scale, max, offset + 0.5f, n);
}

void UTsimdU8ToFloat(float* d, const uint8_t* a, float scale, uint8_t offset, int64_t n) noexcept
{
    if (scale == 255.0f && offset == 0)
    {
        for (int64_t i = 0; i < n; ++i)
            d[i] = theU8Table[a[i]];
        return;
    }
    const float r = 1.0f / scale;
    for (int64_t i = 0; i < n; ++i)
        d[i] = float(int32_t(a[i]) - int32_t(offset)) * r;
}

void UTsimdU16ToFloat(float* d, const uint16_t* a, float scale, uint16_t offset, int64_t n) noexcept
{
    const float r = 1.0f / scale;
    for (int64_t i = 0; i < n; ++i)
        d[i] = float(int32_t(a[i]) - int32_t(offset)) * r;
}

void UTsimdUnscaleOffset(float* d, const float* a, float scale, float offset, int64_t n) noexcept
{
    const float r = 1.0f / scale;
    for (int64_t i = 0; i < n; ++i)
        d[i] = (a[i] - offset) * r;
}
