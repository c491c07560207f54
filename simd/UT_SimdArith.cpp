/*
 * Pairs a one-element formula with a four-lane SSE formula in small operation types and runs them
 * over whole arrays. The types from ut_Add to ut_Xor work on values alone and go through the
 * shared templates of UT_SimdShape.h; those from ut_MulAccumulate on hold their array pointers,
 * index them and go through utKernel or utSerial. A public kernel only picks the operation and
 * names its arrays; its Serial twin runs the one-element formula alone. With equal phases the last
 * elements run before the groups, so a destination shifted against its source gives results that
 * depend on this order.
 */
#include "UT_SimdArith.h"

#include "UT_SimdShape.h"

#include <bit>

namespace
{
// Each operation: its one-by-one formula and its 4-wide formula. The array and the scalar forms
// of a kernel share one operation.

struct ut_Add
{
    static float one(float a, float b) { return a + b; }
    static __m128 four(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
};

// Operand order matters here: the scalar kernels use this type from both sides, as a[i] - s and as
// s - a[i].
struct ut_Sub
{
    static float one(float a, float b) { return a - b; }
    static __m128 four(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
};

struct ut_Mul
{
    static float one(float a, float b) { return a * b; }
    static __m128 four(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
};

// o is the other operand. The one-by-one parts ask "o > a", the body "a > o": maxps returns its
// second operand whenever the comparison fails.
struct ut_Max
{
    static float one(float a, float o) { return o > a ? o : a; }
    // For a = NaN and o = 2 this gives 2 where one gives NaN; for a = +0.0 and o = -0.0 it gives
    // -0.0 where one gives +0.0.
    static __m128 four(__m128 a, __m128 o) { return _mm_max_ps(a, o); }
};

struct ut_Min
{
    static float one(float a, float o) { return o < a ? o : a; }
    // minps also returns its second operand when its comparison fails: a = 1 and o = NaN gives NaN
    // here, while one keeps 1.
    static __m128 four(__m128 a, __m128 o) { return _mm_min_ps(a, o); }
};

// Bit 31 is the sign of an IEEE 754 single, so changing it alone leaves the magnitude, or a NaN's
// payload, as it was.
constexpr uint32_t theSignBit = 0x80000000u;

struct ut_Negate
{
    static float one(float a)
    {
        // 1.0f is 0x3F800000 and becomes 0xBF800000, which is -1.0f; in the same way +0.0 becomes
        // -0.0.
        return std::bit_cast<float>(std::bit_cast<uint32_t>(a) ^ theSignBit);
    }
    static __m128 four(__m128 a) { return _mm_sub_ps(_mm_setzero_ps(), a); }
};

struct ut_Abs
{
    static float one(float a)
    {
        return std::bit_cast<float>(std::bit_cast<uint32_t>(a) & ~theSignBit);
    }
    // For a = -3 the test 3 > -3 holds and gives 3; for a = 3 the test -3 > 3 fails and the second
    // operand, 3, comes back. The input has to stay the second operand: exchanged, an input of
    // -0.0 would give +0.0.
    static __m128 four(__m128 a) { return _mm_max_ps(_mm_sub_ps(_mm_setzero_ps(), a), a); }
};

struct ut_AddInt
{
    // The sum is taken unsigned because signed overflow is undefined in C++: 0x7FFFFFFF + 1 gives
    // 0x80000000, read as -2147483648, the same wrap as in the 4-wide addition.
    static int32_t one(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
    static __m128i four(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
};

// Each result bit depends only on the same bit of the operands, so here and in ut_Or and ut_Xor
// both formulas agree for every input.
struct ut_And
{
    static int32_t one(int32_t a, int32_t b) { return a & b; }
    static __m128i four(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
};

struct ut_Or
{
    static int32_t one(int32_t a, int32_t b) { return a | b; }
    static __m128i four(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
};

struct ut_Xor
{
    static int32_t one(int32_t a, int32_t b) { return a ^ b; }
    static __m128i four(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
};

// The multiply-adds, one element at i or four from i. Every operand is read before d is written,
// so that d may be any of the sources.

struct ut_MulAccumulate
{
    float* d;
    const float* a;
    const float* b;
    void one(int64_t i) const { d[i] = a[i] * b[i] + d[i]; }
    void four(int64_t i) const
    {
        // The three loads come before the store. With d equal to a, a lane holding 3 and a b of 2
        // give 3 * 2 + 3 = 9, as in one.
        utStore(d + i, _mm_add_ps(_mm_mul_ps(utLoad(a + i), utLoad(b + i)), utLoad(d + i)));
    }
};

struct ut_Axpy
{
    // The source is scaled and the destination is the addend: d = 2, s = 3, a = 5 gives 3 * 5 + 2
    // = 17.
    float* d;
    const float* a;
    float s;
    void one(int64_t i) const { d[i] = s * a[i] + d[i]; }
    void four(int64_t i) const
    {
        utStore(d + i, _mm_add_ps(_mm_mul_ps(utSplat(s), utLoad(a + i)), utLoad(d + i)));
    }
};

struct ut_ScaleThenAdd
{
    // The destination is scaled instead: d = 2, s = 3, a = 5 gives 2 * 3 + 5 = 11. The fields
    // stand in the order d, s, a, unlike the d, a, s of ut_Axpy.
    float* d;
    float s;
    const float* a;
    void one(int64_t i) const { d[i] = d[i] * s + a[i]; }
    void four(int64_t i) const
    {
        utStore(d + i, _mm_add_ps(_mm_mul_ps(utLoad(d + i), utSplat(s)), utLoad(a + i)));
    }
};

struct ut_ScaleThenAddScalar
{
    float* d;
    // The factor s comes before the addend t. Both are floats, so an initialiser with the two
    // exchanged still compiles: d = 2, s = 3, t = 5 gives 11, exchanged 2 * 5 + 3 = 13.
    float s;
    float t;
    void one(int64_t i) const { d[i] = d[i] * s + t; }
    void four(int64_t i) const
    {
        utStore(d + i, _mm_add_ps(_mm_mul_ps(utLoad(d + i), utSplat(s)), utSplat(t)));
    }
};

struct ut_MulThenAdd
{
    // The destination is a factor here, while in ut_MulAccumulate it is the addend: d = 2, a = 5,
    // b = 1 gives 5 * 2 + 1 = 11 against 5 * 1 + 2 = 7.
    float* d;
    const float* a;
    const float* b;
    void one(int64_t i) const { d[i] = a[i] * d[i] + b[i]; }
    void four(int64_t i) const
    {
        utStore(d + i, _mm_add_ps(_mm_mul_ps(utLoad(a + i), utLoad(d + i)), utLoad(b + i)));
    }
};

struct ut_MulThenAddScalar
{
    float* d;
    const float* a;
    float s;
    void one(int64_t i) const { d[i] = a[i] * d[i] + s; }
    void four(int64_t i) const
    {
        // s is the same addend in all four lanes: with s = 1, a lane with d = 2 and a = 5 becomes
        // 11.
        utStore(d + i, _mm_add_ps(_mm_mul_ps(utLoad(a + i), utLoad(d + i)), utSplat(s)));
    }
};

// The moves.

struct ut_Fill
{
    float* d;
    float s;
    void one(int64_t i) const { d[i] = s; }
    // Nothing is read from d, so the destination may be uninitialised memory.
    void four(int64_t i) const { utStore(d + i, utSplat(s)); }
};

// Both elements of a pair are read before either is written.
struct ut_Swap
{
    float* a;
    float* b;
    void one(int64_t i) const
    {
        const float x = a[i];
        const float y = b[i];
        a[i] = y;
        b[i] = x;
    }
    void four(int64_t i) const
    {
        // When a equals b, both loads see the same four values and both stores put them back,
        // which leaves the array unchanged.
        const __m128 x = utLoad(a + i);
        const __m128 y = utLoad(b + i);
        utStore(a + i, y);
        utStore(b + i, x);
    }
};

// Lane by lane: the new value where the mask word is 0, the old destination elsewhere.
inline __m128 utWhereZero(const int32_t* m, __m128 value, __m128 old)
{
    // The words are compared as integers, so a lane becomes all ones for 0 and all zeros for
    // anything else, 0x80000000 included.
    const __m128 zero = _mm_castsi128_ps(_mm_cmpeq_epi32(utLoad(m), _mm_setzero_si128()));
    // A bitwise select: the mask words {0, 5, 0, -1} with v in each value lane and old {p, q, r,
    // s} give {v, q, v, s}.
    return _mm_or_ps(_mm_and_ps(zero, value), _mm_andnot_ps(zero, old));
}

struct ut_FillWhereZero
{
    float* d;
    float v;
    const int32_t* m;
    void one(int64_t i) const
    {
        if (m[i] == 0)
            d[i] = v;
    }
    // Stores all four lanes and puts the old value back where the mask word is not 0, whereas one
    // leaves such an element untouched. No other thread may therefore write to the unselected
    // elements while the kernel runs.
    void four(int64_t i) const { utStore(d + i, utWhereZero(m + i, utSplat(v), utLoad(d + i))); }
};

struct ut_CopyWhereZero
{
    float* d;
    const float* a;
    const int32_t* m;
    void one(int64_t i) const
    {
        if (m[i] == 0)
            d[i] = a[i];
    }
    // The source is loaded for all four lanes, so it has to be readable even where the mask keeps
    // the old destination.
    void four(int64_t i) const { utStore(d + i, utWhereZero(m + i, utLoad(a + i), utLoad(d + i))); }
};

// A kernel over the element steps of Step: the shape over the arrays given, or the serial form.
template <typename Step, typename... Arrays>
inline void utKernel(const Step& step, int64_t n, const Arrays*... arrays)
{
    // The step already has its pointers; the arrays are passed on for their phases. An array that
    // four touches has to be in this list, or a group could begin off a 16-byte boundary in it.
    // With all phases 0 and n = 6, elements 5 and 4 go through one, then 0 to 3 through a single
    // call of four.
    UTsimdShape(
        n, [&](int64_t i) { step.one(i); }, [&](int64_t i) { step.four(i); }, arrays...);
}

// Takes no array list, because the one-element step has no need of 16-byte alignment.
template <typename Step> inline void utSerial(const Step& step, int64_t n)
{
    UTsimdSerial(n, [&](int64_t i) { step.one(i); });
}
} // namespace

// Float arithmetic.

void UTsimdAdd(float* d, const float* a, const float* b, int64_t n) noexcept
{
    // An example of shifted overlap: d = a + 4, all phases 0 and n = 9. Element 8 runs first and
    // reads the old a[8]; the serial form reads it after element 4 has overwritten it.
    UTsimdBinary<ut_Add>(d, a, b, n);
}
void UTsimdAddSerial(float* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_Add>(d, a, b, n);
}

void UTsimdSub(float* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinary<ut_Sub>(d, a, b, n);
}
void UTsimdSubSerial(float* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_Sub>(d, a, b, n);
}

void UTsimdMul(float* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinary<ut_Mul>(d, a, b, n);
}
void UTsimdMulSerial(float* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_Mul>(d, a, b, n);
}

void UTsimdMax(float* d, const float* a, const float* b, int64_t n) noexcept
{
    // With all phases 0, n = 5, NaN throughout a and 1 throughout b, elements 0 to 3 become 1 and
    // element 4 stays NaN. The serial form keeps NaN in all five.
    UTsimdBinary<ut_Max>(d, a, b, n);
}
void UTsimdMaxSerial(float* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_Max>(d, a, b, n);
}

void UTsimdMin(float* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinary<ut_Min>(d, a, b, n);
}
void UTsimdMinSerial(float* d, const float* a, const float* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_Min>(d, a, b, n);
}

void UTsimdAddScalar(float* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdWithScalar<ut_Add>(d, a, s, n);
}
void UTsimdAddScalarSerial(float* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_Add>(d, a, s, n);
}

void UTsimdSubScalar(float* d, const float* a, float s, int64_t n) noexcept
{
    // s = 10 with a = {1, 2} gives {-9, -8}.
    UTsimdWithScalar<ut_Sub>(d, a, s, n);
}
void UTsimdSubScalarSerial(float* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_Sub>(d, a, s, n);
}

void UTsimdScalarSub(float* d, float s, const float* a, int64_t n) noexcept
{
    // The scalar is the left operand: s = 10 with a = {1, 2} gives {9, 8}.
    UTsimdScalarWith<ut_Sub>(d, s, a, n);
}
void UTsimdScalarSubSerial(float* d, float s, const float* a, int64_t n) noexcept
{
    UTsimdScalarWithSerial<ut_Sub>(d, s, a, n);
}

void UTsimdScale(float* d, const float* a, float s, int64_t n) noexcept
{
    // Passes the scalar as the left factor although it comes after a in the parameter list; the
    // product has the same value in either order.
    UTsimdScalarWith<ut_Mul>(d, s, a, n);
}
void UTsimdScaleSerial(float* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdScalarWithSerial<ut_Mul>(d, s, a, n);
}

void UTsimdMaxScalar(float* d, const float* a, float s, int64_t n) noexcept
{
    // A NaN in s leaves an element as it is in the one-by-one parts, but replaces it with NaN in
    // the groups of four.
    UTsimdWithScalar<ut_Max>(d, a, s, n);
}
void UTsimdMaxScalarSerial(float* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_Max>(d, a, s, n);
}

void UTsimdMinScalar(float* d, const float* a, float s, int64_t n) noexcept
{
    // Run after UTsimdMaxScalar, this clamps: with the limits 0 and 5, the value 7 stays 7 in the
    // maximum and becomes 5 here.
    UTsimdWithScalar<ut_Min>(d, a, s, n);
}
void UTsimdMinScalarSerial(float* d, const float* a, float s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_Min>(d, a, s, n);
}

// Multiply-adds.

void UTsimdMulAccumulate(float* d, const float* a, const float* b, int64_t n) noexcept
{
    utKernel(ut_MulAccumulate{d, a, b}, n, d, a, b);
}
void UTsimdMulAccumulateSerial(float* d, const float* a, const float* b, int64_t n) noexcept
{
    utSerial(ut_MulAccumulate{d, a, b}, n);
}

void UTsimdAxpy(float* d, const float* a, float s, int64_t n) noexcept
{
    // The scalar has no phase; d and a alone decide between the groups of four and the plain loop.
    utKernel(ut_Axpy{d, a, s}, n, d, a);
}
void UTsimdAxpySerial(float* d, const float* a, float s, int64_t n) noexcept
{
    utSerial(ut_Axpy{d, a, s}, n);
}

void UTsimdScaleThenAdd(float* d, float s, const float* a, int64_t n) noexcept
{
    utKernel(ut_ScaleThenAdd{d, s, a}, n, d, a);
}
void UTsimdScaleThenAddSerial(float* d, float s, const float* a, int64_t n) noexcept
{
    utSerial(ut_ScaleThenAdd{d, s, a}, n);
}

void UTsimdScaleThenAddScalar(float* d, float s, float t, int64_t n) noexcept
{
    utKernel(ut_ScaleThenAddScalar{d, s, t}, n, d);
}
void UTsimdScaleThenAddScalarSerial(float* d, float s, float t, int64_t n) noexcept
{
    utSerial(ut_ScaleThenAddScalar{d, s, t}, n);
}

void UTsimdMulThenAdd(float* d, const float* a, const float* b, int64_t n) noexcept
{
    // a and b have the same type but different roles, so their order in the braces matters. If one
    // of the three arrays lies a single float off the others' phase, the whole run goes one by
    // one.
    utKernel(ut_MulThenAdd{d, a, b}, n, d, a, b);
}
void UTsimdMulThenAddSerial(float* d, const float* a, const float* b, int64_t n) noexcept
{
    utSerial(ut_MulThenAdd{d, a, b}, n);
}

void UTsimdMulThenAddScalar(float* d, const float* a, float s, int64_t n) noexcept
{
    utKernel(ut_MulThenAddScalar{d, a, s}, n, d, a);
}
void UTsimdMulThenAddScalarSerial(float* d, const float* a, float s, int64_t n) noexcept
{
    utSerial(ut_MulThenAddScalar{d, a, s}, n);
}

// Negation and absolute value.

void UTsimdNegate(float* d, const float* a, int64_t n) noexcept
{
    // Five elements of +0.0 at phase 0: elements 0 to 3 stay +0.0 and element 4 becomes -0.0. The
    // two compare equal, but their bits differ.
    UTsimdUnary<ut_Negate>(d, a, n);
}
void UTsimdNegateSerial(float* d, const float* a, int64_t n) noexcept
{
    UTsimdUnarySerial<ut_Negate>(d, a, n);
}

void UTsimdAbs(float* d, const float* a, int64_t n) noexcept
{
    // Five elements of -0.0 at phase 0: elements 0 to 3 stay -0.0 and element 4 becomes +0.0.
    UTsimdUnary<ut_Abs>(d, a, n);
}
void UTsimdAbsSerial(float* d, const float* a, int64_t n) noexcept
{
    UTsimdUnarySerial<ut_Abs>(d, a, n);
}

// Integer and bitwise kernels.

void UTsimdAddInt(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdBinary<ut_AddInt>(d, a, b, n);
}
void UTsimdAddIntSerial(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_AddInt>(d, a, b, n);
}

void UTsimdAddIntScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    // A negative s subtracts, and the wrap works at the lower end too: -2147483648 with s = -1
    // gives 2147483647.
    UTsimdWithScalar<ut_AddInt>(d, a, s, n);
}
void UTsimdAddIntScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_AddInt>(d, a, s, n);
}

void UTsimdAnd(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdBinary<ut_And>(d, a, b, n);
}
void UTsimdAndSerial(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_And>(d, a, b, n);
}

void UTsimdAndScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    // Keeps only the bits set in s: 0x1234 with s = 0xFF gives 0x34.
    UTsimdWithScalar<ut_And>(d, a, s, n);
}
void UTsimdAndScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_And>(d, a, s, n);
}

void UTsimdOr(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdBinary<ut_Or>(d, a, b, n);
}
void UTsimdOrSerial(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_Or>(d, a, b, n);
}

void UTsimdOrScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    // Sets the bits of s and keeps the rest: 0x1200 with s = 0x34 gives 0x1234.
    UTsimdWithScalar<ut_Or>(d, a, s, n);
}
void UTsimdOrScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_Or>(d, a, s, n);
}

void UTsimdXor(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    // Applying the same b twice restores the input: 6 ^ 3 = 5 and 5 ^ 3 = 6. With a equal to b,
    // every result is 0.
    UTsimdBinary<ut_Xor>(d, a, b, n);
}
void UTsimdXorSerial(int32_t* d, const int32_t* a, const int32_t* b, int64_t n) noexcept
{
    UTsimdBinarySerial<ut_Xor>(d, a, b, n);
}

void UTsimdXorScalar(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    // s = -1 inverts all bits: 0 becomes -1 and 5 becomes -6.
    UTsimdWithScalar<ut_Xor>(d, a, s, n);
}
void UTsimdXorScalarSerial(int32_t* d, const int32_t* a, int32_t s, int64_t n) noexcept
{
    UTsimdWithScalarSerial<ut_Xor>(d, a, s, n);
}

// Moves.

void UTsimdFill(float* d, float s, int64_t n) noexcept
{
    utKernel(ut_Fill{d, s}, n, d);
}
void UTsimdFillSerial(float* d, float s, int64_t n) noexcept
{
    utSerial(ut_Fill{d, s}, n);
}

void UTsimdSwap(float* a, float* b, int64_t n) noexcept
{
    // Both arrays are read and written, and both phases count.
    utKernel(ut_Swap{a, b}, n, a, b);
}
void UTsimdSwapSerial(float* a, float* b, int64_t n) noexcept
{
    utSerial(ut_Swap{a, b}, n);
}

void UTsimdFillWhereZero(float* d, float v, int64_t n, const int32_t* m) noexcept
{
    // The mask counts as an array for the phase test, so a mask at another phase than d sends the
    // run through one. The fields are d, v, m, without the count that stands between v and m in
    // the parameters.
    utKernel(ut_FillWhereZero{d, v, m}, n, d, m);
}
void UTsimdFillWhereZeroSerial(float* d, float v, int64_t n, const int32_t* m) noexcept
{
    utSerial(ut_FillWhereZero{d, v, m}, n);
}

void UTsimdCopyWhereZero(float* d, const float* a, int64_t n, const int32_t* m) noexcept
{
    // All three arrays have to share a phase before groups of four are used.
    utKernel(ut_CopyWhereZero{d, a, m}, n, d, a, m);
}
void UTsimdCopyWhereZeroSerial(float* d, const float* a, int64_t n, const int32_t* m) noexcept
{
    utSerial(ut_CopyWhereZero{d, a, m}, n);
}
