/*
 * Checks 2x2 matrices of float and double against small results that can be worked out by hand,
 * from construction and arithmetic to inversion, solving, rotation and eigenvalues. Elements are
 * listed row by row, and rotations act on row vectors from the left. Typed tests run once for each
 * element type, while plain tests cover behaviour that depends on the type, such as tolerances and
 * rounding. Many inputs are small integers or binary fractions, exact in both types, so results
 * are often compared exactly. A singular matrix makes invert and solve return 1 and leave their
 * destination as it was.
 */
#include <UT/UT_Matrix2T.h>
#include <UT/UT_Matrix3T.h>

#include <tests/support/ElementCompare.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

namespace
{
// Four elements and nothing else, with no padding.
static_assert(sizeof(UT_Matrix2T<float>) == 16 && sizeof(UT_Matrix2T<double>) == 32);
static_assert(std::is_trivially_copyable_v<UT_Matrix2T<double>>);
static_assert(UT_Matrix2T<float>::entries() == 4);
// The inversion and solve tests choose determinants between these two limits, so changing either
// one changes what they expect.
static_assert(UT_Matrix2T<float>::invertTolerance() == 1e-5f &&
              UT_Matrix2T<double>::invertTolerance() == 1e-11);

// Holds no state; it only carries the element type into the typed tests.
template <typename T>
class UT_Matrix2TTyped : public ::testing::Test
{
};
using Elements = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_Matrix2TTyped, Elements);

