// Euler-angle and 2D angle extraction of the 3x3 matrix.
#include "Matrix3Builders.h"

#include <UT/UT_TransformOrder.h>

#include <tests/support/ElementCompare.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
constexpr double thePi = 3.141592653589793;

// Only the rotation code varies between tests. The transform part stays at SRT, and codes 0 to 5
// are the six axis orders, with 0 for xyz and 5 for zyx.
UT_TransformOrder rotationOrder(int code)
{
    return UT_TransformOrder(UT_TransformOrder::SRT, code);
}

TEST(UT_Matrix3TEulerTest, IdentityInEveryOrder)
{
    for (int code = 0; code < 6; ++code)
    {
        // The 7s are a preset that no correct result contains, so an extraction that returned 0
        // without writing its output would fail here.
        UT_Vector3T<double> angles(7, 7, 7);
        EXPECT_EQ(UT_Matrix3T<double>(1.0).extractEulerRotation(angles, rotationOrder(code)), 0);
        EXPECT_EQ(m3::maxDifference(angles, UT_Vector3T<double>(0, 0, 0)), 0) << code;
        UT_Vector3T<float> fa(7, 7, 7);
        EXPECT_EQ(UT_Matrix3T<float>(1.0).extractEulerRotation(fa, rotationOrder(code)), 0);
        EXPECT_EQ(m3::maxDifference(fa, UT_Vector3T<float>(0, 0, 0)), 0) << code;
    }
}

