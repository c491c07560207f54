/*
 * Compares arrays of 32-bit integers or floats, with each other or with one scalar, and writes an
 * int32_t 1 or 0 per element. A relation is one type whose overloads cover both element types, one
 * at a time and four at a time, and the public kernels hand that type to the shared templates of
 * UT_SimdShape.h. The two forms of a relation have to agree on every input, NaN included, because
 * the alignment and the count decide which of them handles an element. The Serial functions use
 * only the one-element form.
 */
#include "UT_SimdCompare.h"

#include "UT_SimdShape.h"

namespace
{
// Each relation on one pair of elements (1 or 0) and on four (lanes of 1 or 0). The 4-wide
// comparisons give all bits set where the relation holds; the 1 constant masks them to 1.

inline __m128i utTruth(__m128i mask)
{
    // A true lane is 0xFFFFFFFF, which is -1 as an integer; the AND leaves 1, the value that one
    // returns for true.
    return _mm_and_si128(mask, utOnes());
}
inline __m128i utTruth(__m128 mask)
{
    // The cast only relabels the bits. A numeric conversion would see a true lane as a NaN and
    // lose the result.
    return utTruth(_mm_castps_si128(mask));
}
/// The complement of a comparison's mask, as 1 or 0.
inline __m128i utFalsehood(__m128i mask)
{
    // andnot complements its first operand, so the mask has to come first: a false lane gives ~0 &
    // 1 = 1 and a true lane 0. Only the integer relations use this; with floats, the complement of
    // a comparison that is false for NaN would turn it into a true one.
    return _mm_andnot_si128(mask, utOnes());
}

// The argument types choose the overload, so one name serves integer and float kernels. They
// differ on special values: as floats, +0.0 equals -0.0 and a NaN does not equal itself, while an
// integer comparison looks only at the bit patterns.
struct ut_Equal
{
    static int32_t one(int32_t a, int32_t b) { return a == b; }
    static int32_t one(float a, float b) { return a == b; }
    static __m128i four(__m128i a, __m128i b) { return utTruth(_mm_cmpeq_epi32(a, b)); }
    static __m128i four(__m128 a, __m128 b) { return utTruth(_mm_cmpeq_ps(a, b)); }
};

// Integer >= and <= are the complements of the opposite strict comparison; float > and >= are
// < and <= with the operands exchanged.
struct ut_GreaterEqual
{
    static int32_t one(int32_t a, int32_t b) { return a >= b; }
    static int32_t one(float a, float b) { return a >= b; }
    // a = 5 and b = 5: 5 < 5 is false, and its complement gives 1. SSE2 has no integer comparison
    // for >= itself.
    static __m128i four(__m128i a, __m128i b) { return utFalsehood(_mm_cmplt_epi32(a, b)); }
    // Tests b <= a, which is false when either is NaN, as a >= b is in one. The complement of a <
    // b would give 1 there.
    static __m128i four(__m128 a, __m128 b) { return utTruth(_mm_cmple_ps(b, a)); }
};

struct ut_Greater
{
    static int32_t one(int32_t a, int32_t b) { return a > b; }
    static int32_t one(float a, float b) { return a > b; }
    // The lanes are compared as signed numbers, as in one: 0 > -1 gives 1, although -1 has the
    // larger bit pattern.
    static __m128i four(__m128i a, __m128i b) { return utTruth(_mm_cmpgt_epi32(a, b)); }
    // Exchanging the operands keeps the meaning: a = 3 and b = 2 tests 2 < 3 and gives 1.
    static __m128i four(__m128 a, __m128 b) { return utTruth(_mm_cmplt_ps(b, a)); }
};

struct ut_LessEqual
{
    static int32_t one(int32_t a, int32_t b) { return a <= b; }
    static int32_t one(float a, float b) { return a <= b; }
    // a = 5 and b = 5: 5 > 5 is false, so the complement is 1; a = 6 makes the comparison true and
    // the result 0.
    static __m128i four(__m128i a, __m128i b) { return utFalsehood(_mm_cmpgt_epi32(a, b)); }
    static __m128i four(__m128 a, __m128 b) { return utTruth(_mm_cmple_ps(a, b)); }
};

// For integers this is the exact opposite of ut_GreaterEqual. For floats it is not: with a NaN,
// both relations give 0.
struct ut_Less
{
    static int32_t one(int32_t a, int32_t b) { return a < b; }
    static int32_t one(float a, float b) { return a < b; }
    static __m128i four(__m128i a, __m128i b) { return utTruth(_mm_cmplt_epi32(a, b)); }
    static __m128i four(__m128 a, __m128 b) { return utTruth(_mm_cmplt_ps(a, b)); }
};

// Float != is the unordered-or-unequal comparison: true with a NaN.
struct ut_NotEqual
{
    static int32_t one(int32_t a, int32_t b) { return a != b; }
    static int32_t one(float a, float b) { return a != b; }
    static __m128i four(__m128i a, __m128i b) { return utFalsehood(_mm_cmpeq_epi32(a, b)); }
    // Agrees with the C++ operator in one: NaN against NaN gives 1, and +0.0 against -0.0 gives 0.
    static __m128i four(__m128 a, __m128 b) { return utTruth(_mm_cmpneq_ps(a, b)); }
};
} // namespace

