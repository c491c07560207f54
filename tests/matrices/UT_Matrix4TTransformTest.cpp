/*
 * Checks the transform calls of UT_Matrix4T, for float and double, against matrices built here
 * from elementary factors. recordProduct walks a UT_TransformOrder slot by slot and multiplies
 * translations, scales, shears and rotations in double; the random tests feed the same numbers to
 * xform and compare within a tolerance, or multiply a transform by its inverse. The remaining
 * tests want exact elements or equal bits, because right angles, zero scales and partial
 * transforms have one fixed result. Points are row vectors, so the left factor of a product acts
 * first. Since xform appends to what the matrix holds, a test starts from M(1.0) when it wants the
 * transform alone.
 */
#include <UT/UT_Matrix4T.h>
#include <UT/UT_PivotFrame.h>
#include <UT/UT_TransformComponents.h>
#include <UT/UT_TransformOrder.h>

#include "Matrix4Builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using m4::axisRotation;
using m4::maxDifference;
using m4::product;
using m4::sameBits;
using D = UT_Matrix4T<double>;
using V3 = UT_Vector3T<double>;

// The fixture holds no state; its parameter is the element type, and each TYPED_TEST on it runs
// once for float and once for double.
template <typename T>
class UT_Matrix4TTransform : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_Matrix4TTransform, Reals);

// Absolute bound for results computed in T but expected in double. The float bound has to cover
// rounding through a dozen factors with translations of up to 5 and angles of up to 180 degrees or
// more, hence the wide gap between the two values.
template <typename T>
constexpr double theTolerance = std::is_same_v<T, float> ? 2e-4 : 1e-11;

template <typename T>
UT_Matrix4T<T> narrowed(const D& m)
{
    // Rounding happens once per element here, after the whole product was formed in double, so the
    // expected matrix carries no accumulated error of T.
    UT_Matrix4T<T> r;
    for (int k = 0; k < 16; ++k)
        r.data()[k] = T(m.data()[k]);
    return r;
}

//-------------------------------------------------------------------------------------------
// The transforms written out as products of their factor matrices, in double.

D translation(const V3& t)
{
    D m(1.0);
    // The offset goes in row 3, not column 3, which is what makes the left factor of a product act
    // first.
    m(3, 0) = t.x(), m(3, 1) = t.y(), m(3, 2) = t.z();
    return m;
}

D scaling(const V3& s)
{
    D m(1.0);
    m(0, 0) = s.x(), m(1, 1) = s.y(), m(2, 2) = s.z();
    return m;
}

D shearing(const V3& h)
{
    D m(1.0);
    // With row vectors these cells give x' = x + h.x·y + h.y·z and y' = y + h.z·z, while z stays
    // as it is. For h = (0.5, 0, 0) the point (0, 2, 0) moves to (1, 2, 0).
    m(1, 0) = h.x(), m(2, 0) = h.y(), m(2, 1) = h.z();
    return m;
}

D turn(int axis, double degrees)
{
    // Axis numbers 0, 1, 2 become the axis codes 1, 2, 4, and degrees become the radians that
    // axisRotation takes.
    return axisRotation(1 << axis, degrees * M_PI / 180);
}

/// Rx·Ry·Rz of the degrees.
D turnXYZ(const V3& d)
{
    return product(product(turn(0, d.x()), turn(1, d.y())), turn(2, d.z()));
}

/// The rotations in the order's sequence.
D turnInOrder(int rotationOrder, const V3& d)
{
    D m(1.0);
    // Each letter minus 'x' gives both the axis and the index of its angle, so "zxy" multiplies z
    // by d(2), then x by d(0), then y by d(1). The angles stay indexed by axis, not by their place
    // in the sequence.
    for (const char* p = UT_TransformOrder::theRotationParseNames[rotationOrder]; *p; ++p)
        m = product(m, turn(*p - 'x', d(*p - 'x')));
    return m;
}

// The inverse of a product is the product of the inverses in reverse sequence, so z is undone
// first and each angle is negated.
D inverseTurnXYZ(const V3& d)
{
    return product(product(turn(2, -d.z()), turn(1, -d.y())), turn(0, -d.x()));
}

