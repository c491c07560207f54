/*
 * Checks the conversions between float and integer arrays, with their scaling, clamping and
 * floors. conversionCases builds the expected values from scaleOffset and the processor's scalar
 * conversion, and the first two tests run them through checkCase and checkInPlace. The clamping
 * formulas depend on whether an element lies in the vector body, because NaN and crossed bounds
 * come out differently there. The remaining tests use known values, and cover the rounding mode
 * and the conversions back to float, which are not in the table.
 */
#include "SimdCheck.h"

#include <simd/UT_SimdConvert.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <xmmintrin.h>

using namespace simdcheck;

namespace
{
// What the SSE conversions return for a NaN or a value outside int32_t, such as 3e9.
constexpr int32_t theIndefinite = std::numeric_limits<int32_t>::min();

// The processor's own scalar conversions, as the oracle of the integer results.
int32_t truncated(float x)
{
    return _mm_cvttss_si32(_mm_set_ss(x));
}
// std::floor comes first because truncation alone goes toward zero: -1.7 must give -2, not -1.
int32_t floored(float x)
{
    return truncated(std::floor(x));
}

float minBody(float x, float y)
{
    return x < y ? x : y;
}
float maxBody(float x, float y)
{
    return x > y ? x : y;
}

/// The clamped scale and offset of the fixed-point conversions, for its position.
float scaleOffset(float a, const Scalars& s, bool body, float extra = 0.0f)
{
    // The extra half joins the offset before the product is added, so it is in place when the
    // clamp is applied.
    const float scale = s.f[0], max = s.f[1], offset = s.f[2] + extra;
    const float t = scale * a + offset;
    // With t = NaN, minBody returns its second operand, max, and the outer maximum keeps it if it
    // is above 0.
    if (body)
        return maxBody(minBody(t, max), 0.0f);
    // With t = NaN both comparisons are false and the NaN itself is returned; truncated then makes
    // it theIndefinite, whose low 8 or 16 bits are 0.
    if (t <= 0.0f)
        return 0.0f;
    return t >= max ? max : t;
}

/// Scale, max and offset: mostly the ranges the conversions are made for, sometimes anything.
Scalars conversionScalars(std::mt19937& rng)
{
    if (rng() % 3 == 0)
        return randomScalars(rng);
    const float scales[] = {255.0f, 1.0f, 65535.0f, 0.5f, -3.0f, 100.0f};
    // Some limits exceed the target type on purpose of the wrap: a clamped 300 stored as uint8_t
    // becomes 44.
    const float maxes[] = {255.0f, 65535.0f, 100.0f, 0.0f, 300.0f, 70000.0f};
    const float offsets[] = {0.0f, 0.5f, -10.0f, 7.25f};
    Scalars s;
    s.f[0] = scales[rng() % 6];
    s.f[1] = maxes[rng() % 6];
    s.f[2] = offsets[rng() % 4];
    return s;
}

KernelCase withScalars(KernelCase c)
{
    c.scalars = conversionScalars;
    return c;
}

std::vector<KernelCase> conversionCases()
{
    // Returns a formula with extra bound in; the inner lambda copies it because the parameter is
    // gone by the time the formula runs. The casts keep the low 8 bits and do not saturate.
    const auto toU8 = [](float extra)
    {
        return [extra](Element& e, const Scalars& s, bool body)
        { e.setBits(0, uint8_t(uint32_t(truncated(scaleOffset(e.f(1), s, body, extra))))); };
    };
    const auto toU16 = [](float extra)
    {
        return [extra](Element& e, const Scalars& s, bool body)
        { e.setBits(0, uint16_t(uint32_t(truncated(scaleOffset(e.f(1), s, body, extra))))); };
    };
    const auto toFloat = [](float extra)
    {
        return [extra](Element& e, const Scalars& s, bool body)
        { e.set(0, scaleOffset(e.f(1), s, body, extra)); };
    };
    const auto split = [](Element& e, const Scalars&, bool)
    {
        // For an input beyond int32_t, i is theIndefinite and the fraction is the input plus 2^31,
        // far outside 0 to 1.
        const int32_t i = floored(e.f(2));
        e.set(0, i);
        e.set(1, e.f(2) - float(i));
    };
    return {
        kernelCase("FloatToInt", UTsimdFloatToInt, UTsimdFloatToIntSerial,
                   [](Element& e, const Scalars&, bool) { e.set(0, truncated(e.f(1))); }),
        kernelCase("FloorToInt", UTsimdFloorToInt, UTsimdFloorToIntSerial,
                   [](Element& e, const Scalars&, bool) { e.set(0, floored(e.f(1))); }),
        kernelCase("SplitFloor", UTsimdSplitFloor, UTsimdSplitFloorSerial, split),
        kernelCase("SplitFloorInPlace", UTsimdSplitFloorInPlace, UTsimdSplitFloorInPlaceSerial,
                   [](Element& e, const Scalars&, bool)
                   {
                       // Array 1 is both the input and the place of the fraction, so the floor is
                       // taken before it is set.
                       const int32_t i = floored(e.f(1));
                       e.set(0, i);
                       e.set(1, e.f(1) - float(i));
                   }),
        kernelCase(
            "Clamp", UTsimdClamp, UTsimdClampSerial,
            [](Element& e, const Scalars& s, bool body)
            {
                const float a = e.f(1), lo = s.f[0], hi = s.f[1];
                // A NaN passes through both branches. Crossed bounds do not agree: for lo 1, hi 0
                // and a 2, the body gives max(1, 0) = 1, while the other branch finds 2 >= 0 and
                // gives 0.
                if (body)
                    e.set(0, maxBody(lo, minBody(hi, a)));
                else
                    e.set(0, a <= lo ? lo : a >= hi ? hi : a);
            },
            Compare::Bits),
        withScalars(kernelCase("FloatToU8", UTsimdFloatToU8, UTsimdFloatToU8Serial, toU8(0.0f))),
        withScalars(
            kernelCase("FloatToU16", UTsimdFloatToU16, UTsimdFloatToU16Serial, toU16(0.0f))),
        withScalars(kernelCase("ScaleOffsetClamp", UTsimdScaleOffsetClamp,
                               UTsimdScaleOffsetClampSerial, toFloat(0.0f))),
        withScalars(kernelCase("FloatToU8Rounded", UTsimdFloatToU8Rounded,
                               UTsimdFloatToU8RoundedSerial, toU8(0.5f))),
        withScalars(kernelCase("FloatToU16Rounded", UTsimdFloatToU16Rounded,
                               UTsimdFloatToU16RoundedSerial, toU16(0.5f))),
        withScalars(kernelCase("ScaleOffsetClampRounded", UTsimdScaleOffsetClampRounded,
                               UTsimdScaleOffsetClampRoundedSerial, toFloat(0.5f))),
    };
}
} // namespace

