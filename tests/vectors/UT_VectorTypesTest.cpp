#include <UT/UT_VectorTypes.h>

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
//-------------------------------------------------------------------------------------------
// Mixed element types: the whole 5 x 5 table, at compile time.

using ElementTypes = std::tuple<int32_t, float, double, half, int64_t>;

// expectedMix[a][b] indexes ElementTypes: the type a mix of element a and element b computes in.
constexpr int expectedMix[5][5] = {
    // int32 float double half int64
    {0, 1, 2, 1, 4}, // int32
    {1, 1, 2, 1, 1}, // float
    {2, 2, 2, 2, 2}, // double
    {1, 1, 2, 1, 1}, // half
    {4, 1, 2, 1, 4}, // int64
};

template <size_t A, size_t B>
constexpr bool mixMatches()
{
    using Mixed = UT_MixedElement<std::tuple_element_t<A, ElementTypes>,
                                  std::tuple_element_t<B, ElementTypes>>;
    return std::is_same_v<Mixed, std::tuple_element_t<expectedMix[A][B], ElementTypes>>;
}

template <size_t A, size_t... B>
constexpr bool rowMatches(std::index_sequence<B...>)
{
    return (mixMatches<A, B>() && ...);
}

template <size_t... A>
constexpr bool tableMatches(std::index_sequence<A...>)
{
    return (rowMatches<A>(std::make_index_sequence<5>()) && ...);
}

static_assert(tableMatches(std::make_index_sequence<5>()));

// What each element type computes in, takes roots in and tests lengths against.
static_assert(std::is_same_v<UT_ElementTraitsT<half>::Work, float>);
static_assert(std::is_same_v<UT_ElementTraitsT<half>::Calc, float>);
static_assert(std::is_same_v<UT_ElementTraitsT<int32_t>::Calc, int32_t>);
static_assert(std::is_same_v<UT_ElementTraitsT<int32_t>::Real, float>);
static_assert(std::is_same_v<UT_ElementTraitsT<int64_t>::Real, double>);
static_assert(UT_ElementTraitsT<int32_t>::smallestNormal == 0x1p-126f);
static_assert(UT_ElementTraitsT<half>::smallestNormal == 0x1p-126f);
static_assert(UT_ElementTraitsT<int64_t>::smallestNormal == 0x1p-1022);
static_assert(UT_ElementTraitsT<double>::smallestNormal == 0x1p-1022);

//-------------------------------------------------------------------------------------------
// Half narrowing against a reference written from the rule itself: in the normal range of
// half, the nearest half by exact arithmetic with ties away from zero; ±0 gives +0; the rest
// is the half library's conversion.

uint16_t referenceHalfBits(uint32_t bits)
{
    const float f = std::bit_cast<float>(bits);
    if (f == 0)
        return 0;
    const float a = std::fabs(f);
    if (!(a >= 0x1p-14f && a < 65536.0f))
        return imath_float_to_half(f);
    int e;
    std::frexp(a, &e); // a in [2^(e-1), 2^e), where a half has 10 bits below 2^(e-1)
    const double ulp = std::ldexp(1.0, e - 11);
    const double q = double(a) / ulp; // exact
    double n = std::floor(q);
    if (q - n >= 0.5)
        n += 1;
    const double value = n * ulp; // a half value, or 65536
    // The value is exactly a half, so the half library's own rounding plays no part here.
    const uint16_t magnitude = value >= 65536 ? 0x7C00 : half(float(value)).bits();
    return uint16_t(((bits >> 16) & 0x8000u) | magnitude);
}

/// True when the rules of the half library and ours may differ for this float: a zero, or a
/// value in the normal range of half exactly halfway between two halves.
bool rulesMayDiffer(uint32_t bits)
{
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude == 0)
        return true;
    return magnitude >= 0x38800000u && magnitude < 0x47800000u && (magnitude & 0x1FFFu) == 0x1000u;
}

/// Checks the patterns start, start + stride, ... below end; returns the number of mismatches
/// and reports the first few.
uint64_t checkPatterns(uint64_t start, uint64_t end, uint64_t stride)
{
    uint64_t mismatches = 0;
    for (uint64_t p = start; p < end; p += stride)
    {
        const uint32_t bits = uint32_t(p);
        const uint16_t ours = UThalfFromFloat(std::bit_cast<float>(bits)).bits();
        const uint16_t expected = referenceHalfBits(bits);
        const bool agree = ours == expected &&
                           (rulesMayDiffer(bits) || ours == imath_float_to_half(std::bit_cast<float>(bits)));
        if (!agree && ++mismatches <= 5)
            ADD_FAILURE() << std::hex << "float bits 0x" << bits << ": ours 0x" << ours
                          << ", reference 0x" << expected << ", half library 0x"
                          << imath_float_to_half(std::bit_cast<float>(bits));
    }
    return mismatches;
}

