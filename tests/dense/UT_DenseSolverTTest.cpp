// The dense solver's Givens rotation coefficients.
#include <UT/UT_DenseSolverT.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
template <typename T>
class UT_DenseSolverTGivens : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_DenseSolverTGivens, Reals);

TYPED_TEST(UT_DenseSolverTGivens, CoefficientsZeroTheSecondElement)
{
    using T = TypeParam;
    struct Case
    {
        double a, b, c, s;
    };
    // Exact coefficients where the ratio is exact; the larger magnitude picks the branch.
    const Case cases[] = {
        {3, 4, -0.6, 0.8},  {4, 3, 0.8, -0.6},  {-3, 4, 0.6, 0.8},
        {3, -4, 0.6, 0.8},  {0, 2, -0.0, 1},    {5, 0, 1, 0},
        {-5, 0, 1, 0},      {2, 2, 1 / std::sqrt(2.0), -1 / std::sqrt(2.0)},
    };
    for (const Case& k : cases)
    {
        T c = 7, s = 7;
        UT_DenseSolverT<T>::computeGivens(T(k.a), T(k.b), c, s, T(1e-20));
        EXPECT_NEAR(c, k.c, 1e-7) << k.a << ' ' << k.b;
        EXPECT_NEAR(s, k.s, 1e-7) << k.a << ' ' << k.b;
        EXPECT_EQ(std::signbit(c), std::signbit(T(k.c))) << k.a << ' ' << k.b;
        // s·a + c·b = 0, so rows p and k turn into (c·p - s·k, s·p + c·k) = (r, 0).
        EXPECT_NEAR(s * T(k.a) + c * T(k.b), 0, 1e-6) << k.a << ' ' << k.b;
    }
}

TYPED_TEST(UT_DenseSolverTGivens, ToleranceAndRange)
{
    using T = TypeParam;
    T c = 7, s = 7;
    // |b| below the tolerance: the identity, whatever a is.
    UT_DenseSolverT<T>::computeGivens(T(0), T(1e-21), c, s, T(1e-20));
    EXPECT_EQ(c, 1);
    EXPECT_EQ(s, 0);
    UT_DenseSolverT<T>::computeGivens(T(3), T(0.5), c, s, T(1));
    EXPECT_EQ(c, 1);
    EXPECT_EQ(s, 0);
    // At the tolerance the rotation is computed.
    UT_DenseSolverT<T>::computeGivens(T(3), T(1), c, s, T(1));
    EXPECT_LT(s, 0);

    // Magnitudes whose squares overflow still give a unit pair.
    const T big = sizeof(T) == 4 ? T(1e30) : T(1e300);
    UT_DenseSolverT<T>::computeGivens(big, 3 * big, c, s, T(1e-20));
    EXPECT_NEAR(c * c + s * s, 1, 1e-6);
    EXPECT_NEAR(s * 1 + c * 3, 0, 1e-6);
}
} // namespace
