// Rotations, outer-product updates, reflections and the QL scale/shear extraction of the 3x3
// matrix.
#include "Matrix3Builders.h"

#include <tests/support/ElementCompare.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
template <typename T>
class UT_Matrix3TRotation : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
// Each TYPED_TEST below is compiled and run once with TypeParam = float and once with double, so
// bounds written as multiples of m3::tolerance<T> follow the precision under test.
TYPED_TEST_SUITE(UT_Matrix3TRotation, Reals);

// Rounded to T before use, so a quarter turn is not exact: cos(T(thePi / 2)) is about -4.4e-8 in
// float and 6.1e-17 in double, not zero.
constexpr double thePi = 3.141592653589793;

// Appending forms M·R and prepending R·M. With row vectors an appended rotation acts after M, a
// prepended one before it.
TYPED_TEST(UT_Matrix3TRotation, ElementaryRotationsAppendOrPrepend)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const double tol = m3::tolerance<T>;
    const M general(1, 2, 3, -4, 5, 6, 7, -8, 9);
    struct Axis
    {
        // Pointers to members let one loop body cover the three axes; matrix supplies the
        // reference rotation for the same axis.
        void (M::*rotate)(T);
        void (M::*prerotate)(T);
        M (*matrix)(double);
    };
    const Axis axes[] = {{&M::rotateX, &M::prerotateX, &m3::rx<T>},
                         {&M::rotateY, &M::prerotateY, &m3::ry<T>},
                         {&M::rotateZ, &M::prerotateZ, &m3::rz<T>}};
    // k is the index into axes and also the coordinate that the rotation leaves alone, so the
    // table has to stay in the order X, Y, Z for the infinity checks.
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        const Axis& axis = axes[k];
        const M r = axis.matrix(0.7);
        M after = general, before = general;
        (after.*axis.rotate)(T(0.7));
        (before.*axis.prerotate)(T(0.7));
        EXPECT_LT(m3::maxDifference(after, general * r), 10 * tol);
        EXPECT_LT(m3::maxDifference(before, r * general), 10 * tol);
        // If general commuted with r, the two checks above could not tell the sides apart. This
        // confirms that the sample matrix does separate them.
        EXPECT_GT(m3::maxDifference(after, before), 0.1);

        // The column (row) the rotation leaves alone is never read: infinities there do not
        // spread into the others, as they would through a full product.
        const T inf = std::numeric_limits<T>::infinity();
        M column = general, rowWise = general;
        for (unsigned i = 0; i < 3; ++i)
        {
            // Appending about axis k combines the other two columns, prepending the other two
            // rows, so column k of one copy and row k of the other carry the infinities.
            column(i, k) = inf;
            rowWise(k, i) = inf;
        }
        (column.*axis.rotate)(T(0.7));
        (rowWise.*axis.prerotate)(T(0.7));
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 3; ++j)
            {
                // An equality of two booleans: the infinities must still be in column k as well as
                // be absent from the others.
                EXPECT_EQ(std::isinf(column(i, j)), j == unsigned(k));
                EXPECT_EQ(std::isinf(rowWise(i, j)), i == unsigned(k));
            }
    }

    // On the identity both give the rotation itself, with cos(π/2) as T computes it (zeros
    // of either sign).
    const T c = std::cos(T(thePi / 2)), s = std::sin(T(thePi / 2));
    M a(1.0), b(1.0);
    a.rotateZ(T(thePi / 2));
    b.prerotateZ(T(thePi / 2));
    // Row 0 is the image of x, (c, s, 0), which is y up to rounding. Exact equality works because
    // c and s are taken from the same angle in type T.
    EXPECT_EQ(a, M(c, s, 0, -s, c, 0, 0, 0, 1));
    EXPECT_EQ(b, a);
}