TYPED_TEST(UT_Matrix2TTyped, ConstructionAndAccess)
{
    using T = TypeParam;
    UT_Matrix2T<T> m(1, 2, 3, 4);
    EXPECT_EQ(m(1, 0), 3);
    EXPECT_EQ(m[1][1], 4);
    m[0][1] = 5;
    EXPECT_TRUE(sameElements(m, {1, 5, 3, 4}));
    // A single number fills the diagonal and zeroes the rest, both here and in the assignment
    // below, which must clear the old 5 and 3.
    EXPECT_TRUE(sameElements(UT_Matrix2T<T>(2), {2, 0, 0, 2}));
    m = T(3);
    EXPECT_TRUE(sameElements(m, {3, 0, 0, 3}));
    m.identity();
    EXPECT_TRUE(m.isIdentity());
    m.zero();
    EXPECT_TRUE(m.isZero());

    const UT_Matrix3T<double> big(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // The upper left block is taken, so the third row and column are dropped.
    EXPECT_TRUE(sameElements(UT_Matrix2T<T>(big), {1, 2, 4, 5}));
    // The expected value is 0.1 rounded to float, because the double 0.1 is a different number.
    EXPECT_TRUE(sameElements(UT_Matrix2T<float>(UT_Matrix2T<double>(0.1, 0, 0, 1)),
                             {double(0.1f), 0, 0, 1}));
}

TYPED_TEST(UT_Matrix2TTyped, Arithmetic)
{
    using T = TypeParam;
    const UT_Matrix2T<T> a(1, 2, 3, 4), b(5, 6, 7, 8);
    EXPECT_TRUE(sameElements(a * b, {19, 22, 43, 50}));
    UT_Matrix2T<T> c = a;
    // Writing the first result early would spoil the second: 7·2 + 2·4 = 22 instead of 1·2 + 2·4 =
    // 10.
    c *= c; // the product reads both operands before writing
    EXPECT_TRUE(sameElements(c, {7, 10, 15, 22}));
    EXPECT_TRUE(sameElements(a + b, {6, 8, 10, 12}));
    EXPECT_TRUE(sameElements(a - b, {-4, -4, -4, -4}));
    EXPECT_TRUE(sameElements(a * 2, {2, 4, 6, 8}));
    // Adding a number reaches all four elements, unlike construction from a number, which sets
    // only the diagonal.
    EXPECT_TRUE(sameElements(a + 1.0f, {2, 3, 4, 5}));
    EXPECT_TRUE(sameElements(10 - a, {9, 8, 7, 6}));
    // Element by element, 12/1, 12/2, 12/3 and 12/4, so this is not a multiple of the inverse.
    EXPECT_TRUE(sameElements(12 / a, {12, 6, 4, 3}));
    EXPECT_TRUE(sameElements(-UT_Matrix2T<T>(0, 1, -2, 0), {-0.0, -1, 2, -0.0}));
    c = a;
    c -= 1;
    c += 0.5;
    EXPECT_TRUE(sameElements(c, {0.5, 1.5, 2.5, 3.5}));
    c /= 0.5f;
    EXPECT_TRUE(sameElements(c, {1, 3, 5, 7}));

    // Vectors go by rows: component i to both elements of row i.
    const UT_Vector2T<double> v(1, 2);
    EXPECT_TRUE(sameElements(UT_Matrix2T<T>(0) + v, {1, 1, 2, 2}));
    EXPECT_TRUE(sameElements(a - v, {0, 1, 1, 2}));
    EXPECT_TRUE(sameElements(UT_Vector2T<float>(1, 2) - a, {0, -1, -1, -2}));
}

TEST(UT_Matrix2TTest, FloatMatricesComputeDoubleOperandsInDouble)
{
    // 1 + (2^-24 + 2^-50) rounds up to 1 + 2^-23 from double; the scalar rounded to float
    // first (2^-24) would tie back to 1.
    const double s = 0x1p-24 + 0x1p-50;
    // Floats just above 1 are 2^-23 apart, so 2^-24 is exactly halfway and a tie goes to the even
    // neighbour, 1. The extra 2^-50 tips the sum upwards, but only if it survives until the
    // addition.
    EXPECT_EQ((UT_Matrix2T<float>(1) + s)(0, 0), 1 + 0x1p-23f);
    EXPECT_EQ((UT_Matrix2T<float>(1) + float(s))(0, 0), 1.0f);
    EXPECT_EQ((UT_Matrix2T<float>(1) + UT_Vector2T<double>(s, 0))(0, 0), 1 + 0x1p-23f);
    UT_Matrix2T<float> m(3);
    m /= 3.0; // 3 times the double 1/3, rounded once: exactly 1
    EXPECT_EQ(m(0, 0), 1.0f);
}

TYPED_TEST(UT_Matrix2TTyped, Queries)
{
    using T = TypeParam;
    const UT_Matrix2T<T> m(1, -2, 3, -4);
    EXPECT_EQ(m.determinant(), 2);
    EXPECT_EQ(m.trace(), -3);
    EXPECT_EQ(m.innerProduct(UT_Matrix2T<T>(1, 1, 1, 1)), -2);
    EXPECT_EQ(m.frobeniusNorm2(), 30);
    EXPECT_EQ(m.frobeniusNorm(), std::sqrt(T(30)));
    // The largest row sum of absolute values, 3 + 4; normOne takes the largest column sum, 2 + 4.
    EXPECT_EQ(m.normInfinity(), 7);
    EXPECT_EQ(m.normOne(), 6);
    EXPECT_EQ(m.normMax(), 4);
    EXPECT_TRUE(sameElements(m.transposed(), {1, 3, -2, -4}));
    UT_Matrix2T<T> t = m;
    t.transpose();
    EXPECT_EQ(t, m.transposed());
    // Scaling multiplies columns: the first by 2 and the second by 3, turning (1, 3, -2, -4) into
    // (2, 9, -4, -12).
    t.scale(2, 3);
    EXPECT_TRUE(sameElements(t, {2, 9, -4, -12}));
    t.scale(UT_Vector2T<T>(0.5, 1));
    EXPECT_TRUE(sameElements(t, {1, 9, -2, -12}));

    // The tolerance is inclusive: a difference of exactly 0.25 passes.
    EXPECT_TRUE(m.isEqual(UT_Matrix2T<T>(1.25, -2, 3, -4), 0.25));
    EXPECT_FALSE(m.isEqual(UT_Matrix2T<T>(1.5, -2, 3, -4), 0.25));
    EXPECT_TRUE(UT_Matrix2T<T>(1).isIdentity());
    // Even 1e-30 off the diagonal counts, so the identity check allows no such rounding residue.
    EXPECT_FALSE(UT_Matrix2T<T>(1, 1e-30, 0, 1).isIdentity());
}

TYPED_TEST(UT_Matrix2TTyped, EqualityAndHash)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const UT_Matrix2T<T> n(nan, 0, 0, 1), copy = n;
    EXPECT_TRUE(n == n); // the same object, not read
    EXPECT_FALSE(n == copy);
    EXPECT_TRUE(n != copy);
    EXPECT_TRUE(n.isEqual(n, 0));
    // A difference with NaN is NaN, which no tolerance accepts; only comparing an object with
    // itself succeeds.
    EXPECT_FALSE(n.isEqual(copy, 1));
    EXPECT_TRUE(UT_Matrix2T<T>(-0.0, 0, 0, 1) == UT_Matrix2T<T>(0, 0, 0, 1));

    // Elements differing only in the lowest 4 bits hash alike.
    T a = T(1.5), b = std::bit_cast<T>(std::bit_cast<std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>(a) | 0xF);
    EXPECT_EQ(UT_Matrix2T<T>(a, 2, 3, 4).hash(), UT_Matrix2T<T>(b, 2, 3, 4).hash());
    EXPECT_NE(UT_Matrix2T<T>(1, 2, 3, 4).hash(), UT_Matrix2T<T>(1, 2, 4, 3).hash());
    const T elements[4] = {1, 2, 3, 4};
    EXPECT_EQ(UT_Matrix2T<T>(1, 2, 3, 4).hash(), UThashElements(elements, 4));
}

