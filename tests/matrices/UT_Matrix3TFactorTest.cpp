// Frames, orthonormalisation and the LQ scale/shear extraction of the 3x3 matrix.
#include "Matrix3Builders.h"

#include <tests/support/ElementCompare.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
template <typename T>
class UT_Matrix3TFactor : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_Matrix3TFactor, Reals);

/// diag(scale)·H·R as the LQ extraction describes its input.
template <typename T, typename V>
UT_Matrix3T<T> lqProduct(const UT_Vector3T<V>& s, const UT_Vector3T<V>& h, const UT_Matrix3T<T>& r)
{
    return m3::diag<T>(s.x(), s.y(), s.z()) * m3::shear<T>(h.x(), h.y(), h.z()) * r;
}

TYPED_TEST(UT_Matrix3TFactor, LqScaleShearExamples)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const double tol = 10 * m3::tolerance<T>;
    const M r = m3::rz<T>(0.4) * m3::rx<T>(0.3);
    const M h = m3::shear<T>(0.5, 0.2, -0.3);

    M m = m3::diag<T>(2, 3, 1.5) * h * r;
    UT_Vector3T<T> scale, shear;
    m.lqScaleShear(scale, &shear);
    EXPECT_LT(m3::maxDifference(scale, UT_Vector3T<T>(2, 3, 1.5)), tol);
    EXPECT_LT(m3::maxDifference(shear, UT_Vector3T<T>(0.5, 0.2, -0.3)), tol);
    EXPECT_LT(m3::maxDifference(m, r), tol);

    // A mirror: all three scales and R are negated, the shears keep their values.
    const M mirrored = m3::diag<T>(-2, 3, 1.5) * h * r;
    m = mirrored;
    m.lqScaleShear(scale, &shear);
    EXPECT_LT(m3::maxDifference(scale, UT_Vector3T<T>(-2, -3, -1.5)), tol);
    EXPECT_LT(m3::maxDifference(shear, UT_Vector3T<T>(-0.5, -0.2, -0.3)), tol);
    EXPECT_LT(m3::maxDifference(lqProduct(scale, shear, m), mirrored), tol);
    EXPECT_NEAR(m3::det(m), 1, tol);

    // Without a shear output the rotation and scales are the same.
    M again = mirrored;
    UT_Vector3T<T> scale2;
    again.lqScaleShear(scale2, nullptr);
    EXPECT_EQ(again, m);
    EXPECT_EQ(scale2.z(), scale.z());
}

TYPED_TEST(UT_Matrix3TFactor, LqScaleShearZeroRow)
{
    using T = TypeParam;
    UT_Matrix3T<T> m(1, 2, 2, 0, 0, 0, 3, 3, 0);
    UT_Vector3T<T> scale, shear;
    m.lqScaleShear(scale, &shear);
    EXPECT_EQ(scale.x(), 3);
    EXPECT_EQ(scale.y(), 0);
    EXPECT_TRUE(sameElements(UT_Vector3T<T>(m(1, 0), m(1, 1), m(1, 2)), {0, 0, 0}));
    EXPECT_EQ(shear.x(), 0);
    EXPECT_EQ(shear.z(), 0);
    // Row 2 is taken against row 0 only: (3, 3, 0) - 3·(1, 2, 2)/3 = (2, 1, -2), length 3.
    const double tol = 10 * m3::tolerance<T>;
    EXPECT_NEAR(scale.z(), 3, tol);
    EXPECT_NEAR(shear.y(), 1, tol); // the projection 3 over the length 3
    EXPECT_LT(m3::maxDifference(m, UT_Matrix3T<T>(1.0 / 3, 2.0 / 3, 2.0 / 3, 0, 0, 0, 2.0 / 3,
                                                  1.0 / 3, -2.0 / 3)),
              tol);
    // The zero determinant does not flip anything, and the matrix is no rotation.
    EXPECT_EQ(m.isNotOrthonormal(), 1);
}

