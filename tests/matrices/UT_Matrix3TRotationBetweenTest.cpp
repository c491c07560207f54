// Rotations of the 3x3 matrix that turn one direction onto another, and the half turn that
// reverses a direction.
#include "Matrix3Families.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
/// Every matrix instance with every vector instance.
template <typename T, typename V>
struct Instance
{
    using Matrix = T;
    using Vector = V;
};
template <typename P>
class UT_Matrix3TRotationBetween : public ::testing::Test
{
};
using Instances = ::testing::Types<Instance<float, float>, Instance<float, double>,
                                   Instance<double, float>, Instance<double, double>>;
TYPED_TEST_SUITE(UT_Matrix3TRotationBetween, Instances);

TYPED_TEST(UT_Matrix3TRotationBetween, QuarterTurnAboutZ)
{
    using T = typename TypeParam::Matrix;
    using V = typename TypeParam::Vector;
    using M = UT_Matrix3T<T>;
    const M rz90(0, 1, 0, -1, 0, 0, 0, 0, 1);
    // The half turns are float matrices in every instance: from float vectors 2·h_x² - 1
    // comes out as -5.96e-8, so the result is Rz(90°) only to about 1e-7.
    UT_Vector3T<V> a(1, 0, 0), b(0, 1, 0);
    M m(5.0);
    EXPECT_EQ(m.setRotationBetween(a, b, 0), 0);
    EXPECT_LT(m3::maxDifference(m, rz90), 2e-7);
    UT_Vector3T<V> halfway;
    const M byValue = UTrotationBetween<T>(a, b, halfway, 0);
    EXPECT_EQ(byValue, m);
    EXPECT_LT(m3::maxDifference(halfway, UT_Vector3T<V>(0.70710678118654752, 0.70710678118654752, 0)),
              1e-7);

    // The product is formed in float for a double matrix too: its elements are the float
    // matrix's widened.
    if constexpr (std::is_same_v<V, float>)
    {
        UT_Matrix3T<float> narrow;
        UT_Vector3T<float> af(1, 0, 0), bf(0, 1, 0);
        narrow.setRotationBetween(af, bf, 0);
        EXPECT_EQ(m, m3::convert<T>(narrow));
        EXPECT_FLOAT_EQ(float(m(0, 0)), -0x1p-24f);
        EXPECT_NE(m(0, 0), 0);
    }

    // Normalised in place when asked.
    a.assign(2, 0, 0);
    b.assign(0, 0.5, 0);
    EXPECT_EQ(m.setRotationBetween(a, b, 1), 0);
    EXPECT_EQ(a.x(), 1);
    EXPECT_EQ(b.y(), 1);
    EXPECT_LT(m3::maxDifference(m, rz90), 2e-7);
}

TYPED_TEST(UT_Matrix3TRotationBetween, SameAndOppositeDirections)
{
    using T = typename TypeParam::Matrix;
    using V = typename TypeParam::Vector;
    using M = UT_Matrix3T<T>;
    UT_Vector3T<V> a(0, 0, 1), b(0, 0, 1), halfway;
    M m(5.0);
    EXPECT_EQ(m.setRotationBetween(a, b, 0), 0);
    EXPECT_EQ(m, M(1.0)); // two half turns about the same axis

    // Opposite: no rotation from the pair; the value form falls back to the half turn
    // about the perpendicular (0, 1, 0), and halfway keeps the zero sum.
    b.assign(0, 0, -1);
    m = M(5.0);
    EXPECT_EQ(m.setRotationBetween(a, b, 0), 1);
    EXPECT_EQ(m, M(5.0));
    const M flip = UTrotationBetween<T>(a, b, halfway, 0);
    EXPECT_LT(m3::maxDifference(flip, m3::diag<T>(-1, 1, -1)), 1e-6);
    EXPECT_EQ(halfway.x(), 0);
    EXPECT_EQ(halfway.y(), 0);
    EXPECT_EQ(halfway.z(), 0);

    // Just outside the tolerance the pair is used again.
    a.assign(1, 0, 0);
    b.assign(-1, 0, V(2e-5));
    EXPECT_EQ(m.setRotationBetween(a, b, 0), 0);
    EXPECT_LT(m3::maxDifference(UTvectorTimesMatrix(a, m), b), 3e-5);
}

TYPED_TEST(UT_Matrix3TRotationBetween, HalfTurnPerpendicular)
{
    using T = typename TypeParam::Matrix;
    using V = typename TypeParam::Vector;
    using M = UT_Matrix3T<T>;
    M m;
    m.setHalfTurnPerpendicular(UT_Vector3T<V>(0, 0, 1));
    EXPECT_LT(m3::maxDifference(m, m3::diag<T>(-1, 1, -1)), 1e-6);
    // A zero direction has a zero perpendicular: cos π on the diagonal, 0 elsewhere.
    m.setHalfTurnPerpendicular(UT_Vector3T<V>(0, 0, 0));
    EXPECT_EQ(m, M(-1.0));
    const UT_Vector3T<V> v(0.3, -2, 1.25);
    m.setHalfTurnPerpendicular(v);
    EXPECT_LT(m3::maxDifference(UTvectorTimesMatrix(v, m), -v), 1e-5);
    EXPECT_LT(m3::orthonormalityError(m), 1e-6);
}

TEST(UT_Matrix3TRotationBetweenTest, RandomDirections)
{
    std::mt19937_64 g(8103);
    std::normal_distribution<double> n;
    for (int k = 0; k < 500; ++k)
    {
        UT_Vector3T<double> a(n(g), n(g), n(g)), b(n(g), n(g), n(g)), halfway;
        UT_Matrix3T<double> m;
        ASSERT_EQ(m.setRotationBetween(a, b, 1), 0);
        // Float half turns: float accuracy.
        EXPECT_LT(m3::maxDifference(UTvectorTimesMatrix(a, m), b), 1e-6) << k;
        EXPECT_LT(m3::orthonormalityError(m), 1e-6) << k;
        EXPECT_NEAR(m3::det(m), 1, 1e-6) << k;
        // The shortest arc keeps a × b where it is.
        const UT_Vector3T<double> axis = UTcross(a, b);
        EXPECT_LT(m3::maxDifference(UTvectorTimesMatrix(axis, m), axis), 1e-6) << k;
        EXPECT_EQ(UTrotationBetween<double>(a, b, halfway, 0), m);
        EXPECT_NEAR(halfway.length(), 1, 1e-12);
    }
}
} // namespace
