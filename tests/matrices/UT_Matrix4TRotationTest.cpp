#include <UT/UT_Matrix3T.h>
#include <UT/UT_Matrix4T.h>
#include <UT/UT_TransformOrder.h>

#include "Matrix4Builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using m4::axisRotation;
using m4::maxDifference;
using m4::product;
using m4::randomMatrix;
using m4::sameBits;

template <typename T>
class UT_Matrix4TRotation : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_Matrix4TRotation, Reals);

template <typename T>
constexpr double theTolerance = std::is_same_v<T, float> ? 2e-6 : 1e-14;

/// The identity with the upper-left block given by its three rows.
template <typename T>
UT_Matrix4T<T> block(double a, double b, double c, double d, double e, double f, double g,
                     double h, double i)
{
    return UT_Matrix4T<T>(T(a), T(b), T(c), 0, T(d), T(e), T(f), 0, T(g), T(h), T(i), 0, 0, 0, 0,
                          1);
}

TYPED_TEST(UT_Matrix4TRotation, SingleAxisAppendsTheAxisRotation)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    uint64_t seed = 5;
    const M base = randomMatrix<T>(seed);
    const T a = T(0.7);
    for (int axis : {1, 2, 4})
    {
        // M·R, the two mixed columns formed as c·p ∓ s·q: the element product gives the same
        // sums with one term 0·x more, so they agree to rounding only.
        M m = base;
        m.rotate(axis, a);
        EXPECT_LE(maxDifference(m, product(base, axisRotation(axis, a))), theTolerance<T>);
        M named = base;
        (axis == 1 ? named.rotateX(a) : axis == 2 ? named.rotateY(a) : named.rotateZ(a));
        EXPECT_TRUE(sameBits(named, m)) << axis;
        // The untouched column is untouched bit for bit.
        const int kept = axis == 1 ? 0 : axis == 2 ? 1 : 2;
        for (int r = 0; r < 4; ++r)
        {
            EXPECT_EQ(m(r, kept), base(r, kept));
            EXPECT_EQ(m(r, 3), base(r, 3));
        }
    }
    // A zero angle is applied and leaves a finite matrix; other codes change nothing.
    M m = base;
    m.rotate(1, T(0));
    EXPECT_EQ(m, base);
    for (int code : {0, 3, 5, 8})
    {
        m = base;
        m.rotate(code, a);
        EXPECT_TRUE(sameBits(m, base)) << code;
    }
    // The row vector (1, 0, 0) about Z by π/2 keeps the rounded cosine.
    m = M(1.0);
    m.rotate(4, T(M_PI / 2));
    EXPECT_EQ(m(0, 0), std::cos(T(M_PI / 2)));
    EXPECT_NE(m(0, 0), 0);
    EXPECT_EQ(m(0, 1), 1);
}

TYPED_TEST(UT_Matrix4TRotation, QuarterTurnsAreExact)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    M m(1.0);
    m.rotateXYZ(0, 0, 0, 0, 0, 1);
    EXPECT_EQ(m, M(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));

    uint64_t seed = 9;
    const M base = randomMatrix<T>(seed);
    m = base;
    m.rotateXYZ(0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(sameBits(m, base));
    // Code 2 about X negates columns 1 and 2 exactly.
    m = base;
    m.rotateXYZ(0, 0, 0, 2, 0, 0);
    for (int r = 0; r < 4; ++r)
        EXPECT_TRUE(m(r, 0) == base(r, 0) && m(r, 1) == -base(r, 1) && m(r, 2) == -base(r, 2));

    for (int axis = 0; axis < 3; ++axis)
        for (int q = 1; q < 4; ++q)
        {
            const int qs[3] = {axis == 0 ? q : 0, axis == 1 ? q : 0, axis == 2 ? q : 0};
            M turned = base;
            turned.rotateXYZ(0, 0, 0, qs[0], qs[1], qs[2]);
            // The same as turning by q·90 degrees, and only the entries move.
            M expected = base;
            expected.rotate(1 << axis, T(q * M_PI / 2));
            EXPECT_LE(maxDifference(turned, expected), theTolerance<T>) << axis << " " << q;
            // Code 3 is code 2 followed by code 1.
            if (q == 3)
            {
                M two = base;
                const int half[3] = {axis == 0 ? 2 : 0, axis == 1 ? 2 : 0, axis == 2 ? 2 : 0};
                const int one[3] = {axis == 0 ? 1 : 0, axis == 1 ? 1 : 0, axis == 2 ? 1 : 0};
                two.rotateXYZ(0, 0, 0, half[0], half[1], half[2]);
                two.rotateXYZ(0, 0, 0, one[0], one[1], one[2]);
                EXPECT_TRUE(sameBits(two, turned));
            }
        }

    // Z, Y, X with the negated counts undoes X, Y, Z exactly for quarter turns, and to rounding
    // for angles; a non-zero angle wins over the count.
    m = base;
    m.rotateXYZ(0, 0, 0, 1, 2, 3);
    m.rotateZYX(0, 0, 0, 3, 2, 1);
    EXPECT_TRUE(sameBits(m, base));
    m = base;
    m.rotateXYZ(T(0.4), 0, T(-1.2), 1, 3, 2);
    m.rotateZYX(T(-0.4), 0, T(1.2), 3, 1, 2);
    EXPECT_LE(maxDifference(m, base), 4 * theTolerance<T>);
    M angle = base, withCount = base;
    angle.rotateX(T(0.4));
    withCount.rotateXYZ(T(0.4), 0, 0, 1, 0, 0);
    EXPECT_TRUE(sameBits(angle, withCount));
}

