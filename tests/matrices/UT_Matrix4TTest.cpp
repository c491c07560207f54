/*
 * Runs the 4x4 matrix template through googletest, mostly once for float and once for double, from
 * construction and products to hashing and text output. Expected values come from literal element
 * lists on matrices that both types hold exactly, from points sent through the matrix as row
 * vectors, and from products formed by the shared builder helpers. Comparisons are exact, by == or
 * memcmp, where the arithmetic is exact or its order is fixed, and take a tolerance where rounding
 * may differ. Plain transform calls are expected to act on a point after M, the pre- calls before
 * it. The fixture holds no state, so the tests do not depend on their order.
 */
#include <UT/UT_Matrix4T.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_TransformOrder.h>

#include <tests/support/ElementCompare.h>

#include "Matrix4Builders.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace
{
using m4::axisRotation;
using m4::product;
using m4::randomMatrix;

// Sixteen elements and no padding: the memcmp checks below compare sizeof m bytes, and padding
// would bring indeterminate bytes into them.
static_assert(sizeof(UT_Matrix4T<float>) == 64 && sizeof(UT_Matrix4T<double>) == 128);
static_assert(std::is_trivially_copyable_v<UT_Matrix4T<double>>);
static_assert(UT_Matrix4T<float>::entries() == 16);

template <typename T>
class UT_Matrix4TTyped : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_Matrix4TTyped, Reals);

