/*
 * Checks that UT_Matrix4T can be taken apart into the components it was built from, and that its
 * rotation and polar factors can be extracted. Most of the tests draw or fix a Components value,
 * turn it into a matrix with build, call explode or explode2D, and compare the outcome through
 * near, either with the input or by rebuilding the matrix. build takes angles in degrees while the
 * explode calls return radians, so a conversion sits between the two. The typed tests repeat this
 * for float and double on the matrix and the output side, and the plain tests fix exact values and
 * failure behaviour.
 */
#include <UT/UT_Matrix3T.h>
#include <UT/UT_Matrix4T.h>
#include <UT/UT_PivotFrame.h>
#include <UT/UT_TransformOrder.h>

#include "Matrix4Builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using m4::maxDifference;

/// Matrix element type and output element type.
template <typename M, typename V>
struct Types
{
    using Matrix = M;
    using Out = V;
};

// The fixture holds no state; it only carries the Types pair into each typed test. The plain TEST
// cases need a suite name of their own, because GoogleTest does not let one suite mix different
// fixture classes.
template <typename P>
class UT_Matrix4TExplode : public ::testing::Test
{
};
using Combinations = ::testing::Types<Types<float, float>, Types<float, double>,
                                      Types<double, float>, Types<double, double>>;
TYPED_TEST_SUITE(UT_Matrix4TExplode, Combinations);

// Tests that depend on both precisions add the values for matrix and output type, so the coarser
// one decides: float with double gives about 5e-4, double with double gives 2e-9.
template <typename T>
constexpr double theTolerance = std::is_same_v<T, float> ? 5e-4 : 1e-9;

constexpr double theRadiansPerDegree = M_PI / 180;

// Each test creates its own instance with a fixed seed, so a run can be repeated and every type
// combination of a typed test sees the same draws. Adding or removing a draw shifts all later
// values in that test.
class Random
{
public:
    explicit Random(unsigned seed) : myEngine(seed) {}
    double uniform(double a, double b) { return std::uniform_real_distribution<>(a, b)(myEngine); }
    UT_Vector3T<double> vector(double a, double b)
    {
        // The language does not fix the order in which these three arguments are evaluated, so
        // which draw lands in x, y or z may differ between compilers. Tests should rely on the
        // range alone, not on particular values.
        return UT_Vector3T<double>(uniform(a, b), uniform(a, b), uniform(a, b));
    }

private:
    std::mt19937 myEngine;
};

/// Components of a transform; rotations in degrees.
struct Components
{
    // The member order matters because the struct is filled by brace lists: translation, rotation,
    // scale, shear. The explode calls hand back r, s, t, h instead, so their results must be
    // reordered before they go in here.
    UT_Vector3T<double> t, r, s, h;
};

/// Angles inside (-80, 80) degrees, which the Euler extraction returns as they are, positive
/// scales and moderate shears.
Components randomComponents(Random& random)
{
    // Inside braces the four vectors are drawn strictly from left to right. Scales stay at 0.5 or
    // above, which keeps the matrix well away from singular.
    return {random.vector(-5, 5), random.vector(-80, 80), random.vector(0.5, 2),
            random.vector(-0.5, 0.5)};
}

// Builds in the precision of the matrix under test: each double component is rounded to T before
// xform sees it, so with T = float the input itself already carries float rounding. Rotations are
// passed on in degrees.
template <typename T>
UT_Matrix4T<T> build(const UT_TransformOrder& order, const Components& c,
                     const UT_PivotFrame<T>& pivot)
{
    const auto x = [](double v) { return T(v); };
    UT_Matrix4T<T> m(1.0);
    m.xform(order, x(c.t.x()), x(c.t.y()), x(c.t.z()), x(c.r.x()), x(c.r.y()), x(c.r.z()),
            x(c.s.x()), x(c.s.y()), x(c.s.z()), x(c.h.x()), x(c.h.y()), x(c.h.z()), pivot, 0);
    return m;
}

