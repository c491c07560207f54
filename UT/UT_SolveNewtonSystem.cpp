/*
 * Solves F(x) = 0 by full Newton steps, with one template doing the work for every public
 * overload. Each round evaluates F and J at x, tests the residual, factors J, solves for the step
 * in the storage of F, moves x and tests the step. The overloads differ only in precision and in
 * whether they pass box bounds or null pointers.
 */
#include "UT_SolveNewtonSystem.h"

#include "UT_ArraySteps.h"
#include "UT_DenseSolverT.h"

#include <cstdint>
#include <type_traits>

namespace
{
/// x(i) += dx(i) for the n elements from x's first.
template <typename V>
void addStep(UT_VectorT<V>& x, const UT_VectorT<V>& dx, int32_t n)
{
    // The branch not taken is discarded at compile time, so the UTarrayAdd call need not accept
    // double data.
    if constexpr (std::is_same_v<V, float>)
        UTarrayAdd(x.data(), x.data(), dx.data(), n);
    else
        for (int32_t i = 0; i < n; ++i)
            x.data()[i] += dx.data()[i];
}

/// Clamps x into [lo, hi] and adds the correction to the step, so that dx is the move made.
template <typename V>
void clampIntoBox(UT_VectorT<V>& x, UT_VectorT<V>& dx, const UT_VectorT<V>& lo, const UT_VectorT<V>& hi,
                  int32_t n)
{
    for (int32_t j = 1; j <= n; ++j)
    {
        if (lo(j) > x(j))
        {
            // The step is corrected first because it needs the unclamped x. At the upper bound
            // likewise: x = 1 with dx = 3 reaches 4, and hi = 2 turns dx into 3 + (2 - 4) = 1 and
            // x into 2.
            dx(j) += lo(j) - x(j);
            x(j) = lo(j);
        }
        else if (x(j) > hi(j))
        {
            dx(j) += hi(j) - x(j);
            x(j) = hi(j);
        }
    }
}

template <typename V, typename M>
int solveNewtonSystem(UT_NewtonSystemFunc<V, M> fn, void* user, const UT_VectorT<V>* lo, const UT_VectorT<V>* hi,
                      V tolStep, V tolResidual, UT_VectorT<V>& x, int maxIter)
{
    if (maxIter < 1)
        return 0;
    const int32_t n = int32_t(x.nh());
    UT_PivotVector pivots(1, n);
    UT_VectorT<V> f(1, n);
    UT_DenseMatrixT<M> jacobian(1, n, 1, n);
    const UT_DenseSolverT<M> solver;
    for (int i = 1; i <= maxIter; ++i)
    {
        fn(x, f, jacobian, user);
        if (tolResidual >= f.computeNorm(1))
            return 1;
        M sign;
        // The factors replace J in place, so the callback has to fill the whole matrix again next
        // round. On failure x is still the point just evaluated.
        if (solver.decomposeLU(jacobian, pivots, sign, M(1e-20)) != 1)
            return -1;
        // J·dx = -F, solved in place in f.
        f.negate();
        solver.backSubstituteLU(jacobian, pivots, f);
        // From here f holds the step, no longer F. For the header's example at (1, 0.5), F =
        // (-2.75, 0.5) and the step is (0.75, 1.25), which moves x to (1.75, 1.75).
        addStep(x, f, n);
        // Only lo is tested, so lo and hi must be both given or both null.
        if (lo)
            clampIntoBox(x, f, *lo, *hi, n);
        // With a box this measures the clamped move. If every component is held at its bound the
        // move is 0 and the result is 1, even where F is not near zero.
        if (tolStep >= f.computeNorm(1))
            return 1;
    }
    // x has already taken the last step, but F was not evaluated there.
    return 0;
}

/// The box pointer of the forms without a box.
template <typename V>
const UT_VectorT<V>* noBox(const UT_VectorT<V>&)
{
    // The argument serves only to deduce V; a bare nullptr would not match the template's pointer
    // parameters.
    return nullptr;
}
} // namespace

int UTsolveNewtonSystem(UT_NewtonSystemFunc<float, float> fn, void* user, float tolStep, float tolResidual,
                        UT_VectorT<float>& x, int maxIter)
{
    return solveNewtonSystem<>(fn, user, noBox(x), noBox(x), tolStep, tolResidual, x, maxIter);
}

int UTsolveNewtonSystem(UT_NewtonSystemFunc<float, double> fn, void* user, float tolStep, float tolResidual,
                        UT_VectorT<float>& x, int maxIter)
{
    // Here J is factored in double while x, F and the step stay float.
    return solveNewtonSystem<>(fn, user, noBox(x), noBox(x), tolStep, tolResidual, x, maxIter);
}

int UTsolveNewtonSystem(UT_NewtonSystemFunc<double, float> fn, void* user, double tolStep, double tolResidual,
                        UT_VectorT<double>& x, int maxIter)
{
    return solveNewtonSystem<>(fn, user, noBox(x), noBox(x), tolStep, tolResidual, x, maxIter);
}

int UTsolveNewtonSystem(UT_NewtonSystemFunc<double, double> fn, void* user, double tolStep, double tolResidual,
                        UT_VectorT<double>& x, int maxIter)
{
    return solveNewtonSystem<>(fn, user, noBox(x), noBox(x), tolStep, tolResidual, x, maxIter);
}

int UTsolveNewtonSystem(UT_NewtonSystemFunc<float, float> fn, void* user, const UT_VectorT<float>& lo,
                        const UT_VectorT<float>& hi, float tolStep, float tolResidual, UT_VectorT<float>& x,
                        int maxIter)
{
    // The starting x is not clamped: the first evaluation uses it as given, and the bounds apply
    // from the first step on.
    return solveNewtonSystem(fn, user, &lo, &hi, tolStep, tolResidual, x, maxIter);
}

int UTsolveNewtonSystem(UT_NewtonSystemFunc<float, double> fn, void* user, const UT_VectorT<float>& lo,
                        const UT_VectorT<float>& hi, float tolStep, float tolResidual, UT_VectorT<float>& x,
                        int maxIter)
{
    return solveNewtonSystem(fn, user, &lo, &hi, tolStep, tolResidual, x, maxIter);
}

int UTsolveNewtonSystem(UT_NewtonSystemFunc<double, float> fn, void* user, const UT_VectorT<double>& lo,
                        const UT_VectorT<double>& hi, double tolStep, double tolResidual, UT_VectorT<double>& x,
                        int maxIter)
{
    return solveNewtonSystem(fn, user, &lo, &hi, tolStep, tolResidual, x, maxIter);
}

int UTsolveNewtonSystem(UT_NewtonSystemFunc<double, double> fn, void* user, const UT_VectorT<double>& lo,
                        const UT_VectorT<double>& hi, double tolStep, double tolResidual, UT_VectorT<double>& x,
                        int maxIter)
{
    return solveNewtonSystem(fn, user, &lo, &hi, tolStep, tolResidual, x, maxIter);
}
