/*
 * Runs the conjugate gradient, normal-equation and biconjugate gradient solvers on matrices
 * supplied as plain functions, and checks the ratio they return, the x they leave and how often
 * they call back. The callbacks take no context argument, so a test first puts its matrix and
 * preconditioner into the static members of Current<T>; product and preconditioner read them there
 * and raise the counters. Small dense systems cover limits, exact starts, zero right-hand sides
 * and breakdowns, while sparse grid systems are compared with scipy. That state outlives a test,
 * so it has to be reset before the next one fills it.
 */
#include <UT/UT_SolveWithFunctions.h>

#include "IterativeSystems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The plain functions read the system through these: a dense matrix (small cases) or a
// row-compressed one with its transpose, and count their calls.
template <typename T>
struct Current
{
    // Read by product while sparse is null. Being static members of a template, these exist once
    // for float and once for double.
    static inline std::vector<std::vector<double>> dense;     // row major, square or not
    static inline std::vector<std::vector<double>> precondition; // M⁻¹, empty for the identity
    // Not owned: a test must keep the matrices alive while a solver runs. A non-null sparse
    // switches product to the sparse form, so sparseTransposed has to be set with it before a
    // transposed product is asked for.
    static inline const UT_SparseMatrixCSRT<T>* sparse = nullptr;
    static inline const UT_SparseMatrixCSRT<T>* sparseTransposed = nullptr;
    static inline const UT_VectorT<T>* inverseDiagonal = nullptr;
    // The two kinds of product are counted apart; plain and transposed preconditioner calls share
    // one counter.
    static inline int products = 0, transposedProducts = 0, preconditioners = 0;

    static void reset()
    {
        dense.clear();
        precondition.clear();
        sparse = sparseTransposed = nullptr;
        inverseDiagonal = nullptr;
        products = transposedProducts = preconditioners = 0;
    }
};

// Forms A·in, or Aᵀ·in by swapping the indices, summing in double and rounding once per element.
// With {{0, 1}, {-1, 0}} and (3, 4) the plain product is (4, -3) and the transposed one (-4, 3).
// Both vectors must start at index 0, a needs at least one row, and in and out must be different
// vectors, because out is written while in is still being read.
template <typename T>
void denseApply(const std::vector<std::vector<double>>& a, bool transpose, const UT_VectorT<T>& in,
                UT_VectorT<T>& out)
{
    const size_t rows = a.size(), cols = a[0].size();
    for (size_t i = 0; i < (transpose ? cols : rows); ++i)
    {
        double s = 0;
        for (size_t j = 0; j < (transpose ? rows : cols); ++j)
            s += (transpose ? a[j][i] : a[i][j]) * double(in(int64_t(j)));
        out(int64_t(i)) = T(s);
    }
}

// Callback for the solvers that also need Aᵀ. The counter is raised before the work, so the tests
// can derive the number of iterations from it.
template <typename T>
void product(const UT_VectorT<T>& in, UT_VectorT<T>& out, bool transpose)
{
    using C = Current<T>;
    ++(transpose ? C::transposedProducts : C::products);
    if (C::sparse)
        (transpose ? C::sparseTransposed : C::sparse)->multiplyVector(in, out);
    else
        denseApply(C::dense, transpose, in, out);
}

template <typename T>
void plainProduct(const UT_VectorT<T>& in, UT_VectorT<T>& out)
{
    product(in, out, false);
}

// Takes the first source that is set: the inverse diagonal, then the dense M⁻¹, then the identity.
// A diagonal matrix equals its transpose, so that branch can ignore the flag; the dense branch
// can't.
template <typename T>
void preconditioner(const UT_VectorT<T>& in, UT_VectorT<T>& out, bool transpose)
{
    using C = Current<T>;
    ++C::preconditioners;
    if (C::inverseDiagonal)
        out.setProduct(*C::inverseDiagonal, in);
    else if (!C::precondition.empty())
        denseApply(C::precondition, transpose, in, out);
    else
        out.copyValues(in);
}

template <typename T>
void plainPreconditioner(const UT_VectorT<T>& in, UT_VectorT<T>& out)
{
    preconditioner(in, out, false);
}

// Indices start at 0, as denseApply expects. An empty list gives the bounds 0..-1, a vector of
// length 0.
template <typename T>
UT_VectorT<T> vectorOf(std::initializer_list<double> values)
{
    UT_VectorT<T> v(0, int64_t(values.size()) - 1);
    int64_t i = 0;
    for (double x : values)
        v(i++) = T(x);
    return v;
}