/// A matrix with distinct, exactly representable elements.
template <typename T>
UT_Matrix4T<T> counting()
{
    // Row-major, so element (r, c) is 4r + c + 1, for example (2, 1) = 10. The rows are evenly
    // spaced, row 1 - row 0 = row 2 - row 1, which makes the matrix singular; the determinant test
    // relies on that.
    return UT_Matrix4T<T>(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
}

/// The point (x, y, z) as a row vector through M, w = 1, without division.
template <typename T>
UT_Vector3T<T> apply(const UT_Matrix4T<T>& m, T x, T y, T z)
{
    return UTvectorTimesMatrix(UT_Vector3T<T>(x, y, z), m);
}

template <typename T>
::testing::AssertionResult near(const UT_Vector3T<T>& v, double x, double y, double z)
{
    // An absolute tolerance, suited to the coordinates of size 0 to 6 used here. A NaN coordinate
    // makes its <= false and so ends in the failure branch.
    const double tol = std::is_same_v<T, float> ? 1e-5 : 1e-12;
    if (std::abs(v.x() - x) <= tol && std::abs(v.y() - y) <= tol && std::abs(v.z() - z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << v.x() << ", " << v.y() << ", " << v.z()
                                         << ") vs (" << x << ", " << y << ", " << z << ")";
}

TYPED_TEST(UT_Matrix4TTyped, ConstructionAndAccess)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    // The scalar constructor fills all four diagonal elements, (3, 3) included, so M(2.5) is not
    // an affine scale. Tests that need w = 1 set (3, 3) back afterwards.
    EXPECT_TRUE(sameElements(M(2.5), {2.5, 0, 0, 0, 0, 2.5, 0, 0, 0, 0, 2.5, 0, 0, 0, 0, 2.5}));
    M m = counting<T>();
    EXPECT_EQ(m[2][1], 10);
    EXPECT_EQ(m(3, 0), 13);
    m(1, 2) = -7;
    m[0][3] = -4;
    // Both access forms write to the same row-major storage: (1, 2) is index 4·1 + 2 = 6, and
    // [0][3] is index 3.
    EXPECT_EQ(m.data()[6], -7);
    EXPECT_EQ(m.data()[3], -4);
    // Assigning a scalar also clears the off-diagonal elements, among them the -7 and -4 just
    // written.
    m = 3.0;
    EXPECT_TRUE(sameElements(m, {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3}));
    m.zero();
    EXPECT_TRUE(m.isZero());
    m.identity();
    EXPECT_TRUE(m.isIdentity());
    EXPECT_TRUE(M::getIdentityMatrix().isIdentity());
    // Two calls must return the same object, so the reference can be kept without copying the
    // matrix.
    EXPECT_EQ(&M::getIdentityMatrix(), &M::getIdentityMatrix());
    EXPECT_FALSE(counting<T>().isIdentity());
    EXPECT_FALSE((-M(1.0)).isIdentity());
    EXPECT_TRUE((-M(0.0)).isZero()); // -0 counts as 0
}

TYPED_TEST(UT_Matrix4TTyped, ElementwiseArithmetic)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    EXPECT_TRUE(sameElements(-M(0.0), {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0,
                                       -0.0, -0.0, -0.0, -0.0, -0.0, -0.0}));
    M m = counting<T>();
    m += M(1.0);
    m -= M(2.0);
    // Only the diagonal moves, by +1 - 2: 1, 6, 11, 16 become 0, 5, 10, 15.
    EXPECT_TRUE(sameElements(m, {0, 2, 3, 4, 5, 5, 7, 8, 9, 10, 10, 12, 13, 14, 15, 15}));
    m *= T(0.5);
    EXPECT_EQ(m(0, 1), 1);
    EXPECT_EQ(m(3, 3), 7.5);

    // Division multiplies by one reciprocal: 5·(1/3), not 5/3.
    M d(5.0);
    d /= 3;
    EXPECT_EQ(d(0, 0), T(5) * (T(1) / T(3)));
    EXPECT_NE(d(0, 0), T(5) / T(3));
    M z(1.0);
    // The reciprocal of 0 is infinity: diagonal elements become 1·inf = inf, while off-diagonal
    // ones become 0·inf = NaN.
    z /= 0;
    EXPECT_EQ(z(1, 1), std::numeric_limits<T>::infinity());
    EXPECT_TRUE(std::isnan(z(1, 2)));

    M t = counting<T>();
    t.transpose();
    EXPECT_TRUE(sameElements(t, {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}));
}

TYPED_TEST(UT_Matrix4TTyped, ProductsFollowTheElementFormula)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    uint64_t seed = 7;
    for (int n = 0; n < 50; ++n)
    {
        const M a = randomMatrix<T>(seed), b = randomMatrix<T>(seed);
        const M ab = product(a, b), ba = product(b, a);
        M m = a;
        m *= b;
        // Bitwise equality is stricter than ==: it tells -0 from 0 and leaves no room for
        // rounding, so the member products must sum their terms to the same bits as the helper.
        // Reordering the additions in either one can fail here.
        EXPECT_TRUE(std::memcmp(&m, &ab, sizeof m) == 0);
        m = a;
        m.leftMult(b);
        EXPECT_TRUE(std::memcmp(&m, &ba, sizeof m) == 0);
        // The matrix itself as the argument.
        const M aa = product(a, a);
        // With the matrix as its own argument, a product that stored results before reading all
        // its inputs would mix old and new elements.
        m = a;
        m *= m;
        EXPECT_TRUE(std::memcmp(&m, &aa, sizeof m) == 0);
        m = a;
        m.leftMult(m);
        EXPECT_TRUE(std::memcmp(&m, &aa, sizeof m) == 0);
    }
    // Row vectors: A·B applies A first.
    M a(1.0), b(1.0);
    // (1, 1, 1) is scaled to (2, 2, 2) and then moved to (3, 2, 2). The opposite order would move
    // first and give (4, 2, 2).
    a.scale(2);
    b.translate(1, 0, 0);
    a *= b;
    EXPECT_TRUE(near(apply(a, T(1), T(1), T(1)), 3, 2, 2));
}

