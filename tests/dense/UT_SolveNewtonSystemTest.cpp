#include <UT/UT_SolveNewtonSystem.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/// Vector and Jacobian element types.
template <typename V, typename M>
struct Types
{
    using Vector = V;
    using Matrix = M;
};

template <typename P>
class UT_SolveNewtonSystemTyped : public ::testing::Test
{
};
using Combinations = ::testing::Types<Types<float, float>, Types<float, double>, Types<double, float>,
                                      Types<double, double>>;
TYPED_TEST_SUITE(UT_SolveNewtonSystemTyped, Combinations);

/// What the callbacks were asked.
struct Calls
{
    int count = 0;
    double firstX = 0;
};

/// F(x) = x - 3.
template <typename V, typename M>
void minusThree(const UT_VectorT<V>& x, UT_VectorT<V>& f, UT_DenseMatrixT<M>& j, void* user)
{
    ++static_cast<Calls*>(user)->count;
    f(1) = x(1) - 3;
    j(1, 1) = 1;
}

/// F(x) = (x1² + x2² - 4, x1 - x2, x3³ - 8·x1·x2), whose root with positive x1 is (√2, √2, ∛16);
/// J is singular where x1 = x2 = 0.
template <typename V, typename M>
void circleLineCube(const UT_VectorT<V>& x, UT_VectorT<V>& f, UT_DenseMatrixT<M>& j, void* user)
{
    ++static_cast<Calls*>(user)->count;
    const double a = x(1), b = x(2), c = x(3);
    f(1) = V(a * a + b * b - 4);
    f(2) = V(a - b);
    f(3) = V(c * c * c - 8 * a * b);
    const double rows[3][3] = {{2 * a, 2 * b, 0}, {1, -1, 0}, {-8 * b, -8 * a, 3 * c * c}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            j(r + 1, k + 1) = M(rows[r][k]);
}

template <typename V>
UT_VectorT<V> vector(std::initializer_list<double> values)
{
    UT_VectorT<V> v(1, int64_t(values.size()));
    int64_t i = 1;
    for (double x : values)
        v(i++) = V(x);
    return v;
}

TYPED_TEST(UT_SolveNewtonSystemTyped, StepsResultsAndTheBox)
{
    using V = typename TypeParam::Vector;
    using M = typename TypeParam::Matrix;
    Calls calls;
    UT_VectorT<V> x = vector<V>({0});
    EXPECT_EQ(UTsolveNewtonSystem(&minusThree<V, M>, &calls, V(1e-6), V(1e-6), x, 0), 0);
    EXPECT_EQ(calls.count, 0);
    EXPECT_EQ(x(1), 0);

    // The first step lands on 3 but measures 3; the second evaluation has a zero residual.
    EXPECT_EQ(UTsolveNewtonSystem(&minusThree<V, M>, &calls, V(1e-6), V(1e-6), x, 10), 1);
    EXPECT_EQ(calls.count, 2);
    EXPECT_EQ(x(1), 3);
    // A limit of one evaluation is not enough.
    x(1) = 0;
    EXPECT_EQ(UTsolveNewtonSystem(&minusThree<V, M>, &calls, V(1e-6), V(1e-6), x, 1), 0);
    EXPECT_EQ(x(1), 3);

    // In the box [0, 1] the first step is cut to 1 and the second to nothing: converged by the
    // step test although F(1) = -2.
    calls = Calls();
    x(1) = 0;
    const UT_VectorT<V> lo = vector<V>({0}), hi = vector<V>({1});
    EXPECT_EQ(UTsolveNewtonSystem(&minusThree<V, M>, &calls, lo, hi, V(1e-6), V(1e-6), x, 10), 1);
    EXPECT_EQ(calls.count, 2);
    EXPECT_EQ(x(1), 1);

    // Three equations: quadratic convergence to the root, from near and from far.
    const double root = std::sqrt(2.0), cube = std::cbrt(16.0);
    const double tol = std::is_same_v<V, float> ? 1e-5 : 1e-12;
    const double starts[2][3] = {{1, 2, 1}, {8, -3, 10}};
    for (const double* start : starts)
    {
        calls = Calls();
        x = vector<V>({start[0], start[1], start[2]});
        EXPECT_EQ(UTsolveNewtonSystem(&circleLineCube<V, M>, &calls, V(0), V(tol), x, 50), 1);
        EXPECT_NEAR(x(1), root, 10 * tol);
        EXPECT_NEAR(x(2), root, 10 * tol);
        EXPECT_NEAR(x(3), cube, 10 * tol);
        EXPECT_LT(calls.count, 20);
    }
    // The same root kept inside a box whose upper corner cuts the first steps.
    calls = Calls();
    x = vector<V>({8.0, -3.0, 10.0});
    const UT_VectorT<V> boxLo = vector<V>({0.5, 0.5, 0.5}), boxHi = vector<V>({8, 8, 10});
    EXPECT_EQ(UTsolveNewtonSystem(&circleLineCube<V, M>, &calls, boxLo, boxHi, V(0), V(tol), x, 50), 1);
    EXPECT_NEAR(x(1), root, 10 * tol);
    EXPECT_NEAR(x(3), cube, 10 * tol);

    // A singular Jacobian at the start: -1 after one evaluation, x where it was.
    calls = Calls();
    x = vector<V>({0, 0, 1});
    EXPECT_EQ(UTsolveNewtonSystem(&circleLineCube<V, M>, &calls, V(1e-6), V(1e-6), x, 50), -1);
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(x(1), 0);
    EXPECT_EQ(x(3), 1);
}
} // namespace