TEST(UT_Matrix3TFactorTest, LqScaleShearOutputTypes)
{
    // Half outputs are narrowed by the library's rule: 2049 ties away from zero to 2050 (the
    // half type's own conversion gives 2048).
    const UT_Matrix3T<double> input =
        m3::diag<double>(2049, 0.5, 3) * m3::shear<double>(0.25, 0, 0);
    UT_Matrix3T<double> m = input;
    UT_Vector3T<half> scale, shear;
    m.lqScaleShear(scale, &shear);
    EXPECT_TRUE(sameElements(scale, {2050, 0.5, 3}));
    EXPECT_TRUE(sameElements(shear, {0.25, 0, 0}));
    EXPECT_EQ(m, UT_Matrix3T<double>(1.0));

    UT_Matrix3T<float> f = m3::diag<float>(2049, 0.5, 3) * m3::shear<float>(0.25, 0, 0);
    UT_Vector3T<half> fromFloat;
    f.lqScaleShear(fromFloat, nullptr);
    EXPECT_TRUE(sameElements(fromFloat, {2050, 0.5, 3}));

    UT_Matrix3T<float> g = m3::diag<float>(2, 3, 4);
    UT_Vector3T<double> wide;
    g.lqScaleShear(wide, nullptr);
    EXPECT_TRUE(sameElements(wide, {2, 3, 4}));
}

TEST(UT_Matrix3TFactorTest, LqScaleShearRandom)
{
    std::mt19937_64 g(4602);
    for (int n = 0; n < 300; ++n)
    {
        const UT_Matrix3T<double> input = m3::random<double>(g);
        UT_Matrix3T<double> r = input;
        UT_Vector3T<double> s, h;
        r.lqScaleShear(s, &h);
        const double size = std::abs(s.x()) + std::abs(s.y()) + std::abs(s.z());
        ASSERT_LT(m3::maxDifference(lqProduct(s, h, r), input), 1e-13 * size) << n;
        ASSERT_EQ(r.isNotOrthonormal(), 0);
        EXPECT_NEAR(m3::det(r), 1, 1e-12);
        // The scales all share the sign of the determinant.
        const bool positive = m3::det(input) > 0;
        EXPECT_TRUE(positive ? s.x() > 0 && s.y() > 0 && s.z() > 0
                             : s.x() < 0 && s.y() < 0 && s.z() < 0)
            << n;
    }
}

TYPED_TEST(UT_Matrix3TFactor, LqScaleShear2D)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const double tol = 10 * m3::tolerance<T>;
    const M r = m3::rz<T>(0.4), h = m3::shear<T>(0.5, 0, 0);
    const auto product = [](const UT_Vector2T<T>& s, T shear, const M& rotation) {
        return m3::diag<T>(s.x(), s.y(), 1) * m3::shear<T>(shear, 0, 0) * rotation;
    };

    M m = m3::diag<T>(2, 3, 1) * h * r;
    UT_Vector2T<T> scale;
    T shear = 0;
    m.lqScaleShear2D(scale, &shear);
    EXPECT_LT(m3::maxDifference(scale, UT_Vector2T<T>(2, 3)), tol);
    EXPECT_NEAR(shear, 0.5, tol);
    EXPECT_LT(m3::maxDifference(m, r), tol);

    // A mirror negates the x scale, row 0 and the shear, so that the factors still give the
    // input: the shear comes back as it went in.
    for (const double sx : {-2.0, 2.0})
    {
        SCOPED_TRACE(sx);
        const M mirrored = m3::diag<T>(sx, -sx * 1.5, 1) * h * r;
        m = mirrored;
        m.lqScaleShear2D(scale, &shear);
        EXPECT_LT(m3::maxDifference(m, sx < 0 ? r : m3::diag<T>(-1, -1, 1) * r), tol);
        EXPECT_LT(m3::maxDifference(scale, UT_Vector2T<T>(-2, 3)), tol);
        EXPECT_NEAR(shear, 0.5, tol);
        EXPECT_LT(m3::maxDifference(product(scale, shear, m), mirrored), tol);
        EXPECT_TRUE(sameElements(UT_Vector3T<T>(m(2, 0), m(2, 1), m(2, 2)), {0, 0, 1}));

        M again = mirrored;
        UT_Vector2T<T> scale2;
        again.lqScaleShear2D(scale2, nullptr);
        EXPECT_EQ(again, m);
        EXPECT_EQ(scale2.x(), scale.x());
    }

    // Random 2D maps of both orientations.
    std::mt19937_64 g(4603);
    std::uniform_real_distribution<double> u(-2, 2);
    for (int n = 0; n < 200; ++n)
    {
        const M input(T(u(g)), T(u(g)), 0, T(u(g)), T(u(g)), 0, 0, 0, 1);
        m = input;
        m.lqScaleShear2D(scale, &shear);
        const double size = std::abs(scale.x()) + std::abs(scale.y());
        ASSERT_LT(m3::maxDifference(product(scale, shear, m), input), 10 * tol * size) << n;
        ASSERT_NEAR(m3::det(m), 1, tol);
    }
}

