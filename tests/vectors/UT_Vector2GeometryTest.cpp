#include <UT/UT_Vector2Geometry.h>

#include <tests/support/ElementCompare.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace
{
template <typename T>
UT_Vector2T<T> vec(double x, double y)
{
    using elementcompare::exactly;
    return UT_Vector2T<T>(exactly<T>(x), exactly<T>(y));
}

template <typename T>
class UT_Vector2GeometryTyped : public ::testing::Test
{
};
using AllElements = ::testing::Types<int32_t, float, double, half, int64_t>;
TYPED_TEST_SUITE(UT_Vector2GeometryTyped, AllElements);

template <typename T>
class UT_Vector2GeometryReal : public ::testing::Test
{
};
using RealElements = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_Vector2GeometryReal, RealElements);

//-------------------------------------------------------------------------------------------
// Bilinear patches

TYPED_TEST(UT_Vector2GeometryReal, InverseBilinearOfAParallelogram)
{
    using T = TypeParam;
    using V = UT_Vector2T<T>;
    const V origin(0, 0), du(1, 0), dv(0, 1), flat(0, 0);
    V uv[2] = {V(9, 9), V(9, 9)};
    EXPECT_EQ(UTinverseBilinear(V(0.25, 0.5), origin, du, dv, flat, uv), 1);
    EXPECT_TRUE(sameElements(uv[0], {0.25, 0.5}));
    // The unit interval is widened by 1e-5.
    EXPECT_EQ(UTinverseBilinear(V(T(1.000005), 0.5), origin, du, dv, flat, uv), 1);
    EXPECT_EQ(UTinverseBilinear(V(T(1.00002), 0.5), origin, du, dv, flat, uv), 0);
    // Out of range: no pair accepted, but the solution is left in uv[0].
    EXPECT_EQ(UTinverseBilinear(V(1.5, 0.5), origin, du, dv, flat, uv), 0);
    EXPECT_TRUE(sameElements(uv[0], {1.5, 0.5}));
    // A parallelogram with du parallel to dv is singular: nothing is written.
    uv[0] = V(9, 9);
    EXPECT_EQ(UTinverseBilinear(V(0.5, 0.5), origin, du, V(2, 0), flat, uv), 0);
    EXPECT_TRUE(sameElements(uv[0], {9, 9}));
    // A sheared parallelogram away from the origin: (2, 3) + 0.5·(2, 0) + 0.5·(1, 3).
    EXPECT_EQ(UTinverseBilinear(V(3.5, 4.5), V(2, 3), V(2, 0), V(1, 3), flat, uv), 1);
    EXPECT_NEAR(double(uv[0].x()), 0.5, 1e-7);
    EXPECT_NEAR(double(uv[0].y()), 0.5, 1e-7);
}

TYPED_TEST(UT_Vector2GeometryReal, InverseBilinearOfATwistedPatch)
{
    using T = TypeParam;
    using V = UT_Vector2T<T>;
    V uv[2] = {V(9, 9), V(9, 9)};
    // v² + v - 0.75 has the roots 0.5 and -1.5; u comes from x, where |sx| = 1.5 > 0.5.
    EXPECT_EQ(UTinverseBilinear(V(0.75, 0.75), V(0, 0), V(1, 0), V(0, 1), V(1, 1), uv), 1);
    EXPECT_NEAR(double(uv[0].x()), 0.5, 1e-6);
    EXPECT_NEAR(double(uv[0].y()), 0.5, 1e-6);
    EXPECT_TRUE(sameElements(uv[1], {9, 9}));

    // A patch folded over itself covers (0.07, 0.07) twice, at u = v = 0.1 and u = v = 7/30:
    // -3v² + v - 0.07 = 0, whose first root (the larger) comes first.
    EXPECT_EQ(UTinverseBilinear(V(T(0.07), T(0.07)), V(0, 0), V(1, 0), V(0, 1), V(-3, -3), uv), 2);
    EXPECT_NEAR(double(uv[0].x()), 7 / 30.0, 1e-5);
    EXPECT_NEAR(double(uv[0].y()), 7 / 30.0, 1e-5);
    EXPECT_NEAR(double(uv[1].x()), 0.1, 1e-5);
    EXPECT_NEAR(double(uv[1].y()), 0.1, 1e-5);

    // Outside the patch: no root qualifies.
    EXPECT_EQ(UTinverseBilinear(V(3, 3), V(0, 0), V(1, 0), V(0, 1), V(1, 1), uv), 0);
}

