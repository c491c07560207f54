/// Single-precision array steps of the dense and sparse solvers.
///
/// Each step runs its SIMD kernel when UTsimdEnabled is set and otherwise the kernel's plain
/// ascending loop, which does nothing for a count below 1. d is written, the other arrays are
/// read; d may be one of them. The results of the two paths agree element by element, apart
/// from the sign of a zero where UTsimdScalarDivOrZero says so.
///
///     UTarrayAxpy(x, p, alpha, n);             // x[i] = alpha * p[i] + x[i]
///     UTarrayScaleThenAdd(p, beta, z, n);      // p[i] = p[i] * beta + z[i]
#pragma once

#include <simd/UT_Simd.h>
#include <simd/UT_SimdArith.h>
#include <simd/UT_SimdDivide.h>

#include <cstdint>

/// d[i] = a[i] + b[i]
inline void UTarrayAdd(float* d, const float* a, const float* b, int64_t n)
{
    UTsimdRun(UTsimdAdd, UTsimdAddSerial, d, a, b, n);
}

/// d[i] = a[i] - b[i]
inline void UTarraySub(float* d, const float* a, const float* b, int64_t n)
{
    UTsimdRun(UTsimdSub, UTsimdSubSerial, d, a, b, n);
}

/// d[i] = a[i] * b[i]
inline void UTarrayMul(float* d, const float* a, const float* b, int64_t n)
{
    UTsimdRun(UTsimdMul, UTsimdMulSerial, d, a, b, n);
}

/// d[i] = s * a[i]
inline void UTarrayScale(float* d, const float* a, float s, int64_t n)
{
    UTsimdRun(UTsimdScale, UTsimdScaleSerial, d, a, s, n);
}

/// d[i] = s * a[i] + d[i], two roundings.
inline void UTarrayAxpy(float* d, const float* a, float s, int64_t n)
{
    UTsimdRun(UTsimdAxpy, UTsimdAxpySerial, d, a, s, n);
}

/// d[i] = d[i] * s + a[i], two roundings.
inline void UTarrayScaleThenAdd(float* d, float s, const float* a, int64_t n)
{
    UTsimdRun(UTsimdScaleThenAdd, UTsimdScaleThenAddSerial, d, s, a, n);
}

/// d[i] = s / a[i], and 0 where a[i] is +0 or -0 (the plain loop divides by +infinity there,
/// so a negative s gives -0); a NaN a[i] gives NaN.
inline void UTarrayScalarDivOrZero(float* d, float s, const float* a, int64_t n)
{
    UTsimdRun(UTsimdScalarDivOrZero, UTsimdScalarDivOrZeroSerial, d, s, a, n);
}
