/*
 * Checks the arithmetic, bitwise and masked kernels of UT_SimdArith.h against formulas written for
 * one element. arithmeticCases pairs a kernel with its serial twin and a lambda that sets the
 * expected result, and the first two tests run that table through checkCase and checkInPlace. The
 * lambda's last argument tells whether the element lies in the vector body, since some kernels
 * treat NaN and signed zeros differently there than in the elements handled one by one. The other
 * tests pin such differences, and the integer and mask edges, with literal values.
 */
#include "SimdCheck.h"

#include <simd/UT_SimdArith.h>

#include <gtest/gtest.h>

using namespace simdcheck;

namespace
{
constexpr uint32_t theSign = 0x80000000u;

// A false comparison yields a, so a tie or a NaN on either side keeps the first operand: NaN and 1
// give NaN, 0.0 and -0.0 give 0.0.
float maxOneByOne(float a, float o)
{
    return o > a ? o : a;
}
// A tie or a NaN yields o instead, as the SSE maxps instruction returns its second operand: NaN
// and 1 give 1. It cannot be merged with maxOneByOne without losing that difference.
float maxBody(float a, float o)
{
    return a > o ? a : o;
}
float minOneByOne(float a, float o)
{
    return o < a ? o : a;
}
// Yields o on a tie or a NaN: -0.0 and 0.0 give 0.0 here, but -0.0 in minOneByOne.
float minBody(float a, float o)
{
    return a < o ? a : o;
}

// Goes through uint32_t because signed overflow is undefined while unsigned addition wraps: the
// largest int32_t plus 1 becomes 0x80000000, the smallest one.
int32_t wrapAdd(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

// In the formulas index 0 is the destination, and s holds the scalar arguments. A formula that
// reads e.f(0), as Axpy does, uses what the destination held before the call. C::Bits is asked for
// where the sign of a zero or the bits of a NaN matter, which == on floats cannot tell.
std::vector<KernelCase> arithmeticCases()
{
    using C = Compare;
    return {
        kernelCase("Add", UTsimdAdd, UTsimdAddSerial,
                   [](Element& e, const Scalars&, bool) { e.set(0, e.f(1) + e.f(2)); }),
        kernelCase("Sub", UTsimdSub, UTsimdSubSerial,
                   [](Element& e, const Scalars&, bool) { e.set(0, e.f(1) - e.f(2)); }),
        kernelCase("Mul", UTsimdMul, UTsimdMulSerial,
                   [](Element& e, const Scalars&, bool) { e.set(0, e.f(1) * e.f(2)); }),
        kernelCase(
            "Max", UTsimdMax, UTsimdMaxSerial,
            [](Element& e, const Scalars&, bool body)
            { e.set(0, body ? maxBody(e.f(1), e.f(2)) : maxOneByOne(e.f(1), e.f(2))); },
            C::Bits),
        kernelCase(
            "Min", UTsimdMin, UTsimdMinSerial,
            [](Element& e, const Scalars&, bool body)
            { e.set(0, body ? minBody(e.f(1), e.f(2)) : minOneByOne(e.f(1), e.f(2))); },
            C::Bits),
        kernelCase("AddScalar", UTsimdAddScalar, UTsimdAddScalarSerial,
                   [](Element& e, const Scalars& s, bool) { e.set(0, e.f(1) + s.f[0]); }),
        kernelCase("SubScalar", UTsimdSubScalar, UTsimdSubScalarSerial,
                   [](Element& e, const Scalars& s, bool) { e.set(0, e.f(1) - s.f[0]); }),
        kernelCase("ScalarSub", UTsimdScalarSub, UTsimdScalarSubSerial,
                   [](Element& e, const Scalars& s, bool) { e.set(0, s.f[0] - e.f(1)); }),
        kernelCase("Scale", UTsimdScale, UTsimdScaleSerial,
                   [](Element& e, const Scalars& s, bool) { e.set(0, s.f[0] * e.f(1)); }),
        kernelCase(
            "MaxScalar", UTsimdMaxScalar, UTsimdMaxScalarSerial,
            [](Element& e, const Scalars& s, bool body)
            { e.set(0, body ? maxBody(e.f(1), s.f[0]) : maxOneByOne(e.f(1), s.f[0])); },
            C::Bits),
        kernelCase(
            "MinScalar", UTsimdMinScalar, UTsimdMinScalarSerial,
            [](Element& e, const Scalars& s, bool body)
            { e.set(0, body ? minBody(e.f(1), s.f[0]) : minOneByOne(e.f(1), s.f[0])); },
            C::Bits),
        kernelCase("MulAccumulate", UTsimdMulAccumulate, UTsimdMulAccumulateSerial,
                   [](Element& e, const Scalars&, bool) { e.set(0, e.f(1) * e.f(2) + e.f(0)); }),
        kernelCase("Axpy", UTsimdAxpy, UTsimdAxpySerial,
                   [](Element& e, const Scalars& s, bool) { e.set(0, s.f[0] * e.f(1) + e.f(0)); }),
        kernelCase("ScaleThenAdd", UTsimdScaleThenAdd, UTsimdScaleThenAddSerial,
                   [](Element& e, const Scalars& s, bool) { e.set(0, e.f(0) * s.f[0] + e.f(1)); }),
        kernelCase("ScaleThenAddScalar", UTsimdScaleThenAddScalar, UTsimdScaleThenAddScalarSerial,
                   [](Element& e, const Scalars& s, bool) { e.set(0, e.f(0) * s.f[0] + s.f[1]); }),
        kernelCase("MulThenAdd", UTsimdMulThenAdd, UTsimdMulThenAddSerial,
                   [](Element& e, const Scalars&, bool) { e.set(0, e.f(1) * e.f(0) + e.f(2)); }),
        kernelCase("MulThenAddScalar", UTsimdMulThenAddScalar, UTsimdMulThenAddScalarSerial,
                   [](Element& e, const Scalars& s, bool) { e.set(0, e.f(1) * e.f(0) + s.f[0]); }),
        kernelCase(
            "Negate", UTsimdNegate, UTsimdNegateSerial,
            [](Element& e, const Scalars&, bool body)
            {
                // Subtracting from 0.0 is no sign flip: 0.0 stays 0.0 and a NaN keeps its sign,
                // while the xor below turns the sign bit of any word.
                if (body)
                    e.set(0, 0.0f - e.f(1));
                else
                    e.setBits(0, e.u(1) ^ theSign);
            },
            C::Bits),
        kernelCase(
            "Abs", UTsimdAbs, UTsimdAbsSerial,
            [](Element& e, const Scalars&, bool body)
            {
                // For -0.0 the difference is 0.0, the two tie and maxBody returns its second
                // operand, so -0.0 comes out unchanged. A negative NaN passes through the same
                // way.
                if (body)
                    e.set(0, maxBody(0.0f - e.f(1), e.f(1)));
                else
                    e.setBits(0, e.u(1) & ~theSign);
            },
            C::Bits),
        kernelCase("AddInt", UTsimdAddInt, UTsimdAddIntSerial,
                   [](Element& e, const Scalars&, bool) { e.set(0, wrapAdd(e.i(1), e.i(2))); }),
        kernelCase("AddIntScalar", UTsimdAddIntScalar, UTsimdAddIntScalarSerial,
                   [](Element& e, const Scalars& s, bool) { e.set(0, wrapAdd(e.i(1), s.i[0])); }),
        kernelCase("And", UTsimdAnd, UTsimdAndSerial,
                   [](Element& e, const Scalars&, bool) { e.set(0, e.i(1) & e.i(2)); }),
        kernelCase("AndScalar", UTsimdAndScalar, UTsimdAndScalarSerial,
                   [](Element& e, const Scalars& s, bool) { e.set(0, e.i(1) & s.i[0]); }),
        kernelCase("Or", UTsimdOr, UTsimdOrSerial,
                   [](Element& e, const Scalars&, bool) { e.set(0, e.i(1) | e.i(2)); }),
        kernelCase("OrScalar", UTsimdOrScalar, UTsimdOrScalarSerial,
                   [](Element& e, const Scalars& s, bool) { e.set(0, e.i(1) | s.i[0]); }),
        kernelCase("Xor", UTsimdXor, UTsimdXorSerial,
                   [](Element& e, const Scalars&, bool) { e.set(0, e.i(1) ^ e.i(2)); }),
        kernelCase("XorScalar", UTsimdXorScalar, UTsimdXorScalarSerial,
                   [](Element& e, const Scalars& s, bool) { e.set(0, e.i(1) ^ s.i[0]); }),
        kernelCase(
            "Fill", UTsimdFill, UTsimdFillSerial,
            [](Element& e, const Scalars& s, bool) { e.setBits(0, bitsOf(s.f[0])); }, C::Bits),
        kernelCase(
            "Swap", UTsimdSwap, UTsimdSwapSerial,
            [](Element& e, const Scalars&, bool)
            {
                // The two lines make a swap only if e.u(0) still gives the word from before the
                // call, not the one just set.
                e.setBits(0, e.u(1));
                e.setBits(1, e.u(0));
            },
            C::Bits),
        kernelCase(
            "FillWhereZero", UTsimdFillWhereZero, UTsimdFillWhereZeroSerial,
            [](Element& e, const Scalars& s, bool)
            {
                // The mask is tested as an integer, so -0.0 does not select. Where nothing is set,
                // the destination is expected to keep its old value.
                if (e.i(1) == 0)
                    e.setBits(0, bitsOf(s.f[0]));
            },
            C::Bits),
        kernelCase(
            "CopyWhereZero", UTsimdCopyWhereZero, UTsimdCopyWhereZeroSerial,
            [](Element& e, const Scalars&, bool)
            {
                if (e.i(2) == 0)
                    e.setBits(0, e.u(1));
            },
            C::Bits),
    };
}
} // namespace

TEST(UT_SimdArithTest, EveryKernelFollowsItsFormulaAtEveryPosition)
{
    for (const KernelCase& c : arithmeticCases())
        checkCase(c);
}

TEST(UT_SimdArithTest, InPlaceCallsEqualCallsOnSeparateArrays)
{
    for (const KernelCase& c : arithmeticCases())
        checkInPlace(c);
}

TEST(UT_SimdArithTest, NegationAndAbsoluteValueDifferBetweenTheParts)
{
    const float negNaN = fromBits(0xFFC00001u);
    struct Row
    {
        void (*kernel)(float*, const float*, int64_t) noexcept;
        const char* name;
        float in, oneByOne, body;
    };
    const Row rows[] = {
        {UTsimdNegate, "Negate", 0.0f, -0.0f, 0.0f},
        {UTsimdNegate, "Negate", -0.0f, 0.0f, 0.0f},
        {UTsimdNegate, "Negate", negNaN, fromBits(0x7FC00001u), negNaN},
        {UTsimdAbs, "Abs", -0.0f, 0.0f, -0.0f},
        {UTsimdAbs, "Abs", negNaN, fromBits(0x7FC00001u), negNaN},
        {UTsimdAbs, "Abs", -2.5f, 2.5f, 2.5f},
    };
    for (const Row& r : rows)
    {
        // Element 0 lies before the 16-byte boundary and is handled one by one, 1 to 4 form the
        // body, and 5 to 7 are the tail, again one by one. One call therefore shows both results
        // for the same input.
        EightAtPhase1 room;
        room.fill(1, r.in);
        r.kernel(room.at(0), room.at(1), 8);
        expectParts(room.at(0), r.oneByOne, r.body,
                    std::string(r.name) + " of " + describe(Kind::Float, bitsOf(r.in)));
    }
}

TEST(UT_SimdArithTest, MaximumAndMinimumPutTheOperandsInOppositeOrders)
{
    struct Row
    {
        const char* name;
        float a, b, oneByOne, body;
    };
    // The row with 2 and 3 is the ordinary case where both parts agree; the others hold a NaN or
    // two zeros of opposite sign, so the result shows which operand was kept.
    const Row rows[] = {
        {"Max", theNaN, 1.0f, theNaN, 1.0f},       {"Max", 1.0f, theNaN, 1.0f, theNaN},
        {"Max", 0.0f, -0.0f, 0.0f, -0.0f},         {"Max", 2.0f, 3.0f, 3.0f, 3.0f},
        {"Min", theNaN, 1.0f, theNaN, 1.0f},       {"Min", -0.0f, 0.0f, -0.0f, 0.0f},
        {"MinScalar", theNaN, 0.0f, theNaN, 0.0f}, {"MaxScalar", -0.0f, 0.0f, -0.0f, 0.0f},
    };
    for (const Row& r : rows)
    {
        EightAtPhase1 room;
        room.fill(1, r.a);
        room.fill(2, r.b);
        const std::string name = r.name;
        // The scalar kernels take r.b itself instead of an array. The last branch takes whatever
        // name is left, so a new name needs a branch of its own.
        if (name == "Max")
            UTsimdMax(room.at(0), room.at(1), room.at(2), 8);
        else if (name == "Min")
            UTsimdMin(room.at(0), room.at(1), room.at(2), 8);
        else if (name == "MaxScalar")
            UTsimdMaxScalar(room.at(0), room.at(1), r.b, 8);
        else
            UTsimdMinScalar(room.at(0), room.at(1), r.b, 8);
        expectParts(room.at(0), r.oneByOne, r.body, name);
    }
}

TEST(UT_SimdArithTest, IntegerAndBitwiseEdges)
{
    alignas(16) int32_t a[9], d[9];
    for (int32_t& x : a)
        x = std::numeric_limits<int32_t>::max();
    UTsimdAddIntScalar(d, a, 1, 9);
    for (int32_t x : d)
        EXPECT_EQ(x, std::numeric_limits<int32_t>::min());

    // An array with itself, at every phase: zeros only.
    alignas(16) int32_t room[20];
    for (int phase = 0; phase < 4; ++phase)
    {
        // Starts phase elements before a 16-byte boundary: phase 1 gives room + 3, phase 3 gives
        // room + 1. The furthest element used is room[15].
        int32_t* p = room + (4 - phase) % 4;
        // The multiplier is odd and i + 1 is small and not zero, so no product wraps to 0; a zero
        // found later must come from the kernel.
        for (int i = 0; i < 13; ++i)
            p[i] = int32_t(0x9E3779B9u * uint32_t(i + 1));
        UTsimdXor(p, p, p, 13);
        for (int i = 0; i < 13; ++i)
            ASSERT_EQ(p[i], 0) << "phase " << phase << " element " << i;
    }
}

TEST(UT_SimdArithTest, MasksCountOnlyClearWordsAsZero)
{
    // -0.0 as a mask word is not zero; an all-zero mask makes the masked fill a plain fill.
    EightAtPhase1 room;
    room.fill(0, 7.0f);
    // Zero and nonzero words fall in the body as well as outside it. A float comparison would take
    // theSign for zero and wrongly fill elements 1 and 6.
    const uint32_t masks[8] = {0, theSign, 1, 0, 0x7FFFFFFFu, 0, theSign, 0};
    std::memcpy(room.at(1), masks, sizeof(masks));
    UTsimdFillWhereZero(room.at(0), -0.0f, 8, room.ints(1));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bitsOf(room.at(0)[i]), masks[i] == 0 ? theSign : bitsOf(7.0f)) << i;

    // Nothing is written to the mask, so the test relies on a new EightAtPhase1 holding zeros. The
    // fill value is a signaling NaN, whose bits arithmetic would change by setting the quiet bit.
    EightAtPhase1 filled;
    UTsimdFillWhereZero(filled.at(0), fromBits(0x7F800001u), 8, filled.ints(1));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bitsOf(filled.at(0)[i]), 0x7F800001u) << i;
}
