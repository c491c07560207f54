// Measures, predicates, constructions and the in-place transforms of the 3x3 matrix.
#include "Matrix3Families.h"

#include <UT/UT_Matrix4T.h>
#include <UT/UT_TransformOrder.h>

#include <tests/support/ElementCompare.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Empty fixture that runs each typed test below once with float and once with double. The tests
// build their inputs from literals that both types hold exactly wherever they compare with ==.
// Where sines and cosines come in, they use a bound instead, in the transform tests a multiple of
// m3::tolerance<T>, so that one body serves both precisions.
template <typename T>
class UT_Matrix3TMeasure : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_Matrix3TMeasure, Reals);

TYPED_TEST(UT_Matrix3TMeasure, MeasuresOfAnIntegerMatrix)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    // Small integers, so that every measure is exact.
    const M a(2, -1, 3, 0, 4, -2, 1, 5, -6);
    const M b(1, 0, -2, 3, 1, 1, 0, -1, 2);
    EXPECT_EQ(a.determinant(), -38);
    EXPECT_EQ(a.trace(), 0);
    EXPECT_EQ(a.frobeniusNorm2(), 96);
    EXPECT_EQ(M(3, 0, 0, 0, 4, 0, 0, 0, 0).frobeniusNorm(), 5);
    // The largest row sum of absolute values: the rows give 6, 6 and 1 + 5 + 6 = 12. normOne takes
    // columns instead, 3, 10 and 3 + 2 + 6 = 11, so swapping the two would show here.
    EXPECT_EQ(a.normInfinity(), 12);
    EXPECT_EQ(a.normOne(), 11);
    EXPECT_EQ(a.normMax(), 6);
    EXPECT_EQ(a.distance2(b), 1 + 1 + 25 + 9 + 9 + 9 + 1 + 36 + 64);
    EXPECT_EQ(UTdistance2(a, b), a.distance2(b));
    EXPECT_EQ(a.innerProduct(b), 2 + 0 - 6 + 0 + 4 - 2 + 0 - 5 - 12);
    EXPECT_EQ(a.rowDot(0, 2), 2 - 5 - 18);
    EXPECT_EQ(a.rowDot(1, 1), 20);
    // A row index outside 0-2 gives 0 in either position, with no read past the matrix expected.
    EXPECT_EQ(a.rowDot(3, 0), 0);
    EXPECT_EQ(a.rowDot(0, 3), 0);
    EXPECT_EQ(M::entries(), 9);

    // Cofactors: rows of A against rows of cofactors give det·I; outside 0-2 they are 0.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
        {
            T sum = 0;
            // For i == k this is the expansion of the determinant along row i. For i != k it
            // expands a matrix with two equal rows, which must be 0, so a wrong sign or a
            // transposed cofactor shows up.
            for (int j = 0; j < 3; ++j)
                sum += a(i, j) * a.cofactor(k, j);
            EXPECT_EQ(sum, i == k ? -38 : 0) << i << k;
        }
    EXPECT_EQ(a.cofactor(0, 1), -2); // -(0·-6 - -2·1)
    EXPECT_EQ(a.cofactor(3, 0), 0);
    EXPECT_EQ(a.cofactor(0, -1), 0);

    // Starts at -1, which no valid call returns, so an output left unwritten on the first pass
    // can't pass for an index.
    int first = -1, second = -1;
    const int expected[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    for (int k = 0; k < 3; ++k)
    {
        // The two indices other than k come back in ascending order; for k = 1 that is 0 and 2.
        M::complementIndices(k, first, second);
        EXPECT_EQ(first, expected[k][0]);
        EXPECT_EQ(second, expected[k][1]);
    }
    M::complementIndices(3, first, second);
    EXPECT_EQ(first, 0); // left as it was
    EXPECT_EQ(second, 1);

    // Equal matrices hash equally; the hash reads all nine elements.
    M c = a;
    EXPECT_EQ(c.hash(), a.hash());
    // The last element is the one changed, so a hash that stopped early would still match a.
    c(2, 2) = 7;
    EXPECT_NE(c.hash(), a.hash());
}