/// A 10 x 10 symmetric positive definite matrix that no method solves exactly in 30 steps of
/// rounded arithmetic with tolerance -1 (nothing stops it but the limit).
std::vector<std::vector<double>> tenByTen()
{
    // The diagonal runs from 2 to 11 and the neighbours in a row add up to at most 2 in size. Row
    // 0 has 2 against 1 and row 1 has 3 against 2, so the matrix is strictly diagonally dominant,
    // which with its symmetry and positive diagonal makes it positive definite.
    std::vector<std::vector<double>> a(10, std::vector<double>(10, 0));
    for (int i = 0; i < 10; ++i)
    {
        a[i][i] = 2 + i;
        if (i > 0)
            a[i][i - 1] = a[i - 1][i] = -1;
    }
    return a;
}

template <typename T>
class UT_SolveWithFunctionsTyped : public ::testing::Test
{
protected:
    // Clears counters and pointers on both sides of a test, since static members would otherwise
    // carry one test's system into the next.
    void SetUp() override { Current<T>::reset(); }
    void TearDown() override { Current<T>::reset(); }
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_SolveWithFunctionsTyped, Reals);

TYPED_TEST(UT_SolveWithFunctionsTyped, LimitsStartsAndZeroRightHandSide)
{
    using T = TypeParam;
    using C = Current<T>;
    using Vector = UT_VectorT<T>;
    C::dense = tenByTen();
    const Vector b = vectorOf<T>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    Vector x(0, 9);

    // A negative limit: 3·n for the conjugate gradient (products = 1 + iterations), 3·(n - 1)
    // for the others.
    x.clearValues();
    // A ratio of norms can't be -1 or less, so the tolerance never ends the solve and the count
    // shows the default limit alone. The extra product forms the residual of the start.
    UTsolvePCGWithFunctions(plainProduct<T>, plainPreconditioner<T>, 10, x, b, T(-1), 2, -1);
    EXPECT_EQ(C::products, 1 + 30);
    C::products = 0;
    x.clearValues();
    UTsolveNormalPCGWithFunctions(product<T>, plainPreconditioner<T>, 10, 10, x, b, T(-1), 2, -1);
    EXPECT_EQ(C::products, 1 + 27);
    C::products = 0;
    x.clearValues();
    UTsolveBiCGWithFunctions(product<T>, preconditioner<T>, 10, x, b, T(-1), 2, -1);
    EXPECT_EQ(C::products, 1 + 27);

    // Limit 0: x as it was and the ratio of the start; an exact start gives 0 at once.
    // e from a solve, and b' = A e formed from it, so that e solves A x = b' to rounding.
    Vector e(0, 9), exact(0, 9);
    // Tolerance 0 with up to 200 steps brings e close to the solution for b, but nothing below
    // needs it to be exact: the right-hand side is rebuilt from e, whatever e came out as.
    e.clearValues();
    UTsolvePCGWithFunctions(plainProduct<T>, plainPreconditioner<T>, 10, e, b, T(0), 2, 200);
    denseApply(C::dense, false, e, exact);
    for (int which = 0; which < 3; ++which)
    {
        C::products = C::preconditioners = 0;
        Vector x0 = vectorOf<T>({1, 0, -1, 2, 0, 0, 3, 0, 1, 0});
        Vector r(0, 9);
        denseApply(C::dense, false, x0, r);
        // subtractFrom(b) leaves b - r, so r becomes b - A x0. The first rows of A x0 are 2, 0 and
        // -6, which gives residuals of -1, 2 and 9.
        r.subtractFrom(b);
        Vector atr(0, 9), atb(0, 9);
        denseApply(C::dense, true, r, atr);
        denseApply(C::dense, true, b, atb);
        // The normal equations solve AᵀA x = Aᵀb, so their ratio is |Aᵀr| / |Aᵀb|; the other two
        // report |r| / |b|.
        const double expected = which == 1 ? double(atr.computeNorm(2)) / double(atb.computeNorm(2))
                                           : double(r.computeNorm(2)) / double(b.computeNorm(2));
        Vector start = x0;
        const T ratio =
            which == 0   ? UTsolvePCGWithFunctions(plainProduct<T>, plainPreconditioner<T>, 10, x0, b, T(1e-6), 2, 0)
            : which == 1 ? UTsolveNormalPCGWithFunctions(product<T>, plainPreconditioner<T>, 10, 10, x0, b, T(1e-6), 2, 0)
                         : UTsolveBiCGWithFunctions(product<T>, preconditioner<T>, 10, x0, b, T(1e-6), 2, 0);
        EXPECT_NEAR(double(ratio), expected, 1e-6 * expected) << which;
        for (int64_t i = 0; i < 10; ++i)
            EXPECT_EQ(x0(i), start(i)) << which;

        // A tolerance equal to the ratio of the start stops too (only a ratio above it goes on).
        const T same =
            which == 0   ? UTsolvePCGWithFunctions(plainProduct<T>, plainPreconditioner<T>, 10, x0, b, ratio, 2, 50)
            : which == 1 ? UTsolveNormalPCGWithFunctions(product<T>, plainPreconditioner<T>, 10, 10, x0, b, ratio, 2, 50)
                         : UTsolveBiCGWithFunctions(product<T>, preconditioner<T>, 10, x0, b, ratio, 2, 50);
        EXPECT_EQ(same, ratio) << which;
        for (int64_t i = 0; i < 10; ++i)
            EXPECT_EQ(x0(i), start(i)) << which;

        // The exact start.
        Vector xe = e;
        C::products = C::preconditioners = 0;
        const T zero =
            which == 0   ? UTsolvePCGWithFunctions(plainProduct<T>, plainPreconditioner<T>, 10, xe, exact, T(1e-6), 0, 50)
            : which == 1 ? UTsolveNormalPCGWithFunctions(product<T>, plainPreconditioner<T>, 10, 10, xe, exact, T(1e-6), 0, 50)
                         : UTsolveBiCGWithFunctions(product<T>, preconditioner<T>, 10, xe, exact, T(1e-6), 0, 50);
        EXPECT_EQ(zero, 0) << which; // A e is formed the same way both times
        // BiCG applies its preconditioner once before it tests the start; the other two test first
        // and don't reach theirs.
        EXPECT_EQ(C::preconditioners, which == 2 ? 1 : 0) << which;
        EXPECT_EQ(C::products, 1) << which;
    }

    // A zero right-hand side clears x; only the normal equations form Aᵀb first.
    Vector zeroB(0, 9);
    zeroB.clearValues();
    for (int which = 0; which < 3; ++which)
    {
        C::products = C::transposedProducts = C::preconditioners = 0;
        // Starts away from zero, so that the norm of 0 below proves x was cleared and not just
        // left alone.
        Vector xz = vectorOf<T>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        const T ratio =
            which == 0   ? UTsolvePCGWithFunctions(plainProduct<T>, plainPreconditioner<T>, 10, xz, zeroB, T(1e-6), 2, -1)
            : which == 1 ? UTsolveNormalPCGWithFunctions(product<T>, plainPreconditioner<T>, 10, 10, xz, zeroB, T(1e-6), 2, -1)
                         : UTsolveBiCGWithFunctions(product<T>, preconditioner<T>, 10, xz, zeroB, T(1e-6), 2, -1);
        EXPECT_EQ(ratio, 0);
        EXPECT_EQ(xz.computeNorm(0), 0);
        EXPECT_EQ(C::products + C::preconditioners, 0) << which;
        EXPECT_EQ(C::transposedProducts, which == 1 ? 1 : 0) << which;
    }
}