// Compares in double whatever V is. A tolerance of 0 demands exact equality, which several tests
// use on purpose.
template <typename V>
::testing::AssertionResult near(const UT_Vector3T<V>& got, const UT_Vector3T<double>& want,
                                double tol)
{
    // The negated <= makes a NaN component fail, since any comparison with NaN is false; writing
    // it as > tol would let NaN pass.
    for (int i = 0; i < 3; ++i)
        if (!(std::abs(double(got(i)) - want(i)) <= tol))
            return ::testing::AssertionFailure()
                   << "(" << got.x() << ", " << got.y() << ", " << got.z() << ") vs ("
                   << want.x() << ", " << want.y() << ", " << want.z() << ")";
    return ::testing::AssertionSuccess();
}

UT_Vector3T<double> radians(const UT_Vector3T<double>& degrees)
{
    return UT_Vector3T<double>(degrees.x() * theRadiansPerDegree,
                               degrees.y() * theRadiansPerDegree,
                               degrees.z() * theRadiansPerDegree);
}

TYPED_TEST(UT_Matrix4TExplode, BuildThenExplodeInEveryOrder)
{
    using T = typename TypeParam::Matrix;
    using V = typename TypeParam::Out;
    const double tol = theTolerance<T> + theTolerance<V>;
    Random random(101);
    for (int trs = 0; trs < 6; ++trs)
        for (int rot = 0; rot < 6; ++rot)
        {
            const UT_TransformOrder order(trs, rot);
            const Components c = randomComponents(random);
            const UT_Vector3T<double> p = random.vector(-3, 3), pr = random.vector(-90, 90);
            // The same pivot is needed in two precisions: in T to build the matrix and in V to
            // take it apart. flat has the position of framed but no rotation, so it matches the
            // explode overload that takes only a point.
            const UT_PivotFrame<T> none, framed{UT_Vector3T<T>(p), UT_Vector3T<T>(pr)},
                flat{UT_Vector3T<T>(p), UT_Vector3T<T>(0, 0, 0)};
            const UT_PivotFrame<V> frameV{UT_Vector3T<V>(p), UT_Vector3T<V>(pr)};
            const UT_Vector3T<V> pointV(p);

            // Without a pivot, about a point and inside a rotated frame.
            for (int form = 0; form < 3; ++form)
            {
                // The matrix must be built with the same pivot that explode is given below.
                // Otherwise the pivot's contribution would end up in the translation and t would
                // not match c.t.
                const UT_Matrix4T<T> m = build(order, c, form == 0 ? none
                                                         : form == 1 ? flat
                                                                     : framed);
                UT_Vector3T<V> r, s, t, h;
                const int result = form == 0   ? m.explode(order, r, s, t, &h)
                                   : form == 1 ? m.explode(order, r, s, t, pointV, &h)
                                               : m.explode(order, r, s, t, frameV, &h);
                // An assertion that ends the test, because the comparisons below mean nothing if
                // the extraction has failed.
                ASSERT_EQ(result, 0) << trs << " " << rot << " form " << form;
                EXPECT_TRUE(near(r, radians(c.r), tol)) << trs << " " << rot << " form " << form;
                EXPECT_TRUE(near(s, c.s, tol)) << trs << " " << rot << " form " << form;
                EXPECT_TRUE(near(t, c.t, 10 * tol)) << trs << " " << rot << " form " << form;
                EXPECT_TRUE(near(h, c.h, tol)) << trs << " " << rot << " form " << form;
                // The shears are optional.
                UT_Vector3T<V> r2, s2, t2;
                // Only form 0 makes this call; for the other two forms the expression is simply 0.
                EXPECT_EQ(form == 0 ? m.explode(order, r2, s2, t2) : 0, 0);
            }
        }
}