TYPED_TEST(UT_Matrix3TMeasure, Predicates)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const M id(1.0);
    EXPECT_TRUE(id.isIdentity());
    // Zeros are compared by value, so -0.0 counts as 0 off the diagonal.
    EXPECT_TRUE(M(1, -0.0, 0, 0, 1, -0.0, 0, 0, 1).isIdentity());
    // One representable step above 1 is enough to fail: the identity check has no tolerance.
    EXPECT_FALSE(M(1, 0, 0, 0, 1, 0, 0, 0, std::nextafter(T(1), T(2))).isIdentity());
    EXPECT_TRUE(M(-0.0).isZero());
    EXPECT_FALSE(M(0, 0, 0, 0, 0, 0, 0, nan, 0).isZero());

    // The same object is equal to itself without a look, NaN or not.
    const M withNaN(1, 2, 3, 4, nan, 6, 7, 8, 9);
    EXPECT_TRUE(withNaN.isEqual(withNaN, 0));
    EXPECT_TRUE(withNaN.isEqualUlps(withNaN, 0));
    const M copy = withNaN;
    // The copy holds the same NaN, but it is another object, so the elements are compared. A
    // difference with NaN is NaN and lies within no tolerance, not even 1.
    EXPECT_FALSE(withNaN.isEqual(copy, 1));

    // Tolerances are inclusive.
    const M a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    M b = a;
    // 6 against 6.5 differs by exactly 0.5 in both types, which puts the first check right on the
    // boundary.
    b(1, 2) = T(6.5);
    EXPECT_TRUE(a.isEqual(b, T(0.5)));
    EXPECT_FALSE(a.isEqual(b, T(0.25)));
    // Units in the last place, beyond the absolute tolerance: one step up counts at 1, not
    // at 0; the sign must agree.
    M big = a;
    big(2, 0) = 4096;
    b = big;
    // The step above 4096 is 2^-11 (about 4.9e-4) in float and 2^-40 (about 9.1e-13) in double.
    // Both are well above the near-zero differences accepted further down, so only the ULP count
    // can decide.
    b(2, 0) = std::nextafter(T(4096), T(5000));
    EXPECT_TRUE(big.isEqualUlps(b, 1));
    EXPECT_FALSE(big.isEqualUlps(b, 0));
    b(2, 0) = -4096;
    EXPECT_FALSE(big.isEqualUlps(b, 1000));
    // Values near zero are equal whatever their ULP distance.
    const T tiny = sizeof(T) == 4 ? T(5e-7) : T(5e-16);
    EXPECT_TRUE(M(0.0).isEqualUlps(M(tiny), 0));

    EXPECT_TRUE(M(1, 2, 3, 2, 5, 6, 3, 6, 9).isSymmetric(0));
    EXPECT_TRUE(M(1, 2, 3, 2.5, 5, 6, 3, 6, 9).isSymmetric(T(0.5)));
    EXPECT_FALSE(M(1, 2, 3, 2.5, 5, 6, 3, 6, 9).isSymmetric(T(0.25)));
    // Only the three elements above the diagonal are looked at, by absolute value: 0.5, -0.5 and
    // 0.5 are all within the bound, and the 9s below don't matter.
    EXPECT_TRUE(M(1, 0.5, -0.5, 9, 1, 0.5, 9, 9, 1).isLowerTriangular(T(0.5)));
    EXPECT_FALSE(M(1, 0, 0, 0, 1, 0.75, 0, 0, 1).isLowerTriangular(T(0.5)));

    // Unit rows and columns, orthogonal or not.
    EXPECT_TRUE(M(0, 1, 0, 1, 0, 0, 0, 0, 1).hasUnitRowsAndColumns());
    EXPECT_TRUE(M(0, 0, -1, 0, 1, 0, -1, 0, 0).hasUnitRowsAndColumns());
    // A product of rotations has rows and columns that are off unit length by rounding, so this
    // check needs a tolerance, unlike isIdentity.
    EXPECT_TRUE((m3::rz<T>(0.3) * m3::rx<T>(1.1)).hasUnitRowsAndColumns());
    EXPECT_FALSE(M(1, 0, 0, 1, 0, 0, 1, 0, 0).hasUnitRowsAndColumns()); // column 0 is √3
    // A length of 1.0001 is refused and 1.000004 accepted, in float as in double: the cut lies
    // between these two and does not shrink with the precision of T.
    EXPECT_FALSE(m3::diag<T>(1, 1, 1.0001).hasUnitRowsAndColumns());
    EXPECT_TRUE(m3::diag<T>(1, 1, 1.000004).hasUnitRowsAndColumns());
}