TYPED_TEST(UT_Matrix3TFactor, OrthonormalizeNearlyOrthonormal)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;

    // The identity: dr = dc = 0, the columns' squared lengths are reported.
    M m(1.0);
    UT_Vector3T<T> scale(7, 7, 7);
    m.orthonormalize(&scale);
    EXPECT_TRUE(sameElements(scale, {1, 1, 1}));
    EXPECT_EQ(m, M(1.0));

    // Rows scaled by 1 ± 2e-5 leave the columns closer to unit length, so the columns are
    // divided out; with the scale on the columns it is the other way round. Either way the
    // values reported are squared lengths.
    const double tol = 10 * m3::tolerance<T>;
    const M d = m3::diag<T>(1 + 2e-5, 1 - 2e-5, 1), rot = m3::rz<T>(0.3);
    for (const bool onRows : {true, false})
    {
        SCOPED_TRACE(onRows);
        const M input = onRows ? d * rot : rot * d;
        UT_Vector3T<T> lengths;
        for (unsigned k = 0; k < 3; ++k)
        {
            const auto e = [&](unsigned i) { return onRows ? input(i, k) : input(k, i); };
            lengths(k) = e(0) * e(0) + e(1) * e(1) + e(2) * e(2);
        }
        m = input;
        m.orthonormalize(&scale);
        EXPECT_TRUE(sameElements(scale, {lengths.x(), lengths.y(), lengths.z()}));
        EXPECT_LT(m3::orthonormalityError(m), tol);
        EXPECT_LT(m3::maxDifference(m, rot), 1e-4);
    }

    // A float matrix with a double scale output.
    if constexpr (sizeof(T) == 4)
    {
        m = M(1.0);
        UT_Vector3T<double> wide(7, 7, 7);
        m.orthonormalize(&wide);
        EXPECT_TRUE(sameElements(wide, {1, 1, 1}));
    }
}

TEST(UT_Matrix3TFactorTest, OrthonormalizeWithoutPreStep)
{
    // dr is about 3.4e-4, above the pre-step's bound: nothing reported, one round leaves
    // orthonormal rows.
    using M = UT_Matrix3T<double>;
    M m = m3::rz<double>(0.3) * m3::rx<double>(0.7) * m3::diag<double>(1.0001, 0.9999, 1);
    UT_Vector3T<double> scale(7, 7, 7);
    m.orthonormalize(&scale);
    EXPECT_TRUE(sameElements(scale, {7, 7, 7}));
    EXPECT_LT(m3::orthonormalityError(m), 2e-15);

    // 2·I is far off: X = 3·I, P = -43.21484375·I, and the rows stay orthogonal, so one
    // round gives -86.4296875·I.
    M twice(2.0);
    twice.orthonormalize(&scale);
    EXPECT_TRUE(sameElements(twice, {-86.4296875, 0, 0, 0, -86.4296875, 0, 0, 0, -86.4296875}));
    EXPECT_TRUE(sameElements(scale, {7, 7, 7}));

    UT_Matrix3T<float> f(2.0);
    f.orthonormalize();
    EXPECT_EQ(f(1, 1), -86.4296875f);
}