TEST(UT_Matrix4TTest, LerpEndsAreExactForDoubleOnly)
{
    // 1e20 swallows the 1 in 1 - 1e20, so a + (b - a)·t gives 0 at t = 1. The double version must
    // still return b there, which plain interpolation cannot do; the float case below expects that
    // 0.
    const UT_Matrix4T<double> a(1e20), b(1.0);
    UT_Matrix4T<double> d;
    d.lerp(a, b, 1.0);
    EXPECT_EQ(d(0, 0), 1);
    d.lerp(a, b, 0.0);
    EXPECT_EQ(d(0, 0), 1e20);
    d.lerp(a, b, 0.5);
    EXPECT_EQ(d(1, 1), 1e20 + (1 - 1e20) * 0.5);
    EXPECT_EQ(d(0, 1), 0);

    const UT_Matrix4T<float> af(1e20), bf(1.0);
    UT_Matrix4T<float> f;
    f.lerp(af, bf, 1.0f);
    EXPECT_EQ(f(0, 0), 0); // 1e20 + (1 - 1e20)
    // A source may be the target.
    f = bf;
    // The target is also the first source: 1 + (3 - 1)·0.5 = 2.
    f.lerp(f, UT_Matrix4T<float>(3.0), 0.5f);
    EXPECT_EQ(f(2, 2), 2);
}

TYPED_TEST(UT_Matrix4TTyped, TransformSteps)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    M m(1.0);
    // The arguments land in (1, 0), (2, 0) and (2, 1), so a row vector gets x + 2y + 3z and y +
    // 4z.
    m.shear(2, 3, 4);
    EXPECT_TRUE(sameElements(m, {1, 0, 0, 0, 2, 1, 0, 0, 3, 4, 1, 0, 0, 0, 0, 1}));
    EXPECT_TRUE(near(apply(m, T(1), T(1), T(1)), 1 + 2 + 3, 1 + 4, 1));
    // Each row's first update reads its old m[r][1].
    m = counting<T>();
    // Row 0 starts as 1, 2, 3: x becomes 1 + 1·2 + 10·3 = 33 and y becomes 2 + 100·3 = 302.
    // Updating y first would feed 302 into x and give 333.
    m.shear(UT_Vector3T<T>(1, 10, 100));
    EXPECT_EQ(m(0, 0), 1 + 2 + 30);
    EXPECT_EQ(m(0, 1), 2 + 300);

    m = M(1.0);
    m.translate(1, 2, 3);
    EXPECT_TRUE(sameElements(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
    // With column 3 = (0, 0, 0, 1) translation only adds to row 3.
    M affine(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1);
    affine.translate(UT_Vector3T<T>(1, 2, 3));
    EXPECT_TRUE(sameElements(affine, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 11, 13, 15, 1}));
    // Otherwise column 3 carries it into every row.
    m = counting<T>();
    // Column 0 gains 1 times column 3: 1 + 4 = 5, 5 + 8 = 13, 9 + 12 = 21, 13 + 16 = 29.
    m.translate(1, 0, 0);
    EXPECT_TRUE(sameElements(m, {5, 2, 3, 4, 13, 6, 7, 8, 21, 10, 11, 12, 29, 14, 15, 16}));

    m = M(2.0);
    m(3, 3) = 1;
    m.pretranslate(1, 2, 3);
    EXPECT_TRUE(sameElements(m, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}));
    m = counting<T>();
    // Pre-translation changes row 3 alone, adding x·row 0 + y·row 1 + z·row 2. Its first element
    // is 13 + 1 - 9 = 5.
    m.pretranslate(UT_Vector3T<T>(1, 0, -1));
    EXPECT_TRUE(sameElements(m, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 5, 6, 7, 8}));

    // Post-multiplied scales touch columns, pre-multiplied ones rows.
    m = counting<T>();
    m.scale(1, 2, 3, 4);
    EXPECT_TRUE(sameElements(m, {1, 4, 9, 16, 5, 12, 21, 32, 9, 20, 33, 48, 13, 28, 45, 64}));
    m = counting<T>();
    // The three-component and uniform forms leave column 3 as it was, as if the fourth factor were
    // 1; the prescale counterparts below leave row 3 alone.
    m.scale(UT_Vector3T<T>(2, 2, 2));
    EXPECT_TRUE(sameElements(m, {2, 4, 6, 4, 10, 12, 14, 8, 18, 20, 22, 12, 26, 28, 30, 16}));
    M u = counting<T>();
    u.scale(T(2));
    EXPECT_EQ(u, m);
    m = counting<T>();
    m.prescale(1, 2, 3, 4);
    EXPECT_TRUE(sameElements(m, {1, 2, 3, 4, 10, 12, 14, 16, 27, 30, 33, 36, 52, 56, 60, 64}));
    m = counting<T>();
    m.prescale(UT_Vector3T<T>(2, 2, 2));
    EXPECT_TRUE(sameElements(m, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 13, 14, 15, 16}));
    u = counting<T>();
    u.prescale(T(2));
    EXPECT_EQ(u, m);

    // Pre- and post-multiplied steps act before and after the matrix.
    m = M(1.0);
    m.translate(1, 0, 0);
    // The prescale reaches the point first: (1, 1, 1) becomes (2, 2, 2), then the translation
    // gives (3, 2, 2). A post-multiplied scale would give (4, 2, 2).
    m.prescale(T(2));
    EXPECT_TRUE(near(apply(m, T(1), T(1), T(1)), 3, 2, 2));
}

