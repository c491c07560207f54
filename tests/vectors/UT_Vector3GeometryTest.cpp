#include <UT/UT_Matrix3T.h>
#include <UT/UT_TransformOrder.h>
#include <UT/UT_Vector3Geometry.h>

#include <tests/support/ElementCompare.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

namespace
{
template <typename T>
UT_Vector3T<T> vec(double x, double y, double z)
{
    using elementcompare::exactly;
    return UT_Vector3T<T>(exactly<T>(x), exactly<T>(y), exactly<T>(z));
}

template <typename T>
double shown(T v)
{
    return elementcompare::shown(v);
}

/// -0 for float and double, where a product of zeros keeps its sign; +0 for the integers and
/// for half, which narrows either zero to +0.
template <typename T>
constexpr double signedZero = std::is_floating_point_v<T> ? -0.0 : 0.0;

template <typename T>
class UT_Vector3GeometryTyped : public ::testing::Test
{
};
using AllElements = ::testing::Types<int32_t, float, double, half, int64_t>;
TYPED_TEST_SUITE(UT_Vector3GeometryTyped, AllElements);

template <typename T>
class UT_Vector3GeometryReal : public ::testing::Test
{
};
using RealElements = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_Vector3GeometryReal, RealElements);

//-------------------------------------------------------------------------------------------
// Lines and segments

TYPED_TEST(UT_Vector3GeometryTyped, LineClosestParametersAndSegmentTests)
{
    using T = TypeParam;
    T s, t;
    EXPECT_EQ(UTlineClosestParameters(vec<T>(0, 0, 0), vec<T>(1, 0, 0), vec<T>(0, 1, 1),
                                      vec<T>(0, 0, 1), s, t),
              1.0);
    EXPECT_EQ(shown(s), 0);
    EXPECT_EQ(shown(t), -1);

    // Skew segments 5 apart still pass: only the parameters are tested.
    EXPECT_TRUE(UTclosestPointsWithinSegments(vec<T>(0, 0, 0), vec<T>(2, 0, 0), vec<T>(1, -1, 5),
                                              vec<T>(1, 1, 5), t));
    EXPECT_EQ(shown(t), std::is_integral_v<T> ? 0 : 0.5); // integers truncate
    t = T(7);
    EXPECT_FALSE(UTclosestPointsWithinSegments(vec<T>(0, 0, 0), vec<T>(1, 0, 0), vec<T>(0, 1, 0),
                                               vec<T>(1, 1, 0), t));
    EXPECT_NE(shown(t), 7); // written before the parallel test

    const auto a = vec<T>(0, 0, 0), b = vec<T>(4, 0, 0);
    EXPECT_EQ(shown(UTsegmentPointParameter(a, a, vec<T>(3, 3, 3))), 0);
    EXPECT_EQ(shown(UTsegmentPointParameter(a, b, vec<T>(9, 1, 0))), 1);
    EXPECT_EQ(shown(UTsegmentPointParameter(a, b, vec<T>(-2, 1, 0))), 0);
    EXPECT_EQ(shown(UTsegmentPointParameter(a, b, vec<T>(4, 5, 0))), 1);
}

TEST(UT_Vector3GeometryTest, ClosestPointsWithinSegmentsTolerance)
{
    // Crossing just past the first segment's end: within 1e-5 for the floating types, and
    // exactly [0, 1] for the integers.
    const auto crossesAt = [](double x) {
        double t;
        return UTclosestPointsWithinSegments(UT_Vector3T<double>(0, 0, 0), UT_Vector3T<double>(1, 0, 0),
                                             UT_Vector3T<double>(x, -1, 1), UT_Vector3T<double>(x, 1, 1), t);
    };
    EXPECT_TRUE(crossesAt(1.000005));
    EXPECT_FALSE(crossesAt(1.00002));
    EXPECT_TRUE(crossesAt(-0.000005));
    EXPECT_FALSE(crossesAt(-0.00002));
    int32_t t;
    EXPECT_TRUE(UTclosestPointsWithinSegments(vec<int32_t>(0, 0, 0), vec<int32_t>(1, 0, 0),
                                              vec<int32_t>(1, -1, 1), vec<int32_t>(1, 1, 1), t));
    EXPECT_FALSE(UTclosestPointsWithinSegments(vec<int32_t>(0, 0, 0), vec<int32_t>(1, 0, 0),
                                               vec<int32_t>(2, -1, 1), vec<int32_t>(2, 1, 1), t));
}

