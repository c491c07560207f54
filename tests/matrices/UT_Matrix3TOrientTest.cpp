// Look-at, frames and instance orientation of the 3x3 matrix, with the compatibility switch
// on and off, and the 2D transforms with a transform order.

#include "../support/ProcessState.h"

#include <UT/UT_EnvControl.h>
#include <UT/UT_Matrix3T.h>
#include <UT/UT_QuaternionT.h>
#include <UT/UT_TransformOrder.h>
#include <UT/UT_Vector3Geometry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

namespace
{
// Compares element by element with an absolute tolerance, in double for either type, and names the
// element that is off.
template <typename T>
void expectNear(const UT_Matrix3T<T>& a, const UT_Matrix3T<T>& b, double tol)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(double(a(i, j)), double(b(i, j)), tol) << "element " << i << ", " << j;
}

// Rotation about Y by a radians for row vectors: +Z, which is row 2, goes to (sin a, 0, cos a).
// The sine and cosine are taken in double and rounded to T once.
template <typename T>
UT_Matrix3T<T> ry(double a)
{
    const T c = T(std::cos(a)), s = T(std::sin(a));
    return UT_Matrix3T<T>(c, 0, -s, 0, 1, 0, s, 0, c);
}

/// The switch set for the scope, restored afterwards.
struct Compatibility
{
    // The object has to be named and live as long as the calls it governs. In a loop body, each
    // pass restores the old value before the next one sets its own.
    explicit Compatibility(bool on) : saved{{"QUILLON55_COMPATIBILITY", on ? "1" : "0"}} {}
    support::SavedVariables saved;
};

// Multiplies the row vector (x, y, 1) by the matrix. Column 2 is not read and nothing is divided
// by it, so this holds for affine matrices, whose column 2 is (0, 0, 1).
template <typename T>
UT_Vector2T<T> apply2D(const UT_Matrix3T<T>& m, T x, T y)
{
    return UT_Vector2T<T>(x * m(0, 0) + y * m(1, 0) + m(2, 0), x * m(0, 1) + y * m(1, 1) + m(2, 1));
}

// Exact on purpose: the examples that use it must come out without rounding error.
template <typename T>
bool at(const UT_Vector2T<T>& p, T x, T y)
{
    return p.x() == x && p.y() == y;
}

using V3 = UT_Vector3T<double>;
} // namespace

TEST(UT_Matrix3TOrient, LookatWithUp)
{
    // Starts from something other than the identity, so that a call that wrote nothing would fail
    // the next check.
    UT_Matrix3T<float> m(7);
    m.lookat(V3(0, 0, 5), V3(0, 0, 0), V3(0, 1, 0));
    EXPECT_EQ(m, UT_Matrix3T<float>(1));
    // Looking along +Z, row 2 is the reverse of the view, (0, 0, -1), row 1 is the up vector, and
    // row 0 is their cross product, (0,1,0) × (0,0,-1) = (-1, 0, 0).
    m.lookat(UT_Vector3T<float>(0, 0, 0), UT_Vector3T<float>(0, 0, 5), UT_Vector3T<float>(0, 1, 0));
    EXPECT_EQ(m, UT_Matrix3T<float>(-1, 0, 0, 0, 1, 0, 0, 0, -1));
    // The -Z axis maps onto the unit direction from the eye to the target.
    UT_Matrix3T<double> d;
    const V3 from(1, 2, 3), to(4, -1, 7), up(0.2, 1, 0.1);
    d.lookat(from, to, up);
    V3 view = to - from;
    view.normalize();
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(-d(2, j), view(j), 1e-15);
    // A determinant of +1 rules out a mirrored frame, which the check on row 2 alone would let
    // through.
    EXPECT_NEAR(d.determinant(), 1, 1e-14);
    for (bool on : {false, true})
    {
        SCOPED_TRACE(on);
        Compatibility c(on);
        UT_Matrix3T<double> a(7);
        // The view runs straight down the up vector, so up gives no sideways direction. With the
        // switch on the result is the identity; with it off, a perpendicular vector takes the
        // place of up.
        a.lookat(V3(0, 5, 0), V3(0, 0, 0), V3(0, 1, 0));
        if (on)
            EXPECT_EQ(a, UT_Matrix3T<double>(1));
        else
        {
            V3 y;
            UTperpendicularUnitVector(y, V3(0, 1, 0));
            // Row 2 is the direction from target to eye, (0, 1, 0). With y from the same helper, x
            // = y × z completes a right-handed frame, and the match must be exact.
            const V3 x = UTcross(y, V3(0, 1, 0));
            EXPECT_EQ(a, UT_Matrix3T<double>(x.x(), x.y(), x.z(), y.x(), y.y(), y.z(), 0, 1, 0));
        }
        a = UT_Matrix3T<double>(7);
        // With eye and target at one point there is no direction at all; the result is the
        // identity whatever the switch says.
        a.lookat(V3(1, 1, 1), V3(1, 1, 1), V3(0, 1, 0));
        EXPECT_EQ(a, UT_Matrix3T<double>(1));
    }
}

