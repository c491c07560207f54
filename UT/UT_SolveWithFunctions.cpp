/*
 * Solves linear systems given as plain functions by three Krylov iterations, written once as
 * templates and forwarded to from the float and double entries. Each solve first takes the norm
 * its ratio is divided by and returns early with x cleared when that norm is 0. The
 * conjugate-gradient solve hands its loop to UTsolvePCG and keeps a state object as the stop test,
 * from which it reads the final ratio. The normal-equation and bi-conjugate solves run their own
 * loops on 0-based work vectors, starting from the residual b - A·x of the caller's x and updating
 * it step by step.
 */
#include "UT_SolveWithFunctions.h"

#include <algorithm>
#include <cstdint>

namespace
{
/// The limit for a negative maxIterations, kept within the 32-bit counts.
int32_t defaultLimit(int64_t count)
{
    // Callers multiply in 64 bits before the clamp: 3 * 1000000000 becomes 2147483647 instead of
    // wrapping, and 3 * (0 - 1) = -3 for an empty system becomes 0.
    return int32_t(std::clamp<int64_t>(count, 0, INT32_MAX));
}

template <typename T>
T solvePCGWithFunctions(UT_SolveProductFunction<T> product, UT_SolveProductFunction<T> preconditioner, int n,
                        UT_VectorT<T>& x, const UT_VectorT<T>& b, T tolerance, int normType, int maxIterations)
{
    const int32_t limit = maxIterations < 0 ? defaultLimit(3 * int64_t(n)) : maxIterations;
    // The functor below is bound to this object's address, so state has to stay alive until
    // UTsolvePCG returns.
    ut_MatrixIterSolverPCGImpl<T> state(double(tolerance), double(b.computeNorm(normType)), normType, limit);
    if (state.rhsNorm() == 0) // a NaN norm goes on
    {
        x.clearValues();
        return 0;
    }
    // The test is also asked before the first step, so with a limit of 0 the ratio returned is
    // that of the start vector and x is left as given.
    UTsolvePCG(x, b, UT_PCGProduct<T>(product), UT_PCGProduct<T>(preconditioner),
               UT_PCGContinueTest<T>(&state, &ut_MatrixIterSolverPCGImpl<T>::shouldContinue));
    return T(state.lastRatio());
}

template <typename T>
T solveNormalPCGWithFunctions(UT_SolveTransposableFunction<T> product, UT_SolveProductFunction<T> preconditioner,
                              int rows, int columns, UT_VectorT<T>& x, const UT_VectorT<T>& b, T tolerance,
                              int normType, int maxIterations)
{
    // s, z and p live in the space of x, r and q in the space of b; for a rectangular A the two
    // lengths differ.
    UT_VectorT<T> s(0, columns - 1), z(0, columns - 1), p(0, columns - 1), r(0, rows - 1), q(0, rows - 1);
    product(b, s, true);
    const T c = s.computeNorm(normType);
    // Aᵀb = 0 means b is orthogonal to every column of A, so x = 0 is already a least-squares
    // solution, even where b itself is not zero.
    if (c == 0)
    {
        x.clearValues();
        return 0;
    }
    // For 5 columns the default is 3 * 4 = 12 steps.
    const int64_t limit = maxIterations < 0 ? defaultLimit(3 * (int64_t(columns) - 1)) : maxIterations;

    product(x, r, false);
    r.subtractFrom(b);
    product(r, s, true);
    T ratio = s.computeNorm(normType) / c;
    // Tested after the start ratio is formed, so a caller allowing no steps still learns how good
    // its x is.
    if (limit <= 0)
        return ratio;
    T rhoOld = 0;
    // A NaN ratio compares false and ends the loop, so it is returned to the caller.
    for (int64_t i = 0; ratio > tolerance;)
    {
        preconditioner(s, z);
        const T rho = s.dotProduct(z);
        if (i > 0)
        {
            // rhoOld divides in the next line; the first pass has no previous direction and takes
            // z itself.
            if (rhoOld == 0)
                break;
            p.scaleThenAdd(rho / rhoOld, z);
        }
        else
            p.copyValues(z);
        product(p, q, false);
        const T qq = q.dotProduct(q);
        // q·q is 0 when A maps p to zero, and then no step length along p can be formed.
        if (qq == 0)
            break;
        const T alpha = rho / qq;
        x.accumulateScaled(alpha, p);
        r.accumulateScaled(-alpha, q);
        // s is formed anew from the updated r, so the ratio measures Aᵀr and not r, which need not
        // vanish for a least-squares solution.
        product(r, s, true);
        ratio = s.computeNorm(normType) / c;
        // Counted after the step, so a limit of 1 performs exactly one update of x.
        if (++i >= limit)
            break;
        rhoOld = rho;
    }
    return ratio;
}

template <typename T>
T solveBiCGWithFunctions(UT_SolveTransposableFunction<T> product, UT_SolveTransposableFunction<T> preconditioner,
                         int n, UT_VectorT<T>& x, const UT_VectorT<T>& b, T tolerance, int normType,
                         int maxIterations)
{
    const double c = double(b.computeNorm(normType));
    const int64_t limit = maxIterations < 0 ? defaultLimit(3 * (int64_t(n) - 1)) : maxIterations;
    if (c == 0)
    {
        x.clearValues();
        return 0;
    }
    UT_VectorT<T> r(0, n - 1), rt(0, n - 1), z(0, n - 1), zt(0, n - 1), p(0, n - 1), pt(0, n - 1), q(0, n - 1);
    product(x, r, false);
    r.subtractFrom(b);
    // The shadow residual starts as a copy of r; from here on r advances with A and rt with Aᵀ.
    rt.copyValues(r);
    double ratio = double(r.computeNorm(normType)) / c;
    // z is prepared here and again at the end of each pass, so the top of the loop needs just zt
    // before it can form rho.
    preconditioner(r, z, false);
    if (limit <= 0)
        return T(ratio);
    double rhoOld = 0;
    for (int64_t i = 0; ratio > double(tolerance);)
    {
        preconditioner(rt, zt, true);
        const double rho = double(z.dotProduct(rt));
        if (rho == 0)
            break; // breakdown: the ratio tells it from convergence
        if (i > 0)
        {
            // rhoOld cannot be 0 here, because a pass whose rho was 0 left the loop before storing
            // it.
            const T beta = T(rho / rhoOld);
            p.scaleThenAdd(beta, z);
            pt.scaleThenAdd(beta, zt);
        }
        else
        {
            p.copyValues(z);
            pt.copyValues(zt);
        }
        product(p, q, false);
        const double sigma = double(q.dotProduct(pt));
        if (sigma == 0)
            break;
        // One alpha serves both recurrences: it moves x and r along p, and rt along pt.
        const double alpha = rho / sigma;
        x.accumulateScaled(T(alpha), p);
        r.accumulateScaled(T(-alpha), q);
        product(pt, q, true); // q̃ = Aᵀ p̃; q is free again
        rt.accumulateScaled(T(-alpha), q);
        preconditioner(r, z, false);
        ratio = double(r.computeNorm(normType)) / c;
        if (++i >= limit)
            break;
        rhoOld = rho;
    }
    return T(ratio);
}
} // namespace

