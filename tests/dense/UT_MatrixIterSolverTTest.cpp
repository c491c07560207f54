#include <UT/UT_Interrupt.h>
#include <UT/UT_MatrixIterSolverT.h>
#include <UT/UT_SparseMatrixCSRT.h>

#include "DenseTestSupport.h"
#include "IterativeSystems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

template <typename T>
UT_SparseMatrixCSRT<T> csrOf(int64_t rows, int64_t cols, const std::vector<std::tuple<int64_t, int64_t, double>>& cells)
{
    using Matrix = UT_SparseMatrixCSRT<T>;
    UT_Array<typename Matrix::Triplet> triplets;
    for (const auto& [r, c, v] : cells)
        triplets.append(typename Matrix::Triplet(r, c, T(v)));
    Matrix a(rows, cols);
    a.setValuesFromTriplets(triplets, T(-1));
    return a;
}

/// A 10 x 10 tridiagonal symmetric positive definite matrix (diagonal 2 + i, or 1 + i² when
/// hard), or the identity.
template <typename T>
UT_SparseMatrixCSRT<T> tenByTen(bool identity, bool hard = false)
{
    std::vector<std::tuple<int64_t, int64_t, double>> cells;
    for (int64_t i = 0; i < 10; ++i)
    {
        cells.emplace_back(i, i, identity ? 1 : hard ? 1 + double(i * i) : 2 + double(i));
        if (i > 0 && !identity)
        {
            cells.emplace_back(i, i - 1, -1);
            cells.emplace_back(i - 1, i, -1);
        }
    }
    return csrOf<T>(10, 10, cells);
}

template <typename T>
UT_VectorT<T> ramp(int64_t n, double start, double scale = 1)
{
    UT_VectorT<T> v(0, n - 1);
    for (int64_t i = 0; i < n; ++i)
        v(i) = T(scale * (start + 0.5 * double(i % 5)));
    return v;
}

enum class Method
{
    PCG,
    BiCG,
    BiCGStab,
    Normal
};
const Method theMethods[] = {Method::PCG, Method::BiCG, Method::BiCGStab, Method::Normal};
const char* name(Method m)
{
    return m == Method::PCG ? "pcg" : m == Method::BiCG ? "bicg" : m == Method::BiCGStab ? "bicgstab" : "normal";
}

template <typename T>
void solve(const UT_MatrixIterSolverT<T>& solver, Method m, UT_VectorT<T>& x, const UT_VectorT<T>& b,
           int64_t* iterations, double* residual, UT_Interrupt* interrupt = nullptr)
{
    switch (m)
    {
    case Method::PCG: return solver.solvePCG(x, b, iterations, residual, interrupt);
    case Method::BiCG: return solver.solveBiCG(x, b, iterations, residual, interrupt);
    case Method::BiCGStab: return solver.solveBiCGStab(x, b, iterations, residual, interrupt);
    case Method::Normal: return solver.solveNormalPCG(x, b, iterations, residual, interrupt);
    }
}

/// A solver over a matrix whose products are counted; the matrix is symmetric, so it is its own
/// transpose.
template <typename T>
struct CountedSolver
{
    CountedSolver(const UT_SparseMatrixCSRT<T>& a, int64_t limit, double tolerance, bool absolute = false)
        : solver(limit, tolerance, absolute)
    {
        using Vector = UT_VectorT<T>;
        solver.setMultiply(typename UT_MatrixIterSolverT<T>::Product(
            [this, &a](const Vector& in, Vector& out)
            {
                ++products;
                a.multiplyVector(in, out);
            }));
        solver.setMultiplyTransposed(typename UT_MatrixIterSolverT<T>::Product(
            [this, &a](const Vector& in, Vector& out)
            {
                ++transposedProducts;
                a.multiplyVector(in, out);
            }));
        solver.setPreconditioner(typename UT_MatrixIterSolverT<T>::Product(
            [this](const Vector& in, Vector& out)
            {
                ++preconditioners;
                out.copyValues(in);
            }));
    }
    CountedSolver(const CountedSolver&) = delete;