TYPED_TEST(UT_Matrix3TFactor, OrthonormalizeConverges)
{
    using T = TypeParam;
    std::mt19937_64 g(4604);
    std::uniform_real_distribution<double> u(-0.01, 0.01);
    for (int n = 0; n < 100; ++n)
    {
        UT_Matrix3T<T> m = m3::compose<T>(n % 6, 3 * u(g) * 100, u(g) * 100, u(g) * 100);
        for (int k = 0; k < 9; ++k)
            m.data()[k] += T(u(g));
        m.orthonormalize();
        // Rounds stop once the rows' dot products sum to 1e-4 at most; from X of about 0.03
        // one round leaves an error of the order of X^6.
        ASSERT_LT(m3::orthonormalityError(m), sizeof(T) == 4 ? 1e-5 : 1e-7) << n;
    }
}

TYPED_TEST(UT_Matrix3TFactor, AlignFrames)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    using V = UT_Vector3T<T>;
    V a(1, 0, 0), b(0, 1, 0), c(0, 1, 0), d(-1, 0, 0);
    M m(1.0);
    m.alignFrames(a, b, c, d, 0);
    EXPECT_EQ(m, M(0, 1, 0, -1, 0, 0, 0, 0, 1));

    // From the x and y axes the result's rows are c, d and c × d.
    const double tol = 10 * m3::tolerance<T>;
    c.assign(0.6, 0, 0.8);
    d.assign(0, 1, 0);
    m = M(1.0);
    m.alignFrames(a, b, c, d, 0);
    EXPECT_LT(m3::maxDifference(m, M(0.6, 0, 0.8, 0, 1, 0, -0.8, 0, 0.6)), tol);

    // With the flag the caller's vectors are normalised; the rotation is appended to M.
    V a2(2, 0, 0), b2(0, 3, 0), c2(0, 0, 5), d2(4, 0, 0);
    const M start = m3::rx<T>(0.5);
    m = start;
    m.alignFrames(a2, b2, c2, d2, 1);
    EXPECT_TRUE(sameElements(a2, {1, 0, 0}));
    EXPECT_TRUE(sameElements(d2, {1, 0, 0}));
    EXPECT_LT(m3::maxDifference(m, start * M(0, 0, 1, 1, 0, 0, 0, 1, 0)), tol);

    // Random orthonormal pairs: a goes to c and b to d.
    std::mt19937_64 g(4605);
    std::uniform_real_distribution<double> u(-3, 3);
    for (int n = 0; n < 50; ++n)
    {
        const M from = m3::compose<T>(0, u(g), u(g), u(g));
        const M to = m3::compose<T>(5, u(g), u(g), u(g));
        V fa(from(0, 0), from(0, 1), from(0, 2)), fb(from(1, 0), from(1, 1), from(1, 2));
        V tc(to(0, 0), to(0, 1), to(0, 2)), td(to(1, 0), to(1, 1), to(1, 2));
        const V fa0 = fa, fb0 = fb, tc0 = tc, td0 = td;
        m = M(1.0);
        m.alignFrames(fa, fb, tc, td, 0);
        ASSERT_LT(m3::maxDifference(UTvectorTimesMatrix(fa0, m), tc0), tol) << n;
        ASSERT_LT(m3::maxDifference(UTvectorTimesMatrix(fb0, m), td0), tol) << n;
    }
}
} // namespace
