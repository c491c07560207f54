/*
 * Checks UTsolvePCG, the preconditioned conjugate gradient solver, through the three callbacks it
 * takes: the matrix product, the preconditioner and a test that says whether to go on. Identity
 * matrices show the order of these calls and what happens to x; a grid Laplacian compares step
 * counts with scipy's. The last test watches the process-wide interrupt manager through a
 * recorder, because larger systems run as an operation that can be interrupted. That shared state
 * must be set up before a solve and cleared afterwards.
 */
#include <UT/UT_Interrupt.h>
#include <UT/UT_SolvePCG.h>

#include <tests/support/Oracle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{
template <typename T>
class UT_SolvePCGTyped : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_SolvePCGTyped, Reals);

template <typename T>
UT_VectorT<T> ramp(int64_t n, double start)
{
    // Indices run from 0 to n - 1. The values repeat every seven entries, so with start = 1 they
    // go 1, 1.25, up to 2.5 and back to 1; the scipy script builds the same right-hand side.
    UT_VectorT<T> v(0, n - 1);
    for (int64_t i = 0; i < n; ++i)
        v(i) = T(start + 0.25 * double(i % 7));
    return v;
}

TYPED_TEST(UT_SolvePCGTyped, FirstStepsAndTheStopTest)
{
    using T = TypeParam;
    using Vector = UT_VectorT<T>;
    const int64_t n = 9;
    const Vector b = ramp<T>(n, 1);
    int products = 0, preconditioners = 0;
    std::vector<int> iterations;
    const UT_PCGProduct<T> identity(
        [&](const Vector& in, Vector& out)
        {
            ++products;
            out.copyValues(in);
        });
    const UT_PCGProduct<T> plain(
        [&](const Vector& in, Vector& out)
        {
            ++preconditioners;
            out.copyValues(in);
        });

    // Stopped before the first step: one product for the residual, x as it was.
    Vector x = ramp<T>(n, -3);
    const Vector start = x;
    UTsolvePCG(x, b, identity, plain, UT_PCGContinueTest<T>([&](int i, const Vector&) { iterations.push_back(i); return false; }));
    EXPECT_EQ(products, 1);
    EXPECT_EQ(preconditioners, 0);
    EXPECT_EQ(iterations, std::vector<int>{0});
    for (int64_t i = 0; i < n; ++i)
        EXPECT_EQ(x(i), start(i));

    // A = M = I from 0: α = r·r / r·r = 1, so one step gives b exactly and a zero residual.
    x.clearValues();
    iterations.clear();
    std::vector<double> residuals;
    UTsolvePCG(x, b, identity, plain,
               UT_PCGContinueTest<T>(
                   [&](int i, const Vector& r)
                   {
                       iterations.push_back(i);
                       residuals.push_back(r.computeNorm(0));
                       // The test is asked with 0 before the first step and with 1 after it, so
                       // this permits exactly one step, and residuals[1] belongs to the updated x.
                       return i < 1;
                   }));
    EXPECT_EQ(iterations, (std::vector<int>{0, 1}));
    EXPECT_EQ(residuals[1], 0);
    for (int64_t i = 0; i < n; ++i)
        EXPECT_EQ(x(i), b(i));

    // Vectors indexed from 1 are paired element for element with the work vectors.
    Vector x1(1, n), b1(1, n);
    x1.clearValues();
    for (int64_t i = 1; i <= n; ++i)
        b1(i) = b(i - 1);
    UTsolvePCG(x1, b1, identity, plain, UT_PCGContinueTest<T>([](int i, const Vector&) { return i < 1; }));
    for (int64_t i = 1; i <= n; ++i)
        EXPECT_EQ(x1(i), b1(i));
}

/// The 5-point Laplacian on an m x m grid, plus shift(i) on the diagonal.
struct Poisson
{
    int m;
    bool shifted;

    // Lies between 0 and 10, so the diagonal never drops below 4 and the matrix stays symmetric
    // and positive definite, as conjugate gradients require. The scipy script repeats this formula
    // and must change with it.
    static double shift(int64_t i) { return double((i * 7) % 11); }
    double diagonal(int64_t i) const { return 4 + (shifted ? shift(i) : 0); }

    template <typename T>
    void multiply(const UT_VectorT<T>& x, UT_VectorT<T>& y) const
    {
        for (int row = 0; row < m; ++row)
            for (int col = 0; col < m; ++col)
            {
                const int64_t i = int64_t(row) * m + col;
                double s = diagonal(i) * x(i);
                // Neighbours beyond the grid count as zero. Without the column checks the index
                // would wrap into another row: with m = 3, entry 3 starts row 1 and entry 2 ends
                // row 0, and the two are not neighbours.
                if (col > 0)
                    s -= x(i - 1);
                if (col + 1 < m)
                    s -= x(i + 1);
                if (row > 0)
                    s -= x(i - m);
                if (row + 1 < m)
                    s -= x(i + m);
                y(i) = T(s);
            }
    }
};