TYPED_TEST(UT_Vector3GeometryTyped, SegmentClosestParameters)
{
    using T = TypeParam;
    if constexpr (std::is_integral_v<T>)
    {
        // Integer directions normalise to axes or zero; these cases stay exact.
        EXPECT_TRUE(sameElements(UTsegmentClosestParameters(vec<T>(0, 0, 0), vec<T>(1, 0, 0),
                                                            vec<T>(0, 1, 0), vec<T>(0, 2, 0)),
                                 {0, 0}));
        return;
    }
    struct Case
    {
        double a0[3], a1[3], b0[3], b1[3], s, t;
    } cases[] = {
        // Crossing above the first segment's middle.
        {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, 2, 0}, 0.5, 0},
        // Parallel without overlap: the nearest ends.
        {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}, 1, 0},
        // Parallel, overlapping on [1, 2]: the middle of the overlap.
        {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {3, 1, 0}, 0.75, 0.25},
        // The same pair with the second segment reversed.
        {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 1, 0}, 0.75, 0.75},
        // Two points.
        {{1, 2, 3}, {1, 2, 3}, {4, 5, 6}, {4, 5, 6}, 0, 0},
        // A point against a segment, both ways round.
        {{1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {4, 0, 0}, 0, 0.25},
        {{0, 0, 0}, {4, 0, 0}, {3, 1, 0}, {3, 1, 0}, 0.75, 0},
        // The lines meet behind b0: clamping t and projecting b0 onto the first segment
        // beats clamping s (distance 1 against √2).
        {{0, 0, 0}, {10, 0, 0}, {5, 1, 0}, {6, 2, 0}, 0.5, 0},
    };
    for (const Case& c : cases)
    {
        const auto v = [](const double* p) { return vec<T>(p[0], p[1], p[2]); };
        const UT_Vector2T<T> st = UTsegmentClosestParameters(v(c.a0), v(c.a1), v(c.b0), v(c.b1));
        EXPECT_NEAR(shown(st.x()), c.s, 1e-3) << c.a0[0] << " " << c.b0[0] << " " << c.b1[0];
        EXPECT_NEAR(shown(st.y()), c.t, 1e-3) << c.a0[0] << " " << c.b0[0] << " " << c.b1[0];
    }
}

// Closest points of random segments are no farther apart than any sampled pair of points on
// them. Nearly parallel pairs (|(dA·dB)² - 1| < 0.001) are taken as parallel and measured at
// the middle of their overlap, which can be off by a few hundredths: they are drawn again.
TYPED_TEST(UT_Vector3GeometryReal, SegmentClosestPointsAreNoFartherThanSampledPairs)
{
    using T = TypeParam;
    using V = UT_Vector3T<T>;
    std::mt19937_64 random(48);
    std::uniform_real_distribution<double> coordinate(-1, 1), parameter(0, 1);
    const auto point = [&] { return V(T(coordinate(random)), T(coordinate(random)), T(coordinate(random))); };
    const auto at = [](const V& a, const V& b, double u) {
        return V(T(a.x() * (1 - u) + b.x() * u), T(a.y() * (1 - u) + b.y() * u),
                 T(a.z() * (1 - u) + b.z() * u));
    };
    const auto gap = [](const V& p, const V& q) { return double((p - q).length2()); };
    int tested = 0;
    while (tested < 3000)
    {
        const V a0 = point(), a1 = point(), b0 = point(), b1 = point();
        V dA = a1 - a0, dB = b1 - b0;
        dA.normalize();
        dB.normalize();
        const double c = UTdot(dA, dB);
        if (std::fabs(c * c - 1) < 0.002)
            continue;
        ++tested;
        const UT_Vector2T<T> st = UTsegmentClosestParameters(a0, a1, b0, b1);
        ASSERT_GE(double(st.x()), 0);
        ASSERT_LE(double(st.x()), 1);
        ASSERT_GE(double(st.y()), 0);
        ASSERT_LE(double(st.y()), 1);
        const double best = gap(at(a0, a1, st.x()), at(b0, b1, st.y()));
        const double slack = std::is_same_v<T, float> ? 1e-5 : 1e-12;
        for (int k = 0; k < 60; ++k)
        {
            const double u = k < 4 ? (k & 1) : parameter(random);
            const double w = k < 4 ? (k >> 1) : parameter(random);
            ASSERT_LE(best, gap(at(a0, a1, u), at(b0, b1, w)) + slack)
                << "segments " << tested << " at (" << u << ", " << w << ")";
        }
    }

    // Exactly parallel segments: every pair over the overlap is equally close.
    for (int k = 0; k < 200; ++k)
    {
        const V a0 = point(), a1 = point(), shift = point();
        const double u0 = 2 * coordinate(random), u1 = 2 * coordinate(random);
        const V b0 = at(a0, a1, u0) + shift, b1 = at(a0, a1, u1) + shift;
        const UT_Vector2T<T> st = UTsegmentClosestParameters(a0, a1, b0, b1);
        const double best = gap(at(a0, a1, st.x()), at(b0, b1, st.y()));
        for (int j = 0; j < 20; ++j)
            ASSERT_LE(best, gap(at(a0, a1, parameter(random)), at(b0, b1, parameter(random))) +
                                (std::is_same_v<T, float> ? 1e-4 : 1e-9));
    }
}