TEST(UT_VectorTypesTest, HalfNarrowingCases)
{
    struct Case
    {
        float f;
        uint16_t bits;
    } cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x0000},                  // the half library keeps -0
        {2049.0f, 0x6801},                // a tie rounds away from zero: 2050
        {-2049.0f, 0xE801},               // -2050
        {2051.0f, 0x6802},                // 2052 both ways
        {1.0f + 0x1p-11f, 0x3C01},        // 1 + 2^-10
        {1.0f + 0x1p-11f - 0x1p-23f, 0x3C00},
        {65504.0f, 0x7BFF},               // the largest half
        {65519.996f, 0x7BFF},
        {65520.0f, 0x7C00},               // the tie above it carries into infinity
        {1e6f, 0x7C00},
        {-INFINITY, 0xFC00},
        {0x1p-14f, 0x0400},               // the smallest normal half
        {0x1p-24f, 0x0001},               // the smallest subnormal, by the half library
        {-0x1p-30f, 0x8000},              // underflow keeps its sign there
    };
    for (const Case& c : cases)
        EXPECT_EQ(UThalfFromFloat(c.f).bits(), c.bits) << c.f;

    const half nan = UThalfFromFloat(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(nan.isNan());

    // A double reaches half through float: 2049 - 2^-20 rounds to the float 2049, a tie,
    // which gives 2050, where the nearest half of the double itself is 2048.
    EXPECT_EQ(float(UThalfFromDouble(2049.0 - 0x1p-20)), 2050.0f);
}

TEST(UT_VectorTypesTest, HalfNarrowingAgreesWithTheRuleOnASampleOfFloats)
{
    // Every 4099th pattern, and every float of the normal half range that is a tie.
    EXPECT_EQ(checkPatterns(0, uint64_t(1) << 32, 4099), 0u);
    uint64_t mismatches = 0;
    for (uint32_t sign : {0u, 0x80000000u})
        for (uint32_t upper = 0x38800000u >> 13; upper < 0x47800000u >> 13; ++upper)
            mismatches += checkPatterns(sign | upper << 13 | 0x1000u, (sign | upper << 13) + 0x2000u, 0x1000);
    EXPECT_EQ(mismatches, 0u);
}

// All 2^32 patterns; about 40 s of processor time, spread over the machine's threads. Run with
// --gtest_also_run_disabled_tests --gtest_filter='*EveryFloat*'.
TEST(UT_VectorTypesTest, DISABLED_HalfNarrowingAgreesWithTheRuleOnEveryFloat)
{
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<uint64_t> mismatches{0};
    std::vector<std::thread> workers;
    const uint64_t total = uint64_t(1) << 32;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            mismatches += checkPatterns(total * t / threads, total * (t + 1) / threads, 1);
        });
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(mismatches.load(), 0u);
}

TEST(UT_VectorTypesTest, HalfNegateFlipsOnlyTheSignBit)
{
    for (uint16_t bits : {0x0000, 0x8000, 0x3C00, 0x7E01, 0xFC00})
        EXPECT_EQ(UThalfNegate(half(half::FromBits, bits)).bits(), bits ^ 0x8000);
}

//-------------------------------------------------------------------------------------------
// Element conversions

TEST(UT_VectorTypesTest, ConversionsFollowTheElementTable)
{
    EXPECT_EQ(UTconvertElement<int32_t>(int64_t(0x100000005)), 5);  // the low 32 bits
    EXPECT_EQ(UTconvertElement<int32_t>(int64_t(-1)), -1);
    EXPECT_EQ(UTconvertElement<int64_t>(int32_t(-7)), -7);           // sign-extended
    EXPECT_EQ(UTconvertElement<int32_t>(1e-8), 0);
    EXPECT_EQ(UTconvertElement<int32_t>(2.9), 2);
    EXPECT_EQ(UTconvertElement<int32_t>(-2.9f), -2);
    EXPECT_EQ(UTconvertElement<int64_t>(-2.5), -2);
    EXPECT_EQ(UTconvertElement<int32_t>(UThalfFromFloat(-3.75f)), -3);
    EXPECT_EQ(UTconvertElement<float>(UThalfFromFloat(0.1f)), float(UThalfFromFloat(0.1f)));
    EXPECT_EQ(UTconvertElement<half>(int32_t(2049)).bits(), 0x6801); // through float: 2050
    EXPECT_EQ(UTconvertElement<half>(2049.0).bits(), 0x6801);
    EXPECT_EQ(UTconvertElement<float>(int64_t(0x1000001)), 16777216.0f);
    EXPECT_EQ(UTconvertElement<float>(1.0 + 0x1p-30), 1.0f);
}

