// The quaternion value type: layout, comparison, products, inverse and normalisation, exp and
// log, rotating vectors, the hash.
#include "QuaternionSupport.h"

#include <UT/UT_Vector4T.h>

#include <tests/support/ElementCompare.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using quat::near;
using quat::theRootHalf;

half h(float f)
{
    return UThalfFromFloat(f);
}

static_assert(sizeof(UT_QuaternionT<float>) == 16 && sizeof(UT_QuaternionT<double>) == 32 &&
              sizeof(UT_QuaternionT<half>) == 8);
static_assert(std::is_trivially_copyable_v<UT_QuaternionT<half>>);
static_assert(std::is_constructible_v<UT_QuaternionT<half>, UT_QuaternionT<double>>);
static_assert(!std::is_constructible_v<UT_QuaternionT<float>, UT_QuaternionT<half>>);

template <typename T> class UT_QuaternionTTyped : public ::testing::Test
{
};
using QuaternionElements = ::testing::Types<float, double, half>;
TYPED_TEST_SUITE(UT_QuaternionTTyped, QuaternionElements);

template <typename T> UT_QuaternionT<T> q(double x, double y, double z, double w)
{
    return UT_QuaternionT<T>(UTconvertElement<T>(x), UTconvertElement<T>(y), UTconvertElement<T>(z),
                             UTconvertElement<T>(w));
}

/// The tolerance of results that are exact in float and double but rounded in half.
template <typename T> double roundingOf()
{
    return std::is_same_v<T, half> ? 2e-3 : std::is_same_v<T, float> ? 2e-7 : 1e-15;
}

TYPED_TEST(UT_QuaternionTTyped, ProductIsTheHamiltonProduct)
{
    using T = TypeParam;
    UT_QuaternionT<T> a = q<T>(1, 2, 3, 4);
    a *= q<T>(5, 6, 7, 8);
    EXPECT_TRUE(sameElements(a, {24, 48, 48, -6}));
    UT_QuaternionT<T> b = q<T>(5, 6, 7, 8);
    b *= q<T>(1, 2, 3, 4);
    EXPECT_TRUE(sameElements(b, {32, 32, 56, -6}));

    // The identity on either side; a quaternion times itself reads both operands first.
    UT_QuaternionT<T> c = q<T>(0.5, -0.25, 1.5, 2);
    c *= q<T>(0, 0, 0, 1);
    EXPECT_TRUE(sameElements(c, {0.5, -0.25, 1.5, 2}));
    UT_QuaternionT<T> d = q<T>(0, 0, 0, 1);
    d *= q<T>(0.5, -0.25, 1.5, 2);
    EXPECT_TRUE(sameElements(d, {0.5, -0.25, 1.5, 2}));
    UT_QuaternionT<T> e = q<T>(1, 2, 3, 4);
    e *= e;
    EXPECT_TRUE(sameElements(e, {8, 16, 24, 2}));

    UT_QuaternionT<T> f = q<T>(0.3, -0.7, 0.2, 1.1);
    f /= f;
    EXPECT_TRUE(near(f, {0, 0, 0, 1}, 2 * roundingOf<T>()));
}

TEST(UT_QuaternionTTest, HalfProductRoundsTheVectorPartAtEachStep)
{
    // x = (a.w·b.x + b.w·a.x) + (a.y·b.z - a.z·b.y) with each product, sum and cross-product
    // component rounded to half gives -0.70654296875; rounding the float sum once would give
    // -0.7060546875.
    UT_QuaternionT<half> a(h(-1.60546875f), h(1.9736328125f), h(0.379150390625f), h(1.6591796875f));
    a *= UT_QuaternionT<half>(h(1.1064453125f), h(-1.1201171875f), h(-0.54833984375f),
                              h(1.173828125f));
    EXPECT_EQ(float(a.x()), -0.70654296875f);
}