TYPED_TEST(UT_Matrix4TRotation, EulerAnglesInEveryRotationOrder)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    const T angles[3] = {T(0.3), T(-0.7), T(1.1)};
    uint64_t seed = 21;
    const M base = randomMatrix<T>(seed);
    for (int code = 0; code < 6; ++code)
    {
        const UT_TransformOrder order(UT_TransformOrder::TRS, code);
        // M·R_first·R_second·R_third over the letters of the order.
        M expected = base;
        for (const char* p = UT_TransformOrder::theRotationParseNames[code]; *p; ++p)
            expected.rotate(1 << (*p - 'x'), angles[*p - 'x']);
        M m = base;
        m.rotate(angles[0], angles[1], angles[2], order);
        EXPECT_TRUE(sameBits(m, expected)) << code;

        // The Euler extraction gives the angles back.
        M r(1.0);
        r.rotate(UT_Vector3T<T>(angles[0], angles[1], angles[2]), order);
        UT_Vector3T<T> back;
        ASSERT_EQ(UT_Matrix3T<T>(r).extractEulerRotation(back, order), 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(back(k), angles[k], 20 * theTolerance<T>) << code << " " << k;
    }
    // Zero angles are skipped, so "yxz" with ry = 0 applies X then Z; a NaN ry is applied.
    M m = base, expected = base;
    m.rotate(T(0.3), 0, T(1.1), UT_TransformOrder(0, UT_TransformOrder::YXZ));
    expected.rotateX(T(0.3));
    expected.rotateZ(T(1.1));
    EXPECT_TRUE(sameBits(m, expected));
    m = base;
    m.rotate(T(0.3), std::numeric_limits<T>::quiet_NaN(), T(1.1), UT_TransformOrder(0, 2));
    EXPECT_TRUE(std::isnan(m(0, 0)) && std::isnan(m(0, 2)));
}

TYPED_TEST(UT_Matrix4TRotation, PartialRotationByMaskAndAnchor)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    const T rx = T(0.3), ry = T(-0.7), rz = T(1.1);
    uint64_t seed = 33;
    const M base = randomMatrix<T>(seed);
    const UT_TransformOrder xyz(0, UT_TransformOrder::XYZ);
    struct Case
    {
        char anchor;
        int mask;
        const char* axes; // the axes expected to act, in order
    };
    const Case cases[] = {{'Y', 1, "x"},  {'Y', 2, "y"},   {'Y', 4, "z"},  {'Y', 6, "yz"},
                          {'Y', 7, "xyz"}, {'Y', 0, ""},   {'X', 1, ""},   {'X', 4, "yz"},
                          {'Z', 3, "xyz"}, {'W', 1, "xyz"}, {'W', 6, ""},  {'y', 2, ""},
                          {'y', 1, "xyz"}};
    for (const Case& c : cases)
    {
        M expected = base;
        for (const char* p = c.axes; *p; ++p)
            expected.rotate(1 << (*p - 'x'), *p == 'x' ? rx : *p == 'y' ? ry : rz);
        M m = base;
        m.rotatePartial(xyz, c.mask, c.anchor, rx, ry, rz);
        EXPECT_TRUE(sameBits(m, expected)) << c.anchor << " " << c.mask;
    }
    // The letters follow the rotation order: in "zxy" the axes before 'Y' are Z and X.
    M m = base, expected = base;
    m.rotatePartial(UT_TransformOrder(0, UT_TransformOrder::ZXY), 1, 'Y', rx, ry, rz);
    expected.rotateZ(rz);
    expected.rotateX(rx);
    EXPECT_TRUE(sameBits(m, expected));
    // A zero angle is skipped even when selected.
    m = base;
    m.rotatePartial(xyz, 7, 'Y', 0, 0, 0);
    EXPECT_TRUE(sameBits(m, base));
}