void UTsimdCmpEqualInt(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    // The results can serve as the mask of UTsimdFillWhereZero or UTsimdCopyWhereZero; those write
    // where the word is 0, which is where the relation fails.
    UTsimdBinary<ut_Equal>(d, a, b, n);
}
void UTsimdCmpEqualIntSerial(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_Equal>(d, a, b, n);
}

void UTsimdCmpEqualIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    // a = {1, 5, 9} with s = 5 gives {0, 1, 0}.
    UTsimdWithScalar<ut_Equal>(d, a, s, n);
}
void UTsimdCmpEqualIntScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_Equal>(d, a, s, n);
}

void UTsimdCmpEqualFloat(int32_t* d, const float* a, const float* b, int64_t n) noexcept
{
    // Comparing an array with itself gives 0 exactly at its NaN elements: {1, NaN, 3} gives {1, 0,
    // 1}. With that result as the mask, UTsimdFillWhereZero replaces just the NaNs.
    UTsimdBinary<ut_Equal>(d, a, b, n);
}
void UTsimdCmpEqualFloatSerial(int32_t* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_Equal>(d, a, b, n);
}

void UTsimdCmpEqualFloatScalar(int32_t* d, const float* a, float s, int64_t n) noexcept
{
    // The comparison is exact, without a tolerance, and a NaN in s gives 0 for all elements.
    UTsimdWithScalar<ut_Equal>(d, a, s, n);
}
void UTsimdCmpEqualFloatScalarSerial(int32_t* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_Equal>(d, a, s, n);
}

void UTsimdCmpGreaterEqualInt(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdBinary<ut_GreaterEqual>(d, a, b, n);
}
void UTsimdCmpGreaterEqualIntSerial(int32_t* d, const int32_t* a, const int32_t* b,
                                    int64_t n) noexcept
{
    UTsimdBinarySerial<ut_GreaterEqual>(d, a, b, n);
}

void UTsimdCmpGreaterEqualIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    // The scalar is the right operand: a = {1, 5, 9} with s = 5 gives {0, 1, 1}. For s >= a[i],
    // use the less-or-equal kernel with the same arguments.
    UTsimdWithScalar<ut_GreaterEqual>(d, a, s, n);
}
void UTsimdCmpGreaterEqualIntScalarSerial(int32_t* d, const int32_t* a, int32_t s,
                                          int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_GreaterEqual>(d, a, s, n);
}

void UTsimdCmpGreaterEqualFloat(int32_t* d, const float* a, const float* b, int64_t n) noexcept
{
    // d holds integers while a and b hold floats; the elements are all 32 bits wide, so the same
    // phase rule covers the three arrays.
    UTsimdBinary<ut_GreaterEqual>(d, a, b, n);
}
void UTsimdCmpGreaterEqualFloatSerial(int32_t* d, const float* a, const float* b,
                                      int64_t n) noexcept
{
    UTsimdBinarySerial<ut_GreaterEqual>(d, a, b, n);
}

void UTsimdCmpGreaterEqualFloatScalar(int32_t* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdWithScalar<ut_GreaterEqual>(d, a, s, n);
}
void UTsimdCmpGreaterEqualFloatScalarSerial(int32_t* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_GreaterEqual>(d, a, s, n);
}

void UTsimdCmpGreaterInt(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdBinary<ut_Greater>(d, a, b, n);
}
void UTsimdCmpGreaterIntSerial(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_Greater>(d, a, b, n);
}

void UTsimdCmpGreaterIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    // a = {1, 5, 9} with s = 5 gives {0, 0, 1}, the equal element being left out.
    UTsimdWithScalar<ut_Greater>(d, a, s, n);
}
void UTsimdCmpGreaterIntScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_Greater>(d, a, s, n);
}