TYPED_TEST(UT_Matrix3TMeasure, Constructions)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const M& id = M::identityMatrix();
    // Both calls must return a reference to the same object, not to a fresh matrix.
    EXPECT_EQ(&id, &M::identityMatrix());
    EXPECT_TRUE(sameElementArray(id.data(), {1, 0, 0, 0, 1, 0, 0, 0, 1}));
    M m(5.0);
    m.identity();
    EXPECT_TRUE(m.isIdentity());

    // Axis codes: 2 is Y, 4 is Z, anything else X.
    const T angle = T(0.7);
    for (int code : {0, 1, 3, -1})
        EXPECT_LT(m3::maxDifference(M::rotationMatrix(code, angle), m3::rx<T>(angle)), 1e-7)
            << code;
    EXPECT_LT(m3::maxDifference(M::rotationMatrix(2, angle), m3::ry<T>(angle)), 1e-7);
    EXPECT_LT(m3::maxDifference(M::rotationMatrix(4, angle), m3::rz<T>(angle)), 1e-7);

    const M a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    UT_SymmetricMatrix3T<T> packed;
    EXPECT_EQ(&a.lowerTriangle(packed), &packed);
    // The packed order goes row by row through the lower triangle: (0,0), (1,0), (1,1), (2,0),
    // (2,1), (2,2).
    EXPECT_TRUE(sameElementArray(packed.data(), {1, 4, 5, 7, 8, 9}));
    a.upperTriangle(packed);
    // The same slots filled from the mirrored elements: the slot that held a(1,0) = 4 now holds
    // a(0,1) = 2. For a matrix that isn't symmetric the two calls therefore differ.
    EXPECT_TRUE(sameElementArray(packed.data(), {1, 2, 5, 3, 6, 9}));
    M t;
    EXPECT_EQ(&a.transposed(t), &t);
    EXPECT_EQ(t, M(1, 4, 7, 2, 5, 8, 3, 6, 9));
    M self = a;
    // Source and destination are the same object here, so the result must not depend on elements
    // that were already overwritten.
    self.transposed(self);
    EXPECT_EQ(self, t);
    self.transpose();
    EXPECT_EQ(self, a);
    self.negate();
    EXPECT_EQ(self, M(-1, -2, -3, -4, -5, -6, -7, -8, -9));
}

// Appending multiplies on the right and acts on columns, prepending multiplies on the left and
// acts on rows. Since a is not symmetric and doesn't commute with the factors, a call that used
// the wrong side would give another matrix.
TYPED_TEST(UT_Matrix3TMeasure, TransformsAppendOrPrependTheirFactor)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const M a(2, -1, 3, 0.5, 4, -2, 1, 5, -6);
    const M k(1.5, 0, 0, 0, -2, 0, 0, 0, 0.25);
    const M h = m3::shear<T>(0.5, -1.5, 2);
    // The offset sits in row 2, as points are row vectors.
    const M tr(1, 0, 0, 0, 1, 0, 3, -4, 1);
    // Applies one transform to a fresh copy of a, so no check sees the effect of an earlier one.
    // The parameter is a plain function pointer, so the lambdas passed in can't capture anything.
    const auto after = [&a](void (*apply)(M&)) {
        M m = a;
        apply(m);
        return m;
    };
    // Exact for these values: each product has at most one rounding-free term per step.
    EXPECT_EQ(after([](M& m) { m.scale(1.5, -2, 0.25); }), a * k);
    EXPECT_EQ(after([](M& m) { m.scale(UT_Vector3T<T>(1.5, -2, 0.25)); }), a * k);
    EXPECT_EQ(after([](M& m) { m.prescale(1.5, -2, 0.25); }), k * a);
    EXPECT_EQ(after([](M& m) { m.prescale(UT_Vector3T<T>(1.5, -2, 0.25)); }), k * a);
    EXPECT_EQ(after([](M& m) { m.shear(0.5, -1.5, 2); }), a * h);
    EXPECT_EQ(after([](M& m) { m.shear(UT_Vector3T<T>(0.5, -1.5, 2)); }), a * h);
    EXPECT_EQ(after([](M& m) { m.shearXY(0.5); }), a * m3::shear<T>(0.5, 0, 0));
    EXPECT_EQ(after([](M& m) { m.shearXZ(-1.5); }), a * m3::shear<T>(0, -1.5, 0));
    EXPECT_EQ(after([](M& m) { m.shearYZ(2); }), a * m3::shear<T>(0, 0, 2));
    // Each row gains its column 2 times the offset: row 0, (2, -1, 3), becomes (2 + 9, -1 - 12, 3)
    // = (11, -13, 3).
    EXPECT_EQ(after([](M& m) { m.translate(3, -4); }), a * tr);
    EXPECT_EQ(after([](M& m) { m.translate(UT_Vector2T<T>(3, -4)); }), a * tr);
    // Here only row 2 changes, by 3 times row 0 and -4 times row 1: (1, 5, -6) becomes (5, -14,
    // 11).
    EXPECT_EQ(after([](M& m) { m.pretranslate(3, -4); }), tr * a);
    EXPECT_EQ(after([](M& m) { m.pretranslate(UT_Vector2T<T>(3, -4)); }), tr * a);

    // Axis rotations by code; an unknown code changes nothing.
    const T angle = T(0.3);
    const double e = 10 * m3::tolerance<T>;
    struct Axis
    {
        int code;
        M r;
    };
    for (const Axis& axis : {Axis{1, m3::rx<T>(angle)}, Axis{2, m3::ry<T>(angle)},
                             Axis{4, m3::rz<T>(angle)}})
    {
        M m = a;
        m.rotate(axis.code, angle);
        EXPECT_LT(m3::maxDifference(m, a * axis.r), e) << axis.code;
        m = a;
        m.prerotate(axis.code, angle);
        EXPECT_LT(m3::maxDifference(m, axis.r * a), e) << axis.code;
    }
    // rotationMatrix turns 0 and 3 into a rotation about X, whereas rotate and prerotate ignore
    // them. Equality is exact because no arithmetic may touch the elements.
    for (int code : {0, 3, 5})
    {
        M m = a;
        m.rotate(code, angle);
        m.prerotate(code, angle);
        EXPECT_EQ(m, a) << code;
    }
}