TEST(UT_SimdConvertTest, EveryKernelFollowsItsFormulaAtEveryPosition)
{
    for (const KernelCase& c : conversionCases())
        checkCase(c);
}

TEST(UT_SimdConvertTest, InPlaceCallsEqualCallsOnSeparateArrays)
{
    for (const KernelCase& c : conversionCases())
        checkInPlace(c);
}

TEST(UT_SimdConvertTest, IntegerConversionsOfKnownValues)
{
    alignas(16) float a[8] = {1.7f, -1.7f, 3e9f, theNaN, -0.5f, -2.0f, 2.5f, -0.0f};
    alignas(16) int32_t d[8];
    // Aligned, then from phase 1 (one element by one, one group, three in the tail).
    for (int start : {0, 3})
    {
        std::vector<float> in(12);
        std::copy(a, a + 4, in.begin() + start);
        UTsimdRun(UTsimdFloatToInt, UTsimdFloatToIntSerial, d, in.data() + start, int64_t(4));
        EXPECT_EQ(std::vector<int32_t>(d, d + 4),
                  (std::vector<int32_t>{1, -1, theIndefinite, theIndefinite}));
    }
    EightAtPhase1 room;
    // Repeating four values over eight elements lets the body, elements 1 to 4, see each of them
    // once.
    for (int i = 0; i < 8; ++i)
        room.at(1)[i] = a[4 + i % 4];
    UTsimdFloorToInt(room.ints(0), room.at(1), 8);
    EXPECT_EQ(std::vector<int32_t>(room.ints(0), room.ints(0) + 8),
              (std::vector<int32_t>{-1, -2, 2, 0, -1, -2, 2, 0}));

    // -2.0 must stay -2 with fraction 0, and -2.25 becomes -3 with fraction 0.75, so the fraction
    // is not negative.
    const float x[3] = {-2.0f, -2.25f, 5.5f};
    int32_t i[3];
    float f[3];
    UTsimdSplitFloorSerial(i, f, x, 3);
    EXPECT_EQ(std::vector<int32_t>(i, i + 3), (std::vector<int32_t>{-2, -3, 5}));
    EXPECT_EQ(std::vector<float>(f, f + 3), (std::vector<float>{0.0f, 0.75f, 0.5f}));
}

TEST(UT_SimdConvertTest, FloorsKeepTheCallersRoundingMode)
{
    const unsigned saved = _mm_getcsr();
    for (unsigned mode : {0x0000u, 0x4000u, 0x6000u})
    {
        // The caller's mode, and no exception flag raised yet.
        _mm_setcsr((saved & ~0x603Fu) | mode);
        EightAtPhase1 room;
        // A conversion that followed the caller's mode would give 3 for 2.5 when rounding up, mode
        // 0x4000. The floor must run before the split, which overwrites its input with 0.5.
        room.fill(1, 2.5f);
        UTsimdFloorToInt(room.ints(0), room.at(1), 8);
        UTsimdSplitFloorInPlace(room.ints(2), room.at(1), 8);
        const unsigned after = _mm_getcsr();
        // Restored before the first expectation, so that the checks and later tests do not run in
        // the changed mode.
        _mm_setcsr(saved);
        EXPECT_EQ(after & 0x6000u, mode);
        // The inexact conversions of the body raised the precision flag, and it stays raised.
        EXPECT_NE(after & 0x20u, 0u) << "mode " << std::hex << mode;
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(room.ints(0)[i], 2) << "mode " << std::hex << mode << " element " << i;
            EXPECT_EQ(room.ints(2)[i], 2);
            EXPECT_EQ(room.at(1)[i], 0.5f);
        }
    }
}