TYPED_TEST(UT_Matrix4TTyped, PrerotateAboutOneAxis)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    const T a = T(0.3);
    const T c = std::cos(a), s = std::sin(a);
    M m(1.0);
    m.prerotate(1, a);
    // Positive angles turn counter-clockwise: Y towards Z about X, X towards -Z about Y, and X
    // towards Y about Z.
    EXPECT_TRUE(near(apply(m, T(0), T(1), T(0)), 0, c, s));
    m = M(1.0);
    m.prerotate(2, a);
    EXPECT_TRUE(near(apply(m, T(1), T(0), T(0)), c, 0, -s));
    m = M(1.0);
    m.prerotate(4, a);
    EXPECT_TRUE(near(apply(m, T(1), T(0), T(0)), c, s, 0));

    // R·M, exactly (up to the sign of zeros, which the product's zero terms can change).
    uint64_t seed = 3;
    const M base = randomMatrix<T>(seed);
    for (int axis : {1, 2, 4})
    {
        m = base;
        m.prerotate(axis, a);
        const M expected = product(axisRotation(axis, a), base);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(m.data()[k], expected.data()[k]) << axis << " " << k;
    }
    // Other codes change nothing; a zero angle leaves a finite matrix as it was.
    for (int code : {0, 3, 5, 8})
    {
        // The axis code must be exactly one of 1, 2 and 4. A combination such as 3 is not read as
        // X and Y together.
        m = base;
        m.prerotate(code, a);
        EXPECT_TRUE(std::memcmp(&m, &base, sizeof m) == 0);
    }
    m = base;
    m.prerotate(1, T(0));
    EXPECT_EQ(m, base);
}