// The inverse bilinear inverts the bilinear map: for random patches and parameters, the pair
// is found again and every pair returned maps back onto the point.
TYPED_TEST(UT_Vector2GeometryReal, InverseBilinearInvertsBilinear)
{
    using T = TypeParam;
    using V = UT_Vector2T<T>;
    std::mt19937_64 random(107);
    std::uniform_real_distribution<double> coordinate(-5, 5), parameter(0.02, 0.98);
    const double tol = std::is_same_v<T, float> ? 2e-3 : 1e-9;
    int tested = 0;
    while (tested < 3000)
    {
        const double o[2] = {coordinate(random), coordinate(random)};
        const double du[2] = {coordinate(random), coordinate(random)};
        const double dv[2] = {coordinate(random), coordinate(random)};
        const double duv[2] = {0.5 * coordinate(random), 0.5 * coordinate(random)};
        const double u = parameter(random), v = parameter(random);
        const auto map = [&](double pu, double pv, int i) {
            return o[i] + du[i] * pu + dv[i] * pv + duv[i] * pu * pv;
        };
        // Keep to points where the patch is well-conditioned.
        const double jacobian = (du[0] + duv[0] * v) * (dv[1] + duv[1] * u) -
                                (du[1] + duv[1] * v) * (dv[0] + duv[0] * u);
        if (std::fabs(jacobian) < 2)
            continue;
        ++tested;
        const V p(T(map(u, v, 0)), T(map(u, v, 1)));
        V uv[2];
        const int n = UTinverseBilinear(p, V(T(o[0]), T(o[1])), V(T(du[0]), T(du[1])),
                                        V(T(dv[0]), T(dv[1])), V(T(duv[0]), T(duv[1])), uv);
        ASSERT_GE(n, 1) << tested;
        bool found = false;
        for (int k = 0; k < n; ++k)
        {
            ASSERT_NEAR(map(uv[k].x(), uv[k].y(), 0), double(p.x()), 50 * tol) << tested;
            ASSERT_NEAR(map(uv[k].x(), uv[k].y(), 1), double(p.y()), 50 * tol) << tested;
            found = found || (std::fabs(uv[k].x() - u) < tol && std::fabs(uv[k].y() - v) < tol);
        }
        ASSERT_TRUE(found) << tested << ": (" << u << ", " << v << ")";
    }
}

//-------------------------------------------------------------------------------------------
// Barycentric coordinates

