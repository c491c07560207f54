/*
 * Checks the 3x3 matrix, its packed symmetric companion and the free functions around them against
 * hand-computed values and, for inverses and linear solves, against numpy. Tests on the typed
 * fixture run for float and double; the plain ones pin down behaviour tied to one precision or to
 * mixing the two. Many inputs are exact in binary, so results can be compared element by element
 * without a tolerance. Functions that can fail return 0 on success and 1 on rejection, and
 * destinations are preset to recognisable values to show that a rejected call leaves them
 * untouched. The numpy comparison feeds a fixed pseudo-random sequence of matrices to a Python
 * process and is skipped where numpy is missing.
 */
#include <UT/UT_Matrix3T.h>

#include <tests/support/ElementCompare.h>
#include <tests/support/Oracle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <vector>

namespace
{
// Nine elements of 4 or 8 bytes and nothing else: padding or a virtual table would break this, and
// with it code that treats data() as a plain array of nine.
static_assert(sizeof(UT_Matrix3T<float>) == 36 && sizeof(UT_Matrix3T<double>) == 72);
// Six doubles: one triangle is stored, and the mirrored elements share its storage.
static_assert(sizeof(UT_SymmetricMatrix3T<double>) == 48);
static_assert(sizeof(UT_Matrix4T<float>) == 64);
static_assert(std::is_trivially_copyable_v<UT_Matrix3T<float>>);

template <typename T>
class UT_Matrix3TTyped : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_Matrix3TTyped, Reals);

// The rows are the images of the axes: x goes to y, y to -x, and z stays.
template <typename T>
UT_Matrix3T<T> rotationZ90()
{
    return UT_Matrix3T<T>(0, 1, 0, -1, 0, 0, 0, 0, 1);
}

TYPED_TEST(UT_Matrix3TTyped, ProductsFollowTheRowVectorConvention)
{
    using M = UT_Matrix3T<TypeParam>;
    const M rz = rotationZ90<TypeParam>(), rx(1, 0, 0, 0, 0, 1, 0, -1, 0);
    // Rz acts first: x goes to y, then Rx takes y to z.
    EXPECT_TRUE(sameElements(rz * rx, {0, 0, 1, -1, 0, 0, 0, -1, 0}));
    // In the other order z goes to -y under Rx and then to x under Rz, which is the last row (1,
    // 0, 0).
    EXPECT_TRUE(sameElements(rx * rz, {0, 1, 0, 0, 0, 1, 1, 0, 0}));

    M m = rz;
    m *= m; // from the values before the call: Rz(180)
    EXPECT_TRUE(sameElements(m, {-1, 0, 0, 0, -1, 0, 0, 0, 1}));
    const M n(1, 2, 3, 4, 5, 6, 7, 8, 10);
    M id(1.0);
    id *= n;
    EXPECT_TRUE(sameElements(id, {1, 2, 3, 4, 5, 6, 7, 8, 10}));
}