TEST(UT_Matrix3TOrient, LookatWithRoll)
{
    UT_Matrix3T<float> m;
    // The roll is in degrees. Looking down -Z needs no pitch or yaw, so the roll stands alone, and
    // a quarter turn must give exact zeros and ones.
    m.lookat(UT_Vector3T<float>(0, 0, 0), UT_Vector3T<float>(0, 0, -1), 90.0f);
    EXPECT_EQ(m, UT_Matrix3T<float>(0, 1, 0, -1, 0, 0, 0, 0, 1)); // exact
    m.lookat(UT_Vector3T<float>(0, 0, 0), UT_Vector3T<float>(0, 0, -1), 180.0f);
    EXPECT_EQ(m, UT_Matrix3T<float>(-1, 0, 0, 0, -1, 0, 0, 0, 1));
    m.lookat(UT_Vector3T<float>(0, 0, 0), UT_Vector3T<float>(0, 0, -1), -90.0f);
    EXPECT_EQ(m, UT_Matrix3T<float>(0, -1, 0, 1, 0, 0, 0, 0, 1));
    for (float roll : {360.0f, 0.0f, -720.0f})
    {
        m.lookat(UT_Vector3T<float>(0, 0, 0), UT_Vector3T<float>(0, 0, -3), roll);
        EXPECT_EQ(m, UT_Matrix3T<float>(1));
    }
    UT_Matrix3T<float> r45(1);
    // The comparison is exact, so the conversion to radians has to use the same float constant; a
    // more precise one could round to a different angle.
    r45.rotateZ(45 * 0.017453292f);
    m.lookat(UT_Vector3T<float>(0, 0, 0), UT_Vector3T<float>(0, 0, -1), 45.0f);
    EXPECT_EQ(m, r45);
    // Coincident points: the roll alone.
    m.lookat(UT_Vector3T<float>(2, 2, 2), UT_Vector3T<float>(2, 2, 2), 90.0f);
    EXPECT_EQ(m, UT_Matrix3T<float>(0, 1, 0, -1, 0, 0, 0, 0, 1));
    // Straight up: the roll, a pitch of π/2, no yaw.
    UT_Matrix3T<double> up, expect(1);
    up.lookat(V3(0, 0, 0), V3(0, 1, 0), 30.0);
    // Roll first, then pitch: the two rotations don't commute, so the order of these calls
    // matters. A vertical direction has no heading, hence no yaw.
    expect.rotateZ(30 * 0.017453292519943295);
    expect.rotateX(std::numbers::pi / 2);
    EXPECT_EQ(up, expect);
    // Along +Z: Ry(-π).
    UT_Matrix3T<double> back;
    back.lookat(V3(0, 0, 0), V3(0, 0, 4), 0.0);
    UT_Matrix3T<double> half(1);
    // The sign matters although both half turns look alike: the sine of the rounded π is about
    // 1.2e-16, not 0, and changes sign with the angle, which an exact comparison notices.
    half.rotateY(-std::numbers::pi);
    EXPECT_EQ(back, half);
    // Any direction: -Z maps onto the direction.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int k = 0; k < 200; ++k)
    {
        const V3 d(u(rng), u(rng), u(rng));
        UT_Matrix3T<double> a;
        a.lookat(V3(0, 0, 0), d, 0.0);
        V3 n = d;
        n.normalize();
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(-a(2, j), n(j), 1e-12);
    }
}