/// The transform of a record: factors in order, each step about its pivot, all inside the
/// pivot frame.
D recordProduct(const UT_TransformComponents<double>& c)
{
    const auto negated = [](const V3& v) { return V3(-v.x(), -v.y(), -v.z()); };
    // Moves into the pivot frame: the pivot goes to the origin first, then the frame's rotation is
    // undone. The last line of the function leaves the frame with the exact opposite steps, so a
    // record with no components set gives the identity.
    D m = product(translation(negated(c.pivot)), inverseTurnXYZ(c.pivotRotate));
    for (int slot = 0; slot < 5; ++slot)
    {
        const int component = c.order(slot);
        if (component == UT_TransformOrder::TRANSLATE)
            m = product(m, translation(c.translate));
        else if (component == UT_TransformOrder::SCALE)
        {
            // The scale pivot is taken to the origin, scale and shear act there, and the pivot is
            // put back. The shear follows the scale inside one step and has no slot of its own in
            // the order. The offset comes after the pivot's return, so neither scale nor shear
            // changes it.
            m = product(m, translation(negated(c.scalePivot)));
            m = product(m, product(scaling(c.scale), shearing(c.shear)));
            m = product(m, product(translation(c.scalePivot), translation(c.scaleOffset)));
        }
        else
        {
            m = product(m, translation(negated(c.rotatePivot)));
            // Only the middle rotation follows the rotation order; preRotate and postRotate always
            // turn x, then y, then z. All three share one pivot.
            m = product(m, turnXYZ(c.preRotate));
            m = product(m, turnInOrder(c.order.rotationOrder(), c.rotate));
            m = product(m, turnXYZ(c.postRotate));
            m = product(m, product(translation(c.rotatePivot), translation(c.rotateOffset)));
            // The first rotation slot has already applied all three axes, so the other two are
            // skipped, the third step being the loop's own increment. This holds only while the
            // rotations sit in adjacent slots, as they do in orders built from two codes. For x,
            // y, z in slots 1 to 3, slot goes from 1 to 3 and then to 4.
            slot += 2;
        }
    }
    return product(product(m, turnXYZ(c.pivotRotate)), translation(c.pivot));
}

// Seeded source of test values, so a failing combination comes back on the next run with the same
// library. Every draw advances the one engine, which means that adding or moving a draw changes
// all the values after it.
class Random
{
public:
    explicit Random(unsigned seed) : myEngine(seed) {}
    double uniform(double a, double b) { return std::uniform_real_distribution<>(a, b)(myEngine); }
    V3 vector(double a, double b) { return V3(uniform(a, b), uniform(a, b), uniform(a, b)); }
    /// Magnitudes in [0.5, 2], either sign.
    V3 scales()
    {
        // Staying at 0.5 or above keeps the random tests away from the zero and near-zero scales,
        // which xform treats specially, and keeps the inverses well conditioned. Each axis is
        // mirrored with a chance of 0.3.
        V3 s = vector(0.5, 2);
        for (int i = 0; i < 3; ++i)
            if (uniform(0, 1) < 0.3)
                s(i) = -s(i);
        return s;
    }

private:
    std::mt19937 myEngine;
};

TYPED_TEST(UT_Matrix4TTransform, RecordExampleIsExact)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    // The scale comes before the rotation and the translation last. The x axis becomes (2, 0, 0)
    // and a 90 degree turn about y takes it to (0, 0, -2), the first row below. The move by (1, 2,
    // 3) is neither scaled nor turned. Exact equality is possible because the right angle avoids
    // sine and cosine.
    UT_TransformComponents<T> c;
    c.translate.assign(1, 2, 3);
    c.rotate.assign(0, 90, 0);
    c.scale.assign(2, 2, 2);
    M m(1.0);
    m.xform(c, 0);
    EXPECT_EQ(m, M(0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 1, 2, 3, 1));
}

