/*
 * Pins the exact numeric results of the vector type for its five element types (int32_t, int64_t,
 * float, double, half), and then of the float interval. Most tests build small vectors, call one
 * operation and compare elements exactly, because what is under test is where a result is rounded,
 * truncated or wrapped rather than whether it is roughly right. Many inputs are therefore ties or
 * near misses on which another order of evaluation gives a different answer. Members that work in
 * place change the vector, so such tests check the object afterwards, and the return value too
 * where there is one.
 */
#include <UT/UT_FloatInterval.h>
#include <UT/UT_Vector3T.h>

#include <tests/support/ElementCompare.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace
{
// Rounds to the nearest half. From 2048 up the spacing is 2, so odd values such as 2049 cannot be
// held and are already rounded on the way in.
half h(float f) { return UThalfFromFloat(f); }

// Three elements with no padding: 3 × 4, 3 × 8 and 3 × 2 bytes. The hash tests pass data() on as a
// plain array of three, which relies on this layout.
static_assert(sizeof(UT_Vector3T<int32_t>) == 12 && sizeof(UT_Vector3T<float>) == 12 &&
              sizeof(UT_Vector3T<double>) == 24 && sizeof(UT_Vector3T<half>) == 6 &&
              sizeof(UT_Vector3T<int64_t>) == 24);
static_assert(std::is_trivially_copyable_v<UT_Vector3T<double>>);
// A half ends at 65504, so the square of a component of 256, which is 65536, would already not
// fit. The squared length is therefore returned as float.
static_assert(std::is_same_v<decltype(UT_Vector3T<half>().length2()), float>);
// Stays integral, since a double would lose the low bits of sums above 2^53.
static_assert(std::is_same_v<decltype(UT_Vector3T<int64_t>().length2()), int64_t>);

// Empty fixture: it only carries the element type, and the typed test below is instantiated once
// for each entry of AllElements.
template <typename T>
class UT_Vector3TTyped : public ::testing::Test
{
};
using AllElements = ::testing::Types<int32_t, float, double, half, int64_t>;
TYPED_TEST_SUITE(UT_Vector3TTyped, AllElements);

// Lets one set of double literals serve every element type, including half, which elsewhere in
// these tests needs h() around each component.
template <typename T>
UT_Vector3T<T> vec(double x, double y, double z)
{
    using elementcompare::exactly;
    return UT_Vector3T<T>(exactly<T>(x), exactly<T>(y), exactly<T>(z));
}

TYPED_TEST(UT_Vector3TTyped, NormalizeLeavesDegenerateAndUnitVectorsAlone)
{
    using T = TypeParam;
    UT_Vector3T<T> zero = vec<T>(0, 0, 0);
    // normalize() returns the length from before the call. Wrapping that scalar in a vector
    // repeats it three times, so the same element comparison works for each type; a zero vector
    // reports 0 and is not divided.
    EXPECT_TRUE(sameElements(UT_Vector3T<T>(zero.normalize()), {0, 0, 0}));
    EXPECT_TRUE(sameElements(zero, {0, 0, 0}));

    UT_Vector3T<T> unit = vec<T>(0, -1, 0);
    EXPECT_TRUE(sameElements(UT_Vector3T<T>(unit.normalize()), {1, 1, 1}));
    EXPECT_TRUE(sameElements(unit, {0, -1, 0}));

    // (3, 4, 0) has length 5: integers multiply by the truncated 1/5, which is 0.
    UT_Vector3T<T> v = vec<T>(3, 4, 0);
    EXPECT_EQ(elementcompare::shown(v.length()), 5);
    EXPECT_EQ(elementcompare::shown(v.normalize()), 5);
    // 3 * 0.2 and 4 * 0.2 are 0.6 and 0.8, which both truncate to 0 in an integer vector. The
    // tolerance leaves room for half, whose nearest value to 0.6 is 0.60009765625.
    if constexpr (std::is_integral_v<T>)
        EXPECT_TRUE(sameElements(v, {0, 0, 0}));
    else
        EXPECT_NEAR(elementcompare::shown(v.x()), 0.6, 1e-3);
}

TEST(UT_Vector3TTest, NormalizeMultipliesByOneReciprocal)
{
    // Each component times 1/l, which differs from a division by l in z here.
    UT_Vector3T<float> v(1, 0, 6);
    EXPECT_EQ(v.normalize(), std::sqrt(37.0f));
    EXPECT_TRUE(sameElements(v, {0x1.50b06ap-3, 0, 0x1.f908a0p-1}));
    // Guards the input itself: if both forms rounded alike here, the check above could not tell
    // them apart.
    EXPECT_NE(v.z(), 6.0f / std::sqrt(37.0f));

    UT_Vector3T<float> f(0, 3, 4);
    EXPECT_EQ(f.normalize(), 5.0f);
    EXPECT_TRUE(sameElements(f, {0, 3 * (1 / 5.0f), 4 * (1 / 5.0f)}));

    // A squared length of 1e-40 lies below the smallest normal float: left alone.
    UT_Vector3T<float> tiny(1e-20f, 0, 0);
    // The result is 0, not 1e-20, so a caller can tell from the return value that nothing was
    // scaled.
    EXPECT_EQ(tiny.normalize(), 0.0f);
    EXPECT_EQ(tiny.x(), 1e-20f);
    // A double tests against its own smallest normal value.
    UT_Vector3T<double> small(1e-20, 0, 0);
    // The same square, 1e-40, is far above the smallest normal double, so this vector is scaled.
    // The comparison allows a few units in the last place for the root and the reciprocal.
    EXPECT_DOUBLE_EQ(small.normalize(), 1e-20);
    EXPECT_DOUBLE_EQ(small.x(), 1.0);

    // Integers: 5 * (1.0f / 5) is 1 in float, so (5, 0, 0) keeps a unit component.
    UT_Vector3T<int32_t> i(5, 0, 0);
    EXPECT_EQ(i.normalize(), 5);
    EXPECT_TRUE(sameElements(i, {1, 0, 0}));
    // 3 times the rounded 1/3 rounds back to exactly 1 before truncation; a product just short of
    // 1 would have left 0 here.
    UT_Vector3T<int64_t> l(0, 0, -3);
    EXPECT_EQ(l.normalize(), 3);
    EXPECT_TRUE(sameElements(l, {0, 0, -1}));

    // Half: (0, 3, 4) times 0.2 in float, each rounded to half.
    UT_Vector3T<half> hv(h(0), h(3), h(4));
    EXPECT_EQ(float(hv.normalize()), 5.0f);
    // Halves between 0.5 and 1 are 2^-11 apart: 0.6 lies nearest to 1229/2048 and 0.8 nearest to
    // 1638/2048.
    EXPECT_TRUE(sameElements(hv, {0, 0.60009765625, 0.7998046875}));
}

TEST(UT_Vector3TTest, LengthsByElementType)
{
    EXPECT_EQ(UT_Vector3T<int32_t>(1, 1, 0).length(), 1); // truncated 1.414
    // 65536 squared is 2^32, whose low 32 bits are 0.
    EXPECT_EQ(UT_Vector3T<int32_t>(0x10000, 0, 0).length2(), 0); // wraps in 32 bits
    // The squares add up to 2.5e17, which fits in 64 bits but would have wrapped in 32.
    EXPECT_EQ(UT_Vector3T<int64_t>(300000000, 400000000, 0).length(), 500000000);
    // A half squared length is a float and not rounded to half.
    const UT_Vector3T<half> hv(half(half::FromBits, 0x3C01), h(0), h(0)); // 1 + 2^-10
    EXPECT_EQ(hv.length2(), 1.0f + 0x1p-9f + 0x1p-20f);
    // h(2049) is a tie that goes away from zero to 2050, where ties-to-even would give 2048. Its
    // square, 4202500, is beyond half but exact in float, so the root returns 2050.
    EXPECT_EQ(float(UT_Vector3T<half>(h(2049), h(0), h(0)).length()), 2050.0f);
}

TEST(UT_Vector3TTest, ArithmeticIsEvaluatedInTheStatedOrder)
{
    // ((x + y) + z): 1e8 - 1e8 + 1 is 1, where x + (y + z) would be 0.
    EXPECT_EQ(UTdot(UT_Vector3T<float>(1e8f, -1e8f, 1), UT_Vector3T<float>(1, 1, 1)), 1.0f);
    // A product and a difference are rounded apart, never fused: x·x rounds to 1 + 2^-11, so
    // the z component of the cross product is exactly 0 (a fused form would give 2^-24).
    const float x = 1 + 0x1p-12f;
    // The z component is x·x − (1 + 2^-11)·1. The test depends on a build that does not contract
    // products and sums into fused operations.
    const UT_Vector3T<float> c = UTcross(UT_Vector3T<float>(x, 1 + 0x1p-11f, 0),
                                         UT_Vector3T<float>(1, x, 0));
    EXPECT_TRUE(sameElements(c, {0, 0, 0}));

    EXPECT_TRUE(sameElements(UTcross(UT_Vector3T<double>(1, 0, 0), UT_Vector3T<double>(0, 1, 0)),
                             {0, 0, 1}));
    UT_Vector3T<int32_t> m(1, 2, 3);
    // The member form overwrites m with m × argument, so the old components must be read before
    // any is stored: y is 3·4 − 1·6 = 6, but with the new x of -3 it would be 30.
    m.cross(UT_Vector3T<int32_t>(4, 5, 6));
    EXPECT_TRUE(sameElements(m, {-3, 6, -3}));
    // The largest int32_t plus 1 must wrap to the smallest; the expected value is given as a
    // double, which holds any int32_t exactly.
    const UT_Vector3T<int32_t> big(std::numeric_limits<int32_t>::max(), 1, 0);
    EXPECT_TRUE(sameElements(big + UT_Vector3T<int32_t>(1, 0, 0),
                             {double(std::numeric_limits<int32_t>::min()), 1, 0}));
    EXPECT_TRUE(sameElements(UT_Vector3T<float>(1, -2, 3) - UT_Vector3T<float>(1, 1, 1), {0, -3, 2}));
    EXPECT_TRUE(sameElements(2.0 * UT_Vector3T<double>(1, -2, 0.5), {2, -4, 1}));
    EXPECT_TRUE(sameElements(UT_Vector3T<int32_t>(1, -2, 3) * 3, {3, -6, 9}));
}

TEST(UT_Vector3TTest, HalfRoundsOncePerValue)
{
    // Products and sums in float, rounded once: 2.357421875. Rounding each product, or the
    // partial sum, would give 2.36328125 or 2.35546875.
    const UT_Vector3T<half> a(h(-6.79296875f), h(-0.1597900390625f), h(3.87890625f));
    const UT_Vector3T<half> b(h(-2.279296875f), h(6.08984375f), h(-3.1328125f));
    // The sum is about 2.35821 and halves here are 2^-9 apart. The partial sum of about 14.5101
    // would round to 14.5078125, and that loss is enough to move the final result to the next
    // lower half.
    EXPECT_EQ(float(UTdot(a, b)), 2.357421875f);

    // 2048 + 1 = 2049 rounds away from zero to 2050 in each sum.
    const UT_Vector3T<half> s = UT_Vector3T<half>(h(2048), h(-2048), h(1)) +
                                UT_Vector3T<half>(h(1), h(-1), h(0.5f));
    EXPECT_TRUE(sameElements(s, {2050, -2050, 1.5}));
    EXPECT_TRUE(sameElements(UT_Vector3T<half>(h(2048), h(0), h(0)) - UT_Vector3T<half>(h(-1), h(0), h(0)),
                             {2050, 0, 0}));
    // A float or a half factor: 683 * 3 = 2049 in float, then 2050.
    EXPECT_TRUE(sameElements(3.0f * UT_Vector3T<half>(h(683), h(1), h(-0.5f)), {2050, 3, -1.5}));
    EXPECT_TRUE(sameElements(UT_Vector3T<half>(h(683), h(1), h(0)) * h(3), {2050, 3, 0}));
    // Each cross component once: 2048·1 − (−1)·1 = 2049, then 2050.
    EXPECT_TRUE(sameElements(UTcross(UT_Vector3T<half>(h(0), h(2048), h(-1)),
                                     UT_Vector3T<half>(h(0), h(1), h(1))),
                             {2050, 0, 0}));
    UT_Vector3T<half> m(h(683), h(2), h(1));
    m.multiplyComponents(UT_Vector3T<half>(h(3), h(0.25f), h(-1)));
    EXPECT_TRUE(sameElements(m, {2050, 0.5, -1}));

    // Unary minus flips the sign bit: +0 becomes -0 and a NaN keeps its payload.
    const UT_Vector3T<half> z(half(half::FromBits, 0x0000), half(half::FromBits, 0x7E01), h(1));
    // Subtracting from zero would not do: 0 − (+0) is +0. The bit patterns are compared because a
    // NaN never equals itself and the two zeros compare equal.
    const UT_Vector3T<half> n = -z;
    EXPECT_EQ(n.x().bits(), 0x8000);
    EXPECT_EQ(n.y().bits(), 0xFE01);
    EXPECT_EQ(n.z().bits(), 0xBC00);
    // The float -0 narrows to +0.
    EXPECT_EQ(UT_Vector3T<half>(UT_Vector3T<float>(-0.0f, 2049, 1)).x().bits(), 0x0000);
    EXPECT_TRUE(sameElements(UT_Vector3T<half>(UT_Vector3T<float>(-0.0f, 2049, 1)), {0, 2050, 1}));
}

TEST(UT_Vector3TTest, AxisQueries)
{
    // Signs are ignored and the cases fix the ties. Three equal magnitudes give 2 for the maximum
    // and 1 for the minimum; x and y tied above z give 0, y and z tied above x give 2, and x and y
    // tied below z give 1. Code that picks a projection axis from these would change its result if
    // the comparisons changed strictness.
    struct Case
    {
        double x, y, z;
        int maxAxis, minAxis;
    } cases[] = {
        {1, -1, 1, 2, 1}, {2, -2, 1, 0, 2}, {0, 0, 0, 2, 1}, {1, 1, 1, 2, 1}, {0, 0, 5, 2, 1},
        {1, 2, 1, 1, 0},  {3, 1, 2, 0, 1},  {-1, 3, -3, 2, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(vec<float>(c.x, c.y, c.z).findMaxAbsAxis(), c.maxAxis) << c.x << c.y << c.z;
        EXPECT_EQ(vec<float>(c.x, c.y, c.z).findMinAbsAxis(), c.minAxis) << c.x << c.y << c.z;
        EXPECT_EQ(vec<half>(c.x, c.y, c.z).findMaxAbsAxis(), c.maxAxis);
        EXPECT_EQ(vec<half>(c.x, c.y, c.z).findMinAbsAxis(), c.minAxis);
        EXPECT_EQ(vec<int64_t>(c.x, c.y, c.z).findMaxAbsAxis(), c.maxAxis);
        EXPECT_EQ(vec<int32_t>(c.x, c.y, c.z).findMinAbsAxis(), c.minAxis);
    }
}

TEST(UT_Vector3TTest, DehomogenizeMultipliesByTheReciprocalOfZ)
{
    UT_Vector3T<float> f(4, 6, 2);
    f.dehomogenize();
    // z keeps its old value 2 and is not set to 1.
    EXPECT_TRUE(sameElements(f, {2, 3, 2}));
    UT_Vector3T<float> g(3, 0, 7); // 3 * (1/7), not 3/7
    g.dehomogenize();
    // One unit in the last place above the correctly rounded 3/7.
    EXPECT_TRUE(sameElements(g, {0x1.b6db70p-2, 0, 7}));

    UT_Vector3T<int32_t> i(4, 6, 2);
    i.dehomogenize();
    // The reciprocal itself is truncated to the element type, so 1/2 becomes 0 and clears x and y.
    // This differs from normalize(), where the product is formed in floating point and only then
    // truncated.
    EXPECT_TRUE(sameElements(i, {0, 0, 2}));
    // With z of -1 the reciprocal is the integer -1, so the values survive with their signs
    // flipped.
    UT_Vector3T<int64_t> l(4, -6, -1);
    l.dehomogenize();
    EXPECT_TRUE(sameElements(l, {-4, 6, -1}));

    // Either zero in z leaves the vector as it was, which avoids infinities. A NaN in z does not
    // count as zero and spreads to x below.
    UT_Vector3T<double> zero(4, 6, -0.0);
    zero.dehomogenize();
    EXPECT_TRUE(sameElements(zero, {4, 6, -0.0}));
    UT_Vector3T<float> nan(4, 6, NAN);
    nan.dehomogenize();
    EXPECT_TRUE(std::isnan(nan.x()));

    // Half: 1/3 rounds to 0.333251953125 first; 3 times that is 1 - 2^-12, a tie, giving 1.
    UT_Vector3T<half> hv(h(3), h(-6), h(3));
    hv.dehomogenize();
    // -6 times the rounded third is -(2 - 2^-11), again a tie, and goes away from zero to -2.
    EXPECT_TRUE(sameElements(hv, {1, -2, 3}));
}

TEST(UT_Vector3TTest, AngleUnitsUseTheElementTypesConstants)
{
    UT_Vector3T<int32_t> i(180, 90, 45);
    i.degToRad();
    // 3.14, 1.57 and 0.785 are truncated, not rounded.
    EXPECT_TRUE(sameElements(i, {3, 1, 0}));
    // Radians to degrees: int32_t with the float constant, int64_t with the double one.
    UT_Vector3T<int32_t> r32(1873, 0, -1873);
    r32.radToDeg();
    EXPECT_TRUE(sameElements(r32, {107315, 0, -107315}));
    UT_Vector3T<int64_t> r64(1873, 0, -1873);
    r64.radToDeg();
    EXPECT_TRUE(sameElements(r64, {107314, 0, -107314}));

    UT_Vector3T<double> d(180, -90, 0);
    d.degToRad();
    EXPECT_TRUE(sameElements(d, {std::numbers::pi, -std::numbers::pi / 2, 0}));
    UT_Vector3T<float> f(180, 1, 0);
    f.degToRad();
    EXPECT_TRUE(sameElements(f, {180 * 0.017453292f, 0.017453292f, 0}));
    f.radToDeg();
    // The expected value repeats both float multiplications, since a round trip is not assumed to
    // restore 180 exactly.
    EXPECT_TRUE(sameElements(f, {180 * 0.017453292f * 57.29578f, 0.017453292f * 57.29578f, 0}));
    UT_Vector3T<half> hv(h(180), h(1), h(0));
    hv.degToRad();
    // The constant stays in float and only the product is rounded to half; a constant rounded to
    // half first would add a second error.
    EXPECT_TRUE(sameElements(hv, {float(h(180 * 0.017453292f)), float(h(0.017453292f)), 0}));
}

TEST(UT_Vector3TTest, AngleBetweenVectors)
{
    const double pi = std::numbers::pi;
    // The angle comes back in double precision even for float vectors, as the comparison with pi /
    // 2 allows only a few double units.
    EXPECT_DOUBLE_EQ(UT_Vector3T<float>(1, 0, 0).angleTo(UT_Vector3T<float>(0, 1, 0)), pi / 2);
    // Parallel and opposite vectors must give exactly 0 and pi. A cosine that rounded past 1 would
    // turn an arccosine into NaN.
    EXPECT_EQ(UT_Vector3T<double>(1, 2, 3).angleTo(UT_Vector3T<double>(1, 2, 3)), 0.0);
    EXPECT_EQ(UT_Vector3T<double>(1, 0, 0).angleTo(UT_Vector3T<double>(-1, 0, 0)), pi);
    // A zero vector has no direction; the answer is 0 rather than the NaN of 0/0.
    EXPECT_EQ(UT_Vector3T<int32_t>(0, 0, 0).angleTo(UT_Vector3T<int32_t>(1, 1, 1)), 0.0);
    // Integer lengths must not be used here: (5, 5, 0) truncates to 7, and 10/14 would give about
    // 0.775 instead of 0.785.
    EXPECT_DOUBLE_EQ(UT_Vector3T<int64_t>(2, 0, 0).angleTo(UT_Vector3T<int64_t>(5, 5, 0)), pi / 4);
    EXPECT_DOUBLE_EQ(UT_Vector3T<half>(h(0), h(0), h(3)).angleTo(UT_Vector3T<half>(h(0), h(-2), h(0))),
                     pi / 2);
}

TEST(UT_Vector3TTest, ZeroSmallComponentsIsInclusiveAndGivesPositiveZero)
{
    UT_Vector3T<float> f(1e-5f, -1e-5f, 2e-5f);
    f.zeroSmallComponents(1e-5f);
    EXPECT_TRUE(sameElements(f, {0, 0, 2e-5f}));
    UT_Vector3T<double> d(-0.0, 1, -1);
    // With a threshold of 0 only zeros qualify, and the negative one is replaced by +0.
    d.zeroSmallComponents(0);
    EXPECT_TRUE(sameElements(d, {0, 1, -1}));
    UT_Vector3T<half> hv(h(-0.5f), h(0.5f), h(0.75f));
    hv.zeroSmallComponents(h(0.5f));
    EXPECT_TRUE(sameElements(hv, {0, 0, 0.75}));
    UT_Vector3T<int32_t> i(-2, 3, 2);
    i.zeroSmallComponents(2);
    EXPECT_TRUE(sameElements(i, {0, 3, 0}));
}

TEST(UT_Vector3TTest, HashIsTheElementChain)
{
    const UT_Vector3T<float> a(1, 2, 3);
    UT_Vector3T<float> b = a;
    // Flips bits 9, 4 and 2 of the three patterns, all within the lowest four mantissa bits. The
    // hash must not change, so vectors that differ by such rounding noise can share a hash without
    // being equal.
    for (int i = 0; i < 3; ++i)
        b(i) = std::bit_cast<float>(std::bit_cast<uint32_t>(b(i)) ^ (0x9u >> i));
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(a.hash(), UThashFloatArray(a.data(), 3));
    // The chain depends on element order, and the double case below shows that it depends on sign
    // as well.
    EXPECT_NE(a.hash(), UT_Vector3T<float>(1, 3, 2).hash());
    const UT_Vector3T<double> d(1, 2, 3);
    EXPECT_EQ(d.hash(), UThashDoubleArray(d.data(), 3));
    EXPECT_NE(d.hash(), UT_Vector3T<double>(1, 2, -3).hash());
}

TEST(UT_Vector3TTest, ConstructionAndConversions)
{
    // Conversion to an integer drops the fraction towards zero, so -2.5 gives -2.
    EXPECT_TRUE(sameElements(UT_Vector3T<int32_t>(UT_Vector3T<double>(1e-8, 2.5, -2.5)), {0, 2, -2}));
    // Narrowing keeps the low 32 bits: 2^32 + 5 leaves 5.
    EXPECT_TRUE(sameElements(UT_Vector3T<int32_t>(UT_Vector3T<int64_t>((int64_t(1) << 32) + 5, -1, 0)),
                             {5, -1, 0}));
    EXPECT_TRUE(sameElements(UT_Vector3T<int64_t>(UT_Vector3T<half>(h(-2.5f), h(3.75f), h(65504))),
                             {-2, 3, 65504}));
    EXPECT_TRUE(sameElements(UT_Vector3T<float>(UT_Vector3T<double>(1 + 0x1p-30, -0.0, 3)), {1, -0.0, 3}));
    // Double to half through float: 2049 - 2^-20 becomes the float 2049, a tie, then 2050.
    EXPECT_TRUE(sameElements(UT_Vector3T<half>(UT_Vector3T<double>(2049 - 0x1p-20, 0, 0)), {2050, 0, 0}));

    // A two-component source fills z with 0, while a single scalar fills all three components.
    EXPECT_TRUE(sameElements(UT_Vector3T<half>(UT_Vector2T<half>(h(1), h(2))), {1, 2, 0}));
    EXPECT_TRUE(sameElements(UT_Vector3T<int32_t>(7), {7, 7, 7}));
    UT_Vector3T<double> v(1, 2, 3);
    v.assign(4, 5, 6);
    // z() and the call operator return references, so these writes reach the vector itself.
    v.z() = 9;
    v(0) = -1;
    EXPECT_TRUE(sameElements(v, {-1, 5, 9}));
    v.assign(UT_Vector3T<double>(0.5));
    EXPECT_TRUE(sameElements(v, {0.5, 0.5, 0.5}));
    EXPECT_EQ(UT_Vector3T<half>::tupleSize(), 3);
}

TEST(UT_FloatIntervalTest, OrderIntersectAndClamp)
{
    // Without the third argument the ends are stored as given, even inverted; passing true swaps
    // them into order.
    const UT_FloatInterval kept(5, 2), ordered(5, 2, true);
    EXPECT_EQ(kept.min(), 5);
    EXPECT_EQ(kept.max(), 2);
    EXPECT_EQ(ordered.min(), 2);
    EXPECT_EQ(ordered.max(), 5);

    // Takes the larger minimum, max(2, 3), and the smaller maximum, min(5, 9). For disjoint
    // intervals the same rule yields min above max, which callers have to recognise as empty.
    const UT_FloatInterval both = ordered.intersect(UT_FloatInterval(3, 9));
    EXPECT_EQ(both.min(), 3);
    EXPECT_EQ(both.max(), 5);
    const UT_FloatInterval none = ordered.intersect(UT_FloatInterval(7, 9)); // left inverted
    EXPECT_EQ(none.min(), 7);
    EXPECT_EQ(none.max(), 5);

    struct Case
    {
        float v, expected;
    } cases[] = {{1, 2}, {2, 2}, {3.5f, 3.5f}, {5, 5}, {6, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(ordered.clamp(c.v), c.expected) << c.v;
    // 6 is both below min 7 and above max 5, so the order of the two tests decides; testing max
    // first would give 5.
    EXPECT_EQ(none.clamp(6), 7); // an inverted interval answers min first
    // A NaN fails both comparisons and passes through unchanged.
    EXPECT_TRUE(std::isnan(ordered.clamp(NAN)));
}
} // namespace