TYPED_TEST(UT_Matrix4TRotation, RotationAboutAnAxisVector)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    const T a = T(0.9);
    // The principal axes give the axis rotations.
    for (int axis : {1, 2, 4})
    {
        UT_Vector3T<T> v(axis == 1, axis == 2, axis == 4);
        EXPECT_LE(maxDifference(M::rotationMatrix(v, a, 0), axisRotation(axis, a)),
                  theTolerance<T>);
    }
    // Normalising scales the caller's axis; a zero axis stays zero and leaves c·I.
    UT_Vector3T<T> z(0, 0, 2);
    EXPECT_LE(maxDifference(M::rotationMatrix(z, a, 1), axisRotation(4, a)), theTolerance<T>);
    EXPECT_EQ(z.z(), 1);
    UT_Vector3T<T> zero(0, 0, 0);
    const M c = M::rotationMatrix(zero, a, 1);
    EXPECT_EQ(zero.x(), 0);
    EXPECT_EQ(c, block<T>(std::cos(a), 0, 0, 0, std::cos(a), 0, 0, 0, std::cos(a)));
    // Without normalising, a long axis gives no rotation.
    UT_Vector3T<T> longAxis(0, 0, 2);
    EXPECT_NE(M::rotationMatrix(longAxis, a, 0).determinant3(), 1);

    // An oblique axis turns p as p·c + (k × p)·s + k·(k · p)·(1 - c), counter-clockwise.
    UT_Vector3T<double> k(1, -2, 2);
    const double n = 3, c0 = std::cos(double(a)), s0 = std::sin(double(a));
    UT_Vector3T<float> axisF(1, -2, 2);
    UT_Vector3T<double> axisD(1, -2, 2);
    const M fromFloat = M::rotationMatrix(axisF, a, 1), fromDouble = M::rotationMatrix(axisD, a, 1);
    EXPECT_FLOAT_EQ(axisF.y(), float(-2 / n));
    for (const M& r : {fromFloat, fromDouble})
        for (int i = 0; i < 3; ++i)
        {
            const UT_Vector3T<double> p(i == 0, i == 1, i == 2);
            const double kp = (k.x() * p.x() + k.y() * p.y() + k.z() * p.z()) / (n * n);
            const UT_Vector3T<double> kxp = UTcross(k, p);
            // A float axis is rounded after its normalisation.
            const double tol = std::is_same_v<T, float> ? 1e-6 : 1e-7;
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(r(i, j), p(j) * c0 + kxp(j) / n * s0 + k(j) * kp * (1 - c0), tol)
                    << i << " " << j;
        }

    // Appended and prepended.
    uint64_t seed = 41;
    const M base = randomMatrix<T>(seed);
    UT_Vector3T<double> axis(1, -2, 2);
    M post = base, pre = base;
    post.rotate(axis, a, 1);
    pre.prerotate(axis, a, 0); // already unit length
    EXPECT_TRUE(sameBits(post, product(base, fromDouble)));
    EXPECT_TRUE(sameBits(pre, product(fromDouble, base)));
}

TYPED_TEST(UT_Matrix4TRotation, OrientCarriesOnePairOntoAnother)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    UT_Vector3T<T> x(1, 0, 0), y(0, 1, 0), y2(0, 1, 0), mx(-1, 0, 0);
    uint64_t seed = 51;
    const M base = randomMatrix<T>(seed);
    M m = base;
    m.orient(x, y, y2, mx, 0);
    M expected = base;
    expected *= M(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_TRUE(sameBits(m, expected));

    // A pair onto itself leaves M as it was, to rounding.
    UT_Vector3T<double> a(0.6, 0.8, 0), b(-0.8, 0.6, 0), a2 = a, b2 = b;
    m = base;
    m.orient(a, b, a2, b2, 0);
    EXPECT_LE(maxDifference(m, base), 4 * theTolerance<T>);

    // Normalising first changes the caller's vectors; a1 goes to a2 and b1 to b2.
    UT_Vector3T<float> a1(2, 0, 0), b1(0, 0, 3), to1(0, 0, 5), to2(0, 4, 0);
    M r(1.0);
    r.orient(a1, b1, to1, to2, 1);
    EXPECT_EQ(a1.x(), 1);
    EXPECT_EQ(to2.y(), 1);
    const UT_Vector3T<T> ax = UTvectorTimesMatrix(UT_Vector3T<T>(1, 0, 0), r);
    const UT_Vector3T<T> az = UTvectorTimesMatrix(UT_Vector3T<T>(0, 0, 1), r);
    EXPECT_EQ(ax.z(), 1);
    EXPECT_EQ(az.y(), 1);
    EXPECT_NEAR(r.determinant3(), 1, theTolerance<T>);
}
} // namespace
