/// Element-wise SIMD kernels: arithmetic, bitwise and move kernels over arrays of 32-bit
/// elements.
///
/// Every kernel takes the destination first and the count last (the masked kernels take the
/// count third and the mask last), follows the alignment shape of UT_Simd.h over all of its
/// arrays and does nothing for a count of 0 or less. Call a kernel only when UTsimdEnabled is
/// set; otherwise call its serial form (the same name with "Serial"), the plain ascending loop of
/// its one-by-one formula, or let UTsimdRun choose:
///
///     UTsimdRun(UTsimdAxpy, UTsimdAxpySerial, d, a, s, n);   // d[i] = s * a[i] + d[i]
///
/// The destination may be one of the sources (in place). The kernels check nothing (no null or
/// overlap test), allocate nothing and keep no state.
///
/// Float arithmetic rounds once per operation, the multiply-adds twice (never fused), and the
/// 4-wide body gives the same bits as the one-by-one parts, except where a comment below says
/// otherwise: the maximum and minimum kernels, the negation and the absolute value.
#pragma once

#include <cstdint>

// Float arithmetic, d[i] =

/// a[i] + b[i]
void UTsimdAdd(float* d, const float* a, const float* b, int64_t n) noexcept;
void UTsimdAddSerial(float* d, const float* a, const float* b, int64_t n) noexcept;
/// a[i] - b[i]
void UTsimdSub(float* d, const float* a, const float* b, int64_t n) noexcept;
void UTsimdSubSerial(float* d, const float* a, const float* b, int64_t n) noexcept;
/// a[i] * b[i]
void UTsimdMul(float* d, const float* a, const float* b, int64_t n) noexcept;
void UTsimdMulSerial(float* d, const float* a, const float* b, int64_t n) noexcept;

/// The larger of a[i] and b[i], by an ordered comparison in an order that differs between the
/// parts: one by one b[i] > a[i] ? b[i] : a[i], in the 4-wide body a[i] > b[i] ? a[i] : b[i].
/// So where either is NaN, or both are zeros, the one-by-one parts give a[i] and the body b[i].
void UTsimdMax(float* d, const float* a, const float* b, int64_t n) noexcept;
void UTsimdMaxSerial(float* d, const float* a, const float* b, int64_t n) noexcept;
/// The smaller of a[i] and b[i]: one by one b[i] < a[i] ? b[i] : a[i], in the body
/// a[i] < b[i] ? a[i] : b[i] (NaN or two zeros: a[i] one by one, b[i] in the body).
void UTsimdMin(float* d, const float* a, const float* b, int64_t n) noexcept;
void UTsimdMinSerial(float* d, const float* a, const float* b, int64_t n) noexcept;

/// a[i] + s
void UTsimdAddScalar(float* d, const float* a, float s, int64_t n) noexcept;
void UTsimdAddScalarSerial(float* d, const float* a, float s, int64_t n) noexcept;
/// a[i] - s
void UTsimdSubScalar(float* d, const float* a, float s, int64_t n) noexcept;
void UTsimdSubScalarSerial(float* d, const float* a, float s, int64_t n) noexcept;
/// s - a[i]
void UTsimdScalarSub(float* d, float s, const float* a, int64_t n) noexcept;
void UTsimdScalarSubSerial(float* d, float s, const float* a, int64_t n) noexcept;
/// s * a[i]
void UTsimdScale(float* d, const float* a, float s, int64_t n) noexcept;
void UTsimdScaleSerial(float* d, const float* a, float s, int64_t n) noexcept;
/// The larger of a[i] and s, as UTsimdMax with s for b[i].
void UTsimdMaxScalar(float* d, const float* a, float s, int64_t n) noexcept;
void UTsimdMaxScalarSerial(float* d, const float* a, float s, int64_t n) noexcept;
/// The smaller of a[i] and s, as UTsimdMin with s for b[i].
void UTsimdMinScalar(float* d, const float* a, float s, int64_t n) noexcept;
void UTsimdMinScalarSerial(float* d, const float* a, float s, int64_t n) noexcept;

// Multiply-adds: the product is rounded before the addition, d[i] =