TYPED_TEST(UT_Vector3GeometryTyped, PerpendicularUnitVector)
{
    using T = TypeParam;
    UT_Vector3T<T> r;
    UTperpendicularUnitVector(r, vec<T>(0, 0, 1));
    EXPECT_TRUE(sameElements(r, {0, 1, signedZero<T>}));
    UTperpendicularUnitVector(r, vec<T>(0, 0, 0));
    EXPECT_TRUE(sameElements(r, {0, 0, 0}));
    // The first of the smallest axes is x: (v × x) × v = (16, 0, 0), which integers too
    // normalise exactly (16 times 1/16).
    UTperpendicularUnitVector(r, vec<T>(0, -4, 0));
    EXPECT_TRUE(sameElements(r, {1, 0, 0}));
    // The result may alias the argument.
    r = vec<T>(0, 0, 1);
    UTperpendicularUnitVector(r, r);
    EXPECT_TRUE(sameElements(r, {0, 1, signedZero<T>}));
}

TEST(UT_Vector3GeometryTest, PerpendicularUnitVectorOfAGeneralVector)
{
    UT_Vector3T<double> r;
    UTperpendicularUnitVector(r, UT_Vector3T<double>(1, 2, 3));
    const double n = std::sqrt(182.0);
    EXPECT_NEAR(r.x(), 13 / n, 1e-15);
    EXPECT_NEAR(r.y(), -2 / n, 1e-15);
    EXPECT_NEAR(r.z(), -3 / n, 1e-15);

    std::mt19937 random(7);
    std::uniform_real_distribution<float> c(-10, 10);
    for (int k = 0; k < 1000; ++k)
    {
        const UT_Vector3T<float> v(c(random), c(random), c(random));
        UT_Vector3T<float> p;
        UTperpendicularUnitVector(p, v);
        ASSERT_NEAR(UTdot(p, v), 0, 1e-4f * v.length());
        ASSERT_NEAR(p.length(), 1, 1e-6f);
    }
}

TYPED_TEST(UT_Vector3GeometryTyped, IsOnLine)
{
    using T = TypeParam;
    T t;
    const T tol = elementcompare::exactly<T>(0.25);
    EXPECT_TRUE(vec<T>(0, 0, 0).isOnLine(vec<T>(0, 0, 0), vec<T>(4, 0, 0), &t, tol));
    EXPECT_EQ(shown(t), 0);
    EXPECT_TRUE(vec<T>(4, 0, 0).isOnLine(vec<T>(0, 0, 0), vec<T>(4, 0, 0), &t, tol));
    EXPECT_EQ(shown(t), 1);
    // Beyond the end: the whole line counts, and t is not clamped.
    EXPECT_TRUE(vec<T>(8, 0, 0).isOnLine(vec<T>(0, 0, 0), vec<T>(4, 0, 0), &t, tol));
    EXPECT_EQ(shown(t), 2);
    EXPECT_FALSE(vec<T>(2, 1, 0).isOnLine(vec<T>(0, 0, 0), vec<T>(4, 0, 0), nullptr, tol));
    // Coinciding a and b: every point lies on the "line", with the largest parameter.
    EXPECT_TRUE(vec<T>(5, 6, 7).isOnLine(vec<T>(1, 1, 1), vec<T>(1, 1, 1), &t, tol));
    if constexpr (std::is_same_v<T, half>)
        EXPECT_EQ(float(t), 65504.0f);
    else
        EXPECT_EQ(t, std::numeric_limits<T>::max());
}

