// Quaternion rotations: matrices both ways, angle and axis, rotation vectors, Euler angles in
// the six rotation orders, checked against scipy's rotations where python3-scipy is present.
#include "QuaternionSupport.h"

#include <UT/UT_Vector4T.h>

#include <tests/matrices/Matrix3Builders.h>
#include <tests/support/ElementCompare.h>
#include <tests/support/Oracle.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace
{
using quat::near;
using quat::thePi;
using quat::theRootHalf;

half h(float f)
{
    return UThalfFromFloat(f);
}

/// The largest difference between q and r or -r.
double rotationDistance(const UT_QuaternionT<double>& q, const UT_QuaternionT<double>& r)
{
    double same = 0, opposite = 0;
    for (int i = 0; i < 4; ++i)
    {
        same = std::max(same, std::abs(q(i) - r(i)));
        opposite = std::max(opposite, std::abs(q(i) + r(i)));
    }
    return std::min(same, opposite);
}

template <typename M> double matrixDistance(const M& a, const M& b)
{
    double d = 0;
    for (int k = 0; k < 9; ++k)
        d = std::max(d, std::abs(double(a.data()[k]) - double(b.data()[k])));
    return d;
}

TEST(UT_QuaternionTRotationTest, RotationMatrixOfDegenerateAndAxisQuaternions)
{
    using Q = UT_QuaternionT<double>;
    using M = UT_Matrix3T<double>;
    // |q|² within ±1e-5 (inclusive) gives the identity; otherwise the matrix is divided by it.
    for (const Q& q : {Q(0, 0, 0, 1), Q(0, 0, 0, 0), Q(0, 0, 0, 0.003), Q(0, 0, 0, 2),
                       Q(0, 0, 0, std::sqrt(double(1e-5f)))})
    {
        M m(5.0);
        q.rotationMatrix3(m);
        EXPECT_TRUE(sameElements(m, {1, 0, 0, 0, 1, 0, 0, 0, 1})) << q.w();
    }
    M flip;
    Q(1, 0, 0, 0).rotationMatrix3(flip);
    EXPECT_TRUE(near(flip, {1, 0, 0, 0, -1, 0, 0, 0, -1}, 0));

    // The coordinate axes give the elementary rotations; the inverse form is the transpose.
    const double a = 0.7;
    const Q qx(std::sin(a / 2), 0, 0, std::cos(a / 2)), qy(0, std::sin(a / 2), 0, std::cos(a / 2)),
        qz(0, 0, std::sin(a / 2), std::cos(a / 2));
    M m, inverse;
    qx.rotationMatrix3(m);
    EXPECT_LE(matrixDistance(m, m3::rx<double>(a)), 1e-15);
    qx.inverseRotationMatrix3(inverse);
    EXPECT_LE(matrixDistance(inverse, m3::rx<double>(-a)), 1e-15);
    qy.rotationMatrix3(m);
    EXPECT_LE(matrixDistance(m, m3::ry<double>(a)), 1e-15);
    qz.rotationMatrix3(m);
    EXPECT_LE(matrixDistance(m, m3::rz<double>(a)), 1e-15);
}

TEST(UT_QuaternionTRotationTest, FourByFourRotationHasNoDegenerateBand)
{
    UT_Matrix4T<float> m(5.0);
    UT_QuaternionT<float>(0, 0, 0, 0).rotationMatrix4(m);
    EXPECT_TRUE(sameElements(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    // n = 4e-6: no rotation for the 3x3 forms, the half turn about x for the 4x4 one.
    const UT_QuaternionT<float> tiny(0.002f, 0, 0, 0);
    tiny.rotationMatrix4(m);
    EXPECT_TRUE(near(m, {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}, 1e-6));
    UT_Matrix3T<float> m3;
    tiny.rotationMatrix3(m3);
    EXPECT_TRUE(sameElements(m3, {1, 0, 0, 0, 1, 0, 0, 0, 1}));

    // Elsewhere the upper block is the 3x3 form.
    const UT_QuaternionT<double> q(0.2, -0.4, 0.1, 0.8);
    UT_Matrix4T<double> m4(5.0);
    UT_Matrix3T<double> block;
    q.rotationMatrix4(m4);
    q.rotationMatrix3(block);
    EXPECT_EQ(UT_Matrix3T<double>(m4), block);
    EXPECT_TRUE(near(UT_Vector4T<double>(m4(0, 3), m4(1, 3), m4(2, 3), m4(3, 3)), {0, 0, 0, 1}, 0));
    EXPECT_TRUE(near(UT_Vector4T<double>(m4(3, 0), m4(3, 1), m4(3, 2), m4(3, 3)), {0, 0, 0, 1}, 0));
}

TEST(UT_QuaternionTRotationTest, MatrixTurnsRowVectorsAsRotateDoes)
{
    quat::RandomRotations random(11);
    for (int i = 0; i < 100; ++i)
    {
        UT_QuaternionT<double> q = random.next();
        const UT_Vector3T<double> v(random.uniform(-3, 3), random.uniform(-3, 3),
                                    random.uniform(-3, 3));
        UT_Matrix3T<double> m, inverse;
        q.rotationMatrix3(m);
        q.inverseRotationMatrix3(inverse);
        const UT_Vector3T<double> turned = q.rotate(v), back = q.rotateInverse(v);
        EXPECT_TRUE(near(UTvectorTimesMatrix(v, m), {turned.x(), turned.y(), turned.z()}, 1e-14));
        EXPECT_TRUE(near(UTvectorTimesMatrix(v, inverse), {back.x(), back.y(), back.z()}, 1e-14));
        // A non-unit quaternion gives the same rotation: the matrix divides by |q|².
        UT_QuaternionT<double> scaled = q;
        scaled *= 3.0;
        UT_Matrix3T<double> s;
        scaled.rotationMatrix3(s);
        EXPECT_LE(matrixDistance(s, m), 1e-15);
    }
}

TEST(UT_QuaternionTRotationTest, MixedMatrixTypesComputeInTheirStatedType)
{
    quat::RandomRotations random(5);
    for (int i = 0; i < 50; ++i)
    {
        const UT_QuaternionT<float> qf(random.next());
        // Into a double matrix the float quaternion computes in float.
        UT_Matrix3T<float> mf;
        UT_Matrix3T<double> md;
        qf.rotationMatrix3(mf);
        qf.rotationMatrix3(md);
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(md.data()[k], double(mf.data()[k]));

        // From a double matrix it computes in double and rounds the four results.
        UT_QuaternionT<double> qd;
        qd.setFromRotationMatrix3(md);
        UT_QuaternionT<float> fromDouble;
        fromDouble.setFromRotationMatrix3(md);
        EXPECT_EQ(fromDouble, UT_QuaternionT<float>(qd));

        // Half, from either matrix type, agrees with float to half precision.
        UT_QuaternionT<half> qh;
        qh.setFromRotationMatrix3(mf);
        EXPECT_TRUE(
            UT_QuaternionT<float>(float(qh.x()), float(qh.y()), float(qh.z()), float(qh.w()))
                .isEqual(fromDouble, 2e-3f));
        qh.setFromRotationMatrix3(md);
        EXPECT_TRUE(
            UT_QuaternionT<float>(float(qh.x()), float(qh.y()), float(qh.z()), float(qh.w()))
                .isEqual(fromDouble, 1e-3f));
        UT_Matrix3T<float> mh;
        qh.rotationMatrix3(mh);
        EXPECT_LE(matrixDistance(mh, mf), 4e-3);
    }
}

TEST(UT_QuaternionTRotationTest, FromRotationMatrixPicksTheBranchAndSign)
{
    using Q = UT_QuaternionT<double>;
    struct Case
    {
        UT_Matrix3T<double> m;
        double expected[4];
    };
    const Case cases[] = {
        {m3::diag<double>(1, 1, 1), {0, 0, 0, 1}},
        {m3::diag<double>(1, -1, -1), {1, 0, 0, 0}}, // trace -1: the largest diagonal element
        {m3::diag<double>(-1, -1, 1), {0, 0, 1, 0}},
        {m3::diag<double>(-1, 1, -1), {0, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        Q q;
        q.setFromRotationMatrix3(c.m);
        EXPECT_TRUE(near(q, {c.expected[0], c.expected[1], c.expected[2], c.expected[3]}, 0));
    }

    // Round trips: the trace branch keeps w >= 0, the other the largest diagonal's component.
    struct Trip
    {
        Q q;
        double sign;
    };
    const Trip trips[] = {{Q(0.9, 0.1, 0.3, -0.05), 1},
                          {Q(-0.59, 0.56, 0.43, -0.40), -1},
                          {Q(0.1, 0.2, 0.3, 0.9), 1}};
    for (Trip t : trips)
    {
        t.q.normalize();
        UT_Matrix3T<double> m;
        t.q.rotationMatrix3(m);
        Q back;
        back.setFromRotationMatrix3(m);
        EXPECT_TRUE(near(
            back, {t.sign * t.q.x(), t.sign * t.q.y(), t.sign * t.q.z(), t.sign * t.q.w()}, 1e-15));
    }

    // Random round trips in double agree to 1e-11, up to the sign.
    quat::RandomRotations random(3);
    for (int i = 0; i < 2000; ++i)
    {
        const Q q = random.next();
        UT_Matrix3T<double> m;
        q.rotationMatrix3(m);
        Q back;
        back.setFromRotationMatrix3(m);
        EXPECT_LE(rotationDistance(back, q), 1e-11);
    }
}

TEST(UT_QuaternionTRotationTest, FromAnyMatrixTakesItsClosestRotation)
{
    using Q = UT_QuaternionT<double>;
    quat::RandomRotations random(13);
    for (int i = 0; i < 50; ++i)
    {
        const Q q = random.next();
        UT_Matrix3T<double> r;
        q.rotationMatrix3(r);
        // A stretch on either side, and a mirror, leave the rotation.
        const UT_Matrix3T<double> stretch(2, 0.3, -0.1, 0.3, 3, 0.2, -0.1, 0.2, 4);
        for (const UT_Matrix3T<double>& m : {r, stretch * r, r * stretch, -r, -(stretch * r)})
        {
            Q fromAny;
            fromAny.setFromMatrix3(m);
            EXPECT_LE(rotationDistance(fromAny, q), 1e-6);
        }
        UT_QuaternionT<float> f;
        f.setFromMatrix3(UT_Matrix3T<float>(float(r(0, 0)), float(r(0, 1)), float(r(0, 2)),
                                            float(r(1, 0)), float(r(1, 1)), float(r(1, 2)),
                                            float(r(2, 0)), float(r(2, 1)), float(r(2, 2))) *
                         2.0f);
        EXPECT_LE(rotationDistance(Q(f), q), 1e-6);
        UT_QuaternionT<half> hq;
        hq.setFromMatrix3(r);
        EXPECT_LE(
            rotationDistance(Q(float(hq.x()), float(hq.y()), float(hq.z()), float(hq.w())), q),
            1e-3);
    }
    // A singular matrix defeats the iteration: the identity.
    for (const UT_Matrix3T<double>& m : {m3::diag<double>(1, 1, 0), UT_Matrix3T<double>(0.0)})
    {
        Q q(0.5, 0.5, 0.5, 0.5);
        q.setFromMatrix3(m);
        EXPECT_TRUE(sameElements(q, {0, 0, 0, 1}));
    }
}

TEST(UT_QuaternionTRotationTest, FromMatrixIsThePolarFactor)
{
    if (!oracle::pythonHas({"scipy.linalg"}))
        GTEST_SKIP() << "python3-scipy is not installed";
    // Rotations with noise on every element: the rotation taken is the orthogonal polar factor,
    // which scipy computes by the SVD.
    quat::RandomRotations random(19);
    std::vector<UT_Matrix3T<double>> matrices;
    std::ostringstream input;
    input.precision(17);
    for (int i = 0; i < 50; ++i)
    {
        UT_Matrix3T<double> m;
        random.next().rotationMatrix3(m);
        for (int k = 0; k < 9; ++k)
        {
            m.data()[k] += random.uniform(-0.2, 0.2);
            input << m.data()[k] << ' ';
        }
        input << '\n';
        matrices.push_back(m);
    }
    const oracle::Result r = oracle::runPython(R"(
import sys
import numpy as np
from scipy.linalg import polar
for line in sys.stdin:
    u, p = polar(np.array([float(v) for v in line.split()]).reshape(3, 3))
    print(' '.join(repr(float(c)) for c in u.ravel()))
)",
                                               input.str());
    ASSERT_TRUE(r.exited()) << r.output;
    std::istringstream results(r.output);
    for (const UT_Matrix3T<double>& m : matrices)
    {
        UT_Matrix3T<double> u;
        for (int k = 0; k < 9; ++k)
            ASSERT_TRUE(results >> u.data()[k]);
        ASSERT_GT(u.determinant(), 0);
        UT_QuaternionT<double> q;
        q.setFromMatrix3(m);
        UT_Matrix3T<double> back;
        q.rotationMatrix3(back);
        EXPECT_LE(matrixDistance(back, u), 1e-6);
    }
}

TEST(UT_QuaternionTRotationTest, RotationBetweenDirections)
{
    using Q = UT_QuaternionT<double>;
    using V = UT_Vector3T<double>;
    struct Case
    {
        V a, b;
        double expected[4];
    };
    const Case cases[] = {
        {V(1, 0, 0), V(0, 1, 0), {0, 0, theRootHalf, theRootHalf}},
        {V(1, 0, 0), V(1, 0, 0), {0, 0, 0, 1}},  // (0, 0, 0, 2) normalised
        {V(1, 0, 0), V(-1, 0, 0), {0, 1, 0, 0}}, // about the perpendicular (0, 1, 0)
        {V(0, 0, 1), V(0, 0, -1), {0, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        Q q;
        q.setRotationBetween(c.a, c.b);
        EXPECT_TRUE(near(q, {c.expected[0], c.expected[1], c.expected[2], c.expected[3]}, 1e-15))
            << c.b.x();
    }
    // Nearly opposite (a·b + 1 = 5e-7): the perpendicular axis, not the small a × b; w keeps
    // its small value.
    V b(-1, 0.001, 0);
    b.normalize();
    Q nearly;
    nearly.setRotationBetween(V(1, 0, 0), b);
    const double w = 1 + UTdot(V(1, 0, 0), b), n = std::sqrt(1 + w * w);
    EXPECT_TRUE(near(nearly, {0, 1 / n, 0, w / n}, 1e-16));

    quat::RandomRotations random(43);
    for (int i = 0; i < 100; ++i)
    {
        V a = random.next().rotate(V(1, 0, 0)), c = random.next().rotate(V(0, 0, 1));
        Q q;
        q.setRotationBetween(a, c);
        const V turned = q.rotate(a);
        EXPECT_TRUE(near(turned, {c.x(), c.y(), c.z()}, 1e-14));
        double angle;
        V axis;
        q.toAngleAxis(angle, axis);
        EXPECT_NEAR(angle, a.angleTo(c), 1e-14);
        EXPECT_NEAR(UTdot(axis, a), 0, 1e-14);
    }
    UT_QuaternionT<half> hq;
    hq.setRotationBetween(UT_Vector3T<half>(h(1), h(0), h(0)), UT_Vector3T<half>(h(0), h(1), h(0)));
    EXPECT_TRUE(near(hq, {0, 0, theRootHalf, theRootHalf}, 1e-3));
}

TEST(UT_QuaternionTRotationTest, AngleAxisBothWays)
{
    using Q = UT_QuaternionT<double>;
    using V = UT_Vector3T<double>;
    struct Case
    {
        Q q;
        double angle;
        V axis;
    };
    const Case cases[] = {
        {Q(0, 0, 0, 1), 0, V(0, 0, 1)},
        {Q(0, 0, 0, 0), 0, V(0, 0, 1)},
        {Q(0, 0, 1, 0), thePi, V(0, 0, 1)},
        {Q(0, 0, -1, 0), thePi, V(0, 0, -1)},
        {Q(0, 0, -0.7071068, -0.7071068), 3 * thePi / 2, V(0, 0, -1)}, // not wrapped to -π/2
        {Q(0, 3, 0, 3), thePi / 2, V(0, 1, 0)},                        // not unit: atan2
    };
    for (const Case& c : cases)
    {
        double angle = -1;
        V axis(9, 9, 9);
        c.q.toAngleAxis(angle, axis);
        EXPECT_NEAR(angle, c.angle, 1e-7) << c.q.z();
        EXPECT_TRUE(near(axis, {c.axis.x(), c.axis.y(), c.axis.z()}, 0));
    }

    // The flag normalises (a copy of) the axis; without it the axis is used as given.
    const V twice(0, 0, 2);
    Q q(thePi, twice, 0);
    EXPECT_TRUE(near(q, {0, 0, 2, std::cos(thePi / 2)}, 0));
    q.setFromAngleAxis(thePi, twice, 1);
    EXPECT_TRUE(near(q, {0, 0, 1, std::cos(thePi / 2)}, 0));
    EXPECT_TRUE(sameElements(twice, {0, 0, 2}));

    const UT_QuaternionT<half> hq(h(thePi), UT_Vector3T<half>(h(0), h(0), h(2)), 1);
    EXPECT_TRUE(near(hq, {0, 0, 1, 0}, 1e-3));
}

TEST(UT_QuaternionTRotationTest, RotationVectors)
{
    using Q = UT_QuaternionT<double>;
    using V = UT_Vector3T<double>;
    Q q;
    q.setFromRotationVector(V(0, 0, 0));
    EXPECT_TRUE(sameElements(q, {0, 0, 0, 1}));
    // Below the fourth root of 1e-5 the factor is its series.
    q.setFromRotationVector(V(0.05, 0, 0));
    EXPECT_TRUE(sameElements(q, {0.05 * (0.5 - 0.0025 / 48), 0, 0, std::cos(0.025)}));
    q.setFromRotationVector(V(thePi, 0, 0));
    EXPECT_TRUE(near(q, {1, 0, 0, std::cos(thePi / 2)}, 1e-16));
    EXPECT_TRUE(sameElements(Q(0, 0, 0, 1).toRotationVector(), {0, 0, 0}));

    // Both sides of the series bound, in each element type, and the round trip.
    const double bound = std::sqrt(std::sqrt(double(1e-5f)));
    for (double l : {0.5 * bound, 0.999 * bound, 1.001 * bound, 0.8, 2.5})
    {
        // The series is off by about l⁴/3840 in the factor.
        const double tolerance = l < bound ? 1e-9 : 1e-15;
        const V r(0.6 * l, 0, -0.8 * l);
        q.setFromRotationVector(r);
        EXPECT_TRUE(
            near(q, {0.6 * std::sin(l / 2), 0, -0.8 * std::sin(l / 2), std::cos(l / 2)}, tolerance))
            << l;
        EXPECT_TRUE(near(q.toRotationVector(), {r.x(), r.y(), r.z()}, 2 * tolerance)) << l;
        UT_QuaternionT<float> f;
        f.setFromRotationVector(UT_Vector3T<float>(r));
        EXPECT_TRUE(near(f, {q.x(), q.y(), q.z(), q.w()}, 2e-7)) << l;
        UT_QuaternionT<half> hq;
        hq.setFromRotationVector(UT_Vector3T<half>(r));
        EXPECT_TRUE(near(hq, {q.x(), q.y(), q.z(), q.w()}, 2e-3)) << l;
    }
}

TEST(UT_QuaternionTRotationTest, EulerAnglesComposeInTheRotationOrder)
{
    using Q = UT_QuaternionT<double>;
    using V = UT_Vector3T<double>;
    // A rotation about x alone is qx in every order.
    for (int code = 0; code < 6; ++code)
    {
        const Q q(V(0.8, 0, 0), quat::rotationOrder(code));
        EXPECT_TRUE(near(q, {std::sin(0.4), 0, 0, std::cos(0.4)}, 0)) << code;
    }
    // xyz turns (0, 1, 0) about x to (0, 0, 1), then about y to (1, 0, 0); yxz turns it about y
    // (no change), then about x to (0, 0, 1).
    const V angles(thePi / 2, thePi / 2, 0), up(0, 1, 0);
    EXPECT_TRUE(
        near(Q(angles, quat::rotationOrder(UT_TransformOrder::XYZ)).rotate(up), {1, 0, 0}, 1e-15));
    EXPECT_TRUE(
        near(Q(angles, quat::rotationOrder(UT_TransformOrder::YXZ)).rotate(up), {0, 0, 1}, 1e-15));

    // Only the rotation slots count, wherever translate and scale stand.
    const V a(0.3, -1.1, 2.0);
    const Q srt(a, UT_TransformOrder(UT_TransformOrder::SRT, UT_TransformOrder::ZXY));
    const Q trs(a, UT_TransformOrder(UT_TransformOrder::TRS, UT_TransformOrder::ZXY));
    const Q spread(a, UT_TransformOrder(UT_TransformOrder::ROTATE_Z, UT_TransformOrder::TRANSLATE,
                                        UT_TransformOrder::ROTATE_X, UT_TransformOrder::SCALE,
                                        UT_TransformOrder::ROTATE_Y));
    EXPECT_EQ(srt, trs);
    EXPECT_EQ(srt, spread);

    // The matrix of the result is the elementary rotations multiplied in the order.
    for (int code = 0; code < 6; ++code)
    {
        UT_Matrix3T<double> m;
        Q(a, quat::rotationOrder(code)).rotationMatrix3(m);
        EXPECT_LE(matrixDistance(m, m3::compose<double>(code, a.x(), a.y(), a.z())), 1e-15) << code;
    }
}

TEST(UT_QuaternionTRotationTest, EulerRoundTripsInEveryOrder)
{
    quat::RandomRotations random(17);
    for (int code = 0; code < 6; ++code)
    {
        const UT_TransformOrder order = quat::rotationOrder(code);
        for (int i = 0; i < 500; ++i)
        {
            // Angles inside (-π/2, π/2) come back as they are.
            const UT_Vector3T<double> angles(random.uniform(-1.57, 1.57),
                                             random.uniform(-1.57, 1.57),
                                             random.uniform(-1.57, 1.57));
            const UT_QuaternionT<double> q(angles, order);
            EXPECT_TRUE(near(q.toEulerAngles(order), {angles.x(), angles.y(), angles.z()}, 1e-11))
                << code;
            // In float the angles come back to its precision away from ±π/2, where the
            // extraction's arcsines lose it.
            const UT_Vector3T<float> fa(0.9f * angles.x(), 0.9f * angles.y(), 0.9f * angles.z());
            const UT_QuaternionT<float> f(fa, order);
            EXPECT_TRUE(near(f.toEulerAngles(order), {fa.x(), fa.y(), fa.z()}, 2e-6)) << code;

            // Any rotation comes back as angles of the same rotation, and quaternion → matrix
            // → quaternion gives it back.
            const UT_QuaternionT<double> r = random.next();
            EXPECT_LE(rotationDistance(UT_QuaternionT<double>(r.toEulerAngles(order), order), r),
                      1e-11)
                << code;
            UT_Matrix3T<double> m;
            r.rotationMatrix3(m);
            UT_QuaternionT<double> back;
            back.setFromRotationMatrix3(m);
            EXPECT_LE(rotationDistance(back, r), 1e-11);
        }
    }
    // Half angles come back to half precision.
    const UT_Vector3T<half> angles(h(0.5f), h(-0.25f), h(1.25f));
    const UT_QuaternionT<half> hq(angles, quat::rotationOrder(UT_TransformOrder::YZX));
    EXPECT_TRUE(near(hq.toEulerAngles(quat::rotationOrder(UT_TransformOrder::YZX)),
                     {0.5, -0.25, 1.25}, 4e-3));
}

TEST(UT_QuaternionTRotationTest, AgreesWithScipyRotations)
{
    if (!oracle::pythonHas({"scipy.spatial.transform"}))
        GTEST_SKIP() << "python3-scipy is not installed";
    // For each order code and angles (x, y, z): scipy's quaternion of the extrinsic rotations
    // in the order's sequence (the first letter acting first, as in ours), its column-vector
    // matrix and its Euler angles in the same order.
    quat::RandomRotations random(23);
    struct Sample
    {
        int code;
        double a[3];
    };
    std::vector<Sample> samples;
    std::ostringstream input;
    input.precision(17);
    for (int code = 0; code < 6; ++code)
    {
        const char middle = UT_TransformOrder::theRotationParseNames[code][1];
        for (int i = 0; i < 60; ++i)
        {
            Sample s{code, {}};
            for (int k = 0; k < 3; ++k)
                s.a[k] =
                    'x' + k == middle ? random.uniform(-1.57, 1.57) : random.uniform(-3.14, 3.14);
            samples.push_back(s);
            input << UT_TransformOrder::theRotationParseNames[code] << ' ' << s.a[0] << ' '
                  << s.a[1] << ' ' << s.a[2] << '\n';
        }
    }
    const oracle::Result r = oracle::runPython(R"(
import sys
from scipy.spatial.transform import Rotation
for line in sys.stdin:
    seq, *xyz = line.split()
    angles = [float(xyz['xyz'.index(c)]) for c in seq]
    rot = Rotation.from_euler(seq, angles)
    euler = rot.as_euler(seq)
    back = [0.0, 0.0, 0.0]
    for c, e in zip(seq, euler):
        back['xyz'.index(c)] = e
    out = list(rot.as_quat()) + list(rot.as_matrix().ravel()) + back
    print(' '.join(repr(float(v)) for v in out))
)",
                                               input.str());
    ASSERT_TRUE(r.exited()) << r.output;
    std::istringstream results(r.output);
    for (const Sample& s : samples)
    {
        double e[16];
        for (double& v : e)
            ASSERT_TRUE(results >> v);
        const UT_TransformOrder order = quat::rotationOrder(s.code);
        const UT_QuaternionT<double> q(UT_Vector3T<double>(s.a[0], s.a[1], s.a[2]), order);
        EXPECT_LE(rotationDistance(q, UT_QuaternionT<double>(e[0], e[1], e[2], e[3])), 1e-14)
            << s.code;
        // Ours is the row-vector matrix: scipy's transposed.
        UT_Matrix3T<double> m;
        q.rotationMatrix3(m);
        const UT_Matrix3T<double> scipy(e[4], e[7], e[10], e[5], e[8], e[11], e[6], e[9], e[12]);
        EXPECT_LE(matrixDistance(m, scipy), 1e-14) << s.code;
        // Our angles give scipy's rotation; inside (-π/2, π/2) they are scipy's angles.
        const UT_Vector3T<double> angles = q.toEulerAngles(order);
        EXPECT_LE(rotationDistance(UT_QuaternionT<double>(angles, order),
                                   UT_QuaternionT<double>(e[0], e[1], e[2], e[3])),
                  1e-11);
        if (std::max({std::abs(s.a[0]), std::abs(s.a[1]), std::abs(s.a[2])}) < thePi / 2)
        {
            EXPECT_TRUE(near(angles, {e[13], e[14], e[15]}, 1e-11)) << s.code;
        }

        // The matrix scipy gives comes back to its quaternion.
        UT_QuaternionT<double> fromScipy;
        fromScipy.setFromRotationMatrix3(scipy);
        EXPECT_LE(rotationDistance(fromScipy, UT_QuaternionT<double>(e[0], e[1], e[2], e[3])),
                  1e-14);
    }
}
} // namespace