TYPED_TEST(UT_Matrix3TRotation, AngleAxis)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const double tol = m3::tolerance<T>;
    const T a = T(thePi / 2);
    const T c = std::cos(a), s = std::sin(a), t = 1 - c;

    UT_Vector3T<T> axis(0, 0, 2);
    M m;
    // With true the axis is normalised in place, so the caller's vector changes from (0, 0, 2) to
    // (0, 0, 1).
    m.setFromAngleAxis(axis, a, true);
    EXPECT_TRUE(sameElements(axis, {0, 0, 1}));
    EXPECT_LT(m3::maxDifference(m, m3::rz<T>(thePi / 2)), tol);

    // Without normalising, the length enters the matrix: no rotation.
    axis.assign(0, 0, 2);
    m.setFromAngleAxis(axis, a, false);
    EXPECT_TRUE(sameElements(axis, {0, 0, 2}));
    // The axis enters the diagonal squared and the sine terms once: for length 2, m(2, 2) is about
    // 4 and m(0, 1) about 2. Doubling is exact in binary, so exact equality can be expected.
    EXPECT_EQ(m(2, 2), 2 * t * 2 + c);
    EXPECT_EQ(m(0, 1), 2 * s);
    EXPECT_EQ(m(1, 0), -2 * s);

    // The coordinate axes give the elementary rotations; a zero axis gives cos(a)·I.
    M (*const elementary[])(double) = {&m3::rx<T>, &m3::ry<T>, &m3::rz<T>};
    for (unsigned k = 0; k < 3; ++k)
    {
        UT_Vector3T<T> unit(0, 0, 0);
        unit(k) = 1;
        m.setFromAngleAxis(unit, T(0.7), false);
        EXPECT_LT(m3::maxDifference(m, elementary[k](0.7)), tol) << k;
    }
    UT_Vector3T<T> zero(0, 0, 0);
    m.setFromAngleAxis(zero, T(0.7), true);
    const T c7 = std::cos(T(0.7));
    // Normalising a zero axis must not divide by its length: NaN would show here. The terms with
    // axis components vanish and only the cosine on the diagonal is left.
    EXPECT_TRUE(sameElements(m, {c7, 0, 0, 0, c7, 0, 0, 0, c7}));

    // An arbitrary axis: the axis itself is fixed, and rotate/prerotate append/prepend R.
    UT_Vector3T<T> tilted(1, 2, 2);
    m.setFromAngleAxis(tilted, T(1.1), true);
    EXPECT_LT(m3::maxDifference(UTvectorTimesMatrix(tilted, m), tilted), 10 * tol);
    const M general(1, 2, 3, -4, 5, 6, 7, -8, 9);
    M after = general, before = general;
    // tilted was normalised in place by setFromAngleAxis above, so false is right here. Without
    // that earlier call the length 3 of (1, 2, 2) would enter the matrices.
    after.rotate(tilted, T(1.1), false);
    before.prerotate(tilted, T(1.1), false);
    EXPECT_LT(m3::maxDifference(after, general * m), 20 * tol);
    EXPECT_LT(m3::maxDifference(before, m * general), 20 * tol);
}

TEST(UT_Matrix3TRotationTest, DoubleAxisIsNormalisedBeforeRounding)
{
    // 1e-100 is zero as a float: normalised in double first, it is the unit z axis.
    UT_Vector3T<double> axis(0, 0, 1e-100);
    UT_Matrix3T<float> m;
    // The square of 1e-100 is 1e-200, still in the range of double, so a length taken from squares
    // does not vanish either.
    m.setFromAngleAxis(axis, 0.7f, true);
    EXPECT_TRUE(sameElements(axis, {0, 0, 1}));
    EXPECT_LT(m3::maxDifference(m, m3::rz<float>(0.7)), 2e-6);

    UT_Vector3T<float> floatAxis(0, 0, 1);
    UT_Matrix3T<double> d;
    d.setFromAngleAxis(floatAxis, 0.7, false);
    // The components 0 and 1 are exact in float, so a float axis costs no accuracy and the double
    // bound applies.
    EXPECT_LT(m3::maxDifference(d, m3::rz<double>(0.7)), 1e-15);
}