TEST(UT_Vector3GeometryTest, IsOnLineComparesDistancesWithTolAndTheCrossProductWithItsSquare)
{
    float t = 0;
    EXPECT_TRUE(UT_Vector3T<float>(0.5f, 0.001f, 0).isOnLine(UT_Vector3T<float>(0, 0, 0),
                                                             UT_Vector3T<float>(1, 0, 0), &t, 0.01f));
    EXPECT_EQ(t, 0.5f);
    // 0.02 from the line: |cross|² = 4e-4 exceeds tol² = 1e-4.
    EXPECT_FALSE(UT_Vector3T<float>(0.5f, 0.02f, 0).isOnLine(UT_Vector3T<float>(0, 0, 0),
                                                             UT_Vector3T<float>(1, 0, 0), &t, 0.01f));
    // 0.09 from a: its squared distance 0.0081 is within tol itself.
    EXPECT_TRUE(UT_Vector3T<float>(0, 0.09f, 0).isOnLine(UT_Vector3T<float>(0, 0, 0),
                                                         UT_Vector3T<float>(1, 0, 0), &t, 0.01f));
    EXPECT_EQ(t, 0.0f);
}

TYPED_TEST(UT_Vector3GeometryTyped, Distances)
{
    using T = TypeParam;
    const UT_Vector3T<T> any = vec<T>(9, 9, 9);
    EXPECT_EQ(shown(vec<T>(0, 2, 0).distanceToLine(vec<T>(5, 0, 0), vec<T>(2, 0, 0))), 2);
    EXPECT_EQ(shown(any.lineDistance(vec<T>(0, 0, 0), vec<T>(1, 0, 0), vec<T>(0, 0, 3),
                                     vec<T>(0, 1, 0))),
              -3);
    EXPECT_EQ(shown(any.lineDistance(vec<T>(0, 0, 3), vec<T>(0, 1, 0), vec<T>(0, 0, 0),
                                     vec<T>(1, 0, 0))),
              -3); // both n and p0 - p1 change sign
    EXPECT_EQ(shown(vec<T>(3, 4, 0).distanceToLine(vec<T>(0, 0, 0), vec<T>(0, 0, 7))), 5);
}

// Integer divisions by a zero direction, which the floating instances answer with infinities,
// give a quotient of 0 instead of raising SIGFPE: the projection of anything onto the zero
// vector is the zero vector, onto a line without direction its origin, and the distance from
// such a line the distance from its origin.
TEST(UT_Vector3GeometryTest, IntegerZeroDivisorsDoNotTrap)
{
    const UT_Vector3T<int32_t> zero(0, 0, 0), p(3, -4, 12), o(1, 1, 1);
    EXPECT_TRUE(sameElements(zero.project(p), {0, 0, 0}));
    EXPECT_TRUE(sameElements(p.projectOnLine(o, zero), {1, 1, 1}));
    EXPECT_EQ(p.distanceToLine(UT_Vector3T<int32_t>(0, 0, 0), zero), 13);
    int32_t t = 9;
    // A negative tolerance gets past the coincidence tests to the division.
    EXPECT_TRUE(p.isOnLine(o, o, &t, -1));
    EXPECT_EQ(t, 0);

    const UT_Vector3T<int64_t> zero64(0, 0, 0), p64(3, -4, 12);
    EXPECT_TRUE(sameElements(zero64.project(p64), {0, 0, 0}));
    EXPECT_TRUE(sameElements(p64.projectOnLine(zero64, zero64), {0, 0, 0}));
    EXPECT_EQ(p64.distanceToLine(zero64, zero64), 13);

    // The one quotient that does not fit wraps instead of trapping.
    using E = UT_ElementTraitsT<int32_t>;
    EXPECT_EQ(E::quotient(std::numeric_limits<int32_t>::min(), -1).value,
              std::numeric_limits<int32_t>::min());
    EXPECT_EQ(E::quotient(-7, 2).value, -3);
    EXPECT_EQ(UT_ElementTraitsT<int64_t>::quotient(std::numeric_limits<int64_t>::min(), 0).value, 0);

    // Squared lengths that wrap to 0 in 32 bits are zero divisors too.
    const UT_Vector3T<int32_t> wraps(0x10000, 0, 0);
    EXPECT_TRUE(sameElements(wraps.project(p), {0, 0, 0}));
    EXPECT_TRUE(sameElements(p.projectOnLine(o, wraps), {1, 1, 1}));
}

//-------------------------------------------------------------------------------------------
// Triangles, frames and projections