TEST(UT_SimdConvertTest, ClampsByPosition)
{
    alignas(16) float a[4] = {-1.0f, 0.5f, 2.0f, theNaN}, d[4];
    UTsimdRun(UTsimdClamp, UTsimdClampSerial, d, a, 0.0f, 1.0f, int64_t(4));
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_EQ(d[1], 0.5f);
    EXPECT_EQ(d[2], 1.0f);
    EXPECT_TRUE(std::isnan(d[3]));

    // Crossed bounds: hi one by one, lo in the body.
    EightAtPhase1 room;
    room.fill(1, 2.0f);
    UTsimdClamp(room.at(0), room.at(1), 1.0f, 0.0f, 8);
    expectParts(room.at(0), 0.0f, 1.0f, "Clamp with lo 1, hi 0");

    // A NaN gives 0 one by one and max in the body.
    room.fill(1, theNaN);
    alignas(16) uint8_t bytes[8];
    // The parts follow the alignment of the float source: bytes starts on a boundary, yet element
    // 0 is still handled one by one.
    UTsimdFloatToU8(bytes, room.at(1), 1.0f, 200.0f, 0.0f, 8);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 8),
              (std::vector<int>{0, 200, 200, 200, 200, 0, 0, 0}));
}

TEST(UT_SimdConvertTest, RoundedConversionsOfKnownValues)
{
    alignas(16) float a[5] = {0.0f, 0.5f, 1.0f, 2.0f, -1.0f};
    uint8_t d[5];
    // 0.5 * 255 + 0.5 is 128. For 1.0 the sum 255.5 is clamped to 255 after the half is added, so
    // it cannot reach 256 and wrap to 0.
    UTsimdRun(UTsimdFloatToU8Rounded, UTsimdFloatToU8RoundedSerial, d, a, 255.0f, 255.0f, 0.0f,
              int64_t(5));
    EXPECT_EQ(std::vector<int>(d, d + 5), (std::vector<int>{0, 128, 255, 255, 0}));

    // A max beyond the type wraps to its low bits.
    uint16_t h[5];
    // The clamp comes before the wrap: 2.0 gives 140000, is cut to 70000 and stored as 4464.
    UTsimdRun(UTsimdFloatToU16, UTsimdFloatToU16Serial, h, a, 70000.0f, 70000.0f, 0.0f, int64_t(5));
    EXPECT_EQ(std::vector<int>(h, h + 5),
              (std::vector<int>{0, 35000, 70000 - 65536, 70000 - 65536, 0}));
}

TEST(UT_SimdConvertTest, ConversionsBackToFloat)
{
    // Scale 255 and offset 0: the table of k / 255 to six decimals.
    std::vector<uint8_t> all(256);
    for (int k = 0; k < 256; ++k)
        all[k] = uint8_t(k);
    std::vector<float> table(256);
    UTsimdU8ToFloat(table.data(), all.data(), 255.0f, 0, 256);
    for (int k = 0; k < 256; ++k)
    {
        char text[32];
        // Printing and reading back yields the float nearest to the six-digit decimal, 0.003922
        // for k = 1, which is not the float nearest to 1 / 255.
        std::snprintf(text, sizeof(text), "%.6f", k / 255.0);
        EXPECT_EQ(bitsOf(table[k]), bitsOf(std::strtof(text, nullptr))) << k;
    }
    EXPECT_EQ(table[1], 0.003922f);
    EXPECT_EQ(table[255], 1.0f);

    // Any other scale or offset: the formula, with the reciprocal taken once.
    const float r = 1.0f / 255.0f;
    const uint8_t small[2] = {1, 2};
    float d[2];
    UTsimdU8ToFloat(d, small, 255.0f, 1, 2);
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_EQ(d[1], 1.0f * r);
    EXPECT_NE(d[1], table[1]);

    const uint16_t h[2] = {50, 65535};
    UTsimdU16ToFloat(d, h, 3.0f, 100, 2);
    // 50 - 100 must come out as -50, not wrap as an unsigned 16-bit value. The expectation
    // multiplies by the reciprocal because a division may differ in the last bit.
    EXPECT_EQ(d[0], -50.0f * (1.0f / 3.0f));
    EXPECT_EQ(d[1], 65435.0f * (1.0f / 3.0f));

    const float a[2] = {10.0f, -0.5f};
    UTsimdUnscaleOffset(d, a, 4.0f, 2.0f, 2);
    // The offset is subtracted before the scale is divided out: (10 - 2) / 4 = 2.
    EXPECT_EQ(d[0], 2.0f);
    EXPECT_EQ(d[1], -0.625f);

    // A marker that must survive, since a count of zero or below writes nothing.
    d[0] = 9.0f;
    UTsimdU8ToFloat(d, small, 255.0f, 0, 0);
    UTsimdU16ToFloat(d, h, 255.0f, 0, -1);
    EXPECT_EQ(d[0], 9.0f);
}