TEST(UT_Matrix3TRotationTest, AddOuterProduct)
{
    UT_Matrix3T<double> m(1.0);
    // Element (i, j) grows by scale · a_i · b_j. With a = x and b = y that is only (0, 1), which
    // becomes 0 + 2·1·1 = 2; swapped vectors would change (1, 0) instead.
    m.addOuterProduct(2, UT_Vector3T<double>(1, 0, 0), UT_Vector3T<double>(0, 1, 0));
    EXPECT_TRUE(sameElements(m, {1, 2, 0, 0, 1, 0, 0, 0, 1}));

    m = UT_Matrix3T<double>(0.0);
    m.addOuterProduct(0.5, UT_Vector3T<float>(1, 2, 4), UT_Vector3T<float>(3, 5, 7));
    // Row 2, for example, is 0.5 · 4 · (3, 5, 7) = (6, 10, 14). The values are exact in float and
    // double, so mixing the types shows no rounding.
    EXPECT_TRUE(sameElements(m, {1.5, 2.5, 3.5, 3, 5, 7, 6, 10, 14}));

    // A float matrix with double vectors sums in double and rounds once: 1 + (2^-24 + 2^-50)
    // rounds up to 1 + 2^-23; the vector rounded to float first would leave 1.
    UT_Matrix3T<float> f(1, 1, 1, 1, 1, 1, 1, 1, 1);
    // The two bits lie 26 places apart. A double holds both, while the 24-bit significand of a
    // float drops the lower one.
    const double d = 0x1p-24 + 0x1p-50;
    f.addOuterProduct(1, UT_Vector3T<double>(1, 1, 1), UT_Vector3T<double>(d, d, d));
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(f.data()[k], 1 + 0x1p-23f);
}

TYPED_TEST(UT_Matrix3TRotation, ScaleAlong)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    UT_Vector3T<T> d(0, 0, 2);
    M m(1.0);
    m.scaleAlong(d, 3, true);
    // Along the unit direction d the matrix is multiplied on the right by I + (scale - 1)·d·dᵀ.
    // Here only the zz element changes: 1 + (3 - 1)·1·1 = 3.
    EXPECT_TRUE(sameElements(m, {1, 0, 0, 0, 1, 0, 0, 0, 3}));
    EXPECT_TRUE(sameElements(d, {0, 0, 1}));

    // Along (1, 1, 0): that direction is stretched by 4, the ones across it stay.
    UT_Vector3T<T> diagonal(1, 1, 0);
    m = M(1.0);
    // After normalising, d·dᵀ has 0.5 in its upper 2x2 block, so m becomes 2.5 on the first two
    // diagonal elements and 1.5 beside them. Then (1, 1, 0) goes to (4, 4, 0) and (1, -1, 0)
    // stays.
    m.scaleAlong(diagonal, 4, true);
    const double tol = m3::tolerance<T>;
    const auto image = [&m](T x, T y, T z) {
        return UTvectorTimesMatrix(UT_Vector3T<T>(x, y, z), m);
    };
    EXPECT_LT(m3::maxDifference(image(1, 1, 0), UT_Vector3T<T>(4, 4, 0)), 10 * tol);
    EXPECT_LT(m3::maxDifference(image(1, -1, 0), UT_Vector3T<T>(1, -1, 0)), 10 * tol);
    EXPECT_LT(m3::maxDifference(image(0, 0, 5), UT_Vector3T<T>(0, 0, 5)), 10 * tol);

    // The scale applies after M; a zero direction leaves M.
    const M general(1, 2, 3, -4, 5, 6, 7, -8, 9);
    M after = general;
    UT_Vector3T<T> z(0, 0, 1);
    after.scaleAlong(z, 3, false);
    // Scaling after M multiplies column 2: 3, 6, 9 become 9, 18, 27. Scaling before M would have
    // changed row 2 instead.
    EXPECT_TRUE(sameElements(after, {1, 2, 9, -4, 5, 18, 7, -8, 27}));
    UT_Vector3T<T> none(0, 0, 0);
    after = general;
    after.scaleAlong(none, 3, true);
    // Exact equality, although normalising was asked for: a zero direction must neither introduce
    // NaN nor round the elements.
    EXPECT_EQ(after, general);
}