TYPED_TEST(UT_Vector3GeometryTyped, BarycentricOfTheCorners)
{
    using T = TypeParam;
    const auto a = vec<T>(0, 0, 1), b = vec<T>(2, 0, 1), c = vec<T>(0, 2, 1);
    bool degenerate = true;
    EXPECT_TRUE(sameElements(a.barycentric(a, b, c, &degenerate), {1, 0, 0}));
    EXPECT_FALSE(degenerate);
    EXPECT_TRUE(sameElements(b.barycentric(a, b, c), {0, 1, 0}));
    EXPECT_TRUE(sameElements(c.barycentric(a, b, c), {0, 0, 1}));
}

TEST(UT_Vector3GeometryTest, BarycentricOfFlatTriangles)
{
    struct Case
    {
        double a, b, c, p;      // corners and point on the x axis
        double x, y, z;
    } cases[] = {
        {0, 1, 2, 0.5, 0.75, 0, 0.25},  // |a - c| is longest: along c-a
        {0, 2, 1, 0.5, 0.75, 0.25, 0},  // |b - a| is longest: along a-b
        {1, 3, 0, 1.5, 0, 0.5, 0.5},    // |b - c| is longer than |a - c|: along c-b
        {0, 1, 2, 3, -0.5, 0, 1.5},     // beyond the edge: unclamped
        {1, 1, 1, 5, 1, 0, 0},          // three coincident corners
    };
    for (const Case& k : cases)
    {
        bool degenerate = false;
        const UT_Vector3T<double> w = UT_Vector3T<double>(k.p, 0, 0).barycentric(
            UT_Vector3T<double>(k.a, 0, 0), UT_Vector3T<double>(k.b, 0, 0),
            UT_Vector3T<double>(k.c, 0, 0), &degenerate);
        EXPECT_TRUE(degenerate);
        EXPECT_TRUE(sameElements(w, {k.x, k.y, k.z})) << k.a << " " << k.b << " " << k.c;
        const UT_Vector3T<half> hw = vec<half>(k.p, 0, 0).barycentric(
            vec<half>(k.a, 0, 0), vec<half>(k.b, 0, 0), vec<half>(k.c, 0, 0));
        EXPECT_TRUE(sameElements(hw, {k.x, k.y, k.z}));
    }

    // The flatness test is relative, with 1e-5 for float and 1e-11 for double: a sliver 1e-4
    // high is flat as float and a true triangle as double.
    bool flat = false;
    UT_Vector3T<float>(0.5f, 0, 0).barycentric(UT_Vector3T<float>(0, 0, 0), UT_Vector3T<float>(1, 0, 0),
                                               UT_Vector3T<float>(0.5f, 1e-4f, 0), &flat);
    EXPECT_TRUE(flat);
    const UT_Vector3T<double> w = UT_Vector3T<double>(0.5, 0, 0).barycentric(
        UT_Vector3T<double>(0, 0, 0), UT_Vector3T<double>(1, 0, 0), UT_Vector3T<double>(0.5, 1e-4, 0),
        &flat);
    EXPECT_FALSE(flat);
    EXPECT_NEAR(w.x(), 0.5, 1e-9);
    EXPECT_NEAR(w.z(), 0, 1e-9);
}

TYPED_TEST(UT_Vector3GeometryReal, BarycentricCoordinatesRebuildThePoint)
{
    using T = TypeParam;
    using V = UT_Vector3T<T>;
    std::mt19937_64 random(104);
    std::uniform_real_distribution<double> coordinate(-10, 10), weight(-0.5, 1.5);
    const double tol = std::is_same_v<T, float> ? 2e-3 : 1e-9;
    for (int k = 0; k < 3000; ++k)
    {
        const V a(T(coordinate(random)), T(coordinate(random)), T(coordinate(random)));
        const V b(T(coordinate(random)), T(coordinate(random)), T(coordinate(random)));
        const V c(T(coordinate(random)), T(coordinate(random)), T(coordinate(random)));
        // Keep away from slivers, whose coordinates are ill-conditioned.
        const double area = double(UTcross(b - a, c - a).length());
        const double longest = std::max({double((b - a).length2()), double((c - a).length2()),
                                         double((c - b).length2())});
        if (area < 0.05 * longest)
            continue;
        const double x = weight(random), y = weight(random), z = 1 - x - y;
        const V p(T(x * a.x() + y * b.x() + z * c.x()), T(x * a.y() + y * b.y() + z * c.y()),
                  T(x * a.z() + y * b.z() + z * c.z()));
        bool degenerate = true;
        const V w = p.barycentric(a, b, c, &degenerate);
        ASSERT_FALSE(degenerate);
        ASSERT_NEAR(double(w.x()), x, tol) << k;
        ASSERT_NEAR(double(w.y()), y, tol) << k;
        ASSERT_NEAR(double(w.z()), z, tol) << k;
    }
}