TYPED_TEST(UT_Matrix3TMeasure, EulerRotationsFollowTheOrder)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const M a(2, -1, 3, 0.5, 4, -2, 1, 5, -6);
    const double e = 40 * m3::tolerance<T>;
    const T rx = T(0.4), ry = T(-1.1), rz = T(2.3);
    for (int trs = 0; trs < 6; ++trs)
        for (int code = 0; code < 6; ++code)
        {
            const UT_TransformOrder order(trs, code);
            // The expected rotation depends on the rotation code alone, so all six settings of trs
            // must give the same result.
            const M r = m3::compose<T>(code, rx, ry, rz);
            M m = a;
            m.rotate(rx, ry, rz, order);
            EXPECT_LT(m3::maxDifference(m, a * r), e) << trs << code;
            m = a;
            m.rotate(UT_Vector3T<T>(rx, ry, rz), order);
            EXPECT_LT(m3::maxDifference(m, a * r), e) << trs << code;
            m = a;
            m.prerotate(rx, ry, rz, order);
            EXPECT_LT(m3::maxDifference(m, r * a), e) << trs << code;
            m = a;
            m.prerotate(UT_Vector3T<T>(rx, ry, rz), order);
            EXPECT_LT(m3::maxDifference(m, r * a), e) << trs << code;
        }

    // A zero angle is skipped, not applied: a rotation about Y would mix the infinity in
    // column 2 into column 0 as NaN.
    const T inf = std::numeric_limits<T>::infinity();
    // A rotation about X appended to the matrix mixes columns 1 and 2 only, so column 0 must come
    // through exactly.
    M m(1, 2, inf, 3, 4, 0, 5, 6, 0);
    m.rotate(rx, 0, 0, UT_TransformOrder(0, 0));
    EXPECT_EQ(m(0, 0), 1);
    EXPECT_EQ(m(1, 0), 3);
    // A rotation about Z prepended to the matrix mixes rows 0 and 1 only; row 2, with its
    // infinity, must stay as it is.
    M p(1, 2, 3, 4, 5, 6, inf, 0, 0);
    p.prerotate(0, 0, rz, UT_TransformOrder(0, 0));
    EXPECT_EQ(p(2, 0), inf);
    EXPECT_EQ(p(2, 1), 0);
}

