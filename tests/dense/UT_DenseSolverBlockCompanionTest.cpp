#include <UT/UT_DenseSolverT.h>

#include "DenseTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using dense::matrixOf;
using dense::randomMatrix;
using dense::vectorOf;

/// Matrix and vector element types.
template <typename T, typename S>
struct Types
{
    using Matrix = T;
    using Vector = S;
};

template <typename P>
class UT_DenseSolverBlockCompanionTyped : public ::testing::Test
{
};
using Combinations = ::testing::Types<Types<float, float>, Types<float, double>, Types<double, float>,
                                      Types<double, double>>;
TYPED_TEST_SUITE(UT_DenseSolverBlockCompanionTyped, Combinations);

TYPED_TEST(UT_DenseSolverBlockCompanionTyped, SmallSystemsAndTheirFailures)
{
    using T = typename TypeParam::Matrix;
    using S = typename TypeParam::Vector;
    const UT_DenseSolverT<T> solver;
    // The prepared matrix keeps its own lower bounds when it takes A's shape.
    UT_DenseMatrixT<T> m(1, 1, 1, 1);
    UT_IndexVector pivots(1, 1);

    // n = 1, k = 2: B_2 = 3 - 1·2 = 1; z1 + z2 = 1 and 2·z1 + 3·z2 = 4.
    EXPECT_EQ(solver.decomposeBlockCompanion(matrixOf<T>({{2, 3}}), T(1), T(1), m, pivots, T(1e-10)), 0);
    EXPECT_EQ(m(1, 1), 2);
    EXPECT_EQ(m(1, 2), 1);
    EXPECT_EQ(pivots(1), 1);
    UT_VectorT<S> x = vectorOf<S>(1, {1, 4});
    solver.backSubstituteBlockCompanion(m, T(1), T(1), pivots, x);
    EXPECT_EQ(x(1), -1);
    EXPECT_EQ(x(2), 2);

    // b/a beyond 1/tolerance: refused, nothing written.
    m = matrixOf<T>({{7, 8}});
    pivots(1) = 9;
    EXPECT_EQ(solver.decomposeBlockCompanion(matrixOf<T>({{2, 3}}), T(1), T(1e6), m, pivots, T(1e-5)), -3);
    EXPECT_TRUE(m(1, 1) == 7 && m(1, 2) == 8 && pivots(1) == 9);
    // A zero tolerance refuses nothing.
    EXPECT_EQ(solver.decomposeBlockCompanion(matrixOf<T>({{2, 3}}), T(1), T(1e30), m, pivots, T(0)), 0);

    // B_2 = 1 - 1·1 = 0: a singular last block, and a solve that still divides by no zero.
    EXPECT_EQ(solver.decomposeBlockCompanion(matrixOf<T>({{1, 1}}), T(1), T(1), m, pivots, T(1e-10)), -2);
    EXPECT_EQ(m(1, 2), 0);
    x = vectorOf<S>(1, {1, 4});
    solver.backSubstituteBlockCompanion(m, T(1), T(1), pivots, x);
    EXPECT_EQ(x(1), -2);
    EXPECT_EQ(x(2), 3);

    // n = 1, k = 3, a = 2, b = 1: each z_j is finished from the z_(j+1) before it.
    // B = (1, 1 - 0.5·1, 4 - 0.5·0.5) = (1, 0.5, 3.75).
    EXPECT_EQ(solver.decomposeBlockCompanion(matrixOf<T>({{1, 1, 4}}), T(2), T(1), m, pivots, T(1e-10)), 0);
    EXPECT_EQ(m(1, 2), 0.5);
    EXPECT_EQ(m(1, 3), 3.75);
    // z = (1, 2, 3): r = (2·1 + 2, 2·2 + 3, 1 + 2 + 12).
    x = vectorOf<S>(1, {4, 7, 15});
    solver.backSubstituteBlockCompanion(m, T(2), T(1), pivots, x);
    EXPECT_NEAR(x(1), 1, 1e-6);
    EXPECT_NEAR(x(2), 2, 1e-6);
    EXPECT_EQ(x(3), 3);

    // No rows, or fewer columns than rows: refused without writing, and the solve does nothing.
    m = matrixOf<T>({{7, 8}});
    EXPECT_EQ(solver.decomposeBlockCompanion(UT_DenseMatrixT<T>(), T(1), T(1), m, pivots, T(1e-10)), -3);
    EXPECT_EQ(solver.decomposeBlockCompanion(randomMatrix<T>(3, 2, 1), T(1), T(1), m, pivots, T(1e-10)), -3);
    EXPECT_TRUE(m(1, 1) == 7 && m(1, 2) == 8);
    x = vectorOf<S>(1, {1, 4});
    solver.backSubstituteBlockCompanion(UT_DenseMatrixT<T>(), T(1), T(1), pivots, x);
    solver.backSubstituteBlockCompanion(randomMatrix<T>(3, 2, 1), T(1), T(1), pivots, x);
    EXPECT_TRUE(x(1) == 1 && x(2) == 4);
}