TEST(UT_Vector3GeometryTest, FrameOfReference)
{
    struct Case
    {
        float v[3], x[3], y[3];
    } cases[] = {
        {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0.7f, 0, 0.7f}, {0, 1, 0}, {-0.7f, 0, 0.7f}},
        // |x| equal to the bound is not below it.
        {{0.6f, 0, 0.8f}, {0, 1, 0}, {-0.8f, 0, 0.6f}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        UT_Vector3T<float> X, Y;
        UT_Vector3T<float>(c.v[0], c.v[1], c.v[2]).getFrameOfReference(X, Y);
        for (unsigned i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(X(i), c.x[i], 1e-6) << c.v[0] << " " << c.v[2];
            EXPECT_NEAR(Y(i), c.y[i], 1e-6) << c.v[0] << " " << c.v[2];
        }
    }
    // The double instance compares with the bound widened from float: 0.6 as a double lies
    // below it.
    UT_Vector3T<double> X, Y;
    UT_Vector3T<double>(0.6, 0, 0.8).getFrameOfReference(X, Y);
    EXPECT_TRUE(sameElements(X, {0, -1, 0}));

    // (0, -3, 3) normalised by the integer rule: times 1/4, truncated.
    UT_Vector3T<int32_t> iX, iY;
    UT_Vector3T<int32_t>(0, 3, 3).getFrameOfReference(iX, iY);
    EXPECT_TRUE(sameElements(iX, {0, 0, 0}));
    EXPECT_TRUE(sameElements(iY, {0, 0, 0}));
}

TYPED_TEST(UT_Vector3GeometryTyped, OrthonormalProjectionsAndSegments)
{
    using T = TypeParam;
    UT_Vector3T<T> v = vec<T>(1, 1, 0);
    v.makeOrthonormalTo(vec<T>(0, 1, 0));
    EXPECT_TRUE(sameElements(v, {1, signedZero<T>, 0}));
    v = vec<T>(0, 2, 0);
    v.makeOrthonormalTo(vec<T>(0, 1, 0));
    UT_Vector3T<T> perpendicular;
    UTperpendicularUnitVector(perpendicular, vec<T>(0, 1, 0));
    EXPECT_TRUE(sameElements(v, {shown(perpendicular.x()), shown(perpendicular.y()),
                                 shown(perpendicular.z())}));

    EXPECT_TRUE(sameElements(vec<T>(2, 0, 0).project(vec<T>(4, 4, 5)), {4, 0, 0}));
    EXPECT_TRUE(sameElements(vec<T>(3, 5, 5).projectOnLine(vec<T>(1, 1, 1), vec<T>(0, 2, 0)),
                             {1, 5, 1}));

    const auto a = vec<T>(0, 0, 0), b = vec<T>(2, 0, 0);
    T t;
    EXPECT_TRUE(sameElements(vec<T>(5, 1, 0).projectOnSegment(a, b, &t), {2, 0, 0}));
    EXPECT_EQ(shown(t), 1);
    EXPECT_TRUE(sameElements(vec<T>(-1, 1, 0).projectOnSegment(a, b, &t), {0, 0, 0}));
    EXPECT_EQ(shown(t), 0);
    // A point-like segment gives its midpoint; integers truncate t = 0.5 to 0.
    const auto p = vec<T>(1, 1, 1);
    EXPECT_TRUE(sameElements(vec<T>(7, 7, 7).projectOnSegment(p, p, &t), {1, 1, 1}));
    EXPECT_EQ(shown(t), std::is_integral_v<T> ? 0 : 0.5);
}

//-------------------------------------------------------------------------------------------
// Intersections