TEST(UT_Matrix3TMeasureTest, ProductWithA4x4Block)
{
    // The 9s fill the fourth row and column. The product must use only the upper left 3x3 block,
    // so any 9 that got in would change the result.
    const UT_Matrix4T<double> k(2, 1, 0.5, 9, -1, 3, 0, 9, 0.25, 1, 1, 9, 9, 9, 9, 9);
    const UT_Matrix3T<double> block(2, 1, 0.5, -1, 3, 0, 0.25, 1, 1);
    UT_Matrix3T<double> m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const UT_Matrix3T<double> expected = m * block;
    m *= k;
    EXPECT_EQ(m, expected);
    UT_Matrix3T<float> f(1, 2, 3, 4, 5, 6, 7, 8, 9);
    f *= UT_Matrix4T<float>(2, 1, 0.5, 9, -1, 3, 0, 9, 0.25, 1, 1, 9, 9, 9, 9, 9);
    EXPECT_EQ(f, m3::convert<float>(expected));

    // A double block with a float matrix sums in double and rounds once: 1 + 2^-24 + 2^-50
    // becomes 1 + 2^-23, where float arithmetic would round 2^-24 + 1 to 1.
    UT_Matrix3T<float> ones(1, 1, 0, 0, 1, 0, 0, 0, 1);
    UT_Matrix4T<double> d(1.0);
    // The 2^-50 lifts the sum just over the midpoint between 1 and 1 + 2^-23. Without it the tie
    // would round to the even neighbour, 1, and both ways of computing would agree.
    d(1, 0) = 0x1p-24 + 0x1p-50;
    ones *= d;
    EXPECT_EQ(ones(0, 0), 1 + 0x1p-23f);
}
} // namespace

namespace
{
// Runs the table for one floating-point type. UTextractQuarterTurns returns the number of quarter
// turns modulo 4 and sets the angle to 0 when it is an exact multiple of 90; otherwise it returns
// 0 and leaves the angle alone.
template <typename F>
void checkQuarterTurns()
{
    struct Case
    {
        double angle;
        // Reduced to 0-3, also for negative angles: -630 is -7 quarter turns, and -7 + 8 = 1.
        int turns;
        // Tells a whole turn from an angle that isn't a multiple, as both return 0: 360 is
        // cleared, 45 is kept.
        bool cleared;
    };
    // 2^63 quarter turns, one more than the largest signed 64-bit integer.
    const double huge = 0x1p63 * 90;
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {90, 1, true},       {-90, 3, true},        {180, 2, true},     {-180, 2, true},
        {270, 3, true},      {-270, 1, true},       {360, 0, true},     {-360, 0, true},
        {450, 1, true},      {-450, 3, true},       {900, 2, true},     {720, 0, true},
        {-630, 1, true},     {0, 0, false},         {45, 0, false},     {90.5, 0, false},
        {-89.75, 0, false},  {460, 0, false},       {1e6 + 0.5, 0, false},
        // Large exact multiples, down the 64-bit path: q = 2^47 + 1 and -(2^47 + 1).
        {90 * (0x1p47 + 1), 1, true}, {-90 * (0x1p47 + 1), 3, true},
        {90 * 0x1p62, 0, true},
        // No count fits: left as they are, with nothing undefined on the way.
        {huge, 0, false},    {-huge, 0, false},     {1e300, 0, false},  {inf, 0, false},
        {-inf, 0, false},
    };
    for (const Case& c : cases)
    {
        const F original = F(c.angle);
        // Rounding could turn an angle into a different multiple or none at all. 90·(2^47 + 1),
        // for one, needs more bits than a float has.
        if (double(original) != c.angle)
            continue; // not exact in float; the double run covers it
        // The call changes its argument, so the original is kept for the comparison.
        F angle = original;
        EXPECT_EQ(UTextractQuarterTurns(angle), c.turns) << c.angle;
        if (c.cleared)
            EXPECT_EQ(angle, 0) << c.angle;
        else
            EXPECT_EQ(angle, original) << c.angle;
    }
    // NaN has its own check: it is unequal to itself, so in the table the exactness test above
    // would skip it.
    F nan = std::numeric_limits<F>::quiet_NaN();
    EXPECT_EQ(UTextractQuarterTurns(nan), 0);
    EXPECT_TRUE(std::isnan(nan));
}
} // namespace

TEST(UT_Matrix3TMeasureTest, ExtractQuarterTurns)
{
    checkQuarterTurns<double>();
    checkQuarterTurns<float>();
}