TEST(UT_Matrix3TEulerTest, Examples)
{
    using M = UT_Matrix3T<double>;
    struct Case
    {
        // Printed by SCOPED_TRACE, since the loop below reports every failure from the same few
        // lines.
        const char* name;
        int order;
        M m;
        // Radians, stored by axis and not in order of application: for zyx the angle applied first
        // is still in rz. A tolerance of 0 asks for exact equality.
        double rx, ry, rz, tolerance;
    };
    // The leftmost factor is applied first. In the gimbal cases only the sum or difference of the
    // outer angles is determined: xyz gives 0.5 - 0.3 = 0.2 at +π/2 and 0.5 + 0.3 = 0.8 at -π/2,
    // while zyx gives 0.2 + 0.3 = 0.5 and 0.2 - 0.3 = -0.1. The equivalent triple further down is
    // (x - π, π - y, z + π).
    const Case cases[] = {
        // Gimbal: the axis applied first gets 0, the last one the combined turn.
        {"xyz, Ry(pi/2)", 0, m3::rx<double>(0.3) * m3::ry<double>(thePi / 2) * m3::rz<double>(0.5),
         0, thePi / 2, 0.2, 1e-12},
        {"xyz, Ry(-pi/2)", 0,
         m3::rx<double>(0.3) * m3::ry<double>(-thePi / 2) * m3::rz<double>(0.5), 0, -thePi / 2, 0.8,
         1e-12},
        {"zyx, Ry(pi/2)", 5, m3::rz<double>(0.3) * m3::ry<double>(thePi / 2) * m3::rx<double>(0.2),
         0.5, thePi / 2, 0, 1e-12},
        {"zyx, Ry(-pi/2)", 5,
         m3::rz<double>(0.3) * m3::ry<double>(-thePi / 2) * m3::rx<double>(0.2), -0.1, -thePi / 2,
         0, 1e-12},
        // Angles beyond a quarter turn come back as another triple giving the same matrix.
        {"xyz, (2.5, 2.0, -2.8)", 0,
         m3::rx<double>(2.5) * m3::ry<double>(2.0) * m3::rz<double>(-2.8), 2.5 - thePi, thePi - 2.0,
         thePi - 2.8, 1e-12},
        // The scale is taken out first.
        {"2·Rz(0.3)", 0, m3::rz<double>(0.3) * 2.0, 0, 0, 0.3, 1e-12},
        {"diag(1, 1, -1)", 0, m3::diag<double>(1, 1, -1), 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UT_Vector3T<double> angles;
        // An assertion and not an expectation, because a failed extraction leaves the angles
        // unwritten and the comparisons below would read them.
        ASSERT_EQ(c.m.extractEulerRotation(angles, rotationOrder(c.order)), 0);
        EXPECT_NEAR(angles.x(), c.rx, c.tolerance);
        EXPECT_NEAR(angles.y(), c.ry, c.tolerance);
        EXPECT_NEAR(angles.z(), c.rz, c.tolerance);

        // The float instance agrees to its precision, from either matrix type.
        UT_Vector3T<float> fa;
        UT_Matrix3T<float> f;
        // Narrowing the double elements gives both instances the same matrix up to rounding, with
        // no separate float sines and cosines.
        for (int k = 0; k < 9; ++k)
            f.data()[k] = float(c.m.data()[k]);
        ASSERT_EQ(f.extractEulerRotation(fa, rotationOrder(c.order)), 0);
        EXPECT_LT(m3::maxDifference(fa, angles), 2e-6);
        // Double matrix, float angles: the expected values are the double results cast to float,
        // so the precision of the work follows the matrix and only the output is narrowed.
        ASSERT_EQ(c.m.extractEulerRotation(fa, rotationOrder(c.order)), 0);
        EXPECT_TRUE(sameElements(fa, {float(angles.x()), float(angles.y()), float(angles.z())}));
    }

    // The four-place figures of the (2.5, 2.0, -2.8) case, which rebuild the matrix.
    UT_Vector3T<double> a;
    const M m = m3::rx<double>(2.5) * m3::ry<double>(2.0) * m3::rz<double>(-2.8);
    m.extractEulerRotation(a, rotationOrder(0));
    // 2.5 - π, π - 2.0 and π - 2.8 to four places; 5e-5 is half a unit of the last one.
    EXPECT_NEAR(a.x(), -0.6416, 5e-5);
    EXPECT_NEAR(a.y(), 1.1416, 5e-5);
    EXPECT_NEAR(a.z(), 0.3416, 5e-5);
    EXPECT_LT(m3::maxDifference(m3::compose<double>(0, a.x(), a.y(), a.z()), m), 1e-14);
}

TEST(UT_Matrix3TEulerTest, GimbalInEveryOrder)
{
    // Middle angle ±π/2 in each order: the matrix is rebuilt and the first axis gets 0.
    for (int code = 0; code < 6; ++code)
        for (const double middle : {thePi / 2, -thePi / 2})
        {
            // Three axis letters in order of application. Subtracting 'x' turns a letter into an
            // index from 0 to 2, so for "zyx" the middle angle goes to in[1], -0.7 to in[2] and
            // 1.1 to in[0].
            const char* letters = UT_TransformOrder::theRotationParseNames[code];
            double in[3] = {0.4, 0.4, 0.4};
            in[letters[1] - 'x'] = middle;
            in[letters[0] - 'x'] = -0.7;
            in[letters[2] - 'x'] = 1.1;
            const UT_Matrix3T<double> m = m3::compose<double>(code, in[0], in[1], in[2]);
            UT_Vector3T<double> out;
            ASSERT_EQ(m.extractEulerRotation(out, rotationOrder(code)), 0) << letters;
            // Exact, since the first axis is set to 0 and not computed. The last axis takes up the
            // whole turn: for xyz at +π/2 that is 1.1 + 0.7 = 1.8, which the rebuilt matrix
            // confirms.
            EXPECT_EQ(out(letters[0] - 'x'), 0) << letters;
            EXPECT_NEAR(out(letters[1] - 'x'), middle, 1e-12) << letters;
            EXPECT_LT(m3::maxDifference(m3::compose<double>(code, out.x(), out.y(), out.z()), m),
                      1e-12)
                << letters;
        }
}

TEST(UT_Matrix3TEulerTest, NotOrthonormalLeavesTheAngles)
{
    // Three different values, so that a partial write or a swap shows up as well as a full
    // overwrite.
    UT_Vector3T<double> angles(7, 8, 9);
    const UT_Matrix3T<double> zeroRow(1, 0, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(zeroRow.extractEulerRotation(angles, rotationOrder(0)), 1);
    EXPECT_TRUE(sameElements(angles, {7, 8, 9}));

    // A sheared rotation has its shear taken out first; a singular matrix keeps a zero row.
    const UT_Matrix3T<double> sheared = m3::shear<double>(0.5, 0, 0) * m3::rz<double>(0.2);
    EXPECT_EQ(sheared.extractEulerRotation(angles, rotationOrder(0)), 0);
    // Row 1 is twice row 0, so nothing is left of it once its part along row 0 is removed.
    const UT_Matrix3T<double> singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
    // The sheared case succeeded and overwrote the angles, so the preset has to be restored before
    // the next failure is checked.
    angles.assign(7, 8, 9);
    EXPECT_EQ(singular.extractEulerRotation(angles, rotationOrder(3)), 1);
    EXPECT_TRUE(sameElements(angles, {7, 8, 9}));
}

TEST(UT_Matrix3TEulerTest, RandomRoundTripsInEveryOrder)
{
    std::mt19937_64 g(4610);
    // The inner range stops short of π/2 ≈ 1.5708, which keeps the middle angle off the gimbal and
    // makes the triple unique. The order in which the draws reach the three axes is unspecified in
    // C++, so the checks must hold for any assignment.
    std::uniform_real_distribution<double> full(-thePi, thePi), inner(-1.5, 1.5);
    for (int code = 0; code < 6; ++code)
    {
        SCOPED_TRACE(UT_TransformOrder::theRotationParseNames[code]);
        // Largest errors over all rounds of one order, checked once after the loop, so a bad order
        // gives one failure per bound and not thousands.
        double worst = 0, worstAngle = 0, worstFloat = 0;
        for (int n = 0; n < 2000; ++n)
        {
            // Any angles: the extracted ones rebuild the matrix.
            const UT_Matrix3T<double> m = m3::compose<double>(code, full(g), full(g), full(g));
            UT_Vector3T<double> a;
            ASSERT_EQ(m.extractEulerRotation(a, rotationOrder(code)), 0);
            worst = std::max(worst,
                             m3::maxDifference(m3::compose<double>(code, a.x(), a.y(), a.z()), m));

            // Angles inside (-π/2, π/2) come back themselves.
            const UT_Vector3T<double> in(inner(g), inner(g), inner(g));
            const UT_Matrix3T<double> n2 = m3::compose<double>(code, in.x(), in.y(), in.z());
            ASSERT_EQ(n2.extractEulerRotation(a, rotationOrder(code)), 0);
            worstAngle = std::max(worstAngle, m3::maxDifference(a, in));

            // Composed in float from the double angles, so this error includes building the matrix
            // as well as extracting from it.
            const UT_Matrix3T<float> f = m3::compose<float>(code, in.x(), in.y(), in.z());
            UT_Vector3T<float> fa;
            ASSERT_EQ(f.extractEulerRotation(fa, rotationOrder(code)), 0);
            worstFloat = std::max(worstFloat, m3::maxDifference(fa, in));
        }
        // The first bound is on matrix elements, the other two on the angles themselves.
        EXPECT_LT(worst, 1e-11);
        EXPECT_LT(worstAngle, 1e-13);
        EXPECT_LT(worstFloat, 2e-5);
    }
}

TEST(UT_Matrix3TEulerTest, Rotation2D)
{
    struct Case
    {
        UT_Matrix3T<double> m;
        int status;
        double angle;
    };
    // Both ±2.5 have a negative cosine and come back positive, -2.5 as 2π - 2.5, while -0.5 keeps
    // its sign; callers can't assume a range of -π to π. The scaled rotation is refused with
    // status 1, where the Euler extraction takes the scale out.
    const Case cases[] = {
        {m3::rz<double>(2.5), 0, 2.5},
        {m3::rz<double>(-2.5), 0, 2 * thePi - 2.5},
        {m3::rz<double>(-0.5), 0, -0.5},
        {m3::rz<double>(0.3) * 2.0, 1, 7},
    };
    for (const Case& c : cases)
    {
        // The same 7 is the expected angle of the refused case, which shows that the output is
        // left alone.
        double angle = 7;
        EXPECT_EQ(c.m.extractRotation2D(angle), c.status);
        EXPECT_NEAR(angle, c.angle, 1e-12);
        float fa = 7;
        UT_Matrix3T<float> f;
        for (int k = 0; k < 9; ++k)
            f.data()[k] = float(c.m.data()[k]);
        // The status must survive narrowing: float rounding may not make a rotation count as not
        // orthonormal.
        EXPECT_EQ(f.extractRotation2D(fa), c.status);
        EXPECT_NEAR(fa, c.angle, 1e-6);
    }
    EXPECT_NEAR(2 * thePi - 2.5, 3.7832, 5e-5);
}
} // namespace