TYPED_TEST(UT_Vector3GeometryTyped, LineIntersectionCodes)
{
    using T = TypeParam;
    const auto p1 = vec<T>(0, 0, 0), d1 = vec<T>(1, 0, 0), p2 = vec<T>(2, -1, 0);
    UT_Vector3T<T> out = vec<T>(9, 9, 9);
    EXPECT_EQ(UTlineIntersection(out, p1, d1, p2, vec<T>(0, 1, 0)), UT_INTERSECT_FOUND);
    EXPECT_TRUE(sameElements(out, {2, 0, 0}));
    out = vec<T>(9, 9, 9);
    EXPECT_EQ(UTlineIntersection(out, p1, d1, p2, vec<T>(0, -1, 0)), UT_INTERSECT_BEHIND);
    EXPECT_TRUE(sameElements(out, {2, 0, 0}));
    out = vec<T>(9, 9, 9);
    EXPECT_EQ(UTlineIntersection(out, p1, d1, p2, vec<T>(2, 0, 0)), UT_INTERSECT_PARALLEL);
    EXPECT_TRUE(sameElements(out, {9, 9, 9}));
    // Skew lines: the point of the first line nearest to the second.
    EXPECT_EQ(UTlineIntersection(out, p1, d1, vec<T>(3, 1, -4), vec<T>(0, 0, 1)), UT_INTERSECT_FOUND);
    EXPECT_TRUE(sameElements(out, {3, 0, 0}));
    EXPECT_EQ(UTlineIntersection(out, p1, d1, vec<T>(3, 1, 4), vec<T>(0, 0, 1)), UT_INTERSECT_BEHIND);
}

TYPED_TEST(UT_Vector3GeometryTyped, SegmentLineIntersectionCodes)
{
    using T = TypeParam;
    const auto a = vec<T>(0, 0, 0), b = vec<T>(4, 0, 0), d = vec<T>(0, 1, 0);
    struct Case
    {
        double qx;
        int code;
    } cases[] = {{1, 0}, {5, -3}, {-1, -2}, {4, 0}, {0, 0}};
    for (const Case& c : cases)
    {
        UT_Vector3T<T> out = vec<T>(9, 9, 9);
        EXPECT_EQ(UTsegmentLineIntersection(out, a, b, vec<T>(c.qx, -1, 0), d), c.code) << c.qx;
        EXPECT_TRUE(sameElements(out, {c.qx, 0, 0})) << c.qx;
    }
    // The meeting point behind q along d.
    UT_Vector3T<T> out;
    EXPECT_EQ(UTsegmentLineIntersection(out, a, b, vec<T>(1, 1, 0), d), UT_INTERSECT_BEHIND);
    out = vec<T>(9, 9, 9);
    EXPECT_EQ(UTsegmentLineIntersection(out, a, b, vec<T>(1, 1, 0), vec<T>(-3, 0, 0)),
              UT_INTERSECT_PARALLEL);
    EXPECT_TRUE(sameElements(out, {9, 9, 9}));
}

//-------------------------------------------------------------------------------------------
// Polygon normals, homogeneous points, angles and half turns

TYPED_TEST(UT_Vector3GeometryTyped, NewellTermsAndHomogenize)
{
    using T = TypeParam;
    UT_Vector3T<T> n = vec<T>(0, 0, 0);
    const UT_Vector3T<T> corners[] = {vec<T>(0, 0, 0), vec<T>(1, 0, 0), vec<T>(0, 1, 0)};
    for (int i = 0; i < 3; ++i)
        n.addNewellTerm(corners[i], corners[(i + 1) % 3]);
    EXPECT_TRUE(sameElements(n, {0, 0, -1}));

    // A square of side 2 in the plane x = 5: twice its area along +x.
    n = vec<T>(0, 0, 0);
    const UT_Vector3T<T> square[] = {vec<T>(5, 0, 0), vec<T>(5, 0, 2), vec<T>(5, 2, 2),
                                     vec<T>(5, 2, 0)};
    for (int i = 0; i < 4; ++i)
        n.addNewellTerm(square[i], square[(i + 1) % 4]);
    EXPECT_TRUE(sameElements(n, {8, 0, 0}));

    UT_Vector3T<T> h = vec<T>(2, -3, 4);
    h.homogenize();
    EXPECT_TRUE(sameElements(h, {8, -12, 4}));
}

TEST(UT_Vector3GeometryTest, NearestEquivalentAngles)
{
    const double twoPi = 2 * std::numbers::pi;
    UT_Vector3T<double> v(7, 0, -7);
    v.makeNearestEquivalentAngles(UT_Vector3T<double>(0, 0, 0));
    EXPECT_NEAR(v.x(), 7 - twoPi, 1e-15);
    EXPECT_EQ(v.y(), 0);
    EXPECT_NEAR(v.z(), twoPi - 7, 1e-15);
    UT_Vector3T<float> f(7, 1, -7);
    f.makeNearestEquivalentAngles(UT_Vector3T<float>(0, 13, std::numeric_limits<float>::infinity()));
    EXPECT_EQ(f.x(), float(7 - twoPi));
    EXPECT_FLOAT_EQ(f.y(), float(1 + 2 * twoPi));
    EXPECT_EQ(f.z(), -7.0f); // an infinite reference leaves the angle alone
    UT_Vector3T<int32_t> i(7, 0, -7);
    i.makeNearestEquivalentAngles(UT_Vector3T<int32_t>(0, 0, 0));
    EXPECT_TRUE(sameElements(i, {0, 0, 0})); // ±0.717 truncated
}