TEST(UT_VectorTypesTest, FloatingToIntegerNeverLeavesTheType)
{
    // Beyond the range the nearest bound, NaN gives 0.
    EXPECT_EQ(UTconvertElement<int32_t>(1e20), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(UTconvertElement<int32_t>(-1e20f), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(UTconvertElement<int32_t>(2147483648.0), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(UTconvertElement<int32_t>(-2147483648.0), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(UTconvertElement<int32_t>(2147483647.9), 2147483647);
    EXPECT_EQ(UTconvertElement<int64_t>(INFINITY), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(UTconvertElement<int64_t>(std::nan("")), 0);
    EXPECT_EQ(UTconvertElement<int32_t>(UThalfFromFloat(-INFINITY)), std::numeric_limits<int32_t>::min());
}

//-------------------------------------------------------------------------------------------
// The hash chain, against the mixing steps written out here.

uint32_t w32(uint32_t k)
{
    k += ~(k << 16);
    k ^= k >> 5;
    k += k << 3;
    k ^= k >> 13;
    k += ~(k << 9);
    k ^= k >> 17;
    return k;
}

uint32_t w64Low(uint64_t k)
{
    k += ~(k << 32);
    k ^= k >> 22;
    k += ~(k << 13);
    k ^= k >> 8;
    k += k << 3;
    k ^= k >> 15;
    k += ~(k << 27);
    k ^= k >> 31;
    return uint32_t(k);
}

TEST(UT_VectorTypesTest, HashChainsEachElementIntoTheHashSoFar)
{
    const int32_t ints[] = {0, 0, -1};
    EXPECT_EQ(UThashElements(ints, 2), w32(w32(0)));
    EXPECT_EQ(UThashElements(ints, 3), w32(0xFFFFFFFFu + w32(w32(0))));

    const float floats[] = {1.0f, -2.5f};
    const uint32_t f0 = std::bit_cast<uint32_t>(1.0f), f1 = std::bit_cast<uint32_t>(-2.5f);
    EXPECT_EQ(UThashFloatArray(floats, 2), w32(f1 + w32(f0)));

    // The 64-bit kinds add the 32-bit hash zero-extended and keep the low half of the mix.
    const double doubles[] = {3.0, -0.0};
    const uint64_t d0 = std::bit_cast<uint64_t>(3.0), d1 = std::bit_cast<uint64_t>(-0.0);
    EXPECT_EQ(UThashDoubleArray(doubles, 2), w64Low(d1 + w64Low(d0)));
    const int64_t longs[] = {-2, int64_t(1) << 40};
    EXPECT_EQ(UThashElements(longs, 2), w64Low((uint64_t(1) << 40) + w64Low(uint64_t(-2))));

    const half halves[] = {UThalfFromFloat(1.5f), UThalfFromFloat(-3.0f)};
    EXPECT_EQ(UThashElements(halves, 2), w32(0xC200u + w32(0x3E00u)));
}

TEST(UT_VectorTypesTest, HashIgnoresOnlyTheLowestBits)
{
    const uint32_t one = std::bit_cast<uint32_t>(1.0f);
    const float a[] = {1.0f, 2.0f}, b[] = {std::bit_cast<float>(one | 0xF), 2.0f},
                c[] = {std::bit_cast<float>(one | 0x10), 2.0f}, reversed[] = {2.0f, 1.0f};
    EXPECT_EQ(UThashFloatArray(a, 2), UThashFloatArray(b, 2));
    EXPECT_NE(UThashFloatArray(a, 2), UThashFloatArray(c, 2));
    EXPECT_NE(UThashFloatArray(a, 2), UThashFloatArray(reversed, 2));

    const double d[] = {1.0}, e[] = {std::bit_cast<double>(std::bit_cast<uint64_t>(1.0) | 0xF)};
    EXPECT_EQ(UThashDoubleArray(d, 1), UThashDoubleArray(e, 1));

    const half h[] = {half(half::FromBits, 0x3C00)}, h3[] = {half(half::FromBits, 0x3C03)},
               h4[] = {half(half::FromBits, 0x3C04)};
    EXPECT_EQ(UThashElements(h, 1), UThashElements(h3, 1));
    EXPECT_NE(UThashElements(h, 1), UThashElements(h4, 1));

    const float zeros[] = {0.0f}, negativeZeros[] = {-0.0f};
    EXPECT_NE(UThashFloatArray(zeros, 1), UThashFloatArray(negativeZeros, 1));
    EXPECT_EQ(UThashFloatArray(a, 0), 0u);
    EXPECT_EQ(UThashFloatArray(a, -3), 0u);
    EXPECT_EQ(UThashDoubleArray(d, 0), 0u);
}
} // namespace
