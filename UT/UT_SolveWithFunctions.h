/// Iterative solves of a linear system known only through plain functions: the product with the
/// matrix (and with its transpose) and a preconditioner. One call, no solver object:
///
///     void poisson(const UT_VectorD& in, UT_VectorD& out);         // out = A in
///     void jacobi(const UT_VectorD& in, UT_VectorD& out);          // out = M⁻¹ in
///     UT_VectorD x(0, n - 1), b(0, n - 1);
///     x.clearValues();
///     double ratio = UTsolvePCGWithFunctions(poisson, jacobi, n, x, b, 1e-8, 2, -1);
///
/// Every solve returns a residual norm relative to the right-hand side's, in the given norm type
/// (0 largest magnitude, 1 sum of magnitudes, 2 Euclidean); a result at or below the tolerance
/// means converged. A zero right-hand side clears x and returns 0. x holds the start vector and
/// receives the solution; x and b are 0-based. The functions are called in the calling thread.
#pragma once

#include "UT_SolvePCG.h"
#include "UT_VectorT.h"

#include <cstdint>

/// out = A in (or M⁻¹ in).
template <typename T>
using UT_SolveProductFunction = void (*)(const UT_VectorT<T>& in, UT_VectorT<T>& out);
/// out = A in, or Aᵀ in when transpose is set (for a preconditioner M⁻¹ in, or M⁻ᵀ in).
template <typename T>
using UT_SolveTransposableFunction = void (*)(const UT_VectorT<T>& in, UT_VectorT<T>& out, bool transpose);

/// The continue test of UTsolvePCGWithFunctions: it keeps the last ratio ‖r‖ / ‖b‖ it formed.
template <typename T>
class ut_MatrixIterSolverPCGImpl
{
public:
    /// A negative maxIterations is taken as it comes; the caller resolves defaults.
    ut_MatrixIterSolverPCGImpl(double tolerance, double rhsNorm, int32_t normType, int32_t maxIterations)
        : myTolerance(tolerance), myRhsNorm(rhsNorm), myNormType(normType), myMaxIterations(maxIterations)
    {
    }

    /// Stores ‖r‖ / ‖b‖ and answers iteration < limit and ratio > tolerance (false for NaN).
    bool shouldContinue(int iteration, const UT_VectorT<T>& r)
    {
        myLastRatio = double(r.computeNorm(myNormType)) / myRhsNorm;
        return iteration < myMaxIterations && myLastRatio > myTolerance;
    }

    double lastRatio() const { return myLastRatio; }
    double rhsNorm() const { return myRhsNorm; }

private:
    double myTolerance;
    double myRhsNorm;
    double myLastRatio = 0;
    int32_t myNormType;
    int32_t myMaxIterations;
};

/// Preconditioned conjugate gradient for a symmetric positive definite A, run by UTsolvePCG.
/// n is the number of unknowns and serves only the default limit: a negative maxIterations
/// allows 3·n iterations. Returns the last ratio ‖r‖ / ‖b‖ formed (0 when none was).
float UTsolvePCGWithFunctions(UT_SolveProductFunction<float> product, UT_SolveProductFunction<float> preconditioner,
                              int n, UT_VectorT<float>& x, const UT_VectorT<float>& b, float tolerance, int normType,
                              int maxIterations);
double UTsolvePCGWithFunctions(UT_SolveProductFunction<double> product,
                               UT_SolveProductFunction<double> preconditioner, int n, UT_VectorT<double>& x,
                               const UT_VectorT<double>& b, double tolerance, int normType, int maxIterations);

/// UTsolvePCG itself, under the name of these entries.
void UTsolvePCGWithFunctions(UT_VectorT<float>& x, const UT_VectorT<float>& b, const UT_PCGProduct<float>& product,
                             const UT_PCGProduct<float>& preconditioner,
                             const UT_PCGContinueTest<float>& continueTest);
void UTsolvePCGWithFunctions(UT_VectorT<double>& x, const UT_VectorT<double>& b,
                             const UT_PCGProduct<double>& product, const UT_PCGProduct<double>& preconditioner,
                             const UT_PCGContinueTest<double>& continueTest);

/// Conjugate gradient on Aᵀ A x = Aᵀ b for an A of rows x columns (x has columns elements, b
/// rows), preconditioned by M⁻¹ applied to Aᵀ r. A negative maxIterations allows
/// 3·(columns - 1) iterations. Returns ‖Aᵀ r‖ / ‖Aᵀ b‖ at the end; the scalars are formed in
/// T. A zero denominator (q·q for q = A p, or the previous s·z) ends the solve with x as it is
/// and the ratio it had, which is then above the tolerance.
float UTsolveNormalPCGWithFunctions(UT_SolveTransposableFunction<float> product,
                                    UT_SolveProductFunction<float> preconditioner, int rows, int columns,
                                    UT_VectorT<float>& x, const UT_VectorT<float>& b, float tolerance, int normType,
                                    int maxIterations);
double UTsolveNormalPCGWithFunctions(UT_SolveTransposableFunction<double> product,
                                     UT_SolveProductFunction<double> preconditioner, int rows, int columns,
                                     UT_VectorT<double>& x, const UT_VectorT<double>& b, double tolerance,
                                     int normType, int maxIterations);

/// Preconditioned bi-conjugate gradient for a square unsymmetric A. A negative maxIterations
/// allows 3·(n - 1) iterations. Returns ‖r‖ / ‖b‖ at the end; the scalars are formed in
/// double. A breakdown (r̃·z or p̃·A p exactly 0) ends the solve with x as it is and returns the
/// ratio it had, which is then above the tolerance.
float UTsolveBiCGWithFunctions(UT_SolveTransposableFunction<float> product,
                               UT_SolveTransposableFunction<float> preconditioner, int n, UT_VectorT<float>& x,
                               const UT_VectorT<float>& b, float tolerance, int normType, int maxIterations);
double UTsolveBiCGWithFunctions(UT_SolveTransposableFunction<double> product,
                                UT_SolveTransposableFunction<double> preconditioner, int n, UT_VectorT<double>& x,
                                const UT_VectorT<double>& b, double tolerance, int normType, int maxIterations);
