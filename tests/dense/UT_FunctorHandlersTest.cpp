#include <UT/UT_Functor.h>
#include <UT/UT_VectorT.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Vector = UT_VectorT<double>;
using Product = UT_Functor2<void, const Vector&, Vector&>;
using ContinueTest = UT_Functor2<bool, int, const Vector&>;

void doubleIt(const Vector& in, Vector& out)
{
    out.copyValues(in);
    out.scaleThenAdd(1.0, in);
}

/// Stands for a solver's state whose member is bound as the continue test.
struct Limit
{
    int iterations;
    double tolerance;
    bool shouldContinue(int iteration, const Vector& residual) const
    {
        return iteration < iterations && residual.computeNorm(2) > tolerance;
    }
};
} // namespace

/// The numeric callbacks of the iterative solvers: a product from a plain function, a diagonal
/// preconditioner from a lambda over a captured vector, and a continue test bound to an object's
/// member; copies clone their handlers and keep calling the same function, vector and object.
TEST(UT_FunctorHandlers, SolverCallbacks)
{
    Vector in(0, 2), out(0, 2), diagonal(0, 2);
    for (int64_t i = 0; i < 3; ++i)
    {
        in(i) = double(i + 1);
        diagonal(i) = 0.5;
    }

    const Product product(doubleIt);
    product(in, out);
    EXPECT_EQ(out(2), 6.0);

    const Product preconditioner([&diagonal](const Vector& r, Vector& z) { z.setProduct(diagonal, r); });
    const Product copy(preconditioner);
    EXPECT_NE(copy.impl(), preconditioner.impl());
    diagonal(1) = 4;
    copy(in, out);
    EXPECT_EQ(out(0), 0.5);
    EXPECT_EQ(out(1), 8.0);

    const Limit limit{3, 1.0};
    const ContinueTest test(&limit, &Limit::shouldContinue);
    EXPECT_TRUE(test(0, in));
    EXPECT_FALSE(test(3, in));
    ContinueTest assigned;
    assigned = test;
    Vector tiny(0, 0);
    tiny(0) = 0.5;
    EXPECT_FALSE(assigned(1, tiny));
    EXPECT_TRUE(assigned(1, in));
}