/// a[i] * b[i] + d[i]
void UTsimdMulAccumulate(float* d, const float* a, const float* b, int64_t n) noexcept;
void UTsimdMulAccumulateSerial(float* d, const float* a, const float* b, int64_t n) noexcept;
/// s * a[i] + d[i]
void UTsimdAxpy(float* d, const float* a, float s, int64_t n) noexcept;
void UTsimdAxpySerial(float* d, const float* a, float s, int64_t n) noexcept;
/// d[i] * s + a[i]
void UTsimdScaleThenAdd(float* d, float s, const float* a, int64_t n) noexcept;
void UTsimdScaleThenAddSerial(float* d, float s, const float* a, int64_t n) noexcept;
/// d[i] * s + t (one array: always the aligned path)
void UTsimdScaleThenAddScalar(float* d, float s, float t, int64_t n) noexcept;
void UTsimdScaleThenAddScalarSerial(float* d, float s, float t, int64_t n) noexcept;
/// a[i] * d[i] + b[i]
void UTsimdMulThenAdd(float* d, const float* a, const float* b, int64_t n) noexcept;
void UTsimdMulThenAddSerial(float* d, const float* a, const float* b, int64_t n) noexcept;
/// a[i] * d[i] + s
void UTsimdMulThenAddScalar(float* d, const float* a, float s, int64_t n) noexcept;
void UTsimdMulThenAddScalarSerial(float* d, const float* a, float s, int64_t n) noexcept;

// Negation and absolute value: the 4-wide body computes another formula than the one-by-one
// parts.

/// -a[i]: one by one the sign bit flips; the body computes 0.0 - a[i], so +0.0 stays +0.0 there
/// and a NaN keeps its sign.
void UTsimdNegate(float* d, const float* a, int64_t n) noexcept;
void UTsimdNegateSerial(float* d, const float* a, int64_t n) noexcept;
/// |a[i]|: one by one the sign bit clears; the body computes max(0.0 - a[i], a[i]) with
/// max(x, y) = x > y ? x : y, so -0.0 stays -0.0 there and a NaN keeps its sign.
void UTsimdAbs(float* d, const float* a, int64_t n) noexcept;
void UTsimdAbsSerial(float* d, const float* a, int64_t n) noexcept;

// 32-bit integer and bitwise kernels (the addition wraps modulo 2^32), d[i] =

/// a[i] + b[i]
void UTsimdAddInt(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
void UTsimdAddIntSerial(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
/// a[i] + s
void UTsimdAddIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
void UTsimdAddIntScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
/// a[i] & b[i]
void UTsimdAnd(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
void UTsimdAndSerial(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
/// a[i] & s
void UTsimdAndScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
void UTsimdAndScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
/// a[i] | b[i]
void UTsimdOr(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
void UTsimdOrSerial(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
/// a[i] | s
void UTsimdOrScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
void UTsimdOrScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
/// a[i] ^ b[i]
void UTsimdXor(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
void UTsimdXorSerial(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
/// a[i] ^ s
void UTsimdXorScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
void UTsimdXorScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;

// Moves: 32-bit patterns copied as they are, never converted (a -0.0 or a NaN payload is kept).

/// d[i] = s.
void UTsimdFill(float* d, float s, int64_t n) noexcept;
void UTsimdFillSerial(float* d, float s, int64_t n) noexcept;
/// Exchanges a[i] and b[i]; a may equal b.
void UTsimdSwap(float* a, float* b, int64_t n) noexcept;
void UTsimdSwapSerial(float* a, float* b, int64_t n) noexcept;
/// d[i] = v where the word m[i] is 0, d[i] unchanged elsewhere (a float -0.0 in the mask is not
/// 0). Count third, mask last.
void UTsimdFillWhereZero(float* d, float v, int64_t n, const int32_t* m) noexcept;
void UTsimdFillWhereZeroSerial(float* d, float v, int64_t n, const int32_t* m) noexcept;
/// d[i] = a[i] where the word m[i] is 0, d[i] unchanged elsewhere. Count third, mask last.
void UTsimdCopyWhereZero(float* d, const float* a, int64_t n, const int32_t* m) noexcept;
void UTsimdCopyWhereZeroSerial(float* d, const float* a, int64_t n, const int32_t* m) noexcept;