TYPED_TEST(UT_DenseSolverBlockCompanionTyped, SolvesTheBlockSystem)
{
    using T = typename TypeParam::Matrix;
    using S = typename TypeParam::Vector;
    const double tol = std::is_same_v<T, float> || std::is_same_v<S, float> ? 2e-4 : 1e-11;
    const UT_DenseSolverT<T> solver;
    struct Case
    {
        int32_t n, k;
        double a, b;
    };
    for (const Case& c : {Case{3, 4, 1.5, -0.75}, Case{5, 1, 1, 0}, Case{4, 2, -2, 3}, Case{2, 6, 0.5, 0.25}})
    {
        // A with one extra column of NaN that neither routine may read, at lower bounds other than 1.
        UT_DenseMatrixT<T> A = randomMatrix<T>(c.n, c.n * c.k + 1, uint64_t(c.n * 10 + c.k), 3, -2);
        for (int32_t i = A.getRowLow(); i <= A.getRowHigh(); ++i)
        {
            A(i, A.getColHigh()) = std::numeric_limits<T>::quiet_NaN();
            A(i, A.getColLow() + (c.k - 1) * c.n + (i - A.getRowLow())) += T(4); // a well-conditioned B_k
        }
        UT_DenseMatrixT<T> m(7, 7, 7, 7);
        UT_IndexVector pivots(1, c.n);
        ASSERT_EQ(solver.decomposeBlockCompanion(A, T(c.a), T(c.b), m, pivots, T(1e-12)), 0);
        EXPECT_TRUE(std::isnan(m(m.getRowLow(), m.getColHigh()))); // copied along

        const int64_t size = int64_t(c.n) * c.k;
        UT_VectorT<S> r(1, size), z(1, size);
        dense::Sequence values(7);
        for (int64_t i = 1; i <= size; ++i)
            r(i) = z(i) = S(values.next());
        solver.backSubstituteBlockCompanion(m, T(c.a), T(c.b), pivots, z);

        // a·z_j + b·z_(j+1) = r_j, then A_1·z_1 + ... + A_k·z_k = r_k.
        double worst = 0;
        for (int64_t i = 1; i <= size - c.n; ++i)
            worst = std::max(worst, std::abs(c.a * z(i) + c.b * z(i + c.n) - r(i)));
        for (int32_t row = 0; row < c.n; ++row)
        {
            double s = 0;
            for (int64_t j = 0; j < size; ++j)
                s += double(A(A.getRowLow() + row, A.getColLow() + int32_t(j))) * z(j + 1);
            worst = std::max(worst, std::abs(s - r(size - c.n + 1 + row)));
        }
        EXPECT_LE(worst, tol) << c.n << " x " << c.k;
    }
}

TEST(UT_DenseSolverBlockCompanionTest, OneBlockIsThePlainLU)
{
    const UT_DenseSolverT<double> solver;
    const UT_DenseMatrixT<double> A = randomMatrix<double>(6, 6, 5);
    UT_DenseMatrixT<double> m(1, 1, 1, 1), lu = A;
    UT_IndexVector pivots(1, 6), luPivots(1, 6);
    double sign;
    ASSERT_EQ(solver.decomposeBlockCompanion(A, 3.0, 5.0, m, pivots, 1e-12), 0);
    ASSERT_EQ(solver.decomposeLU(lu, luPivots, sign, 1e-12), 1);
    EXPECT_EQ(dense::firstDifference(m, lu), "");
    UT_VectorD x = vectorOf<double>(1, {1, -2, 3, 0.5, 0, 7}), y = x;
    solver.backSubstituteBlockCompanion(m, 3.0, 5.0, pivots, x);
    solver.backSubstituteLU(lu, luPivots, y);
    for (int64_t i = 1; i <= 6; ++i)
    {
        EXPECT_EQ(pivots(i), luPivots(i));
        EXPECT_EQ(x(i), y(i));
    }
}
} // namespace