TYPED_TEST(UT_Matrix3TRotation, LeftMultSymmetric)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const M general(1, 2, 3, -4, 5, 6, 7, -8, 9);
    M m = general;
    // The six arguments are the lower triangle row by row: 00, 10, 11, 20, 21, 22.
    m.leftMultSymmetric(UT_SymmetricMatrix3T<T>(0, 1, 0, 0, 0, 1)); // exchanges x and y
    EXPECT_TRUE(sameElements(m, {-4, 5, 6, 1, 2, 3, 7, -8, 9}));

    const UT_SymmetricMatrix3T<T> s(2, -1, 3, 0.5, 4, -2);
    m = general;
    m.leftMultSymmetric(s);
    const M full(2, -1, 0.5, -1, 3, 4, 0.5, 4, -2);
    // The elements are small multiples of 0.5, so products and sums are exact and the order of
    // summation cannot make the two sides differ.
    EXPECT_EQ(m, full * general);
}

// Writes a symmetric matrix out in full, reading both (i, j) and (j, i) through its accessor, so
// that the ordinary 3x3 product can be used on it.
template <typename T>
UT_Matrix3T<T> expand(const UT_SymmetricMatrix3T<T>& s)
{
    UT_Matrix3T<T> m;
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            m(i, j) = s(i, j);
    return m;
}

TYPED_TEST(UT_Matrix3TRotation, HouseholderReflections)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const double tol = m3::tolerance<T>;

    // Column 1: (m01, m11) goes to (0, n) with n >= 0, from either sign of m11; row 2 stays.
    struct Column1
    {
        // n is the length of (m01, m11), which a reflection preserves: for (3, -4) it is 5.
        double m01, m11, n;
    };
    for (const Column1& c : {Column1{3, 4, 5}, Column1{3, -4, 5}, Column1{-5, 12, 13},
                             Column1{1e-3, -1, std::hypot(1e-3, 1)}})
    {
        // Only m01 and m11 vary between the cases. The other elements are filler, with a nonzero
        // m21 = 8 to show that row 2 takes no part in this step.
        const M m(0.25, T(c.m01), 7, -1, T(c.m11), 2, 9, 8, 6);
        const UT_SymmetricMatrix3T<T> h = UThouseholderColumn1(m);
        M hm = m;
        hm.leftMultSymmetric(h);
        EXPECT_NEAR(hm(0, 1), 0, 10 * tol) << c.m01 << " " << c.m11;
        EXPECT_NEAR(hm(1, 1), c.n, 10 * tol * c.n);
        // Compared exactly: row 2 must pass through unrounded, which needs row 2 of the reflection
        // to be (0, 0, 1).
        EXPECT_TRUE(sameElements(UT_Vector3T<T>(hm(2, 0), hm(2, 1), hm(2, 2)), {9, 8, 6}));
        // A reflection is its own inverse, so H·H must be the identity. This would expose a
        // wrongly scaled H that still happened to clear m01.
        EXPECT_LT(m3::maxDifference(expand(h) * expand(h), M(1.0)), 10 * tol);
    }
    const M m01zero(1, 0, 2, 3, -4, 5, 6, 7, 8);
    // When m01 is already zero the result is the identity, even though m11 = -4 is negative. The
    // sign rule of the cases above does not extend to this one, and callers may be left with a
    // negative diagonal.
    EXPECT_TRUE(sameElements(UThouseholderColumn1(m01zero), {1, 0, 1, 0, 0, 1}));

    // Column 2: (m02, m12, m22) goes to (0, 0, n).
    struct Column2
    {
        double m02, m12, m22, n;
    };
    // The lengths are whole numbers, such as sqrt(4 + 9 + 36) = 7. The last case has m22 = 0, so
    // the whole length has to come from another row.
    for (const Column2& c : {Column2{2, 3, 6, 7}, Column2{2, 3, -6, 7}, Column2{0, 4, -3, 5},
                             Column2{1, 0, 0, 1}})
    {
        const M m(0.5, -2, T(c.m02), 4, 1, T(c.m12), -3, 2, T(c.m22));
        M hm = m;
        hm.leftMultSymmetric(UThouseholderColumn2(m));
        EXPECT_NEAR(hm(0, 2), 0, 10 * tol) << c.m02 << " " << c.m12 << " " << c.m22;
        EXPECT_NEAR(hm(1, 2), 0, 10 * tol);
        EXPECT_NEAR(hm(2, 2), c.n, 10 * tol * c.n);
    }
    const M column2zero(1, 2, 0, 3, 4, 0, 5, 6, -7);
    // As for column 1, nothing to clear means the identity, and m22 keeps its value -7.
    EXPECT_TRUE(sameElements(UThouseholderColumn2(column2zero), {1, 0, 1, 0, 0, 1}));
}

