// Quaternion interpolation, powers, the weighted mean and angular motion.
#include "QuaternionSupport.h"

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
using Q = UT_QuaternionT<double>;
using V = UT_Vector3T<double>;

// Rounds to the nearest half, so a constant such as 0.70710678 is off by up to about 2.4e-4. That
// is why the half checks below allow 1e-3 or more.
half h(float f)
{
    return UThalfFromFloat(f);
}

/// The rotation by angle about z.
Q aboutZ(double angle)
{
    // A quaternion holds half the angle: aboutZ(thePi / 2) is (0, 0, √½, √½). The sign is left as
    // it falls, so aboutZ(4 * thePi / 3) has w = cos(120°) = -0.5; the averaging cases rely on
    // that.
    return Q(0, 0, std::sin(angle / 2), std::cos(angle / 2));
}

/// The angle of the rotation between two unit quaternions.
double rotationOf(const Q& a, const Q& b)
{
    // The dot product of two unit quaternions is the cosine of half the angle between the
    // rotations. The absolute value makes q and -q count as the same rotation.
    const double d = std::abs(a.x() * b.x() + a.y() * b.y() + a.z() * b.z() + a.w() * b.w());
    // Rounding can push the dot product of equal inputs just above 1, where acos would return NaN.
    return 2 * std::acos(std::min(d, 1.0));
}

