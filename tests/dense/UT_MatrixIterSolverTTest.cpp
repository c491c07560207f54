#include <UT/UT_MatrixIterSolverT.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
TEST(UT_MatrixIterSolverTTest, SettingsAndFunctorSlots)
{
    UT_FunctorCGSolverT<float> solver(-1, 1e-7, true);
    EXPECT_EQ(solver.maxIterations(), -1);
    EXPECT_EQ(solver.tolerance(), 1e-7); // kept in double for float vectors too
    EXPECT_TRUE(solver.absoluteTolerance());
    EXPECT_TRUE(solver.multiply().isEmpty() && solver.multiplyTransposed().isEmpty() &&
                solver.preconditioner().isEmpty() && solver.preconditionerTransposed().isEmpty() &&
                solver.callback().isEmpty() && solver.multiplyAndDot().isEmpty());

    // A slot holds its own copy of the functor: the caller's copy may go, and a replaced
    // handler is released (the captured counter loses its reference).
    auto scale = std::make_shared<float>(2);
    using Vector = UT_VectorT<float>;
    {
        UT_MatrixIterSolverF::Product twice(
            [scale](const Vector& in, Vector& out)
            {
                for (int64_t i = in.nl(); i <= in.nh(); ++i)
                    out(i) = *scale * in(i);
            });
        solver.setMultiply(twice);
        solver.setPreconditionerTransposed(twice);
    }
    EXPECT_EQ(scale.use_count(), 3);
    Vector in(1, 2), out(1, 2);
    in(1) = 1.5f, in(2) = -4;
    solver.multiply()(in, out);
    EXPECT_EQ(out(1), 3);
    EXPECT_EQ(out(2), -8);
    EXPECT_TRUE(solver.preconditioner().isEmpty());

    solver.setMultiply(UT_MatrixIterSolverF::Product());
    EXPECT_TRUE(solver.multiply().isEmpty());
    EXPECT_EQ(scale.use_count(), 2);
    solver.setCallback(UT_MatrixIterSolverF::Callback([](int64_t i, float r) { return i > 10 || r < 1e-3f; }));
    EXPECT_TRUE(solver.callback()(11, 1));
    EXPECT_FALSE(solver.callback()(3, 1));
}
} // namespace