TYPED_TEST(UT_Matrix4TExplode, MirrorsComeOutAsNegativeScales)
{
    using T = typename TypeParam::Matrix;
    using V = typename TypeParam::Out;
    Random random(103);
    for (int trs = 0; trs < 6; ++trs)
        for (int rot = 0; rot < 6; ++rot)
        {
            const UT_TransformOrder order(trs, rot);
            Components c = randomComponents(random);
            // The mirrored axis changes with the rotation order, for example rot = 4 flips y. One
            // negative scale makes the determinant of the 3x3 block negative.
            c.s(rot % 3) = -c.s(rot % 3);
            const UT_Matrix4T<T> m = build(order, c, UT_PivotFrame<T>());
            UT_Vector3T<V> r, s, t, h;
            ASSERT_EQ(m.explode(order, r, s, t, &h), 0) << trs << " " << rot;
            // Rotations and shears have determinant 1, so the sign of the block's determinant must
            // reappear in the product of the scales. Which axis carries the minus sign is not
            // determined by the matrix, so single components are not compared with c.
            EXPECT_LT(double(s.x()) * s.y() * s.z(), 0);
            // Other components, but the same transform.
            const Components back{UT_Vector3T<double>(t), UT_Vector3T<double>(r), UT_Vector3T<double>(s),
                                  UT_Vector3T<double>(h)};
            // build expects degrees, so the extracted radians are converted before the matrix is
            // rebuilt and compared with m.
            Components inDegrees = back;
            inDegrees.r = UT_Vector3T<double>(back.r.x() / theRadiansPerDegree,
                                              back.r.y() / theRadiansPerDegree,
                                              back.r.z() / theRadiansPerDegree);
            EXPECT_LE(maxDifference(build(order, inDegrees, UT_PivotFrame<T>()), m),
                      10 * (theTolerance<T> + theTolerance<V>))
                << trs << " " << rot;
        }
}

TEST(UT_Matrix4TExplodeTest, IdentityAndTheRecordExample)
{
    const UT_Matrix4T<double> identity(1.0);
    for (int trs = 0; trs < 6; ++trs)
        for (int rot = 0; rot < 6; ++rot)
        {
            UT_Vector3T<double> r, s, t, h;
            ASSERT_EQ(identity.explode(UT_TransformOrder(trs, rot), r, s, t, &h), 0);
            // Tolerance 0: the identity must come apart without any rounding, in all 36 orders.
            EXPECT_TRUE(near(r, {0, 0, 0}, 0) && near(s, {1, 1, 1}, 0) && near(t, {0, 0, 0}, 0) &&
                        near(h, {0, 0, 0}, 0))
                << trs << " " << rot;
        }

    // "srt" / "xyz": translate (1, 2, 3), rotate (0, 90, 0), scale 2.
    const UT_TransformOrder srt(UT_TransformOrder::SRT, UT_TransformOrder::XYZ);
    UT_Matrix4T<double> m(1.0);
    m.xform(srt, 1, 2, 3, 0, 90, 0, 2, 2, 2, 0, 0, 0, 0);
    // Float output from a double matrix. π/2 has no exact float value, hence the 1e-6 for the
    // rotation, while 2 and the translation 1, 2, 3 are exact and are compared with tolerance 0.
    UT_Vector3T<float> r, s, t;
    ASSERT_EQ(m.explode(srt, r, s, t), 0);
    EXPECT_TRUE(near(r, UT_Vector3T<double>(0, M_PI / 2, 0), 1e-6));
    EXPECT_TRUE(near(s, {2, 2, 2}, 0));
    EXPECT_TRUE(near(t, {1, 2, 3}, 0));
}

TEST(UT_Matrix4TExplodeTest, TranslationByOrder)
{
    // Row 3 is t itself when the translation comes last.
    UT_Matrix4T<double> m(1.0);
    m.xform(UT_TransformOrder(0, 0), 0, 0, 0, 10, 20, 30, 2, 3, 4, 0, 0, 0, 0);
    // Row 3 is overwritten after the block has received a rotation and unequal scales. The values
    // have no exact binary form, so the exact comparison below would expose a translation that
    // went through a solve instead of being read directly.
    m(3, 0) = 0.1, m(3, 1) = -0.7, m(3, 2) = 1e-3;
    for (int trs : {UT_TransformOrder::RST, UT_TransformOrder::SRT})
    {
        UT_Vector3T<double> r, s, t;
        m.explode(UT_TransformOrder(trs, 0), r, s, t);
        EXPECT_TRUE(near(t, {0.1, -0.7, 1e-3}, 0)) << trs;
    }
    // "trs" with a uniform scale divides row 3 by it.
    for (double scale : {4.0, 0.5, 1e-3})
    {
        UT_Matrix4T<double> u(1.0);
        u.scale(scale);
        // With the translation applied first, row 3 holds t times the scale. For scale 4 the row
        // (2, 4, 6) must give t = (0.5, 1, 1.5), and for 1e-3 it must give (2000, 4000, 6000).
        u(3, 0) = 2, u(3, 1) = 4, u(3, 2) = 6;
        UT_Vector3T<double> r, s, t;
        ASSERT_EQ(u.explode(UT_TransformOrder(UT_TransformOrder::TRS, 0), r, s, t), 0);
        EXPECT_TRUE(near(t, UT_Vector3T<double>(2 / scale, 4 / scale, 6 / scale), 1e-9)) << scale;
    }
}