TEST(UT_Vector3GeometryTest, NearestEquivalentEuler)
{
    const double pi = std::numbers::pi;
    const UT_TransformOrder xyz(UT_TransformOrder::SRT, UT_TransformOrder::XYZ);
    UT_Vector3T<double> v(3, 3, 3);
    v.makeNearestEquivalentEuler(UT_Vector3T<double>(0, 0, 0), xyz);
    EXPECT_NEAR(v.x(), 3 - pi, 1e-15);
    EXPECT_NEAR(v.y(), pi - 3, 1e-15);
    EXPECT_NEAR(v.z(), 3 - pi, 1e-15);
    UT_Vector3T<double> keep(0.1, 0.2, 0.3);
    keep.makeNearestEquivalentEuler(UT_Vector3T<double>(0, 0, 0), xyz);
    EXPECT_TRUE(sameElements(keep, {0.1, 0.2, 0.3}));

    // The mirrored angle follows the order's middle axis: x for zxy, z for yzx.
    UT_Vector3T<double> zxy(3, 3, 3);
    zxy.makeNearestEquivalentEuler(UT_Vector3T<double>(0, 0, 0),
                                   UT_TransformOrder(UT_TransformOrder::SRT, UT_TransformOrder::ZXY));
    EXPECT_NEAR(zxy.x(), pi - 3, 1e-15);
    EXPECT_NEAR(zxy.y(), 3 - pi, 1e-15);
    UT_Vector3T<float> yzx(3, 3, 3);
    yzx.makeNearestEquivalentEuler(UT_Vector3T<float>(0, 0, 0),
                                   UT_TransformOrder(UT_TransformOrder::SRT, UT_TransformOrder::YZX));
    EXPECT_NEAR(yzx.x(), 3 - pi, 1e-6);
    EXPECT_NEAR(yzx.z(), pi - 3, 1e-6);

    // Both triples describe the same rotation: Rx(x)·Ry(y)·Rz(z) for row vectors.
    const auto rotation = [](const UT_Vector3T<double>& e) {
        UT_Matrix3T<double> rx(1, 0, 0, 0, std::cos(e.x()), std::sin(e.x()), 0, -std::sin(e.x()),
                               std::cos(e.x()));
        UT_Matrix3T<double> ry(std::cos(e.y()), 0, -std::sin(e.y()), 0, 1, 0, std::sin(e.y()), 0,
                               std::cos(e.y()));
        UT_Matrix3T<double> rz(std::cos(e.z()), std::sin(e.z()), 0, -std::sin(e.z()),
                               std::cos(e.z()), 0, 0, 0, 1);
        return rx * ry * rz;
    };
    const UT_Matrix3T<double> before = rotation(UT_Vector3T<double>(3, 3, 3)), after = rotation(v);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(before.data()[k], after.data()[k], 1e-12);
}

TYPED_TEST(UT_Vector3GeometryTyped, HalfTurnMatrix)
{
    using T = TypeParam;
    UT_Vector3T<T> z = vec<T>(0, 0, 1);
    EXPECT_TRUE(sameElements(z.halfTurnMatrix(false), {-1, 0, 0, 0, -1, 0, 0, 0, 1}));
    UT_Vector3T<T> z2 = vec<T>(0, 0, 2);
    EXPECT_TRUE(sameElements(z2.halfTurnMatrix(false), {-1, 0, 0, 0, -1, 0, 0, 0, 7}));
    EXPECT_TRUE(sameElements(z2.halfTurnMatrix(true), {-1, 0, 0, 0, -1, 0, 0, 0, 1}));
    EXPECT_TRUE(sameElements(z2, {0, 0, 1}));
    UT_Vector3T<T> d = vec<T>(1, 2, 0);
    EXPECT_TRUE(sameElements(d.halfTurnMatrix(false), {1, 4, 0, 4, 7, 0, 0, 0, -1}));
}
} // namespace