/// What scipy's cg needs for the same system, start and relative tolerance.
const char* const theOracle = R"(
import sys
import numpy as np
import scipy.sparse as sp
import scipy.sparse.linalg as la
for line in sys.stdin:
    m, shifted, tol = line.split()
    m, shifted, tol = int(m), int(shifted), float(tol)
    t = sp.diags([-1.0, 2.0, -1.0], [-1, 0, 1], shape=(m, m))
    a = (sp.kron(sp.eye(m), t) + sp.kron(t, sp.eye(m))).tocsr()
    n = m * m
    i = np.arange(n)
    if shifted:
        a = a + sp.diags(((i * 7) % 11).astype(float))
    b = 1 + 0.25 * (i % 7)
    d = a.diagonal()
    pre = la.LinearOperator((n, n), matvec=lambda r: r / d) if shifted else None
    count = [0]
    def step(xk):
        count[0] += 1
    x, info = la.cg(a, b, x0=np.zeros(n), tol=tol, atol=0.0, maxiter=10 * n, M=pre, callback=step)
    print(count[0], info)
)";

TEST(UT_SolvePCGTest, PoissonInTheIterationsScipyNeeds)
{
    if (!oracle::pythonHas({"numpy", "scipy"}))
        GTEST_SKIP() << "python3 with numpy and scipy is not installed";
    struct Case
    {
        Poisson system;
        double tol;
    };
    const Case cases[] = {{{24, false}, 1e-8}, {{24, true}, 1e-8}, {{40, true}, 1e-6}, {{10, false}, 1e-10}};
    std::string input;
    for (const Case& c : cases)
    {
        char line[64];
        std::snprintf(line, sizeof(line), "%d %d %.17g\n", c.system.m, int(c.system.shifted), c.tol);
        input += line;
    }
    const oracle::Result result = oracle::runPython(theOracle, input);
    ASSERT_TRUE(result.exited(0));
    std::istringstream lines(result.output);
    for (const Case& c : cases)
    {
        int scipyIterations = -1, info = -1;
        ASSERT_TRUE(lines >> scipyIterations >> info);
        ASSERT_EQ(info, 0);
        const Poisson& a = c.system;
        const int64_t n = int64_t(a.m) * a.m;
        using Vector = UT_VectorD;
        const Vector b = ramp<double>(n, 1);
        const double bNorm = b.computeNorm(2);
        Vector x(0, n - 1), inverseDiagonal(0, n - 1);
        x.clearValues();
        // The diagonal as preconditioner matters only for the shifted systems. Unshifted, it is
        // the constant 4, which would not alter the iterates, so both this test and the script
        // leave it out.
        for (int64_t i = 0; i < n; ++i)
            inverseDiagonal(i) = 1 / a.diagonal(i);
        int last = 0;
        UTsolvePCG(x, b, UT_PCGProduct<double>(&a, &Poisson::multiply<double>),
                   UT_PCGProduct<double>([&](const Vector& r, Vector& z)
                                         {
                                             if (a.shifted)
                                                 z.setProduct(inverseDiagonal, r);
                                             else
                                                 z.copyValues(r);
                                         }),
                   UT_PCGContinueTest<double>(
                       [&](int i, const Vector& r)
                       {
                           last = i;
                           // Mirrors the script's stopping rule: residual norm relative to that of
                           // b, with the same cap of 10·n steps. Because last is set before this
                           // decision, it holds the number of steps taken when the solve ends.
                           return i < 10 * n && r.computeNorm(2) > c.tol * bNorm;
                       }));
        // The residual the iteration carried is the true one, to rounding.
        Vector r(0, n - 1);
        // Recomputed from x, because the solver updates its residual step by step and the two may
        // drift apart; the factor 2 leaves room for that.
        a.multiply(x, r);
        r.subtractFrom(b);
        EXPECT_LE(r.computeNorm(2), 2 * c.tol * bNorm) << a.m << " " << a.shifted;
        EXPECT_LE(std::abs(last - scipyIterations), 0.1 * scipyIterations)
            << a.m << " " << a.shifted << ": " << last << " against scipy's " << scipyIterations;
    }
}

