/// SIMD comparison kernels: two arrays, or an array and a scalar, to an array of 32-bit truth
/// values, 1 where the relation holds and 0 where it does not, whatever the alignment.
///
/// Six relations, for int32 and float elements, against a second array (d, a, b, n) or against a
/// scalar (d, a, s, n): d[i] = 1 when a[i] R b[i] (or a[i] R s) holds, else 0. Integers compare
/// as signed 32-bit numbers. Floats use the ordered IEEE comparisons: a NaN on either side makes
/// every relation false but NotEqual, which it makes true; +0.0 and -0.0 are equal.
///
/// Every kernel exists under two names, UTsimdCmp... and UTsimdTest..., with the same behaviour.
/// The conventions of UT_SimdArith.h hold (the alignment shape over d and the source arrays, the
/// serial form beside each UTsimdCmp kernel for the plain loop when UTsimdEnabled is off). The
/// integer array forms may be called with d equal to a or b. The 1/0 results suit the masked
/// kernels of UT_SimdArith.h, which take any non-zero word as true.
#pragma once

#include <cstdint>

// a[i] = b[i] (or s)
void UTsimdCmpEqualInt(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
void UTsimdCmpEqualIntSerial(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
inline void UTsimdTestEqualInt(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdCmpEqualInt(d, a, b, n);
}
void UTsimdCmpEqualIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
void UTsimdCmpEqualIntScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
inline void UTsimdTestEqualIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    UTsimdCmpEqualIntScalar(d, a, s, n);
}
void UTsimdCmpEqualFloat(int32_t* d, const float* a, const float* b, int64_t n) noexcept;
void UTsimdCmpEqualFloatSerial(int32_t* d, const float* a, const float* b, int64_t n) noexcept;
inline void UTsimdTestEqualFloat(int32_t* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdCmpEqualFloat(d, a, b, n);
}
void UTsimdCmpEqualFloatScalar(int32_t* d, const float* a, float s, int64_t n) noexcept;
void UTsimdCmpEqualFloatScalarSerial(int32_t* d, const float* a, float s, int64_t n) noexcept;
inline void UTsimdTestEqualFloatScalar(int32_t* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdCmpEqualFloatScalar(d, a, s, n);
}

// a[i] >= b[i] (or s)
void UTsimdCmpGreaterEqualInt(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
void UTsimdCmpGreaterEqualIntSerial(int32_t* d, const int32_t* a, const int32_t* b,
                                    int64_t n) noexcept;
inline void UTsimdTestGreaterEqualInt(int32_t* d, const int32_t* a, const int32_t* b,
                                      int64_t n) noexcept
{
    UTsimdCmpGreaterEqualInt(d, a, b, n);
}
void UTsimdCmpGreaterEqualIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
void UTsimdCmpGreaterEqualIntScalarSerial(int32_t* d, const int32_t* a, int32_t s,
                                          int64_t n) noexcept;
inline void UTsimdTestGreaterEqualIntScalar(int32_t* d, const int32_t* a, int32_t s,
                                            int64_t n) noexcept
{
    UTsimdCmpGreaterEqualIntScalar(d, a, s, n);
}
void UTsimdCmpGreaterEqualFloat(int32_t* d, const float* a, const float* b, int64_t n) noexcept;
void UTsimdCmpGreaterEqualFloatSerial(int32_t* d, const float* a, const float* b,
                                      int64_t n) noexcept;
inline void UTsimdTestGreaterEqualFloat(int32_t* d, const float* a, const float* b,
                                        int64_t n) noexcept
{
    UTsimdCmpGreaterEqualFloat(d, a, b, n);
}
void UTsimdCmpGreaterEqualFloatScalar(int32_t* d, const float* a, float s, int64_t n) noexcept;
void UTsimdCmpGreaterEqualFloatScalarSerial(int32_t* d, const float* a, float s,
                                            int64_t n) noexcept;
inline void UTsimdTestGreaterEqualFloatScalar(int32_t* d, const float* a, float s,
                                              int64_t n) noexcept
{
    UTsimdCmpGreaterEqualFloatScalar(d, a, s, n);
}

// a[i] > b[i] (or s)
void UTsimdCmpGreaterInt(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
void UTsimdCmpGreaterIntSerial(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
inline void UTsimdTestGreaterInt(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdCmpGreaterInt(d, a, b, n);
}
void UTsimdCmpGreaterIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
void UTsimdCmpGreaterIntScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
inline void UTsimdTestGreaterIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    UTsimdCmpGreaterIntScalar(d, a, s, n);
}
void UTsimdCmpGreaterFloat(int32_t* d, const float* a, const float* b, int64_t n) noexcept;
void UTsimdCmpGreaterFloatSerial(int32_t* d, const float* a, const float* b, int64_t n) noexcept;
inline void UTsimdTestGreaterFloat(int32_t* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdCmpGreaterFloat(d, a, b, n);
}
void UTsimdCmpGreaterFloatScalar(int32_t* d, const float* a, float s, int64_t n) noexcept;
void UTsimdCmpGreaterFloatScalarSerial(int32_t* d, const float* a, float s, int64_t n) noexcept;
inline void UTsimdTestGreaterFloatScalar(int32_t* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdCmpGreaterFloatScalar(d, a, s, n);
}

// a[i] <= b[i] (or s)
void UTsimdCmpLessEqualInt(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
void UTsimdCmpLessEqualIntSerial(int32_t* d, const int32_t* a, const int32_t* b,
                                 int64_t n) noexcept;
inline void UTsimdTestLessEqualInt(int32_t* d, const int32_t* a, const int32_t* b,
                                   int64_t n) noexcept
{
    UTsimdCmpLessEqualInt(d, a, b, n);
}
void UTsimdCmpLessEqualIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
void UTsimdCmpLessEqualIntScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
inline void UTsimdTestLessEqualIntScalar(int32_t* d, const int32_t* a, int32_t s,
                                         int64_t n) noexcept
{
    UTsimdCmpLessEqualIntScalar(d, a, s, n);
}
void UTsimdCmpLessEqualFloat(int32_t* d, const float* a, const float* b, int64_t n) noexcept;
void UTsimdCmpLessEqualFloatSerial(int32_t* d, const float* a, const float* b, int64_t n) noexcept;
inline void UTsimdTestLessEqualFloat(int32_t* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdCmpLessEqualFloat(d, a, b, n);
}
void UTsimdCmpLessEqualFloatScalar(int32_t* d, const float* a, float s, int64_t n) noexcept;
void UTsimdCmpLessEqualFloatScalarSerial(int32_t* d, const float* a, float s, int64_t n) noexcept;
inline void UTsimdTestLessEqualFloatScalar(int32_t* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdCmpLessEqualFloatScalar(d, a, s, n);
}

// a[i] < b[i] (or s)
void UTsimdCmpLessInt(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
void UTsimdCmpLessIntSerial(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
inline void UTsimdTestLessInt(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdCmpLessInt(d, a, b, n);
}
void UTsimdCmpLessIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
void UTsimdCmpLessIntScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
inline void UTsimdTestLessIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    UTsimdCmpLessIntScalar(d, a, s, n);
}
void UTsimdCmpLessFloat(int32_t* d, const float* a, const float* b, int64_t n) noexcept;
void UTsimdCmpLessFloatSerial(int32_t* d, const float* a, const float* b, int64_t n) noexcept;
inline void UTsimdTestLessFloat(int32_t* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdCmpLessFloat(d, a, b, n);
}
void UTsimdCmpLessFloatScalar(int32_t* d, const float* a, float s, int64_t n) noexcept;
void UTsimdCmpLessFloatScalarSerial(int32_t* d, const float* a, float s, int64_t n) noexcept;
inline void UTsimdTestLessFloatScalar(int32_t* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdCmpLessFloatScalar(d, a, s, n);
}

// a[i] != b[i] (or s)
void UTsimdCmpNotEqualInt(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
void UTsimdCmpNotEqualIntSerial(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept;
inline void UTsimdTestNotEqualInt(int32_t* d, const int32_t* a, const int32_t* b,
                                  int64_t n) noexcept
{
    UTsimdCmpNotEqualInt(d, a, b, n);
}
void UTsimdCmpNotEqualIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
void UTsimdCmpNotEqualIntScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept;
inline void UTsimdTestNotEqualIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    UTsimdCmpNotEqualIntScalar(d, a, s, n);
}
void UTsimdCmpNotEqualFloat(int32_t* d, const float* a, const float* b, int64_t n) noexcept;
void UTsimdCmpNotEqualFloatSerial(int32_t* d, const float* a, const float* b, int64_t n) noexcept;
inline void UTsimdTestNotEqualFloat(int32_t* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdCmpNotEqualFloat(d, a, b, n);
}
void UTsimdCmpNotEqualFloatScalar(int32_t* d, const float* a, float s, int64_t n) noexcept;
void UTsimdCmpNotEqualFloatScalarSerial(int32_t* d, const float* a, float s, int64_t n) noexcept;
inline void UTsimdTestNotEqualFloatScalar(int32_t* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdCmpNotEqualFloatScalar(d, a, s, n);
}
