/// Root finders for one variable inside a bracket, for float and double.
///
///     double root;
///     auto f = [](double x, void*) { return x * x * x - x - 2; };
///     UTsolveBrent(+f, nullptr, 1.0, 2.0, 1e-6, &root, 100);     // 1: root = 1.5213797...
///
///     double roots[3];
///     UTsolveCubicInRange(1.0, -6.0, 11.0, -6.0, 0.0, 10.0, roots);   // 3: 1, 2, 3
///
/// `UTsolveNewtonBracketed` takes Newton steps on a function that reports its value and slope
/// and falls back to bisection whenever a step would leave the sign-changing bracket or would
/// not shrink it fast enough. `UTsolveBrent` needs the value only and mixes bisection, secant
/// and inverse quadratic steps. Both return 1 with the root, or 0 when the ends do not bracket a
/// root (root untouched) or the iterations ran out (root holds the last iterate); the caller
/// cannot tell which.
///
/// The interval forms return the real roots of a cubic or quartic that lie in [lo, hi]: the
/// interval is cut at the critical points, between which the polynomial is monotone, and each
/// piece whose ends change sign is polished by the bracketed Newton solver. An end whose value
/// is within a relative 1e-5 of zero counts as a root by itself. Roots come out in the order in
/// which the cuts are visited, not sorted; a piece whose polish fails adds nothing.
#pragma once

/// f(x) and f'(x) at x.
template <typename T>
using UT_ValueAndSlopeFunc = void (*)(T x, T* value, T* slope, void* user);
/// f(x).
template <typename T>
using UT_ValueFunc = T (*)(T x, void* user);

/// Newton-Raphson kept inside the bracket [x1, x2] (either order), until a step is below xacc
/// or leaves the iterate unchanged. An end where f is exactly 0 is the root at once.
int UTsolveNewtonBracketed(UT_ValueAndSlopeFunc<float> fn, void* user, float x1, float x2, float xacc,
                           float* root, int maxIter);
int UTsolveNewtonBracketed(UT_ValueAndSlopeFunc<double> fn, void* user, double x1, double x2,
                           double xacc, double* root, int maxIter);

/// Brent's method on [x1, x2], until half the bracket is within 1e-8·|b| + tol/2 of the best
/// point b. Computes in double; the float form asks fn at float points.
int UTsolveBrent(UT_ValueFunc<float> fn, void* user, float x1, float x2, float tol, float* root,
                 int maxIter);
int UTsolveBrent(UT_ValueFunc<double> fn, void* user, double x1, double x2, double tol, double* root,
                 int maxIter);

/// The roots of a·x³ + b·x² + c·x + d in [lo, hi]. A leading coefficient below 5e-9 in size
/// falls back to the quadratic, a constant term below it splits off the root 0.
int UTsolveCubicInRange(float a, float b, float c, float d, float lo, float hi, float roots[3]);
int UTsolveCubicInRange(double a, double b, double c, double d, double lo, double hi, double roots[3]);

/// The roots of a·x⁴ + b·x³ + c·x² + d·x + e in [lo, hi], with the same fallbacks.
int UTsolveQuarticInRange(float a, float b, float c, float d, float e, float lo, float hi, float roots[4]);
int UTsolveQuarticInRange(double a, double b, double c, double d, double e, double lo, double hi,
                          double roots[4]);

/// Callbacks for UTsolveNewtonBracketed over a cubic or quartic whose coefficients, leading one
/// first, user addresses (4 or 5 values of T); Horner's rule for the value and the slope.
void UTcubicValueAndSlope(float x, float* value, float* slope, void* user);
void UTcubicValueAndSlope(double x, double* value, double* slope, void* user);
void UTquarticValueAndSlope(float x, float* value, float* slope, void* user);
void UTquarticValueAndSlope(double x, double* value, double* slope, void* user);