TYPED_TEST(UT_Vector2GeometryTyped, BarycentricOfTheCornersAndFlatTriangles)
{
    using T = TypeParam;
    // |e1|²·|e2|² = 1: the one triangle whose integer system is not degenerate.
    const auto a = vec<T>(1, 0), b = vec<T>(0, 1), c = vec<T>(0, 0);
    bool degenerate = true;
    EXPECT_TRUE(sameElements(a.barycentric(a, b, c, &degenerate), {1, 0, 0}));
    EXPECT_FALSE(degenerate);
    EXPECT_TRUE(sameElements(UTbarycentric(b, a, b, c, &degenerate), {0, 1, 0}));
    EXPECT_FALSE(degenerate);
    EXPECT_TRUE(sameElements(c.barycentric(a, b, c), {0, 0, 1}));

    // Collinear corners, and corners on c: (1, 0, 0), flagged, never NaN.
    const auto p = vec<T>(2, 3);
    const UT_Vector2T<T> flats[][3] = {
        {vec<T>(0, 0), vec<T>(1, 1), vec<T>(2, 2)},
        {vec<T>(4, 4), vec<T>(1, 2), vec<T>(4, 4)}, // a on c
        {vec<T>(1, 2), vec<T>(4, 4), vec<T>(4, 4)}, // b on c
        {vec<T>(4, 4), vec<T>(4, 4), vec<T>(4, 4)},
    };
    for (const auto& f : flats)
    {
        degenerate = false;
        EXPECT_TRUE(sameElements(p.barycentric(f[0], f[1], f[2], &degenerate), {1, 0, 0}));
        EXPECT_TRUE(degenerate);
        EXPECT_TRUE(sameElements(UTbarycentric(p, f[0], f[1], f[2]), {1, 0, 0}));
    }
}

TEST(UT_Vector2GeometryTest, BarycentricByElementType)
{
    const UT_Vector3T<double> centroid =
        UT_Vector2T<double>(1, 1).barycentric(UT_Vector2T<double>(0, 0), UT_Vector2T<double>(3, 0),
                                              UT_Vector2T<double>(0, 3));
    EXPECT_NEAR(centroid.x(), 1 / 3.0, 1e-15);
    EXPECT_NEAR(centroid.y(), 1 / 3.0, 1e-15);
    EXPECT_NEAR(centroid.z(), 1 / 3.0, 1e-15);

    // Half: rounded along the way, still close.
    bool degenerate = true;
    const UT_Vector3T<half> h = vec<half>(0.5, 0.5).barycentric(vec<half>(0, 0), vec<half>(2, 0),
                                                                vec<half>(0, 2), &degenerate);
    EXPECT_FALSE(degenerate);
    EXPECT_NEAR(float(h.x()), 0.5, 2e-3);
    EXPECT_NEAR(float(h.y()), 0.25, 2e-3);
    EXPECT_NEAR(float(h.z()), 0.25, 2e-3);
    // A half triangle whose edges are too short for 1/√(l1·l2) is degenerate, not NaN.
    const UT_Vector3T<half> tiny = vec<half>(0, 0).barycentric(vec<half>(0.00390625, 0), vec<half>(0, 0.00390625),
                                                               vec<half>(0, 0), &degenerate);
    EXPECT_TRUE(degenerate);
    EXPECT_TRUE(sameElements(tiny, {1, 0, 0}));

    // Integers: any larger triangle truncates 1/√(l1·l2) to 0 and is degenerate.
    EXPECT_TRUE(sameElements(UT_Vector2T<int32_t>(1, 1).barycentric(
                                 UT_Vector2T<int32_t>(0, 0), UT_Vector2T<int32_t>(3, 0),
                                 UT_Vector2T<int32_t>(0, 3), &degenerate),
                             {1, 0, 0}));
    EXPECT_TRUE(degenerate);
}