TYPED_TEST(UT_Matrix4TTyped, PrerotateInATransformOrder)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    const T rx = T(0.3), ry = T(-0.7), rz = T(1.1);
    const T angles[] = {rx, ry, rz};
    uint64_t seed = 11;
    const M base = randomMatrix<T>(seed);
    // The expected matrix never uses t, so the scale and translate part of the order must have no
    // influence on the result.
    for (int t = 0; t < 6; ++t)
        for (int order = 0; order < 6; ++order)
        {
            // R_first·R_second·R_third·M, the axes taken in the order's rotation sequence.
            const char* letters = UT_TransformOrder::theRotationParseNames[order];
            M expected(1.0);
            for (int k = 0; k < 3; ++k)
            {
                // For "zxy" the letters give axes 2, 0, 1, hence codes 4, 1, 2 with angles rz, rx,
                // ry. Multiplying on the right keeps the first letter leftmost, where it meets the
                // row vector first.
                const int axis = letters[k] - 'x';
                expected *= axisRotation(1 << axis, angles[axis]);
            }
            expected *= base;
            M m = base;
            m.prerotate(rx, ry, rz, UT_TransformOrder(t, order));
            // A tolerance is needed because the expected value multiplies the three rotations
            // together before M; grouping the same factors differently rounds differently.
            EXPECT_TRUE(m.isEqual(expected, std::is_same_v<T, float> ? T(1e-5) : T(1e-13)))
                << t << " " << order;
        }
    // Zero angles are skipped: only X acts, whatever the order.
    M only = base, x = base;
    only.prerotate(UT_Vector3T<T>(rx, 0, 0), UT_TransformOrder(2, 5));
    x.prerotate(1, rx);
    EXPECT_TRUE(std::memcmp(&only, &x, sizeof x) == 0);
    // A NaN angle is applied.
    only = base;
    only.prerotate(std::numeric_limits<T>::quiet_NaN(), T(0), T(0), UT_TransformOrder(0, 0));
    // A rotation about X mixes rows 1 and 2, so the NaN shows up in row 1 while row 0 keeps its
    // values.
    EXPECT_TRUE(std::isnan(only(1, 0)));
    EXPECT_EQ(only(0, 0), base(0, 0));
}

TYPED_TEST(UT_Matrix4TTyped, Comparisons)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    const T inf = std::numeric_limits<T>::infinity();
    const M nan(std::numeric_limits<T>::quiet_NaN());
    const M copy = nan;
    // Comparing an object with itself succeeds even when it holds NaN, whereas a copy with the
    // same contents compares unequal. The same split holds for isEqual, where even an infinite
    // tolerance does not accept a NaN difference.
    EXPECT_TRUE(nan == nan);
    EXPECT_FALSE(nan != nan);
    EXPECT_FALSE(nan == copy);
    EXPECT_TRUE(nan != copy);
    EXPECT_TRUE(nan.isEqual(nan, 0));
    EXPECT_FALSE(nan.isEqual(copy, inf));
    EXPECT_TRUE(M(0.0) == -M(0.0));

    const M a = counting<T>();
    M b = a;
    EXPECT_TRUE(a.isEqual(b, 0));
    b(2, 3) += T(0.5);
    EXPECT_FALSE(a.isEqual(b, T(0.25)));
    // The tolerance is inclusive: a difference of exactly 0.5 passes at 0.5.
    EXPECT_TRUE(a.isEqual(b, T(0.5)));
    // Equal infinities are equal to == but their difference is NaN.
    const M infinite(inf), infinite2(inf);
    EXPECT_TRUE(infinite == infinite2);
    EXPECT_FALSE(infinite.isEqual(infinite2, inf));
}