/// Records the operations the interrupt manager opens and closes.
class Recorder : public UT_InterruptProgressUI
{
public:
    void opened(UT_Interrupt*, const UT_InterruptOperation* op, const char*, int) override
    {
        // Outermost and nested operations go into one list, so a test sees the solver's name
        // whether or not another operation encloses it. The text is copied into a string and does
        // not depend on op afterwards.
        names.push_back(op->nameSource().c_str());
    }
    void nested(UT_Interrupt*, const UT_InterruptOperation* op, const char*, int) override
    {
        names.push_back(op->nameSource().c_str());
    }
    void innerClosed() override { ++closed; }
    void allClosed() override { ++closed; }

    std::vector<std::string> names;
    int closed = 0;
};

/// The process's interrupt manager, enabled and observed for one test.
class ObservedInterrupts
{
public:
    ObservedInterrupts() : myBoss(UTinterruptSingleton())
    {
        myBoss->setEnabled(1, false);
        myBoss->setProgressUI(&recorder);
    }
    // The manager outlives this object. The recorder is detached here, before the member is
    // destroyed, or the manager would keep a dangling pointer; clearing the interrupt keeps it
    // from reaching later tests.
    ~ObservedInterrupts()
    {
        myBoss->setProgressUI(nullptr);
        myBoss->clearInterrupt();
        myBoss->setEnabled(0, false);
    }
    UT_Interrupt* boss() const { return myBoss; }

    Recorder recorder;

private:
    UT_Interrupt* myBoss;
};

TEST(UT_SolvePCGTest, LargeSystemsRunAsAnInterruptibleOperation)
{
    using Vector = UT_VectorD;
    ObservedInterrupts interrupts;
    int products = 0;
    const UT_PCGProduct<double> identity(
        [&](const Vector& in, Vector& out)
        {
            ++products;
            out.copyValues(in);
        });
    const UT_PCGContinueTest<double> oneStep([](int i, const Vector&) { return i < 1; });
    // The two sizes lie on either side of the point where the solver starts opening an operation:
    // 257 unknowns run without one, 258 with one.
    for (int64_t n : {257, 258})
    {
        // Assigning a fresh value empties the recorder in place, so the address registered with
        // the manager stays valid.
        interrupts.recorder = Recorder();
        Vector x(0, n - 1), b = ramp<double>(n, 1);
        x.clearValues();
        UTsolvePCG(x, b, identity, identity, oneStep);
        if (n == 257)
            EXPECT_TRUE(interrupts.recorder.names.empty());
        else
            EXPECT_EQ(interrupts.recorder.names, std::vector<std::string>{"Solving Linear System"});
        EXPECT_EQ(interrupts.recorder.closed, n == 257 ? 0 : 1);
        EXPECT_EQ(x(n - 1), b(n - 1));
    }

    // Refused at the opening (the enclosing operation is interrupted): closed again at once,
    // nothing computed.
    const int64_t n = 300;
    Vector x(0, n - 1), b = ramp<double>(n, 1);
    x.clearValues();
    interrupts.boss()->beginOperation("outer", false, nullptr);
    interrupts.boss()->interrupt();
    // Emptied only after the outer operation is open, so the names below hold just the solver's
    // own.
    interrupts.recorder = Recorder();
    products = 0;
    UTsolvePCG(x, b, identity, identity, oneStep);
    EXPECT_EQ(products, 0);
    EXPECT_EQ(interrupts.recorder.names, std::vector<std::string>{"Solving Linear System"});
    EXPECT_EQ(interrupts.recorder.closed, 1);
    EXPECT_EQ(x(0), 0);
    // Both calls are needed before the next solve, which would otherwise be nested in an
    // interrupted operation and refused too.
    interrupts.boss()->endOperation();
    interrupts.boss()->clearInterrupt();

    // Interrupted during the solve: the step under way is the last.
    const Poisson a{20, false};
    int calls = 0;
    interrupts.recorder = Recorder();
    // 400 unknowns are enough for the solver to open an operation. The continue test never stops,
    // so the interrupt raised in the third product is what ends the solve.
    Vector grid(0, 399);
    grid.clearValues();
    UTsolvePCG(grid, ramp<double>(400, 1),
               UT_PCGProduct<double>(
                   [&](const Vector& in, Vector& out)
                   {
                       if (++calls == 3)
                           interrupts.boss()->interrupt();
                       a.multiply(in, out);
                   }),
               identity, UT_PCGContinueTest<double>([](int, const Vector&) { return true; }));
    EXPECT_EQ(calls, 3); // the residual and two steps
    EXPECT_EQ(interrupts.recorder.closed, 1);
}
} // namespace