    UT_MatrixIterSolverT<T> solver;
    int products = 0, transposedProducts = 0, preconditioners = 0;
};

/// The residual measure of a method at x: ‖b - A x‖, or ‖Aᵀ(b - A x)‖ for the normal equations,
/// relative to ‖b‖ (‖Aᵀ b‖) unless absolute. at is Aᵀ, null for a symmetric A.
template <typename T>
double residualOf(const UT_SparseMatrixCSRT<T>& a, Method m, const UT_VectorT<T>& x, const UT_VectorT<T>& b,
                  bool absolute, const UT_SparseMatrixCSRT<T>* at = nullptr)
{
    if (!at)
        at = &a;
    UT_VectorT<T> r(0, b.nh()), s(0, x.nh()), atb(0, x.nh());
    a.computeResidual(x, b, r);
    if (m != Method::Normal)
        return double(r.computeNorm(2)) / (absolute ? 1 : double(b.computeNorm(2)));
    at->multiplyVector(r, s);
    at->multiplyVector(b, atb);
    return double(s.computeNorm(2)) / (absolute ? 1 : double(atb.computeNorm(2)));
}

template <typename T>
class UT_MatrixIterSolverTTyped : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_MatrixIterSolverTTyped, Reals);

TYPED_TEST(UT_MatrixIterSolverTTyped, StartsLimitsAndStops)
{
    using T = TypeParam;
    using Vector = UT_VectorT<T>;
    constexpr bool isFloat = std::is_same_v<T, float>;
    const auto a = tenByTen<T>(false);
    const Vector b = ramp<T>(10, 1);
    for (Method m : theMethods)
    {
        SCOPED_TRACE(name(m));
        int64_t iterations = -1;
        double residual = -1;

        // b = 0: x cleared at once; only the normal equations form Aᵀ b.
        {
            CountedSolver<T> c(a, -1, 1e-6);
            Vector x = ramp<T>(10, 3), zero(0, 9);
            zero.clearValues();
            solve(c.solver, m, x, zero, &iterations, &residual);
            EXPECT_EQ(x.computeNorm(0), 0);
            EXPECT_EQ(iterations, 0);
            EXPECT_EQ(residual, 0);
            EXPECT_EQ(c.products + c.preconditioners, 0);
            EXPECT_EQ(c.transposedProducts, m == Method::Normal ? 1 : 0);
        }
        // Limit -1 with x.nh = 9: 30 iterations when nothing else stops the solve (a matrix
        // that rounding keeps from an exact zero residual in float).
        {
            const auto hard = tenByTen<T>(false, true);
            CountedSolver<T> c(hard, -1, -1);
            Vector x(0, 9);
            x.clearValues();
            solve(c.solver, m, x, b, &iterations, &residual);
            EXPECT_EQ(iterations, 30);
            EXPECT_LE(residual, isFloat ? 1e-4 : 1e-12);
        }
        // Limit 0: x untouched, the residual of the start.
        {
            CountedSolver<T> c(a, 0, 1e-6);
            Vector x = ramp<T>(10, -1);
            const Vector start = x;
            solve(c.solver, m, x, b, &iterations, &residual);
            EXPECT_EQ(iterations, 0);
            EXPECT_NEAR(residual, residualOf(a, m, start, b, false), 1e-6 * residual);
            for (int64_t i = 0; i < 10; ++i)
                EXPECT_EQ(x(i), start(i));
        }
        // An exact start: residual 0, no iteration.
        {
            CountedSolver<T> c(a, -1, 1e-6);
            Vector x = ramp<T>(10, 2), exact(0, 9);
            a.multiplyVector(x, exact);
            solve(c.solver, m, x, exact, &iterations, &residual);
            EXPECT_EQ(iterations, 0);
            EXPECT_EQ(residual, 0);
        }
        // The identity is solved inside the first iteration, which is not counted.
        {
            const auto identity = tenByTen<T>(true);
            CountedSolver<T> c(identity, -1, 1e-6);
            Vector x(0, 9);
            x.clearValues();
            solve(c.solver, m, x, b, &iterations, &residual);
            EXPECT_EQ(iterations, 0);
            EXPECT_EQ(residual, 0);
            for (int64_t i = 0; i < 10; ++i)
                EXPECT_EQ(x(i), b(i));
        }
        // An absolute tolerance compares ‖r‖ itself, whatever ‖b‖ is: a b of norm 6e-4 needs
        // no iteration for 1e-3, and the residual reported is ‖r‖ (to float rounding of a b of
        // 100, 1e-4 and more).
        for (double scale : {1e-4, 1e2})
            for (bool absolute : {false, true})
            {
                const Vector scaled = ramp<T>(10, 1, scale);
                CountedSolver<T> c(a, 100, 1e-3, absolute);
                Vector x(0, 9);
                x.clearValues();
                solve(c.solver, m, x, scaled, &iterations, &residual);
                EXPECT_LE(residual, 1e-3) << scale << " " << absolute;
                EXPECT_NEAR(residual, residualOf(a, m, x, scaled, absolute), isFloat ? 1e-3 : 1e-9) << scale << " " << absolute;
                if (scale < 1 && m != Method::Normal)
                {
                    EXPECT_EQ(iterations == 0, absolute) << iterations;
                }
            }
    }
}