TEST(UT_QuaternionTTest, FloatProductsFollowTheWrittenOrderBitForBit)
{
    // The float products may run in vector lanes; each lane must round as the formula does:
    // w = a.w·b.w - (a.x·b.x + a.y·b.y + a.z·b.z), x = a.w·b.x + a.x·b.w + (a.y·b.z - a.z·b.y)
    // and its cyclic shifts.
    using Q = UT_QuaternionT<float>;
    const auto formula = [](const Q& a, const Q& b)
    {
        return Q(a.w() * b.x() + a.x() * b.w() + (a.y() * b.z() - a.z() * b.y()),
                 a.w() * b.y() + a.y() * b.w() + (a.z() * b.x() - a.x() * b.z()),
                 a.w() * b.z() + a.z() * b.w() + (a.x() * b.y() - a.y() * b.x()),
                 a.w() * b.w() - (a.x() * b.x() + a.y() * b.y() + a.z() * b.z()));
    };
    std::mt19937 engine(3);
    std::uniform_real_distribution<float> uniform(-2, 2);
    for (int i = 0; i < 2000; ++i)
    {
        const Q a(uniform(engine), uniform(engine), uniform(engine), uniform(engine));
        const Q b(uniform(engine), uniform(engine), uniform(engine), uniform(engine));
        const UT_Vector3T<float> v(uniform(engine), uniform(engine), uniform(engine));
        Q ab = a;
        ab *= b;
        const Q expected = formula(a, b);
        ASSERT_TRUE(sameElements(ab, {expected.x(), expected.y(), expected.z(), expected.w()}));
        const Q conj(-a.x(), -a.y(), -a.z(), a.w()), pure(v.x(), v.y(), v.z(), 0);
        const Q turned = formula(formula(a, pure), conj), back = formula(formula(conj, pure), a);
        ASSERT_TRUE(sameElements(a.rotate(v), {turned.x(), turned.y(), turned.z()}));
        ASSERT_TRUE(sameElements(a.rotateInverse(v), {back.x(), back.y(), back.z()}));
    }
}

TEST(UT_QuaternionTTest, ProductsComposeRotations)
{
    // A rotation q1 followed by q2 is q2 ⊗ q1.
    quat::RandomRotations random(7);
    for (int i = 0; i < 100; ++i)
    {
        const UT_QuaternionT<double> q1 = random.next(), q2 = random.next();
        const UT_Vector3T<double> v(random.uniform(-2, 2), random.uniform(-2, 2),
                                    random.uniform(-2, 2));
        UT_QuaternionT<double> both = q2;
        both *= q1;
        const UT_Vector3T<double> expected = q2.rotate(q1.rotate(v));
        EXPECT_TRUE(near(both.rotate(v), {expected.x(), expected.y(), expected.z()}, 1e-14));
        // Dividing by q1 undoes it.
        both /= q1;
        EXPECT_TRUE(both.isEqual(q2, 1e-15));
    }
}