TYPED_TEST(UT_Matrix4TExplode, SmallScalesAndSingularTranslationSolves)
{
    using T = typename TypeParam::Matrix;
    using V = typename TypeParam::Out;
    // Uniform scales whose cube is below 2^-23 are solved, not left with a stale translation.
    const UT_Vector3T<double> moved(1, 2, 3);
    // These are the three orders in which the scale is applied after the translation, so t has to
    // be solved for. The cube of 1e-3 is 1e-9, well below 2^-23, which is about 1.2e-7.
    for (int trs : {UT_TransformOrder::TRS, UT_TransformOrder::TSR, UT_TransformOrder::STR})
    {
        const UT_TransformOrder order(trs, UT_TransformOrder::XYZ);
        const Components small{moved, UT_Vector3T<double>(10, 20, 30),
                               UT_Vector3T<double>(1e-3, 1e-3, 1e-3), UT_Vector3T<double>(0.1, 0.2, 0.3)};
        // The sevens are a marker: if explode returned without writing t, the comparison with
        // moved would fail.
        UT_Vector3T<V> r, s, t(7, 7, 7);
        ASSERT_EQ(build(order, small, UT_PivotFrame<T>()).explode(order, r, s, t), 0) << trs;
        EXPECT_TRUE(near(t, moved, std::is_same_v<T, float> ? 1e-3 : 1e-9)) << trs;
    }
    // One scale far below the others leaves "trs" with dependent rows: reported, and the
    // translation is (0, 0, 0) as when the rotation cannot be extracted.
    const UT_TransformOrder trs(UT_TransformOrder::TRS, UT_TransformOrder::XYZ);
    const Components flat{moved, UT_Vector3T<double>(10, 20, 30), UT_Vector3T<double>(1e-10, 1, 1),
                          UT_Vector3T<double>(0.1, 0.2, 0.3)};
    const UT_Matrix4T<T> m = build(trs, flat, UT_PivotFrame<T>());
    UT_Vector3T<V> r, s, t(7, 7, 7);
    EXPECT_EQ(m.explode(trs, r, s, t), 1);
    EXPECT_TRUE(near(t, {0, 0, 0}, 0));
    // The scales are still delivered when only the translation solve fails.
    EXPECT_TRUE(near(s, flat.s, theTolerance<T>));
    // A zero scale fails the extraction itself.
    const Components zero{moved, UT_Vector3T<double>(10, 20, 30), UT_Vector3T<double>(0, 1, 1),
                          UT_Vector3T<double>(0, 0, 0)};
    // The previous call left t at zero, so the marker must be set again; without it, a call that
    // never wrote t would pass the check below.
    t.assign(7, 7, 7);
    EXPECT_EQ(build(trs, zero, UT_PivotFrame<T>()).explode(trs, r, s, t), 1);
    EXPECT_TRUE(near(t, {0, 0, 0}, 0));
}