TYPED_TEST(UT_MatrixIterSolverTTyped, CallbackInterruptAndMissingProducts)
{
    using T = TypeParam;
    using Vector = UT_VectorT<T>;
    const auto a = tenByTen<T>(false);
    const Vector b = ramp<T>(10, 1);
    UT_Interrupt* boss = UTinterruptSingleton();
    for (Method m : theMethods)
    {
        SCOPED_TRACE(name(m));
        int64_t iterations = -1;
        double residual = -1;
        const Vector start = ramp<T>(10, -1);
        const double startResidual = residualOf(a, m, start, b, false);

        // A callback answering true stops before the first iteration's work; it sees the
        // count and the residual (in T) of each iteration about to start.
        for (int stopAt : {0, 3})
        {
            CountedSolver<T> c(a, -1, 1e-12);
            std::vector<int64_t> seen;
            T lastSeen = -1;
            c.solver.setCallback(typename UT_MatrixIterSolverT<T>::Callback(
                [&](int64_t i, T res)
                {
                    seen.push_back(i);
                    lastSeen = res;
                    return i == stopAt;
                }));
            Vector x = start;
            solve(c.solver, m, x, b, &iterations, &residual);
            EXPECT_EQ(iterations, stopAt);
            EXPECT_EQ(seen.size(), size_t(stopAt + 1));
            EXPECT_EQ(lastSeen, T(residual));
            if (stopAt == 0)
            {
                EXPECT_NEAR(residual, startResidual, 1e-6 * startResidual);
                for (int64_t i = 0; i < 10; ++i)
                    EXPECT_EQ(x(i), start(i));
            }
        }

        // An interrupt stops the same way, before the callback is asked.
        {
            CountedSolver<T> c(a, -1, 1e-12);
            bool asked = false;
            c.solver.setCallback(typename UT_MatrixIterSolverT<T>::Callback([&](int64_t, T) { return asked = true; }));
            boss->setEnabled(1, false);
            boss->beginOperation("Solve", false, nullptr);
            boss->interrupt();
            Vector x = start;
            solve(c.solver, m, x, b, &iterations, &residual, boss);
            boss->endOperation();
            boss->clearInterrupt();
            boss->setEnabled(0, false);
            EXPECT_FALSE(asked);
            EXPECT_EQ(iterations, 0);
            for (int64_t i = 0; i < 10; ++i)
                EXPECT_EQ(x(i), start(i));
        }

        // Without the product: nothing done, a NaN residual that passes no tolerance.
        {
            UT_MatrixIterSolverT<T> empty(-1, 1e-6, false);
            Vector x = start;
            solve(empty, m, x, b, &iterations, &residual);
            EXPECT_EQ(iterations, 0);
            EXPECT_TRUE(std::isnan(residual));
            for (int64_t i = 0; i < 10; ++i)
                EXPECT_EQ(x(i), start(i));
        }
    }
}

