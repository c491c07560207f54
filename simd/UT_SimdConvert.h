/// SIMD kernels that change the type or the range of float arrays: float to int32 by
/// truncation and by floor, the split into integer and fraction parts, the clamp, and the
/// fixed-point conversions between float and 8-bit, 16-bit or float ranges.
///
/// The conventions of UT_SimdArith.h hold (each kernel beside its serial form, the plain loop to
/// run when UTsimdEnabled is off), with the scale, bound and offset before the count. A float
/// that is NaN, infinite or outside the int32 range converts to the smallest int32 (only the sign
/// bit set) in every part of the array. The conversions from 8-bit, 16-bit and float ranges back
/// to float have no 4-wide form: they are one loop and need no serial twin.
#pragma once

#include <cstdint>

/// d[i] = a[i] truncated toward zero.
void UTsimdFloatToInt(int32_t* d, const float* a, int64_t n) noexcept;
void UTsimdFloatToIntSerial(int32_t* d, const float* a, int64_t n) noexcept;

/// d[i] = floor(a[i]). The 4-wide body converts with the calling thread's MXCSR rounding set to
/// round down, and puts the caller's rounding back when it is done (the exception flags stay as
/// the conversions left them).
void UTsimdFloorToInt(int32_t* d, const float* a, int64_t n) noexcept;
void UTsimdFloorToIntSerial(int32_t* d, const float* a, int64_t n) noexcept;

/// i[k] = floor(x[k]) and f[k] = x[k] - float(i[k]), a fraction in [0, 1] for |x[k]| < 2^31
/// (1.0 only where the exact fraction of a tiny negative x[k] rounds up to it). The floors of
/// the body are taken as in UTsimdFloorToInt; the fractions in the caller's rounding, as one by
/// one. f may equal x.
void UTsimdSplitFloor(int32_t* i, float* f, const float* x, int64_t n) noexcept;
void UTsimdSplitFloorSerial(int32_t* i, float* f, const float* x, int64_t n) noexcept;
/// UTsimdSplitFloor with the fractions written over x.
void UTsimdSplitFloorInPlace(int32_t* i, float* x, int64_t n) noexcept;
void UTsimdSplitFloorInPlaceSerial(int32_t* i, float* x, int64_t n) noexcept;

/// d[i] = a[i] clamped to [lo, hi]. One by one: lo where a[i] <= lo, else hi where a[i] >= hi,
/// else a[i]. The body computes max(lo, min(hi, a[i])) (min(x, y) = x < y ? x : y, max likewise),
/// so with lo <= hi the parts differ only in the sign of a zero result; a NaN passes through
/// both. With crossed bounds one by one gives hi above them, the body lo.
void UTsimdClamp(float* d, const float* a, float lo, float hi, int64_t n) noexcept;
void UTsimdClampSerial(float* d, const float* a, float lo, float hi, int64_t n) noexcept;

/// t = scale * a[i] + offset (two roundings), clamped to [0, max], truncated, and the low 8
/// bits stored. One by one t <= 0 gives 0 and t >= max gives max; the body computes
/// max(min(t, max), 0). A NaN t gives 0 one by one and max in the body. Aligns on a alone: the
/// alignment of d does not matter. max is expected in [0, 255].
void UTsimdFloatToU8(uint8_t* d, const float* a, float scale, float max, float offset,
                     int64_t n) noexcept;
void UTsimdFloatToU8Serial(uint8_t* d, const float* a, float scale, float max, float offset,
                           int64_t n) noexcept;
/// As UTsimdFloatToU8, the low 16 bits; max is expected in [0, 65535].
void UTsimdFloatToU16(uint16_t* d, const float* a, float scale, float max, float offset,
                      int64_t n) noexcept;
void UTsimdFloatToU16Serial(uint16_t* d, const float* a, float scale, float max, float offset,
                            int64_t n) noexcept;
/// As UTsimdFloatToU8 with the clamped float stored: a NaN t gives NaN one by one and max in the
/// body.
void UTsimdScaleOffsetClamp(float* d, const float* a, float scale, float max, float offset,
                            int64_t n) noexcept;
void UTsimdScaleOffsetClampSerial(float* d, const float* a, float scale, float max, float offset,
                                  int64_t n) noexcept;

/// The same with offset + 0.5 (a float addition): for t >= 0, rounding to nearest with halves up
/// in place of the truncation.
void UTsimdFloatToU8Rounded(uint8_t* d, const float* a, float scale, float max, float offset,
                            int64_t n) noexcept;
void UTsimdFloatToU8RoundedSerial(uint8_t* d, const float* a, float scale, float max, float offset,
                                  int64_t n) noexcept;
void UTsimdFloatToU16Rounded(uint16_t* d, const float* a, float scale, float max, float offset,
                             int64_t n) noexcept;
void UTsimdFloatToU16RoundedSerial(uint16_t* d, const float* a, float scale, float max,
                                   float offset, int64_t n) noexcept;
void UTsimdScaleOffsetClampRounded(float* d, const float* a, float scale, float max, float offset,
                                   int64_t n) noexcept;
void UTsimdScaleOffsetClampRoundedSerial(float* d, const float* a, float scale, float max,
                                         float offset, int64_t n) noexcept;

/// d[i] = float(a[i] - offset) * r with r = 1 / scale in float (an integer subtraction, which
/// may go below 0). Scale exactly 255 with offset 0 reads a table instead: d[i] = T[a[i]], T[k]
/// being k / 255 rounded to six decimals (T[1] = 0.003922, T[255] = 1).
void UTsimdU8ToFloat(float* d, const uint8_t* a, float scale, uint8_t offset, int64_t n) noexcept;
/// d[i] = float(a[i] - offset) * r with r = 1 / scale in float.
void UTsimdU16ToFloat(float* d, const uint16_t* a, float scale, uint16_t offset,
                      int64_t n) noexcept;
/// d[i] = (a[i] - offset) * r with r = 1 / scale in float.
void UTsimdUnscaleOffset(float* d, const float* a, float scale, float offset, int64_t n) noexcept;