// Each case makes a divisor vanish in the first steps. The solver must then return the ratio of
// the x it still holds, not a 0 or NaN that could pass for a result, and must leave x at its
// start.
TYPED_TEST(UT_SolveWithFunctionsTyped, BreakdownsReturnTheRatioNotZero)
{
    using T = TypeParam;
    using C = Current<T>;
    using Vector = UT_VectorT<T>;
    const std::vector<std::vector<double>> rotation = {{0, 1}, {-1, 0}};
    const std::vector<std::vector<double>> identity = {{1, 0}, {0, 1}};
    // A 2 x 2 matrix of zeros, not an empty one: an empty precondition would select the identity
    // in preconditioner.
    const std::vector<std::vector<double>> zero = {{0, 0}, {0, 0}};
    const Vector b = vectorOf<T>({3, 4});
    struct Case
    {
        const char* name;
        bool normal;
        std::vector<std::vector<double>> a, m;
    };
    const Case cases[] = {
        // BiCG: M⁻¹ r ⊥ r gives ρ = 0; A p ⊥ p̃ gives σ = 0.
        {"bicg rho", false, identity, rotation},
        {"bicg sigma", false, rotation, identity},
        // Normal equations: M⁻¹ = 0 gives q·q = 0 (0 / 0 for α); M⁻¹ s ⊥ s gives ρ = 0 and
        // then 0 / 0 for the next β.
        {"normal qq", true, identity, zero},
        {"normal rho", true, identity, rotation},
    };
    for (const Case& c : cases)
    {
        C::dense = c.a;
        C::precondition = c.m;
        Vector x = vectorOf<T>({0.5, -1});
        const Vector start = x;
        Vector r(0, 1), s(0, 1), atb(0, 1);
        denseApply(c.a, false, x, r);
        r.subtractFrom(b);
        denseApply(c.a, true, r, s);
        denseApply(c.a, true, b, atb);
        const double expected = c.normal ? double(s.computeNorm(2)) / double(atb.computeNorm(2))
                                         : double(r.computeNorm(2)) / double(b.computeNorm(2));
        const T ratio = c.normal ? UTsolveNormalPCGWithFunctions(product<T>, plainPreconditioner<T>, 2, 2, x, b, T(1e-6), 2, 20)
                                 : UTsolveBiCGWithFunctions(product<T>, preconditioner<T>, 2, x, b, T(1e-6), 2, 20);
        EXPECT_NEAR(double(ratio), expected, 1e-6) << c.name;
        EXPECT_GT(double(ratio), 1e-6) << c.name;
        for (int64_t i = 0; i < 2; ++i)
            EXPECT_EQ(x(i), start(i)) << c.name;
    }
}