TYPED_TEST(UT_MatrixIterSolverTTyped, MatrixSettersAndTheDotProductForm)
{
    using T = TypeParam;
    using Vector = UT_VectorT<T>;
    const auto a = tenByTen<T>(false);
    constexpr bool isFloat = std::is_same_v<T, float>;
    const Vector b = ramp<T>(10, 1);
    Vector reference(0, 9);
    int64_t referenceIterations = -1;
    {
        CountedSolver<T> c(a, -1, 1e-6);
        reference.clearValues();
        c.solver.solvePCG(reference, b, &referenceIterations, nullptr, nullptr);
    }

    // setMatrix binds the product and the product with its dot product; with the latter the
    // loop never calls the plain product (here a counting one set afterwards).
    UT_MatrixIterSolverT<T> solver(-1, 1e-6, false);
    solver.setMatrix(a);
    EXPECT_FALSE(solver.multiply().isEmpty());
    EXPECT_FALSE(solver.multiplyAndDot().isEmpty());
    int products = 0;
    solver.setMultiply(typename UT_MatrixIterSolverT<T>::Product(
        [&](const Vector& in, Vector& out)
        {
            ++products;
            a.multiplyVector(in, out);
        }));
    Vector x(0, 9);
    x.clearValues();
    int64_t iterations = -1;
    solver.solvePCG(x, b, &iterations, nullptr, nullptr);
    EXPECT_EQ(products, 1);
    EXPECT_NEAR(double(iterations), double(referenceIterations), isFloat ? 1 : 0); // dot formed apart
    for (int64_t i = 0; i < 10; ++i)
        EXPECT_NEAR(double(x(i)), double(reference(i)), 1e-5 * std::abs(double(reference(i))));

    // A slot set from itself keeps its functor.
    solver.setMultiply(solver.multiply());
    solver.setMatrixTransposed(a);
    solver.setMultiplyTransposed(solver.multiplyTransposed());
    EXPECT_FALSE(solver.multiply().isEmpty());
    x.clearValues();
    solver.solveBiCG(x, b, &iterations, nullptr, nullptr);
    EXPECT_GT(iterations, 0);
    for (int64_t i = 0; i < 10; ++i)
        EXPECT_NEAR(double(x(i)), double(reference(i)), 1e-4 * std::abs(double(reference(i))));

    // The diagonal preconditioners multiply element by element.
    const Vector d = ramp<T>(10, 0.5), in = ramp<T>(10, -2);
    solver.setDiagonalPreconditioner(d);
    solver.setDiagonalPreconditionerTransposed(in);
    Vector out(0, 9), outT(0, 9);
    solver.preconditioner()(in, out);
    solver.preconditionerTransposed()(d, outT);
    for (int64_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ(out(i), d(i) * in(i));
        EXPECT_EQ(outT(i), d(i) * in(i));
    }
}