TYPED_TEST(UT_QuaternionTTyped, InvertAndNormalizeLeaveDegenerateValuesAlone)
{
    using T = TypeParam;
    struct Case
    {
        double x, y, z, w;
        double inverse[4];
        double normalised[4];
    };
    const Case cases[] = {
        {0, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {0, 0, 0, 2, {-0.0, -0.0, -0.0, 0.5}, {0, 0, 0, 1}},
        {1, 0, 0, 0, {-1, -0.0, -0.0, 0}, {1, 0, 0, 0}},
        {0, 0, 0, -1, {-0.0, -0.0, -0.0, -1}, {0, 0, 0, -1}},
    };
    // Half products narrow a zero of either sign to +0.
    const auto zero = [](double v) { return std::is_same_v<T, half> && v == 0 ? 0.0 : v; };
    for (const Case& c : cases)
    {
        UT_QuaternionT<T> inverse = q<T>(c.x, c.y, c.z, c.w), normalised = inverse;
        inverse.invert();
        normalised.normalize();
        EXPECT_TRUE(sameElementArray(inverse.data(), {zero(c.inverse[0]), zero(c.inverse[1]),
                                                      zero(c.inverse[2]), zero(c.inverse[3])}));
        EXPECT_TRUE(sameElementArray(normalised.data(), {c.normalised[0], c.normalised[1],
                                                         c.normalised[2], c.normalised[3]}));
    }

    UT_QuaternionT<T> n = q<T>(0, 0, 3, 4);
    n.normalize();
    EXPECT_TRUE(near(n, {0, 0, 0.6, 0.8}, roundingOf<T>()));
}

TEST(UT_QuaternionTTest, DegenerateThresholdsByElementType)
{
    // Float: a squared norm of 1e-39 (a subnormal) is not above 2^-126.
    UT_QuaternionT<float> f(0, 0, 0, std::sqrt(1e-39f));
    const UT_QuaternionT<float> before = f;
    f.invert();
    EXPECT_TRUE(sameElements(f, {0, 0, 0, double(before.w())}));
    f.normalize();
    EXPECT_TRUE(sameElements(f, {0, 0, 0, double(before.w())}));

    // Normalising the float (0, 0, 3, 4) multiplies by one reciprocal, 1/5 as a float.
    UT_QuaternionT<float> five(0, 0, 3, 4);
    five.normalize();
    EXPECT_TRUE(sameElements(five, {0, 0, 3 * (1.0f / 5), 4 * (1.0f / 5)}));

    // Half: components of 0.001 square to a norm far below 2^-14 and stay; 0.003 gives a norm
    // of 3.6e-5, still below 2^-14, which the float instance would normalise.
    UT_QuaternionT<half> small(h(0.001f), h(0.001f), h(0.001f), h(0.001f));
    small.invert();
    EXPECT_TRUE(sameElements(
        small, {float(h(0.001f)), float(h(0.001f)), float(h(0.001f)), float(h(0.001f))}));
    UT_QuaternionT<half> three(h(0.003f), h(0.003f), h(0.003f), h(0.003f));
    three.normalize();
    EXPECT_EQ(float(three.x()), float(h(0.003f)));
    UT_QuaternionT<float> threeF(0.003f, 0.003f, 0.003f, 0.003f);
    threeF.normalize();
    EXPECT_NEAR(threeF.x(), 0.5, 1e-6);
    // Above the threshold the half instance divides by its half length.
    UT_QuaternionT<half> larger(h(0.01f), 0, 0, 0);
    larger.normalize();
    EXPECT_TRUE(near(larger, {1, 0, 0, 0}, 2e-3));
}

TEST(UT_QuaternionTTest, ComparisonAndTolerance)
{
    using Q = UT_QuaternionT<double>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(Q(0, 0, 0, 1) == Q(0, 0, 0, -1));
    EXPECT_TRUE(Q(0, 0, 0, 1) != Q(0, 0, 0, -1));
    EXPECT_TRUE(Q(0, 0, 0, 1) == Q(-0.0, 0, 0, 1));
    EXPECT_FALSE(Q(nan, 0, 0, 1) == Q(nan, 0, 0, 1));
    EXPECT_TRUE(Q(nan, 0, 0, 1) != Q(nan, 0, 0, 1));

    struct Case
    {
        Q a, b;
        double tol;
        bool equal;
    };
    const Case cases[] = {
        {Q(0, 0, 0, 1), Q(0, 0, 0, -1), 0, true}, // the same rotation
        {Q(1, 2, 3, 4), Q(1.05, 2, 3, 3.95), 0.0625, true},
        {Q(1, 2, 3, 4), Q(-1.05, -2, -3, -3.95), 0.0625, true},
        {Q(1, 2, 3, 4), Q(1.1, 2, 3, 4), 0.0625, false},
        {Q(1, 2, 0, 0), Q(1, -2, 0, 0), 0.5, false}, // neither q nor -q
        {Q(nan, 0, 0, 1), Q(nan, 0, 0, 1), 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.isEqual(c.b, c.tol), c.equal) << c.a.x() << " " << c.b.x() << " " << c.tol;

    // Half compares the float values of its halves.
    EXPECT_TRUE(UT_QuaternionT<half>(h(0), h(0), h(0), h(1))
                    .isEqual(UT_QuaternionT<half>(h(-0.0f), h(0), h(0), h(-1)), h(0)));
    EXPECT_TRUE(UT_QuaternionT<half>(h(1), 0, 0, 0) == UT_QuaternionT<half>(h(1), h(-0.0f), 0, 0));
}

TEST(UT_QuaternionTTest, ScalarArithmetic)
{
    UT_QuaternionT<float> a(1, 2, 5, 4);
    a /= 3.0f; // every component times one reciprocal: 5·(1/3) is not 5/3 in float
    EXPECT_TRUE(sameElements(a, {1 * (1.0f / 3), 2 * (1.0f / 3), 5 * (1.0f / 3), 4 * (1.0f / 3)}));
    EXPECT_NE(a.z(), 5.0f / 3);
    UT_QuaternionT<float> b(1, 2, 3, 4);
    b *= 2.0f;
    b += UT_QuaternionT<float>(1, 1, 1, 1);
    EXPECT_TRUE(sameElements(b, {3, 5, 7, 9}));
    EXPECT_TRUE(sameElements(0.5f * b, {1.5, 2.5, 3.5, 4.5}));
    UT_QuaternionT<double> z(1, -1, 0, 2);
    z /= 0.0;
    EXPECT_EQ(z.x(), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(z.z()));
}

TEST(UT_QuaternionTTest, SignFlipsAndAccess)
{
    UT_QuaternionT<float> id(0, 0, 0, 1);
    id.negate();
    EXPECT_TRUE(sameElements(id, {-0.0, -0.0, -0.0, -1}));
    UT_QuaternionT<half> c(h(1), h(2), h(3), h(4));
    c.conjugate();
    EXPECT_TRUE(sameElements(c, {-1, -2, -3, 4}));
    UT_QuaternionT<half> zero(0, 0, 0, 0);
    zero.conjugate();
    EXPECT_TRUE(sameElements(zero, {-0.0, -0.0, -0.0, 0}));

    UT_QuaternionT<double> q(1, 2, 3, 4);
    q(2) = 7;
    q.w() = 8;
    EXPECT_EQ(q(0), 1);
    EXPECT_EQ(q.data()[2], 7);
    EXPECT_EQ(q(3), 8);
    EXPECT_EQ(UT_QuaternionT<double>::tupleSize(), 4);
    q.identity();
    EXPECT_TRUE(sameElements(q, {0, 0, 0, 1}));
}

TEST(UT_QuaternionTTest, ConversionsBetweenElementTypes)
{
    const double third = 1.0 / 3;
    EXPECT_TRUE(sameElements(UT_QuaternionT<float>(UT_QuaternionT<double>(third, 0, 0, 1)),
                             {double(float(third)), 0, 0, 1}));
    EXPECT_TRUE(sameElements(UT_QuaternionT<double>(UT_QuaternionT<float>(0.1f, 0, 0, 1)),
                             {double(0.1f), 0, 0, 1}));
    // Double reaches half through float: 1 + 2^-11 - 2^-40 becomes the float 1 + 2^-11, a tie
    // that rounds away from zero. Negative zero becomes +0.
    const UT_QuaternionT<half> fromDouble(
        UT_QuaternionT<double>(1 + 0x1p-11 - 0x1p-40, -0.0, 2049, 1));
    EXPECT_TRUE(sameElements(fromDouble, {1 + 0x1p-10, 0, 2050, 1}));
    EXPECT_TRUE(sameElements(UT_QuaternionT<half>(UT_QuaternionT<float>(2049, -0.0f, 0, 1)),
                             {2050, 0, 0, 1}));
}

TYPED_TEST(UT_QuaternionTTyped, ExpAndLog)
{
    using T = TypeParam;
    const double r = roundingOf<T>();
    EXPECT_TRUE(sameElements(q<T>(0, 0, 0, 0).exp(), {0, 0, 0, 1}));
    // The logarithm of the identity, of zero and of the identity's negative (whose vector
    // part vanishes) is zero.
    EXPECT_TRUE(near(q<T>(0, 0, 0, 1).log(), {0, 0, 0, 0}, 0));
    EXPECT_TRUE(sameElements(q<T>(0, 0, 0, 0).log(), {0, 0, 0, 0}));
    EXPECT_TRUE(near(q<T>(0, 0, 0, -1).log(), {0, 0, 0, 0}, 0));

    // A unit quaternion's logarithm is (θ·axis, 0), θ half the angle.
    EXPECT_TRUE(near(q<T>(0, 0, std::sin(0.6), std::cos(0.6)).log(), {0, 0, 0.6, 0}, 2 * r));
    EXPECT_TRUE(near(q<T>(0, 0, 3 * quat::thePi / 4, std::log(2.0)).exp(),
                     {0, 0, 2 * theRootHalf, -2 * theRootHalf}, 4 * r));
    EXPECT_TRUE(near(q<T>(0.5, 0.5, 0.5, 0.5).log().exp(), {0.5, 0.5, 0.5, 0.5}, 2 * r));
    EXPECT_TRUE(near(q<T>(-1, 2, 0.5, 3).log().exp(), {-1, 2, 0.5, 3}, 8 * r));
}

TYPED_TEST(UT_QuaternionTTyped, RotateTurnsVectorsCounterClockwise)
{
    using T = TypeParam;
    const double r = roundingOf<T>();
    const UT_QuaternionT<T> quarterZ = q<T>(0, 0, theRootHalf, theRootHalf);
    const UT_Vector3T<T> x(UTconvertElement<T>(1), UTconvertElement<T>(0), UTconvertElement<T>(0));
    EXPECT_TRUE(near(quarterZ.rotate(x), {0, 1, 0}, 2 * r));
    EXPECT_TRUE(near(quarterZ.rotateInverse(x), {0, -1, 0}, 2 * r));
    // A non-unit quaternion also scales by |q|², since the conjugate stands for the inverse.
    const UT_Vector3T<T> v(UTconvertElement<T>(1), UTconvertElement<T>(2), UTconvertElement<T>(3));
    EXPECT_TRUE(sameElements(q<T>(0, 0, 0, 2).rotate(v), {4, 8, 12}));
}

TEST(UT_QuaternionTTest, HashIsTheFourVectorHash)
{
    EXPECT_EQ(UT_QuaternionT<float>(1, -2, 0.5f, 4).hash(),
              UT_Vector4T<float>(1, -2, 0.5f, 4).hash());
    EXPECT_EQ(UT_QuaternionT<double>(1, -2, 0.5, 4).hash(),
              UT_Vector4T<double>(1, -2, 0.5, 4).hash());
    EXPECT_EQ(UT_QuaternionT<half>(h(1), h(-2), h(0.5f), h(4)).hash(),
              UT_Vector4T<half>(h(1), h(-2), h(0.5f), h(4)).hash());
    const float fs[4] = {1, -2, 0.5f, 4};
    EXPECT_EQ(UT_QuaternionT<float>(1, -2, 0.5f, 4).hash(), UThashFloatArray(fs, 4));
    EXPECT_NE(UT_QuaternionT<float>(1, -2, 0.5f, 4).hash(),
              UT_QuaternionT<float>(1, -2, 4, 0.5f).hash());
}
} // namespace