TEST(UT_Matrix3TOrient, Frames)
{
    UT_Matrix3T<double> m(7);
    // The direction is kept and up is made perpendicular to it and of unit length in the caller's
    // variable: (0, 1, 1) loses its Z part and becomes (0, 1, 0).
    V3 dir(0, 0, 1), up(0, 1, 1);
    EXPECT_EQ(m.makeFrame(dir, up, true), 1);
    expectNear(m, UT_Matrix3T<double>(1), 1e-15);
    EXPECT_NEAR(up.y(), 1, 1e-15);
    EXPECT_EQ(up.z(), 0);
    // An up vector parallel to the direction can't define a frame, so the call returns 0.
    up = V3(0, 0, 2);
    EXPECT_EQ(m.makeFrame(dir, up, true), 0);
    EXPECT_EQ(m, UT_Matrix3T<double>(1));
    // A zero up vector is not a failure here: Y is used in its place and written back to the
    // caller.
    up = V3(0, 0, 0);
    m = UT_Matrix3T<double>(7);
    EXPECT_EQ(m.makeFrame(dir, up, false), 1);
    EXPECT_TRUE(up.x() == 0 && up.y() == 1 && up.z() == 0);
    EXPECT_EQ(m, UT_Matrix3T<double>(1));
    V3 zero(0, 0, 0);
    up = V3(0, 1, 0);
    EXPECT_EQ(m.makeFrame(zero, up, true), 0);
    // 0.9999 is the float constant: a cosine of 0.99989999 is refused in double too.
    V3 d1(0, 0, 1), u1(0, std::sqrt(1 - 0.99989999 * 0.99989999), 0.99989999);
    EXPECT_EQ(m.makeFrame(d1, u1, false), 0);
    // The transposed frame inverts the frame.
    V3 d2(1, 2, 3), u2(0, 1, 0), d3 = d2, u3 = u2;
    UT_Matrix3T<double> f, t;
    EXPECT_EQ(f.makeFrame(d2, u2, true), 1);
    EXPECT_EQ(t.makeFrameTransposed(d3, u3, true), 1);
    expectNear(f * t, UT_Matrix3T<double>(1), 1e-15);
    UT_Matrix3T<double> ft;
    f.transposed(ft);
    EXPECT_EQ(t, ft);
}

TEST(UT_Matrix3TOrient, InstanceOrientation)
{
    UT_Matrix3T<double> m;
    m.instance(V3(0, 0, 1), 2.0, nullptr, nullptr, nullptr);
    EXPECT_EQ(m, UT_Matrix3T<double>(2, 0, 0, 0, 2, 0, 0, 0, 2));
    // Exactly opposite to +Z the shortest arc has no unique axis; the expected result is a half
    // turn about Y, times the scale.
    m.instance(V3(0, 0, -1), 2.0, nullptr, nullptr, nullptr);
    expectNear(m, UT_Matrix3T<double>(ry<double>(std::numbers::pi)) * 2.0, 1e-15);
    m.instance(V3(0, 0, 1e-6), 3.0, nullptr, nullptr, nullptr);
    EXPECT_EQ(m, UT_Matrix3T<double>(3, 0, 0, 0, 3, 0, 0, 0, 3));
    // An up vector within 1e-5 of zero is ignored; a real one goes through the look-at.
    const V3 tinyUp(0, 1e-6, 0), up(0, 1, 0), dir(1, 0, 0);
    UT_Matrix3T<double> a, b, c;
    a.instance(dir, 1.0, nullptr, &tinyUp, nullptr);
    b.instance(dir, 1.0, nullptr, nullptr, nullptr);
    EXPECT_EQ(a, b);
    a.instance(dir, 1.0, nullptr, &up, nullptr);
    // The look-at goes from dir to the origin, since it is -Z that faces the target: that way +Z,
    // row 2, points along dir.
    c.lookat(dir, V3(0, 0, 0), up);
    EXPECT_EQ(a, c);
    // Row 2 carries the direction; rows are scaled by s·S.
    const V3 S(1, 2, 4);
    // Its squared length is 0.01 + 0.04 + 0.09 + 0.81 = 0.95, so the round trip also covers a
    // quaternion that isn't of unit length.
    const UT_QuaternionT<double> q(0.1, 0.2, 0.3, 0.9);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int k = 0; k < 100; ++k)
    {
        const V3 n(u(rng), u(rng), u(rng));
        const V3* ups[2] = {nullptr, &up};
        for (const V3* pu : ups)
        {
            UT_Matrix3T<double> f, inv;
            f.instance(n, 1.5, &S, pu, &q);
            // Takes the same arguments as the forward call and must undo the scales, the
            // quaternion and the orientation together.
            inv.instanceInverse(n, 1.5, &S, pu, &q);
            // The shortest arc is formed with single-precision half turns in every instance.
            const double tol = pu ? 1e-12 : 1e-6;
            expectNear(inv * f, UT_Matrix3T<double>(1), tol);
            UT_Matrix3T<double> plain;
            // Without scales and quaternion, row 2 is the unit direction itself; with them it
            // would be stretched and turned.
            plain.instance(n, 1.0, nullptr, pu, nullptr);
            V3 nn = n;
            nn.normalize();
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(plain(2, j), nn(j), tol);
        }
    }
    UT_Matrix3T<float> f, inv;
    const UT_Vector3T<float> Sf(1, 2, 4), nf(0.3f, -0.5f, 0.2f);
    const UT_QuaternionT<float> qf(0.1f, 0.2f, 0.3f, 0.9f);
    f.instance(nf, 2.0f, &Sf, nullptr, &qf);
    inv.instanceInverse(nf, 2.0f, &Sf, nullptr, &qf);
    expectNear(inv * f, UT_Matrix3T<float>(1), 1e-5);
}