TYPED_TEST(UT_Matrix4TTransform, RecordBoundsTheScale)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    struct Case
    {
        // applied holds the scales that must end up on the diagonal once minScale has bounded
        // their magnitude.
        double scale[3], minScale, applied[3];
    };
    // The bound acts on each axis by itself and keeps the sign: with 0.001, a scale of -0.0001
    // becomes -0.001, 5 stays, and 0 counts as positive and becomes 0.001. A bound of 0 leaves
    // even a zero axis alone.
    const Case cases[] = {
        {{1, 1, 1}, 0, {1, 1, 1}},
        {{1, 1, 1}, 1, {1, 1, 1}},
        {{1, 1, 1}, 2, {2, 2, 2}},
        {{0, 5, -0.0001}, 0.001, {0.001, 5, -0.001}},
        {{0, 5, -0.0001}, 0, {0, 5, -0.0001}},
        {{-3, 0.5, 0.25}, 0.5, {-3, 0.5, 0.5}},
    };
    for (const Case& k : cases)
    {
        UT_TransformComponents<T> c;
        c.scale.assign(T(k.scale[0]), T(k.scale[1]), T(k.scale[2]));
        M m(1.0);
        m.xform(c, T(k.minScale));
        EXPECT_EQ(m, M(T(k.applied[0]), 0, 0, 0, 0, T(k.applied[1]), 0, 0, 0, 0,
                       T(k.applied[2]), 0, 0, 0, 0, 1))
            << k.scale[0] << " " << k.minScale;
    }
    // A zero scale is not applied at all, whatever the bound.
    UT_TransformComponents<T> c;
    // Differs from the {0, 5, -0.0001} row above, where one zero among other scales was raised to
    // the bound. With all three at zero the step is dropped, so a bound of 3 does not turn up on
    // the diagonal.
    c.scale.assign(0, 0, 0);
    M m(1.0);
    m.xform(c, T(3));
    EXPECT_TRUE(m.isIdentity());
}

TEST(UT_Matrix4TTransformTest, RecordComposesEveryComponentInOrder)
{
    Random random(17);
    // Goes through all 36 pairs of order codes, with fresh random values in every field of the
    // record for each pair.
    for (int trs = 0; trs < 6; ++trs)
        for (int rot = 0; rot < 6; ++rot)
        {
            UT_TransformComponents<double> c;
            c.order = UT_TransformOrder(trs, rot);
            c.translate = random.vector(-5, 5);
            c.rotateOffset = random.vector(-1, 1);
            c.postRotate = random.vector(-60, 60);
            c.rotate = random.vector(-170, 170);
            c.preRotate = random.vector(-60, 60);
            c.rotatePivot = random.vector(-2, 2);
            c.scaleOffset = random.vector(-1, 1);
            c.scale = random.scales();
            c.shear = random.vector(-0.5, 0.5);
            c.scalePivot = random.vector(-2, 2);
            c.pivot = random.vector(-3, 3);
            c.pivotRotate = random.vector(-90, 90);
            D m(1.0);
            m.xform(c, 0);
            EXPECT_LE(maxDifference(m, recordProduct(c)), 1e-12) << trs << " " << rot;

            // Appended after what M holds.
            D base(1.0);
            // A base that both moves and turns does not commute with the transform, so multiplying
            // on the wrong side would show up in the comparison.
            base.translate(1, -2, 0.5);
            base.rotateY(0.3);
            D appended = base;
            appended.xform(c, 0);
            EXPECT_LE(maxDifference(appended, product(base, m)), 1e-12);

            // Single-precision records agree to float rounding.
            UT_TransformComponents<float> f;
            // The fields are copied one by one, so a field added to the double record above has to
            // be added here too, or the two matrices will differ.
            f.order = c.order;
            const auto toFloat = [](const V3& v) { return UT_Vector3T<float>(v); };
            f.translate = toFloat(c.translate), f.rotateOffset = toFloat(c.rotateOffset);
            f.postRotate = toFloat(c.postRotate), f.rotate = toFloat(c.rotate);
            f.preRotate = toFloat(c.preRotate), f.rotatePivot = toFloat(c.rotatePivot);
            f.scaleOffset = toFloat(c.scaleOffset), f.scale = toFloat(c.scale);
            f.shear = toFloat(c.shear), f.scalePivot = toFloat(c.scalePivot);
            f.pivot = toFloat(c.pivot), f.pivotRotate = toFloat(c.pivotRotate);
            UT_Matrix4T<float> mf(1.0);
            mf.xform(f, 0);
            EXPECT_LE(maxDifference(mf, m), 2e-4);
        }
}