TEST(UT_SolveWithFunctionsTest, GridSystemsAgainstScipy)
{
    if (!oracle::pythonHas({"numpy", "scipy"}))
        GTEST_SKIP() << "python3 with numpy and scipy is not installed";
    using namespace iterative;
    using C = Current<double>;
    const GridSystem poisson{20, 0}, convection{16, 0.4}, small{8, 0.4};
    const std::vector<OracleCase> cases = {
        {"cg", poisson, 1e-8, true},  {"cg", poisson, 1e-6, false}, {"bicg", convection, 1e-8, true},
        {"bicg", convection, 1e-6, false}, {"normal", small, 1e-8, false},
    };
    std::vector<OracleResult> scipy;
    // All cases go to scipy in one call and scipy[k] belongs to cases[k]. A failed call must end
    // the test here, before the results are indexed.
    ASSERT_TRUE(askScipy(cases, scipy));
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const OracleCase& c = cases[k];
        // Drops the pointers to the previous turn's matrices, which no longer exist, and sets the
        // counters back to zero.
        C::reset();
        const auto a = c.system.matrix<double>();
        const auto at = c.system.matrix<double>(true);
        const auto b = c.system.rhs<double>();
        const int n = int(c.system.size());
        UT_VectorD inverseDiagonal(0, n - 1);
        a.extractDiagonal(inverseDiagonal, true, 0, 1);
        C::sparse = &a;
        C::sparseTransposed = &at;
        C::inverseDiagonal = c.jacobi ? &inverseDiagonal : nullptr;
        UT_VectorD x(0, n - 1);
        x.clearValues();
        double ratio = 0;
        // The normal equations get 20·n steps in place of the default 3·(n - 1), as forming AᵀA
        // squares the condition number and slows convergence.
        if (c.method == "cg")
            ratio = UTsolvePCGWithFunctions(plainProduct<double>, plainPreconditioner<double>, n, x, b, c.tolerance, 2, -1);
        else if (c.method == "bicg")
            ratio = UTsolveBiCGWithFunctions(product<double>, preconditioner<double>, n, x, b, c.tolerance, 2, -1);
        else
            ratio = UTsolveNormalPCGWithFunctions(product<double>, plainPreconditioner<double>, n, n, x, b,
                                                  c.tolerance, 2, 20 * n);
        const std::string what = c.method + " " + std::to_string(c.system.m) + (c.jacobi ? " jacobi" : "");
        // One product forms the first residual and each iteration adds one more, so products - 1
        // is the iteration count, for the normal equations as well, whose transposed products are
        // counted apart.
        expectIterationsNear(C::products - 1, scipy[k].iterations, what);
        EXPECT_LE(ratio, c.tolerance) << what;

        // The ratio returned is that of the true residual, and of scipy's size.
        UT_VectorD r(0, n - 1), s(0, n - 1), atb(0, n - 1);
        a.multiplyVector(x, r);
        r.subtractFrom(b);
        double trueRatio = r.computeNorm(2) / b.computeNorm(2);
        if (c.method == "normal")
        {
            at.multiplyVector(r, s);
            at.multiplyVector(b, atb);
            trueRatio = s.computeNorm(2) / atb.computeNorm(2);
        }
        EXPECT_NEAR(trueRatio, ratio, 0.05 * c.tolerance) << what;
        // Both solvers may stop at different points below the tolerance, so only the size is
        // compared. For a tolerance of 1e-8 and a scipy residual of 5e-9, the accepted range is
        // 5e-10 to 5.1e-8.
        EXPECT_LE(trueRatio, 10 * scipy[k].residual + 0.1 * c.tolerance) << what;
        EXPECT_GE(trueRatio, 0.1 * scipy[k].residual) << what;
    }
}
} // namespace