TEST(UT_Matrix2TTest, InvertWithARelativeTolerance)
{
    UT_Matrix2T<float> singular(1, 2, 2, 4);
    EXPECT_EQ(singular.invert(), 1);
    EXPECT_TRUE(sameElements(singular, {1, 2, 2, 4}));

    // |det| = 1e-6 is within 1e-5 times the largest squared element for float, not for double.
    UT_Matrix2T<float> f(1, 0, 0, 1e-6f);
    EXPECT_EQ(f.invert(), 1);
    // Here 1e-6 is well above the double limit of 1e-11, so the same values invert.
    UT_Matrix2T<double> d(1, 0, 0, 1e-6);
    EXPECT_EQ(d.invert(), 0);
    EXPECT_NEAR(d(0, 0), 1, 1e-15);
    EXPECT_EQ(d(1, 1), 1 / 1e-6);
    EXPECT_TRUE(std::signbit(d(0, 1)) && std::signbit(d(1, 0))); // -0·r
    // A small but well-conditioned matrix inverts in both types.
    UT_Matrix2T<float> small(1e-3f, 0, 0, 1e-3f), smallInverse(7);
    EXPECT_EQ(small.invert(smallInverse), 0);
    EXPECT_NEAR(smallInverse(0, 0), 1000, 1e-3);
    UT_Matrix2T<double> smallD(1e-3, 0, 0, 1e-3);
    EXPECT_EQ(smallD.invert(), 0);

    // A failed inversion leaves the destination alone; a NaN determinant is inverted.
    UT_Matrix2T<float> untouched(7);
    EXPECT_EQ(singular.invert(untouched), 1);
    EXPECT_TRUE(sameElements(untouched, {7, 0, 0, 7}));
    // Comparisons with NaN are false, so the singularity check does not catch it and the call
    // reports success.
    UT_Matrix2T<float> nan(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1);
    EXPECT_EQ(nan.invert(), 0);

    // The determinant is 4·6 - 7·2 = 10, giving (6, -7, -2, 4) / 10.
    UT_Matrix2T<double> m(4, 7, 2, 6), inverse;
    ASSERT_EQ(m.invert(inverse), 0);
    EXPECT_TRUE((m * inverse).isEqual(UT_Matrix2T<double>(1), 1e-15));
    EXPECT_TRUE(inverse.isEqual(UT_Matrix2T<double>(0.6, -0.7, -0.2, 0.4), 1e-15));
}

