/// The preconditioned conjugate-gradient driver for a symmetric positive definite A that is
/// never seen: the caller passes the product with A, the preconditioner and the stop test as
/// functors.
///
///     UT_VectorT<double> x(0, n - 1), b(0, n - 1);
///     x.clearValues();
///     UTsolvePCG(x, b,
///                UT_PCGProduct<double>(&poisson, &Poisson::multiply),          // y = A·in
///                UT_PCGProduct<double>([&](const auto& r, auto& z) { z.setProduct(inverseDiagonal, r); }),
///                UT_PCGContinueTest<double>([&](int i, const auto& r) { return i < 500 && r.computeNorm(2) > 1e-8; }));
///
/// The stop test is asked before the first step with iteration 0 and the residual b - A·x, and
/// after every step with its count; false ends the solve with x at the last iterate. All stopping
/// decisions (tolerance, limit) belong to it: the driver tests no denominator, so a breakdown
/// (p·Ap = 0) leaves non-finite values for the test to see. Systems of more than 257 unknowns run
/// as the interrupt manager's operation "Solving Linear System" and end early when the user
/// interrupts.
#pragma once

#include "UT_Functor.h"
#include "UT_VectorT.h"

/// out = A·in, or out = M⁻¹·in.
template <typename T>
using UT_PCGProduct = UT_Functor2<void, const UT_VectorT<T>&, UT_VectorT<T>&>;
/// Whether to go on after the given number of steps with this residual.
template <typename T>
using UT_PCGContinueTest = UT_Functor2<bool, int, const UT_VectorT<T>&>;

/// Solves A·x = b from the start vector in x. The work vectors take x's bounds, and b must cover
/// them; α and β are formed in double.
void UTsolvePCG(UT_VectorT<float>& x, const UT_VectorT<float>& b, const UT_PCGProduct<float>& product,
                const UT_PCGProduct<float>& preconditioner, const UT_PCGContinueTest<float>& continueTest);
void UTsolvePCG(UT_VectorT<double>& x, const UT_VectorT<double>& b, const UT_PCGProduct<double>& product,
                const UT_PCGProduct<double>& preconditioner, const UT_PCGContinueTest<double>& continueTest);