/// Q·diag(scales)·H as the QL extraction describes its input.
template <typename T>
UT_Matrix3T<T> qlProduct(const UT_Matrix3T<T>& q, const UT_Vector3T<T>& s, const UT_Vector3T<T>& h)
{
    return q * m3::diag<T>(s.x(), s.y(), s.z()) * m3::shear<T>(h.x(), h.y(), h.z());
}

TYPED_TEST(UT_Matrix3TRotation, QlScaleShearCases)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const double tol = m3::tolerance<T>;
    struct Case
    {
        const char* name;
        M input;
        M q;
        UT_Vector3T<T> scales, shears;
    };
    const UT_Vector3T<T> none(0, 0, 0);
    // Q is kept a rotation, so a mirroring input leaves an odd number of negative scales: one for
    // diag(-2, 3, 4), three for the axis swap. Two negative signs, as in diag(-2, -3, 4), amount
    // to a half turn and move into Q.
    const Case cases[] = {
        {"diag(2, 3, 4)", m3::diag<T>(2, 3, 4), M(1.0), {2, 3, 4}, none},
        {"diag(-2, 3, 4)", m3::diag<T>(-2, 3, 4), M(1.0), {-2, 3, 4}, none},
        {"diag(-2, -3, 4)", m3::diag<T>(-2, -3, 4), m3::diag<T>(-1, -1, 1), {2, 3, 4}, none},
        {"axis swap", M(0, 1, 0, 1, 0, 0, 0, 0, 1), M(0, -1, 0, -1, 0, 0, 0, 0, -1), {-1, -1, -1},
         none},
        {"Rz(0.3)·diag(2, 3, 4)", m3::rz<T>(0.3) * m3::diag<T>(2, 3, 4), m3::rz<T>(0.3),
         {2, 3, 4}, none},
        {"diag(2, 3, 4)·H", m3::diag<T>(2, 3, 4) * m3::shear<T>(0.5, 0.25, 0.75), M(1.0),
         {2, 3, 4}, {0.5, 0.25, 0.75}},
        {"Rx(1)·diag(2, 3, 4)·H",
         m3::rx<T>(1) * m3::diag<T>(2, 3, 4) * m3::shear<T>(0.5, 0.25, 0.75), m3::rx<T>(1),
         {2, 3, 4}, {0.5, 0.25, 0.75}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        M m = c.input;
        UT_Vector3T<T> scales, shears;
        // The call replaces m by Q, which is why each run starts from a fresh copy of the input.
        m.qlScaleShear(scales, &shears);
        EXPECT_LT(m3::maxDifference(m, c.q), 10 * tol);
        EXPECT_LT(m3::maxDifference(scales, c.scales), 10 * tol);
        EXPECT_LT(m3::maxDifference(shears, c.shears), 10 * tol);

        M withoutShears = c.input;
        UT_Vector3T<T> again;
        withoutShears.qlScaleShear(again, nullptr);
        // Passing nullptr for the shears drops only that output; Q must be identical to the last
        // bit.
        EXPECT_EQ(withoutShears, m);
        EXPECT_EQ(again.x(), scales.x());
    }
}