TEST(UT_Matrix2TTest, SolveIsCramersRuleForTheColumnForm)
{
    const UT_Matrix2T<double> m(1, 2, 3, 4);
    UT_Vector2T<double> x(9, 9);
    // The determinant is -2, so x = (5·4 - 2·6) / -2 = -4 and y = (1·6 - 3·5) / -2 = 4.5.
    ASSERT_EQ(m.solve(UT_Vector2T<double>(5, 6), x), 0);
    EXPECT_NEAR(x.x(), -4, 1e-15); // 1·(-4) + 2·4.5 = 5
    EXPECT_NEAR(x.y(), 4.5, 1e-15); // 3·(-4) + 4·4.5 = 6
    EXPECT_EQ(UT_Matrix2T<double>(1, 2, 2, 4).solve(UT_Vector2T<double>(1, 1), x), 1);
    EXPECT_NEAR(x.x(), -4, 1e-15); // untouched

    // The float matrix solves half vectors: widened, the solution rounded to half once.
    UT_Vector2T<half> hx;
    // Halves near 6147 are 4 apart, so the input is already 6148. Near 2049 they are 2 apart, so
    // 2049.33 becomes 2050.
    ASSERT_EQ(UT_Matrix2T<float>(3, 0, 0, 1).solve(UT_Vector2T<half>(UThalfFromFloat(6147), UThalfFromFloat(1)), hx), 0);
    EXPECT_EQ(float(hx.x()), 2050.0f); // 6148 / 3 = 2049.33 in float, then half
    // The same singularity rule as the inversion.
    UT_Vector2T<float> fx(9, 9);
    EXPECT_EQ(UT_Matrix2T<float>(1, 0, 0, 1e-6f).solve(UT_Vector2T<float>(1, 1), fx), 1);
    EXPECT_TRUE(sameElements(fx, {9, 9}));
}

TYPED_TEST(UT_Matrix2TTyped, RotationAndEigenvalues)
{
    using T = TypeParam;
    const T quarter = T(std::numbers::pi / 2);
    UT_Matrix2T<T> m(1);
    m.rotate(quarter);
    const UT_Matrix2T<T> r = UT_Matrix2T<T>::rotation(quarter);
    EXPECT_TRUE(m.isEqual(r, 0));
    // The cosine of the rounded quarter turn is not exactly zero, hence the tolerance. The row
    // vector (1, 0) goes to (0, 1).
    EXPECT_TRUE(r.isEqual(UT_Matrix2T<T>(0, 1, -1, 0), 1e-7));
    // v·R turns counter-clockwise, and rotate appends: M·R(a)·R(b) = M·R(a + b).
    UT_Matrix2T<T> twice(2, 1, 0, 3);
    // The angles 0.25, 0.5 and 0.75 are exact in both types, so the tolerance covers only rounding
    // in the sines, cosines and products.
    twice.rotate(T(0.25));
    twice.rotate(T(0.5));
    EXPECT_TRUE(twice.isEqual(UT_Matrix2T<T>(2, 1, 0, 3) * UT_Matrix2T<T>::rotation(T(0.75)), 1e-6));

    UT_Vector2T<double> re, im;
    // The return value counts real eigenvalues: 0 for this quarter turn, whose pair is i and -i,
    // and 2 for the matrices below. The checks do not depend on which of a pair comes first.
    EXPECT_EQ(UT_Matrix2T<T>(0, 1, -1, 0).eigenvalues(re, im), 0);
    EXPECT_TRUE(sameElements(re, {0, 0}));
    EXPECT_EQ(std::fabs(im.x()), 1);
    EXPECT_EQ(im.y(), -im.x());
    UT_Vector2T<float> fre, fim;
    EXPECT_EQ(UT_Matrix2T<T>(2, 0, 0, 3).eigenvalues(fre, fim), 2);
    EXPECT_EQ(std::min(fre.x(), fre.y()), 2);
    EXPECT_EQ(std::max(fre.x(), fre.y()), 3);
    EXPECT_TRUE(sameElements(fim, {0, 0}));
    // The eigenvalues of a general matrix against its trace and determinant.
    EXPECT_EQ(UT_Matrix2T<T>(4, 1, 2, 3).eigenvalues(re, im), 2);
    EXPECT_NEAR(re.x() + re.y(), 7, 1e-6);
    EXPECT_NEAR(re.x() * re.y(), 10, 1e-5);
}
} // namespace