TYPED_TEST(UT_MatrixIterSolverTTyped, TriangularPreconditionerSolvesBothLowerTriangles)
{
    using T = TypeParam;
    using Vector = UT_VectorT<T>;
    // F = [[2, 0, 0], [1, 4, 0], [0, -1, 0.5]] (its upper cells ignored), S = [[1, 0, 0],
    // [3, 1, 0], [1, 1, 1]] with a unit diagonal (its stored diagonal ignored).
    const auto first = csrOf<T>(3, 3, {{0, 0, 2}, {0, 2, 9}, {1, 0, 1}, {1, 1, 4}, {2, 1, -1}, {2, 2, 0.5}});
    const auto second = csrOf<T>(3, 3, {{0, 0, 5}, {1, 0, 3}, {1, 1, 7}, {2, 0, 1}, {2, 1, 1}, {1, 2, 8}});
    struct Case
    {
        double tolerance;
        double y[3];
    };
    // F y = (2, 9, 1): y = (1, 2, 6); with tolerance 0.5 the diagonal 0.5 is not above it and
    // the last row gives 0. Then S out = y.
    const Case cases[] = {{0.1, {1, 2, 6}}, {0.5, {1, 2, 0}}};
    const Vector in = dense::vectorOf<T>(0, {2, 9, 1});
    for (const Case& c : cases)
    {
        UT_MatrixIterSolverT<T> solver(-1, c.tolerance, false);
        solver.setTriangularPreconditioner(first, second, false, true);
        Vector out(0, 2);
        solver.preconditioner()(in, out);
        const double o0 = c.y[0], o1 = c.y[1] - 3 * o0, o2 = c.y[2] - o0 - o1;
        EXPECT_EQ(double(out(0)), o0) << c.tolerance;
        EXPECT_EQ(double(out(1)), o1) << c.tolerance;
        EXPECT_EQ(double(out(2)), o2) << c.tolerance;
    }
}

TEST(UT_MatrixIterSolverTTest, GridSystemsAgainstScipy)
{
    if (!oracle::pythonHas({"numpy", "scipy"}))
        GTEST_SKIP() << "python3 with numpy and scipy is not installed";
    using namespace iterative;
    const GridSystem poisson{20, 0}, convection{16, 0.4}, small{8, 0.4};
    const std::vector<OracleCase> cases = {
        {"cg", poisson, 1e-8, true},          {"cg", poisson, 1e-6, false},         {"bicg", convection, 1e-8, true},
        {"bicg", convection, 1e-6, false},    {"bicgstab", convection, 1e-8, true}, {"bicgstab", convection, 1e-6, false},
        {"bicgstab", poisson, 1e-10, true},   {"normal", small, 1e-8, false},
    };
    std::vector<OracleResult> scipy;
    ASSERT_TRUE(askScipy(cases, scipy));
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const OracleCase& c = cases[k];
        const std::string what = c.method + " " + std::to_string(c.system.m) + (c.jacobi ? " jacobi" : "");
        const auto a = c.system.matrix<double>();
        const auto at = c.system.matrix<double>(true);
        const auto b = c.system.rhs<double>();
        const int64_t n = c.system.size();
        UT_VectorD inverseDiagonal(0, n - 1);
        a.extractDiagonal(inverseDiagonal, true, 0, 1);

        UT_MatrixIterSolverD solver(20 * n, c.tolerance, false);
        solver.setMatrix(a);
        solver.setMatrixTransposed(at);
        if (c.jacobi)
        {
            solver.setDiagonalPreconditioner(inverseDiagonal);
            solver.setDiagonalPreconditionerTransposed(inverseDiagonal);
        }
        UT_VectorD x(0, n - 1);
        x.clearValues();
        int64_t iterations = -1;
        double residual = -1;
        const Method m = c.method == "cg"     ? Method::PCG
                         : c.method == "bicg" ? Method::BiCG
                         : c.method == "bicgstab" ? Method::BiCGStab
                                                  : Method::Normal;
        solve(solver, m, x, b, &iterations, &residual);
        // scipy counts the iteration that converges; we count completed ones only.
        expectIterationsNear(iterations + 1, scipy[k].iterations, what);
        EXPECT_LE(residual, c.tolerance) << what;
        const double trueResidual = residualOf(a, m, x, b, false, &at);
        EXPECT_NEAR(trueResidual, residual, 0.05 * c.tolerance) << what;
        EXPECT_LE(trueResidual, 10 * scipy[k].residual + 0.1 * c.tolerance) << what;
        EXPECT_GE(trueResidual, 0.1 * scipy[k].residual) << what;
    }
}
} // namespace