TYPED_TEST(UT_Matrix4TTransform, RightAnglesAreExactQuarterTurns)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    const UT_TransformOrder order(UT_TransformOrder::TRS, UT_TransformOrder::XYZ);
    for (int axis = 0; axis < 3; ++axis)
    {
        // Beyond one full turn and below zero, these show that the angle is reduced first: 450
        // must act as 90 and -450 as -90. The 45 is the one entry that is no multiple of 90.
        for (double degrees : {90.0, -90.0, 180.0, 270.0, 450.0, -450.0, 360.0, 45.0})
        {
            const T r[3] = {T(axis == 0 ? degrees : 0), T(axis == 1 ? degrees : 0),
                            T(axis == 2 ? degrees : 0)};
            M m(1.0);
            m.xform(order, 0, 0, 0, r[0], r[1], r[2], 1, 1, 1, 0, 0, 0, 0);
            // Zero for a multiple of 90 and one otherwise. fmod gives -0.0 for -90, which still
            // compares equal to 0, so negative right angles get the exact check as well, while 45
            // skips the loop.
            const double rounded = std::fmod(degrees, 90) == 0 ? 0 : 1;
            for (int k = 0; k < 16 && rounded == 0; ++k)
            {
                // Sine and cosine of a rounded π/2 would leave a residue near 1e-17 or 1e-8 in
                // place of zero, which this comparison would catch.
                const T e = m.data()[k];
                EXPECT_TRUE(e == 0 || e == 1 || e == -1) << axis << " " << degrees << " " << e;
            }
            // The same turn as its sine and cosine give.
            const M expected = narrowed<T>(turn(axis, degrees));
            EXPECT_LE(maxDifference(m, expected), theTolerance<T>) << axis << " " << degrees;
        }
        // 45 degrees goes through the trigonometry, with the π/180 of T.
        M m(1.0);
        m.xform(order, 0, 0, 0, T(axis == 0 ? 45 : 0), T(axis == 1 ? 45 : 0),
                T(axis == 2 ? 45 : 0), 1, 1, 1, 0, 0, 0, 0);
        // Equal bits need the same arithmetic in the same type: the factor is rounded to T before
        // it is multiplied, so the radians are not computed in double and narrowed afterwards.
        M trig(1.0);
        trig.rotate(1 << axis, T(45) * T(std::is_same_v<T, float> ? 0.017453292f
                                                                 : 0.017453292519943295));
        EXPECT_TRUE(sameBits(m, trig)) << axis;
    }
    M m(1.0);
    // Whole turns on two axes must leave no trace, not even a rounding error.
    m.xform(order, 0, 0, 0, 360, 0, -360, 1, 1, 1, 0, 0, 0, 0);
    EXPECT_TRUE(m.isIdentity());
}