TYPED_TEST(UT_Vector2GeometryReal, BarycentricCoordinatesRebuildThePoint)
{
    using T = TypeParam;
    using V = UT_Vector2T<T>;
    std::mt19937_64 random(18);
    std::uniform_real_distribution<double> coordinate(-10, 10), weight(-0.5, 1.5);
    const double tol = std::is_same_v<T, float> ? 2e-3 : 1e-9;
    int tested = 0;
    while (tested < 3000)
    {
        const double x[3] = {coordinate(random), coordinate(random), coordinate(random)};
        const double y[3] = {coordinate(random), coordinate(random), coordinate(random)};
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        // Keep away from slivers, whose coordinates are ill-conditioned.
        const auto edge2 = [&](int i, int j) {
            return (x[i] - x[j]) * (x[i] - x[j]) + (y[i] - y[j]) * (y[i] - y[j]);
        };
        if (std::fabs(area) < 0.05 * std::max({edge2(0, 1), edge2(0, 2), edge2(1, 2)}))
            continue;
        ++tested;
        const double w0 = weight(random), w1 = weight(random), w2 = 1 - w0 - w1;
        const V p(T(w0 * x[0] + w1 * x[1] + w2 * x[2]), T(w0 * y[0] + w1 * y[1] + w2 * y[2]));
        bool degenerate = true;
        const UT_Vector3T<T> w = p.barycentric(V(T(x[0]), T(y[0])), V(T(x[1]), T(y[1])),
                                               V(T(x[2]), T(y[2])), &degenerate);
        ASSERT_FALSE(degenerate);
        ASSERT_NEAR(double(w.x()), w0, tol) << tested;
        ASSERT_NEAR(double(w.y()), w1, tol) << tested;
        ASSERT_NEAR(double(w.z()), w2, tol) << tested;
    }
}

//-------------------------------------------------------------------------------------------
// Projections and sides

TYPED_TEST(UT_Vector2GeometryTyped, ProjectionsAndSides)
{
    using T = TypeParam;
    EXPECT_TRUE(sameElements(vec<T>(2, 0).project(vec<T>(3, 4)),
                             {std::is_integral_v<T> ? 2.0 : 3.0, 0})); // t = 6/4, truncated
    EXPECT_TRUE(sameElements(vec<T>(2, 0).project(vec<T>(4, 4)), {4, 0}));
    EXPECT_TRUE(sameElements(vec<T>(3, 4).projectOnLine(vec<T>(0, 0), vec<T>(2, 0)),
                             {std::is_integral_v<T> ? 2.0 : 3.0, 0}));
    EXPECT_TRUE(sameElements(vec<T>(5, 5).projectOnLine(vec<T>(1, 1), vec<T>(0, -2)), {1, 5}));

    EXPECT_EQ(elementcompare::shown(vec<T>(0, 1).whichSide(vec<T>(0, 0), vec<T>(1, 0))), -1);
    EXPECT_EQ(elementcompare::shown(vec<T>(0, -1).whichSide(vec<T>(0, 0), vec<T>(1, 0))), 1);
    EXPECT_EQ(elementcompare::shown(vec<T>(7, 0).whichSide(vec<T>(0, 0), vec<T>(1, 0))), 0);
    // Twice the area of the triangle.
    EXPECT_EQ(elementcompare::shown(vec<T>(1, 5).whichSide(vec<T>(1, 1), vec<T>(4, 1))), -12);
}

TEST(UT_Vector2GeometryTest, HalfEvaluatesTheSideOnce)
{
    // 3·683 - 1·1 = 2048 in float, exact in half. Rounding the product 2049 to half first
    // would give 2050 - 1, and then 2050.
    EXPECT_EQ(float(vec<half>(3, 1).whichSide(vec<half>(0, 0), vec<half>(1, 683))), 2048.0f);
}

// Integer projections onto a zero vector or a line without direction divide by zero: the
// quotient is 0, so they give the zero vector and the line's origin instead of SIGFPE.
TEST(UT_Vector2GeometryTest, IntegerZeroDivisorsDoNotTrap)
{
    EXPECT_TRUE(sameElements(UT_Vector2T<int32_t>(0, 0).project(UT_Vector2T<int32_t>(5, 6)), {0, 0}));
    EXPECT_TRUE(sameElements(UT_Vector2T<int64_t>(5, 6).projectOnLine(UT_Vector2T<int64_t>(1, 2),
                                                                      UT_Vector2T<int64_t>(0, 0)),
                             {1, 2}));
    // A squared length of 2^32 wraps to 0 in 32 bits.
    EXPECT_TRUE(sameElements(UT_Vector2T<int32_t>(0x10000, 0).project(UT_Vector2T<int32_t>(1, 1)), {0, 0}));
}
} // namespace
