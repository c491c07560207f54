/// SIMD kernels of division and square root over float arrays.
///
/// Three kinds, all with the conventions of UT_SimdArith.h (destination first, count last,
/// the alignment shape of UT_Simd.h, nothing done for a count of 0 or less, each kernel beside
/// its serial form, the plain loop to run when UTsimdEnabled is off):
/// - exact kernels: one IEEE division or square root per element, the same bits in every part
///   of the array;
/// - fast kernels: the 4-wide body uses the processor's reciprocal or reciprocal-square-root
///   estimate (relative error at most 1.5 * 2^-12) without refinement, while the one-by-one
///   parts (at most three elements at each end, or every element when the phases differ) and
///   the serial form stay exact;
/// - division-or-zero kernels: a zero divisor gives zero.
///
/// z(x) below is +infinity where x compares equal to 0 (+0.0 or -0.0), and x elsewhere.
#pragma once

#include <cstdint>

// Exact kernels, d[i] =

/// a[i] / b[i]
void UTsimdDiv(float* d, const float* a, const float* b, int64_t n) noexcept;
void UTsimdDivSerial(float* d, const float* a, const float* b, int64_t n) noexcept;
/// s / a[i]
void UTsimdScalarDiv(float* d, float s, const float* a, int64_t n) noexcept;
void UTsimdScalarDivSerial(float* d, float s, const float* a, int64_t n) noexcept;
/// sqrt(a[i]): NaN for a negative element. One by one that is the standard function's result,
/// with its domain error; the body reports nothing.
void UTsimdSqrt(float* d, const float* a, int64_t n) noexcept;
void UTsimdSqrtSerial(float* d, const float* a, int64_t n) noexcept;

// Fast kernels: one by one, then in the body, d[i] =

/// a[i] / b[i]; a[i] * rcp(b[i])
void UTsimdDivFast(float* d, const float* a, const float* b, int64_t n) noexcept;
void UTsimdDivFastSerial(float* d, const float* a, const float* b, int64_t n) noexcept;
/// s / a[i]; rcp(a[i]) * s
void UTsimdScalarDivFast(float* d, float s, const float* a, int64_t n) noexcept;
void UTsimdScalarDivFastSerial(float* d, float s, const float* a, int64_t n) noexcept;
/// 1 / a[i]; rcp(a[i])
void UTsimdReciprocalFast(float* d, const float* a, int64_t n) noexcept;
void UTsimdReciprocalFastSerial(float* d, const float* a, int64_t n) noexcept;
/// 1 / sqrt(a[i]) (two roundings); rsqrt(a[i])
void UTsimdReciprocalSqrtFast(float* d, const float* a, int64_t n) noexcept;
void UTsimdReciprocalSqrtFastSerial(float* d, const float* a, int64_t n) noexcept;
/// sqrt(a[i]); rcp(rsqrt(a[i])), so 0 and +infinity come out exact in both parts
void UTsimdSqrtFast(float* d, const float* a, int64_t n) noexcept;
void UTsimdSqrtFastSerial(float* d, const float* a, int64_t n) noexcept;

// Division or zero.

/// d[i] = a[i] / z(b[i]) in every part: where b[i] is zero, +0.0 or -0.0 by the sign of a
/// finite a[i], NaN for an infinite or NaN a[i].
void UTsimdDivOrZero(float* d, const float* a, const float* b, int64_t n) noexcept;
void UTsimdDivOrZeroSerial(float* d, const float* a, const float* b, int64_t n) noexcept;
/// d[i] = s / z(a[i]) one by one; in the body +0.0 where a[i] is zero and s / a[i] elsewhere.
/// So a zero element gives +0.0 in the body but -0.0 one by one for a negative s, and NaN one by
/// one for an infinite s. With s = 1: the inverse of a diagonal in which zeros stay zero.
void UTsimdScalarDivOrZero(float* d, float s, const float* a, int64_t n) noexcept;
void UTsimdScalarDivOrZeroSerial(float* d, float s, const float* a, int64_t n) noexcept;