TEST(UT_QuaternionTInterpolationTest, SlerpEndsShortArcAndBias)
{
    const Q identity(0, 0, 0, 1), halfTurn(0, 0, 1, 0), quarter(0, 0, theRootHalf, theRootHalf);
    struct Case
    {
        const char* name;
        Q q0, q1;
        double t, bias;
        // A plain array, because the cases are stored in a table; the loops spell out its
        // elements, since near() takes an initializer_list, which cannot be made from an array.
        double expected[4];
    };
    // The identity and the half turn have dot product 0, so the arc between them is φ = π/2. At t
    // = 0.25 the weights are sin(3π/8) and sin(π/8), which gives z = sin(π/8) and w = sin(3π/8) =
    // cos(π/8).
    const Case cases[] = {
        {"middle", identity, halfTurn, 0.5, 0, {0, 0, theRootHalf, theRootHalf}},
        {"t = 0", identity, halfTurn, 0, 0, {0, 0, 0, 1}},
        {"t = 1", identity, halfTurn, 1, 0, {0, 0, 1, 0}},
        {"a quarter",
         identity,
         halfTurn,
         0.25,
         0,
         {0, 0, std::sin(thePi / 8), std::cos(thePi / 8)}},
        // -q0 is flipped onto q0 and the two blend linearly.
        {"opposite",
         quarter,
         Q(0, 0, -theRootHalf, -theRootHalf),
         0.3,
         0,
         {0, 0, theRootHalf, theRootHalf}},
        // With bias 1, q0 keeps its full weight: at t = 1 the sum of the two.
        {"bias 1", identity, quarter, 1, 1, {0, 0, theRootHalf, 1 + theRootHalf}},
        {"bias 1, t = 0", identity, quarter, 0, 1, {0, 0, 0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(near(c.q0.slerp(c.q1, c.t, c.bias),
                         {c.expected[0], c.expected[1], c.expected[2], c.expected[3]}, 1e-15))
            << c.name;

    // The float and half instances.
    const UT_QuaternionT<float> f0(0, 0, 0, 1), f1(0, 0, 1, 0);
    EXPECT_TRUE(near(f0.slerp(f1, 0.5f, 0), {0, 0, theRootHalf, theRootHalf}, 1e-7));
    // h1 is the quarter turn with its sign reversed. Halfway along the short arc lies the 45°
    // turn, z = sin(22.5°) = 0.383 and w = 0.924; without the flip z would come out negative.
    const UT_QuaternionT<half> h0(0, 0, 0, h(1)), h1(0, 0, h(-0.70710678f), h(-0.70710678f));
    EXPECT_TRUE(near(h0.slerp(h1, h(0.5f), h(0)), {0, 0, std::sin(thePi / 8), std::cos(thePi / 8)},
                     1e-3)); // h1 is flipped
}

TEST(UT_QuaternionTInterpolationTest, SlerpOfNearlyEqualInputsBlendsLinearly)
{
    // cos φ = 0.999995 lies within 1e-5 of 1: weights 1 - t and t, and the result is slightly
    // shorter than 1.
    const double phi = std::acos(0.999995);
    // w is the literal and not cos(phi), so the dot product with q0 is exactly the value meant to
    // fall inside the band.
    const Q q0(0, 0, 0, 1), q1(0, 0, std::sin(phi), 0.999995);
    const Q r = q0.slerp(q1, 0.5, 0);
    EXPECT_TRUE(sameElements(r, {0, 0, 0.5 * std::sin(phi), 0.5 + 0.5 * 0.999995}));
    // The midpoint of a chord has length cos(φ/2), about 1 - φ²/8. With φ² near 1e-5 that is 1 -
    // 1.25e-6, clearly below the bound, so a spherical blend here would fail.
    EXPECT_LT(r.length(), 1 - 1e-7);
    // Just outside the band the spherical weights keep the length.
    const Q q2(0, 0, std::sin(2 * phi), std::cos(2 * phi));
    // cos(2φ) is about 1 - 2e-5. A linear blend would be short by about 5e-6, far more than the
    // tolerance.
    EXPECT_NEAR(q0.slerp(q2, 0.5, 0).length(), 1, 1e-12);
}

TEST(UT_QuaternionTInterpolationTest, SlerpAgreesWithScipy)
{
    // The comparison needs an optional Python package, so its absence skips the test instead of
    // failing it.
    if (!oracle::pythonHas({"scipy.spatial.transform"}))
        GTEST_SKIP() << "python3-scipy is not installed";
    quat::RandomRotations random(29);
    std::vector<Q> q0s, q1s;
    std::vector<double> ts;
    std::ostringstream input;
    // Seventeen significant digits let a double survive the trip through text unchanged; fewer
    // would add an input error to the comparison.
    input.precision(17);
    for (int i = 0; i < 200; ++i)
    {
        q0s.push_back(random.next());
        q1s.push_back(random.next());
        ts.push_back(random.uniform(0, 1));
        // The order x, y, z, w is the one from_quat reads. A line holds nine numbers: q0 in
        // v[0:4], q1 in v[4:8] and t in v[8].
        for (const Q& q : {q0s.back(), q1s.back()})
            input << q.x() << ' ' << q.y() << ' ' << q.z() << ' ' << q.w() << ' ';
        input << ts.back() << '\n';
    }
    const oracle::Result r = oracle::runPython(R"(
import sys
from scipy.spatial.transform import Rotation, Slerp
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    s = Slerp([0.0, 1.0], Rotation.from_quat([v[0:4], v[4:8]]))
    print(' '.join(repr(float(c)) for c in s([v[8]]).as_quat()[0]))
)",
                                               input.str());
    ASSERT_TRUE(r.exited()) << r.output;
    std::istringstream results(r.output);
    for (size_t i = 0; i < ts.size(); ++i)
    {
        double e[4];
        // The results come back in input order, four numbers a line. A missing or malformed number
        // ends the test here, before e is used half filled.
        for (double& v : e)
            ASSERT_TRUE(results >> v);
        EXPECT_TRUE(q0s[i].slerp(q1s[i], ts[i], 0).isEqual(Q(e[0], e[1], e[2], e[3]), 1e-12)) << i;
    }
}

TEST(UT_QuaternionTInterpolationTest, LerpIsComponentWise)
{
    Q q;
    // This form overwrites q with a blend of its two arguments; the shorter form below blends q
    // itself towards its argument.
    q.lerp(Q(0, 0, 0, 1), Q(0, 0, 1, 0), 0.5);
    EXPECT_TRUE(sameElements(q, {0, 0, 0.5, 0.5}));
    // From (0, 0, 0.5, 0.5) halfway to (0, 0, 0, -1) gives w = -0.25. Aligning the signs first
    // would have given 0.75.
    q.lerp(Q(0, 0, 0, -1), 0.5); // no sign alignment
    EXPECT_TRUE(sameElements(q, {0, 0, 0.25, -0.25}));
    UT_QuaternionT<half> hq(h(1), h(0), h(0), h(1));
    hq.lerp(UT_QuaternionT<half>(h(0), h(1), h(0), h(1)), h(1.0f / 3));
    // One third of the way from (1, 0, 0, 1) to (0, 1, 0, 1). The result is longer than 1, so the
    // check also shows that lerp does not normalise.
    EXPECT_TRUE(near(hq, {2.0 / 3, 1.0 / 3, 0, 1}, 1e-3));
}

TEST(UT_QuaternionTInterpolationTest, PowerScalesTheAngle)
{
    struct Case
    {
        Q q;
        double p;
        double expected[4];
    };
    const Case cases[] = {
        {Q(0, 0, 1, 0), 0.5, {0, 0, theRootHalf, theRootHalf}},
        {Q(0, 0, 0, 1), 0.5, {0, 0, 0, 1}},
        {Q(0, 0, 0, 1), 7, {0, 0, 0, 1}},
        // The identity's negative keeps its zero vector part: not a unit quaternion.
        {Q(0, 0, 0, -1), 0.5, {0, 0, 0, std::cos(thePi / 2)}},
        {aboutZ(0.6), -1, {0, 0, std::sin(-0.3), std::cos(-0.3)}},
    };
    // A copy of each case, because power() changes the quaternion in place.
    for (Case c : cases)
    {
        c.q.power(c.p);
        EXPECT_TRUE(near(c.q, {c.expected[0], c.expected[1], c.expected[2], c.expected[3]}, 1e-15))
            << c.p;
    }
    // q³ is q ⊗ q ⊗ q, and the square of q^½ is q.
    quat::RandomRotations random(31);
    for (int i = 0; i < 50; ++i)
    {
        const Q q = random.next();
        Q cube = q, threefold = q;
        cube.power(3);
        threefold *= q;
        threefold *= q;
        EXPECT_TRUE(cube.isEqual(threefold, 1e-13));
        Q root = q;
        root.power(0.5);
        // Both operands are the same object, so this also depends on the product reading its
        // components before overwriting them.
        root *= root;
        EXPECT_TRUE(root.isEqual(q, 1e-13));
    }
    UT_QuaternionT<float> f(0, 0, 1, 0);
    f.power(0.5f);
    EXPECT_TRUE(near(f, {0, 0, theRootHalf, theRootHalf}, 1e-7));
}

TEST(UT_QuaternionTInterpolationTest, WeightedAverageCases)
{
    struct Case
    {
        const char* name;
        std::vector<Q> q;
        std::vector<double> w;
        double expected[4];
    };
    // In "chained flips" the inputs have half angles 0°, 60° and 120°. The third has dot product
    // -0.5 with the first but 0.5 with the second, so it stays as it is and the mean is 120°.
    // Aligned with the first it would become -120°, and the mean would be the identity.
    const Case cases[] = {
        {"none", {}, {}, {0, 0, 0, 1}},
        {"one, negative weight", {Q(0, 0, 0, 2)}, {-1}, {-0.0, -0.0, -0.0, -1}},
        {"one, normalised", {Q(0, 3, 0, 4)}, {0.25}, {0, 0.6, 0, 0.8}},
        {"halfway",
         {Q(0, 0, 0, 1), aboutZ(thePi / 2)},
         {0.5, 0.5},
         {0, 0, std::sin(thePi / 8), std::cos(thePi / 8)}},
        {"opposite signs", {Q(0, 0, 0, 1), Q(0, 0, 0, -1)}, {0.5, 0.5}, {0, 0, 0, 1}},
        {"0, 90 and 180 degrees",
         {Q(0, 0, 0, 1), aboutZ(thePi / 2), aboutZ(thePi)},
         {1.0 / 3, 1.0 / 3, 1.0 / 3},
         {0, 0, theRootHalf, theRootHalf}},
        // Each input is aligned with its predecessor, not with the first: 240° about z points
        // away from the identity but towards 120°.
        {"chained flips",
         {Q(0, 0, 0, 1), aboutZ(2 * thePi / 3), aboutZ(4 * thePi / 3)},
         {1.0 / 3, 1.0 / 3, 1.0 / 3},
         {0, 0, std::sin(thePi / 3), std::cos(thePi / 3)}},
        {"negated inputs",
         {aboutZ(0.2), -1.0 * aboutZ(0.4), -1.0 * aboutZ(0.6)},
         {0.25, 0.5, 0.25},
         {0, 0, std::sin(0.2), std::cos(0.2)}},
        // A vanishing weighted sum falls back to the first input as it stands.
        {"vanishing sum", {Q(0, 0, 0, 2), Q(0, 0, 0, 2)}, {1, -1}, {0, 0, 0, 2}},
    };
    for (const Case& c : cases)
    {
        // Filled with a value that no case expects, so a call that left its target unwritten would
        // show.
        Q mean(9, 9, 9, 9);
        mean.setWeightedAverage(c.q.data(), c.w.data(), int64_t(c.q.size()), 1e-6);
        EXPECT_TRUE(near(mean, {c.expected[0], c.expected[1], c.expected[2], c.expected[3]}, 1e-12))
            << c.name;
        // near() cannot tell -0.0 from 0.0, as their difference is 0. The empty test comes first
        // because w[0] does not exist for "none".
        if (c.q.empty() || c.w[0] < 0) // signed zeros too
        {
            EXPECT_TRUE(sameElementArray(
                mean.data(), {c.expected[0], c.expected[1], c.expected[2], c.expected[3]}))
                << c.name;
        }
    }

    // A negative count reads nothing and counts as none.
    Q none(9, 9, 9, 9);
    none.setWeightedAverage(nullptr, nullptr, -1, 1e-6);
    EXPECT_TRUE(sameElements(none, {0, 0, 0, 1}));

    const UT_QuaternionT<float> f[3] = {UT_QuaternionT<float>(0, 0, 0, 1),
                                        UT_QuaternionT<float>(aboutZ(thePi / 2)),
                                        UT_QuaternionT<float>(aboutZ(thePi))};
    const float fw[3] = {1.0f / 3, 1.0f / 3, 1.0f / 3};
    UT_QuaternionT<float> fm;
    fm.setWeightedAverage(f, fw, 3, 1e-6f);
    EXPECT_TRUE(near(fm, {0, 0, theRootHalf, theRootHalf}, 1e-6));
    const UT_QuaternionT<half> hq[2] = {UT_QuaternionT<half>(0, 0, 0, h(1)),
                                        UT_QuaternionT<half>(aboutZ(thePi / 2))};
    const half hw[2] = {h(0.5f), h(0.5f)};
    UT_QuaternionT<half> hm;
    hm.setWeightedAverage(hq, hw, 2, h(1e-3f));
    EXPECT_TRUE(near(hm, {0, 0, std::sin(thePi / 8), std::cos(thePi / 8)}, 2e-3));
}

TEST(UT_QuaternionTInterpolationTest, WeightedAverageOfManyIsTheFixedPoint)
{
    // More inputs than the routine keeps flags for inside itself, with random signs: the mean
    // is where the weighted logarithms of the sign-aligned inputs relative to it cancel.
    quat::RandomRotations random(37);
    const Q centre = random.next();
    // The offsets stay below 0.3·√3 = 0.52 rad from the centre, so two inputs are at most 1.04 rad
    // apart. Their dot product is then at least cos(0.52) = 0.87 in size, and the sign alignment
    // is never ambiguous.
    for (int n : {65, 300})
    {
        std::vector<Q> qs;
        std::vector<double> ws;
        double total = 0;
        for (int i = 0; i < n; ++i)
        {
            Q offset;
            offset.setFromRotationVector(
                V(random.uniform(-0.3, 0.3), random.uniform(-0.3, 0.3), random.uniform(-0.3, 0.3)));
            Q q = offset;
            q *= centre;
            // Negating keeps the rotation, so the mean must not depend on which inputs are
            // flipped.
            if (random.uniform(0, 1) < 0.5)
                q.negate();
            qs.push_back(q);
            ws.push_back(random.uniform(0.5, 1.5));
            total += ws.back();
        }
        // Scaled to sum to 1 before the call; the check below uses these same weights.
        for (double& w : ws)
            w /= total;
        Q mean;
        mean.setWeightedAverage(qs.data(), ws.data(), n, 1e-12);
        EXPECT_NEAR(mean.length(), 1, 1e-12);
        Q inverse = mean;
        inverse.invert();
        // Starts at zero and not at the identity, because logarithms are added up, not rotations
        // multiplied.
        Q sum(0, 0, 0, 0);
        for (int i = 0; i < n; ++i)
        {
            Q relative = inverse;
            relative *= qs[i];
            // Takes the representative nearer the identity, so that the logarithm describes the
            // short way round. Otherwise a flipped input would add a large vector and the sum
            // would not cancel.
            if (relative.w() < 0)
                relative.negate();
            Q l = relative.log();
            l *= ws[i];
            sum += l;
        }
        EXPECT_LT(sum.length(), 1e-10) << n;
        // A coordinate of an offset has a standard deviation of 0.6/√12 = 0.17, so over 65 inputs
        // the mean strays by about 0.02 per axis, well within the bound.
        EXPECT_LT(rotationOf(mean, centre), 0.1) << n;
    }
}

TEST(UT_QuaternionTInterpolationTest, AngularVelocity)
{
    const Q identity(0, 0, 0, 1);
    struct Case
    {
        Q q1;
        double dt;
        double expected[3];
    };
    // A quarter turn in 2 time units is (π/2)/2 = π/4 per unit. In the third case z = √½ and w =
    // -√½ mean a half angle of 135°, so 270°, which the short way turns into -90°.
    const Case cases[] = {
        {Q(0, 0, theRootHalf, theRootHalf), 2, {0, 0, thePi / 4}},
        {Q(0, 0, -theRootHalf, -theRootHalf), 2, {0, 0, thePi / 4}}, // the same rotation
        {Q(0, 0, theRootHalf, -theRootHalf), 1, {0, 0, -thePi / 2}}, // 270° is -90°
        {identity, 1, {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(near(identity.angularVelocity(c.q1, c.dt),
                         {c.expected[0], c.expected[1], c.expected[2]}, 1e-15))
            << c.q1.w();

    // Integrating the velocity over the same time step gets from q0 to q1.
    quat::RandomRotations random(41);
    for (int i = 0; i < 50; ++i)
    {
        const Q q0 = random.next(), q1 = random.next();
        const V omega = q0.angularVelocity(q1, 0.25);
        Q moved = q0;
        // The step must equal the one given to angularVelocity, as only velocity times time
        // restores the angle. A mismatch between the two methods in frame or multiplication order
        // would show here, since the random axes do not commute.
        moved.integrateAngularVelocity(omega, 0.25, true);
        EXPECT_TRUE(moved.isEqual(q1, 1e-12));
    }
    const UT_QuaternionT<half> h0(0, 0, 0, h(1)), h1(0, 0, h(0.70710678f), h(0.70710678f));
    EXPECT_TRUE(near(h0.angularVelocity(h1, h(2)), {0, 0, thePi / 4}, 1e-3));
}

TEST(UT_QuaternionTInterpolationTest, DerivativeAndIntegration)
{
    const Q identity(0, 0, 0, 1);
    Q out(9, 9, 9, 9);
    // The derivative is half the velocity times q: (0, 0, 2) at the identity gives (0, 0, 1, 0).
    // It is written to out, which is also what the call returns.
    EXPECT_EQ(&identity.derivative(V(0, 0, 2), out), &out);
    EXPECT_TRUE(near(out, {0, 0, 1, 0}, 0));

    Q exact = identity, firstOrder = identity;
    exact.integrateAngularVelocity(V(0, 0, thePi / 2), 1, true);
    firstOrder.integrateAngularVelocity(V(0, 0, thePi / 2), 1, false);
    EXPECT_TRUE(near(exact, {0, 0, theRootHalf, theRootHalf}, 1e-15));
    // The first-order step adds the derivative once: (0, 0, π/4, 1), whose length is n = 1.2716.
    // Normalised it is a turn of 2·atan(π/4) = 76.3°, short of the exact 90°.
    const double n = std::sqrt(1 + thePi * thePi / 16);
    EXPECT_TRUE(near(firstOrder, {0, 0, thePi / 4 / n, 1 / n}, 1e-15));
    EXPECT_NEAR(firstOrder.z(), 0.6177, 1e-4);
    EXPECT_NEAR(firstOrder.w(), 0.7864, 1e-4);

    // Without velocity the exact step keeps q and the first-order one only normalises it.
    Q still(0, 0.6, 0, 1.6), normalised(0, 0.6, 0, 1.6);
    still.integrateAngularVelocity(V(0, 0, 0), 1, true);
    EXPECT_TRUE(near(still, {0, 0.6, 0, 1.6}, 0));
    // The squared length is 0.36 + 2.56 = 2.92, so the components are divided by its root.
    normalised.integrateAngularVelocity(V(0, 0, 0), 1, false);
    EXPECT_TRUE(near(normalised, {0, 0.6 / std::sqrt(2.92), 0, 1.6 / std::sqrt(2.92)}, 1e-15));
    // The exact step keeps the norm of a non-unit q.
    Q two(0, 0, 0, 2);
    // The exact step multiplies by a unit rotation, which cannot change the length.
    two.integrateAngularVelocity(V(0, 1, 0), 0.5, true);
    EXPECT_NEAR(two.length(), 2, 1e-15);

    UT_QuaternionT<half> hq(0, 0, 0, h(1));
    hq.integrateAngularVelocity(UT_Vector3T<half>(h(0), h(0), h(1.5707964f)), h(1), true);
    EXPECT_TRUE(near(hq, {0, 0, theRootHalf, theRootHalf}, 1e-3));
    UT_QuaternionT<float> fq(0, 0, 0, 1);
    fq.integrateAngularVelocity(UT_Vector3T<float>(0, 0, 1.5707964f), 1, false);
    EXPECT_TRUE(near(fq, {0, 0, thePi / 4 / n, 1 / n}, 1e-7));
}
} // namespace