TYPED_TEST(UT_Matrix4TTransform, FrameAndPointFormsMatchTheirProducts)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    Random random(23);
    for (int trs = 0; trs < 6; ++trs)
        for (int rot = 0; rot < 6; ++rot)
        {
            const UT_TransformOrder order(trs, rot);
            const V3 t = random.vector(-5, 5), r = random.vector(-170, 170), s = random.scales();
            const V3 h = random.vector(-0.5, 0.5), p = random.vector(-3, 3);
            // One right angle of the frame turns by quarter turns.
            V3 pr = random.vector(-90, 90);
            // As trs runs from 0 to 5 the angle takes -180, -90, 0, 90, 180 and 270, and the axis
            // moves on with rot, so each axis meets each of these angles.
            pr((rot + 1) % 3) = 90.0 * (trs - 2);

            // The expected product through the record, which has the same factors when only
            // the translate, rotate, scale, shear and pivot frame are set.
            UT_TransformComponents<double> c;
            c.order = order;
            c.translate = t, c.rotate = r, c.scale = s, c.shear = h, c.pivot = p;
            c.pivotRotate = pr;
            // The record is stripped step by step, first of its shear and then of its frame
            // rotation, so these three products have to be formed in this sequence. Each is the
            // expected result of one xform overload below.
            const D withShear = recordProduct(c);
            c.shear.assign(0, 0, 0);
            const D noShear = recordProduct(c);
            c.pivotRotate.assign(0, 0, 0);
            const D aboutPoint = recordProduct(c);

            const UT_PivotFrame<T> frame{UT_Vector3T<T>(p), UT_Vector3T<T>(pr)};
            const auto x = [](double v) { return T(v); };
            M m(1.0);
            m.xform(order, x(t.x()), x(t.y()), x(t.z()), x(r.x()), x(r.y()), x(r.z()), x(s.x()),
                    x(s.y()), x(s.z()), x(h.x()), x(h.y()), x(h.z()), frame, 0);
            EXPECT_LE(maxDifference(m, withShear), theTolerance<T>) << trs << " " << rot;
            m = M(1.0);
            m.xform(order, x(t.x()), x(t.y()), x(t.z()), x(r.x()), x(r.y()), x(r.z()), x(s.x()),
                    x(s.y()), x(s.z()), frame, 0);
            EXPECT_LE(maxDifference(m, noShear), theTolerance<T>);
            m = M(1.0);
            m.xform(order, x(t.x()), x(t.y()), x(t.z()), x(r.x()), x(r.y()), x(r.z()), x(s.x()),
                    x(s.y()), x(s.z()), x(p.x()), x(p.y()), x(p.z()), 0);
            EXPECT_LE(maxDifference(m, aboutPoint), theTolerance<T>);

            // A frame without rotation is the point form, bit for bit.
            M framed(1.0), pointed(1.0);
            // With the frame's angles at zero both calls must go through the same arithmetic; a
            // rotation by a computed identity could already change the last bits.
            const UT_PivotFrame<T> flat{UT_Vector3T<T>(p), UT_Vector3T<T>(0, 0, 0)};
            framed.xform(order, x(t.x()), x(t.y()), x(t.z()), x(r.x()), x(r.y()), x(r.z()),
                         x(s.x()), x(s.y()), x(s.z()), x(h.x()), x(h.y()), x(h.z()), flat, 0);
            pointed.xform(order, x(t.x()), x(t.y()), x(t.z()), x(r.x()), x(r.y()), x(r.z()),
                          x(s.x()), x(s.y()), x(s.z()), x(h.x()), x(h.y()), x(h.z()), x(p.x()),
                          x(p.y()), x(p.z()), 0);
            EXPECT_TRUE(sameBits(framed, pointed));
        }
}

TYPED_TEST(UT_Matrix4TTransform, InverseUndoesTheTransform)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    Random random(29);
    const auto x = [](double v) { return T(v); };
    for (int trs = 0; trs < 6; ++trs)
        for (int rot = 0; rot < 6; ++rot)
        {
            const UT_TransformOrder order(trs, rot);
            const V3 t = random.vector(-5, 5), s = random.scales(), h = random.vector(-0.5, 0.5);
            const V3 p = random.vector(-3, 3), pr = random.vector(-90, 90);
            // Right angles among the others, so that quarter turns are inverted too.
            V3 r = random.vector(-170, 170);
            // For trs from 0 to 5 this gives -90, 0, 90, 180, -90 and 0, so the inverse also meets
            // angles that need no trigonometry and an axis that does not turn.
            r(rot % 3) = (trs % 4 - 1) * 90.0;
            const UT_PivotFrame<T> frame{UT_Vector3T<T>(p), UT_Vector3T<T>(pr)};
            // The four forms are frame without shear, frame with shear, point without shear and
            // point with shear. Forward and inverse calls get identical arguments apart from the
            // last flag.
            for (int form = 0; form < 4; ++form)
            {
                M forward(1.0), inverse(1.0);
                for (int invert : {0, 1})
                {
                    M& m = invert ? inverse : forward;
                    switch (form)
                    {
                    case 0:
                        m.xform(order, x(t.x()), x(t.y()), x(t.z()), x(r.x()), x(r.y()),
                                x(r.z()), x(s.x()), x(s.y()), x(s.z()), frame, invert);
                        break;
                    case 1:
                        m.xform(order, x(t.x()), x(t.y()), x(t.z()), x(r.x()), x(r.y()),
                                x(r.z()), x(s.x()), x(s.y()), x(s.z()), x(h.x()), x(h.y()),
                                x(h.z()), frame, invert);
                        break;
                    case 2:
                        m.xform(order, x(t.x()), x(t.y()), x(t.z()), x(r.x()), x(r.y()),
                                x(r.z()), x(s.x()), x(s.y()), x(s.z()), x(p.x()), x(p.y()),
                                x(p.z()), invert);
                        break;
                    default:
                        m.xform(order, x(t.x()), x(t.y()), x(t.z()), x(r.x()), x(r.y()),
                                x(r.z()), x(s.x()), x(s.y()), x(s.z()), x(h.x()), x(h.y()),
                                x(h.z()), x(p.x()), x(p.y()), x(p.z()), invert);
                        break;
                    }
                }
                // Both products are checked, inverse first and then forward first. xform with the
                // flag set has to reverse the sequence of steps as well as negate or invert each
                // one, or neither product would come back to the identity.
                M both = inverse;
                both *= forward;
                EXPECT_LE(maxDifference(both, M(1.0)), theTolerance<T>)
                    << trs << " " << rot << " form " << form;
                both = forward;
                both *= inverse;
                EXPECT_LE(maxDifference(both, M(1.0)), theTolerance<T>);
            }
        }
}