TYPED_TEST(UT_Matrix4TExplode, PlaneTransforms)
{
    using T = typename TypeParam::Matrix;
    using V = typename TypeParam::Out;
    const double tol = theTolerance<T> + theTolerance<V>;
    Random random(107);
    for (int trs = 0; trs < 6; ++trs)
    {
        const UT_TransformOrder order(trs, UT_TransformOrder::XYZ);
        // Unlike the Euler angles in the 3D tests, a plane angle is recovered over a full turn, so
        // the range goes well beyond 90 degrees.
        const double angle = random.uniform(-170, 170);
        const UT_Vector3T<double> t(random.uniform(-5, 5), random.uniform(-5, 5), 0);
        const UT_Vector3T<double> s(random.uniform(0.5, 2), random.uniform(0.5, 2), 1);
        const UT_Vector3T<double> h(random.uniform(-0.5, 0.5), 0, 0);
        const UT_Vector2T<double> p(random.uniform(-3, 3), random.uniform(-3, 3));
        for (bool pivoted : {false, true})
        {
            const UT_PivotFrame<T> pivot{UT_Vector3T<T>(T(pivoted ? p.x() : 0),
                                                        T(pivoted ? p.y() : 0), 0),
                                         UT_Vector3T<T>(0, 0, 0)};
            // Everything stays in the XY plane: rotation about z only, z scale 1, z translation 0
            // and only the first shear. That is what allows explode2D to recover all of the
            // components.
            const UT_Matrix4T<T> m =
                build(order, Components{t, UT_Vector3T<double>(0, 0, angle), s, h}, pivot);
            V rotate = 7, shear = 7;
            UT_Vector2T<V> scales, translates;
            const int result = pivoted ? m.explode2D(order, rotate, scales, translates,
                                                     UT_Vector2T<V>(p), &shear)
                                       : m.explode2D(order, rotate, scales, translates, &shear);
            ASSERT_EQ(result, 0) << trs;
            // The angle comes back in [-π/2, 3π/2].
            const double want = angle < -90 ? angle + 360 : angle;
            EXPECT_NEAR(rotate, want * theRadiansPerDegree, tol) << trs;
            EXPECT_NEAR(scales.x(), s.x(), tol);
            EXPECT_NEAR(scales.y(), s.y(), tol);
            EXPECT_NEAR(shear, h.x(), tol) << trs;
            EXPECT_NEAR(translates.x(), t.x(), 10 * tol) << trs << " " << pivoted;
            EXPECT_NEAR(translates.y(), t.y(), 10 * tol) << trs << " " << pivoted;
        }
    }

    // A zero block with the scale before the rotation: 1, the angle and translation untouched.
    UT_Matrix4T<T> zero(0.0);
    // Row 3 holds a translation of (1, 0), so the sevens in translates can only survive if the
    // failed call writes nothing there. This differs from the 3D explode, which sets the
    // translation to zero on failure.
    zero(3, 0) = 1, zero(3, 3) = 1;
    V rotate = 7;
    UT_Vector2T<V> scales, translates(7, 7);
    EXPECT_EQ(zero.explode2D(UT_TransformOrder(UT_TransformOrder::SRT, 0), rotate, scales,
                             translates),
              1);
    EXPECT_EQ(rotate, 7);
    EXPECT_TRUE(translates.x() == 7 && translates.y() == 7);
    // Small plane scales are solved; a dependent system is reported, translation untouched.
    const UT_TransformOrder order(UT_TransformOrder::TRS, 0);
    const UT_Vector3T<double> t(1, 2, 0);
    const UT_Matrix4T<T> small = build(order,
                                       Components{t, UT_Vector3T<double>(0, 0, 30),
                                                  UT_Vector3T<double>(1e-4, 1e-4, 1),
                                                  UT_Vector3T<double>(0, 0, 0)},
                                       UT_PivotFrame<T>());
    ASSERT_EQ(small.explode2D(order, rotate, scales, translates), 0);
    const double small2D = std::is_same_v<T, float> ? 1e-3 : 1e-9;
    EXPECT_NEAR(translates.x(), 1, small2D);
    EXPECT_NEAR(translates.y(), 2, small2D);
    const UT_Matrix4T<T> flat = build(order,
                                      Components{t, UT_Vector3T<double>(0, 0, 30),
                                                 UT_Vector3T<double>(1e-10, 1, 1),
                                                 UT_Vector3T<double>(0, 0, 0)},
                                      UT_PivotFrame<T>());
    // The successful call above left about (1, 2) here, so the marker is restored before checking
    // that a failure leaves the translation alone.
    translates.assign(7, 7);
    EXPECT_EQ(flat.explode2D(order, rotate, scales, translates), 1);
    EXPECT_TRUE(translates.x() == 7 && translates.y() == 7);
}