TYPED_TEST(UT_Matrix3TTyped, ElementwiseOperators)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const M id(1.0);
    const UT_Vector3T<double> v(1, 2, 3);
    // The vector's component i goes to row i.
    EXPECT_TRUE(sameElements(id - v, {0, -1, -1, -2, -1, -2, -3, -3, -2}));
    // Row 0 is 1 - (1, 0, 0) = (0, 1, 1): the vector component is spread over its row on either
    // side of the minus sign.
    EXPECT_TRUE(sameElements(v - id, {0, 1, 1, 2, 1, 2, 3, 3, 2}));
    EXPECT_TRUE(sameElements(id + UT_Vector3T<float>(1, 2, 3), {2, 1, 1, 2, 3, 2, 3, 3, 4}));

    const double inf = std::numeric_limits<double>::infinity();
    // Division is by element and is not the matrix inverse, so the zeros off the diagonal give
    // infinities, and NaN for a zero numerator.
    EXPECT_TRUE(sameElements(T(1) / id, {1, inf, inf, inf, 1, inf, inf, inf, 1}));
    EXPECT_TRUE(sameElements(T(-1) / id, {-1, -inf, -inf, -inf, -1, -inf, -inf, -inf, -1}));
    EXPECT_TRUE(sameElements(T(0) / id, {0, NAN, NAN, NAN, 0, NAN, NAN, NAN, 0}));
    // In arithmetic a scalar applies to all nine elements, unlike M(2.0), which fills only the
    // diagonal.
    EXPECT_TRUE(sameElements(T(2) - id, {1, 2, 2, 2, 1, 2, 2, 2, 1}));

    const M a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_TRUE(sameElements(a + a, {2, 4, 6, 8, 10, 12, 14, 16, 18}));
    EXPECT_TRUE(sameElements(a - id, {0, 2, 3, 4, 4, 6, 7, 8, 8}));
    EXPECT_TRUE(sameElements(a * 2.0, {2, 4, 6, 8, 10, 12, 14, 16, 18}));
    EXPECT_TRUE(sameElements(a + 1.0f, {2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Negating +0 gives -0, whereas 0 - 0 gives +0, so negation cannot be replaced by subtraction
    // from zero.
    EXPECT_TRUE(sameElements(-M(0.0), {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0}));

    M b = a;
    // Only the diagonal changes: 1, 5, 9 become 3, 7, 11. The steps that follow work on this
    // result in turn, giving diagonals of 3, 1.5 and 0.375, all exact in binary.
    b.addScaled(2, id);
    EXPECT_TRUE(sameElements(b, {3, 2, 3, 4, 7, 6, 7, 8, 11}));
    b -= a;
    b += id;
    EXPECT_TRUE(sameElements(b, {3, 0, 0, 0, 3, 0, 0, 0, 3}));
    b *= T(0.5);
    EXPECT_TRUE(sameElements(b, {1.5, 0, 0, 0, 1.5, 0, 0, 0, 1.5}));
    b /= 4; // times 0.25
    EXPECT_TRUE(sameElements(b, {0.375, 0, 0, 0, 0.375, 0, 0, 0, 0.375}));
    // One reciprocal, then products: 5 * (1/3) is not 5/3 in either type.
    M c(5.0);
    c /= 3;
    EXPECT_EQ(c(0, 0), T(5) * (T(1) / T(3)));
    EXPECT_NE(c(0, 0), T(5) / T(3));
}

TEST(UT_Matrix3TTest, MixedPrecisionScalarsAndVectors)
{
    // A double scalar with a float matrix is applied in double: 1 + (2^-24 + 2^-50) rounds up
    // to 1 + 2^-23. A double vector is rounded to float first (2^-24), and 1 + 2^-24 is a tie
    // that rounds to even, 1.
    const UT_Matrix3T<float> ones(1, 1, 1, 1, 1, 1, 1, 1, 1);
    const double d = 0x1p-24 + 0x1p-50;
    const UT_Matrix3T<float> bumped = ones + d;
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(bumped.data()[k], 1 + 0x1p-23f);
    const UT_Matrix3T<float> kept = ones + UT_Vector3T<double>(d, d, d);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(kept.data()[k], 1.0f);
    // The factor fits a double exactly and lies just above the midpoint between 1 and 1 + 2^-23,
    // so the product rounds up.
    EXPECT_EQ((ones * (1 + 0x1p-24 + 0x1p-50))(2, 2), 1 + 0x1p-23f);

    // A float scalar with a double matrix is widened: 0.1f stays 0.100000001490116...
    const UT_Matrix3T<double> one(1.0);
    // Widening is exact but does not restore the decimal value: double(0.1f) differs from 0.1, so
    // the expected value is written with the cast.
    EXPECT_EQ((one * 0.1f)(1, 1), double(0.1f));
    EXPECT_EQ((one + UT_Vector3T<float>(0.1f, 0, 0))(0, 1), double(0.1f));
}

TEST(UT_Matrix3TTest, ConstructionAndAccess)
{
    const UT_Matrix4T<double> big(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const UT_Matrix3T<double> block(big);
    // The upper left block is taken: column 3 (4, 8, 12) and row 3 (13 to 16) of the 4x4 matrix
    // are dropped.
    EXPECT_TRUE(sameElements(block, {1, 2, 3, 5, 6, 7, 9, 10, 11}));
    UT_Matrix3T<float> f(0.0);
    f = UT_Matrix4T<double>(1 + 0x1p-30); // converted to float: 1
    EXPECT_TRUE(sameElements(f, {1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // Assigning a scalar sets a multiple of the identity. The 2^-30 lies below half a float step
    // at 1 and is lost.
    f = 1 + 0x1p-23 + 0x1p-30; // a double scalar, rounded to float
    EXPECT_EQ(f(1, 1), 1 + 0x1p-23f);
    EXPECT_TRUE(sameElements(UT_Matrix3T<float>(UT_Matrix4T<float>(2.0)), {2, 0, 0, 0, 2, 0, 0, 0, 2}));

    UT_Matrix3T<double> m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // Both m[i][j] and m(i, j) take the row first, and each form can be written through as well as
    // read.
    EXPECT_EQ(m[1][2], 6);
    m[2][0] = -7;
    m(0, 1) = -2;
    EXPECT_TRUE(sameElements(m, {1, -2, 3, 4, 5, 6, -7, 8, 9}));
    const UT_Matrix3T<double>& cm = m;
    EXPECT_EQ(cm[2][0], -7);
    EXPECT_EQ(cm(2, 2), 9);
}

TYPED_TEST(UT_Matrix3TTyped, EqualityComparesValuesUnlessItIsTheSameObject)
{
    using M = UT_Matrix3T<TypeParam>;
    // NaN stands only on the diagonal, the rest is zero; that is enough to make a copy unequal.
    const M nan(std::numeric_limits<TypeParam>::quiet_NaN());
    const M copy = nan;
    // An object equals itself without its elements being compared, so m == m cannot be used to
    // detect NaN.
    EXPECT_TRUE(nan == nan);
    EXPECT_FALSE(nan != nan);
    EXPECT_FALSE(nan == copy);
    EXPECT_TRUE(nan != copy);
    EXPECT_TRUE(M(0.0) == -M(0.0)); // +0 equals -0
    EXPECT_FALSE(M(1.0) == M(2.0));
}

TEST(UT_Matrix3TTest, AlmostEqualUlps)
{
    // The rows pin down the order of the tests as well as the limits. 1e-7 and -1e-7 match
    // although their signs differ, so nearness to zero counts before the sign; 9.9e-7 and 2e-6
    // bracket that bound. The tolerance is an alternative to the step count: 1 and 1.5 match with
    // no steps allowed.
    struct Case
    {
        float a, b;
        int32_t maxUlps;
        float tolerance;
        bool expected;
    } floats[] = {
        {1.0f, std::nextafter(1.0f, 2.0f), 1, 0, true},
        {1.0f, std::nextafter(std::nextafter(1.0f, 2.0f), 2.0f), 1, 0, false},
        {1e-7f, -1e-7f, 0, 0, true},   // both below the near-zero bound
        {9.9e-7f, 0, 0, 0, true},
        {2e-6f, 0, 0, 0, false},
        {1.0f, -1.0f, 1000, 0, false}, // signs differ
        {-0.0f, 1e-5f, 0x7FFFFFFF, 0, true}, // -0 counts as not negative
        {1.0f, 1.5f, 0, 0.5f, true},   // within the tolerance, inclusive
        {1.0f, 2.0f, -1, 0, true},     // -1 as unsigned allows every difference
        {NAN, NAN, 0, 1, true},        // equal patterns
        {1.0f, NAN, 0, 1, false},
    };
    for (const Case& c : floats)
        EXPECT_EQ(UTalmostEqualUlps(c.a, c.b, c.maxUlps, c.tolerance), c.expected)
            << c.a << " " << c.b << " " << c.maxUlps;

    EXPECT_TRUE(UTalmostEqualUlps(1.0, std::nextafter(1.0, 2.0), 1, 0.0));
    EXPECT_TRUE(UTalmostEqualUlps(9e-16, -9e-16, 0, 0.0));
    EXPECT_FALSE(UTalmostEqualUlps(1e-7, -1e-7, 0, 0.0)); // the double bound is 1e-15
    // A difference in sign rejects the pair even when the limit admits every distance between
    // patterns.
    EXPECT_FALSE(UTalmostEqualUlps(-1.0, 1.0, -1, 0.0));
    EXPECT_TRUE(UTalmostEqualUlps(-1.0, -2.0, -1, 0.0)); // -1 sign-extends for 64-bit patterns
}

TEST(UT_Matrix3TTest, OrthonormalityTest)
{
    // The function returns 1 for a matrix that is not orthonormal. Squared row lengths are tested:
    // 1.0004² is 1.0008, within 0.001 of 1, while 1.001² is 1.002 and fails. In the fifth case the
    // row lengths pass, and the product of rows 0 and 1, 0.01, is what fails.
    struct Case
    {
        UT_Matrix3T<float> m;
        int expected;
    } cases[] = {
        {UT_Matrix3T<float>(1, 0, 0, 0, 1, 0, 0, 0, -1), 0}, // a reflection passes
        {UT_Matrix3T<float>(1.0004f, 0, 0, 0, 1, 0, 0, 0, 1), 0},
        {UT_Matrix3T<float>(1.001f, 0, 0, 0, 1, 0, 0, 0, 1), 1},
        {UT_Matrix3T<float>(0, 1, 0, -1, 0, 0, 0, 0, 1), 0},
        {UT_Matrix3T<float>(1, 0.01f, 0, 0, 1, 0, 0, 0, 1), 1}, // rows 0 and 1 not orthogonal
        {UT_Matrix3T<float>(NAN, 0, 0, 0, 1, 0, 0, 0, 1), 0},    // NaN is never outside
        {UT_Matrix3T<float>(0.0), 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.m.isNotOrthonormal(), c.expected) << c.m(0, 0);
        // The double instance uses the same float threshold.
        UT_Matrix3T<double> d;
        // Widening is exact, so the double matrix holds the same values and the verdicts can be
        // compared directly.
        for (int k = 0; k < 9; ++k)
            d.data()[k] = c.m.data()[k];
        EXPECT_EQ(d.isNotOrthonormal(), c.expected);
    }
    // 1.0005^2 - 1 is 0.00100025, just above the float 0.001 even when widened.
    EXPECT_EQ(UT_Matrix3T<double>(1.0005, 0, 0, 0, 1, 0, 0, 0, 1).isNotOrthonormal(), 1);
}

TEST(UT_Matrix3TTest, SymmetricPartPermutationAndHalfTurn)
{
    const UT_SymmetricMatrix3T<double> s =
        UT_Matrix3T<double>(1, 2, 3, 4, 5, 6, 7, 8, 9).symmetricPart();
    // Mirrored elements are averaged: (2 + 4) / 2 = 3, (3 + 7) / 2 = 5, (6 + 8) / 2 = 7. Storage
    // is the lower triangle row by row.
    EXPECT_TRUE(sameElements(s, {1, 3, 5, 5, 7, 9}));
    EXPECT_EQ(s(0, 2), 5);
    EXPECT_EQ(s(2, 1), 7);

    UT_Matrix3T<float> p(0.0);
    const UT_Matrix3T<float> src(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // The reversal permutation is its own inverse and cannot show the direction of the mapping;
    // the cyclic one further down can.
    EXPECT_EQ(&UTpermuteMatrix3(p, src, 2, 1, 0), &p);
    EXPECT_TRUE(sameElements(p, {9, 8, 7, 6, 5, 4, 3, 2, 1}));
    UTpermuteMatrix3(p, src, 1, 2, 0); // (1, 2, 0): dst(p_i, p_j) = src(i, j)
    // For example src(0, 0) = 1 goes to dst(1, 1), and src(0, 2) = 3 to dst(1, 0). The inverse
    // mapping would place them elsewhere.
    EXPECT_TRUE(sameElements(p, {9, 7, 8, 3, 1, 2, 6, 4, 5}));

    UT_Matrix3T<float> h(5.0);
    h.setHalfTurnY();
    // The signs of the zeros are part of the result. The matrix equals one with positive zeros,
    // yet its hash differs because the hash distinguishes -0 from +0, so tidying the signs would
    // change hashes.
    EXPECT_TRUE(sameElements(h, {-1, 0, -0.0, -0.0, 1, -0.0, -0.0, 0, -1}));
    const UT_Matrix3T<float> positive(-1, 0, 0, 0, 1, 0, 0, 0, -1);
    EXPECT_TRUE(h == positive);
    EXPECT_NE(UThashFloatArray(h.data(), 9), UThashFloatArray(positive.data(), 9));
    UT_Matrix3T<double> hd(0.0);
    hd.setHalfTurnY();
    EXPECT_TRUE(sameElements(hd, {-1, 0, -0.0, -0.0, 1, -0.0, -0.0, 0, -1}));
}

TEST(UT_Matrix3TTest, RightMultSymmetric)
{
    const UT_Matrix3T<double> a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    UT_Matrix3T<double> m = a;
    m.rightMultSymmetric(UT_SymmetricMatrix3T<double>(1, 0, 1, 0, 0, 1));
    EXPECT_TRUE(sameElements(m, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Multiplying on the right exchanges columns; the same symmetric matrix on the left would
    // exchange rows.
    m.rightMultSymmetric(UT_SymmetricMatrix3T<double>(0, 1, 0, 0, 0, 1)); // columns 0 and 1 swap
    EXPECT_TRUE(sameElements(m, {2, 1, 3, 5, 4, 6, 8, 7, 9}));
    // A general symmetric matrix gives M·S.
    const UT_SymmetricMatrix3T<double> s(2, -1, 3, 0.5, 4, -2);
    // m was changed in place by the calls above and has to be reset before the general case.
    m = a;
    m.rightMultSymmetric(s);
    UT_Matrix3T<double> full;
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            full(i, j) = s(i, j);
    EXPECT_TRUE(m == a * full);
}

TYPED_TEST(UT_Matrix3TTyped, InvertCofactors)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    M dst(7.0);
    EXPECT_EQ(M::invertCofactors(dst, M(1.0), 0), 0);
    EXPECT_TRUE(sameElements(dst, {1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(M::invertCofactors(dst, M(2, 0, 0, 0, 4, 0, 0, 0, 8), 0), 0);
    EXPECT_TRUE(sameElements(dst, {0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125}));

    // det = 1e-8 within a tolerance of 1e-6: singular, the destination untouched. A
    // tolerance equal to |det| rejects too; 0 rejects only an exact zero.
    const M tiny(T(1e-4), 0, 0, 0, T(1e-4), 0, 0, 0, 1);
    // Formed in T like the elements, so the tolerance can equal the determinant exactly and test
    // the inclusive limit.
    const T det = T(1e-4) * T(1e-4);
    M kept(7.0);
    EXPECT_EQ(M::invertCofactors(kept, tiny, T(1e-6)), 1);
    EXPECT_EQ(M::invertCofactors(kept, tiny, det), 1);
    EXPECT_TRUE(sameElements(kept, {7, 0, 0, 0, 7, 0, 0, 0, 7}));
    // The same matrix inverts once the tolerance is 0: rejection depends on the caller's tolerance
    // and not on a fixed limit.
    EXPECT_EQ(M::invertCofactors(kept, tiny, 0), 0);
    EXPECT_EQ(M::invertCofactors(kept, M(1, 2, 3, 2, 4, 6, 0, 0, 1), 0), 1); // det exactly 0
    // A NaN determinant is not rejected.
    EXPECT_EQ(M::invertCofactors(kept, M(std::numeric_limits<T>::quiet_NaN()), T(1e30)), 0);
}

TEST(UT_Matrix3TTest, InvertTransposeCofactors)
{
    using M = UT_Matrix3T<double>;
    M dst(0.0);
    EXPECT_EQ(M::invertTransposeCofactors(dst, M(1, 2, 0, 0, 1, 0, 0, 0, 1), 0), 0);
    // The inverse has -2 at (0, 1); its transpose has it at (1, 0). A symmetric input could not
    // tell the two functions apart.
    EXPECT_TRUE(sameElements(dst, {1, 0, 0, -2, 1, 0, 0, 0, 1}));
    EXPECT_EQ(M::invertCofactors(dst, M(1, 2, 0, 0, 1, 0, 0, 0, 1), 0), 0);
    EXPECT_TRUE(sameElements(dst, {1, -2, 0, 0, 1, 0, 0, 0, 1}));
    M kept(3.0);
    EXPECT_EQ(M::invertTransposeCofactors(kept, M(0.0), 0), 1);
    EXPECT_TRUE(sameElements(kept, {3, 0, 0, 0, 3, 0, 0, 0, 3}));
}

TYPED_TEST(UT_Matrix3TTyped, SolvesByCramersRule)
{
    using T = TypeParam;
    using M = UT_Matrix3T<T>;
    const M m(1, 2, 0, 0, 1, 0, 0, 0, 1);
    UT_Vector3T<T> x(9, 9, 9);
    EXPECT_EQ(m.solveColumn(1, 1, 1, x), 0);
    // In column form x0 + 2·x1 = 1 with x1 = 1 gives x0 = -1. In row form x0 = 1 and 2·x0 + x1 = 1
    // give x1 = -1, so the two conventions have different answers here.
    EXPECT_TRUE(sameElements(x, {-1, 1, 1}));
    EXPECT_EQ(m.solveRow(UT_Vector3T<T>(1, 1, 1), x), 0);
    EXPECT_TRUE(sameElements(x, {1, -1, 1}));
    // Float matrices solve for double vectors and the other way round: b converted to the
    // matrix's type, the solution to the vector's.
    UT_Vector3T<double> xd(0, 0, 0);
    EXPECT_EQ(m.solveColumn(UT_Vector3T<double>(1, 1, 1), xd), 0);
    EXPECT_TRUE(sameElements(xd, {-1, 1, 1}));
    UT_Vector3T<float> xf(0, 0, 0);
    EXPECT_EQ(m.solveRow(T(1), T(1), T(1), xf), 0);
    EXPECT_TRUE(sameElements(xf, {1, -1, 1}));

    // |det| < 2^-23 is singular in both types; exactly 2^-23 is solved.
    UT_Vector3T<T> kept(5, 5, 5);
    // The determinant is 1e-3 · 1e-3 · 0.1 = 1e-7, just under 2^-23, about 1.19e-7. The limit is
    // absolute, so a matrix of small elements is rejected however regular it is.
    EXPECT_EQ(M(T(1e-3), 0, 0, 0, T(1e-3), 0, 0, 0, T(0.1)).solveColumn(1, 1, 1, kept), 1);
    EXPECT_EQ(M(T(1e-3), 0, 0, 0, T(1e-3), 0, 0, 0, T(0.1)).solveRow(1, 1, 1, kept), 1);
    EXPECT_TRUE(sameElements(kept, {5, 5, 5}));
    const M edge(T(0x1p-23), 0, 0, 0, 1, 0, 0, 0, 1);
    // The limit itself is accepted here, whereas invertCofactors rejects a determinant equal to
    // its tolerance.
    EXPECT_EQ(edge.solveColumn(T(0x1p-23), 2, 3, kept), 0);
    EXPECT_TRUE(sameElements(kept, {1, 2, 3}));
}

TEST(UT_Matrix3TTest, SolveRowIsTheRowConventionOfSolveColumn)
{
    // x·M = b equals Mᵀ·x = b: solving the transpose in column form gives the same x.
    const UT_Matrix3T<double> m(2, -1, 0.5, 1, 3, -2, 0.25, 4, 1);
    UT_Matrix3T<double> t;
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            t(i, j) = m(j, i);
    UT_Vector3T<double> row, column;
    ASSERT_EQ(m.solveRow(1, -2, 3, row), 0);
    ASSERT_EQ(t.solveColumn(1, -2, 3, column), 0);
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(row(k), column(k));
    // And x·M gives b back.
    const UT_Vector3T<double> b = UTvectorTimesMatrix(row, m);
    EXPECT_NEAR(b.x(), 1, 1e-14);
    EXPECT_NEAR(b.y(), -2, 1e-14);
    EXPECT_NEAR(b.z(), 3, 1e-14);
}

/// Random well-conditioned matrices: a scaled rotation-like diagonal boost over random
/// entries, from a fixed sequence.
std::vector<UT_Matrix3T<double>> randomMatrices(int n)
{
    uint64_t seed = 12345;
    const auto next = [&seed] {
        // Unsigned arithmetic wraps modulo 2^64 by definition, so the sequence is the same on each
        // platform and run.
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        // The shift keeps the top 53 bits, which a double holds exactly; scaled by 2^-52 they
        // cover [0, 2).
        return double(seed >> 11) * 0x1p-52 - 1; // [-1, 1)
    };
    std::vector<UT_Matrix3T<double>> out;
    for (int k = 0; k < n; ++k)
    {
        UT_Matrix3T<double> m;
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 3; ++j)
                m(i, j) = next() * 10 + (i == j ? 25 * (next() < 0 ? -1 : 1) : 0);
        out.push_back(m);
    }
    return out;
}

TEST(UT_Matrix3TTest, InverseAndSolvesAgreeWithNumpy)
{
    if (!oracle::pythonHas({"numpy"}))
        GTEST_SKIP() << "python3-numpy is not installed";
    const std::vector<UT_Matrix3T<double>> matrices = randomMatrices(200);
    std::ostringstream input;
    // Seventeen significant digits bring a double back unchanged from text, so numpy works on the
    // same matrices. Fewer would add an input error to the comparison.
    input.precision(17);
    for (const UT_Matrix3T<double>& m : matrices)
    {
        // The script treats each line as one matrix, so the nine elements must stay on one line in
        // row order.
        for (int k = 0; k < 9; ++k)
            input << m.data()[k] << ' ';
        input << '\n';
    }
    // For each matrix: its inverse, x with M x = b and x with x M = b for b = (1, -2, 3).
    const oracle::Result r = oracle::runPython(R"(
import sys, numpy as np
b = np.array([1.0, -2.0, 3.0])
for line in sys.stdin:
    m = np.array([float(v) for v in line.split()]).reshape(3, 3)
    out = list(np.linalg.inv(m).ravel()) + list(np.linalg.solve(m, b)) + list(np.linalg.solve(m.T, b))
    print(' '.join(repr(float(v)) for v in out))
)",
                                               input.str());
    // Checked before parsing, so a failing script is reported with its own output and not as
    // missing numbers.
    ASSERT_TRUE(r.exited()) << r.output;
    std::istringstream results(r.output);
    for (const UT_Matrix3T<double>& m : matrices)
    {
        // Nine elements of the inverse, then three of the column solution from offset 9 and three
        // of the row solution from offset 12, in the order the script prints them.
        double expected[15];
        for (double& e : expected)
            ASSERT_TRUE(results >> e);
        UT_Matrix3T<double> inverse;
        ASSERT_EQ(UT_Matrix3T<double>::invertCofactors(inverse, m, 0), 0);
        UT_Vector3T<double> column, row;
        ASSERT_EQ(m.solveColumn(1, -2, 3, column), 0);
        // numpy solves with m.T for this one, because x·M = b is the same system as Mᵀ·x = b.
        ASSERT_EQ(m.solveRow(1, -2, 3, row), 0);
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(inverse.data()[k], expected[k], 1e-13 * (1 + std::abs(expected[k])));
        for (unsigned k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(column(k), expected[9 + k], 1e-13 * (1 + std::abs(expected[9 + k])));
            EXPECT_NEAR(row(k), expected[12 + k], 1e-13 * (1 + std::abs(expected[12 + k])));
        }

        // The float instance on the same matrices, to float precision.
        UT_Matrix3T<float> mf, inverseF;
        for (int k = 0; k < 9; ++k)
            mf.data()[k] = float(m.data()[k]);
        ASSERT_EQ(UT_Matrix3T<float>::invertCofactors(inverseF, mf, 0), 0);
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(inverseF.data()[k], expected[k], 2e-6 * (1 + std::abs(expected[k])));
    }
}
} // namespace