float UTsolvePCGWithFunctions(UT_SolveProductFunction<float> product, UT_SolveProductFunction<float> preconditioner,
                              int n, UT_VectorT<float>& x, const UT_VectorT<float>& b, float tolerance, int normType,
                              int maxIterations)
{
    return solvePCGWithFunctions(product, preconditioner, n, x, b, tolerance, normType, maxIterations);
}

double UTsolvePCGWithFunctions(UT_SolveProductFunction<double> product,
                               UT_SolveProductFunction<double> preconditioner, int n, UT_VectorT<double>& x,
                               const UT_VectorT<double>& b, double tolerance, int normType, int maxIterations)
{
    return solvePCGWithFunctions(product, preconditioner, n, x, b, tolerance, normType, maxIterations);
}

// The caller's continueTest makes all stopping decisions here; the zero right-hand side shortcut
// and the default limit of the entries above do not apply.
void UTsolvePCGWithFunctions(UT_VectorT<float>& x, const UT_VectorT<float>& b, const UT_PCGProduct<float>& product,
                             const UT_PCGProduct<float>& preconditioner,
                             const UT_PCGContinueTest<float>& continueTest)
{
    UTsolvePCG(x, b, product, preconditioner, continueTest);
}

void UTsolvePCGWithFunctions(UT_VectorT<double>& x, const UT_VectorT<double>& b,
                             const UT_PCGProduct<double>& product, const UT_PCGProduct<double>& preconditioner,
                             const UT_PCGContinueTest<double>& continueTest)
{
    UTsolvePCG(x, b, product, preconditioner, continueTest);
}

float UTsolveNormalPCGWithFunctions(UT_SolveTransposableFunction<float> product,
                                    UT_SolveProductFunction<float> preconditioner, int rows, int columns,
                                    UT_VectorT<float>& x, const UT_VectorT<float>& b, float tolerance, int normType,
                                    int maxIterations)
{
    return solveNormalPCGWithFunctions(product, preconditioner, rows, columns, x, b, tolerance, normType,
                                       maxIterations);
}

double UTsolveNormalPCGWithFunctions(UT_SolveTransposableFunction<double> product,
                                     UT_SolveProductFunction<double> preconditioner, int rows, int columns,
                                     UT_VectorT<double>& x, const UT_VectorT<double>& b, double tolerance,
                                     int normType, int maxIterations)
{
    return solveNormalPCGWithFunctions(product, preconditioner, rows, columns, x, b, tolerance, normType,
                                       maxIterations);
}

float UTsolveBiCGWithFunctions(UT_SolveTransposableFunction<float> product,
                               UT_SolveTransposableFunction<float> preconditioner, int n, UT_VectorT<float>& x,
                               const UT_VectorT<float>& b, float tolerance, int normType, int maxIterations)
{
    return solveBiCGWithFunctions(product, preconditioner, n, x, b, tolerance, normType, maxIterations);
}

double UTsolveBiCGWithFunctions(UT_SolveTransposableFunction<double> product,
                                UT_SolveTransposableFunction<double> preconditioner, int n, UT_VectorT<double>& x,
                                const UT_VectorT<double>& b, double tolerance, int normType, int maxIterations)
{
    return solveBiCGWithFunctions(product, preconditioner, n, x, b, tolerance, normType, maxIterations);
}
