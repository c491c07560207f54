/// Newton's method for n nonlinear equations F(x) = 0 in n unknowns with a dense Jacobian,
/// optionally kept inside a box lo <= x <= hi.
///
///     // F(x) = (x1² + x2² - 4, x1 - x2), J = [[2·x1, 2·x2], [1, -1]]
///     void circleAndLine(const UT_VectorD& x, UT_VectorD& f, UT_DenseMatrixD& j, void*) { ... }
///     UT_VectorD x(1, 2);
///     x(1) = 1, x(2) = 0.5;
///     UTsolveNewtonSystem(&circleAndLine, nullptr, 1e-12, 1e-12, x, 50);   // 1: x = (√2, √2)
///
/// x is addressed 1..n, n being its upper bound. Every iteration calls the callback, which must
/// write every element of F and of J (J(i, j) = ∂F_i/∂x_j) at x, factors J and takes the full
/// step: there is no line search or damping. In the box forms each component of the new point
/// is clamped into [lo, hi], and the step counts as the move actually made.
///
/// Returns 1 when the sum of |F_i| is at most tolResidual (tested before each step) or the sum
/// of the step's |dx_i| is at most tolStep (after it); 0 when maxIter evaluations did not get
/// there (also for maxIter < 1, with no evaluation); -1 when J has a pivot at or below 1e-20 of
/// its largest element, or the user interrupted its factorisation. x keeps the last point
/// reached. Vectors and the Jacobian may be float or double independently.
#pragma once

#include "UT_DenseMatrixT.h"
#include "UT_VectorT.h"

/// Writes F(x) and the Jacobian J(x).
template <typename V, typename M>
using UT_NewtonSystemFunc = void (*)(const UT_VectorT<V>& x, UT_VectorT<V>& f, UT_DenseMatrixT<M>& jacobian,
                                     void* user);

int UTsolveNewtonSystem(UT_NewtonSystemFunc<float, float> fn, void* user, float tolStep, float tolResidual,
                        UT_VectorT<float>& x, int maxIter);
int UTsolveNewtonSystem(UT_NewtonSystemFunc<float, double> fn, void* user, float tolStep, float tolResidual,
                        UT_VectorT<float>& x, int maxIter);
int UTsolveNewtonSystem(UT_NewtonSystemFunc<double, float> fn, void* user, double tolStep, double tolResidual,
                        UT_VectorT<double>& x, int maxIter);
int UTsolveNewtonSystem(UT_NewtonSystemFunc<double, double> fn, void* user, double tolStep, double tolResidual,
                        UT_VectorT<double>& x, int maxIter);

int UTsolveNewtonSystem(UT_NewtonSystemFunc<float, float> fn, void* user, const UT_VectorT<float>& lo,
                        const UT_VectorT<float>& hi, float tolStep, float tolResidual, UT_VectorT<float>& x,
                        int maxIter);
int UTsolveNewtonSystem(UT_NewtonSystemFunc<float, double> fn, void* user, const UT_VectorT<float>& lo,
                        const UT_VectorT<float>& hi, float tolStep, float tolResidual, UT_VectorT<float>& x,
                        int maxIter);
int UTsolveNewtonSystem(UT_NewtonSystemFunc<double, float> fn, void* user, const UT_VectorT<double>& lo,
                        const UT_VectorT<double>& hi, double tolStep, double tolResidual, UT_VectorT<double>& x,
                        int maxIter);
int UTsolveNewtonSystem(UT_NewtonSystemFunc<double, double> fn, void* user, const UT_VectorT<double>& lo,
                        const UT_VectorT<double>& hi, double tolStep, double tolResidual, UT_VectorT<double>& x,
                        int maxIter);