TYPED_TEST(UT_Matrix4TTransform, ZeroScalesAndTheirInverse)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    const UT_TransformOrder order(UT_TransformOrder::SRT, UT_TransformOrder::XYZ);
    const UT_PivotFrame<T> none;
    // The forward transform skips a zero scale; the inverse scales by -1e8.
    M m(1.0);
    m.xform(order, 0, 0, 0, 0, 0, 0, 0, 0, 0, none, 0);
    EXPECT_TRUE(m.isIdentity());
    // The matrix is still the identity from the call before, so the result shows the inverse
    // alone. A scale of exactly 0 takes the negative limit, unlike the small positive scale
    // further down.
    m.xform(order, 0, 0, 0, 0, 0, 0, 0, 0, 0, none, 1);
    EXPECT_EQ(m, M(T(-1e8), 0, 0, 0, 0, T(-1e8), 0, 0, 0, 0, T(-1e8), 0, 0, 0, 0, 1));
    // Within ±1e-8 the reciprocal keeps the sign, beyond it is 1/s.
    m = M(1.0);
    // The reciprocals of 1e-9 and -1e-9 would be ±1e9 and are held at ±1e8, while 4 gives a plain
    // 0.25.
    m.xform(order, 0, 0, 0, 0, 0, 0, T(1e-9), T(-1e-9), T(4), none, 1);
    EXPECT_EQ(m, M(T(1e8), 0, 0, 0, 0, T(-1e8), 0, 0, 0, 0, T(0.25), 0, 0, 0, 0, 1));
    // With a shear the scale step runs on a zero scale, collapsing the matrix.
    m = M(1.0);
    // The same zero scale that was skipped above is applied here, because the shear of 1 makes the
    // step run. Only the 1 in the corner remains.
    m.xform(order, 0, 0, 0, 0, 0, 0, 0, 0, 0, T(1), 0, 0, none, 0);
    EXPECT_EQ(m, M(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
}

TYPED_TEST(UT_Matrix4TTransform, PartialTransformByMaskAndAnchor)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    const T t[3] = {1, -2, 3}, r[3] = {T(0.3), T(-0.5), T(0.9)}, s[3] = {2, 3, -1},
            p[3] = {T(0.5), 4, -1};
    // The mask picks steps relative to the anchor letter: 1 for those before it, 2 for the anchor
    // itself, 4 for those after it. The matrix is taken by value, so a partial result can be
    // passed in and continued without changing the caller's copy.
    const auto partial = [&](M m, int trs, int mask, char anchor)
    {
        m.xformPartial(UT_TransformOrder(trs, UT_TransformOrder::ZXY), mask, anchor, t[0], t[1],
                       t[2], r[0], r[1], r[2], s[0], s[1], s[2], p[0], p[1], p[2]);
        return m;
    };
    const UT_TransformOrder trsZxy(UT_TransformOrder::TRS, UT_TransformOrder::ZXY);
    // Mask 7 is the whole pivoted transform, the steps in the order of "pTRSP".
    M full(1.0);
    // Equal bits are expected, so these calls must be the same steps in the same sequence as the
    // partial transform; merging the two translations would round differently. The angles go to
    // rotate and to xformPartial unchanged, without the degrees that xform takes.
    full.translate(-p[0], -p[1], -p[2]);
    full.translate(t[0], t[1], t[2]);
    full.rotate(r[0], r[1], r[2], trsZxy);
    full.scale(s[0], s[1], s[2]);
    full.translate(p[0], p[1], p[2]);
    EXPECT_TRUE(sameBits(partial(M(1.0), UT_TransformOrder::TRS, 7, 'R'), full));
    // Up to and including the rotation, then the rest, make the whole.
    const M upTo = partial(M(1.0), UT_TransformOrder::TRS, 3, 'R');
    EXPECT_TRUE(sameBits(partial(upTo, UT_TransformOrder::TRS, 4, 'R'), full));
    // Mask 1 before the rotation of "trs": the moves by -p and by t only.
    M moves(1.0);
    moves.translate(-p[0], -p[1], -p[2]);
    moves.translate(t[0], t[1], t[2]);
    EXPECT_TRUE(sameBits(partial(M(1.0), UT_TransformOrder::TRS, 1, 'R'), moves));
    // An anchor not among the letters puts all five before it; mask 0 does nothing.
    EXPECT_TRUE(sameBits(partial(M(1.0), UT_TransformOrder::TRS, 1, 'x'), full));
    EXPECT_TRUE(partial(M(1.0), UT_TransformOrder::TRS, 0, 'R').isIdentity());
    // Mask 6 asks for the anchor and what follows it, and with no matching letter there is
    // neither.
    EXPECT_TRUE(partial(M(1.0), UT_TransformOrder::TRS, 6, 'x').isIdentity());
    // The letters follow the translate/rotate/scale code: "pSRTP" for "srt", anchor 'T' with
    // mask 2 is the translation alone.
    M translated(1.0);
    translated.translate(t[0], t[1], t[2]);
    EXPECT_TRUE(sameBits(partial(M(1.0), UT_TransformOrder::SRT, 2, 'T'), translated));
    // After 'S' in "pSRTP" come R, T and P, so the move by -p and the scale are left out.
    M afterScale(1.0);
    afterScale.rotate(r[0], r[1], r[2], trsZxy);
    afterScale.translate(t[0], t[1], t[2]);
    afterScale.translate(p[0], p[1], p[2]);
    EXPECT_TRUE(sameBits(partial(M(1.0), UT_TransformOrder::SRT, 4, 'S'), afterScale));
    // No zero tests: a zero scale collapses the matrix.
    M collapsed(1.0);
    // Mask 2 at 'S' runs the scale step alone. xform would have skipped this zero scale.
    collapsed.xformPartial(trsZxy, 2, 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(collapsed, M(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
}

TYPED_TEST(UT_Matrix4TTransform, AxisConstructor)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    const T a = T(0.8);
    for (int axis : {1, 2, 4})
        EXPECT_TRUE(sameBits(M(axis, a), axisRotation(axis, a))) << axis;
    // The appended rotations multiply by these matrices.
    uint64_t seed = 61;
    const M base = m4::randomMatrix<T>(seed);
    M m = base;
    m.rotateY(a);
    // Rounding may differ between the appended rotation and the full product, so the two are held
    // to a few units of epsilon and not to equal bits.
    EXPECT_LE(maxDifference(m, product(base, M(2, a))), 4 * std::numeric_limits<T>::epsilon());
    // Only a single axis bit gives a rotation. Any of these codes leaves the upper 3x3 block zero
    // with a 1 in the corner, not the identity.
    for (int code : {0, 3, 8})
        EXPECT_TRUE(sameBits(M(code, a), M(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1)))
            << code;
}
} // namespace