void UTsimdCmpGreaterFloat(int32_t* d, const float* a, const float* b, int64_t n) noexcept
{
    // A 0 does not imply a[i] <= b[i]: where either is NaN, this kernel and
    // UTsimdCmpLessEqualFloat both give 0.
    UTsimdBinary<ut_Greater>(d, a, b, n);
}
void UTsimdCmpGreaterFloatSerial(int32_t* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_Greater>(d, a, b, n);
}

void UTsimdCmpGreaterFloatScalar(int32_t* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdWithScalar<ut_Greater>(d, a, s, n);
}
void UTsimdCmpGreaterFloatScalarSerial(int32_t* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_Greater>(d, a, s, n);
}

void UTsimdCmpLessEqualInt(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdBinary<ut_LessEqual>(d, a, b, n);
}
void UTsimdCmpLessEqualIntSerial(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_LessEqual>(d, a, b, n);
}

void UTsimdCmpLessEqualIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    // a = {1, 5, 9} with s = 5 gives {1, 1, 0}, for each element the opposite of
    // UTsimdCmpGreaterIntScalar.
    UTsimdWithScalar<ut_LessEqual>(d, a, s, n);
}
void UTsimdCmpLessEqualIntScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_LessEqual>(d, a, s, n);
}

void UTsimdCmpLessEqualFloat(int32_t* d, const float* a, const float* b, int64_t n) noexcept
{
    // Both zeros count as equal, so -0.0 against +0.0 gives 1 in either order.
    UTsimdBinary<ut_LessEqual>(d, a, b, n);
}
void UTsimdCmpLessEqualFloatSerial(int32_t* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_LessEqual>(d, a, b, n);
}

void UTsimdCmpLessEqualFloatScalar(int32_t* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdWithScalar<ut_LessEqual>(d, a, s, n);
}
void UTsimdCmpLessEqualFloatScalarSerial(int32_t* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_LessEqual>(d, a, s, n);
}

void UTsimdCmpLessInt(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdBinary<ut_Less>(d, a, b, n);
}
void UTsimdCmpLessIntSerial(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_Less>(d, a, b, n);
}

void UTsimdCmpLessIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    // The negative elements are found with s = 0: {-2, 0, 3} gives {1, 0, 0}.
    UTsimdWithScalar<ut_Less>(d, a, s, n);
}
void UTsimdCmpLessIntScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_Less>(d, a, s, n);
}

void UTsimdCmpLessFloat(int32_t* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinary<ut_Less>(d, a, b, n);
}
void UTsimdCmpLessFloatSerial(int32_t* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_Less>(d, a, b, n);
}

void UTsimdCmpLessFloatScalar(int32_t* d, const float* a, float s, int64_t n) noexcept
{
    // A NaN element gives 0, as does a NaN in s, so a 0 alone does not show that a[i] >= s.
    UTsimdWithScalar<ut_Less>(d, a, s, n);
}
void UTsimdCmpLessFloatScalarSerial(int32_t* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_Less>(d, a, s, n);
}

void UTsimdCmpNotEqualInt(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    // Gives 1 minus the result of UTsimdCmpEqualInt for each element.
    UTsimdBinary<ut_NotEqual>(d, a, b, n);
}
void UTsimdCmpNotEqualIntSerial(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_NotEqual>(d, a, b, n);
}

void UTsimdCmpNotEqualIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    UTsimdWithScalar<ut_NotEqual>(d, a, s, n);
}
void UTsimdCmpNotEqualIntScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_NotEqual>(d, a, s, n);
}

void UTsimdCmpNotEqualFloat(int32_t* d, const float* a, const float* b, int64_t n) noexcept
{
    // An array compared with itself gives 1 exactly at its NaN elements: {1, NaN, 3} gives {0, 1,
    // 0}.
    UTsimdBinary<ut_NotEqual>(d, a, b, n);
}
void UTsimdCmpNotEqualFloatSerial(int32_t* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_NotEqual>(d, a, b, n);
}

void UTsimdCmpNotEqualFloatScalar(int32_t* d, const float* a, float s, int64_t n) noexcept
{
    // Alone among the float relations here, this one gives 1 for all elements when s is NaN.
    UTsimdWithScalar<ut_NotEqual>(d, a, s, n);
}
void UTsimdCmpNotEqualFloatScalarSerial(int32_t* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_NotEqual>(d, a, s, n);
}