TYPED_TEST(UT_Matrix4TTyped, ScalarMeasures)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    // Small integers and one half keep the sums and products below exact in float too, which is
    // why EXPECT_EQ is used throughout.
    const M m(1, -2, 3, -4, 5, 6, -7, 8, -9, 10, 11, 12, 13, -14, 15, 16.5);
    EXPECT_EQ(m.trace(), 1 + 6 + 11 + 16.5);
    EXPECT_EQ(m.dot(counting<T>()),
              1 - 4 + 9 - 16 + 25 + 36 - 49 + 64 - 81 + 100 + 121 + 144 + 169 - 196 + 225 + 264);
    EXPECT_EQ(m.rowDot(0, 1), 5 - 12 - 21 - 32);
    EXPECT_EQ(m.rowDot(2, 2), 81 + 100 + 121 + 144);
    // A row index outside 0 to 3 yields 0 instead of reading past the storage.
    EXPECT_EQ(m.rowDot(0, 4), 0);
    EXPECT_EQ(m.rowDot(7, 1), 0);
    EXPECT_EQ(m.frobeniusNorm2(), m.dot(m));
    EXPECT_EQ(m.frobeniusNorm(), std::sqrt(m.dot(m)));
    // The largest absolute column sum is 40.5, against 28, 32 and 36 for the others; the largest
    // absolute row sum is 58.5, against 10, 26 and 42.
    EXPECT_EQ(m.norm1(), 4 + 8 + 12 + 16.5);     // column 3
    EXPECT_EQ(m.normInf(), 13 + 14 + 15 + 16.5); // row 3
    EXPECT_EQ(m.normMax(), 16.5);
    EXPECT_EQ((-M(1.0)).normMax(), 1);

    // Integer matrices have exact determinants.
    EXPECT_EQ(m.determinant(), 19320);
    EXPECT_EQ(m.determinant3(), 1 * (66 + 70) + 2 * (55 - 63) + 3 * (50 + 54));
    EXPECT_EQ(counting<T>().determinant(), 0);
    EXPECT_EQ(M(2.0).determinant(), 16);
    EXPECT_EQ(M(1.0).cofactor(0, 0), 1);
    EXPECT_EQ(m.cofactor(4, 0), 0);
    EXPECT_EQ(m.cofactor(0, -1), 0);
    // Cofactor (0, 1) is minus the minor of rows 1-3 and columns 0, 2, 3.
    const M minor(5, -7, 8, 0, -9, 11, 12, 0, 13, 15, 16.5, 0, 0, 0, 0, 1);
    // The 3x3 minor sits in the upper-left block of a 4x4 so that determinant3 can evaluate it;
    // the sign is (-1)^(0 + 1).
    EXPECT_EQ(m.cofactor(0, 1), -minor.determinant3());
    // Expansion along any row by the cofactors gives the determinant.
    for (unsigned r = 0; r < 4; ++r)
        EXPECT_EQ(m(r, 0) * m.cofactor(r, 0) + m(r, 1) * m.cofactor(r, 1) +
                      m(r, 2) * m.cofactor(r, 2) + m(r, 3) * m.cofactor(r, 3),
                  19320);

    const int expected[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
    for (int i = 0; i < 4; ++i)
    {
        int out[3] = {-1, -1, -1};
        M::complementIndices(i, out);
        EXPECT_EQ(out[0], expected[i][0]);
        EXPECT_EQ(out[1], expected[i][1]);
        EXPECT_EQ(out[2], expected[i][2]);
    }
    // An index out of range must leave the output as it was: three nines still add up to 27.
    int untouched[3] = {9, 9, 9};
    M::complementIndices(4, untouched);
    M::complementIndices(-1, untouched);
    EXPECT_EQ(untouched[0] + untouched[1] + untouched[2], 27);
}

// Sets the given bits in the representation of v. Being an OR, it cannot clear a bit, so it
// changes nothing where they are already set.
template <typename T>
T withLowBits(T v, unsigned bits)
{
    if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<float>(std::bit_cast<uint32_t>(v) | bits);
    else
        return std::bit_cast<double>(std::bit_cast<uint64_t>(v) | bits);
}

TYPED_TEST(UT_Matrix4TTyped, HashIgnoresTheLowestFourBits)
{
    using T = TypeParam;
    using M = UT_Matrix4T<T>;
    M zero(0.0), noisy(0.0);
    // Element k receives the pattern k, so the sixteen elements run through every combination of
    // the four ignored bits.
    for (int k = 0; k < 16; ++k)
        noisy.data()[k] = withLowBits(T(0), unsigned(k & 15));
    EXPECT_EQ(zero.hash(), noisy.hash());
    M one = counting<T>(), noisyOne = one;
    noisyOne(2, 1) = withLowBits(noisyOne(2, 1), 0xF);
    EXPECT_EQ(one.hash(), noisyOne.hash());
    // 0x10 is the lowest bit that counts. The 10 stored at (2, 1) has it clear in both types, so
    // setting it really changes the element.
    noisyOne(2, 1) = withLowBits(noisyOne(2, 1), 0x10);
    EXPECT_NE(one.hash(), noisyOne.hash());
    // Signs count, and so does the order of the elements.
    EXPECT_NE(zero.hash(), (-zero).hash());
    // Hash equality is not the same as ==: 0 and -0 compare equal yet hash differently, as the
    // check above expects.
    M swapped = one;
    std::swap(swapped(0, 0), swapped(0, 1));
    EXPECT_NE(one.hash(), swapped.hash());
    // The two element types mix differently.
    EXPECT_NE(UT_Matrix4T<float>(1.0).hash(), UT_Matrix4T<double>(1.0).hash());
}