TEST(UT_Matrix3TOrient, Transform2DExamples)
{
    const UT_TransformOrder srt(1, 2, 3, 4, 0); // scale, rotate x, y, z, translate
    UT_Matrix3T<float> m(1);
    // After the order come the translation, the angle in degrees, the two scales, the pivot and
    // the inverse flag. The point (1, 0) is scaled to (2, 0), turned to (0, 2) and moved to (10,
    // 2).
    m.appendTransform2D(srt, 10.0f, 0.0f, 90.0f, 2.0f, 2.0f, 0.0f, 0.0f, 0);
    EXPECT_EQ(m, UT_Matrix3T<float>(0, 2, 0, -2, 0, 0, 10, 0, 1));
    EXPECT_TRUE(at(apply2D(m, 1.0f, 0.0f), float(10), float(2)));
    UT_Matrix3T<float> inv(1);
    // The inverse runs the steps backwards: (10, 2) moves to (0, 2), turns back to (2, 0) and is
    // halved to (1, 0).
    inv.appendTransform2D(srt, 10.0f, 0.0f, 90.0f, 2.0f, 2.0f, 0.0f, 0.0f, 1);
    EXPECT_EQ(inv, UT_Matrix3T<float>(0, -0.5f, 0, 0.5f, 0, 0, 0, 5, 1));
    EXPECT_TRUE(at(apply2D(inv, 10.0f, 2.0f), float(1), float(0)));

    const UT_TransformOrder trs(0, 1, 2, 3, 4);
    UT_Matrix3T<double> p(1);
    // Half a turn about the pivot (1, 1): the pivot stays where it is and (2, 1) lands on the
    // other side, at (0, 1).
    p.appendTransform2D(trs, 0.0, 0.0, 180.0, 1.0, 1.0, 1.0, 1.0, 0);
    EXPECT_TRUE(at(apply2D(p, 1.0, 1.0), double(1), double(1)));
    EXPECT_TRUE(at(apply2D(p, 2.0, 1.0), double(0), double(1)));

    // Whole turns change nothing; 450 acts as 90 and -90 as 270, exactly.
    for (double a : {360.0, -360.0, 0.0})
    {
        UT_Matrix3T<double> r(1);
        r.appendTransform2D(trs, 0.0, 0.0, a, 1.0, 1.0, 0.0, 0.0, 0);
        EXPECT_EQ(r, UT_Matrix3T<double>(1));
    }
    UT_Matrix3T<double> r90(1), r450(1), r270(1), rm90(1);
    r90.appendTransform2D(trs, 0.0, 0.0, 90.0, 1.0, 1.0, 0.0, 0.0, 0);
    r450.appendTransform2D(trs, 0.0, 0.0, 450.0, 1.0, 1.0, 0.0, 0.0, 0);
    r270.appendTransform2D(trs, 0.0, 0.0, 270.0, 1.0, 1.0, 0.0, 0.0, 0);
    rm90.appendTransform2D(trs, 0.0, 0.0, -90.0, 1.0, 1.0, 0.0, 0.0, 0);
    // The cosine of the rounded π/2 is about 6e-17, so these zeros can't come from plain
    // trigonometry on the angle in radians.
    EXPECT_EQ(r90, UT_Matrix3T<double>(0, 1, 0, -1, 0, 0, 0, 0, 1));
    EXPECT_EQ(r450, r90);
    EXPECT_EQ(rm90, r270);
    EXPECT_EQ(r270, UT_Matrix3T<double>(0, -1, 0, 1, 0, 0, 0, 0, 1));
}