TYPED_TEST(UT_Matrix4TExplode, RotationPartAsA3x3)
{
    using T = typename TypeParam::Matrix;
    using V = typename TypeParam::Out;
    using M = UT_Matrix4T<T>;
    using R = UT_Matrix3T<V>;
    R out;
    // A pure scale, with a translation, has the identity as its rotation.
    M m(1.0);
    m.scale(2, 3, 4);
    m.translate(5, -6, 7);
    m.extractRotationMatrix3(out);
    EXPECT_TRUE(out == R(1.0));
    // A rotation with scale, shear (along the later axes) and translation gives the rotation
    // back; a reflection is dropped.
    M turned(1.0);
    // Scaling before rotating makes each row of the block a row of the rotation times 2, 3 or 4.
    // The rows stay perpendicular, so the rotation can be recovered from their directions.
    turned.scale(2, 3, 4);
    turned.rotate(T(0.3), T(-0.5), T(1.2), UT_TransformOrder(0, UT_TransformOrder::ZXY));
    turned.translate(1, 2, 3);
    M rotation(1.0);
    rotation.rotate(T(0.3), T(-0.5), T(1.2), UT_TransformOrder(0, UT_TransformOrder::ZXY));
    // Whether out is the upper-left block of a rotation matrix, to rounding.
    const auto isBlockOf = [&out](const M& rot)
    {
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 3; ++j)
                if (!(std::abs(double(out(i, j)) - rot(i, j)) < 1e-5))
                    return false;
        return true;
    };
    turned.extractRotationMatrix3(out);
    EXPECT_TRUE(isBlockOf(rotation));
    M mirror(1.0);
    mirror.scale(-1, 1, 1);
    mirror.extractRotationMatrix3(out);
    // The result must have determinant +1. The x axis keeps its flipped direction and z is flipped
    // to compensate, giving diag(-1, 1, -1), a half turn about y, rather than the identity.
    EXPECT_TRUE(out == R(-1, 0, 0, 0, 1, 0, 0, 0, -1));
    // A zero row 0 is rebuilt as Y × Z.
    M noX(1.0);
    noX(0, 0) = 0;
    noX.prerotate(1, T(0.4));
    noX.extractRotationMatrix3(out);
    EXPECT_TRUE(isBlockOf(M(1, T(0.4))));
    // A zero row 1 as Z × X.
    M noY(1.0);
    noY(1, 1) = 0;
    noY.prerotate(2, T(0.4));
    noY.extractRotationMatrix3(out);
    EXPECT_TRUE(isBlockOf(M(2, T(0.4))));
    // Two zero rows leave the identity.
    M twoZero(1.0);
    twoZero(0, 0) = 0;
    twoZero(2, 2) = 0;
    twoZero.translate(1, 1, 1);
    twoZero.extractRotationMatrix3(out);
    EXPECT_TRUE(out == R(1.0));
}
} // namespace

TEST(UT_Matrix4TExplodeTest, PolarFactorsOfTheBlock)
{
    using M = UT_Matrix4T<double>;
    using R = UT_Matrix3T<double>;
    // -diag(2, 3, 4) with a translation and a projective column.
    const M m(-2, 0, 0, 0.5, 0, -3, 0, 0.25, 0, 0, -4, 0.125, 7, 8, 9, 2);
    M polar = m;
    R stretch;
    ASSERT_TRUE(polar.polarDecompose(&stretch, true, 64, 1e-12));
    // The block becomes -I and the stretch stays positive with diagonal 2, 3, 4. Column 3 and row
    // 3 must come through unchanged, since only the 3x3 block is replaced.
    EXPECT_LE(maxDifference(polar, M(-1, 0, 0, 0.5, 0, -1, 0, 0.25, 0, 0, -1, 0.125, 7, 8, 9, 2)),
              1e-12);
    EXPECT_NEAR(stretch(1, 1), 3, 1e-12);
    M closest = m;
    ASSERT_TRUE(closest.toClosestRotation(&stretch, true, 64, 1e-12));
    EXPECT_LE(
        maxDifference(closest, M(1, 0, 0, 0.5, 0, 1, 0, 0.25, 0, 0, 1, 0.125, 7, 8, 9, 2)),
        1e-12);
    EXPECT_NEAR(stretch(2, 2), -4, 1e-12);
    // A failed iteration leaves M as it was.
    M singular = m;
    // Clearing this entry leaves row 0 of the block all zero, so the block has no inverse and both
    // calls must report failure. They also show that the stretch output may be null.
    singular(0, 0) = 0;
    EXPECT_FALSE(singular.toClosestRotation(nullptr, true, 64, 1e-12));
    EXPECT_FALSE(singular.polarDecompose(nullptr, false, 64, 1e-12));
    // The expected value is rebuilt from m with the same edit rather than copied from singular,
    // and it is compared exactly after both failed calls.
    M unchanged = m;
    unchanged(0, 0) = 0;
    EXPECT_EQ(singular, unchanged);
}