TEST(UT_Matrix3TRotationTest, QlScaleShearRandom)
{
    // The factors reproduce the input and Q is a rotation; the scales are all non-negative
    // unless M mirrors, and then an odd number of them is negative.
    std::mt19937_64 g(46);
    for (int n = 0; n < 300; ++n)
    {
        const UT_Matrix3T<double> input = m3::random<double>(g);
        UT_Matrix3T<double> q = input;
        UT_Vector3T<double> s, h;
        q.qlScaleShear(s, &h);
        const UT_Matrix3T<double> lower = m3::diag<double>(s.x(), s.y(), s.z()) *
                                          m3::shear<double>(h.x(), h.y(), h.z());
        // The rounding error grows with the size of the factors, so the bound is scaled by the sum
        // of the absolute scales.
        const double size = std::abs(s.x()) + std::abs(s.y()) + std::abs(s.z());
        ASSERT_LT(m3::maxDifference(q * lower, input), 1e-13 * size) << n;
        ASSERT_EQ(q.isNotOrthonormal(), 0);
        // isNotOrthonormal also accepts reflections, so the determinant is needed to establish
        // that Q is a rotation.
        EXPECT_NEAR(m3::det(q), 1, 1e-12);
        const int negative = (s.x() < 0) + (s.y() < 0) + (s.z() < 0);
        if (m3::det(input) > 0)
            EXPECT_EQ(negative, 0) << n;
        else
            EXPECT_EQ(negative % 2, 1) << n;

        // Float outputs from the double matrix are the double results rounded.
        UT_Matrix3T<double> q2 = input;
        UT_Vector3T<float> fs, fh;
        q2.qlScaleShear(fs, &fh);
        EXPECT_EQ(q2, q);
        // Exact, since the work is done in the matrix's type and only the output is narrowed.
        EXPECT_EQ(fs.y(), float(s.y()));
        EXPECT_NEAR(fh.x(), h.x(), 1e-6 * std::max(1.0, std::abs(h.x())));
    }
}

TYPED_TEST(UT_Matrix3TRotation, QlScaleShear2D)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const double tol = m3::tolerance<T>;
    M m = m3::diag<T>(-1, 1, 1);
    UT_Vector2T<T> scales;
    // A preset value that is not the expected one, so the zero below proves that the shear was
    // written.
    T shear = 7;
    m.qlScaleShear2D(scales, &shear);
    EXPECT_TRUE(sameElements(scales, {-1, 1}));
    EXPECT_EQ(shear, 0);
    EXPECT_EQ(m, M(1.0));

    // Maps of both orientations: Q·L reproduces the 2x2 and Q is a rotation in the plane;
    // the scales are non-negative unless the map mirrors, and then one is negative.
    std::mt19937_64 g(462);
    std::uniform_real_distribution<double> u(-2, 2);
    for (int n = 0; n < 200; ++n)
    {
        // The third row and column are those of the identity, so the map acts in the xy plane
        // alone.
        const M input(T(u(g)), T(u(g)), 0, T(u(g)), T(u(g)), 0, 0, 0, 1);
        M q = input;
        q.qlScaleShear2D(scales, &shear);
        // The shear is stored relative to the second scale: scales (2, 3) and shear 0.5 give the
        // rows (2, 0) and (1.5, 3).
        const M lower(scales.x(), 0, 0, shear * scales.y(), scales.y(), 0, 0, 0, 1);
        ASSERT_LT(m3::maxDifference(q * lower, input), 100 * tol) << n;
        ASSERT_TRUE(sameElements(UT_Vector3T<T>(q(0, 2), q(1, 2), q(2, 2)), {0, 0, 1}));
        ASSERT_TRUE(sameElements(UT_Vector2T<T>(q(2, 0), q(2, 1)), {0, 0}));
        ASSERT_NEAR(m3::det(q), 1, 10 * tol);
        // det(L) is the product of the two scales and det(Q) is 1, so the sign of det(input)
        // decides between no negative scale and exactly one.
        EXPECT_EQ((scales.x() < 0) + (scales.y() < 0), m3::det(input) > 0 ? 0 : 1) << n;

        M withoutShear = input;
        UT_Vector2T<T> again;
        withoutShear.qlScaleShear2D(again, nullptr);
        EXPECT_EQ(withoutShear, q);
        EXPECT_EQ(again.x(), scales.x());
    }
}
} // namespace