TEST(UT_Matrix3TOrient, Transform2DScalesAndShear)
{
    const UT_TransformOrder trs(0, 1, 2, 3, 4);
    // Forward zero scales are left out; inverse ones are guarded.
    UT_Matrix3T<double> z(1);
    z.appendTransform2D(trs, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0);
    EXPECT_EQ(z, UT_Matrix3T<double>(1));
    struct Guard
    {
        double s, column0;
    };
    // A scale closer to zero than 1e-8 is replaced by 1e-8 with its sign before the division: 5e-9
    // gives 1e8, not 2e8. Zero of either sign counts as negative and gives -1e8.
    for (Guard g : {Guard{0.0, -1e8}, Guard{-0.0, -1e8}, Guard{5e-9, 1e8}, Guard{-5e-9, -1e8},
                    Guard{4.0, 0.25}})
    {
        UT_Matrix3T<double> m(1);
        m.appendTransform2D(trs, 0.0, 0.0, 0.0, g.s, 1.0, 0.0, 0.0, 1);
        EXPECT_EQ(m(0, 0), g.column0) << g.s;
        EXPECT_EQ(m(1, 1), 1);
    }
    // The shear overload: forward row 1 gains the shear, the inverse undoes it.
    UT_Matrix3T<float> h(1), hi(1);
    // The shear comes after the scales and before the pivot. Leaving it out selects the other
    // overload, in which the sixth number after the order is the pivot's x.
    h.appendTransform2D(trs, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0);
    EXPECT_EQ(h, UT_Matrix3T<float>(1, 0, 0, 0.5f, 1, 0, 0, 0, 1));
    EXPECT_TRUE(at(apply2D(h, 0.0f, 1.0f), float(0.5f), float(1)));
    hi.appendTransform2D(trs, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 1);
    EXPECT_TRUE(at(apply2D(hi, 0.5f, 1.0f), float(0), float(1)));
    // Forward then inverse gives the identity for every order, with a pivot and a shear.
    const char* orders[] = {"trs", "tsr", "rts", "rst", "str", "srt"};
    for (const char* name : orders)
    {
        SCOPED_TRACE(name);
        const UT_TransformOrder order(name, "xyz");
        // The inverse is applied to the matrix that the forward call left. Unequal scales, an
        // angle that isn't a quarter turn and a pivot off the origin keep the steps from
        // commuting, so an inverse that ran them in the wrong order would miss the identity.
        UT_Matrix3T<double> m(1);
        m.appendTransform2D(order, 3.0, -2.0, 33.0, 1.5, 0.5, 0.25, 0.7, -1.1, 0);
        m.appendTransform2D(order, 3.0, -2.0, 33.0, 1.5, 0.5, 0.25, 0.7, -1.1, 1);
        expectNear(m, UT_Matrix3T<double>(1), 1e-14);
        // The same round trip through the overload without a shear.
        UT_Matrix3T<double> n(1);
        n.appendTransform2D(order, 3.0, -2.0, 33.0, 1.5, 0.5, 0.7, -1.1, 0);
        n.appendTransform2D(order, 3.0, -2.0, 33.0, 1.5, 0.5, 0.7, -1.1, 1);
        expectNear(n, UT_Matrix3T<double>(1), 1e-14);
    }
}