TEST(UT_Matrix4TTest, TypeTagAndText)
{
    EXPECT_STREQ(UT_Matrix4T<float>::typeTag(), "UT_Matrix4");
    EXPECT_STREQ(UT_Matrix4T<double>::typeTag(), "UT_DMatrix4");

    UT_TextBuffer text;
    text.appendFormatted("{}",
                         UT_Matrix4T<float>(1, 0.1f, 2.5f, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1));
    EXPECT_STREQ(text.c_str(), "[1, 0.1, 2.5, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1]");
    // Float elements are formatted as floats, double ones as doubles.
    UT_TextBuffer f, d;
    f.appendFormatted("{}", UT_Matrix4T<float>(1.0 / 3));
    d.appendFormatted("{}", UT_Matrix4T<double>(1.0 / 3));
    UT_TextBuffer fe, de;
    // Builds the expected opening, bracket, first element and separator, from a lone scalar of the
    // same type; only that prefix of the matrix text is compared.
    fe.appendFormatted("[{}, ", 1.0f / 3);
    de.appendFormatted("[{}, ", 1.0 / 3);
    EXPECT_EQ(std::string(f.c_str()).substr(0, size_t(fe.length())), fe.c_str());
    EXPECT_EQ(std::string(d.c_str()).substr(0, size_t(de.length())), de.c_str());
    EXPECT_NE(std::string(f.c_str()), std::string(d.c_str()));

    const UT_Matrix4T<double> m(1.0);
    // With a null buffer the call just returns the length of the full text, here 48: 16 digits, 15
    // separators of two characters and 2 brackets.
    const size_t n = UTbraceFormatValue(nullptr, ~size_t(0), m);
    EXPECT_EQ(n, std::string("[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]").size());
    char cut[5];
    // With a short buffer the result is the number of characters written, 5 and not 48. No
    // terminator is added, so the string below is built with an explicit length.
    EXPECT_EQ(UTbraceFormatValue(cut, sizeof cut, m), 5u);
    EXPECT_EQ(std::string(cut, 5), "[1, 0");
}

TEST(UT_Matrix4TTest, DumpToStandardError)
{
    struct Case
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {nullptr, "[1,0,0,0 ,0,1,0,0 ,0,0,1,0 ,0,0,0,1]\n"},
        {"", "[1,0,0,0 ,0,1,0,0 ,0,0,1,0 ,0,0,0,1]\n"},
        {"xform", "xform [1,0,0,0 ,0,1,0,0 ,0,0,1,0 ,0,0,0,1]\n"},
    };
    for (const Case& c : cases)
    {
        ::testing::internal::CaptureStderr();
        UT_Matrix4T<float>(1.0).dump(c.name);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected);
    }
    ::testing::internal::CaptureStderr();
    // 1e300 and -1.5e-300 lie outside the float range, so they would not survive a detour through
    // float; -0.0 must keep its sign in the output.
    UT_Matrix4T<double>(-1.5e-300, 0.25, 1e300, -0.0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, NAN)
        .dump();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[-1.5e-300,0.25,1e+300,-0 ,4,5,6,7 ,8,9,10,11 ,12,13,14,nan]\n");
}
} // namespace
