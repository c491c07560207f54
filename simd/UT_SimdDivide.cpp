/*
 * Divides and takes square roots over float arrays by handing small operation types to the loop
 * templates of UT_SimdShape.h. Each operation type pairs a one-element step with a four-lane step:
 * the templates run the first on the ends, or on every element when the arrays' phases differ, and
 * the second on the aligned groups between. A public kernel and its serial form name the same
 * operation type, so the serial form is the kernel's one-element step over the whole array.
 */
#include "UT_SimdDivide.h"

#include "UT_SimdShape.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float theInfinity = std::numeric_limits<float>::infinity();

// Both steps round the same IEEE quotient, so an element's place in the array does not change its
// bits.
struct ut_Div
{
    static float one(float a, float b) { return a / b; }
    static __m128 four(__m128 a, __m128 b) { return _mm_div_ps(a, b); }
};

struct ut_Sqrt
{
    static float one(float a) { return std::sqrt(a); }
    static __m128 four(__m128 a) { return _mm_sqrt_ps(a); }
};

struct ut_DivFast
{
    static float one(float a, float b) { return a / b; }
    // For 6 / 3 the lane gives 6 times an estimate of 1/3, within about 0.0007 of 2. A denormal
    // divisor counts as zero in the estimate and gives infinity.
    static __m128 four(__m128 a, __m128 b) { return _mm_mul_ps(a, _mm_rcp_ps(b)); }
};

// s is the first operand.
struct ut_ScalarDivFast
{
    static float one(float s, float a) { return s / a; }
    static __m128 four(__m128 s, __m128 a) { return _mm_mul_ps(_mm_rcp_ps(a), s); }
};

struct ut_ReciprocalFast
{
    static float one(float a) { return 1.0f / a; }
    static __m128 four(__m128 a) { return _mm_rcp_ps(a); }
};

struct ut_ReciprocalSqrtFast
{
    static float one(float a) { return 1.0f / std::sqrt(a); }
    static __m128 four(__m128 a) { return _mm_rsqrt_ps(a); }
};

struct ut_SqrtFast
{
    static float one(float a) { return std::sqrt(a); }
    // Going through the reciprocal keeps the ends exact: 0 becomes infinity and then 0 again,
    // whereas a * rsqrt(a) would be 0 * infinity, a NaN.
    static __m128 four(__m128 a) { return _mm_rcp_ps(_mm_rsqrt_ps(a)); }
};

// The divisor with +infinity in place of a zero.
inline float utNonZero(float x)
{
    // The comparison also catches -0.0; a NaN is unequal to 0 and passes through.
    return x == 0.0f ? theInfinity : x;
}

inline __m128 utNonZero(__m128 x)
{
    // Each lane of the mask is all ones or all zeros, so the and/andnot pair picks infinity or x
    // lane by lane.
    const __m128 zero = _mm_cmpeq_ps(x, _mm_setzero_ps());
    return _mm_or_ps(_mm_and_ps(zero, _mm_set1_ps(theInfinity)), _mm_andnot_ps(zero, x));
}

struct ut_DivOrZero
{
    static float one(float a, float b) { return a / utNonZero(b); }
    static __m128 four(__m128 a, __m128 b) { return _mm_div_ps(a, utNonZero(b)); }
};

// The body divides by the elements as they are and then puts +0.0 where they are zero.
struct ut_ScalarDivOrZero
{
    static float one(float s, float a) { return s / utNonZero(a); }
    static __m128 four(__m128 s, __m128 a)
    {
        // The mask comes from the divisor, so it clears whatever s / 0 gave, infinity or NaN. With
        // s = -2, the elements 0 and 4 give +0.0 and -0.5.
        const __m128 zero = _mm_cmpeq_ps(a, _mm_setzero_ps());
        return _mm_andnot_ps(zero, _mm_div_ps(s, a));
    }
};
} // namespace

void UTsimdDiv(float* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinary<ut_Div>(d, a, b, n);
}
void UTsimdDivSerial(float* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_Div>(d, a, b, n);
}

void UTsimdScalarDiv(float* d, float s, const float* a, int64_t n) noexcept
{
    // The scalar takes the place of the dividend, so the same operation type yields s / a[i].
    UTsimdScalarWith<ut_Div>(d, s, a, n);
}
void UTsimdScalarDivSerial(float* d, float s, const float* a, int64_t n) noexcept
{
    UTsimdScalarWithSerial<ut_Div>(d, s, a, n);
}

void UTsimdSqrt(float* d, const float* a, int64_t n) noexcept
{
    UTsimdUnary<ut_Sqrt>(d, a, n);
}
void UTsimdSqrtSerial(float* d, const float* a, int64_t n) noexcept
{
    UTsimdUnarySerial<ut_Sqrt>(d, a, n);
}

void UTsimdDivFast(float* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinary<ut_DivFast>(d, a, b, n);
}
void UTsimdDivFastSerial(float* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_DivFast>(d, a, b, n);
}

void UTsimdScalarDivFast(float* d, float s, const float* a, int64_t n) noexcept
{
    UTsimdScalarWith<ut_ScalarDivFast>(d, s, a, n);
}
void UTsimdScalarDivFastSerial(float* d, float s, const float* a, int64_t n) noexcept
{
    UTsimdScalarWithSerial<ut_ScalarDivFast>(d, s, a, n);
}

void UTsimdReciprocalFast(float* d, const float* a, int64_t n) noexcept
{
    UTsimdUnary<ut_ReciprocalFast>(d, a, n);
}
void UTsimdReciprocalFastSerial(float* d, const float* a, int64_t n) noexcept
{
    UTsimdUnarySerial<ut_ReciprocalFast>(d, a, n);
}

void UTsimdReciprocalSqrtFast(float* d, const float* a, int64_t n) noexcept
{
    UTsimdUnary<ut_ReciprocalSqrtFast>(d, a, n);
}
void UTsimdReciprocalSqrtFastSerial(float* d, const float* a, int64_t n) noexcept
{
    UTsimdUnarySerial<ut_ReciprocalSqrtFast>(d, a, n);
}

void UTsimdSqrtFast(float* d, const float* a, int64_t n) noexcept
{
    UTsimdUnary<ut_SqrtFast>(d, a, n);
}
void UTsimdSqrtFastSerial(float* d, const float* a, int64_t n) noexcept
{
    UTsimdUnarySerial<ut_SqrtFast>(d, a, n);
}

void UTsimdDivOrZero(float* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinary<ut_DivOrZero>(d, a, b, n);
}
void UTsimdDivOrZeroSerial(float* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_DivOrZero>(d, a, b, n);
}

void UTsimdScalarDivOrZero(float* d, float s, const float* a, int64_t n) noexcept
{
    UTsimdScalarWith<ut_ScalarDivOrZero>(d, s, a, n);
}
void UTsimdScalarDivOrZeroSerial(float* d, float s, const float* a, int64_t n) noexcept
{
    UTsimdScalarWithSerial<ut_ScalarDivOrZero>(d, s, a, n);
}
